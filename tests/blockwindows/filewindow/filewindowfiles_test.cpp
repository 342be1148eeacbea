// The file window's files: a file without an editable block is offered one
// with its header, a file that cannot be opened or fails to load says why, a
// long load shows its progress, and saving writes files our readers read
// back, asks before dropping records, and never harms the old file when it
// fails; the edited block stays current while the records around it move.
#include "filewindowfixture.h"
#include "../../formats/snapshots/snapshotcorpus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <functional>
#include <memory>

#include <sys/sysmacros.h>
#include <unistd.h>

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
    recorded.sink.answers = {qa_cancel};
    EXPECT_FALSE(form.openfile(writefile("headers.tap", headers), true, false));
    EXPECT_EQ(form.spectrumfile().getblockcount(), 0);
    EXPECT_EQ(form.currentblock(), -1);
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "The file does not contain compatible blocks for editing.\r\n"
                                          "Do you want to add an empty compatible datablock?");
    // Mended: it offered Yes and No.
    EXPECT_EQ(recorded.sink.buttons[0], qb_yescancel);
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

// A file that does not load says which file and why, in its reader's own
// words where the reader has them, and leaves the list shown before as it was. Mended: these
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
        // Was the kind alone ("it is damaged, or it is not one of the KGB
        // snapshot files."): the readers now say what is wrong.
        {"short.zx", std::string(1000, '\0'), "Unexpected end of file!"},
        {"short.prg", std::string(100, '\0'), "Unexpected end of file!"},
        {"stack.prg", stack,
         "Invalid stack pointer: R, F, A and PC lie on the stack, which must be in the RAM (SP 4000h to FFF8h)!"},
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
    // A reader that says why itself gives the reason, in the same one box
    // (mended: its words stood alone, naming no file): a TAP file cut short.
    recorded.sink.messages.clear();
    const std::string cut = writefile("cut.tap", threeprograms().substr(0, 30));
    EXPECT_FALSE(form->openfile(cut, true, false));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + cut + "\" could not be read: Invalid block length!");
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
}

// A load that runs past the delay shows its bar and stop button under the
// list of the window shown; the button (clicked as the window system
// delivers a click, or pressed by code), Escape or a close asked for through
// the window system breaks it off and the list shown before stays, and the
// window with it; a close the program asks for is refused. Under the delay
// nothing shows.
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
    for (const std::string how : {"click", "stop button", "Escape", "window system close"}) {
        SCOPED_TRACE(how);
        bool shown = false;
        bool closed = true;
        const TWhenShown clicking(stop, [&] {
            shown = !bar->isHidden() && !stop->isHidden();
            closed = form->close();
            if (how == "Escape")
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else if (how == "window system close")
                form->windowHandle()->close();
            else if (how == "stop button")
                stop->click();
            else  // Mended: a click reached the window first, which the load held back.
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  stop->mapTo(form.get(), stop->rect().center()));
        });
        EXPECT_FALSE(form->openfile(longfile, true, false));
        EXPECT_TRUE(shown);
        EXPECT_FALSE(closed);
        EXPECT_TRUE(form->isVisible());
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

// A load that runs past the delay and ends in its reader's message: the box
// comes once the bar is gone, over the window that asked, and a click
// answers it; the list shown before stays and the window takes input again.
TEST_F(FileWindowTest, AMessageThatEndsALongLoadIsAnsweredOnceTheBarIsGone)
{
    // Mended: the box showed while the load held input back; nothing could
    // answer it and the program had to be killed.
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    form->show();
    const std::vector<std::string> before = records(form->spectrumfile());
    auto* bar = form->findChild<QProgressBar*>("LoadProgressBar");
    ASSERT_NE(bar, nullptr);
    std::string cut;
    for (int i = 0; i < 300; ++i)
        cut += tapcode("part", 32768, std::string("\x3E\x01\xC9", 3));
    cut += tapblock(255, "cut short").substr(0, 6);
    form->setloadprogressdelay(0);
    TAnsweredBoxes boxes;
    bool barshown = false;
    boxes.OnShown = [&](QMessageBox&) { barshown = !bar->isHidden(); };
    bool polled = false;
    QTimer::singleShot(0, form.get(), [&] { polled = true; });
    const std::string cutfile = writefile("cut.tap", cut);
    {
        const TMessageAsker asking(form.get());
        EXPECT_FALSE(form->openfile(cutfile, true, false));
    }
    EXPECT_TRUE(polled);  // the load ran under its bar
    ASSERT_EQ(boxes.boxes.size(), 1u);
    boxes.expectanswered(0, "File \"" + cutfile + "\" could not be read: Invalid block length!", form.get());
    EXPECT_FALSE(barshown);
    EXPECT_EQ(records(form->spectrumfile()), before);
    // Input reaches the window again.
    QTreeView* view = form->findChild<QTreeView*>("fileListView");
    ASSERT_NE(view, nullptr);
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);

    // A question that cannot wait (asked meanwhile by whatever the load let
    // through) takes the bar down first; what was said before it comes
    // first, and the load goes on after the answer.
    std::string longtape;
    for (int i = 0; i < 3000; ++i)
        longtape += tapcode("part", 32768, std::string("\x3E\x01\xC9", 3));
    boxes.answers = {QMessageBox::Ok, QMessageBox::No};
    QTimer::singleShot(0, form.get(), [&] {
        showmessage("said first", mk_information);
        EXPECT_EQ(askquestion("Go on?", qb_yesno, qa_yes), qa_no);
    });
    EXPECT_TRUE(form->openfile(writefile("long.tap", longtape), true, false));
    ASSERT_EQ(boxes.boxes.size(), 3u);
    boxes.expectanswered(1, "said first", form.get());
    boxes.expectanswered(2, "Go on?", form.get());
    EXPECT_FALSE(barshown);
    EXPECT_GE(form->spectrumfile().getblockcount(), 6000);
}

// The records of a meta block are exploded after the load under the load's
// record limit: a file of one meta block holding more records than the limit
// is refused as a file that makes too many blocks, and the explode command
// refuses such a block of a document with the same limit.
TEST_F(FileWindowTest, AMetaBlockOfTooManyRecordsIsNotExploded)
{
    // Mended: one meta block of 1.8 million records loaded as three records,
    // then exploded into all of them: 5.7 s and 845 MB with no way to stop.
    const auto metafile = [](uint32_t records) {
        const std::string packed = floodfiles::metaflood(records, true);
        TSpectrumFile outer;
        outer.addblock(standardblock, "abc", 3, -1, false);
        outer.addblockparams(metablock, {std::string("m")}, packed, int32_t(packed.size()), -1, false);
        std::string bytes;
        EXPECT_EQ(metapacking().pack(outer, bytes), 0);
        return bytes;
    };
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    const std::vector<std::string> before = records(form->spectrumfile());
    const int limit = TSpectrumFile::defaultloadrecordlimit;
    const std::string many = writefile("many.vrm", metafile(uint32_t(limit) + 1));
    EXPECT_FALSE(form->openfile(many, true, false));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + many +
                                                  "\" could not be read: The file makes more than 250000 blocks: it "
                                                  "is damaged and is not opened.");
    EXPECT_EQ(records(form->spectrumfile()), before);

    // Kept packed (TZX groups packed), the block is refused by the command.
    recorded.sink.messages.clear();
    ASSERT_TRUE(form->openfile(writefile("some.vrm", metafile(12)), true, true));
    TSpectrumFile& file = form->spectrumfile();
    const int meta = file.findblocktype(metablock, true);
    ASSERT_GE(meta, 0);
    file.setloadrecordlimit(10);
    const std::vector<std::string> packed = records(file);
    file.selectlistitem(meta);
    form->ExplodeActionExecute();
    EXPECT_EQ(records(file), packed);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "The block holds more than 10 blocks: it is not exploded.");
    file.setloadrecordlimit(20);
    form->ExplodeActionExecute();
    EXPECT_EQ(file.getblockcount(), int(packed.size()) + 11);
    EXPECT_EQ(recorded.sink.messages.size(), 1u);
}

namespace {

// The bytes of the block clipboard holding n one-byte records, each a group
// of its own, as another program may leave them.
QMimeData* clipboardofrecords(uint32_t n)
{
    const std::string block = floodfiles::clipboardflood(n);
    auto* data = new QMimeData;
    data->setData(blockclipboardmimetype(), QByteArray(block.data(), qsizetype(block.size())));
    return data;
}

// A long paste into a shown window: the bar and stop of its display, and
// 5,000 records put on the clipboard and read already, for the insert alone.
struct Tlongpaste {
    QToolButton* stop = nullptr;
    QProgressBar* bar = nullptr;
    TSpectrumFile pasted;
};
void preparelongpaste(Tfilelistform& form, Tlongpaste& p)
{
    form.show();
    p.stop = form.findChild<QToolButton*>("LoadStopButton");
    p.bar = form.findChild<QProgressBar*>("LoadProgressBar");
    ASSERT_TRUE(p.stop && p.bar);
    QApplication::clipboard()->setMimeData(clipboardofrecords(5000));
    ASSERT_EQ(form.readpastedrecords(QApplication::clipboard()->mimeData(), p.pasted), cb_ok);
    ASSERT_EQ(p.pasted.getblockcount(), 5000);
}

} // namespace

// Records pasted or dropped come in as a load's records do: past the record
// limit (the list and what comes in together) they are refused with a
// message naming the limit, and the list, the current block and the host
// stay as they were; up to it they go in, before the group of the row they
// go to.
TEST_F(FileWindowTest, APasteOrDropPastTheRecordLimitIsRefused)
{
    // Mended: 1.8 million records from another program's clipboard pasted
    // in two minutes and 1.6 GB, without a word or a way to stop.
    constexpr int limit = 20;
    struct Row {
        const char* what;
        bool drop;
        int room;  // records the limit leaves, less those pasted
    };
    const Row rows[] = {
        {"paste, one record too many", false, -1},
        {"drop, one record too many", true, -1},
        {"paste, as many as there is room for", false, 0},
        {"drop, as many as there is room for", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Thost host;
        auto form = open(host, "three.tap", threeprograms());
        TSpectrumFile& file = form->spectrumfile();
        file.setloadrecordlimit(limit);
        const std::vector<std::string> before = records(file);
        const int held = file.getblockcount(), current = form->currentblock(), notes = host.modifiednotes;
        const int pasted = limit - held - row.room;
        recorded.sink.messages.clear();
        std::unique_ptr<QMimeData> data(clipboardofrecords(uint32_t(pasted)));
        if (row.drop) {
            TFileListModel& model = *form->listmodel();
            EXPECT_EQ(model.dropMimeData(data.get(), Qt::CopyAction, -1, -1, model.index(1, 0)), row.room >= 0);
        } else {
            QApplication::clipboard()->setMimeData(data.release());
            file.selectlistitem(1);
            form->EditPasteActionExecute();
        }
        if (row.room < 0) {
            EXPECT_EQ(records(file), before);
            EXPECT_EQ(form->currentblock(), current);
            EXPECT_EQ(host.modifiednotes, notes);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text,
                      "The list would hold more than 20 blocks: the blocks are not inserted.");
            EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
        } else {
            ASSERT_EQ(file.getblockcount(), limit);
            EXPECT_EQ(file.getblocktype(1), fragmentblock);
            // The edited block is the same record, further down.
            EXPECT_EQ(form->currentblock(), current + pasted);
            EXPECT_EQ(file.getblockdatastring(current + pasted), std::string("\x3E\x01\xC9", 3));
            EXPECT_EQ(host.modifiednotes, notes + 1);
            EXPECT_TRUE(recorded.sink.messages.empty());
        }
    }
}

// A paste that runs past the delay shows the load's bar and stop button
// under the list, from the clipboard's first byte to the last record in;
// the stop (a click on it, or Escape) breaks the paste off, while the
// clipboard is read or while its records go into the list, and the list
// stays as it was, without a word.
TEST_F(FileWindowTest, ALongPasteShowsItsProgressAndCanBeBrokenOffUpToItsLastRecord)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    const std::vector<std::string> before = records(file);
    const int notes = host.modifiednotes;
    Tlongpaste p;
    preparelongpaste(*form, p);
    ASSERT_FALSE(HasFatalFailure());
    QToolButton* stop = p.stop;
    QProgressBar* bar = p.bar;
    const TSpectrumFile& pasted = p.pasted;
    struct Row {
        const char* when;
        std::function<bool()> paste;
    };
    const Row rows[] = {
        {"while the clipboard is read",
         [&] {
             form->EditPasteActionExecute();
             return file.getblockcount() != int(before.size());
         }},
        {"while the records go in", [&] { return form->insertpastedrecords(pasted, 2); }},
    };
    form->setloadprogressdelay(0);
    for (const Row& row : rows)
        for (const std::string how : {"click", "Escape"}) {
            SCOPED_TRACE(std::string(row.when) + ", " + how);
            bool shown = false;
            const TWhenShown clicking(stop, [&] {
                shown = !bar->isHidden() && !stop->isHidden();
                if (how == "Escape")
                    QTest::keyClick(form.get(), Qt::Key_Escape);
                else
                    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      stop->mapTo(form.get(), stop->rect().center()));
            });
            file.selectlistitem(2);
            EXPECT_FALSE(row.paste());
            EXPECT_TRUE(shown);
            EXPECT_EQ(records(file), before);
            EXPECT_EQ(host.modifiednotes, notes);
            EXPECT_TRUE(bar->isHidden());
            EXPECT_TRUE(recorded.sink.messages.empty());
        }
    // Not stopped, each goes in whole, and the host hears of it once.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        const int count = file.getblockcount(), heard = host.modifiednotes;
        file.selectlistitem(2);
        EXPECT_TRUE(row.paste());
        EXPECT_EQ(file.getblockcount(), count + 5000);
        EXPECT_EQ(host.modifiednotes, heard + 1);
    }
}

// The insert's last look at the display comes once every record is copied
// and before any goes in: the stop leaves the screen first, then what was
// clicked while it showed is judged, so a click on it in the last stretch
// still breaks the paste off with the list as it was. Past that look the
// bar stays up alone (no stop that would not be taken) while the list is
// redrawn and the host told. Mended: a stop at 75% of a long paste was not
// taken, the list's redraw and the host's note ran with a dead stop and
// then with no display at all.
TEST_F(FileWindowTest, AStopClickedInThePastesLastStretchIsTakenAndPastItTheStopIsGone)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    const std::vector<std::string> before = records(file);
    Tlongpaste p;
    preparelongpaste(*form, p);
    ASSERT_FALSE(HasFatalFailure());
    QToolButton* stop = p.stop;
    QProgressBar* bar = p.bar;
    form->setloadprogressdelay(0);
    // The last look shows the full bar first: the click is made then, while
    // the stop still shows, and waits in the queue as a user's would.
    const auto clickatfull = [&](int value) {
        if (value != bar->maximum() || stop->isHidden())
            return;
        const QPoint at = stop->mapTo(form.get(), stop->rect().center());
        const QPointF global = form->mapToGlobal(QPointF(at));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(form->windowHandle(),
                                        new QMouseEvent(type, QPointF(at), global, Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                         : Qt::NoButton,
                                                        Qt::NoModifier));
    };
    {
        SCOPED_TRACE("clicked as the last records are looked at");
        const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, clickatfull);
        file.selectlistitem(2);
        EXPECT_FALSE(form->insertpastedrecords(p.pasted, 2));
        QObject::disconnect(watch);
        EXPECT_EQ(records(file), before);
        EXPECT_EQ(host.modifiednotes, 0);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(stop->isHidden());
    }
    {
        SCOPED_TRACE("not clicked: the rest of the run under the bar alone");
        bool baralone = false;
        form->OnFileModified = [&](bool) {
            ++host.modifiednotes;
            baralone = !bar->isHidden() && stop->isHidden();
        };
        file.selectlistitem(2);
        EXPECT_TRUE(form->insertpastedrecords(p.pasted, 2));
        EXPECT_EQ(file.getblockcount(), int(before.size()) + 5000);
        EXPECT_EQ(host.modifiednotes, 1);
        EXPECT_TRUE(baralone);
        EXPECT_TRUE(bar->isHidden());
        // A click where the stop stood, once the run is over, changes nothing.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          stop->mapTo(form.get(), stop->rect().center()));
        EXPECT_EQ(file.getblockcount(), int(before.size()) + 5000);
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
}

namespace {

// Press and release of the left button at a point of the window, left in the
// queue as the window system leaves a click the program has not yet taken.
void queueclick(QWidget& window, const QPoint& at)
{
    const QPointF global = window.mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(window.windowHandle(),
                                    new QMouseEvent(type, QPointF(at), global, Qt::LeftButton,
                                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                    Qt::NoModifier));
}

} // namespace

// A click counts only where the stop stood when it was made: one made
// where the stop comes to stand, before it shows, waits for the run and is
// then dropped, while Escape made before still breaks the run off, and a
// click made once the stop shows is taken. Mended: a click made 0.6 s into
// a paste, where the stop showed at 1 s, stopped the paste once it showed.
TEST_F(FileWindowTest, AClickMadeWhereTheStopComesToStandBeforeItShowsIsNoStop)
{
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    TSpectrumFile& file = form->spectrumfile();
    Tlongpaste p;
    preparelongpaste(*form, p);
    ASSERT_FALSE(HasFatalFailure());
    form->setloadprogressdelay(0);
    // Where the stop stands while it shows.
    QPoint place;
    {
        const TWhenShown finding(p.stop, [&] { place = p.stop->mapTo(form.get(), p.stop->rect().center()); });
        file.selectlistitem(2);
        ASSERT_TRUE(form->insertpastedrecords(p.pasted, 2));
        ASSERT_FALSE(place.isNull());
    }
    struct Row {
        const char* what;
        std::function<void()> before;  // input made before the run
        bool onshown;                  // a click made once the stop shows
        bool stopped;
    };
    const Row rows[] = {
        {"a click where the stop comes to stand, made before it shows", [&] { queueclick(*form, place); }, false,
         false},
        {"Escape made before the stop shows",
         [&] {
             QCoreApplication::postEvent(form->windowHandle(),
                                         new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         },
         false, true},
        {"a click made once the stop shows", [] {}, true, true},
        {"a click made before and another once the stop shows", [&] { queueclick(*form, place); }, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> before = records(file);
        const int notes = host.modifiednotes;
        std::unique_ptr<TWhenShown> clicking;
        if (row.onshown)
            clicking = std::make_unique<TWhenShown>(p.stop, [&] { queueclick(*form, place); });
        row.before();
        file.selectlistitem(2);
        EXPECT_EQ(form->insertpastedrecords(p.pasted, 2), !row.stopped);
        if (row.stopped) {
            EXPECT_EQ(records(file), before);
            EXPECT_EQ(host.modifiednotes, notes);
        } else {
            EXPECT_EQ(file.getblockcount(), int(before.size()) + 5000);
            EXPECT_EQ(host.modifiednotes, notes + 1);
        }
        EXPECT_TRUE(p.bar->isHidden());
        EXPECT_TRUE(p.stop->isHidden());
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
}

// An explode of a meta block runs as a paste does: its stop shows while its
// records are read and go in, and is taken there; the insert's last look
// takes a click made while the stop still showed; past it the stop is gone
// and the list is redrawn and the host told under the bar alone. Mended: a
// meta block of 249,990 records showed its stop for 10 s, but took input
// only for the first 3: four clicks of five on the stop were dropped.
TEST_F(FileWindowTest, AnExplodesStopIsTakenWhileItShowsAndGoesBeforeTheRedraw)
{
    constexpr int count = 5000;
    // A block to edit and the meta block, kept packed as it is opened.
    const std::string packed = floodfiles::metaflood(count, true);
    TSpectrumFile outer;
    outer.addblock(standardblock, "abc", 3, -1, false);
    outer.addblockparams(metablock, {std::string("m")}, packed, int32_t(packed.size()), -1, false);
    std::string bytes;
    ASSERT_EQ(metapacking().pack(outer, bytes), 0);
    Thost host;
    auto form = open(host, "three.tap", threeprograms());
    ASSERT_TRUE(form->openfile(writefile("meta.vrm", bytes), true, true));
    form->show();
    TSpectrumFile& file = form->spectrumfile();
    const int meta = file.findblocktype(metablock, true);
    ASSERT_GE(meta, 0);
    const std::vector<std::string> before = records(file);
    const int notes = host.modifiednotes;
    auto* stop = form->findChild<QToolButton*>("LoadStopButton");
    auto* bar = form->findChild<QProgressBar*>("LoadProgressBar");
    ASSERT_TRUE(stop && bar);
    form->setloadprogressdelay(0);
    const auto stopcentre = [&] { return stop->mapTo(form.get(), stop->rect().center()); };
    // Clicked as the window system delivers a click, at the first look.
    const auto clickstop = [&] {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, stopcentre());
    };
    // The insert's last look: its range is the records, its value all of
    // them. The click is made while the stop shows and waits in the queue.
    const auto clickatlastlook = [&](int value) {
        if (value == count && bar->maximum() == count && !stop->isHidden())
            queueclick(*form, stopcentre());
    };
    struct Row {
        const char* when;
        bool atlastlook;
    };
    for (const Row& row : {Row{"while the records are read", false}, Row{"at the insert's last look", true}}) {
        SCOPED_TRACE(row.when);
        std::unique_ptr<TWhenShown> clicking;
        QMetaObject::Connection watch;
        if (row.atlastlook)
            watch = QObject::connect(bar, &QProgressBar::valueChanged, clickatlastlook);
        else
            clicking = std::make_unique<TWhenShown>(stop, clickstop);
        file.selectlistitem(meta);
        form->ExplodeActionExecute();
        QObject::disconnect(watch);
        EXPECT_EQ(records(file), before);
        EXPECT_EQ(host.modifiednotes, notes);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(stop->isHidden());
    }
    {
        SCOPED_TRACE("not clicked: the rest of the run under the bar alone");
        bool baralone = false;
        form->OnFileModified = [&](bool) {
            ++host.modifiednotes;
            baralone = !bar->isHidden() && stop->isHidden();
        };
        file.selectlistitem(meta);
        form->ExplodeActionExecute();
        EXPECT_EQ(file.getblockcount(), int(before.size()) - 1 + count);
        EXPECT_EQ(file.findblocktype(metablock, true), -1);
        EXPECT_EQ(host.modifiednotes, notes + 1);
        EXPECT_TRUE(baralone);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(stop->isHidden());
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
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
        // A meta file keeps the file type record of the file it was saved
        // from after its own file records, so its records are numbered on
        // from one more record.
        const bool storespause = std::string(extension) == "tzx";
        const bool meta = std::string(extension) == "vrm";
        const std::vector<int> cleared = storespause ? std::vector<int>{brf_pause}
                                         : meta      ? std::vector<int>{brf_number}
                                                     : std::vector<int>{};
        EXPECT_EQ(datarecords(reread->spectrumfile(), cleared), datarecords(form->spectrumfile(), cleared));
        EXPECT_EQ(reread->spectrumfile().getblockdatastring(datarow(*reread, 32768)), "changed");
    }
}

// The snapshot and PZX writers write through the one save like every
// other: a name that is a named pipe, a device node or a link to one keeps
// its kind, nothing is written into it, and the save says what the name is.
TEST_F(FileWindowTest, SnapshotAndPzxSavesOntoAPipeADeviceOrALinkToOneKeepThem)
{
    for (const char* extension : {"sna", "pzx"}) {
        const std::string e = extension;
        ASSERT_EQ(::mkfifo(folder.file("pipe." + e).c_str(), 0600), 0);
        ASSERT_EQ(::symlink(("pipe." + e).c_str(), folder.file("link." + e).c_str()), 0);
        if (::mknod(folder.file("null." + e).c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            std::cout << "[ SKIPPED  ] the device node: mknod is not permitted here\n";
    }
    struct Tdocument {
        const char* extension;
        const char* opened;
        std::string bytes;
    };
    const Tdocument documents[] = {
        {"sna", "a.z80", snapshotfixtures::seededsnapshot(snapshotfixtures::sk_z80v1, 31)},
        {"pzx", "three.tap", threeprograms()},
    };
    for (const Tdocument& document : documents) {
        const std::string e = document.extension;
        const struct {
            std::string name;
            mode_t kind;
            const char* why;
        } targets[] = {
            {"pipe." + e, S_IFIFO, "the name is a named pipe (FIFO), not a file"},
            {"link." + e, S_IFLNK, "the name is a symbolic link to a named pipe (FIFO), not to a file"},
            {"null." + e, S_IFCHR, "the name is a device, not a file"},
        };
        Thost host;
        auto form = open(host, document.opened, document.bytes);
        for (const auto& target : targets) {
            const std::string name = folder.file(target.name);
            struct stat before {};
            if (::lstat(name.c_str(), &before) != 0)
                continue; // no device node here
            SCOPED_TRACE(target.name);
            recorded.sink.messages.clear();
            EXPECT_FALSE(form->savefile(name));
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, std::string("Could not write file to disk (") + target.why + ")!");
            struct stat after {};
            ASSERT_EQ(::lstat(name.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, target.kind);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
        }
        // The same document saves under a free name.
        ASSERT_TRUE(form->savefile(folder.file("saved." + e)));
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
    EXPECT_NE(question.find(file.getblocklabel(page)),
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
    TSpectrumFile target, pasted;
    ASSERT_EQ(pasteblocksfromclipboard(target, pasted), cb_ok);
    ASSERT_EQ(pasted.getblockcount(), 2);
    EXPECT_EQ(pasted.getblockdatastring(1), "edited alpha");

    // An editor that cannot give its bytes back copies nothing.
    QApplication::clipboard()->clear();
    host.refuse = true;
    form->EditCopyAction->trigger();
    TSpectrumFile nothing;
    EXPECT_NE(pasteblocksfromclipboard(target, nothing), cb_ok);
    EXPECT_EQ(nothing.getblockcount(), 0);
}

// Blocks on the clipboard whose size field does not fit their bytes (cut
// short, a size past them, too short for a size) were refused without a
// word: each paste now says why nothing was pasted, and a foreign
// clipboard still says nothing.
TEST_F(FileWindowTest, DamagedBlocksOnTheClipboardAreRefusedWithAWord)
{
    const std::string sound = floodfiles::clipboardflood(3);
    const struct {
        const char* what;
        std::string block;
    } rows[] = {
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"a size past the bytes", std::string("\xFF\xFF\x00\x00", 4) + sound.substr(4)},
        {"too short for a size", std::string("\x01\x00", 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QMimeData data;
        data.setData(blockclipboardmimetype(), QByteArray(row.block.data(), qsizetype(row.block.size())));
        TSpectrumFile target, records;
        recorded.sink.messages.clear();
        EXPECT_NE(readblockmimedata(&data, target, records), cb_ok);
        EXPECT_EQ(records.getblockcount(), 0);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, damagedclipboardtext);
    }
    QMimeData text;
    text.setText("not blocks");
    TSpectrumFile target, records;
    recorded.sink.messages.clear();
    EXPECT_EQ(readblockmimedata(&text, target, records), cb_nosize);
    EXPECT_TRUE(recorded.sink.messages.empty());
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
