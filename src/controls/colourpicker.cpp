// The colour picker (see colourpicker.h).
#include "controls/colourpicker.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int gap = 4;

int barheight(int height)
{
    return std::max(8, height / 6);
}

} // namespace

TColourPicker::TColourPicker(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(93, 85);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect TColourPicker::fieldrect() const
{
    return {0, 0, width(), std::max(1, height() - barheight(height()) - gap)};
}

QRect TColourPicker::barrect() const
{
    const int bar = barheight(height());
    return {0, height() - bar, width(), bar};
}

void TColourPicker::setselectedcolour(const QColor& colour)
{
    const QColor hsv = colour.toHsv();
    // A grey has no hue: the marker keeps the one it had.
    if (hsv.hsvHue() >= 0)
        hue_ = hsv.hsvHue();
    saturation_ = hsv.hsvSaturation();
    if (value_ != hsv.value())
        field_ = QImage();
    value_ = hsv.value();
    update();
}

QColor TColourPicker::colourat(const QPoint& point) const
{
    const QRect field = fieldrect();
    const QRect bar = barrect();
    if (field.contains(point)) {
        const int hue = std::clamp(point.x() * 360 / std::max(1, field.width()), 0, 359);
        const int saturation =
            std::clamp(255 - point.y() * 255 / std::max(1, field.height() - 1), 0, 255);
        return QColor::fromHsv(hue, saturation, value_);
    }
    if (bar.contains(point)) {
        const int value = std::clamp((point.x() - bar.left()) * 255 / std::max(1, bar.width() - 1), 0, 255);
        return QColor::fromHsv(hue_, saturation_, value);
    }
    return {};
}

void TColourPicker::pick(const QPoint& point, bool report)
{
    QPoint at = point;
    const QRect area = dragging_ == drag_bar ? barrect() : fieldrect();
    at.setX(std::clamp(at.x(), area.left(), area.right()));
    at.setY(std::clamp(at.y(), area.top(), area.bottom()));
    const QColor colour = colourat(at).toHsv();
    if (!colour.isValid())
        return;
    if (dragging_ == drag_bar) {
        if (colour.value() != value_)
            field_ = QImage();
        value_ = colour.value();
    } else {
        hue_ = std::max(0, colour.hsvHue());
        saturation_ = colour.hsvSaturation();
    }
    update();
    if (report)
        emit colourchanged(selectedcolour());
}

QString TColourPicker::colourtext(const QColor& colour)
{
    return QString("RGB(%1, %2, %3)\nHex: #%4")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.name().mid(1));
}

void TColourPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    dragging_ = barrect().contains(at) ? drag_bar : fieldrect().contains(at) ? drag_field : drag_none;
    if (dragging_ != drag_none)
        pick(at, true);
}

void TColourPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && dragging_ != drag_none) {
        pick(at, true);
        return;
    }
    dragging_ = drag_none;
    const QColor colour = colourat(at);
    if (!colour.isValid())
        setToolTip({});
    else
        setToolTip((barrect().contains(at) ? QString("Intensity\n") : QString()) + colourtext(colour));
}

void TColourPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    field_ = QImage();
}

void TColourPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect field = fieldrect();
    if (field_.size() != field.size()) {
        field_ = QImage(field.size(), QImage::Format_RGB32);
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x)
                field_.setPixelColor(x, y, colourat(QPoint(x, y)));
    }
    painter.drawImage(field.topLeft(), field_);
    const QRect bar = barrect();
    QLinearGradient intensity(bar.topLeft(), bar.topRight());
    intensity.setColorAt(0, QColor::fromHsv(hue_, saturation_, 0));
    intensity.setColorAt(1, QColor::fromHsv(hue_, saturation_, 255));
    painter.fillRect(bar, intensity);

    // The markers: a ring in the field, a bar line; each in black or white,
    // whichever stands out.
    const QColor marker = value_ > 128 ? Qt::black : Qt::white;
    painter.setPen(marker);
    painter.setBrush(Qt::NoBrush);
    const int mx = hue_ * std::max(1, field.width()) / 360;
    const int my = (255 - saturation_) * std::max(1, field.height() - 1) / 255;
    painter.drawEllipse(QPoint(mx, my), 4, 4);
    const int bx = bar.left() + value_ * std::max(1, bar.width() - 1) / 255;
    painter.drawLine(bx, bar.top(), bx, bar.bottom());
}
