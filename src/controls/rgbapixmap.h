// The core's RGBA images shown in the windows: a pixmap made from the image's
// pixels (0xAARRGGBB rows, the layout of QImage's ARGB32).
#pragma once

#include <QPixmap>

class TRgbaImage;

// A null pixmap for an empty image.
QPixmap rgbatopixmap(const TRgbaImage& image);
