// The family seen from the windows: a block travels from another process to
// the main window and comes back edited; the external application window
// hands its block to the sibling it bound and takes back only what that
// sibling returns, asking it to end when closed; an archive member is chosen,
// extracted without its hostile neighbours and opened; the monitor's masks,
// version conditions and checks of a program before it is started.
#include "common/memorystream.h"
#include "controls/modalrun.h"
#include "model/blocktypes.h"
#include "model/spectrumfile.h"
#include "platform/familytransport.h"
#include "shell/appmonitor.h"
#include "shell/externalapplicationform.h"
#include "shell/openzipfileform.h"
#include "mainformfixture.h"
#include "support/archivebuilder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string alphacode("\x3E\x01\xC9", 3);  // ld a,1 : ret
const std::string editedcode("\x3E\x05\xC9", 3); // ld a,5 : ret
const char* const targetvariable = "TAMSEL_FAMILY_TARGET";
const char* const childtest = "FamilyChild.SendsABlockAndTakesItBack";

// Serves the event loop, sleeping until events come, until the condition
// holds; only the test's own time limit ends a wait that never does.
template <typename Condition>
void serveuntil(Condition condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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

class FamilyWindows : public TMainformFixture {
protected:
    TTempFolder runtime;
    TScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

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

TEST_F(FamilyWindows, ABlockTravelsBetweenTwoProcesses)
{
    auto form = start({"/ASDIALOG=YES"});
    const std::string handle = form->windowhandle();
    ASSERT_TRUE(isvalidwindowhandle(handle));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(targetvariable, QString::fromStdString(handle));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + childtest});
    ASSERT_TRUE(child.waitForStarted());
    serveuntil([&] { return !form->callerwindow().empty() || child.state() == QProcess::NotRunning; });
    // The block is in the document, and the caller is the child's window.
    EXPECT_EQ(form->model().allbytes(), alphacode);
    EXPECT_EQ(form->callerwindow().rfind(std::to_string(child.processId()) + "-", 0), 0u);

    form->model().validatecell(gridline(*form, "LD A,1"), sc_commands, "ld a,5");
    form->show();
    form->remotecommand(rmcmd_accept);
    serveuntil([&] { return child.state() == QProcess::NotRunning; });
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find(std::string("[       OK ] ") + childtest), std::string::npos) << output;
    EXPECT_FALSE(form->isVisible());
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
        struct stat st;
        EXPECT_NE(lstat((files.path() + "/../evil.asm").c_str(), &st), 0);
        EXPECT_NE(lstat("/abs.asm", &st), 0);
    }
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
