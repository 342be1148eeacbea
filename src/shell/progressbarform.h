// The one progress window of the program. Every long operation (loading and
// saving files, assembling, disassembling) shows it through the core's
// progress interface: a bar, the percentage in the application title and the
// main window's caption, and, when the operation may be broken off, a stop
// button while every other window is disabled.
#pragma once

#include "common/progress.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QProgressBar;
class QToolButton;

class TProgressbarForm : public QWidget, public TProgress {
    Q_OBJECT
public:
    explicit TProgressbarForm(QWidget* parent = nullptr);

    // The window whose caption shows the percentage as well.
    void setmainwindow(QWidget* window) { mainwindow_ = window; }

    void startprogress(int64_t maximum, const std::string& caption, bool breakable);
    void setprogress(int64_t position);
    void stopprogress();

    // The core's progress interface.
    void start(const std::string& caption, int64_t maximum, bool withbreak) override
    {
        startprogress(maximum, caption, withbreak);
    }
    void set(int64_t position) override { setprogress(position); }
    void stop() override { stopprogress(); }
    bool userbreak() const override { return userbreak_; }

    // The application's title, with the percentage while a run is under way.
    // Kept here: set as Qt's display name, it would be appended to every
    // window's caption on Linux ("Tamsel [x.asm] — Tamsel").
    const QString& applicationtitle() const { return title_; }

    QProgressBar* progressbar() const { return bar_; }
    QToolButton* stopbutton() const { return stopbutton_; }

public slots:
    void stopbuttonClick() { userbreak_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QProgressBar* bar_;
    QToolButton* stopbutton_;
    bool userbreak_ = false;
    bool running_ = false;
    QPointer<QWidget> previousactive_;
    QPointer<QWidget> mainwindow_;
    // Enabled state of each top-level window while a breakable run is under
    // way, kept by window rather than by position so that a window created or
    // closed meanwhile does not scramble the others.
    std::vector<std::pair<QPointer<QWidget>, bool>> enabledstates_;
    QString title_;
    QString savedtitle_;
    QString savedcaption_;
    int64_t maximum_ = 1;
    int scale_ = 1; // the bar's range is an int: big maxima are divided down
};
