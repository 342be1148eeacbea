// The file window driven as its host drives it, on the offscreen platform: a
// tape made in the test opens into the list, the current block travels to and
// from a recording host and stays with its record while others are deleted
// and moved, screens change type by their new size, a file without an
// editable block is offered one with its header, records are copied and
// dragged between two windows, and saving writes files our readers read back,
// asks before dropping records, and never harms the old file when it fails.
#include "blockwindows/filewindow/blockclipboard.h"
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "model/savedispatch.h"
#include "support/floodfiles.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A host whose editor holds bytes: what it loads it keeps, what it gives back
// is what the test put there.
struct Thost {
    std::string editor;
    int32_t address = -2;
    bool loaded = false;
    bool refuse = false;      // callback 3 answers false
    bool seterror = false;    // and sets the error flag
    int filetype = 1;
    Tblockarray editable = {romblock, screensblock, mcodeblock, standardblock, customblock,
                            brokenblock, brokencustomblock, fragmentblock};
    std::vector<int> changed;  // rows reported current
    int modifiednotes = 0;

    void wire(Tfilelistform& form)
    {
        form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
        form.OnCanEditBlock = [this](int type, const std::string*, Teditorblockinfo&, int32_t) {
            return isblocktypein(uint16_t(type), editable);
        };
        form.OnGetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo& info) {
            if (refuse) {
                info.error = seterror;
                return false;
            }
            stream.write(editor);
            return true;
        };
        form.OnSetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo& info) {
            editor = std::string(stream.remaining());
            address = info.address;
            loaded = true;
            return true;
        };
        form.OnCurrentBlockChanged = [this](int index, int, Teditorblockinfo&, int32_t, const std::string*) {
            changed.push_back(index);
        };
        form.OnFileModified = [this](bool) { ++modifiednotes; };
        form.OnGetFileType = [this] { return filetype; };
        form.setallowedblocktypes(editable);
    }
};

std::string threeprograms()
{
    return tapcode("alpha", 32768, std::string("\x3E\x01\xC9", 3)) +
           tapcode("beta", 40000, std::string("\x3E\x02\x00\xC9", 4)) +
           tapcode("gamma", 50000, std::string("\x3E\x03\x00\x00\xC9", 5));
}

class FileWindowTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::clipboard()->clear(); }

    std::string writefile(const std::string& name, const std::string& bytes) { return folder.write(name, bytes); }
    static std::string readfile(const std::string& path) { return readtestfile(path); }
    // A window wired to the host and opened on the bytes as the named file.
    std::unique_ptr<Tfilelistform> open(Thost& host, const std::string& name, const std::string& bytes)
    {
        auto form = std::make_unique<Tfilelistform>();
        host.wire(*form);
        EXPECT_TRUE(form->openfile(writefile(name, bytes), true, false));
        return form;
    }
    // The row of the data record at the address (the tape's header gives it).
    static int datarow(const Tfilelistform& form, int32_t address)
    {
        const TSpectrumFile& f = form.spectrumfile();
        for (int i = 0; i < f.getblockcount(); ++i)
            if (f.getblockdata(i) && f.getblockaddress(i, false) == address)
                return i;
        return -1;
    }
    static std::vector<std::string> records(const TSpectrumFile& f)
    {
        std::vector<std::string> all;
        for (int i = 0; i < f.getblockcount(); ++i)
            all.push_back(f.getblockrecord(i) + "|" + f.getblockdatastring(i));
        return all;
    }
    // Fields 1 and 3..10 and the data: everything but the block number.
    static std::string withoutnumber(const TSpectrumFile& f, int i)
    {
        std::string text = f.getblockrecord(i);
        setfield(text, brf_number, blockrecordseparator, "");
        return text + "|" + f.getblockdatastring(i);
    }

    TTempFolder folder;
    TRecordedMessages recorded;
};

} // namespace

TEST_F(FileWindowTest, ATapOpensIntoTheListWithItsColumnsIconsAndFirstEditableBlockCurrent)
{
    Thost host;
    Tfilelistform form;
    host.wire(form);
    QAbstractItemModelTester tester(form.listmodel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView* view = form.findChild<QTreeView*>("fileListView");
    ASSERT_NE(view, nullptr);
    const TFileListModel& model = *form.listmodel();
    const char* captions[] = {"No.:", "Block type/name:", "Additional info:", "Length:", "Address:",
                              "Skip:", "Expand:", "CRC:", "Pause:"};
    // The widths of an empty window; an opened file fits them to its texts.
    const int widths[] = {75, 180, 180, 60, 60, 60, 60, 90, 80};
    ASSERT_EQ(model.columnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_EQ(view->header()->sectionSize(c), widths[c]) << c;
    }
    const std::string tap = tapheader(0, "loader", 4, 10, 4) + tapblock(255, std::string("\x00\x0A\x00\x00", 4)) +
                            tapcode("alpha", 32768, std::string("\x3E\x01\xC9", 3));
    ASSERT_TRUE(form.openfile(writefile("two.tap", tap), true, false));
    EXPECT_FALSE(view->isSortingEnabled());

    const TSpectrumFile& file = form.spectrumfile();
    ASSERT_EQ(model.rowCount(), file.getblockcount());
    for (int row = 0; row < model.rowCount(); ++row) {
        Tblocklistitem item;
        ASSERT_TRUE(file.fillitem(row, item));
        EXPECT_EQ(model.data(model.index(row, flc_number)).toString().toStdString(), item.caption);
        EXPECT_EQ(model.data(model.index(row, flc_name)).toString().toStdString(), item.subitems[0]);
        EXPECT_EQ(model.data(model.index(row, flc_pause)).toString().toStdString(), item.subitems[7]);
        const QPixmap icon = model.data(model.index(row, flc_number), Qt::DecorationRole).value<QPixmap>();
        EXPECT_FALSE(icon.isNull()) << row;
    }
    // The first record the host can edit is the code, loaded into the editor.
    const int code = datarow(form, 32768);
    ASSERT_GE(code, 0);
    EXPECT_EQ(form.currentblock(), code);
    EXPECT_EQ(file.getblocktype(code), standardblock);
    EXPECT_EQ(host.editor, std::string("\x3E\x01\xC9", 3));
    EXPECT_EQ(host.address, 32768);
    EXPECT_EQ(host.changed, std::vector<int>{code});
    EXPECT_TRUE(view->selectionModel()->isRowSelected(code, {}));
    // The current row is yellow; a row the host cannot edit is grey.
    EXPECT_EQ(model.data(model.index(code, flc_name), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(255, 255, 0));
    EXPECT_TRUE(model.data(model.index(0, flc_name), Qt::ForegroundRole).isValid());
    EXPECT_EQ(form.findChild<QLabel*>("fileListPanel")->text(), "Double-click to change current block");
}

TEST_F(FileWindowTest, TheEditedBytesGoIntoTheirOwnRecordAfterRecordsAboveItWereDeletedAndMoved)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    QAbstractItemModelTester tester(form->listmodel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Gamma is made current by a double click as a user does, and edited.
    const int gamma = datarow(*form, 50000);
    form->listview()->doubleClicked(form->listmodel()->index(gamma, 0));
    ASSERT_EQ(form->currentblock(), gamma);
    EXPECT_EQ(host.editor, std::string("\x3E\x03\x00\x00\xC9", 5));
    host.editor = "edited gamma";

    // Alpha (header and data) goes, then beta's header and data, made one
    // group, move below gamma's two records.
    file.selectlistrange(datarow(*form, 32768) - 1, datarow(*form, 32768));
    form->updateactions();
    ASSERT_TRUE(form->DeleteAction->isEnabled());
    form->DeleteAction->trigger();
    EXPECT_EQ(datarow(*form, 32768), -1);
    const int beta = datarow(*form, 40000);
    const int gammaheader = datarow(*form, 50000) - 1;
    file.setblocknumber(beta, file.getblocknumber(beta - 1));
    file.setblocknumber(gammaheader + 1, file.getblocknumber(gammaheader));
    file.selectlistrange(beta - 1, beta);
    form->updateactions();
    ASSERT_TRUE(form->MoveDownAction->isEnabled());
    form->MoveDownAction->trigger();
    EXPECT_LT(datarow(*form, 50000), datarow(*form, 40000));
    EXPECT_EQ(form->currentblock(), datarow(*form, 50000));
    EXPECT_GE(host.modifiednotes, 2);

    // Switching to beta stores the editor into gamma, wherever it is now.
    form->gotoblock(datarow(*form, 40000));
    EXPECT_EQ(file.getblockdatastring(datarow(*form, 50000)), "edited gamma");
    EXPECT_EQ(file.getblocklength(datarow(*form, 50000)), 12);
    EXPECT_EQ(file.getblockdatastring(datarow(*form, 40000)), std::string("\x3E\x02\x00\xC9", 4));
    EXPECT_EQ(host.editor, std::string("\x3E\x02\x00\xC9", 4));
    // The header follows the new length of its data.
    int32_t start, length;
    ASSERT_TRUE(file.getcodeheaderparams(datarow(*form, 50000) - 1, start, length));
    EXPECT_EQ(length, 12);
    EXPECT_TRUE(recorded.sink.messages.empty());
}

TEST_F(FileWindowTest, TheCurrentBlockCannotBeDeletedOrCut)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const int alpha = form->currentblock();
    form->spectrumfile().selectlistrange(alpha - 1, alpha);
    form->updateactions();
    EXPECT_FALSE(form->DeleteAction->isEnabled());
    EXPECT_FALSE(form->EditCutAction->isEnabled());
    EXPECT_TRUE(form->EditCopyAction->isEnabled());
    const int before = form->spectrumfile().getblockcount();
    form->DeleteActionExecute();
    EXPECT_EQ(form->spectrumfile().getblockcount(), before);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Edited block cannot be deleted!");
}

TEST_F(FileWindowTest, TheColumnsFitTheirTextsAndTheLastFillsTheWindow)
{
    // Mended: the columns kept their first widths, cutting texts such as
    // 'BYTES "CM0" CODE 23296,6912' while half the window stayed empty.
    Thost host;
    auto form = open(host, "wide.tap", tapcode("CM0", 23296, std::string(6912, '\x55')) + threeprograms());
    form->resize(1400, 400);
    form->show();
    QTreeView* view = form->listview();
    QHeaderView* header = view->header();
    // The width a cell's text and icon take, as the list's delegate gives it.
    auto cellwidth = [&](const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        return view->itemDelegateForIndex(index)->sizeHint(option, index).width();
    };
    auto fits = [&] {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int c = 0; c + 1 < flc_count; ++c)
                EXPECT_LE(cellwidth(model->index(row, c)), header->sectionSize(c))
                    << row << " " << model->data(model->index(row, c)).toString().toStdString();
        const int last = flc_count - 1;
        EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
    };
    fits();
    // A record with a longer text, added later, widens its column.
    const int beta = datarow(*form, 40000);
    form->spectrumfile().setblockinfo(beta, "a remark much longer than any of the texts the list showed so far");
    form->ApplicationEvents1Idle();
    fits();
}

// Mended: the Delete key did nothing in the file window. It deletes the
// selected blocks wherever the Delete command is enabled, also when Qt does
// not take the window for the active one and hands the key to the list.
class DeleteKey : public FileWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeleteKey, DeletesTheSelectedBlocksWhereDeleteIsEnabled)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    form->show();
    QApplication::setActiveWindow(GetParam() ? form.get() : nullptr);
    form->listview()->setFocus();
    const int beta = datarow(*form, 40000);
    form->spectrumfile().selectlistrange(beta - 1, beta);
    form->updateactions();
    ASSERT_TRUE(form->DeleteAction->isEnabled());
    const int before = form->spectrumfile().getblockcount();
    QTest::keyClick(form->listview(), Qt::Key_Delete);
    EXPECT_EQ(form->spectrumfile().getblockcount(), before - 2);
    EXPECT_EQ(datarow(*form, 40000), -1);

    // The edited block: Delete is disabled, the key does nothing.
    const int alpha = form->currentblock();
    form->spectrumfile().selectlistrange(alpha - 1, alpha);
    form->updateactions();
    ASSERT_FALSE(form->DeleteAction->isEnabled());
    QTest::keyClick(form->listview(), Qt::Key_Delete);
    EXPECT_EQ(form->spectrumfile().getblockcount(), before - 2);
    EXPECT_TRUE(recorded.sink.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(WindowActiveOrNot, DeleteKey, ::testing::Bool());

TEST_F(FileWindowTest, ThreeRecordsCopiedAndPastedBetweenTwoWindowsKeepEveryField)
{
    Thost host1, host2;
    auto source = open(host1, "three.tap", threeprograms());
    auto target = open(host2, "other.tap", tapcode("other", 30000, "xyz"));
    QAbstractItemModelTester tester(target->listmodel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TSpectrumFile& from = source->spectrumfile();
    TSpectrumFile& to = target->spectrumfile();
    // Beta's header and data, then gamma's header; beta's two as one group.
    const int beta = datarow(*source, 40000);
    from.setblocknumber(beta, from.getblocknumber(beta - 1));
    from.setblockaddress(beta, 40000);
    from.setpause(beta, "1234");
    from.selectlistrange(beta - 1, beta + 1);
    source->updateactions();
    EXPECT_FALSE(target->EditPasteAction->isEnabled());
    QApplication::clipboard()->setText("some text");
    source->EditCopyAction->trigger();
    EXPECT_TRUE(clipboardhasblocks());
    EXPECT_EQ(QApplication::clipboard()->text(), "some text");  // the text stays beside the blocks
    EXPECT_TRUE(target->EditPasteAction->isEnabled());

    // Pasted without a selection: appended, all three selected.
    to.selection().clear();
    const int before = to.getblockcount();
    const int notes = host2.modifiednotes;
    target->EditPasteAction->trigger();
    ASSERT_EQ(to.getblockcount(), before + 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(withoutnumber(to, before + k), withoutnumber(from, beta - 1 + k)) << k;
        EXPECT_TRUE(to.selection().isselected(before + k));
    }
    // Records that shared a number share one again, others do not.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(to.getblocknumber(before + k) == to.getblocknumber(before + k + 1),
                  from.getblocknumber(beta - 1 + k) == from.getblocknumber(beta + k));
    EXPECT_EQ(host2.modifiednotes, notes + 1);
    EXPECT_EQ(target->currentblock(), datarow(*target, 30000));

    // Copying again while blocks are there leaves only the new blocks.
    from.selectlistitem(0);
    source->EditCopyActionExecute();
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasText());
}

TEST_F(FileWindowTest, RecordsDraggedFromOneWindowAreDroppedIntoAnother)
{
    Thost host1, host2;
    auto source = open(host1, "three.tap", threeprograms());
    auto target = open(host2, "other.tap", tapcode("other", 30000, "xyz"));
    const int gamma = datarow(*source, 50000);
    TFileListModel& from = *source->listmodel();
    std::unique_ptr<QMimeData> data(from.mimeData({from.index(gamma - 1, 0), from.index(gamma, 3)}));
    ASSERT_TRUE(data);
    TFileListModel& to = *target->listmodel();
    EXPECT_TRUE(to.canDropMimeData(data.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_FALSE(to.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    // Dropped on the first row: inserted before its group.
    ASSERT_TRUE(to.dropMimeData(data.get(), Qt::CopyAction, -1, -1, to.index(0, 0)));
    const TSpectrumFile& t = target->spectrumfile();
    ASSERT_EQ(t.getblockcount(), 6);
    EXPECT_EQ(withoutnumber(t, 0), withoutnumber(source->spectrumfile(), gamma - 1));
    EXPECT_EQ(withoutnumber(t, 1), withoutnumber(source->spectrumfile(), gamma));
    // The current block is still "other", two rows further down.
    EXPECT_EQ(target->currentblock(), 5);
    EXPECT_EQ(t.getblockdatastring(5), "xyz");
}

TEST_F(FileWindowTest, ABrokenClipboardBlockPastesNothing)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const int before = form->spectrumfile().getblockcount();
    struct Tcase {
        std::string block;
        std::string message;  // empty: nothing is shown
    };
    const Tcase cases[] = {
        {std::string("\0\0\0\0", 4), "Unexpected end of file!"},            // a meta file without a header
        {std::string("\xFF\xFF\xFF\xFF", 4), ""},                            // a negative size
        {std::string("\x10\0\0\0abc", 7), ""},                              // more than the block holds
        {std::string("\x29\0\0\0", 4) + std::string(41, 'x'), "Bad VRM signature!"},
    };
    for (const Tcase& c : cases) {
        recorded.sink.messages.clear();
        auto* data = new QMimeData;
        data->setData(blockclipboardmimetype(), QByteArray(c.block.data(), qsizetype(c.block.size())));
        QApplication::clipboard()->setMimeData(data);
        form->EditPasteActionExecute();
        EXPECT_EQ(form->spectrumfile().getblockcount(), before);
        if (c.message.empty()) {
            EXPECT_TRUE(recorded.sink.messages.empty());
        } else {
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, c.message);
        }
    }
}

// A screen comes back from the editor in another size: its type follows the
// new layout, and a ULAplus palette at its end becomes a record of its own.
TEST_F(FileWindowTest, ScreensChangeTypeByTheSizeTheyComeBackWith)
{
    struct Tcase {
        int type;          // the record's type
        int32_t size;      // its size
        bool palette;      // a 64-byte palette record after it
        int32_t returned;  // what the editor gives back
        int filetype;
        int newtype;
        int32_t newsize;
        bool newpalette;
    };
    const Tcase cases[] = {
        {screensblock, 6912, false, 6976, 11, screensblock, 6912, true},
        {screensblock, 6912, true, 6912, 11, screensblock, 6912, false},
        {screensblock, 6912, true, 6976, 11, screensblock, 6912, true},
        {screensblock, 6912, false, 12288, 11, timexhicolorscreensblock, 12288, false},
        {screensblock, 6912, false, 12288, 12, mltscreensblock, 12288, false},
        {screensblock, 6912, false, 6144, 11, pixelsscreenblock, 6144, false},
        {pixelsscreenblock, 6144, false, 6912, 11, screensblock, 6912, false},
        {timexhicolorscreensblock, 12288, false, 6912, 11, screensblock, 6912, false},
        {mltscreensblock, 12288, false, 12352, 11, timexhicolorscreensblock, 12288, true},
        // A screen that carries its palette inside its own data has no
        // record after it to replace or remove: the record there stays.
        {screensblock, 6976, false, 6912, 11, screensblock, 6912, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.returned);
        Thost host;
        host.editable = {screensblock, pixelsscreenblock, timexhicolorscreensblock, mltscreensblock};
        host.filetype = c.filetype;
        Tfilelistform form;
        host.wire(form);
        TSpectrumFile& file = form.spectrumfile();
        file.addblock(c.type, std::string(size_t(c.size), '\x38'), c.size, 0, false);
        if (c.palette)
            file.addblock(ulapluspalette, std::string(64, '\x11'), 64, -1, false);
        file.addblock(mcodeblock, std::string("after"), 5, 0, false);
        form.gotoblock(0);
        host.editor = std::string(size_t(c.returned), '\x22');
        ASSERT_TRUE(form.storecurrentblock());
        EXPECT_EQ(file.getblocktype(0), c.newtype);
        EXPECT_EQ(file.getblocklength(0), c.newsize);
        EXPECT_EQ(file.getblocktype(1) == ulapluspalette, c.newpalette);
        if (c.newpalette) {
            EXPECT_EQ(file.getblockdatastring(1), std::string(64, '\x22'));
        }
        EXPECT_EQ(file.getblockdatastring(file.getblockcount() - 1), "after");
        // Loading again hands the palette over with the screen.
        form.setcurrentblock(-1);
        form.gotoblock(0);
        EXPECT_EQ(host.editor.size(), size_t(c.newsize + (c.newpalette ? 64 : 0)));
    }
}

TEST_F(FileWindowTest, AFailedStoreKeepsTheCurrentBlockAndSaysWhyUnlessTheHostDid)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const int alpha = form->currentblock();
    host.refuse = true;
    form->gotoblock(datarow(*form, 40000));
    EXPECT_EQ(form->currentblock(), alpha);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "The current editor content or size does not match to the data block \r\"[" +
                  form->spectrumfile().getblocknumbertext(alpha) + "] " +
                  form->spectrumfile().getblockname(alpha) +
                  "\" (data size=3).\rData block or file could not be saved!");
    // The host showed its own message: nothing more is said.
    host.seterror = true;
    recorded.sink.messages.clear();
    form->gotoblock(datarow(*form, 40000));
    EXPECT_EQ(form->currentblock(), alpha);
    EXPECT_TRUE(recorded.sink.messages.empty());
    EXPECT_FALSE(form->savefile(folder.file("not.tap")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.file("not.tap"))));
}

// The offer composes the header the file's medium needs first, then adds the
// empty data block: a screen saved to a tape is found by LOAD "" SCREEN$.
// A cancelled header still leaves the data block; an image without an image
// format composes its char map instead.
TEST_F(FileWindowTest, AFileWithoutEditableBlocksOffersAnEmptyBlockWithItsHeader)
{
    const std::string headers = tapheader(3, "one", 6912, 16384) + tapheader(0, "two", 10, 0);
    const std::string emptyscreen = std::string(6144, '\0') + std::string(768, '\x38');
    Thost host;
    host.editable = {screensblock};
    Tfilelistform form;
    host.wire(form);
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(form.openfile(writefile("headers.tap", headers), true, false));
    EXPECT_EQ(form.spectrumfile().getblockcount(), 0);
    EXPECT_EQ(form.currentblock(), -1);
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "The file does not contain compatible blocks for editing.\r\n"
                                          "Do you want to add an empty compatible datablock?");
    // Without the offer nothing is asked.
    recorded.sink.questions.clear();
    EXPECT_FALSE(form.openfile(folder.file("headers.tap"), false, false));
    EXPECT_TRUE(recorded.sink.questions.empty());

    struct Tanswer {
        const char* caption;
        const char* label;  // the row typed into before OK; none: Cancel
        const char* value;
    };
    struct Row {
        const char* what;
        Tblockarray editable;
        std::vector<Tanswer> dialogs;
        std::vector<int> added;
    };
    const Row rows[] = {
        {"program", {programblock}, {{"Add program header...", "program name", "prog"}}, {tapeprogramheader, programblock}},
        {"screen", {screensblock}, {{"Add screen header...", "header name", "picture"}}, {tapescreensheader, screensblock}},
        {"screen, header cancelled", {screensblock}, {{"Add screen header...", nullptr, nullptr}}, {screensblock}},
        {"coloured image", {colouredcharmap}, {{"Add image format descriptor...", "X-pixels", "16"}},
         {imageformatdescription, colouredcharmap}},
        {"transparent image, image format cancelled", {transparentcharmap},
         {{"Add image format descriptor...", nullptr, nullptr}, {"Add character map...", "X-chars", "2"}},
         {transparentcharmap}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Thost rowhost;
        rowhost.editable = row.editable;
        Tfilelistform rowform;
        rowhost.wire(rowform);
        Tdialogsteps dialogs;
        TScopedModalHandler handler(dialogs.handler());
        std::vector<std::string> captions;
        for (const Tanswer& answer : row.dialogs)
            dialogs.steps.push_back([&captions, answer](QDialog& dialog) {
                captions.push_back(dialog.windowTitle().toStdString());
                if (!answer.label) {
                    dialog.done(QDialog::Rejected);
                    return int(QDialog::Rejected);
                }
                Tdatablockcomposerform& composer = composerof(dialog);
                typevalue(composer, answer.label, answer.value);
                composer.OKAction->trigger();
                return dialog.result();
            });
        recorded.sink.answers = {qa_yes};
        ASSERT_TRUE(rowform.openfile(folder.file("headers.tap"), true, false));
        EXPECT_EQ(dialogs.shown, int(row.dialogs.size()));
        for (size_t k = 0; k < row.dialogs.size() && k < captions.size(); ++k)
            EXPECT_EQ(captions[k], row.dialogs[k].caption);
        const TSpectrumFile& file = rowform.spectrumfile();
        std::vector<int> added;
        for (int i = file.getblockcount() - int(row.added.size()); i < file.getblockcount(); ++i)
            added.push_back(file.getblocktype(i));
        EXPECT_EQ(added, row.added);
        EXPECT_EQ(rowform.currentblock(), file.getblockcount() - 1);
    }

    // The screen with its header, saved as a tape: a SCREEN$ header of 6912
    // bytes at 16384, then the screen, as the tape format lays them out.
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(selectcomposertype(composer, tapescreensheader));
        EXPECT_FALSE(selectcomposertype(composer, trdscreensheader));
        typevalue(composer, "header name", "picture");
        composer.OKAction->trigger();
        return dialog.result();
    });
    recorded.sink.answers = {qa_yes};
    ASSERT_TRUE(form.openfile(folder.file("headers.tap"), true, false));
    EXPECT_EQ(host.editor, emptyscreen);
    ASSERT_TRUE(form.savefile(folder.file("screen.tap")));
    EXPECT_EQ(readfile(folder.file("screen.tap")),
              headers + tapheader(3, "picture", 6912, 16384) + tapblock(0xFF, emptyscreen));
}

// A file that fails to open leaves the list and the current block as they
// were: an emptied list under the old document's name would be saved over
// its file by the next Save.
TEST_F(FileWindowTest, AFileThatCannotBeOpenedLeavesTheListShownBefore)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const std::vector<std::string> before = records(form->spectrumfile());
    const int current = form->currentblock();
    const std::string headers = tapheader(3, "one", 6912, 16384);
    recorded.sink.answers = {qa_no};
    for (const std::string& name : {std::string(), folder.file("missing.tap"), writefile("unknown.xyz", "bytes"),
                                    writefile("headers.tap", headers)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(form->openfile(name, true, false));
        EXPECT_EQ(records(form->spectrumfile()), before);
        EXPECT_EQ(form->currentblock(), current);
        EXPECT_EQ(form->listmodel()->rowCount(), int(before.size()));
    }
    // A new document is an empty list.
    form->clearfile();
    EXPECT_EQ(form->listmodel()->rowCount(), 0);
    EXPECT_EQ(form->currentblock(), -1);
}

// A file that does not load says why, in its reader's own words where the
// reader has them, and leaves the list shown before as it was. Mended: these
// failed in silence (a meta file's codes 2 to 5, damaged SZX, ZX and PRG
// snapshots, cartridge images of a wrong size and Warajevo tapes).
TEST_F(FileWindowTest, AFileThatFailsToLoadSaysWhyInItsReadersWords)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const std::vector<std::string> before = records(form->spectrumfile());
    const int current = form->currentblock();

    TSpectrumFile small;
    small.addblock(standardblock, std::string("abc"), 3, -1, false);
    TMemoryStream written;
    ASSERT_EQ(writemetafile(small, written, true, nullptr), meta_ok);
    const std::string meta = written.bytes();
    ASSERT_GT(meta.size(), size_t(metaheadersize + metarecordsize));
    std::string signature = meta, unknown = meta;
    signature[0] = 'X';
    unknown[metaheadersize] = '\xFF';  // the record's block type: no type has this number
    unknown[metaheadersize + 1] = '\xFF';
    // A Warajevo tape whose only block names itself as the next one.
    std::string chain;
    for (uint32_t value : {12u, 100u, 0xFFFFFFFFu, 0u, 12u})
        chain += std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    chain += std::string("\x01\x00\x00" "A", 4);
    chain.resize(120, '\0');
    std::string stack(256 + 49152, '\0');  // SP 0 lies outside the RAM

    const std::string damaged = "it is damaged, or it is not one of the ";
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"short.vrm", meta.substr(0, 20), "Unexpected end of file!"},
        {"cut.vrm", meta.substr(0, meta.size() - 2), "Unexpected end of file!"},
        {"signature.vrm", signature, "Bad VRM signature!"},
        {"unknown.vrm", unknown, "Unknown block or newer VRM version!"},
        {"chain.tap", chain, "The block chain returns to a block already read!"},
        {"tiny.mdr", std::string(100, '\0'), "Unexpected end of file!"},
        {"long.mdr", std::string(600, '\0'),
         "a Microdrive cartridge image is made of whole sectors of 543 bytes, 254 at most, and perhaps one byte "
         "more; this file has 600 bytes."},
        {"damaged.szx", std::string("ZXST\x01\x04\x01\x00" "CRTR\xE8\x03\x00\x00" "abc", 19),
         damaged + "Spectaculator snapshot files."},
        {"short.zx", std::string(1000, '\0'), damaged + "KGB snapshot files."},
        {"short.prg", std::string(100, '\0'), damaged + "SpecEm snapshot files."},
        {"stack.prg", stack, damaged + "SpecEm snapshot files."},
        {"unknown.xyz", "bytes", "the program reads no files of this kind."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.sink.messages.clear();
        const std::string path = writefile(c.name, c.bytes);
        EXPECT_FALSE(form->openfile(path, true, false));
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + path + "\" could not be read: " + c.why);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
        EXPECT_EQ(records(form->spectrumfile()), before);
        EXPECT_EQ(form->currentblock(), current);
        EXPECT_EQ(form->listmodel()->rowCount(), int(before.size()));
    }
    // A reader that says why itself is not said over: a TAP file cut short.
    recorded.sink.messages.clear();
    EXPECT_FALSE(form->openfile(writefile("cut.tap", threeprograms().substr(0, 30)), true, false));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text.find("could not be read"), std::string::npos);
}

// A load that runs past the delay shows its bar and stop button under the
// list of the window shown; the button or Escape breaks it off and the list
// shown before stays; closing the window waits until the load is over. Under
// the delay nothing shows.
TEST_F(FileWindowTest, ALongLoadShowsItsProgressAndCanBeBrokenOff)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    form->show();
    const std::vector<std::string> before = records(form->spectrumfile());
    auto* stop = form->findChild<QToolButton*>("LoadStopButton");
    auto* bar = form->findChild<QProgressBar*>("LoadProgressBar");
    ASSERT_TRUE(stop && bar);
    std::string longtape;
    for (int i = 0; i < 3000; ++i)
        longtape += tapcode("part", 32768, std::string("\x3E\x01\xC9", 3));
    const std::string longfile = writefile("long.tap", longtape);

    form->setloadprogressdelay(0);
    for (const char* how : {"stop button", "Escape"}) {
        SCOPED_TRACE(how);
        bool shown = false;
        bool closed = true;
        QTimer::singleShot(0, form.get(), [&] {
            shown = !bar->isHidden() && !stop->isHidden();
            closed = form->close();
            if (std::string(how) == "Escape")
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                stop->click();
        });
        EXPECT_FALSE(form->openfile(longfile, true, false));
        EXPECT_TRUE(shown);
        EXPECT_FALSE(closed);
        EXPECT_EQ(records(form->spectrumfile()), before);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(stop->isHidden());
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
    // Under the delay the same file loads whole and nothing shows.
    form->setloadprogressdelay(Tfilelistform::defaultloadprogressdelay * 600);
    bool polled = false;
    QTimer::singleShot(0, form.get(), [&] { polled = true; });
    EXPECT_TRUE(form->openfile(longfile, true, false));
    EXPECT_FALSE(polled);
    EXPECT_GE(form->spectrumfile().getblockcount(), 6000);
    EXPECT_TRUE(bar->isHidden());
    QCoreApplication::processEvents();
}

// A TZX call sequence of n calls is n records of one group. Finding the
// first record the host can edit derived each record's address by walking
// back over every call before it: 65,535 calls kept the window from
// appearing for over four minutes. Now opening the file, exploding it,
// finding the block and painting the rows touch each record a few times.
TEST_F(FileWindowTest, OpeningALongCallSequenceVisitsEachRecordAFewTimes)
{
    constexpr uint32_t calls = 3000;
    Thost host;
    auto form = open(host, "calls.tzx", floodfiles::callflood(calls));
    TSpectrumFile& file = form->spectrumfile();
    ASSERT_GE(file.getblockcount(), int(calls) + 1);
    EXPECT_EQ(form->currentblock(), file.getblockcount() - 1);
    EXPECT_EQ(file.getblocktype(form->currentblock()), standardblock);
    EXPECT_LE(file.blocks().visits(), 100u * uint64_t(file.getblockcount()));
    // Every row asked whether the host can edit it, last to first, as a
    // scroll through the list does.
    file.blocks().resetvisits();
    for (int row = file.getblockcount() - 1; row >= 0; --row)
        form->caneditrecord(row);
    EXPECT_LE(file.blocks().visits(), 20u * uint64_t(file.getblockcount()));
}

// Save As writes a file our readers read back to the same records, for every
// format in the table whose writer has landed.
TEST_F(FileWindowTest, SavedFilesReadBackToTheSameRecords)
{
    for (const char* extension : {"tap", "tzx", "vrm"}) {
        SCOPED_TRACE(extension);
        if (!writertable().find(getfiletype(std::string("x.") + extension)))
            continue;
        Thost host;
        auto form = open(host, "three.tap", threeprograms());
        host.editor = "changed";
        const std::string name = folder.file(std::string("saved.") + extension);
        ASSERT_TRUE(form->savefile(name));
        Thost again;
        auto reread = open(again, std::string("reread.") + extension, readfile(name));
        // File information records describe the file they came from. A TAP
        // block has no pause of its own; a TZX block stores the one it is
        // played with, so the pause field is compared only where both have one.
        const bool storespause = std::string(extension) == "tzx";
        auto blocks = [&](const TSpectrumFile& f) {
            std::vector<std::string> all;
            for (int i = 0; i < f.getblockcount(); ++i) {
                const int type = f.getblocktype(i);
                if (type == commonfiletypeinfo || type == commonfileinfo || type == commonversioninfo)
                    continue;
                std::string record = f.getblockrecord(i);
                if (storespause)
                    setfield(record, brf_pause, blockrecordseparator, "");
                all.push_back(record + "|" + f.getblockdatastring(i));
            }
            return all;
        };
        EXPECT_EQ(blocks(reread->spectrumfile()), blocks(form->spectrumfile()));
        EXPECT_EQ(reread->spectrumfile().getblockdatastring(datarow(*reread, 32768)), "changed");
    }
}

TEST_F(FileWindowTest, SavingAsksBeforeLeavingOutRecordsTheFormatCannotHold)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    file.addrampage(3, std::string(16384, '\x07'));
    const std::string name = writefile("kept.tap", "old bytes");
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(form->savefile(name));
    EXPECT_EQ(readfile(name), "old bytes");
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    const std::string& question = recorded.sink.questions[0];
    EXPECT_EQ(question.rfind("Not all blocks could be saved!", 0), 0u);
    const int page = file.getblockcount() - 1;
    EXPECT_NE(question.find("[" + file.getblocknumbertext(page) + "] " + file.getblockname(page)),
              std::string::npos);
    recorded.sink.answers = {qa_yes};
    EXPECT_TRUE(form->savefile(name));
    EXPECT_EQ(readfile(name), threeprograms());

    recorded.sink.messages.clear();
    EXPECT_FALSE(form->savefile(folder.file("snapshot.z80")));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Could not save unsupported file format!");
}

// A format that can hold none of the blocks is refused with one message
// naming the formats that can; the file on disk stays as it was (was: an
// empty file written and success reported). A tape of tones alone holds no
// bytes and is content all the same (was: "Save without them?" asked, and
// Yes wrote a file of no bytes over the old one).
TEST_F(FileWindowTest, SavingToAFormatThatHoldsNoneOfTheBlocksIsRefused)
{
    struct Tcase {
        const char* file;
        std::string bytes;
        Tblockarray editable;  // a host that edits tones gives no bytes for them
        const char* canhold;
    };
    const Tcase cases[] = {
        {"hicolour.scr", std::string(12288, '\x3C'), {timexhicolorscreensblock}, "Screen files (*.scr)"},
        {"tones.tzx",
         std::string("ZXTape!\x1A\x01\x14", 10) + std::string("\x12\x78\x08\x64\x00", 5) +
             std::string("\x13\x02\x9B\x02\xDF\x02", 6),
         {tzxpuretone, tzxgenericpulses}, "(*.tzx)"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.file);
        Thost host;
        host.editable = c.editable;
        host.editor = c.editable.front() == timexhicolorscreensblock ? c.bytes : std::string();
        auto form = open(host, c.file, c.bytes);
        const std::string name = writefile("kept.tap", "old bytes");
        recorded.sink.messages.clear();
        recorded.sink.questions.clear();
        recorded.sink.answers = {qa_yes};
        EXPECT_FALSE(form->savefile(name));
        EXPECT_EQ(readfile(name), "old bytes");
        EXPECT_TRUE(recorded.sink.questions.empty());
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        const std::string& text = recorded.sink.messages[0].text;
        EXPECT_EQ(text.rfind("Nothing was saved: Simple tape files (*.tap;*.blk) cannot hold any of the blocks.", 0),
                  0u)
            << text;
        EXPECT_NE(text.find(c.canhold), std::string::npos) << text;
    }
}

TEST_F(FileWindowTest, SavingKeepsTheOldFilesPermissions)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const std::string name = writefile("mode.tap", "old");
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    ASSERT_TRUE(form->savefile(name));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Opening changes no mode either.
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    ASSERT_TRUE(form->openfile(name, true, false));
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A save cut short by a file-size limit (set in a child process, so the test
// program keeps its own) leaves the old file byte for byte and nothing beside.
TEST_F(FileWindowTest, AFailedSaveLeavesTheOldFileWhole)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const std::string old(5000, 'o');
    const std::string name = writefile("whole.tap", old);
    EXPECT_TRUE(runwithfilesizelimit(
        [&] {
            return !form->savefile(name) && recorded.sink.messages.size() == 1 &&
                   recorded.sink.messages[0].text ==
                       "Could not write file to disk (the file would be larger than the file-size limit allows)!";
        },
        16));
    EXPECT_EQ(readfile(name), old);
    EXPECT_EQ(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files).size(), 2);  // three.tap, whole.tap
}

TEST_F(FileWindowTest, ClosingAsksTheHost)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    int closes = 0;
    form->OnFileWindowClose = [&](QWidget* sender, Tcloseaction& action) {
        EXPECT_EQ(sender, form.get());
        ++closes;
        action = closes == 1 ? ca_none : ca_hide;
    };
    form->show();
    form->close();
    EXPECT_TRUE(form->isVisible());
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closes, 2);
}

TEST_F(FileWindowTest, CopyingASelectionThatHoldsTheEditedBlockCopiesTheEditorsBytes)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const int alpha = form->currentblock();
    host.editor = "edited alpha";
    form->spectrumfile().selectlistrange(alpha - 1, alpha);
    form->updateactions();
    form->EditCopyAction->trigger();
    EXPECT_EQ(form->spectrumfile().getblockdatastring(alpha), "edited alpha");
    TSpectrumFile pasted;
    ASSERT_TRUE(pasteblocksfromclipboard(pasted));
    ASSERT_EQ(pasted.getblockcount(), 2);
    EXPECT_EQ(pasted.getblockdatastring(1), "edited alpha");

    // An editor that cannot give its bytes back copies nothing.
    QApplication::clipboard()->clear();
    host.refuse = true;
    form->EditCopyAction->trigger();
    TSpectrumFile nothing;
    EXPECT_FALSE(pasteblocksfromclipboard(nothing));
}

TEST_F(FileWindowTest, MovingTheEditedBlockItselfKeepsItCurrent)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    const int beta = datarow(*form, 40000);
    form->gotoblock(beta);
    ASSERT_EQ(form->currentblock(), beta);
    host.editor = "edited beta";
    // Down past gamma's header, down past gamma's data, up past gamma's data.
    const struct {
        bool down;
        int current;
    } steps[] = {{true, beta + 1}, {true, beta + 2}, {false, beta + 1}};
    for (const auto& step : steps) {
        file.selectlistitem(form->currentblock());
        form->updateactions();
        (step.down ? form->MoveDownAction : form->MoveUpAction)->trigger();
        EXPECT_EQ(form->currentblock(), step.current);
    }
    const int now = form->currentblock();
    EXPECT_EQ(now, beta + 1);
    form->gotoblock(datarow(*form, 32768));
    EXPECT_EQ(file.getblockdatastring(now), "edited beta");
}

TEST_F(FileWindowTest, ExplodingAMetaBlockInFrontOfTheEditedBlockKeepsItCurrent)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    const int gamma = datarow(*form, 50000);
    form->gotoblock(gamma);
    host.editor = "edited gamma";

    // Alpha's two records packed into one meta block at the front.
    TSpectrumFile packed;
    packed.appendblocks(file, 0, 1);
    TMemoryStream stream;
    ASSERT_EQ(writemetafile(packed, stream, true, nullptr), meta_ok);
    TSpectrumFile meta;
    const int32_t length = int32_t(stream.size());
    meta.addblock(metablock, std::move(stream.bytes()), length, -1, false);
    int at = 0;
    file.insertblocks(meta, at, true, false, false);
    ASSERT_EQ(file.getblocktype(0), metablock);
    ASSERT_EQ(form->currentblock(), gamma + 1);
    file.selectlistitem(0);
    form->updateactions();
    ASSERT_TRUE(form->ExplodeAction->isEnabled());
    form->ExplodeAction->trigger();
    EXPECT_EQ(file.getblocktype(0), packed.getblocktype(0));
    EXPECT_EQ(file.getblockdatastring(1), packed.getblockdatastring(1));
    EXPECT_EQ(form->currentblock(), gamma + 2);
    form->gotoblock(0);
    EXPECT_EQ(file.getblockdatastring(gamma + 2), "edited gamma");
}
