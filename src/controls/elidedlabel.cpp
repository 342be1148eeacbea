// The label that gives way to "..." (see elidedlabel.h).
#include "controls/elidedlabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// What the label asks for at most: a usual command line or path.
constexpr int usualcharacters = 60;
// What it needs at least: a few characters and the "...".
constexpr int fewestcharacters = 8;

} // namespace

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::settext(const QString& text)
{
    setText(text);
    setToolTip(tiptext(text));
    updateGeometry();
}

QString TElidedLabel::displayedtext() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width()));
}

QSize TElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int usual = metrics.averageCharWidth() * usualcharacters;
    const QMargins margins = contentsMargins();
    // A pixel either side: the advance of a text is rounded.
    return QSize(std::min(metrics.horizontalAdvance(text()) + 2, usual) + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return QSize(metrics.averageCharWidth() * fewestcharacters + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), displayedtext(),
                          foregroundRole());
}

QString tiptext(const QString& text, int linelength, int maxlines)
{
    if (text.size() <= linelength)
        return text;
    QString tip;
    qsizetype at = 0;
    for (int line = 0; line < maxlines && at < text.size(); ++line) {
        if (line > 0)
            tip += QLatin1Char('\n');
        tip += text.mid(at, linelength);
        at += linelength;
    }
    if (at < text.size())
        tip += QStringLiteral("...");
    return tip;
}
