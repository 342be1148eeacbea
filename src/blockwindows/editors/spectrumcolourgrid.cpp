// The colour grid (see spectrumcolourgrid.h).
#include "blockwindows/editors/spectrumcolourgrid.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace {

// Each cell is width()/columns wide. Column 0 is left free for the painted "I" and "P", so the
// eight colours sit in columns 1..8.
constexpr int columns = 9;  // the label column and eight colours
constexpr int rows = 2;

const char* const rownames[rows] = {"ink", "paper"};

} // namespace

// All sixteen buttons are built before the grid has its final size, so updatebuttons runs again on
// resize, on show and when the grid is enabled or disabled.
TSpectrumColourGrid::TSpectrumColourGrid(QWidget* parent) : QWidget(parent)
{
    QFont arial("Arial");
    setFont(arial);
    for (int row = 0; row < rows; ++row)
        for (int colour = 0; colour < 8; ++colour) {
            auto* button = new QToolButton(this);
            // ink3button, paper0button...
            button->setObjectName(QString("%1%2button").arg(rownames[row]).arg(colour));
            button->setCheckable(true);
            button->setAutoRaise(flat_);
            button->setFocusPolicy(Qt::NoFocus);
            // The row number, not the colour, is stored here: colourbuttonclick reads it to know
            // which row to clear and which kind to report.
            button->setProperty("tag", row);
            connect(button, &QToolButton::clicked, this, [this, button] { colourbuttonclick(button); });
            // Buttons are stored row by row, so paper colour 3 is index 1*8+3 = 11; every method
            // indexes the array this way.
            buttons_[size_t(row * 8 + colour)] = button;
        }
    // 72 by 16 pixels keeps each of the nine columns and two rows at least 8 by 8 pixels.
    setMinimumSize(columns * 8, rows * 8);
    updatebuttons();
    // Pressing the defaults leaves ink 0 and paper 0 checked from the start.
    setInkColour(inkcolour_);
    setPaperColour(papercolour_);
}

QToolButton* TSpectrumColourGrid::button(int row, int colour) const
{
    if (row < 0 || row >= rows || colour < 0 || colour > 7)
        return nullptr;
    return buttons_[size_t(row * 8 + colour)];
}

QColor TSpectrumColourGrid::buttoncolour(int row, int colour) const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::Mid);
    // The two rows are the sixteen entries of one CLUT: for CLUT 2 and paper colour 3 the palette
    // index is 2*16 + 1*8 + 3 = 43.
    const TColor c = TULAColorPalette::getcolor(ulacolorpalette.colors, clut() * 16 + row * 8 + colour);
    return QColor(colorred(c), colorgreen(c), colorblue(c));
}

void TSpectrumColourGrid::setrow(int row, int value)
{
    // Only the button whose colour equals value is checked, so a value outside 0..7, such as -1,
    // releases the whole row.
    for (int colour = 0; colour < 8; ++colour)
        buttons_[size_t(row * 8 + colour)]->setChecked(colour == value);
}

void TSpectrumColourGrid::setInkColour(int value)
{
    inkcolour_ = value;
    setrow(0, value);
}

void TSpectrumColourGrid::setPaperColour(int value)
{
    papercolour_ = value;
    setrow(1, value);
}

void TSpectrumColourGrid::setAllowAllUp(bool value)
{
    allowallup_ = value;
}

void TSpectrumColourGrid::setFlat(bool value)
{
    if (value == flat_)
        return;
    flat_ = value;
    for (QToolButton* button : buttons_)
        button->setAutoRaise(value);
}

void TSpectrumColourGrid::setULAMode(Tulamode value)
{
    if (value == ulamode_)
        return;
    ulamode_ = value;
    updatebuttons();
}

void TSpectrumColourGrid::setOverridePalette(int value)
{
    if (value == overridepalette_)
        return;
    overridepalette_ = value;
    updatebuttons();
}

int TSpectrumColourGrid::getdown(int row) const
{
    // Returns -1 when AllowAllUp let the pressed button of the row be released.
    for (int colour = 0; colour < 8; ++colour)
        if (buttons_[size_t(row * 8 + colour)]->isChecked())
            return colour;
    return -1;
}

void TSpectrumColourGrid::updatebuttons()
{
    // Cells use integer sizes: a 216 by 48 grid gives 24 by 24 cells, buttons at x =
    // (colour+1)*24, and 20 by 20 glyphs with a 2-pixel margin on each side.
    const int w = width() / columns;
    const int h = height() / rows;
    const QSize glyph(std::max(1, w - 4), std::max(1, h - 4));
    for (int row = 0; row < rows; ++row)
        for (int colour = 0; colour < 8; ++colour) {
            QToolButton* button = buttons_[size_t(row * 8 + colour)];
            button->setGeometry((colour + 1) * w, row * h, w, h);
            // The glyph is the colour itself, in every state of the button:
            // a disabled grid paints its colour, not a greyed copy of it.
            QPixmap pixmap(glyph);
            pixmap.fill(buttoncolour(row, colour));
            QIcon icon;
            icon.addPixmap(pixmap, QIcon::Normal);
            icon.addPixmap(pixmap, QIcon::Disabled);
            icon.addPixmap(pixmap, QIcon::Active);
            icon.addPixmap(pixmap, QIcon::Selected);
            button->setIconSize(glyph);
            button->setIcon(icon);
        }
}

void TSpectrumColourGrid::colourbuttonclick(QToolButton* button)
{
    const int row = button->property("tag").toInt();
    if (button->isChecked()) {
        // The buttons of a row act as one radio group.
        for (int colour = 0; colour < 8; ++colour)
            if (buttons_[size_t(row * 8 + colour)] != button)
                buttons_[size_t(row * 8 + colour)]->setChecked(false);
    } else if (!allowallup_) {
        // Without AllowAllUp, a click on the pressed button (which Qt has just unchecked) checks
        // it again, so the row keeps its colour.
        button->setChecked(true);
    }
    // Both stored colours are read back from the buttons, so either becomes -1 when its row is
    // left empty.
    inkcolour_ = getdownink();
    papercolour_ = getdownpaper();
    if (OnColourClick)
        OnColourClick(this, button, row != 0 ? cck_paper : cck_ink);
}

void TSpectrumColourGrid::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The labels of the rows.
    QPainter painter(this);
    QFont labels = font();
    // The letters are half the grid's height, one per row: a 48-pixel grid draws 24-pixel letters.
    labels.setPixelSize(std::max(1, height() / 2));
    painter.setFont(labels);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const int w = width() / columns;
    const QFontMetrics metrics(labels);
    // Each letter is centred in the label column and drawn at the top of its row plus the font's
    // ascent, so it sits inside that row.
    painter.drawText(QPoint((w - metrics.horizontalAdvance('I')) / 2, metrics.ascent()), "I");
    painter.drawText(QPoint((w - metrics.horizontalAdvance('P')) / 2, height() / 2 + metrics.ascent()), "P");
}

void TSpectrumColourGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A receiver may give the grid another size (the palette editor keeps
    // its shape); the buttons follow the size the grid ends with.
    emit resized();
    updatebuttons();
}

void TSpectrumColourGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A size given while hidden reaches no resize handler before the show:
    // the buttons were laid out for a grid a few pixels high.
    updatebuttons();
}

void TSpectrumColourGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only a change of the enabled state matters here. buttoncolour returns the palette's Mid
    // colour for a disabled grid, and update() repaints the letters in the disabled text colour.
    if (event->type() == QEvent::EnabledChange) {
        updatebuttons();
        update();
    }
}
