// The icons of the 288 block types, as images of the core, at the size of the
// current icon scaling (16, 24 or 32 pixels). The icons are drawn by a small
// generator rather than loaded: each type gets the colour of its family (tape,
// disk, snapshot, TZX control, ...) and the glyph of its kind, so the set
// stays consistent at every size and costs no resource files.
#pragma once

#include "common/rgbaimage.h"
#include "model/blocktypes.h"
#include "model/iconscaling.h"

#include <vector>

class TSpectrumBlockImages {
public:
    TSpectrumBlockImages();

    Ticonscaling IconScaling() const { return scaling_; }
    // Redraws every icon at the new size (sharper than scaling bitmaps).
    void seticonscaling(Ticonscaling scaling);

    int count() const { return blocktypecount; }
    int iconsize() const { return iconscalingsize(scaling_); }
    // The icon of a block type; an empty image outside 0..287. Each icon is
    // drawn when it is first asked for: a document made as a scratch list
    // (a reader's helper, a meta block unpacked) never draws any.
    const TRgbaImage& image(int type) const;

    // Draws the icon of a block type at a size of 8 to 256 pixels (others are
    // clamped); types outside 0..287 get the icon of type 0.
    static TRgbaImage drawblockicon(int type, int size);

private:
    Ticonscaling scaling_ = ics_small;
    mutable std::vector<TRgbaImage> images_;
    TRgbaImage none_;
};
