// The colour grid and the ULAplus palette editor on the offscreen platform:
// the grid's buttons show a CLUT of the global palette and act as two radio
// rows; the editor changes the global palette while it is open and puts it
// back on OK, on Cancel and when the dialog is left by an exception, returns
// the edited bytes only on OK, and names the nearest SVG colour.
#include "blockwindows/editors/spectrumcolourgrid.h"
#include "blockwindows/editors/ulapluspaletteeditorform.h"
#include "controls/colourpicker.h"
#include "controls/modalrun.h"
#include "controls/valueentry.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// A palette whose 64 bytes all differ from the default colours.
Tulaplusdata testpalette()
{
    Tulaplusdata data;
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    return data;
}

QColor glyphcolour(const QToolButton* button)
{
    return QColor(button->icon().pixmap(button->iconSize()).toImage().pixel(1, 1));
}

QColor palettecolour(int entry)
{
    const TColor c = TULAColorPalette::getcolor(ulacolorpalette.colors, entry);
    return QColor(colorred(c), colorgreen(c), colorblue(c));
}

// The global palette as it stands, to compare before and after.
struct Tpalettestate {
    Tulamode mode;
    Tulacolors colors;
    bool operator==(const Tpalettestate&) const = default;
};
Tpalettestate globalpalette()
{
    return {ulacolorpalette.mode, ulacolorpalette.colors};
}

class ColourGridTest : public ::testing::Test {
protected:
    void SetUp() override { ulacolorpalette.setulaplusdata(testpalette()); }
    void TearDown() override { ulacolorpalette.reset(); }
};

TEST_F(ColourGridTest, ButtonsShowTheInkAndPaperHalvesOfTheChosenClut)
{
    TSpectrumColourGrid grid;
    grid.resize(216, 48);
    grid.show();
    ASSERT_NE(grid.findChild<QToolButton*>("ink3button"), nullptr);
    ASSERT_NE(grid.findChild<QToolButton*>("paper7button"), nullptr);
    EXPECT_EQ(grid.findChild<QToolButton*>("paper7button")->property("tag").toInt(), 1);

    for (int clut : {0, 1, 2, 3, 5, -1}) {
        grid.setOverridePalette(clut);
        const int shown = clut >= 0 && clut <= 3 ? clut : 0;  // others show CLUT 0
        for (int row = 0; row < 2; ++row)
            for (int colour = 0; colour < 8; ++colour)
                EXPECT_EQ(glyphcolour(grid.button(row, colour)), palettecolour(shown * 16 + row * 8 + colour))
                    << clut << " " << row << " " << colour;
    }
    // Geometry: nine columns (the first for the labels) by two rows.
    EXPECT_EQ(grid.button(1, 2)->geometry(), QRect(3 * 24, 24, 24, 24));
    EXPECT_EQ(grid.button(1, 2)->iconSize(), QSize(20, 20));
    grid.resize(450, 100);
    EXPECT_EQ(grid.button(1, 2)->geometry(), QRect(3 * 50, 50, 50, 50));
    EXPECT_EQ(grid.button(1, 2)->iconSize(), QSize(46, 46));

    grid.setEnabled(false);
    const QColor inactive = QColor(grid.palette().color(QPalette::Disabled, QPalette::Mid).rgb());
    EXPECT_EQ(glyphcolour(grid.button(0, 4)), inactive);
    grid.setEnabled(true);
    EXPECT_EQ(glyphcolour(grid.button(0, 4)), palettecolour(4));
}

TEST_F(ColourGridTest, TheRowsActAsRadioGroupsThatCanBeReleasedWhenAllowed)
{
    TSpectrumColourGrid grid;
    grid.resize(216, 48);
    grid.show();
    std::vector<std::pair<int, Tcolourclickkinds>> clicks;
    grid.OnColourClick = [&](TSpectrumColourGrid* sender, QToolButton* button, Tcolourclickkinds kind) {
        EXPECT_EQ(sender, &grid);
        clicks.emplace_back(button->property("tag").toInt(), kind);
    };
    EXPECT_EQ(grid.getdownink(), 0);  // InkColour and PaperColour start at 0
    EXPECT_EQ(grid.getdownpaper(), 0);

    grid.setInkColour(3);
    EXPECT_EQ(grid.getdownink(), 3);
    grid.setInkColour(-1);
    EXPECT_EQ(grid.getdownink(), -1);

    QTest::mouseClick(grid.button(0, 5), Qt::LeftButton);
    EXPECT_EQ(grid.InkColour(), 5);
    QTest::mouseClick(grid.button(0, 6), Qt::LeftButton);
    EXPECT_EQ(grid.InkColour(), 6);
    EXPECT_FALSE(grid.button(0, 5)->isChecked());
    // Clicking the pressed button releases it.
    QTest::mouseClick(grid.button(0, 6), Qt::LeftButton);
    EXPECT_EQ(grid.InkColour(), -1);
    EXPECT_EQ(grid.PaperColour(), 0);
    QTest::mouseClick(grid.button(1, 2), Qt::LeftButton);
    EXPECT_EQ(grid.PaperColour(), 2);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[2], std::make_pair(0, cck_ink));
    EXPECT_EQ(clicks[3], std::make_pair(1, cck_paper));

    grid.setAllowAllUp(false);
    QTest::mouseClick(grid.button(1, 2), Qt::LeftButton);
    EXPECT_EQ(grid.PaperColour(), 2);
    EXPECT_TRUE(grid.button(1, 2)->isChecked());

    grid.setFlat(true);
    EXPECT_TRUE(grid.button(0, 0)->autoRaise());
}

// ---- The palette editor ------------------------------------------------------------

class PaletteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A palette of the program's own, not the default, that the editor
        // must leave as it found it.
        Tulaplusdata own = testpalette();
        std::reverse(own.begin(), own.end());
        ulacolorpalette.setulaplusdata(own);
        before = globalpalette();
    }
    void TearDown() override { ulacolorpalette.reset(); }

    // Runs the dialog with the steps, then closes it with the answer.
    bool run(Tulaplusdata& buffer, std::function<void(TULAPlusPaletteEditorForm&)> steps, int answer)
    {
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            steps(form);
            dialog.done(answer);
            return dialog.result();
        });
        return form.execute(buffer);
    }

    TULAPlusPaletteEditorForm form;
    Tpalettestate before;
};

TEST_F(PaletteEditorTest, AnEntryEditedAndCancelledLeavesThePaletteAndTheBufferAsTheyWere)
{
    const Tulaplusdata original = testpalette();
    Tulaplusdata buffer = original;
    Tulacolors whileopen{};
    bool ok = run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        // The global palette holds the buffer while the dialog is open.
        Tulaplusdata shown;
        ulacolorpalette.getulaplusdata(shown);
        EXPECT_EQ(shown, original);
        f.selectentry(21);
        f.red_scrollbar->setValue(7);
        f.GreenEdit->setValue(1);
        whileopen = ulacolorpalette.colors;
    }, QDialog::Rejected);
    EXPECT_FALSE(ok);
    EXPECT_EQ(buffer, original);
    EXPECT_NE(whileopen, before.colors);
    EXPECT_TRUE(globalpalette() == before);
}

TEST_F(PaletteEditorTest, OkReturnsTheEditedBytesAndStillRestoresThePalette)
{
    Tulaplusdata buffer = testpalette();
    const bool ok = run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        f.selectentry(21);
        f.red_scrollbar->setValue(5);
        f.green_scrollbar->setValue(2);
        f.BlueEdit->setValue(1);
        EXPECT_EQ(f.getscrollbarbyte(), 0x55);
        f.selectentry(63);
        f.RedEdit->setValue(7);
        f.GreenEdit->setValue(7);
        f.blue_scrollbar->setValue(3);
        EXPECT_EQ(f.getscrollbarbyte(), 0xFF);
    }, QDialog::Accepted);
    EXPECT_TRUE(ok);
    Tulaplusdata expected = testpalette();
    expected[21] = 0x55;
    expected[63] = 0xFF;
    EXPECT_EQ(buffer, expected);
    EXPECT_TRUE(globalpalette() == before);
}

// Mended: the spin boxes took "70000" as 7 and "1,000" as 1 without a word.
// A component typed whole within its range is taken; anything else is
// refused with its quote, the entry's colour and the scroll bar as they were.
TEST_F(PaletteEditorTest, AComponentIsTakenWholeOrTheTextIsRefusedWithItsQuote)
{
    std::vector<std::string> texts = reportedtexts();
    texts.insert(texts.end(), {"70000", "3", "7", "0"});
    struct Tcomponent {
        const char* name;
        TNumberSpinBox* TULAPlusPaletteEditorForm::*edit;
        QScrollBar* TULAPlusPaletteEditorForm::*bar;
        int maximum;
    };
    const Tcomponent components[] = {
        {"Red", &TULAPlusPaletteEditorForm::RedEdit, &TULAPlusPaletteEditorForm::red_scrollbar, 7},
        {"Green", &TULAPlusPaletteEditorForm::GreenEdit, &TULAPlusPaletteEditorForm::green_scrollbar, 7},
        {"Blue", &TULAPlusPaletteEditorForm::BlueEdit, &TULAPlusPaletteEditorForm::blue_scrollbar, 3},
    };
    TRecordedMessages recorded;
    for (const Tcomponent& c : components)
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.name) + " " + text);
            recorded.sink.messages.clear();
            Tulaplusdata buffer = testpalette();
            buffer[21] = 0x49;  // green 2, red 2, blue 1
            run(buffer, [&](TULAPlusPaletteEditorForm& f) {
                f.selectentry(21);
                TNumberSpinBox* edit = f.*c.edit;
                const int before = (f.*c.bar)->value();
                QLineEdit* field = edit->findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                typeorpaste(field, text);
                QTest::keyClick(field, Qt::Key_Return);
                int64_t value;
                if (readnumbercell(text, value) && value >= 0 && value <= c.maximum) {
                    EXPECT_TRUE(recorded.sink.messages.empty());
                    EXPECT_EQ((f.*c.bar)->value(), value);
                    return;
                }
                EXPECT_EQ((f.*c.bar)->value(), before);
                EXPECT_EQ(edit->value(), before);
                EXPECT_EQ(f.getscrollbarbyte(), 0x49);
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                const std::string& said = recorded.sink.messages[0].text;
                EXPECT_EQ(said.find("The value " + quotedtext(text) + " is "), 0u) << said;
                EXPECT_NE(said.find("\"" + std::string(c.name) + "\" takes 0 to " + std::to_string(c.maximum)),
                          std::string::npos)
                    << said;
            }, QDialog::Rejected);
        }
}

TEST_F(PaletteEditorTest, TheDialogLeftByAnExceptionRestoresThePalette)
{
    Tulaplusdata buffer = testpalette();
    EXPECT_THROW(run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        f.selectentry(5);
        f.red_scrollbar->setValue(1);
        throw std::runtime_error("a failure while the dialog was open");
    }, QDialog::Accepted), std::runtime_error);
    EXPECT_TRUE(globalpalette() == before);
    EXPECT_EQ(buffer, testpalette());
}

TEST_F(PaletteEditorTest, SelectingAnEntryPressesItsButtonAloneAndLoadsItsByte)
{
    Tulaplusdata buffer = testpalette();
    run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        EXPECT_EQ(f.selectedentry(), 0);
        f.selectentry(21);
        for (int grid = 0; grid < 4; ++grid)
            for (int row = 0; row < 2; ++row)
                for (int colour = 0; colour < 8; ++colour)
                    EXPECT_EQ(f.palettes[size_t(grid)]->button(row, colour)->isChecked(),
                              grid == 1 && row == 0 && colour == 5)
                        << grid << row << colour;
        const uint8_t byte = buffer[21];
        EXPECT_EQ(f.blue_scrollbar->value(), byte & 3);
        EXPECT_EQ(f.red_scrollbar->value(), (byte >> 2) & 7);
        EXPECT_EQ(f.green_scrollbar->value(), byte >> 5);
        EXPECT_EQ(f.RedEdit->value(), f.red_scrollbar->value());
        // Loading the byte wrote nothing.
        Tulaplusdata shown;
        ulacolorpalette.getulaplusdata(shown);
        EXPECT_EQ(shown, buffer);

        // A paper button of CLUT 3 selects entry 3 x 16 + 8 + 2.
        QTest::mouseClick(f.palettes[3]->button(1, 2), Qt::LeftButton);
        EXPECT_EQ(f.selectedentry(), 58);
        // Clicking it again releases it: it is pressed again, the entry kept.
        QTest::mouseClick(f.palettes[3]->button(1, 2), Qt::LeftButton);
        EXPECT_EQ(f.selectedentry(), 58);
        EXPECT_TRUE(f.palettes[3]->button(1, 2)->isChecked());
    }, QDialog::Rejected);
}

TEST_F(PaletteEditorTest, AnEditedEntryShowsInItsGridAndTheCurrentColourLine)
{
    Tulaplusdata buffer = testpalette();
    run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        f.selectentry(40);  // CLUT 2, paper 0
        f.setscrollbarbyte(0);
        f.red_scrollbar->setValue(7);  // GGGRRRBB 000 111 00: pure red
        EXPECT_EQ(f.getentrybyte(), 0x1C);
        EXPECT_EQ(glyphcolour(f.palettes[2]->button(1, 0)), QColor(224, 0, 0));
        EXPECT_EQ(f.CurrentColorLabel->text().toStdString(), "Current color: [red]");
    }, QDialog::Rejected);
}

TEST_F(PaletteEditorTest, APickedColourBecomesTheEntrysByte)
{
    Tulaplusdata buffer = testpalette();
    run(buffer, [&](TULAPlusPaletteEditorForm& f) {
        f.selectentry(9);
        TColourPicker* picker = f.HexaColorPicker1;
        picker->resize(160, 140);
        const QPoint at(picker->fieldrect().width() / 3, 2);  // a green of full saturation
        const QColor colour = picker->colourat(at);
        QTest::mouseClick(picker, Qt::LeftButton, {}, at);
        const uint8_t expected = colortoulaplus(
            rgbtocolor(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue())));
        EXPECT_EQ(f.getentrybyte(), expected);
        EXPECT_EQ(f.getscrollbarbyte(), expected);
    }, QDialog::Accepted);
    EXPECT_NE(buffer[9], testpalette()[9]);
}

TEST_F(PaletteEditorTest, AReusedDialogLoadsTheNewPalettesFirstEntry)
{
    // Entry 0 is selected at the end of the first call and again at the start
    // of the second; the scroll bars must show the second palette's byte,
    // else moving one bar would write the first palette's other components.
    Tulaplusdata first{};
    first[0] = 0xE3;  // green 7, red 0, blue 3
    run(first, [](TULAPlusPaletteEditorForm&) {}, QDialog::Rejected);
    Tulaplusdata second{};
    second[0] = 0x1C;  // red 7
    const bool ok = run(second, [](TULAPlusPaletteEditorForm& f) {
        EXPECT_EQ(f.getscrollbarbyte(), 0x1C);
        f.blue_scrollbar->setValue(1);
    }, QDialog::Accepted);
    EXPECT_TRUE(ok);
    EXPECT_EQ(second[0], 0x1D);
}

TEST_F(PaletteEditorTest, GridsKeepTheirDesignedShapeWhenResized)
{
    form.palettes[1]->resize(432, 10);
    form.paletteResize(form.palettes[1]);
    EXPECT_EQ(form.palettes[1]->height(), 96);
}

TEST(ColourPicker, PicksHueAndSaturationInTheFieldAndIntensityInTheBar)
{
    TColourPicker picker;
    picker.resize(160, 140);
    picker.show();
    std::vector<QColor> reported;
    QObject::connect(&picker, &TColourPicker::colourchanged, [&](const QColor& c) { reported.push_back(c); });
    picker.setselectedcolour(QColor(0, 0, 255));
    EXPECT_TRUE(reported.empty());  // set by the program: not reported
    EXPECT_EQ(picker.selectedcolour().rgb(), QColor(0, 0, 255).rgb());

    const QRect bar = picker.barrect();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(bar.left(), bar.center().y()));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back().rgb(), QColor(0, 0, 0).rgb());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(bar.right(), bar.center().y()));
    EXPECT_EQ(reported.back().rgb(), QColor(0, 0, 255).rgb());
    // Top left of the field: hue 0 at full saturation, at the bar's intensity.
    // (QTest takes the point 0, 0 for the widget's centre.)
    const QColor corner = picker.colourat(QPoint(1, 0));
    EXPECT_LE(corner.hsvHue(), 3);
    EXPECT_EQ(corner.hsvSaturation(), 255);
    EXPECT_EQ(corner.red(), 255);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(1, 0));
    EXPECT_EQ(reported.back().rgb(), corner.rgb());
    EXPECT_EQ(picker.selectedcolour().rgb(), corner.rgb());
    QTest::mouseMove(&picker, QPoint(1, 0));
    EXPECT_EQ(picker.toolTip(), QString("RGB(255, %1, 0)\nHex: %2").arg(corner.green()).arg(corner.name()));
    EXPECT_GE(picker.minimumSizeHint().width(), 93);
}

TEST(NearestColourName, GreysAreNamedFromTheGreysAndOtherColoursFromAll)
{
    const struct {
        TColor colour;
        const char* name;
    } cases[] = {
        {rgbtocolor(255, 0, 0), "red"},
        {rgbtocolor(250, 128, 114), "salmon"},
        {rgbtocolor(0, 0, 0), "black"},
        {rgbtocolor(255, 255, 255), "white"},
        // Nearest of all would be darkslategray (47, 79, 79); only greys count.
        {rgbtocolor(60, 60, 60), "dimgray"},
        {rgbtocolor(60, 60, 61), "darkslategray"},
        // Ties go to the first of the table: gray before grey.
        {rgbtocolor(128, 128, 128), "gray"},
        {rgbtocolor(224, 0, 0), "red"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestcolourname(c.colour), c.name) << c.name;
}

} // namespace
