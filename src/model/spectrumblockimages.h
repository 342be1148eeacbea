// The icons of the 288 block types, as images of the core, at the size of the
// current icon scaling (16, 24 or 32 pixels). The icons are drawn by a small
// generator rather than loaded: each type gets the colour of its family (tape,
// disk, snapshot, TZX control, ...) and the glyph of its kind, so the set
// stays consistent at every size and costs no resource files. An icon is
// drawn when it is first asked for, once per size: a new document draws none,
// and a list that shows five block types draws five.
#pragma once

#include "common/rgbaimage.h"
#include "model/iconscaling.h"

#include <array>
#include <vector>

class TSpectrumBlockImages {
public:
    TSpectrumBlockImages() = default;

    Ticonscaling IconScaling() const { return scaling_; }
    // Icons come drawn at the new size (sharper than scaling bitmaps); those
    // drawn at another size are kept for a switch back.
    void seticonscaling(Ticonscaling scaling) { scaling_ = scaling; }

    int count() const;
    int iconsize() const { return iconscalingsize(scaling_); }
    // The icon of a block type, drawn on the first request at this size; an
    // empty image outside 0..287.
    const TRgbaImage& image(int type) const;
    // How many icons have been drawn so far, at every size.
    int drawncount() const;

    // Draws the icon of a block type at a size of 8 to 256 pixels (others are
    // clamped); types outside 0..287 get the icon of type 0.
    static TRgbaImage drawblockicon(int type, int size);

private:
    Ticonscaling scaling_ = ics_small;
    // Per scaling, one slot per block type; an empty slot is not drawn yet
    // (a drawn icon is never empty).
    mutable std::array<std::vector<TRgbaImage>, 3> drawn_;
    TRgbaImage none_;
};
