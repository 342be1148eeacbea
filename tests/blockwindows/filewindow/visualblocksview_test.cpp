// The visual blocks view on the offscreen platform: the picture records of a
// document made in the test show as thumbnails that match the block preview
// renderer pixel for pixel, only the items on show are rendered (a file of
// thousands of screens opens at once), a record the renderer cannot draw
// shows a placeholder without stopping the others, changed records and a
// changed palette are drawn again, and the file window's visual page makes a
// picked thumbnail's record current.
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "common/memorystream.h"
#include "controls/dialogresizing.h"
#include "formats/pictures/blockpreview.h"
#include "formats/pictures/ulapalette.h"
#include "model/spectrumfile.h"
#include "support/tapbuilder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A screen whose pixels and attributes depend on the seed, so that two
// screens never draw alike.
std::string screen(int seed)
{
    // Fills 6144 pixel bytes and then 768 attribute bytes, 6912 in all, the length the view takes
    // as a screen. With seed 1 the first pixel bytes are 13 and 20, and the first attribute is
    // (6145 * 5) & 0x7F = 5.
    std::string bytes(6912, '\0');
    for (size_t i = 0; i < 6144; ++i)
        bytes[i] = char((i * 7 + size_t(seed) * 13) & 0xFF);
    // The 0x7F mask keeps bit 7 of every attribute clear, so no attribute has the Spectrum's flash
    // bit set.
    for (size_t i = 6144; i < 6912; ++i)
        bytes[i] = char(((i + size_t(seed)) * 5) & 0x7F);
    return bytes;
}

// across x down cells of 8 pixel bytes and, when coloured, an attribute.
std::string charmap(int across, int down, bool coloured)
{
    // Each cell is 8 bytes, or 9 when coloured, so 2 x 2 coloured cells come to 36 bytes and 3 x 1
    // plain cells to 24.
    std::string bytes;
    for (int cell = 0; cell < across * down; ++cell) {
        for (int line = 0; line < 8; ++line)
            bytes.push_back(char((cell * 31 + line * 0x11) & 0xFF));
        // The attribute puts cell % 8 in the paper bits and 7 minus it in the ink bits: cell 0
        // gives 7 and cell 1 gives 14, so ink and paper never match.
        if (coloured)
            bytes.push_back(char(8 * (cell % 8) + (7 - cell % 8)));
    }
    return bytes;
}

void addscreen(TSpectrumFile& file, int seed)
{
    file.addblock(screensblock, screen(seed), 6912, -1, false);
}

void addcharmap(TSpectrumFile& file, int across, int down, bool coloured, std::string bytes = {})
{
    // An empty string asks for the generated map, so a test cannot hand in an explicitly empty
    // body this way.
    if (bytes.empty())
        bytes = charmap(across, down, coloured);
    // The length is read before the call because the same call moves the bytes away, and C++ does
    // not fix the order in which arguments are evaluated.
    const int32_t length = int32_t(bytes.size());
    file.addblockparams(coloured ? colouredcharmap : transparentcharmap,
                        {std::string("A"), int64_t(across), int64_t(down)}, std::move(bytes), length, -1, false);
}

// The filter the tests give views and models; the count test below shows 6912-byte records are
// taken whatever this holds.
const Tblockarray picturetypes = {screensblock, colouredcharmap, transparentcharmap};

// What the renderer draws for a record into a thumbnail of the view's size.
QImage rendered(const TSpectrumFile& file, int index, const TVisualBlocksModel& model, QRgb ground)
{
    // The bitmap starts filled with the view's ground colour, so cells the renderer leaves open
    // compare equal to what the view draws on the same background.
    TRgbaImage bitmap(model.thumbnailwidth(), model.thumbnailheight(),
                      makergba(uint8_t(qRed(ground)), uint8_t(qGreen(ground)), uint8_t(qBlue(ground))));
    // A null image tells the caller the renderer refused the record; callers check isNull before
    // comparing.
    if (!drawblockpreview(bitmap, file, index, nullptr, false))
        return {};
    // The QImage only wraps the bitmap's buffer, and the copy gives it pixels of its own before
    // the bitmap goes out of scope.
    return QImage(reinterpret_cast<const uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(),
                  bitmap.bytesperline(), QImage::Format_ARGB32)
        .copy();
}

QRgb groundof(const TVisualBlocksView& view)
{
    // The Base colour is the ground the view draws its thumbnails on.
    return view.palette().color(QPalette::Base).rgb();
}

// Whether the picture lies somewhere inside the area of the grabbed image.
bool paintedwithin(const QImage& grabbed, const QImage& picture, const QRect& area)
{
    // Both images are made ARGB32 so that pixel() gives comparable values whatever format the grab
    // came in.
    const QImage screen = grabbed.convertToFormat(QImage::Format_ARGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
    // QRect's right and bottom are inclusive, hence the +1: a 120-pixel picture fits at x only
    // while x + 120 <= right + 1.
    for (int y = area.top(); y + wanted.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + wanted.width() <= area.right() + 1; ++x) {
            bool same = true;
            for (int j = 0; j < wanted.height() && same; ++j)
                for (int i = 0; i < wanted.width() && same; ++i)
                    same = (screen.pixel(x + i, y + j) | 0xFF000000u) == (wanted.pixel(i, j) | 0xFF000000u);
            if (same)
                return true;
        }
    return false;
}

class VisualBlocksViewTest : public ::testing::Test {
protected:
    // processEvents lets the show, resize and first paint events run before a test looks at the
    // layout.
    void show(TVisualBlocksView& view, int width = 700, int height = 420)
    {
        view.resize(width, height);
        view.show();
        QApplication::processEvents();
    }
    // The items whose cells the viewport shows.
    static int itemsonshow(const TVisualBlocksView& view)
    {
        int count = 0;
        // An item counts when any part of its cell meets the viewport, so partly shown items count
        // too.
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (view.visualRect(view.model()->index(row, 0)).intersects(view.viewport()->rect()))
                ++count;
        return count;
    }
};

TEST_F(VisualBlocksViewTest, AFileOfScreensAndCharMapsShowsThumbnailsAsTheRendererDrawsThem)
{
    TSpectrumFile file;
    addscreen(file, 1);
    // A program block has no picture, so the model's items skip record 1: items 0, 1 and 2 stand
    // for records 0, 2 and 3.
    file.addblock(programblock, std::string(20, '\x01'), 20, -1, false);  // no picture
    addcharmap(file, 2, 2, true);
    addcharmap(file, 3, 1, false);
    TVisualBlocksView view;
    view.setblocktypes(picturetypes);
    view.setSpectrumFile(&file);
    show(view);

    TVisualBlocksModel& model = *view.visualmodel();
    ASSERT_EQ(view.getvisualcount(), 3);
    EXPECT_EQ(model.recordindex(0), 0);
    EXPECT_EQ(model.recordindex(1), 2);
    EXPECT_EQ(model.recordindex(2), 3);
    EXPECT_EQ(model.itemofrecord(1), -1);
    // An item's text is the record's number text, a space, and its name.
    EXPECT_EQ(model.getitemdata(1).toStdString(), file.getblocknumbertext(2) + " " + file.getblockname(2));

    for (int row = 0; row < 3; ++row) {
        const QImage expected = rendered(file, model.recordindex(row), model, groundof(view));
        ASSERT_FALSE(expected.isNull()) << row;
        // Each thumbnail must equal what the renderer draws for its record, pixel for pixel.
        EXPECT_EQ(model.thumbnail(row).convertToFormat(QImage::Format_ARGB32), expected) << row;
    }
    // And the view paints that picture inside the screen's item.
    const QImage grabbed = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(model.index(0));
    EXPECT_TRUE(paintedwithin(grabbed, rendered(file, 0, model, groundof(view)), cell));
}

TEST_F(VisualBlocksViewTest, AFileOfThousandsOfScreensRendersOnlyTheItemsOnShow)
{
    TSpectrumFile file;
    // beginupdate and endupdate batch the 2000 additions.
    file.beginupdate();
    for (int i = 0; i < 2000; ++i)
        addscreen(file, i);
    file.endupdate();
    TVisualBlocksView view;
    view.setblocktypes(picturetypes);
    view.setSpectrumFile(&file);
    show(view, 600, 400);
    // The grab forces a paint, and only painting asks the model for thumbnails.
    view.viewport()->grab();

    const TVisualBlocksModel& model = *view.visualmodel();
    EXPECT_EQ(view.getvisualcount(), 2000);
    const int onshow = itemsonshow(view);
    ASSERT_GT(onshow, 0);
    EXPECT_GT(model.renderedcount(), 0);
    // Rendering at most the items on show is what lets a file of thousands of screens open at
    // once.
    EXPECT_LE(model.renderedcount(), onshow);

    // Scrolling to the end renders the items shown there, and no others.
    const int64_t before = model.renderedcount();
    view.scrollToBottom();
    view.viewport()->grab();
    EXPECT_GT(model.renderedcount(), before);
    // The items newly on show bound what scrolling may add to the count.
    EXPECT_LE(model.renderedcount(), before + itemsonshow(view));
    // Painting again draws nothing new: the thumbnails are kept.
    const int64_t painted = model.renderedcount();
    view.viewport()->grab();
    EXPECT_EQ(model.renderedcount(), painted);
}

TEST_F(VisualBlocksViewTest, ARecordTheRendererCannotDrawShowsAPlaceholderAndTheOthersStillDraw)
{
    TSpectrumFile file;
    addscreen(file, 3);
    // Cells of 9 bytes for 3 x 3 cells would be 81 bytes: 40 cannot be drawn.
    addcharmap(file, 3, 3, true, std::string(40, '\x55'));
    // A 100-byte screen record is also too short to draw; it must get the screen placeholder
    // without stopping the screen after it.
    file.addblock(screensblock, std::string(100, '\x0F'), 100, -1, false);
    addscreen(file, 4);
    TVisualBlocksView view;
    view.setblocktypes(picturetypes);
    view.setSpectrumFile(&file);
    show(view);
    view.viewport()->grab();

    const TVisualBlocksModel& model = *view.visualmodel();
    ASSERT_EQ(view.getvisualcount(), 4);
    EXPECT_EQ(model.thumbnail(1), model.placeholder(colouredcharmap));
    EXPECT_EQ(model.thumbnail(2), model.placeholder(screensblock));
    // Each type has its own placeholder, so a failed char map and a failed screen look different.
    EXPECT_NE(model.placeholder(colouredcharmap), model.placeholder(screensblock));
    EXPECT_EQ(model.thumbnail(3).convertToFormat(QImage::Format_ARGB32),
              rendered(file, 3, model, groundof(view)));
    // Placeholders have the thumbnail's size, so the grid keeps its cells even.
    EXPECT_EQ(model.thumbnail(1).size(), QSize(model.thumbnailwidth(), model.thumbnailheight()));
}

TEST_F(VisualBlocksViewTest, AChangedRecordOrPaletteIsDrawnAgainAndAnUnchangedOneIsNot)
{
    TSpectrumFile file;
    addscreen(file, 5);
    addscreen(file, 6);
    // A model with no view renders on demand in thumbnail(), and renderedcount counts real
    // renders, not cache hits.
    TVisualBlocksModel model;
    model.setblocktypes(picturetypes);
    model.setspectrumfile(&file);
    const QImage first = model.thumbnail(0);
    model.thumbnail(1);
    EXPECT_EQ(model.renderedcount(), 2);
    // Asking again for a kept thumbnail renders nothing.
    model.thumbnail(0);
    EXPECT_EQ(model.renderedcount(), 2);

    // New data, then update, makes only record 0 render again: the count goes from 2 to 3 and
    // record 1 stays cached.
    file.setblockdata(0, 6912, screen(7));
    model.update();
    const QImage changed = model.thumbnail(0);
    EXPECT_EQ(model.renderedcount(), 3);
    EXPECT_NE(changed, first);
    // With no view the model's thumbnails match a white ground, so 0xFFFFFFFF stands in for the
    // Base colour here.
    EXPECT_EQ(changed.convertToFormat(QImage::Format_ARGB32), rendered(file, 0, model, 0xFFFFFFFF));
    model.thumbnail(1);
    EXPECT_EQ(model.renderedcount(), 3);

    {
        // The keeper's scope bounds the palette change; after the block, record 0 is expected to
        // draw with the palette as it was.
        TULAColorPaletteKeeper keeper;
        ulacolorpalette.setulapluscolor(8 + 7, 0x1C);  // CLUT 0 paper white becomes red
        model.thumbnail(0);
        // A palette change makes a kept thumbnail stale, so record 0 renders again.
        EXPECT_EQ(model.renderedcount(), 4);
        EXPECT_EQ(model.thumbnail(1).convertToFormat(QImage::Format_ARGB32), rendered(file, 1, model, 0xFFFFFFFF));
    }
    // The palette put back: drawn again with it.
    EXPECT_EQ(model.thumbnail(0).convertToFormat(QImage::Format_ARGB32), rendered(file, 0, model, 0xFFFFFFFF));
}

TEST_F(VisualBlocksViewTest, TheItemsAreTheRecordsOfAScreensSizeAndTheFilteredTypes)
{
    struct Tcase {
        const char* what;
        uint16_t type;
        int32_t length;
        int32_t expand;
        Tblockarray filter;
        int items;
    };
    // A record is an item when its length or expand field is 6912, whatever the filter holds, or
    // when its type is in the filter, whatever its length.
    const Tcase cases[] = {
        {"a 6912-byte standard block with an empty filter", standardblock, 6912, -1, {}, 1},
        {"a record whose expand field is 6912", standardblock, 300, 6912, {}, 1},
        {"another length with an empty filter", standardblock, 6913, -1, {}, 0},
        {"a filtered type of another length", tzxpictureblock, 10, -1, {tzxpictureblock}, 1},
        {"a 6912-byte record outside a filter", standardblock, 6912, -1, {tzxpictureblock}, 1},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        file.addblock(c.type, std::string(size_t(c.length), '\0'), c.length, -1, false);
        if (c.expand >= 0)
            file.setblockexpand(0, c.expand);
        TVisualBlocksView view;
        view.setblocktypes(c.filter);
        view.setSpectrumFile(&file);
        EXPECT_EQ(view.getvisualcount(), c.items) << c.what;
        // The file's own picture count must agree with the view, so both count records the same
        // way.
        EXPECT_EQ(file.countpictureblocks(true, c.filter), c.items) << c.what;
    }
    TVisualBlocksView empty;
    EXPECT_EQ(empty.getvisualcount(), 0);
    // With no file there are no items, and the text asked for a row that does not exist is
    // "<error>".
    EXPECT_EQ(empty.visualmodel()->getitemdata(0).toStdString(), "<error>");
}

TEST_F(VisualBlocksViewTest, IconSpacingIsTheIconWithTwiceTheSpacingAndScalesWithTheLayoutSize)
{
    TVisualBlocksView view;
    view.setIconWidth(120);
    view.setSpacingWidth(16);
    // The spacing width is the icon width plus twice the spacing: 120 + 2 * 16 = 152; the height
    // follows the same rule, 96 + 2 * 4 = 104.
    EXPECT_EQ(view.iconspacing().width(), 152);
    EXPECT_EQ(view.gridSize().width(), 152);
    view.setIconHeight(96);
    view.setSpacingHeight(4);
    EXPECT_EQ(view.iconspacing().height(), 104);
    EXPECT_EQ(view.iconSize(), QSize(120, 96));

    const struct {
        Ticonscaling scaling;
        QSize icon, spacing;
    } sizes[] = {
        {ics_small, {120, 96}, {16, 20}},
        {ics_medium, {180, 144}, {24, 30}},
        {ics_large, {240, 192}, {32, 40}},
    };
    for (const auto& s : sizes) {
        view.applyscaling(s.scaling);
        EXPECT_EQ(QSize(view.IconWidth(), view.IconHeight()), s.icon);
        EXPECT_EQ(QSize(view.SpacingWidth(), view.SpacingHeight()), s.spacing);
        EXPECT_EQ(view.iconSize(), s.icon);
        // The model's thumbnails take the icon width, so a scaling change means a new render size.
        EXPECT_EQ(view.visualmodel()->thumbnailwidth(), s.icon.width());
    }
}

TEST_F(VisualBlocksViewTest, ClickingAThumbnailReportsItsItemAndRecord)
{
    TSpectrumFile file;
    // Records 0 and 2 are programs, so item 1 is record 3, and the callback must give both
    // numbers.
    file.addblock(programblock, std::string(5, '\0'), 5, -1, false);
    addscreen(file, 1);
    file.addblock(programblock, std::string(5, '\0'), 5, -1, false);
    addscreen(file, 2);
    TVisualBlocksView view;
    view.setblocktypes(picturetypes);
    view.setSpectrumFile(&file);
    std::vector<std::pair<int, int>> picked;
    view.OnSelectVisualBlock = [&](TVisualBlocksView* sender, int item, int index) {
        EXPECT_EQ(sender, &view);
        picked.emplace_back(item, index);
    };
    show(view);
    // The click lands in the middle of item 1's cell.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(1, 0)).center());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], std::make_pair(1, 3));
    EXPECT_EQ(view.itemindex(), 1);
    // -1 leaves no item picked.
    view.setitemindex(-1);
    EXPECT_EQ(view.itemindex(), -1);
}

TEST_F(VisualBlocksViewTest, TheModelKeepsItsContractWhileTheListChanges)
{
    TSpectrumFile file;
    TVisualBlocksModel model;
    // In Fatal mode the tester aborts the test at the first signal or answer that breaks Qt's
    // model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setblocktypes(picturetypes);
    model.setspectrumfile(&file);
    for (int i = 0; i < 5; ++i) {
        addscreen(file, i);
        // update runs after each addition, so rows are inserted one at a time under the tester's
        // watch.
        model.update();
    }
    addcharmap(file, 1, 1, true);
    model.update();
    EXPECT_EQ(model.rowCount(), 6);
    file.deleteblock(2);
    model.update();
    EXPECT_EQ(model.rowCount(), 5);
    model.setblocktypes({colouredcharmap});
    // A 1 x 1 coloured char map is 9 bytes and in the filter; the four screens stay because they
    // are 6912 bytes long.
    EXPECT_EQ(model.rowCount(), 5);  // the screens stay by their length
    // With no file the model must drop to no rows.
    model.setspectrumfile(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

// ---- The file window's visual page ----------------------------------------------------

std::string tapeofscreens()
{
    // A short code block and two screens loaded at 16384, so the visual page shows only the
    // screens.
    return tapcode("code", 32768, std::string("\x3E\x01\xC9", 3)) + tapcode("first", 16384, screen(1)) +
           tapcode("second", 16384, screen(2));
}

TEST_F(VisualBlocksViewTest, TheFileWindowsVisualPageMakesAPickedThumbnailsRecordCurrent)
{
    Tfilelistform form;
    std::vector<int> current;
    std::string editor;
    form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
    form.OnCanEditBlock = [](int, const std::string*, Teditorblockinfo&, int32_t) { return true; };
    // The editor keeps the bytes it is given and gives them back, so the test can see which record
    // was loaded.
    form.OnSetEditorContent = [&](int, TMemoryStream& stream, Teditorblockinfo&) {
        editor = std::string(stream.remaining());
        return true;
    };
    form.OnGetEditorContent = [&](int, TMemoryStream& stream, Teditorblockinfo&) {
        stream.write(editor);
        return true;
    };
    form.OnCurrentBlockChanged = [&](int index, int, Teditorblockinfo&, int32_t, const std::string*) {
        current.push_back(index);
    };
    // Only screens are picture types for this window's visual page.
    form.setvisualblocktypes({screensblock});
    // The second tab is the visual page; the tab bar and page stack are found by their object
    // names.
    form.setvisualtabs(true);
    QTabBar* tabs = form.findChild<QTabBar*>("TabSet");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "all blocks list");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "visual blocks list");

    TMemoryStream stream{tapeofscreens()};
    ASSERT_TRUE(form.loadfromstream(stream, "screens.tap", int64_t(stream.size()), false, false));
    form.resize(900, 500);
    form.show();
    // Choosing the tab must switch the page stack to the visual page.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* pages = form.findChild<QStackedWidget*>("PageList");
    EXPECT_EQ(pages->currentIndex(), 1);

    auto* view = form.findChild<TVisualBlocksView*>("VisualBlocksView");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getvisualcount(), 2);
    // The item's record index is a row in the file list, not an item number; here it is the second
    // screen's data record.
    const int second = view->visualmodel()->recordindex(1);
    EXPECT_EQ(form.spectrumfile().getblockdatastring(second), screen(2));
    // Picking the thumbnail makes its record current, reports it to the host, and loads its bytes
    // into the editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(form.currentblock(), second);
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back(), second);
    EXPECT_EQ(editor, screen(2));

    // A record appended to the list shows once the change's events are done.
    form.spectrumfile().addblock(screensblock, screen(9), 6912, -1, false);
    EXPECT_TRUE(form.needsrefresh());
    QApplication::processEvents();
    EXPECT_FALSE(form.needsrefresh());
    EXPECT_EQ(view->getvisualcount(), 3);

    // Without the visual tab the window falls back to the list page.
    form.setvisualtabs(false);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(VisualBlocksViewTest, TheFileWindowsThumbnailsAndIconsFollowTheLayoutSize)
{
    Tfilelistform form;
    form.show();
    QApplication::processEvents();
    // The scaling is set for all windows at once, so an open window's view and icon images follow
    // it after its events run.
    setalliconscaling(ics_large);
    QApplication::processEvents();
    TVisualBlocksView* view = form.visualview();
    EXPECT_EQ(QSize(view->IconWidth(), view->IconHeight()), QSize(240, 192));
    EXPECT_EQ(QSize(view->SpacingWidth(), view->SpacingHeight()), QSize(32, 40));
    EXPECT_EQ(form.spectrumfile().BlkImages().IconScaling(), ics_large);
    // A file opened now has its icons at that size too.
    TMemoryStream stream{tapeofscreens()};
    // Editing is allowed before loading so the window can hand a block to the editor as the file
    // opens.
    form.OnCanEditBlock = [](int, const std::string*, Teditorblockinfo&, int32_t) { return true; };
    form.OnSetEditorContent = [](int, TMemoryStream&, Teditorblockinfo&) { return true; };
    form.loadfromstream(stream, "screens.tap", int64_t(stream.size()), false, false);
    EXPECT_EQ(form.spectrumfile().BlkImages().IconScaling(), ics_large);
    // Back to small, the view returns to the 120-pixel icon width of the table above.
    setalliconscaling(ics_small);
    QApplication::processEvents();
    EXPECT_EQ(view->IconWidth(), 120);
}

} // namespace
