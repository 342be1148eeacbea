// The file window driven as its host drives it, on the offscreen platform: a
// tape made in the test opens into the list, the current block travels to and
// from a recording host and stays with its record while others are deleted
// and moved, screens change type by their new size, and records are copied
// and dragged between two windows.
#include "blockwindows/composer/composerentries.h"
#include "filewindowfixture.h"
#include "model/filetypes.h"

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

// Mended: Modify opened the composer on the block the host edits, which
// Delete refused. Delete, Cut, Modify, Transform and Explode wait while the
// current block is among the records they would change; another selection
// offers each as its records allow.
TEST_F(FileWindowTest, TheCommandsThatReplaceRecordsWaitWhileTheCurrentBlockIsAmongThem)
{
    Thost host;
    host.editable.push_back(colouredcharmap);
    host.editable.push_back(metablock);
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    file.addblockparams(colouredcharmap, {std::string("c"), int64_t(1), int64_t(1)}, std::string(9, 'p'), 9, -1,
                        false);
    TSpectrumFile inner;
    inner.addblock(standardblock, std::string("abc"), 3, -1, false);
    std::string packed;
    ASSERT_EQ(metapacking().pack(inner, packed), 0);
    file.addblockparams(metablock, {std::string("m")}, packed, int32_t(packed.size()), -1, false);
    const int alpha = datarow(*form, 32768), gamma = datarow(*form, 50000);
    const int charmap = file.getblockcount() - 2, meta = file.getblockcount() - 1;
    ASSERT_EQ(form->currentblock(), alpha);

    struct Tcase {
        const char* what;
        int current, first, last;
        bool delete_, transform, explode;
    };
    const Tcase cases[] = {
        {"the current data block", alpha, alpha, alpha, false, false, false},
        {"its header and the current data block", alpha, alpha - 1, alpha, false, false, false},
        {"another data block", alpha, gamma, gamma, true, false, false},
        {"a header alone, its data current", alpha, alpha - 1, alpha - 1, true, false, false},
        {"a char map", alpha, charmap, charmap, true, true, false},
        {"the current char map", charmap, charmap, charmap, false, false, false},
        {"a meta block", alpha, meta, meta, true, false, true},
        {"the current meta block", meta, meta, meta, false, false, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        form->setcurrentblock(c.current);
        ASSERT_EQ(form->currentblock(), c.current);
        file.selectlistrange(c.first, c.last);
        form->updateactions();
        const bool currentin = c.current >= c.first && c.current <= c.last;
        EXPECT_EQ(form->DeleteAction->isEnabled(), c.delete_);
        EXPECT_EQ(form->EditCutAction->isEnabled(), c.delete_);
        EXPECT_TRUE(form->EditCopyAction->isEnabled());
        EXPECT_EQ(form->TransformAction->isEnabled(), c.transform);
        EXPECT_EQ(form->ExplodeAction->isEnabled(), c.explode);
        // Modify as the composer can rebuild the block, and never the current one.
        EXPECT_EQ(form->ModifyAction->isEnabled(), !currentin && caneditdatablock(file));
        if (currentin) {
            // Nor when asked for all the same.
            int shown = 0;
            TScopedModalHandler handler([&shown](QDialog& dialog) {
                ++shown;
                dialog.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            });
            const std::vector<std::string> before = records(file);
            form->ModifyActionExecute();
            form->ExplodeActionExecute();
            form->TransformActionExecute();
            EXPECT_EQ(shown, 0);
            EXPECT_EQ(records(file), before);
        }
    }
    // The data blocks and the header alone are blocks Modify rebuilds.
    file.selectlistitem(gamma);
    form->setcurrentblock(alpha);
    form->updateactions();
    EXPECT_TRUE(form->ModifyAction->isEnabled());
    file.selectlistitem(alpha - 1);
    form->updateactions();
    EXPECT_TRUE(form->ModifyAction->isEnabled());
}

// Mended: Modify was greyed without a word for a block loaded with a value
// beyond a row of the composer (a program's LINE of 20000), and for the
// block the host edits. Greyed, its hint says why, naming the row; offered,
// it says what it does.
TEST_F(FileWindowTest, AGreyedModifySaysWhy)
{
    Thost host;
    auto form = open(host, "line.tap",
                     tapheader(0, "prog", 3, 20000, 3) + tapblock(255, "abc") + threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    int program = 0;
    while (program < file.getblockcount() && file.getblocktype(program) != tapeprogramlineheader)
        ++program;
    ASSERT_LT(program, file.getblockcount());
    const std::string plain = "modifies the selected datablock";
    file.selectlistitem(program);
    form->updateactions();
    EXPECT_FALSE(form->ModifyAction->isEnabled());
    const std::string hint = form->ModifyAction->toolTip().toStdString();
    EXPECT_EQ(hint, plain + "\nThe value of \"autostart line\" must be a number from 0 to 9999, not \"20000\"!");
    EXPECT_EQ(form->ModifyAction->statusTip(), form->ModifyAction->toolTip());
    // The block the host edits.
    file.selectlistitem(form->currentblock());
    form->updateactions();
    EXPECT_FALSE(form->ModifyAction->isEnabled());
    EXPECT_NE(form->ModifyAction->toolTip().toStdString().find("The editor shows this block"), std::string::npos);
    // A block it rebuilds.
    file.selectlistitem(datarow(*form, 50000));
    form->updateactions();
    EXPECT_TRUE(form->ModifyAction->isEnabled());
    EXPECT_EQ(form->ModifyAction->toolTip().toStdString(), plain);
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
        {std::string("\xFF\xFF\xFF\xFF", 4), damagedclipboardtext},          // a negative size
        {std::string("\x10\0\0\0abc", 7), damagedclipboardtext},            // more than the block holds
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
        {screensblock, 6912, false, 6976, ft_scr, screensblock, 6912, true},
        {screensblock, 6912, true, 6912, ft_scr, screensblock, 6912, false},
        {screensblock, 6912, true, 6976, ft_scr, screensblock, 6912, true},
        {screensblock, 6912, false, 12288, ft_scr, timexhicolorscreensblock, 12288, false},
        {screensblock, 6912, false, 12288, ft_mlt, mltscreensblock, 12288, false},
        {screensblock, 6912, false, 6144, ft_scr, pixelsscreenblock, 6144, false},
        {pixelsscreenblock, 6144, false, 6912, ft_scr, screensblock, 6912, false},
        {timexhicolorscreensblock, 12288, false, 6912, ft_scr, screensblock, 6912, false},
        {mltscreensblock, 12288, false, 12352, ft_scr, timexhicolorscreensblock, 12288, true},
        // A screen that carries its palette inside its own data has no
        // record after it to replace or remove: the record there stays.
        {screensblock, 6976, false, 6912, ft_scr, screensblock, 6912, false},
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
