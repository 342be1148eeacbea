// The ULAplus palette editor: the 64 colour bytes GGGRRRBB of a palette in
// four colour look-up tables (CLUTs) of 16 entries, ink colours 0..7 and
// paper colours 0..7 of one BRIGHT/FLASH combination. The composer edits the
// 64 bytes of a palette block with it.
//
// The dialog keeps no palette of its own: it loads the bytes into the global
// palette, so every colour control of the program shows the entries as they
// are edited, reads the bytes back on OK, and always puts the global palette
// back as it was: on OK, on Cancel and on any way out of the dialog (an
// exception included), through a palette keeper held while it runs.
//
// An entry is picked in the colour grids and set with the red, green and
// blue scroll bars and spin edits (0..7, 0..7, 0..3) or the colour picker;
// the line under the grids names the nearest of the SVG colour names.
#pragma once

#include "blockwindows/editors/spectrumcolourgrid.h"
#include "controls/numberspinbox.h"
#include "formats/pictures/ulapalette.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QScrollBar;
class QToolButton;
class TColourPicker;
class TDialogResizing;

// The name of the named colour nearest to a colour: among the grey names
// only for a grey (distance in one component), else among all of them (the
// sum of the three distances); the first in the table wins a tie. The table
// is the SVG 1.1 / CSS colour keywords, as Qt knows them.
std::string nearestcolourname(TColor colour);

class TULAPlusPaletteEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TULAPlusPaletteEditorForm(QWidget* parent = nullptr);

    // True on OK with the buffer holding the edited palette; on Cancel the
    // buffer is as it was. The global palette is restored either way.
    bool execute(Tulaplusdata& buffer);

    // Selects an entry 0..63: presses its button in its grid, releases all
    // others, and sets the scroll bars to the entry's byte.
    void selectentry(int entry);
    int selectedentry() const { return selectedentry_; }
    // Writes the byte into the selected entry of the global palette.
    void setentrycolour(uint8_t value);
    TColor getentrycolour() const;
    uint8_t getentrybyte() const;
    // GGGRRRBB from the scroll bars, and the scroll bars from a byte.
    uint8_t getscrollbarbyte() const;
    void setscrollbarbyte(uint8_t value);

    // The handlers, named as on the form.
    void paletteColourClick(TSpectrumColourGrid* grid, QToolButton* button, Tcolourclickkinds kind);
    void paletteResize(TSpectrumColourGrid* grid);
    void RedEditChange();
    void GreenEditChange();
    void BlueEditChange();
    void red_scrollbarChange();
    void green_scrollbarChange();
    void blue_scrollbarChange();
    void HexaColorPicker1Change();
    // The "Current color:" line for the selected entry.
    void updatecurrentcolour();

    std::array<TSpectrumColourGrid*, 4> palettes{};
    QScrollBar *red_scrollbar, *green_scrollbar, *blue_scrollbar;
    TNumberSpinBox *RedEdit, *GreenEdit, *BlueEdit;
    TColourPicker* HexaColorPicker1;
    QLabel* CurrentColorLabel;
    QPushButton *okbutton, *cancelbutton;
    TDialogResizing* DialogResizer;

private:
    // A scroll bar moved: its spin edit follows and the entry takes the byte.
    void scrollbarchanged(QScrollBar* bar, TNumberSpinBox* edit);
    // A spin edit changed: its scroll bar follows and the entry takes the byte.
    void editchanged(TNumberSpinBox* edit, QScrollBar* bar);

    int selectedentry_ = -1;
    // Height / width of a grid as designed; every grid keeps it.
    double gridratio_ = 0;
    // While the scroll bars are set from an entry's byte, they write nothing.
    bool settingbars_ = false;
};
