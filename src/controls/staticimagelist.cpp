// The image list of the toolbars and menus (see staticimagelist.h).
#include "controls/staticimagelist.h"

#include "common/rgbaimage.h"
#include "model/blocktypes.h"
#include "model/spectrumblockimages.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

TStaticImageList::TStaticImageList(QObject* parent, int size)
    : QObject(parent), width_(std::max(size, 1)), height_(std::max(size, 1))
{
}

void TStaticImageList::setsize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    images_.clear();
    if (source_)
        for (int i = 0; i < sourcecount_; ++i)
            images_.push_back(drawsourceimage(i, width_));
    change();
}

int TStaticImageList::add(const QImage& image)
{
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32);
    if (fitted.width() != width_ || fitted.height() != height_)
        fitted = fitted.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.push_back(std::move(fitted));
    change();
    return count() - 1;
}

void TStaticImageList::clear()
{
    if (images_.empty())
        return;
    images_.clear();
    change();
}

const QImage& TStaticImageList::image(int index) const
{
    return index >= 0 && index < count() ? images_[static_cast<size_t>(index)] : none_;
}

void TStaticImageList::setimagesource(int count, std::function<QImage(int index, int size)> source)
{
    source_ = std::move(source);
    sourcecount_ = std::max(count, 0);
    images_.clear();
    if (source_)
        for (int i = 0; i < sourcecount_; ++i)
            images_.push_back(drawsourceimage(i, width_));
    change();
}

QImage TStaticImageList::drawsourceimage(int index, int size) const
{
    QImage drawn = source_ ? source_(index, size).convertToFormat(QImage::Format_ARGB32) : QImage();
    if (!drawn.isNull() && (drawn.width() != size || drawn.height() != size))
        drawn = drawn.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawn;
}

void TStaticImageList::setcheckableicons(const std::string& icons)
{
    if (icons == checkableicons_)
        return;
    checkableicons_ = icons;
    change();
}

void TStaticImageList::setdrawborder(bool on)
{
    if (on == drawborder_)
        return;
    drawborder_ = on;
    change();
}

void TStaticImageList::setbordercolor(const QColor& colour)
{
    if (colour == bordercolor_)
        return;
    bordercolor_ = colour;
    change();
}

void TStaticImageList::settransparent(bool on)
{
    if (on == transparent_)
        return;
    transparent_ = on;
    change();
}

bool TStaticImageList::ischeckable(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < checkableicons_.size() &&
           checkableicons_[static_cast<size_t>(index)] != '-';
}

void TStaticImageList::change()
{
    if (changelock_ != 0)
        return;
    if (OnChange)
        OnChange(*this);
    emit changed();
}

void TStaticImageList::unlockchanges()
{
    if (changelock_ > 0)
        --changelock_;
    change();
}

QImage TStaticImageList::grey(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const int g = (77 * qRed(p) + 151 * qGreen(p) + 28 * qBlue(p)) / 256;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return out;
}

QImage TStaticImageList::emboss(const QImage& image, const QPalette& palette, bool transparent)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    out.fill(transparent ? QColor(Qt::transparent) : palette.color(QPalette::Button));
    auto ink = [&source](int x, int y) {
        if (x < 0 || y < 0 || x >= source.width() || y >= source.height())
            return false;
        const QRgb p = source.pixel(x, y);
        return qAlpha(p) >= 128 && qGray(p) < 192;
    };
    const QRgb light = palette.color(QPalette::Light).rgba();
    const QRgb dark = palette.color(QPalette::Dark).rgba();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            if (ink(x, y))
                out.setPixel(x, y, dark);
            else if (ink(x - 1, y - 1))
                out.setPixel(x, y, light);
        }
    return out;
}

QImage TStaticImageList::stateimage(int index, bool enabled, bool checked) const
{
    const QImage& source = image(index);
    if (source.isNull())
        return QImage();
    QImage work;
    if (!enabled)
        work = emboss(source, QApplication::palette(), transparent_);
    else if (ischeckable(index) && !checked)
        work = grey(source);
    else
        work = source;
    if (!transparent_ && enabled) {
        // Drawn opaque: the image on the window's colour.
        QImage ground(work.size(), QImage::Format_ARGB32);
        ground.fill(QApplication::palette().color(QPalette::Window));
        QPainter p(&ground);
        p.drawImage(0, 0, work);
        work = ground;
    }
    if (drawborder_) {
        QPainter p(&work);
        p.setPen(bordercolor_);
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, width_ - 1, height_ - 1);
    }
    return work;
}

void TStaticImageList::draw(QPainter& painter, int x, int y, int index, bool enabled, bool selected,
                            bool checked) const
{
    (void)selected;
    painter.drawImage(x, y, stateimage(index, enabled, checked));
}

QIcon TStaticImageList::icon(int index) const
{
    QIcon icon;
    if (image(index).isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(stateimage(index, true, false)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(stateimage(index, true, true)), QIcon::Normal, QIcon::On);
    icon.addPixmap(QPixmap::fromImage(stateimage(index, false, false)), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(stateimage(index, false, true)), QIcon::Disabled, QIcon::On);
    return icon;
}

QImage toqimage(const TRgbaImage& image)
{
    if (image.empty())
        return QImage();
    QImage out(image.width(), image.height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = image.pixel(x, y);
    }
    return out;
}

void useblockimages(TStaticImageList& list)
{
    list.setimagesource(blocktypecount, [](int index, int size) {
        return toqimage(TSpectrumBlockImages::drawblockicon(index, size));
    });
}
