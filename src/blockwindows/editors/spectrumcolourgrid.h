// The colour grid: the sixteen colours of one ULAplus colour look-up table
// (CLUT) of the global palette as two rows of eight colour buttons, the ink
// colours 0..7 above and the paper colours 0..7 below, with the letters "I"
// and "P" painted in a label column on the left. Pressing a button selects
// that ink or paper colour (at most one per row) and reports the click. The
// ULAplus palette editor shows one grid per CLUT; after any change of the
// palette it asks each grid to paint its buttons again (updatebuttons).
#pragma once

#include "formats/pictures/ulapalette.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QToolButton;

enum Tcolourclickkinds : uint8_t { cck_ink = 0, cck_paper = 1 };

class TSpectrumColourGrid : public QWidget {
    Q_OBJECT
public:
    explicit TSpectrumColourGrid(QWidget* parent = nullptr);

    // (grid, button, kind) after a button was clicked.
    using Tcolourclickevent = std::function<void(TSpectrumColourGrid* grid, QToolButton* button, Tcolourclickkinds kind)>;
    Tcolourclickevent OnColourClick;

    // The selected colour 0..7 of a row; any other value: none selected.
    int InkColour() const { return inkcolour_; }
    void setInkColour(int value);
    int PaperColour() const { return papercolour_; }
    void setPaperColour(int value);
    // A pressed button can be released again, leaving its row without one.
    bool AllowAllUp() const { return allowallup_; }
    void setAllowAllUp(bool value);
    bool Flat() const { return flat_; }
    void setFlat(bool value);
    Tulamode ULAMode() const { return ulamode_; }
    void setULAMode(Tulamode value);
    // The CLUT 0..3 shown; any other value shows CLUT 0.
    int OverridePalette() const { return overridepalette_; }
    void setOverridePalette(int value);

    // Places and paints every button again from the current palette.
    void updatebuttons();
    // The colour number of the pressed button of a row, -1 when none.
    int getdownink() const { return getdown(0); }
    int getdownpaper() const { return getdown(1); }

    // The button of row 0 (ink) or 1 (paper) and colour 0..7.
    QToolButton* button(int row, int colour) const;
    // The colour the button shows now.
    QColor buttoncolour(int row, int colour) const;
    int clut() const { return overridepalette_ >= 0 && overridepalette_ <= 3 ? overridepalette_ : 0; }

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int getdown(int row) const;
    void setrow(int row, int value);
    void colourbuttonclick(QToolButton* button);

    std::array<QToolButton*, 16> buttons_{};
    int inkcolour_ = 0;
    int papercolour_ = 0;
    bool allowallup_ = true;
    bool flat_ = false;
    Tulamode ulamode_ = ula_standard;
    int overridepalette_ = -1;
};
