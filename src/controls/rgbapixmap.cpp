// The core's RGBA images as pixmaps (see rgbapixmap.h).
#include "controls/rgbapixmap.h"

#include "common/rgbaimage.h"

#include <QImage>

QPixmap rgbatopixmap(const TRgbaImage& image)
{
    if (image.empty())
        return {};
    const QImage wrapped(reinterpret_cast<const uchar*>(image.bits()), image.width(), image.height(),
                         image.bytesperline(), QImage::Format_ARGB32);
    // A copy: the wrapped image only borrows the pixels.
    return QPixmap::fromImage(wrapped.copy());
}
