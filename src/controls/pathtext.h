// TPathText: a label that shows a file path shortened to its width: leading
// folders give way to "..." while the file name stays. The caption is a
// path as the system writes it (UTF-8), shown in any letters; OnChange
// tells of a new caption.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

class TPathText : public QWidget {
    Q_OBJECT
public:
    // A new label is 30 x 20 pixels, painted in the window's colour.
    explicit TPathText(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    // A different caption is shown at once and told to OnChange.
    void setcaption(const std::string& caption);
    const QColor& Color() const { return colour_; }
    void setcolor(const QColor& colour);
    // With AutoSize the label takes the width of its whole caption.
    bool AutoSize() const { return autosize_; }
    void setautosize(bool on);
    // The caption as painted at the current width.
    QString displayedtext() const;
    std::function<void(TPathText&)> OnChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string caption_;
    QColor colour_;
    bool autosize_ = false;
};
