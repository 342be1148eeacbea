// The path label (see pathtext.h).
#include "controls/pathtext.h"

#include "common/utility.h"
#include "uibase/textbridge.h"

#include <QPainter>

TPathText::TPathText(QWidget* parent) : QWidget(parent)
{
    colour_ = palette().color(QPalette::Window);
    resize(30, 20);
}

void TPathText::setcaption(const std::string& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    setToolTip(pathtoqstring(caption_));
    if (autosize_)
        adjustSize();
    updateGeometry();
    update();
    if (OnChange)
        OnChange(*this);
}

void TPathText::setcolor(const QColor& colour)
{
    colour_ = colour;
    update();
}

void TPathText::setautosize(bool on)
{
    autosize_ = on;
    if (on)
        adjustSize();
}

QString TPathText::displayedtext() const
{
    const QFontMetrics metrics(font());
    return pathtoqstring(shortenpath(
        caption_, [&metrics](const std::string& text) { return metrics.horizontalAdvance(pathtoqstring(text)); },
        contentsRect().width()));
}

QSize TPathText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(pathtoqstring(caption_)) + 2, std::max(metrics.height(), 20));
}

QSize TPathText::minimumSizeHint() const
{
    return QSize(30, QFontMetrics(font()).height());
}

void TPathText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.fillRect(rect(), colour_);
    painter.setClipRect(client);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(client, Qt::AlignLeft | Qt::AlignTop, displayedtext());
}
