// Dialog scaling: the tables of the three sizes, a pending size applied at
// the first show, fonts and image lists (block icons drawn again at the new
// size and back), the size rules of the controls, layout groups and their
// directions, presets, and the program-wide list of resizers.
#include "controls/databasegrid.h"
#include "controls/dialogresizing.h"
#include "controls/staticimagelist.h"
#include "model/blocktypes.h"
#include "model/spectrumblockimages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class DialogResizingTest : public ::testing::Test {
protected:
    void TearDown() override { setalliconscaling(ics_small); }
};

TEST_F(DialogResizingTest, TheThreeSizes)
{
    const struct {
        Ticonscaling scaling;
        int icon, font, thumb;
        double factor;
    } rows[] = {{ics_small, 16, 13, 20, 1.0}, {ics_medium, 24, 19, 30, 1.5}, {ics_large, 32, 24, 40, 2.0}};
    for (const auto& r : rows) {
        EXPECT_EQ(iconsizeof(r.scaling), r.icon);
        EXPECT_EQ(iconscalingsize(r.scaling), r.icon);
        EXPECT_EQ(fontheightof(r.scaling), r.font);
        EXPECT_EQ(thumblengthof(r.scaling), r.thumb);
        EXPECT_EQ(scalefactorof(r.scaling), r.factor);
    }
    // A half goes to the even neighbour.
    EXPECT_EQ(roundhalfeven(-13 * 1.5), -20);
    EXPECT_EQ(roundhalfeven(19.5), 20);
    EXPECT_EQ(roundhalfeven(20.5), 20);
    EXPECT_EQ(roundhalfeven(20.6), 21);
}

TEST_F(DialogResizingTest, ADialogTakesThePendingSizeAtItsFirstShow)
{
    setalliconscaling(ics_large);
    QDialog dialog;
    auto* resizer = new TDialogResizing(&dialog);
    EXPECT_EQ(resizer->geticonscaling(), ics_small);
    EXPECT_EQ(resizer->pendingscaling(), ics_large);
    std::vector<std::pair<int, int>> told;
    resizer->OnBeforeScaling = [&](Ticonscaling from, Ticonscaling to) { told.emplace_back(from, to); };
    dialog.show();
    EXPECT_TRUE(resizer->activated());
    EXPECT_EQ(resizer->geticonscaling(), ics_large);
    EXPECT_EQ(dialog.font().pixelSize(), 24);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{ics_small, ics_large}}));
    // The same size again does nothing.
    resizer->seticonscaling(ics_large);
    EXPECT_EQ(told.size(), 1u);
    // Shown: every change applies at once.
    setalliconscaling(ics_medium);
    EXPECT_EQ(resizer->geticonscaling(), ics_medium);
    EXPECT_EQ(dialog.font().pixelSize(), 19);
}

TEST_F(DialogResizingTest, EveryResizerIsListedWhileItLives)
{
    const size_t before = registeredresizers().size();
    {
        QDialog a, b;
        TDialogResizing* ra = new TDialogResizing(&a);
        TDialogResizing* rb = new TDialogResizing(&b);
        EXPECT_EQ(registeredresizers().size(), before + 2);
        a.show();
        setalliconscaling(ics_medium);
        EXPECT_EQ(ra->geticonscaling(), ics_medium);
        EXPECT_EQ(rb->geticonscaling(), ics_small);  // not shown yet: pending
        EXPECT_EQ(rb->pendingscaling(), ics_medium);
        // The main window's resizer is not listed.
        QWidget main;
        TMainformResizing mainresizer(&main);
        EXPECT_EQ(registeredresizers().size(), before + 2);
    }
    EXPECT_EQ(registeredresizers().size(), before);
}

TEST_F(DialogResizingTest, FontsOfTheirOwnScaleAndInheritedOnesFollowTheForm)
{
    QDialog dialog;
    auto* own = new QLabel("own", &dialog);
    QFont font = own->font();
    font.setPixelSize(13);
    own->setFont(font);
    auto* inherited = new QLabel("inherited", &dialog);
    auto* resizer = new TDialogResizing(&dialog);
    dialog.show();
    resizer->seticonscaling(ics_large);
    EXPECT_EQ(own->font().pixelSize(), 26);
    EXPECT_FALSE(inherited->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(inherited->font().pixelSize(), 24);  // the form's font
    resizer->seticonscaling(ics_medium);
    EXPECT_EQ(own->font().pixelSize(), 20);  // 26 x 1.5 / 2 = 19.5, to even
}

TEST_F(DialogResizingTest, ImageListsOnlySquareKnownSizes)
{
    auto recorded = [](TStaticImageList& list, std::vector<int>& sizes) {
        list.setimagesource(1, [&sizes](int, int size) {
            sizes.push_back(size);
            return QImage(size, size, QImage::Format_ARGB32);
        });
        sizes.clear();
    };
    std::vector<int> sizes;
    TStaticImageList twenty(nullptr, 20);
    recorded(twenty, sizes);
    scalecomponentimages(twenty, ics_small, ics_large);
    EXPECT_EQ(twenty.width(), 20);
    TStaticImageList wide;
    wide.setsize(32, 16);
    scalecomponentimages(wide, ics_small, ics_large);
    EXPECT_EQ(wide.width(), 32);
    TStaticImageList big(nullptr, 48);
    recorded(big, sizes);
    scalecomponentimages(big, ics_small, ics_medium);
    EXPECT_EQ(big.width(), 72);
    EXPECT_EQ(sizes, (std::vector<int>{72}));
    // 24 from medium to large: made 16 first, then 32.
    TStaticImageList medium(nullptr, 24);
    recorded(medium, sizes);
    int changes = 0;
    medium.OnChange = [&](TStaticImageList&) { ++changes; };
    scalecomponentimages(medium, ics_medium, ics_large);
    EXPECT_EQ(medium.width(), 32);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
    EXPECT_EQ(changes, 1);  // told once, at the end
    // Without a source the images are stretched, the ground of an opaque one dropped.
    TStaticImageList plain;
    QImage opaque(16, 16, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    opaque.setPixel(8, 8, qRgb(0, 0, 0));
    plain.add(opaque);
    scaleimagelist(plain, ics_small, ics_large);
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.image(0).size(), QSize(32, 32));
    EXPECT_EQ(plain.image(0).pixel(17, 17), qRgb(0, 0, 0));
}

// Switching the size draws the block icons again at the new size and the
// fonts follow; switching back gives the small ones again, pixel for pixel.
TEST_F(DialogResizingTest, BlockIconsAndFontsFollowTheSizeAndBack)
{
    QDialog dialog;
    auto* icons = new TStaticImageList(&dialog);
    icons->setObjectName("BlockImages");
    useblockimages(*icons);
    auto* list = new QListView(&dialog);
    list->setIconSize(QSize(16, 16));
    auto* resizer = new TDialogResizing(&dialog);
    dialog.show();
    const int type = 5;
    const QImage small = icons->image(type);
    EXPECT_EQ(small, toqimage(TSpectrumBlockImages::drawblockicon(type, 16)));
    for (Ticonscaling scaling : {ics_medium, ics_large, ics_small}) {
        setalliconscaling(scaling);
        const int size = iconsizeof(scaling);
        EXPECT_EQ(icons->width(), size);
        EXPECT_EQ(icons->count(), blocktypecount);
        EXPECT_EQ(icons->image(type).size(), QSize(size, size));
        // Drawn at the size, not stretched.
        EXPECT_EQ(icons->image(type), toqimage(TSpectrumBlockImages::drawblockicon(type, size)));
        EXPECT_EQ(list->iconSize(), QSize(size, size));
        EXPECT_EQ(dialog.font().pixelSize(), fontheightof(scaling));
        EXPECT_EQ(QFontInfo(list->font()).pixelSize(), fontheightof(scaling));
    }
    EXPECT_EQ(icons->image(type), small);
    EXPECT_EQ(resizer->geticonscaling(), ics_small);
}

TEST_F(DialogResizingTest, ControlsOutsideLayoutsTakeTheirSizeRules)
{
    QDialog dialog;
    dialog.resize(300, 200);
    auto* check = new QCheckBox("Check", &dialog);
    auto* button = new QPushButton("Press", &dialog);
    auto* arrow = new QToolButton(&dialog);
    arrow->setText("Menu");
    arrow->setMenu(new QMenu(arrow));
    arrow->setPopupMode(QToolButton::MenuButtonPopup);
    auto* bar = new QScrollBar(Qt::Horizontal, &dialog);
    auto* status = new QStatusBar(&dialog);
    auto* grid = new TDatabaseGrid(&dialog);
    grid->setdatabasecolumns("A|B");
    grid->setcolumnwidths("50|75");
    auto* tree = new QTreeWidget(&dialog);
    tree->setHeaderLabels({"Name", "Size"});
    tree->header()->resizeSection(0, 100);
    auto* resizer = new TDialogResizing(&dialog);
    dialog.show();
    resizer->seticonscaling(ics_large);

    // A font's first measure at a new size may come out a pixel narrower
    // than later ones (the glyph cache is cold): widths are held to a pixel.
    auto width = [](QWidget* w, const char* text) {
        return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text).width();
    };
    const int textheight = QFontMetrics(dialog.font()).height();
    EXPECT_NEAR(check->width(), 32 + width(check, "Check") + 8, 1);
    EXPECT_EQ(check->height(), std::max(32, textheight) + 8);
    EXPECT_NEAR(button->width(), width(button, "Press") + 8, 1);
    EXPECT_EQ(button->height(), textheight + 8);
    EXPECT_NEAR(arrow->width(), width(arrow, "Menu") + 26 + 8, 1);
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(status->height(), 24 + 8);
    EXPECT_EQ(grid->getcolumnwidths(), "100|150");
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), QFontMetrics(grid->font()).height() + 8);
    EXPECT_EQ(tree->header()->sectionSize(0), 200);
}

TEST_F(DialogResizingTest, ALaidOutFormGrowsWithTheFactorAndIsCentred)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* button = new QPushButton("Inside a layout", &dialog);
    layout->addWidget(button);
    dialog.resize(200, 100);
    auto* resizer = new TDialogResizing(&dialog);
    dialog.show();
    const QSize before = button->size();
    resizer->seticonscaling(ics_large);
    EXPECT_EQ(dialog.size(), QSize(400, 200));
    EXPECT_NE(button->size(), before);  // the layout, not the rule, sized it
    const QRect screen = dialog.screen()->geometry();
    EXPECT_EQ(dialog.frameGeometry().left(), (screen.width() - dialog.frameGeometry().width()) / 2);
}

TEST_F(DialogResizingTest, GroupsSizeTheForm)
{
    QDialog dialog;
    auto* a = new QWidget(&dialog);
    a->resize(100, 20);
    auto* b = new QWidget(&dialog);
    b->resize(60, 30);
    auto* resizer = new TDialogResizing(&dialog);
    TDialogResizingItem& ia = resizer->Group().add();
    ia.setassignedcontrol(a);
    TDialogResizingItem& ib = resizer->Group().add();
    ib.setassignedcontrol(b);
    const struct {
        TGroupDirection direction;
        QSize size;
    } rows[] = {{gd_horizontal, QSize(160, 30)}, {gd_vertical, QSize(100, 50)}, {gd_overlapped, QSize(100, 30)},
                {gd_none, QSize(0, 0)}};
    resizer->setforcedirection(true);
    for (const auto& r : rows) {
        resizer->setgroupdirection(r.direction);
        EXPECT_EQ(resizer->getgroupsize(), r.size) << r.direction;
    }
    // Margins count; ignored directions contribute nothing.
    setcontrolmargins(a, QMargins(2, 3, 4, 5));
    resizer->setgroupdirection(gd_vertical);
    EXPECT_EQ(resizer->getgroupsize(), QSize(106, 58));
    ib.setignoreheight(true);
    EXPECT_EQ(resizer->getgroupsize(), QSize(106, 28));
    ib.setenabled(false);
    EXPECT_EQ(resizer->getgroupsize(), QSize(106, 28));

    // The form takes the group's size when the scaling changes.
    dialog.show();
    resizer->seticonscaling(ics_medium);
    EXPECT_EQ(dialog.size(), QSize(106, 28));
    // All invisible: 0 x 0, the form keeps its size and place.
    a->hide();
    dialog.move(7, 9);
    const QRect place = dialog.geometry();
    resizer->seticonscaling(ics_large);
    EXPECT_EQ(resizer->getgroupsize(), QSize(0, 0));
    EXPECT_EQ(dialog.geometry(), place);
}

TEST_F(DialogResizingTest, AFormWiderThanTheScreenStartsAtTheLeft)
{
    QDialog dialog;
    auto* wide = new QWidget(&dialog);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    wide->resize(screen.width() + 500, 50);
    auto* resizer = new TDialogResizing(&dialog);
    resizer->Group().add().setassignedcontrol(wide);
    resizer->setforcedirection(true);
    resizer->setgroupdirection(gd_horizontal);
    dialog.show();
    resizer->seticonscaling(ics_medium);
    EXPECT_EQ(dialog.frameGeometry().left(), 0);
}

TEST_F(DialogResizingTest, ItemRulesScaleAndSetSizes)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(200, 10, 80, 20);
    auto* resizer = new TDialogResizing(&dialog);
    TDialogResizingItem& item = resizer->Group().add();
    item.setassignedcontrol(edit);
    EXPECT_EQ(item.DesignWidth(), 80);
    EXPECT_EQ(item.DesignHeight(), 20);
    // Width by the design ratio from the height, set on the edit, which is
    // anchored right: its right edge stays.
    item.setscalingtype(sc_ScaleWidthByRatio);
    item.setsetsizetype(ss_SetWidth);
    EXPECT_EQ(item.SetSizeControl(), edit);
    setcontrolanchors(edit, an_top | an_right);
    edit->resize(80, 30);
    EXPECT_EQ(item.getsize(&dialog), QSize(120, 30));
    EXPECT_EQ(edit->geometry(), QRect(160, 10, 120, 30));
    // The preset these settings make.
    EXPECT_EQ(item.AssignedControlType(), ac_Custom);  // set before the anchors
    item.setresetautosize(true);
    item.setresetautosize(false);
    EXPECT_EQ(item.AssignedControlType(), ac_DescriptionEdit);

    // Factors scale the design size by the resizer's factor (dialogs only).
    TDialogResizingItem& factored = resizer->Group().add();
    factored.setassignedcontrol(edit);
    factored.setdesignwidth(100);
    factored.setscalexfactor(1.5);
    EXPECT_EQ(factored.ScalingType(), sc_ScaleSizeByFactors);
    dialog.show();
    resizer->seticonscaling(ics_large);
    EXPECT_EQ(factored.getsize(&dialog).width(), 300);
    QWidget main;
    TMainformResizing mainresizer(&main);
    TDialogResizingItem& mainitem = mainresizer.Group().add();
    mainitem.setassignedcontrol(edit);
    mainitem.setdesignwidth(100);
    mainitem.setscalexfactor(1.5);
    EXPECT_EQ(mainitem.getsize(&main).width(), edit->width());
    // Clearing the size control clears its type.
    item.setsetsizecontrol(nullptr);
    EXPECT_EQ(item.SetSizeType(), ss_none);
    // A control that goes away is dropped from the items.
    delete edit;
    EXPECT_EQ(item.AssignedControl(), nullptr);
    EXPECT_EQ(item.getsize(&dialog), QSize(0, 0));
}

TEST_F(DialogResizingTest, PresetsAndDirections)
{
    QDialog dialog;
    auto* separator = new QFrame(&dialog);
    separator->setFrameShape(QFrame::HLine);
    setcontrolalign(separator, al_top);
    auto* panel = new QGroupBox("A description", &dialog);
    setcontrolalign(panel, al_bottom);
    auto* resizer = new TDialogResizing(&dialog);
    TDialogResizingItem& line = resizer->Group().add();
    line.setassignedcontrol(separator);
    line.setassignedcontroltype(ac_VSeparator);
    EXPECT_TRUE(line.IgnoreWidth());
    EXPECT_EQ(line.AssignedControlType(), ac_VSeparator);
    TDialogResizingItem& description = resizer->Group().add();
    description.setassignedcontrol(panel);
    description.setassignedcontroltype(ac_VSeparator);  // does not fit a panel
    EXPECT_EQ(description.AssignedControlType(), ac_Custom);
    description.setassignedcontroltype(ac_DescriptionPanel);
    EXPECT_TRUE(description.UseTextWidth());
    EXPECT_EQ(description.AssignedControlType(), ac_DescriptionPanel);
    description.setignoreheight(true);
    EXPECT_EQ(description.AssignedControlType(), ac_Custom);
    // Top and bottom alignments make a vertical group, a left one horizontal.
    EXPECT_EQ(resizer->GroupDirection(), gd_vertical);
    auto* side = new QWidget(&dialog);
    setcontrolalign(side, al_left);
    resizer->Group().add().setassignedcontrol(side);
    EXPECT_EQ(resizer->GroupDirection(), gd_horizontal);
    resizer->Group().clear();
    EXPECT_EQ(resizer->GroupDirection(), gd_none);

    // A nested group's name as designers show it.
    TDialogResizingItem& outer = resizer->Group().add();
    separator->setObjectName("Bevel1");
    outer.Group().add().setassignedcontrol(separator);
    outer.Group().add();
    outer.Group().add().Group().add();
    outer.setforcedirection(true);
    outer.setgroupdirection(gd_vertical);
    EXPECT_EQ(outer.displayname(), "Vert. Group[3]: Bevel1:QFrame, Unassigned, Group[1]");
    EXPECT_EQ(outer.Group().getitem(0)->displayname(), "Bevel1:QFrame");
    // The caption of a panel measures with its border.
    auto* framed = new QFrame(&dialog);
    framed->setFrameStyle(QFrame::Box | QFrame::Plain);
    framed->setLineWidth(3);
    framed->setProperty("caption", "Wide caption");
    const QSize text = getpaneltextsize(&dialog, framed);
    EXPECT_EQ(text.width(), QFontMetrics(dialog.font()).size(Qt::TextShowMnemonic, "Wide caption").width() + 6);
}

TEST_F(DialogResizingTest, ATableGridPlacesItsControlsAgain)
{
    QDialog dialog;
    auto* grid = new TDatabaseGrid(&dialog);
    grid->setGeometry(0, 0, 300, 200);
    grid->setdatabasecolumns("Name|File");
    grid->setbuttoncolumns("File");
    auto* button = new QPushButton("...");
    button->resize(20, 20);
    grid->setbutton(button);
    auto* resizer = new TDialogResizing(&dialog);
    dialog.show();
    grid->setcurrentcell(1, 1);
    resizer->seticonscaling(ics_large);
    const QRect cell = grid->visualRect(grid->gridmodel()->index(0, 1));
    EXPECT_EQ(button->geometry().right(), cell.right());
    EXPECT_EQ(button->height(), cell.height());
}

TEST_F(DialogResizingTest, AVetoKeepsAComponentAsItIs)
{
    QDialog dialog;
    auto* bar = new QScrollBar(Qt::Vertical, &dialog);
    bar->setObjectName("kept");
    bar->resize(10, 100);
    auto* other = new QScrollBar(Qt::Vertical, &dialog);
    other->resize(10, 100);
    auto* resizer = new TDialogResizing(&dialog);
    resizer->OnCanScale = [](QObject* component, Ticonscaling, bool& allow) {
        allow = component->objectName() != "kept";
    };
    dialog.show();
    resizer->seticonscaling(ics_medium);
    EXPECT_EQ(bar->width(), 10);
    EXPECT_EQ(other->width(), 24);
}

} // namespace
