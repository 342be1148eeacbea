// TElidedLabel: a one-line label for a value of any length (a command line
// built from the settings, a path): it shows as much of the text as its
// width holds, the rest giving way to "...", and asks no more room than a
// usual value takes, so that no value, however long, makes its window wider
// than the screen. text() is the whole text; the tip shows it in lines,
// cut short where it would be taller than a screen.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    // The text, plain, and its tip.
    void settext(const QString& text);
    // The text as painted at the current width.
    QString displayedtext() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text as a tip shows it: lines of at most linelength characters, at most
// maxlines of them, the last ending in "..." when the text goes on.
QString tiptext(const QString& text, int linelength = 100, int maxlines = 20);
