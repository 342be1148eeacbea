// The ULAplus palette editor (see ulapluspaletteeditorform.h).
#include "blockwindows/editors/ulapluspaletteeditorform.h"

#include "controls/colourpicker.h"
#include "controls/dialogresizing.h"
#include "controls/modalrun.h"
#include "controls/numberspinbox.h"
#include "uibase/apphelpers.h"
#include "uibase/helppages.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A grid as designed: eight colour columns and the label column by two rows.
constexpr int griddesignwidth = 216;
// Together with the width, this gives the height-to-width ratio that every grid keeps when the
// dialog is resized (paletteResize).
constexpr int griddesignheight = 48;

// Indexed by CLUT number 0..3, the same number that the grid of that CLUT carries in its tag
// property.
const char* const clutcaptions[4] = {
    "CLUT 0 (BRIGHT 0; FLASH 0):",
    "CLUT 1 (BRIGHT 1; FLASH 0):",
    "CLUT 2 (BRIGHT 0; FLASH 1):",
    "CLUT 3 (BRIGHT 1; FLASH 1):",
};

struct Tnamedcolour {
    std::string name;
    int red, green, blue;
};

// The SVG 1.1 / CSS colour keywords in Qt's order (alphabetical), without
// "transparent", which is no colour.
const std::vector<Tnamedcolour>& namedcolours()
{
    // Built once, on the first call, from the colour names Qt knows; later calls reuse the same
    // table.
    static const std::vector<Tnamedcolour> table = [] {
        std::vector<Tnamedcolour> colours;
        for (const QString& name : QColor::colorNames()) {
            const QColor colour = QColor::fromString(name);
            // Only fully opaque colours are kept, so any name with transparency is dropped.
            if (colour.isValid() && colour.alpha() == 255)
                colours.push_back({name.toStdString(), colour.red(), colour.green(), colour.blue()});
        }
        return colours;
    }();
    return table;
}

} // namespace

std::string nearestcolourname(TColor colour)
{
    const int r = colorred(colour), g = colorgreen(colour), b = colorblue(colour);
    const bool grey = r == g && g == b;
    const Tnamedcolour* best = nullptr;
    int bestdistance = 0;
    // Example: (255,0,0) is not grey, so every entry is measured by the sum of its three
    // differences, and the first entry at distance 0 is taken.
    for (const Tnamedcolour& entry : namedcolours()) {
        int distance;
        if (grey) {
            if (entry.red != entry.green || entry.green != entry.blue)
                continue;
            distance = std::abs(entry.red - r);
        } else {
            distance = std::abs(entry.red - r) + std::abs(entry.green - g) + std::abs(entry.blue - b);
        }
        // The first candidate is always taken. A later one replaces it only when it is strictly
        // nearer, which is why the earlier name wins a tie.
        if (!best || distance < bestdistance) {
            best = &entry;
            bestdistance = distance;
        }
    }
    // Empty when no entry qualified, as for a grey when the table holds no grey names.
    return best ? best->name : std::string();
}

TULAPlusPaletteEditorForm::TULAPlusPaletteEditorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ulapluspaletteeditorform");
    setWindowTitle("ULA Plus palette editor");
    sethelpcontext(this, hc_paletteeditor);

    auto* grids = new QVBoxLayout;
    grids->addWidget(new QLabel("Select destination color:", this));
    for (int i = 0; i < 4; ++i) {
        auto* grid = new TSpectrumColourGrid(this);
        grid->setObjectName(QString("palette%1").arg(i));
        // Grid i shows CLUT i, with flat buttons and none pressed until selectentry presses one.
        grid->setOverridePalette(i);
        grid->setFlat(true);
        grid->setInkColour(-1);
        grid->setPaperColour(-1);
        // The CLUT number, read back in paletteColourClick to turn a clicked colour into an entry
        // 0..63.
        grid->setProperty("tag", i);
        grid->OnColourClick = [this](TSpectrumColourGrid* sender, QToolButton* button, Tcolourclickkinds kind) {
            paletteColourClick(sender, button, kind);
        };
        // Each grid reports its own resizes, so its height can be set from its width.
        connect(grid, &TSpectrumColourGrid::resized, this, [this, grid] { paletteResize(grid); });
        palettes[size_t(i)] = grid;
        grids->addWidget(new QLabel(clutcaptions[i], this));
        grids->addWidget(grid);
    }
    // Sizing the first grid to the design size lets the ratio be read from its real size: 48/216,
    // about 0.222.
    palettes[0]->resize(griddesignwidth, griddesignheight);
    gridratio_ = double(palettes[0]->height()) / double(palettes[0]->width());
    CurrentColorLabel = new QLabel("Current color:", this);
    CurrentColorLabel->setObjectName("CurrentColorLabel");
    grids->addWidget(CurrentColorLabel);
    grids->addStretch(1);

    // One panel per component: its spin edit (tinted in its colour) and
    // its scroll bar.
    auto component = [this](const char* caption, const char* editname, const char* barname, int maximum,
                            const char* tint, TNumberSpinBox*& edit, QScrollBar*& bar) {
        auto* panel = new QHBoxLayout;
        panel->addWidget(new QLabel(caption, this));
        edit = new TNumberSpinBox(this);
        edit->setObjectName(editname);
        // The caption without its colon names the field in a message.
        edit->setfieldname(std::string(caption, std::strlen(caption) - 1));
        // 7, 7 and 3 are the largest values of the three-bit red and green fields and the two-bit
        // blue field of a byte GGGRRRBB.
        edit->setRange(0, maximum);
        edit->setStyleSheet(QString("QSpinBox { background-color: %1; }").arg(tint));
        bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(barname);
        bar->setRange(0, maximum);
        // A page step of 1 moves a bar by one colour level for each click on its track.
        bar->setPageStep(1);
        panel->addWidget(edit);
        panel->addWidget(bar, 1);
        return panel;
    };
    auto* adjust = new QVBoxLayout;
    adjust->addWidget(new QLabel("Adjust colors:", this));
    adjust->addLayout(component("Red:", "RedEdit", "red_scrollbar", 7, "#ffc0c0", RedEdit, red_scrollbar));
    adjust->addLayout(component("Green:", "GreenEdit", "green_scrollbar", 7, "#c0ffc0", GreenEdit, green_scrollbar));
    adjust->addLayout(component("Blue:", "BlueEdit", "blue_scrollbar", 3, "#c0c0ff", BlueEdit, blue_scrollbar));
    HexaColorPicker1 = new TColourPicker(this);
    HexaColorPicker1->setObjectName("HexaColorPicker1");
    adjust->addWidget(HexaColorPicker1, 1);

    // Bars and edits are connected in both directions; the handlers stop the echo once the two
    // values agree.
    connect(red_scrollbar, &QScrollBar::valueChanged, this, &TULAPlusPaletteEditorForm::red_scrollbarChange);
    connect(green_scrollbar, &QScrollBar::valueChanged, this, &TULAPlusPaletteEditorForm::green_scrollbarChange);
    connect(blue_scrollbar, &QScrollBar::valueChanged, this, &TULAPlusPaletteEditorForm::blue_scrollbarChange);
    connect(RedEdit, &TNumberSpinBox::valueChanged, this, &TULAPlusPaletteEditorForm::RedEditChange);
    connect(GreenEdit, &TNumberSpinBox::valueChanged, this, &TULAPlusPaletteEditorForm::GreenEditChange);
    connect(BlueEdit, &TNumberSpinBox::valueChanged, this, &TULAPlusPaletteEditorForm::BlueEditChange);
    connect(HexaColorPicker1, &TColourPicker::colourchanged, this, &TULAPlusPaletteEditorForm::HexaColorPicker1Change);

    okbutton = new QPushButton("&OK", this);
    okbutton->setObjectName("okbutton");
    okbutton->setDefault(true);
    cancelbutton = new QPushButton("&Cancel", this);
    cancelbutton->setObjectName("cancelbutton");
    connect(okbutton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okbutton);
    buttons->addWidget(cancelbutton);

    auto* columns = new QHBoxLayout;
    columns->addLayout(grids, 1);
    columns->addLayout(adjust, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(459, 379);
    DialogResizer = new TDialogResizing(this);
}

bool TULAPlusPaletteEditorForm::execute(Tulaplusdata& buffer)
{
    // The global palette is put back however this call ends.
    const TULAColorPaletteKeeper keeper(ulacolorpalette);
    // Loads the caller's 64 bytes into the global palette in ULAplus mode, so the grids and every
    // other colour control show them.
    ulacolorpalette.setulaplusdata(buffer);
    ulacolorpalette.setulaplusmode();
    // The grids drew their glyphs from the palette as it was before the load, so each one is
    // repainted.
    for (TSpectrumColourGrid* grid : palettes)
        grid->updatebuttons();
    // The form is reused: entry 0 of this palette is loaded into the scroll
    // bars even when entry 0 was the one selected in the last call.
    selectedentry_ = -1;
    // Selecting entry 0 presses ink 0 of CLUT 0 and loads its byte into the bars and edits.
    selectentry(0);
    const bool confirmed = runmodal(*this) == QDialog::Accepted;
    if (confirmed)
        ulacolorpalette.getulaplusdata(buffer);
    return confirmed;
}

void TULAPlusPaletteEditorForm::selectentry(int entry)
{
    // An entry out of range, including -1 for none, changes nothing.
    if (entry < 0 || entry > 63)
        return;
    // Example: entry 43 is CLUT 2, index 11, so grid 2 presses paper 3 and every other button of
    // all four grids is released.
    const int clut = entry / 16;
    const int n = entry % 16;
    for (int i = 0; i < 4; ++i) {
        TSpectrumColourGrid* grid = palettes[size_t(i)];
        grid->setInkColour(i == clut && n < 8 ? n : -1);
        grid->setPaperColour(i == clut && n >= 8 ? n - 8 : -1);
    }
    // The bars are reloaded only for a new entry, so selecting the current one again, as after a
    // released button, leaves them as they are.
    if (entry != selectedentry_) {
        selectedentry_ = entry;
        setscrollbarbyte(getentrybyte());
    }
    updatecurrentcolour();
}

TColor TULAPlusPaletteEditorForm::getentrycolour() const
{
    // Colour 0 stands for no selection, and updatecurrentcolour names that colour.
    if (selectedentry_ < 0)
        return 0;
    return TULAColorPalette::getcolor(ulacolorpalette.colors, selectedentry_);
}

uint8_t TULAPlusPaletteEditorForm::getentrybyte() const
{
    return colortoulaplus(getentrycolour());
}

void TULAPlusPaletteEditorForm::setentrycolour(uint8_t value)
{
    if (selectedentry_ < 0)
        return;
    // The palette is switched into ULAplus mode before the byte is written.
    ulacolorpalette.setmode(ula_plus);
    ulacolorpalette.setulapluscolor(selectedentry_, value);
    // Only the grid of the entry's CLUT (entry / 16) shows the entry, so only that grid is
    // repainted.
    palettes[size_t(selectedentry_ / 16)]->updatebuttons();
    updatecurrentcolour();
}

uint8_t TULAPlusPaletteEditorForm::getscrollbarbyte() const
{
    // Red takes bits 2..4, blue bits 0..1 and green bits 5..7: red 5, green 6 and blue 2 give 20 |
    // 2 | 192 = 214.
    return uint8_t(((red_scrollbar->value() * 4) & 0x1F) | (blue_scrollbar->value() & 3) |
                   ((green_scrollbar->value() * 32) & 0xFF));
}

void TULAPlusPaletteEditorForm::setscrollbarbyte(uint8_t value)
{
    // The bars and edits take the byte's components; the entry already
    // holds the byte, so nothing is written back on the way (a bar set
    // before the others would write a mix of old and new components).
    settingbars_ = true;
    // The reverse split: 214 gives blue 214 & 3 = 2, red (214 >> 2) & 7 = 5 and green 214 >> 5 =
    // 6.
    blue_scrollbar->setValue(value & 3);
    red_scrollbar->setValue((value >> 2) & 7);
    green_scrollbar->setValue(value >> 5);
    settingbars_ = false;
}

void TULAPlusPaletteEditorForm::scrollbarchanged(QScrollBar* bar, TNumberSpinBox* edit)
{
    // Equal values end the echo: setting the edit below fires editchanged, which finds the pair
    // equal and returns at once.
    if (edit->value() == bar->value())
        return;
    edit->setValue(bar->value());
    // The byte is built from all three bars, so moving one bar rewrites the whole entry with the
    // other two components unchanged.
    if (!settingbars_)
        setentrycolour(getscrollbarbyte());
}

void TULAPlusPaletteEditorForm::editchanged(TNumberSpinBox* edit, QScrollBar* bar)
{
    // The same guard as in scrollbarchanged, from the edit's side.
    if (edit->value() == bar->value())
        return;
    bar->setValue(edit->value());
    if (!settingbars_)
        setentrycolour(getscrollbarbyte());
}

void TULAPlusPaletteEditorForm::red_scrollbarChange() { scrollbarchanged(red_scrollbar, RedEdit); }
void TULAPlusPaletteEditorForm::green_scrollbarChange() { scrollbarchanged(green_scrollbar, GreenEdit); }
void TULAPlusPaletteEditorForm::blue_scrollbarChange() { scrollbarchanged(blue_scrollbar, BlueEdit); }
void TULAPlusPaletteEditorForm::RedEditChange() { editchanged(RedEdit, red_scrollbar); }
void TULAPlusPaletteEditorForm::GreenEditChange() { editchanged(GreenEdit, green_scrollbar); }
void TULAPlusPaletteEditorForm::BlueEditChange() { editchanged(BlueEdit, blue_scrollbar); }

void TULAPlusPaletteEditorForm::HexaColorPicker1Change()
{
    const QColor picked = HexaColorPicker1->selectedcolour();
    // The picked colour is turned into a single palette byte before it is stored.
    const uint8_t value = colortoulaplus(rgbtocolor(uint8_t(picked.red()), uint8_t(picked.green()),
                                                    uint8_t(picked.blue())));
    setentrycolour(value);
    // The entry is written first. The bars then follow with writing held off, so a bar set before
    // the others cannot overwrite the new byte.
    setscrollbarbyte(value);
}

void TULAPlusPaletteEditorForm::paletteColourClick(TSpectrumColourGrid* grid, QToolButton*, Tcolourclickkinds kind)
{
    const bool paper = kind == cck_paper;
    const int colour = paper ? grid->PaperColour() : grid->InkColour();
    // A value outside 0..7 means the grid's pressed button was released, since grids allow all
    // buttons up by default. selectentry then presses the current entry again, or does nothing
    // when none is selected.
    if (colour < 0 || colour > 7) {
        // The selected entry's button was released: it is pressed again.
        selectentry(selectedentry_);
        return;
    }
    // Example: a click on paper 3 in grid 2 selects entry 2*16 + 8 + 3 = 43.
    selectentry(grid->property("tag").toInt() * 16 + (paper ? 8 : 0) + colour);
}

void TULAPlusPaletteEditorForm::paletteResize(TSpectrumColourGrid* grid)
{
    // Zero until the constructor has measured the first grid, so resizes during construction are
    // ignored.
    if (gridratio_ == 0)
        return;
    // A grid 270 pixels wide gets the height round(270 * 48/216) = 60.
    const int height = int(std::lround(grid->width() * gridratio_));
    // Setting the height resizes the grid again and emits resized once more; this comparison ends
    // that second round.
    if (grid->height() != height)
        grid->setFixedHeight(height);
}

void TULAPlusPaletteEditorForm::updatecurrentcolour()
{
    // Names the colour nearest to the selected entry; with none selected, it names colour 0.
    CurrentColorLabel->setText(
        QString::fromStdString("Current color: [" + nearestcolourname(getentrycolour()) + "]"));
}
