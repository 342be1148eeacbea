// The main window as the file window's host, driven as a user drives it on
// the offscreen platform: a tape named on the command line opens into the
// file window, the grid edits its code blocks one at a time and the edits go
// back into the right record whatever happens to the records above it, the
// document is saved in the format its name asks for, a failed save harms
// nothing, and a calling program's block is accepted and returned.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "controls/modalrun.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"
#include "platform/saferegistry.h"
#include "platform/system.h"
#include "shell/mainform.h"
#include "shell/progressbarform.h"
#include "shell/sourcegridmodel.h"
#include "shell/sourcegridview.h"
#include "mainformfixture.h"
#include "support/helprecorder.h"
#include "support/messageboxes.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"
#include "uibase/apphelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>


#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const std::string alphacode("\x3E\x01\xC9", 3);        // ld a,1 : ret
const std::string betacode("\x3E\x02\x00\xC9", 4);     // ld a,2 : nop : ret
const std::string gammacode("\x3E\x03\x00\x00\xC9", 5); // ld a,3 : nop : nop : ret

std::string threeprograms()
{
    return tapcode("alpha", 32768, alphacode) + tapcode("beta", 40000, betacode) + tapcode("gamma", 50000, gammacode);
}

// The program's progress window, installed for the life of the object as
// the program installs it.
struct Tinstalledprogress {
    TProgressbarForm form;
    TProgress* previous = installprogress(&form);
    ~Tinstalledprogress() { installprogress(previous); }
};

class FileWindowHostTest : public TMainformFixture {
protected:
    static const TSpectrumFile& document(Tmainform& form) { return form.filewindow()->spectrumfile(); }
    // The row of the data record at the address.
    static int datarow(Tmainform& form, int32_t address)
    {
        const TSpectrumFile& f = document(form);
        for (int i = 0; i < f.getblockcount(); ++i)
            if (f.getblockdata(i) && f.getblockaddress(i, false) == address)
                return i;
        return -1;
    }
    // A double click on the row, as the user changes the current block.
    static void doubleclick(Tmainform& form, int row)
    {
        QTreeView* view = form.filewindow()->findChild<QTreeView*>("fileListView");
        ASSERT_NE(view, nullptr);
        emit view->doubleClicked(view->model()->index(row, 0));
    }
};

} // namespace

TEST_F(FileWindowHostTest, ATapOnTheCommandLineShowsTheFileWindowWithItsBlocks)
{
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    Tfilelistform* window = form->findChild<Tfilelistform*>("filelistform");
    ASSERT_EQ(window, form->filewindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(form->ShowFileAction->isEnabled());
    EXPECT_TRUE(form->ShowFileAction->isChecked());
    EXPECT_EQ(form->filelistmode(), 1);
    EXPECT_EQ(form->documentname(), tap);
    EXPECT_EQ(form->getfiletypeofdocument(), ft_tap);
    EXPECT_EQ(form->findChild<QLabel*>("FileTypeInfoLabel")->text(), "*.tap-file");
    EXPECT_NE(form->windowTitle().indexOf("three.tap"), -1);
    EXPECT_EQ(form->lastusedfiles().front(), tap);
    EXPECT_FALSE(form->modified());

    // The list shows every record; the first code block is in the grid.
    QTreeView* view = window->findChild<QTreeView*>("fileListView");
    EXPECT_EQ(view->model()->rowCount(), document(*form).getblockcount());
    EXPECT_EQ(view->model()->rowCount(), 8);
    EXPECT_EQ(window->currentblock(), datarow(*form, 32768));
    EXPECT_EQ(form->model().allbytes(), alphacode);
    EXPECT_EQ(form->model().cell(1, sc_commands), "BLOCKSTART 32768");
    EXPECT_TRUE(recorded.sink.messages.empty());
}

TEST_F(FileWindowHostTest, EditedCodeGoesBackIntoItsRecordAfterRecordsAboveItWereDeletedAndMoved)
{
    auto form = start({writefile("three.tap", threeprograms())});
    Tfilelistform& window = *form->filewindow();
    TSpectrumFile& file = window.spectrumfile();

    doubleclick(*form, datarow(*form, 50000));
    EXPECT_EQ(form->model().allbytes(), gammacode);
    const int line = gridline(*form, "LD A,3");
    ASSERT_GT(line, 0);
    EXPECT_TRUE(form->model().validatecell(line, sc_commands, "ld a,7"));
    EXPECT_TRUE(form->modified());

    // Alpha's header and data are deleted, beta's moved below gamma's.
    file.selectlistrange(datarow(*form, 32768) - 1, datarow(*form, 32768));
    window.updateactions();
    window.DeleteAction->trigger();
    ASSERT_EQ(datarow(*form, 32768), -1);
    const int beta = datarow(*form, 40000);
    file.setblocknumber(beta, file.getblocknumber(beta - 1));
    const int gamma = datarow(*form, 50000);
    file.setblocknumber(gamma, file.getblocknumber(gamma - 1));
    file.selectlistrange(beta - 1, beta);
    window.updateactions();
    window.MoveDownAction->trigger();
    ASSERT_LT(datarow(*form, 50000), datarow(*form, 40000));

    // Switching to beta assembles the grid into gamma's record.
    doubleclick(*form, datarow(*form, 40000));
    EXPECT_EQ(window.currentblock(), datarow(*form, 40000));
    EXPECT_EQ(file.getblockdatastring(datarow(*form, 50000)), std::string("\x3E\x07\x00\x00\xC9", 5));
    EXPECT_EQ(file.getblockdatastring(datarow(*form, 40000)), betacode);
    EXPECT_EQ(form->model().allbytes(), betacode);
    EXPECT_TRUE(form->modified());
    EXPECT_TRUE(recorded.sink.messages.empty());
}

TEST_F(FileWindowHostTest, SaveWritesTheTapeAndSaveAsAnotherFormat)
{
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    const int line = gridline(*form, "LD A,1");
    ASSERT_GT(line, 0);
    form->model().validatecell(line, sc_commands, "ld a,9");
    ASSERT_TRUE(form->FileSaveAction->isEnabled());
    form->FileSaveAction->trigger();
    EXPECT_FALSE(form->modified());
    EXPECT_EQ(readfile(tap), tapcode("alpha", 32768, std::string("\x3E\x09\xC9", 3)) + tapcode("beta", 40000, betacode) +
                                 tapcode("gamma", 50000, gammacode));

    // Save As a meta file: the document takes the new name and type.
    savename = files.file("copy");  // no extension: the document's own is added
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(readfile(files.file("copy.tap")), readfile(tap));
    savename = files.file("copy.vrm");
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(form->documentname(), savename);
    EXPECT_EQ(form->getfiletypeofdocument(), ft_vrm);
    EXPECT_EQ(form->findChild<QLabel*>("FileTypeInfoLabel")->text(), "*.vrm-file");
    auto reread = start({savename});
    EXPECT_EQ(document(*reread).getblockdatastring(datarow(*reread, 32768)), std::string("\x3E\x09\xC9", 3));
    EXPECT_TRUE(recorded.sink.messages.empty());
}

// The save is cut short by a file-size limit, set in a child process so the
// test program keeps its own: the old file stays byte for byte, nothing is
// left beside it, and the document stays modified.
TEST_F(FileWindowHostTest, AFailedSaveLeavesTheOldFileWholeAndTheDocumentModified)
{
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,9");
    EXPECT_TRUE(runwithfilesizelimit(
        [&] {
            return !form->savefile() && recorded.sink.messages.size() == 1 &&
                   recorded.sink.messages[0].text ==
                       "Could not write file to disk (the file would be larger than the file-size limit allows)!" &&
                   form->modified();
        },
        16));
    EXPECT_EQ(readfile(tap), threeprograms());
    EXPECT_EQ(QDir(QString::fromStdString(files.path())).entryList(QDir::Files).size(), 1);
}

// Save As onto a named pipe, a device node or a link to one ended without a
// word, the node gone and a plain file in its place. Each keeps its kind,
// the save says what the name is, and the document stays modified.
TEST_F(FileWindowHostTest, SaveAsOntoAPipeADeviceOrALinkToOneKeepsThemAndSaysWhatTheyAre)
{
    const std::string tap = writefile("three.tap", threeprograms());
    ASSERT_EQ(::mkfifo(files.file("ff.tap").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("ff.tap", files.file("l.tap").c_str()), 0);
    const bool device = ::mknod(files.file("dn.tap").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Row {
        const char* name;
        mode_t kind;  // of the name itself
        const char* why;
    };
    std::vector<Row> rows = {
        {"ff.tap", S_IFIFO, "the name is a named pipe (FIFO), not a file"},
        {"l.tap", S_IFLNK, "the name is a symbolic link to a named pipe (FIFO), not to a file"},
    };
    if (device)
        rows.push_back({"dn.tap", S_IFCHR, "the name is a device, not a file"});
    else
        std::cout << "[ SKIPPED  ] the device node: mknod is not permitted here\n";
    auto form = start({tap});
    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,9");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorded.sink.messages.clear();
        recorded.sink.answers = {qa_yes};  // the replacing of what is there, confirmed
        savename = files.file(row.name);
        form->FileSaveAsAction->trigger();
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, std::string("Could not write file to disk (") + row.why + ")!");
        struct stat st {};
        ASSERT_EQ(::lstat(savename.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.kind);
        EXPECT_TRUE(form->modified());
        EXPECT_EQ(form->documentname(), tap);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(files.file("ff.tap").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(readfile(tap), threeprograms());
}

TEST_F(FileWindowHostTest, CodeThatDoesNotAssembleIsNotSavedAndTheDocumentStaysModified)
{
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld q,1");
    EXPECT_FALSE(form->savefile());
    EXPECT_TRUE(form->modified());
    EXPECT_EQ(readfile(tap), threeprograms());
    bool said = false;
    for (const auto& m : recorded.sink.messages)
        said = said || m.text == "The data block contains errors and could not be saved!";
    EXPECT_TRUE(said);
    // Nor does the current block change: the grid still holds the edit.
    const int alpha = form->filewindow()->currentblock();
    doubleclick(*form, datarow(*form, 40000));
    EXPECT_EQ(form->filewindow()->currentblock(), alpha);
}

TEST_F(FileWindowHostTest, ShowFileNewDocumentsAndDroppedTapes)
{
    auto form = start();
    EXPECT_FALSE(form->ShowFileAction->isEnabled());
    EXPECT_FALSE(form->filewindow()->isVisible());
    const std::string first = writefile("first.tap", threeprograms());
    const std::string second = writefile("second.tap", tapcode("other", 30000, "xyz"));
    form->dropfiles({QUrl::fromLocalFile(QString::fromStdString(first)),
                     QUrl::fromLocalFile(QString::fromStdString(second))});
    EXPECT_EQ(form->documentname(), first);
    EXPECT_TRUE(form->filewindow()->isVisible());

    form->ShowFileAction->trigger();
    EXPECT_FALSE(form->filewindow()->isVisible());
    form->ShowFileAction->trigger();
    EXPECT_TRUE(form->filewindow()->isVisible());
    form->filewindow()->close();
    EXPECT_FALSE(form->ShowFileAction->isChecked());

    // Opening another tape replaces the list; a source file or a new
    // document clears it and puts the file window away.
    form->openfile(second);
    EXPECT_EQ(document(*form).getblockdatastring(datarow(*form, 30000)), "xyz");
    form->FileNewAction->trigger();
    EXPECT_EQ(form->filelistmode(), 0);
    EXPECT_FALSE(form->ShowFileAction->isEnabled());
    EXPECT_FALSE(form->filewindow()->isVisible());
    EXPECT_EQ(document(*form).getblockcount(), 0);
    EXPECT_EQ(form->getfiletypeofdocument(), ft_asm);
}

// Blocks the user has added to a file that held none the grid edits are
// work not yet saved: File | Save is offered and File | Exit asks, whether
// the header was composed or cancelled (its screen is added all the same).
// Mended: the document stayed unmodified, and Exit ended without a word,
// losing the blocks.
TEST_F(FileWindowHostTest, BlocksAddedToAFileOfNoneTheGridEditsAreKeptUntilSaved)
{
    for (const bool composed : {true, false}) {
        SCOPED_TRACE(composed ? "header composed" : "header cancelled");
        auto form = start();
        Tdialogsteps dialogs;
        TScopedModalHandler handler(dialogs.handler());
        dialogs.steps.push_back([&](QDialog& dialog) {
            if (!composed) {
                dialog.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            }
            composerof(dialog).AddAction->trigger();
            return dialog.result();
        });
        recorded.sink.questions.clear();
        recorded.sink.answers = {qa_yes};
        const std::string tap = writefile("empty.tap", "");
        form->openfile(tap);
        ASSERT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_EQ(dialogs.shown, 1);
        EXPECT_EQ(form->documentname(), tap);
        EXPECT_EQ(document(*form).getblocktype(form->filewindow()->currentblock()), screensblock);
        EXPECT_TRUE(form->model().modified());
        EXPECT_TRUE(form->FileSaveAction->isEnabled());
        // Exit asks; Cancel keeps the window and the blocks.
        recorded.sink.answers = {qa_cancel};
        EXPECT_FALSE(form->close());
        ASSERT_EQ(recorded.sink.questions.size(), 2u);
        EXPECT_NE(recorded.sink.questions[1].find("has been changed"), std::string::npos)
            << recorded.sink.questions[1];
        // Saved, the tape holds them: a header of 19 bytes with its screen.
        form->FileSaveAction->trigger();
        EXPECT_FALSE(form->model().modified());
        EXPECT_EQ(readfile(tap).size(), (composed ? 2u + 19u : 0u) + 2u + 6914u);
    }
}

TEST_F(FileWindowHostTest, AFileThatFailsToOpenLeavesTheDocumentAsItWas)
{
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    const int before = document(*form).getblockcount();
    recorded.sink.answers = {qa_no};  // no empty block for a file of headers only
    form->openfile(writefile("headers.tap", tapheader(3, "one", 6912, 16384)));
    EXPECT_EQ(form->documentname(), tap);
    EXPECT_EQ(form->filelistmode(), 1);
    EXPECT_EQ(document(*form).getblockcount(), before);
    EXPECT_EQ(form->model().allbytes(), alphacode);
}

// An open from the main window while the file window was hidden showed no
// progress and could not be stopped: the bar lives in the hidden window. The
// program's progress display shows instead, with every other window
// disabled; its stop button breaks the load off, and everything stays as it
// was: the document, the file-list mode, the hidden file window, its list.
TEST_F(FileWindowHostTest, ALongOpenFromTheMainWindowShowsItsProgressAndCanBeStopped)
{
    Tinstalledprogress installed;
    TProgressbarForm& progressform = installed.form;
    const std::string tap = writefile("three.tap", threeprograms());
    auto form = start({tap});
    progressform.setmainwindow(form.get());
    form->show();
    form->filewindow()->close();
    ASSERT_FALSE(form->filewindow()->isVisible());
    auto records = [&] {
        std::vector<std::string> all;
        for (int i = 0; i < document(*form).getblockcount(); ++i)
            all.push_back(document(*form).getblockrecord(i) + "|" + document(*form).getblockdatastring(i));
        return all;
    };
    const std::vector<std::string> before = records();
    std::string longtape;
    for (int i = 0; i < 3000; ++i)
        longtape += tapcode("part", 32768, alphacode);
    const std::string longfile = writefile("long.tap", longtape);

    form->filewindow()->setloadprogressdelay(0);
    for (const std::string how : {"click", "stop button"}) {
        SCOPED_TRACE(how);
        bool shown = false;
        bool mainenabled = true;
        QTimer::singleShot(0, form.get(), [&] {
            shown = progressform.isVisible() && progressform.stopbutton()->isEnabled();
            mainenabled = form->isEnabled();
            QToolButton* stop = progressform.stopbutton();
            if (how == "click")  // as the window system delivers a click
                QTest::mouseClick(progressform.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  stop->mapTo(&progressform, stop->rect().center()));
            else
                stop->click();
        });
        form->openfile(longfile);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(mainenabled);
        EXPECT_FALSE(progressform.isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->documentname(), tap);
        EXPECT_EQ(form->filelistmode(), 1);
        EXPECT_FALSE(form->filewindow()->isVisible());
        EXPECT_EQ(records(), before);
        EXPECT_EQ(form->model().allbytes(), alphacode);
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// A slow open that ends in its reader's message, from the main window with
// the file window hidden (the program's progress window shows) and with it
// shown (its own bar shows): the box comes once the progress has ended, over
// the main window that asked, and a click answers it; the caption has no
// percentage left, every window takes input and the document is as it was.
TEST_F(FileWindowHostTest, AMessageAfterASlowOpenIsAnsweredWithAClick)
{
    // Mended: the box came over the windows the progress had disabled, the
    // caption stayed at "Tamsel (25 %)", and nothing answered the box: the
    // program had to be killed.
    Tinstalledprogress installed;
    TProgressbarForm& progressform = installed.form;
    const std::string tap = writefile("three.tap", threeprograms());
    std::string cut;
    for (int i = 0; i < 300; ++i)
        cut += tapcode("part", 32768, alphacode);
    cut += tapblock(255, "cut short").substr(0, 6);
    const std::string cutfile = writefile("cut.tap", cut);
    for (const bool filewindowshown : {false, true}) {
        SCOPED_TRACE(filewindowshown ? "file window shown" : "file window hidden");
        auto form = start({tap});
        progressform.setmainwindow(form.get());
        form->show();
        if (!filewindowshown)
            form->filewindow()->close();
        ASSERT_EQ(form->filewindow()->isVisible(), filewindowshown);
        const QString caption = form->windowTitle();
        std::vector<std::string> before;
        for (int i = 0; i < document(*form).getblockcount(); ++i)
            before.push_back(document(*form).getblockrecord(i) + "|" + document(*form).getblockdatastring(i));
        form->filewindow()->setloadprogressdelay(0);
        form->OnChooseOpenFile = [&] { return cutfile; };
        TAnsweredBoxes boxes;
        bool progressshown = true;
        QString captionatbox;
        bool mainenabledatbox = false;
        boxes.OnShown = [&](QMessageBox&) {
            progressshown = progressform.isVisible() ||
                            !form->filewindow()->findChild<QProgressBar*>("LoadProgressBar")->isHidden();
            captionatbox = form->windowTitle();
            mainenabledatbox = form->isEnabled();
        };
        bool polled = false;
        QTimer::singleShot(0, form.get(), [&] { polled = true; });
        // File | Open, clicked on the toolbar.
        QToolButton* open = nullptr;
        for (QToolBar* bar : form->findChildren<QToolBar*>())
            if (!open && bar->isVisible())
                open = qobject_cast<QToolButton*>(bar->widgetForAction(form->FileOpenAction));
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          open->mapTo(form.get(), open->rect().center()));
        EXPECT_TRUE(polled);  // the load ran under its progress
        ASSERT_EQ(boxes.boxes.size(), 1u);
        boxes.expectanswered(0, "File \"" + cutfile + "\" could not be read: Invalid block length!", form.get());
        EXPECT_FALSE(progressshown);
        EXPECT_EQ(captionatbox, caption);
        EXPECT_TRUE(mainenabledatbox);
        EXPECT_EQ(form->windowTitle(), caption);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->filewindow()->isEnabled());
        EXPECT_EQ(form->documentname(), tap);
        std::vector<std::string> after;
        for (int i = 0; i < document(*form).getblockcount(); ++i)
            after.push_back(document(*form).getblockrecord(i) + "|" + document(*form).getblockdatastring(i));
        EXPECT_EQ(after, before);
    }
}

TEST_F(FileWindowHostTest, ACallingProgramsBlockIsAcceptedAndReturned)
{
    auto form = start({"/ASDIALOG=YES"});
    std::vector<std::string> sent;
    bool sendworks = false;
    form->OnSendRemoteDataBlock = [&](const std::string& record, const std::string& bytes, const std::string& to) {
        sent.push_back(record + "|" + bytes + "|" + to);
        return sendworks;
    };
    TSpectrumFile block;
    block.addblock(mcodeblock, alphacode, 3, -1, false);
    block.setblockaddress(0, 30000);
    // A descriptor that does not fit its bytes replaces nothing.
    EXPECT_FALSE(form->acceptremotedatablock(block.getblockrecord(0), "four", "caller-7"));
    EXPECT_TRUE(form->callerwindow().empty());
    ASSERT_TRUE(form->acceptremotedatablock(block.getblockrecord(0), alphacode, "caller-7"));
    EXPECT_EQ(form->callerwindow(), "caller-7");
    EXPECT_EQ(form->model().allbytes(), alphacode);
    EXPECT_EQ(form->model().cell(1, sc_commands), "BLOCKSTART 30000");

    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");
    form->show();
    // The block cannot go back: the edits stay, the window stays open.
    EXPECT_FALSE(form->savefile());
    EXPECT_TRUE(form->modified());
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(recorded.sink.messages.empty());
    EXPECT_EQ(recorded.sink.messages.back().text, "The data block could not be returned to the calling program.");
    // Now it goes back, typed and addressed as it came, and the window closes.
    sendworks = true;
    form->remotecommand(rmcmd_accept);
    ASSERT_EQ(sent.size(), 2u);
    int type;
    std::string params;
    const std::string record = sent[1].substr(0, sent[1].find('|'));
    ASSERT_TRUE(parseblockrecord(record, type, params));
    EXPECT_EQ(type, mcodeblock);
    EXPECT_EQ(getrecordaddress(record), 30000);
    EXPECT_EQ(sent[1].substr(record.size()), "|" + std::string("\x3E\x05\xC9", 3) + "|caller-7");
    EXPECT_FALSE(form->modified());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FileWindowHostTest, TheExitCommandAsksOnceWhileItsQuestionIsOpen)
{
    auto form = start({"/ASDIALOG=YES"});
    form->model().validatecell(1, sc_commands, "nop");
    // A sink whose question brings a second exit command, as a calling
    // program may send while the question is up.
    struct Tnesting final : TMessageSink {
        Tmainform* form = nullptr;
        int questions = 0;
        void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
        Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer, const std::string&) override
        {
            ++questions;
            form->remotecommand(rmcmd_exit);
            return qa_no;
        }
    } nesting;
    nesting.form = form.get();
    TScopedMessageSink scope(&nesting);
    form->show();
    form->remotecommand(rmcmd_exit);
    EXPECT_EQ(nesting.questions, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->modified());
}

TEST_F(FileWindowHostTest, F1InTheFileWindowOpensItsHelpPage)
{
    TTempFolder help;
    ASSERT_TRUE(writewholefile(help.file("index.html"), "<html></html>"));
    ASSERT_TRUE(writewholefile(help.file("100.html"), "<html></html>"));
    sethelpfile(help.file("index.html"));
    THelpRecorder opened;
    auto form = start({writefile("three.tap", threeprograms())});
    QTest::keyClick(form->filewindow()->listview(), Qt::Key_F1);
    EXPECT_EQ(opened.names(), std::vector<std::string>{"100.html"});
    sethelpfile("");
}

// Text typed into a cell and not yet confirmed is part of the block too.
TEST_F(FileWindowHostTest, TextStillOpenInACellGoesIntoTheBlock)
{
    auto form = start({writefile("three.tap", threeprograms())});
    doubleclick(*form, datarow(*form, 40000));  // loaded, so counted as assembled
    ASSERT_TRUE(form->model().assembled());
    const int line = gridline(*form, "LD A,2");
    ASSERT_GT(line, 0);
    form->grid()->gotocell(line, sc_commands);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "ld a,4");
    doubleclick(*form, datarow(*form, 50000));
    EXPECT_EQ(document(*form).getblockdatastring(datarow(*form, 40000)), std::string("\x3E\x04\x00\xC9", 4));
    EXPECT_TRUE(form->modified());
}

TEST_F(FileWindowHostTest, TheFileWindowsPlaceAndSizeComeBackAfterARestart)
{
    // Mended: the file window opened at its first size and place every time,
    // while the main window came back where it was left.
    const std::string tap = writefile("three.tap", threeprograms());
    const QRect place(140, 120, 640, 300);
    {
        auto form = start({tap});
        form->filewindow()->setGeometry(place);
        EXPECT_TRUE(form->close());
    }
    {
        // A run in which the file window never showed keeps the stored place.
        auto form = start();
        EXPECT_TRUE(form->close());
    }
    auto form = start({tap});
    ASSERT_TRUE(form->filewindow()->isVisible());
    EXPECT_EQ(form->filewindow()->geometry(), place);
}

// Mended: Modify and OK on a data block emptied its address for the rest of
// the session: the list's Address column went blank and the grid took the
// block at BLOCKSTART 0, assembling it there. The block keeps its address in
// the list, in the grid and in what the grid assembles.
TEST_F(FileWindowHostTest, ModifyKeepsADataBlocksAddressInTheListTheGridAndWhatItAssembles)
{
    auto form = start({writefile("three.tap", threeprograms())});
    Tfilelistform& window = *form->filewindow();
    TSpectrumFile& file = window.spectrumfile();
    QTreeView* view = window.findChild<QTreeView*>("fileListView");
    const auto addresscolumn = [&](int row) {
        return view->model()->data(view->model()->index(row, flc_address)).toString().toStdString();
    };
    int shown = 0;
    TScopedModalHandler handler([&shown](QDialog& dialog) {
        ++shown;
        auto& composer = dynamic_cast<Tdatablockcomposerform&>(dialog);
        composer.OKAction->trigger();
        return dialog.result();
    });
    for (const int32_t address : {50000, 40000}) {
        SCOPED_TRACE(address);
        const int row = datarow(*form, address);
        ASSERT_GE(row, 0);
        ASSERT_NE(window.currentblock(), row);
        EXPECT_EQ(addresscolumn(row), std::to_string(address));
        file.selectlistitem(row);
        window.updateactions();
        ASSERT_TRUE(window.ModifyAction->isEnabled());
        window.ModifyAction->trigger();
        EXPECT_EQ(datarow(*form, address), row);
        EXPECT_EQ(addresscolumn(row), std::to_string(address));
    }
    EXPECT_EQ(shown, 2);

    // The grid takes gamma at its address and assembles it there.
    doubleclick(*form, datarow(*form, 50000));
    EXPECT_EQ(form->model().allbytes(), gammacode);
    EXPECT_EQ(form->model().cell(1, sc_commands), "BLOCKSTART 50000");
    form->AssembleAction->trigger();
    const int line = gridline(*form, "LD A,3");
    ASSERT_GT(line, 0);
    EXPECT_EQ(form->model().cell(line, sc_address), "50000");
    EXPECT_EQ(form->model().cell(gridline(*form, "RET"), sc_address), "50004");
    // Back in the list, gamma's bytes and address are as they were.
    doubleclick(*form, datarow(*form, 32768));
    ASSERT_GE(datarow(*form, 50000), 0);
    EXPECT_EQ(file.getblockdatastring(datarow(*form, 50000)), gammacode);
    EXPECT_TRUE(recorded.sink.messages.empty());
}
