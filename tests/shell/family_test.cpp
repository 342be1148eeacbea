// The family seen from the windows: a block travels from another process to
// the main window and comes back edited; the external application window
// hands its block to the sibling it bound and takes back only what that
// sibling returns, asking it to end when closed; the file window hands a
// block to a second Tamsel run as its dialog; a dialog ends with its caller;
// an archive member is chosen (and removed when the program ends),
// extracted without its hostile neighbours and opened; the monitor's masks,
// version conditions and checks of a program before it is started.
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "controls/modalrun.h"
#include "controls/pathtext.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"
#include "platform/archives.h"
#include "platform/familytransport.h"
#include "platform/processlist.h"
#include "platform/saferegistry.h"
#include "platform/startedprocess.h"
#include "platform/system.h"
#include "shell/appmonitor.h"
#include "shell/externalapplicationform.h"
#include "shell/familywindow.h"
#include "shell/openzipfileform.h"
#include "mainformfixture.h"
#include "support/archivebuilder.h"
#include "support/eventwait.h"
#include "support/tapbuilder.h"
#include "support/windowtesting.h"
#include "uibase/familyapplications.h"
#include "uibase/textbridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QAction>
#include <QTreeView>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string alphacode("\x3E\x01\xC9", 3);  // ld a,1 : ret
const std::string editedcode("\x3E\x05\xC9", 3); // ld a,5 : ret
const char* const targetvariable = "TAMSEL_FAMILY_TARGET";
const char* const childtest = "FamilyChild.SendsABlockAndTakesItBack";
// The private folder of the program that started this one as its dialog.
const char* const dialogvariable = "TAMSEL_FAMILY_DIALOG";
const char* const dialogchildtest = "FamilyDialogChild.EditsTheCodeItIsGiven";

std::string coderecord(const std::string& bytes, int32_t address)
{
    TSpectrumFile block;
    block.addblock(mcodeblock, bytes, int32_t(bytes.size()), -1, false);
    block.setblockaddress(0, address);
    return block.getblockrecord(0);
}

struct Tdecoded {
    uint16_t code = 0;
    std::string text;
    std::string bytes;
    int32_t command = -1;
};
Tdecoded decode(const Tremotemessage& message)
{
    Tdecoded d;
    TMemoryStream stream;
    d.code = readremotedata(message, d.text, stream, d.command);
    d.bytes = stream.bytes();
    return d;
}

// A window of another program as far as the protocol goes.
struct Tsibling {
    TRemoteEndpoint endpoint;
    std::vector<Tremotemessage> messages;
    Tsibling()
    {
        endpoint.OnMessage = [this](const Tremotemessage& m) { messages.push_back(m); };
        endpoint.open();
    }
};

// Starts this test program again as the caller that sends the dialog its
// block (FamilyChild.SendsABlockAndTakesItBack), and serves events until the
// block is in or the caller has ended; false when it could not start.
bool startcaller(QProcess& child, Tmainform& form)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(targetvariable, QString::fromStdString(form.windowhandle()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    return startprocess(child, QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + childtest}) &&
           serveuntil([&] { return !form.callerwindow().empty() || child.state() == QProcess::NotRunning; });
}

class FamilyWindows : public TMainformFixture {
protected:
    TTempFolder runtime;
    TScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

class FamilyDialogChild : public TMainformFixture {};

// A host whose editor edits code blocks, for a file window of its own.
Tbyteshost codehost()
{
    return Tbyteshost{"", {mcodeblock, standardblock}};
}

// The data record of the code at the address; -1 none.
int coderow(const TSpectrumFile& file, int32_t address)
{
    for (int i = 0; i < file.getblockcount(); ++i)
        if (file.getblockdata(i) && file.getblockaddress(i, false) == address)
            return i;
    return -1;
}

} // namespace

// Runs only as the child of ABlockTravelsBetweenTwoProcesses: sends the block
// to the window named in the environment and waits for it to come back.
TEST(FamilyChild, SendsABlockAndTakesItBack)
{
    const char* target = std::getenv(targetvariable);
    if (!target)
        GTEST_SKIP() << "runs only as the child of FamilyWindows.ABlockTravelsBetweenTwoProcesses";
    Tsibling own;
    ASSERT_TRUE(own.endpoint.isopen());
    ASSERT_TRUE(sendremotedatablock(own.endpoint.handle(), coderecord(alphacode, 30000), alphacode, target, false));
    serveuntil([&] { return !own.messages.empty(); });
    const Tdecoded back = decode(own.messages[0]);
    EXPECT_EQ(back.code, rmc_datablock);
    EXPECT_EQ(own.messages[0].sender, target);
    EXPECT_EQ(back.bytes, editedcode);
    EXPECT_EQ(getrecordaddress(back.text), 30000);
}

// Runs only as the Tamsel that a file window's "Modify with Tamsel" starts
// as its dialog (FamilyWindows.ModifyWithTamselEditsTheRecordInAChildTamsel):
// every block it is given it edits at once, LD A,2 becoming LD A,7, and it
// ends when its caller accepts (the block goes back) or closes (the edit is
// dropped, as asked).
TEST_F(FamilyDialogChild, EditsTheCodeItIsGiven)
{
    const char* callerfolder = std::getenv(dialogvariable);
    if (!callerfolder)
        GTEST_SKIP() << "runs only as the dialog of FamilyWindows.ModifyWithTamselEditsTheRecordInAChildTamsel";
    // The caller's family folder, not the fixture's own.
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", callerfolder);
    auto form = start(commandlinearguments());
    ASSERT_EQ(form->applicationmode(), am_asdialog);
    recorded.sink.answers = {qa_yes};  // "Are you sure to exit without saving?"
    auto* endpoint = form->findChild<TWindowEndpoint*>();
    ASSERT_NE(endpoint, nullptr);
    // Edited as it arrives, before any later command of the caller is served.
    auto serve = endpoint->endpoint().OnMessage;
    endpoint->endpoint().OnMessage = [&](const Tremotemessage& message) {
        serve(message);
        if (decode(message).code == rmc_datablock && gridline(*form, "LD A,2") > 0)
            form->model().validatecell(gridline(*form, "LD A,2"), sc_commands, "ld a,7");
    };
    form->show();
    serveuntil([&] { return !form->isVisible(); });
}

// The file window hands a code block to a second Tamsel, started as its
// dialog: the edit comes back into the record it was taken from, though the
// records were moved meanwhile; Cancel leaves the file as it was. Tamsel
// offers itself only in the file windows of other hosts: here the grid edits
// code blocks itself.
TEST_F(FamilyWindows, ModifyWithTamselEditsTheRecordInAChildTamsel)
{
    Tbyteshost host = codehost();
    Tfilelistform window;
    host.wire(window);
    connectsiblingediting(window);
    window.setallowedblocktypes(host.editable);
    const std::string tape = tapcode("alpha", 32768, std::string("\x3E\x01\xC9", 3)) +
                             tapcode("beta", 40000, std::string("\x3E\x02\x00\xC9", 4)) +
                             tapcode("gamma", 50000, std::string("\x3E\x03\x00\x00\xC9", 5));
    ASSERT_TRUE(window.openfile(writefile("three.tap", tape), false, false));
    TSpectrumFile& file = window.spectrumfile();
    // Each header and its data one group, so that they move together.
    for (int32_t address : {32768, 40000, 50000})
        file.setblocknumber(coderow(file, address), file.getblocknumber(coderow(file, address) - 1));
    ASSERT_EQ(window.currentblock(), coderow(file, 32768));
    file.setmodified(false);

    file.selectlistitem(coderow(file, 40000));
    for (uint8_t hostapplication : {uint8_t(0), uint8_t(tamselapplication)}) {
        window.hostapplication = hostapplication;
        window.updateactions();
        EXPECT_EQ(window.ModifyWithTamselAction->isVisible(), hostapplication != tamselapplication);
        EXPECT_FALSE(window.ModifyWithDrovanAction->isVisible());
        EXPECT_FALSE(window.ModifyWithFennickAction->isVisible());
    }
    window.hostapplication = 0;
    window.updateactions();

    TScopedEnvironment filter("GTEST_FILTER", dialogchildtest);
    TScopedEnvironment marker(dialogvariable, runtime.path().c_str());
    std::vector<std::string> before;
    for (int i = 0; i < file.getblockcount(); ++i)
        before.push_back(file.getblockrecord(i) + "|" + file.getblockdatastring(i));
    bool moved = false;
    const auto run = [&](bool accept) {
        TScopedModalHandler handler([&](QDialog& dialog) -> int {
            auto& form = dynamic_cast<TExternalApplicationForm&>(dialog);
            EXPECT_EQ(dialog.windowTitle(), "Edit datablock with Tamsel...");
            dialog.show();
            // The child's window bound and the block handed over.
            serveuntil([&] { return !form.siblingwindow().empty() || !recorded.sink.messages.empty(); });
            EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
            if (!moved) {
                // Beta's group goes in front of alpha's.
                const int beta = coderow(file, 40000);
                file.selectlistrange(beta - 1, beta);
                window.MoveUpActionExecute();
                EXPECT_LT(coderow(file, 40000), coderow(file, 32768));
                moved = true;
            }
            (accept ? form.okbutton : form.cancelbutton)->click();
            serveuntil([&] { return !dialog.isVisible(); });
            return dialog.result();
        });
        file.selectlistitem(coderow(file, 40000));
        window.updateactions();
        ASSERT_TRUE(window.ModifyWithTamselAction->isVisible());
        window.ModifyWithTamselAction->trigger();
    };

    run(true);
    EXPECT_EQ(file.getblockdatastring(coderow(file, 40000)), std::string("\x3E\x07\x00\xC9", 4));
    EXPECT_EQ(file.getblockdatastring(coderow(file, 32768)), std::string("\x3E\x01\xC9", 3));
    EXPECT_EQ(file.getblockdatastring(coderow(file, 50000)), std::string("\x3E\x03\x00\x00\xC9", 5));
    EXPECT_EQ(window.currentblock(), coderow(file, 32768));
    EXPECT_TRUE(file.modified());
    const int notes = host.modifiednotes;
    EXPECT_GE(notes, 2);  // the move and the returned block

    std::vector<std::string> edited;
    for (int i = 0; i < file.getblockcount(); ++i)
        edited.push_back(file.getblockrecord(i) + "|" + file.getblockdatastring(i));
    EXPECT_NE(edited, before);
    run(false);
    std::vector<std::string> after;
    for (int i = 0; i < file.getblockcount(); ++i)
        after.push_back(file.getblockrecord(i) + "|" + file.getblockdatastring(i));
    EXPECT_EQ(after, edited);
    EXPECT_EQ(host.modifiednotes, notes);
}

// Without the sibling program the command says what it needs; a path the
// settings give that names no program it may run is named, with why, before
// any window opens. Mended: a program file without the right to run (mode
// 644) opened an empty "Edit datablock with ..." window and said nothing.
TEST_F(FamilyWindows, ModifyWithASiblingThatCannotRunSaysWhy)
{
    Tbyteshost host = codehost();
    Tfilelistform window;
    host.wire(window);
    window.setallowedblocktypes(host.editable);
    ASSERT_TRUE(window.openfile(writefile("one.tap", tapcode("alpha", 32768, "abc")), false, false));
    window.spectrumfile().setmodified(false);
    window.spectrumfile().selectlistitem(window.currentblock());
    int opened = 0;
    window.OnEditWithSibling = [&](const std::string&, int, int, TSpectrumFile&, Ticonscaling,
                                   const std::function<void()>&) { ++opened; };
    const std::string folder = files.file("drovan-folder");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string program = files.write("drovan", "\x7F" "ELF");
    const std::string script = files.write("fennick", "#!/bin/sh\nexit 0\n");
    for (const std::string& file : {program, script})
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(file),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const std::string needs = " version 2.0 or higher on your system.";
    const struct {
        int application;
        std::string path;  // empty: none given
        std::string message;
    } rows[] = {
        {drovanapplication, "", "This function needs Drovan" + needs},
        {fennickapplication, "", "This function needs Fennick" + needs},
        {drovanapplication, folder,
         "This function needs Drovan" + needs + "\r\nThe path given for it, \"" + folder +
             "\": it is a folder, not a file."},
        {drovanapplication, files.file("gone"),
         "This function needs Drovan" + needs + "\r\nThe path given for it, \"" + files.file("gone") +
             "\": it does not exist."},
        {drovanapplication, program,
         "This function needs Drovan" + needs + "\r\nThe path given for it, \"" + program +
             "\": you may not run it: it lacks the permission to run (chmod +x)."},
        {fennickapplication, script,
         "This function needs Fennick" + needs + "\r\nThe path given for it, \"" + script +
             "\": you may not run it: it lacks the permission to run (chmod +x)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        {
            TSafeRegistry registry;
            const std::string key = getsettingskey(row.application, 0, am_normal);
            registry.deletekey(key);
            if (!row.path.empty()) {
                ASSERT_TRUE(registry.openkey(key, true));
                registry.writestring("Path", row.path);
            }
        }
        recorded.sink.messages.clear();
        window.modifywithapplication(row.application);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, row.message);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(window.spectrumfile().modified());
}

// A dialog whose caller ends (here killed) before the edit went back ends
// too; unsaved edits are offered once to be saved as a file, since they
// cannot go back. Cancel, or a save dialog left without a name, keeps the
// window open as a window of its own, whose closing asks once more; no
// answer brings the question back. Any question beyond those the row
// answers is cancelled, which ends every loop of questions, and counted.
struct Tcallerendrow {
    const char* what;
    bool edited;
    std::vector<Tquestionanswer> answers;  // to the questions, in turn
    bool named;                            // the save dialog gives a name
    size_t questions;                      // asked when the caller ends
    int savedialogs;
    bool staysopen;
};
const Tcallerendrow callerendrows[] = {
    {"unchanged", false, {}, true, 0, 0, false},
    {"edited_kept", true, {qa_yes}, true, 1, 1, false},
    {"edited_dropped", true, {qa_no}, true, 1, 0, false},
    {"edited_cancelled", true, {qa_cancel, qa_no}, true, 1, 0, true},
    {"edited_save_dialog_cancelled", true, {qa_yes, qa_no}, false, 1, 1, true},
};

void PrintTo(const Tcallerendrow& row, std::ostream* out)
{
    *out << row.what;
}

class DialogCallerEnds : public FamilyWindows, public ::testing::WithParamInterface<Tcallerendrow> {};

TEST_P(DialogCallerEnds, EndsTheDialogAskingAtMostOnce)
{
    const Tcallerendrow& row = GetParam();
    auto form = start({"/ASDIALOG=YES"});
    form->show();
    const std::string kept = files.file(std::string(row.what) + ".asm");
    savename = row.named ? kept : std::string();
    recorded.sink.answers.assign(row.answers.begin(), row.answers.end());
    recorded.sink.answers.insert(recorded.sink.answers.end(), 8, qa_cancel);
    QProcess child;
    ASSERT_TRUE(startcaller(child, *form));
    ASSERT_EQ(form->model().allbytes(), alphacode);
    if (row.edited)
        form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");
    child.kill();
    ASSERT_TRUE(serveuntil([&] { return !form->isVisible() || !recorded.sink.questions.empty(); }));
    EXPECT_EQ(recorded.sink.questions.size(), row.questions);
    EXPECT_EQ(dialogs, row.savedialogs);
    EXPECT_EQ(form->isVisible(), row.staysopen);
    EXPECT_TRUE(form->callerwindow().empty());
    if (row.staysopen) {
        // Closing the window asks as for any changed document: once.
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(recorded.sink.questions.size(), row.questions + 1);
    }
    const bool saved = row.named && row.savedialogs > 0;
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(kept)), saved);
    if (saved) {
        EXPECT_NE(readfile(kept).find("ld a,5"), std::string::npos);
    }
    endprocess(child);
}

INSTANTIATE_TEST_SUITE_P(Rows, DialogCallerEnds, ::testing::ValuesIn(callerendrows),
                         [](const ::testing::TestParamInfo<Tcallerendrow>& info) { return info.param.what; });

// A dialog that its caller held inside its own window (the file window's
// "Modify with ..." embeds it, on X11) stands on its own before it asks
// about its edits: gone with the caller's window, it gets a new window
// system window; held in a window that is ending, it is taken out where it
// showed; a window of its own stays as it is. The window system's side is
// X11's and is tried by hand; here the state is given.
TEST_F(FamilyWindows, ADialogHeldInItsCallersWindowStandsOnItsOwnBeforeItAsks)
{
    // Mended: the question came, but the window had gone with the caller's;
    // answered Cancel, the program ran on with no window and the edits.
    struct Trow {
        const char* what;
        Townwindowstate state;
        bool made;
    };
    const Trow rows[] = {
        {"own", ows_own, false},
        {"gone", ows_gone, true},
        {"held", ows_held, true},
    };
    // Whether the window stood, and which it was, when the question came.
    struct Tlooking final : TMessageSink {
        Tmainform* form = nullptr;
        std::vector<std::string> questions;
        bool visible = false;
        WId window = 0;
        QPoint place;
        void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
        Tquestionanswer askquestion(const std::string& text, Tquestionbuttons, Tquestionanswer,
                                    const std::string&) override
        {
            questions.push_back(text);
            visible = form->isVisible();
            window = form->internalWinId();
            place = form->geometry().topLeft();
            return qa_cancel;
        }
    };
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.what);
        auto form = start({"/ASDIALOG=YES"});
        form->show();
        const WId first = form->winId();
        int looked = 0;
        form->OnGetWindowState = [&](QWidget* window, QPoint* where) {
            EXPECT_EQ(window, form.get());
            if (where)
                *where = QPoint(40, 30);
            return looked++ == 0 ? row.state : ows_own;
        };
        Tlooking looking;
        looking.form = form.get();
        const TScopedMessageSink scope(&looking);
        QProcess child;
        ASSERT_TRUE(startcaller(child, *form));
        form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");
        child.kill();
        ASSERT_TRUE(serveuntil([&] { return !looking.questions.empty(); }));
        endprocess(child);
        EXPECT_EQ(looked, 1);
        EXPECT_EQ(looking.questions.size(), 1u);
        EXPECT_TRUE(looking.visible);
        EXPECT_NE(looking.window, WId(0));
        EXPECT_EQ(looking.window != first, row.made);
        if (row.state == ows_held) {
            EXPECT_EQ(looking.place, QPoint(40, 30));
        }
        // Cancelled: the window stays, with the edits.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->model().modified());
        form->model().setmodified(false);
    }
}

TEST_F(FamilyWindows, ABlockTravelsBetweenTwoProcesses)
{
    auto form = start({"/ASDIALOG=YES"});
    const std::string handle = form->windowhandle();
    ASSERT_TRUE(isvalidwindowhandle(handle));
    QProcess child;
    ASSERT_TRUE(startcaller(child, *form));
    // The block is in the document, and the caller is the child's window.
    EXPECT_EQ(form->model().allbytes(), alphacode);
    EXPECT_EQ(form->callerwindow().rfind(std::to_string(child.processId()) + "-", 0), 0u);

    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");
    form->show();
    form->remotecommand(rmcmd_accept);
    ASSERT_TRUE(serveuntil([&] { return child.state() == QProcess::NotRunning; }));
    // The caller's end, seen as the block went back, asks nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.sink.questions.empty()) << recorded.sink.questions[0];
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find(std::string("[       OK ] ") + childtest), std::string::npos) << output;
    EXPECT_FALSE(form->isVisible());
}

// The caller takes the returned block and ends while the dialog is still
// inside its send (whose wait serves the event loop): the block went back,
// so nothing is asked, and the dialog ends once the send is over.
TEST_F(FamilyWindows, ACallerEndingDuringTheSendIsTakenUpAfterIt)
{
    auto form = start({"/ASDIALOG=YES"});
    form->show();
    recorded.sink.answers.assign(8, qa_cancel);
    QProcess child;
    ASSERT_TRUE(startcaller(child, *form));
    ASSERT_FALSE(form->callerwindow().empty());
    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");

    // The send waits, serving events, until the caller has ended and its
    // watch has had its chance to fire; the end is then also reported as the
    // watch reports it, so that it falls inside the send on every run.
    auto send = form->OnSendRemoteDataBlock;
    int sends = 0;
    form->OnSendRemoteDataBlock = [&](const std::string& record, const std::string& bytes, const std::string& caller) {
        ++sends;
        const bool sent = send(record, bytes, caller);
        serveuntil([&] { return child.state() == QProcess::NotRunning; });
        QCoreApplication::processEvents();
        form->callerended();
        EXPECT_TRUE(form->isVisible());
        return sent;
    };
    form->remotecommand(rmcmd_accept);
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->model().modified());
    // Whatever was left to do after the send is done without a question.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.sink.questions.empty()) << recorded.sink.questions[0];
    EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    EXPECT_FALSE(form->isVisible());
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find(std::string("[       OK ] ") + childtest), std::string::npos) << output;
}

TEST_F(FamilyWindows, TheExternalWindowTakesBackOnlyWhatItsSiblingReturns)
{
    TSpectrumFile document;
    document.addblock(mcodeblock, alphacode, 3, -1, false);
    document.setblockaddress(0, 30000);
    const std::string original = document.getblockrecord(0);
    document.setmodified(false);
    Tsibling sibling;
    ASSERT_TRUE(sibling.endpoint.isopen());
    // The sibling stands in the listing as a window of this process.
    Twindowdescription description;
    description.pid = getpid();
    description.windowclass = "Tmainform";
    description.visible = description.enabled = true;
    description.width = description.height = 100;
    sibling.endpoint.publish(description);

    TExternalApplicationForm form(nullptr, ics_small);
    int changed = 0;
    form.OnDatablockChanged = [&] { ++changed; };
    int runs = 0;
    TScopedModalHandler handler([&](QDialog& dialog) -> int {
        ++runs;
        EXPECT_EQ(dialog.windowTitle(), "Edit datablock with Tamsel...");
        TApplicationItem& item = form.monitor()->additem("/bin/true", getpid(), -1, form.hostpanel()->innerpanel(), false);
        item.state = 1;
        item.window = sibling.endpoint.handle();
        form.applicationbound(item);
        serveuntil([&] { return !sibling.messages.empty(); });
        const Tdecoded sent = decode(sibling.messages[0]);
        EXPECT_EQ(sent.code, rmc_datablock);
        EXPECT_EQ(sibling.messages[0].sender, form.windowhandle());
        EXPECT_EQ(sent.text, original);
        EXPECT_EQ(sent.bytes, alphacode);

        // A longer block, from the wrong window, the wrong process, or not
        // fitting its record, replaces nothing.
        const std::string longer("\x3E\x05\x00\xC9", 4);
        const std::string record = coderecord(longer, 30000);
        Tremotemessage foreign = makeremotedatablock("999-1", record, longer, false);
        foreign.peerpid = getpid();
        Tremotemessage otherprocess = makeremotedatablock(sibling.endpoint.handle(), record, longer, false);
        otherprocess.peerpid = getpid() + 1;
        Tremotemessage damaged = makeremotedatablock(sibling.endpoint.handle(), record, "xy", false);
        damaged.peerpid = getpid();
        for (const Tremotemessage* m : {&foreign, &otherprocess, &damaged})
            form.remotemessage(*m);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(document.getblockdatastring(0), alphacode);
        EXPECT_FALSE(document.modified());
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_TRUE(!recorded.sink.messages.empty() && recorded.sink.messages[0].kind == mk_error);

        Tremotemessage good = makeremotedatablock(sibling.endpoint.handle(), record, longer, false);
        good.peerpid = getpid();
        form.remotemessage(good);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(document.getblockdatastring(0), longer);
        EXPECT_EQ(document.getblocklength(0), 4);
        EXPECT_TRUE(document.modified());

        // OK asks the sibling to accept; closing asks it to end and keeps
        // the window open, each time.
        form.okbuttonClick();
        form.reject();
        form.reject();
        serveuntil([&] { return sibling.messages.size() >= 4; });
        const int32_t expected[] = {rmcmd_accept, rmcmd_exit, rmcmd_exit};
        for (size_t i = 0; i < 3; ++i) {
            const Tdecoded command = decode(sibling.messages[i + 1]);
            EXPECT_EQ(command.code, rmc_command);
            EXPECT_EQ(command.command, expected[i]);
        }
        EXPECT_EQ(dialog.result(), 0);
        // The sibling ends: the window closes.
        form.monitor()->deleteitem(0);
        return dialog.result();
    });
    form.execute("/nonexistent/tamsel", tamselapplication, 0, &document);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(FamilyImages, ApplicationImageIndexTable)
{
    const std::pair<int, int> rows[] = {{4, 0}, {3, 1}, {tamselapplication, 2}, {0, -1}, {10, -1}, {-1, -1}};
    for (const auto& [application, image] : rows)
        EXPECT_EQ(applicationimageindex(application), image) << application;
}

TEST_F(FamilyWindows, AnArchiveMemberIsChosenExtractedAndOpened)
{
    const std::string source = "\tld a,1\r\n\tret\r\n";
    const Tarchivekind kinds[] = {ak_zip, ak_targz};
    const char* const names[] = {"game.zip", "game.tgz"};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(names[k]);
        const std::string archive =
            writefile(names[k], makearchive(kinds[k], {{"../evil.asm", "evil"},
                                                       {"/abs.asm", "evil"},
                                                       {"link.asm", "", aek_symlink, "/etc/passwd"},
                                                       {"game/prog.asm", source}}));
        std::vector<std::string> listed;
        TScopedModalHandler handler([&](QDialog& dialog) -> int {
            auto* view = dialog.findChild<QTreeView*>("FileListView");
            auto* ok = dialog.findChild<QPushButton*>("OKButton");
            if (!view || !ok)
                return int(QDialog::Rejected);
            for (int row = 0; row < view->model()->rowCount(); ++row)
                listed.push_back(view->model()->index(row, 0).data().toString().toStdString());
            view->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->setCurrentIndex(view->model()->index(0, 0));
            ok->click();
            return dialog.result();
        });
        auto form = start();
        form->openfile(archive);
        EXPECT_EQ(listed, std::vector<std::string>{"game/prog.asm"});
        EXPECT_NE(form->model().cell(1, sc_commands).find("ld a,1"), std::string::npos);
        // Opened from a copy in the private folder, named by its base name.
        const std::string opened = form->documentname();
        EXPECT_EQ(opened.rfind(runtime.path() + "/", 0), 0u) << opened;
        EXPECT_EQ(QFileInfo(QString::fromStdString(opened)).fileName().toStdString(), "prog.asm");
        EXPECT_EQ(readfile(opened), source);
        // Shown by the archive and the member, not by the copy. Mended: the
        // caption and the status line showed the copy's temporary path.
        auto* path = form->findChild<TPathText*>("PathLabel");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->Caption(), archive + "/game/prog.asm");
        EXPECT_EQ(form->windowTitle().toStdString().find(runtime.path()), std::string::npos)
            << form->windowTitle().toStdString();
        EXPECT_TRUE(form->windowTitle().endsWith("prog.asm]")) << form->windowTitle().toStdString();
        struct stat st;
        EXPECT_NE(lstat((files.path() + "/../evil.asm").c_str(), &st), 0);
        EXPECT_NE(lstat("/abs.asm", &st), 0);
        // The program's end takes the copy with it, and its caption says so.
        EXPECT_TRUE(form->close());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(opened)));
        EXPECT_TRUE(form->windowTitle().endsWith(" (deleting temporary files...)")) << form->windowTitle().toStdString();
    }
}

TEST(OpenDialog, OffersTheArchiveKindsThatOpenAndNoOther)
{
    // Mended: the Open dialog listed ACE, ARC, ARJ, ZOO, Black Hole and other
    // kinds that no archive reader here opens; choosing one ended in a
    // message.
    const std::string filter = openfiledialogfilter().toStdString();
    auto offered = [&](const std::string& extension) {
        for (const char end : {' ', ')'})
            if (filter.find("*." + extension + end) != std::string::npos)
                return true;
        return false;
    };
    for (const char* kind : {"tap", "tzx", "pzx", "dsk", "trd", "scl", "mgt", "vrm", "asm", "bin"})
        EXPECT_TRUE(offered(kind)) << kind;
    for (const char* kind : {"ace", "arc", "arj", "zoo", "bh", "pak", "zap", "ztv", "mbf", "mim", "enc", "xxe"}) {
        EXPECT_FALSE(offered(kind)) << kind;
        EXPECT_FALSE(isreadablearchiveextension(kind)) << kind;
    }
    // Every archive kind offered opens: made here and listed, or (RAR, LHA,
    // CAB, which nothing here writes) one the reader knows by its bytes.
    const std::string zip = makearchive(ak_zip, {{"game.tap", tapcode("game", 32768, "abc")}});
    const std::string tar = makearchive(ak_tar, {{"game.tap", tapcode("game", 32768, "abc")}});
    const std::string tap = tapcode("game", 32768, "abc");
    const std::pair<const char*, std::string> made[] = {
        {"zip", zip},
        {"jar", zip},
        {"pk3", zip},
        {"pk_", zip},
        {"war", zip},
        {"tar", tar},
        {"tgz", makearchive(ak_targz, {{"game.tap", tap}})},
        {"tbz", makearchive(ak_tarbz2, {{"game.tap", tap}})},
        {"gz", gzipped(tap)},
        {"bz", compressedwhole(tap, archive_write_add_filter_bzip2)},
        {"bz2", compressedwhole(tap, archive_write_add_filter_bzip2)},
        {"xz", compressedwhole(tap, archive_write_add_filter_xz)},
        {"z", compressedwhole(tap, archive_write_add_filter_compress)},
        {"uue", uuencoded(tap, "game.tap")},
        {"uu", uuencoded(tap, "game.tap")},
    };
    const char* const readbyitsbytes[] = {"rar", "lzh", "lha", "cab"};
    int archivekinds = 0;
    for (int type = 0; type < filetypecount; ++type) {
        const filetypedescriptor& row = filetypetable[type];
        if (!(row.groups & filegroupbit(fg_archives)))
            continue;
        const std::string extension(row.extensions[0]);
        if (!offered(extension))
            continue;
        ++archivekinds;
        SCOPED_TRACE(extension);
        const auto bytes = std::find_if(std::begin(made), std::end(made),
                                        [&](const auto& entry) { return extension == entry.first; });
        if (bytes == std::end(made)) {
            EXPECT_NE(std::find(std::begin(readbyitsbytes), std::end(readbyitsbytes), extension),
                      std::end(readbyitsbytes));
            continue;
        }
        ASSERT_FALSE(bytes->second.empty());
        Tcompressedfile archive;
        ASSERT_EQ(archive.readdirectorybytes(bytes->second, "game.tap." + extension, true, "*.tap", false), arl_listed)
            << archive.lasterror();
        EXPECT_EQ(archive.count(), 1);
    }
    EXPECT_EQ(archivekinds, int(std::size(made) + std::size(readbyitsbytes)));
}

TEST(ApplicationMonitor, MasksTable)
{
    struct Row {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Row rows[] = {
        {"tamsel", "tamsel", true},  {"TAMSEL", "tamsel", true},    {"tamsel2", "tamsel", false},
        {"tamsel-1", "tamsel*", true}, {"xtamsel", "tamsel*", false}, {"prog.exe", "*.exe", true},
        {"prog.ex", "*.exe", false}, {"drovan", "d*n", true},        {"dn", "d*n", true},
        {"d", "d*n", false},         {"anything", "*", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(matchesmask(row.name, row.mask), row.matches) << row.name << " " << row.mask;
}

TEST(ApplicationMonitor, VersionConditionsTable)
{
    struct Row {
        const char* op;
        Tversionpair file;
        bool met;
    };
    const Tversionpair required = makeversion(2, 1, 0, 0);
    const Row rows[] = {
        {">=", makeversion(2, 1, 0, 0), true}, {">=", makeversion(2, 0, 9, 9), false},
        {"> ", makeversion(2, 1, 0, 0), false}, {"> ", makeversion(2, 1, 0, 1), true},
        {"< ", makeversion(2, 0, 0, 0), true},  {"<=", makeversion(2, 1, 0, 1), false},
        {"= ", makeversion(2, 1, 0, 0), true},  {"? ", makeversion(0, 0, 0, 0), true},
        {"", makeversion(9, 9, 9, 9), true},    {"!=", makeversion(2, 1, 0, 0), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(versionconditionmet({row.op, required}, row.file), row.met) << "'" << row.op << "'";
}

TEST_F(FamilyWindows, ProgramsAreCheckedBeforeTheyStart)
{
    TExternalApplicationForm form(nullptr, ics_small);  // its known siblings join the list
    TApplicationMonitor& monitor = *form.monitor();
    const std::string oldtamsel = files.path() + "/old/tamsel";
    const std::string newtamsel = files.path() + "/new/tamsel";
    ASSERT_EQ(mkdir((files.path() + "/old").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((files.path() + "/new").c_str(), 0700), 0);
    files.write("old/tamsel", std::string("\x7F" "ELF junk VRKVERSIONINFO:0.0.9\0 more", 36));
    files.write("new/tamsel", std::string("\x7F" "ELF junk VRKVERSIONINFO:1.2.3\0 more", 36));
    const std::string other = files.write("editor", "not a family program");
    struct Row {
        std::string executable;
        Tappcheck check;
        const char* message;
    };
    const Row rows[] = {
        {newtamsel, acr_inpanel, ""},
        {oldtamsel, acr_badversion, "Illegal version of \"tamsel\"."},
        {other, acr_unknown, "\"editor\" is not a known application"},
        {files.path() + "/missing/tamsel", acr_notfound, "EXE file not found!"},
    };
    for (const Row& row : rows) {
        Tappidentification identification;
        std::string message;
        EXPECT_EQ(monitor.checkapplication("Tamsel", row.executable, identification, false, message), row.check)
            << row.executable;
        EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
    }
    Tappidentification identification;
    std::string message;
    ASSERT_EQ(monitor.checkapplication("Tamsel", newtamsel, identification, false, message), acr_inpanel);
    EXPECT_TRUE(versionequal(identification.version, makeversion(1, 2, 3, 0)));
    EXPECT_EQ(knownapplications().at(identification.knownapp).name, "Tamsel");
}

namespace {

// How the user gives up waiting, and how the sibling that shows no window
// behaves (tests/tools/windowless.c): it sleeps, sleeps and does not end when
// asked, or ends by itself soon.
enum Tgiveup { gu_cancel, gu_escape, gu_close, gu_none };
struct Tnowindowcase {
    const char* name;
    Tgiveup way;
    const char* behaviour;  // the stand-in's mode; null: it sleeps
    TExternalApplicationForm::Tsiblingmessage said;
};

class SiblingWithoutWindow : public FamilyWindows, public ::testing::WithParamInterface<Tnowindowcase> {};

// The message with its values as a pattern: the seconds may be any.
bool saidas(const std::string& text, TExternalApplicationForm::Tsiblingmessage code)
{
    const std::string pattern = filltext(TExternalApplicationForm::siblingmessage(code), {"Fennick", "\x01"});
    const size_t at = pattern.find('\x01');
    if (at == std::string::npos)
        return text == pattern;
    const std::string before = pattern.substr(0, at), after = pattern.substr(at + 1);
    return text.size() > before.size() + after.size() && text.rfind(before, 0) == 0 &&
           text.compare(text.size() - after.size(), after.size(), after) == 0;
}

} // namespace

// A family program that never shows its window can be given up: Cancel,
// Escape and the window's close end the wait, the program this window
// started is ended (also one that does not end when asked), and what became
// of it is said over the window the edit came from; one that ends by itself
// without a window is said too. Mended: "Loading Fennick (6 sec.) ..."
// counted on without end, Cancel, Escape and the close were refused without
// a word, and the modal window held the main window until the program was
// ended from outside.
TEST_P(SiblingWithoutWindow, IsGivenUpAndWhatBecameOfItIsSaid)
{
    const Tnowindowcase& c = GetParam();
    const QString fennick = QString::fromStdString(files.path() + "/fennick");
    ASSERT_TRUE(QFile::copy(TAMSEL_WINDOWLESS, fennick));
    ASSERT_TRUE(QFile::setPermissions(fennick, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TScopedEnvironment behaviour("TAMSEL_WINDOWLESS", c.behaviour);
    TSpectrumFile document;
    document.addblock(screensblock, std::string(6912, '\x38'), 6912, -1, false);
    QWidget owner;
    TExternalApplicationForm form(&owner, ics_small);
    int64_t pid = 0;
    int runs = 0;
    TScopedModalHandler handler([&](QDialog& dialog) -> int {
        ++runs;
        dialog.show();
        // Started, and waited for: the panel counts.
        EXPECT_TRUE(serveuntil([&] { return form.monitor()->count() > 0; }));
        if (form.monitor()->count() == 0)
            return int(QDialog::Rejected);
        TApplicationItem& item = form.monitor()->item(0);
        pid = item.processid;
        EXPECT_EQ(item.state, 0);
        EXPECT_TRUE(form.hostpanel()->innerpanel()->text().startsWith("Loading Fennick ("))
            << form.hostpanel()->innerpanel()->text().toStdString();
        switch (c.way) {
        case gu_cancel:
            form.cancelbutton->click();
            break;
        case gu_escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case gu_close:
            dialog.close();
            break;
        case gu_none:
            break;
        }
        serveuntil([&] { return !dialog.isVisible(); });
        return dialog.result();
    });
    form.execute(fennick.toStdString(), fennickapplication, 0, &document);
    EXPECT_EQ(runs, 1);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processrunning(pid)) << "left running";
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_TRUE(saidas(recorded.sink.messages[0].text, c.said)) << recorded.sink.messages[0].text;
    EXPECT_EQ(document.getblockdatastring(0), std::string(6912, '\x38'));
    // Whatever happens, the stand-in does not outlive the test.
    TStartedProcess(pid, "fennick").end(100);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SiblingWithoutWindow,
    ::testing::Values(Tnowindowcase{"Cancel", gu_cancel, nullptr, TExternalApplicationForm::sm_nowindowended},
                      Tnowindowcase{"Escape", gu_escape, nullptr, TExternalApplicationForm::sm_nowindowended},
                      Tnowindowcase{"CloseOfOneThatIgnoresBeingAsked", gu_close, "ignoreterm",
                                    TExternalApplicationForm::sm_nowindowended},
                      Tnowindowcase{"EndingByItself", gu_none, "endsoon",
                                    TExternalApplicationForm::sm_nowindowhadended}),
    [](const ::testing::TestParamInfo<Tnowindowcase>& info) { return std::string(info.param.name); });

// A sibling that shows its window but does not end when asked is offered to
// be ended once it has had its time: closing again asks, No keeps waiting,
// Yes ends it and says so.
TEST_F(FamilyWindows, ASiblingThatDoesNotEndWhenAskedCanBeEnded)
{
    QProcess stand;
    stand.setProgram(TAMSEL_WINDOWLESS);
    qint64 pid = 0;
    ASSERT_TRUE(stand.startDetached(&pid));
    TStartedProcess started(pid, TAMSEL_WINDOWLESS);
    TSpectrumFile document;
    document.addblock(mcodeblock, alphacode, 3, -1, false);
    QWidget owner;
    TExternalApplicationForm form(&owner, ics_small);
    form.exitwait = 0;
    TScopedModalHandler handler([&](QDialog& dialog) -> int {
        dialog.show();
        // Bound to a window of its own that takes no command.
        TApplicationItem& item = form.monitor()->additem(TAMSEL_WINDOWLESS, pid, -1, form.hostpanel()->innerpanel(), false);
        item.state = 1;
        item.window = "0-0";
        item.started = &started;
        recorded.sink.answers = {qa_no, qa_yes};
        form.cancelbutton->click();  // asked to end
        EXPECT_TRUE(recorded.sink.questions.empty());
        form.cancelbutton->click();  // not ended: the question, No
        EXPECT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(started.running());
        form.cancelbutton->click();  // again, Yes
        serveuntil([&] { return !dialog.isVisible(); });
        return dialog.result();
    });
    form.execute(TAMSEL_WINDOWLESS, tamselapplication, 0, &document);
    ASSERT_EQ(recorded.sink.questions.size(), 2u);
    EXPECT_EQ(recorded.sink.questions[0],
              filltext(TExternalApplicationForm::siblingmessage(TExternalApplicationForm::sm_notending),
                       {"Tamsel", "0"}));
    EXPECT_FALSE(started.running());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Tamsel was ended. The data block is unchanged.");
    EXPECT_EQ(document.getblockdatastring(0), alphacode);
}

// A sibling whose window went away while its program runs on is not left
// running when the window closes: it is given its time to end, then ended,
// and that is said.
TEST_F(FamilyWindows, ASiblingThatRunsOnAfterItsWindowClosedIsEnded)
{
    TSpectrumFile document;
    document.addblock(mcodeblock, alphacode, 3, -1, false);
    QWidget owner;
    TExternalApplicationForm form(&owner, ics_small);
    int64_t pid = 0;
    TScopedModalHandler handler([&](QDialog& dialog) -> int {
        dialog.show();
        // Started by the monitor, bound, and its window gone.
        EXPECT_TRUE(form.monitor()->launchapplication(TAMSEL_WINDOWLESS, -1, false, form.hostpanel()->innerpanel(), {}));
        if (form.monitor()->count() != 1)
            return int(QDialog::Rejected);
        TApplicationItem& item = form.monitor()->item(0);
        pid = item.processid;
        item.state = 1;
        item.window = "0-0";
        form.monitor()->deleteitem(0);
        serveuntil([&] { return !dialog.isVisible(); });
        return dialog.result();
    });
    form.execute(TAMSEL_WINDOWLESS, tamselapplication, 0, &document);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processrunning(pid));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Tamsel went on running after its window had closed: it was ended.");
}
