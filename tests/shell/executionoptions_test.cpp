// Execution options: the format table, the association table read from and
// written to the settings, placeholders, the editing rules of the table, and
// running a program for a file: program and arguments go to the system as a
// list, so a file name with blanks, quotes and ";" arrives as one argument.
#include "controls/elidedlabel.h"
#include "common/memorystream.h"
#include "controls/databasegrid.h"
#include "platform/processlist.h"
#include "platform/saferegistry.h"
#include "platform/startedprocess.h"
#include "platform/system.h"
#include "shell/executionoptions.h"
#include "support/eventwait.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const char* const applicationskey = "Software\\Vorrekhaus\\Applications";

class ExecutionOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { TSafeRegistry::setstorefolders(config.path(), config.path() + "/system"); }
    void TearDown() override { TSafeRegistry::setstorefolders("", ""); }

    // A form whose associated program is always the one given.
    std::unique_ptr<TExecutionOptionsForm> make(const std::string& associated = "/usr/bin/emulator")
    {
        auto form = std::make_unique<TExecutionOptionsForm>();
        form->OnFindAssociatedProgram = [associated](const std::string&, const std::string&, std::string& program) {
            program = associated;
            return !associated.empty();
        };
        return form;
    }
    std::string record(TExecutionOptionsForm& form, int row)
    {
        std::string out;
        for (int c = 0; c < 5; ++c)
            out += (c ? "|" : "") + form.applicationstable()->cell(c, row);
        return out;
    }
    void writekey(Tregistryroot root, const std::vector<std::pair<std::string, std::string>>& values)
    {
        if (root == HKEY_LOCAL_MACHINE) {
            // The system store is read-only to the program: written as a user
            // store in the system folder.
            TSafeRegistry::setstorefolders(config.path() + "/system", config.path() + "/system");
        }
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey(applicationskey, true));
        for (const auto& [name, value] : values)
            registry.writestring(name, value);
        registry.closekey();
        TSafeRegistry::setstorefolders(config.path(), config.path() + "/system");
    }

    TTempFolder config;
    TTempFolder files;
    TRecordedMessages recorded;
};

TEST_F(ExecutionOptionsTest, FormatTableFromTheFileTypes)
{
    auto form = make();
    TDatabaseGrid& formats = *form->formatstable();
    EXPECT_EQ(formats.cell(0, 1) + "|" + formats.cell(1, 1) + "|" + formats.cell(2, 1), "0|standard (all files)|*.*");
    EXPECT_EQ(formats.cell(0, 2) + "|" + formats.cell(1, 2) + "|" + formats.cell(2, 2), "1|user-defined|");
    // One row per extension; the description cut before "(" keeps its blank.
    EXPECT_EQ(formats.cell(0, 3) + "|" + formats.cell(1, 3) + "|" + formats.cell(2, 3),
              "2|Simple tape files  (*.TAP)|TAP");
    EXPECT_EQ(formats.cell(0, 4) + "|" + formats.cell(1, 4) + "|" + formats.cell(2, 4),
              "3|Simple tape files  (*.BLK)|BLK");
    EXPECT_EQ(formats.cell(2, 5), "TZX");
    EXPECT_EQ(formats.PrimaryKeyColumn(), "ID");
    EXPECT_EQ(formats.lookupvalue("4", "Extension", false), "TZX");
}

TEST_F(ExecutionOptionsTest, StandardRecordWithAndWithoutSettings)
{
    {
        auto form = make();
        // No key at all: the texts the form is built with.
        EXPECT_EQ(record(*form, 1), "0||[AppLongPath][AppLongFile]|[DestShortPath][DestShortFile]|[AppLongDir]");
        EXPECT_EQ(form->applicationstable()->RecordCount(), 1);
    }
    // The form saved its table when it went: an empty key now reads its defaults.
    {
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey(applicationskey, false));
        for (const char* name : {"Standard application", "Standard parameters", "Standard start directory"})
            registry.deletevalue(name);
    }
    auto form = make();
    EXPECT_EQ(record(*form, 1), "0||[AppLongFilePath]|[DestShortFilePath]|[AppLongDir]");
}

TEST_F(ExecutionOptionsTest, SpecialRecordsFromTheSettings)
{
    writekey(HKEY_CURRENT_USER, {{"Special extensions", "tzx;SNA;xyz"},
                                 {"TZX application", "/opt/fuse/fuse"},
                                 {"TZX parameters", "--tape [DestLongFilePath]"},
                                 {"SNA start directory", "/tmp"}});
    auto form = make();
    ASSERT_EQ(form->applicationstable()->RecordCount(), 4);
    EXPECT_EQ(record(*form, 2), "4|TZX|/opt/fuse/fuse|--tape [DestLongFilePath]|");
    EXPECT_EQ(record(*form, 3), "7|SNA|||/tmp");
    EXPECT_EQ(record(*form, 4), "1|XYZ|||");  // not in the format table
    EXPECT_EQ(form->findextension("tzx"), 2);
    EXPECT_EQ(form->findextension("z80"), 1);
    EXPECT_EQ(form->findextension(""), 1);
}

TEST_F(ExecutionOptionsTest, TheSystemKeyServesWhenTheUserHasNone)
{
    writekey(HKEY_LOCAL_MACHINE, {{"Special extensions", "Z80"}, {"Z80 application", "/usr/bin/xspect"}});
    auto form = make();
    EXPECT_EQ(record(*form, 2), "6|Z80|/usr/bin/xspect||");
}

TEST_F(ExecutionOptionsTest, TheTableIsSavedWhenTheFormGoes)
{
    {
        auto form = make();
        TDatabaseGrid& table = *form->applicationstable();
        form->AddRecordAction->trigger();
        table.setcell(1, 2, "TAP");
        table.setcell(2, 2, "/usr/bin/fuse");
        table.setcell(3, 2, "\"[DestLongFilePath]\" --fast");
        form->AddRecordAction->trigger();  // an empty extension in a later row
        form->AddRecordAction->trigger();
        table.setcell(1, 4, "SCR");
        table.setcell(4, 4, "/screens");
    }
    {
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkeyreadonly(applicationskey));
        EXPECT_EQ(registry.readstringdefault("Special extensions", "?"), "TAP;;SCR");
        EXPECT_EQ(registry.readstringdefault("TAP parameters", "?"), "\"[DestLongFilePath]\" --fast");
        EXPECT_EQ(registry.readstringdefault("SCR start directory", "?"), "/screens");
    }
    auto form = make();
    EXPECT_EQ(form->applicationstable()->RecordCount(), 4);
    EXPECT_EQ(record(*form, 2), "2|TAP|/usr/bin/fuse|\"[DestLongFilePath]\" --fast|[AppLongDir]");
    EXPECT_EQ(record(*form, 4), "13|SCR|[AppLongPath][AppLongFile]|[DestShortPath][DestShortFile]|/screens");
}

TEST_F(ExecutionOptionsTest, Placeholders)
{
    const std::string application = "/usr/bin/emulator";
    const std::string existing = files.file("game.tap");
    ASSERT_TRUE(writewholefile(existing, "x"));
    const std::string missing = files.file("none.tap");
    struct Tcase {
        const char* value;
        std::string destination;
        std::string expected;
    };
    const std::string folder = files.path();
    const Tcase cases[] = {
        {"[AppLongFilePath]", existing, application},
        {"[applongdir]", existing, "/usr/bin"},  // any letter case
        {"[AppLongPath][AppLongFile]", existing, "/usr/bin/emulator"},
        {"[DestLongFile] and [DestLongFile]", existing, "game.tap and game.tap"},
        {"[DestLongDir]|[DestLongPath]", existing, folder + "|" + folder + "/"},
        {"[DestShortFilePath]", existing, existing},
        {"[DestShortFilePath]", missing, ""},
        {"[DestShortPath]", missing, "/"},  // the path of nothing is the root
        {"[DestLongFilePath]", missing, missing},
        {"[Unknown] [AppLongFile", existing, "[Unknown] [AppLongFile"},
    };
    for (const Tcase& c : cases) {
        std::string value = c.value;
        replacevariables(value, application, c.destination);
        EXPECT_EQ(value, c.expected) << c.value;
    }
    // A replacement is never expanded again: not by the same placeholder, not by a later one.
    std::string value = "[AppLongDir] [DestLongFile]";
    replacevariables(value, "/odd[AppLongDir]/[DestLongFile]/emu", existing);
    EXPECT_EQ(value, "/odd[AppLongDir]/[DestLongFile] game.tap");
}

TEST_F(ExecutionOptionsTest, ParametersSplitIntoArguments)
{
    const std::pair<const char*, TStringList> cases[] = {
        {"", {}},
        {"  -a   b ", {"-a", "b"}},
        {"\"one two\" three", {"one two", "three"}},
        {"--name=\"a b\"", {"--name=a b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\" x", {"", "x"}},
        {"a;b 'c d'", {"a;b", "'c", "d'"}},
        {"tab\there", {"tab", "here"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitparameters(text), expected) << text;
    EXPECT_EQ(portpathtext("C:\\Emulators\\fuse.exe"), "C:/Emulators/fuse.exe");
    EXPECT_TRUE(isdriveletterpath("C:\\Emulators\\fuse.exe"));
    EXPECT_TRUE(isdriveletterpath("d:/x"));
    EXPECT_FALSE(isdriveletterpath("/usr/bin/fuse"));
    EXPECT_FALSE(isdriveletterpath("C:x"));
}

TEST_F(ExecutionOptionsTest, WhatToRunForAFile)
{
    auto form = make();
    TDatabaseGrid& table = *form->applicationstable();
    table.setcell(2, 1, "[AppLongFilePath]");
    table.setcell(3, 1, "-f [DestLongFilePath]");
    table.setcell(4, 1, "[AppLongDir]");
    std::string file = files.file("game.tzx"), application, parameters, directory;
    ASSERT_TRUE(form->getapplication(file, application, parameters, directory, true));
    EXPECT_EQ(application, "/usr/bin/emulator");
    EXPECT_EQ(parameters, "-f " + files.file("game.tzx"));
    EXPECT_EQ(directory, "/usr/bin");
    EXPECT_EQ(form->getcommandline(file), "/usr/bin/emulator -f " + files.file("game.tzx"));
    // A program file takes no parameters, whatever the record holds.
    std::string program = files.file("tool.EXE");
    ASSERT_TRUE(form->getapplication(program, application, parameters, directory, true));
    EXPECT_EQ(parameters, "");
    // Without an associated program only the tolerant question succeeds.
    auto none = make("");
    std::string other = files.file("game.tzx");
    EXPECT_FALSE(none->getapplication(other, application, parameters, directory, false));
    EXPECT_TRUE(none->getapplication(other, application, parameters, directory, true));
    // Settings written on Windows: backslashes port, the texts of the record stay.
    table.setcell(2, 1, "\\opt\\emu\\run");
    ASSERT_TRUE(form->getapplication(file, application, parameters, directory, true));
    EXPECT_EQ(application, "/opt/emu/run");
    EXPECT_EQ(table.cell(2, 1), "\\opt\\emu\\run");
    // A symbolic link stands for its target, whose extension decides.
    table.addrecord("2|TAP|/usr/bin/tapeplayer||");
    const std::string target = files.file("real.tap"), link = files.file("link.tzx");
    ASSERT_TRUE(writewholefile(target, "t"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(link)));
    std::string linked = link;
    ASSERT_TRUE(form->getapplication(linked, application, parameters, directory, true));
    EXPECT_EQ(linked, target);
    EXPECT_EQ(application, "/usr/bin/tapeplayer");
}

TEST_F(ExecutionOptionsTest, EditingRulesOfTheTable)
{
    auto form = make();
    TDatabaseGrid& table = *form->applicationstable();
    form->show();
    // Row 1: the standard record cannot be deleted and its format not changed.
    table.setcurrentcell(0, 1);
    EXPECT_FALSE(form->DeleteAction->isEnabled());
    EXPECT_EQ(table.DeniedColumns(), "File format|Extension");
    form->DeleteAction->trigger();
    EXPECT_EQ(table.RecordCount(), 1);
    // Add copies the standard record's cells into a user-defined record.
    form->AddRecordAction->trigger();
    EXPECT_EQ(record(*form, 2), "1||[AppLongPath][AppLongFile]|[DestShortPath][DestShortFile]|[AppLongDir]");
    EXPECT_EQ(table.row(), 2);
    EXPECT_TRUE(form->DeleteAction->isEnabled());
    EXPECT_EQ(table.DeniedColumns(), "");  // user-defined: the extension is typed
    // Typed extensions are upper case; a known one takes its format.
    table.setcurrentcell(1, 2);
    QTest::keyClick(&table, 's');
    QTest::keyClicks(table.celleditor(), "na");
    QTest::keyClick(table.celleditor(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(record(*form, 2).substr(0, 6), "7|SNA|");
    table.setcurrentcell(2, 2);
    EXPECT_EQ(table.DeniedColumns(), "Extension");
    // Choosing a format from the list brings its extension.
    table.setcurrentcell(0, 2);
    auto* combobox = form->findChild<QComboBox*>("Applications_Combobox");
    ASSERT_NE(combobox, nullptr);
    ASSERT_TRUE(combobox->isVisible());
    const int tzx = combobox->findData("4");
    ASSERT_GE(tzx, 0);
    EXPECT_EQ(combobox->itemText(tzx).toStdString(), "Complex tape files  (*.TZX)");
    combobox->setCurrentIndex(tzx);
    emit combobox->activated(tzx);
    EXPECT_EQ(record(*form, 2).substr(0, 6), "4|TZX|");
    // Copy takes the current row's three cells.
    table.setcell(2, 2, "/usr/bin/fuse");
    form->CopyRecordAction->trigger();
    EXPECT_EQ(record(*form, 3), "1||/usr/bin/fuse|[DestShortPath][DestShortFile]|[AppLongDir]");
    form->DeleteAction->trigger();
    EXPECT_EQ(table.RecordCount(), 2);
    // The preview shows the command for a test file of the row's extension
    // (one that does not exist: its short path is the root alone).
    table.setcurrentcell(2, 2);
    EXPECT_EQ(form->previewlabel()->text().toStdString(), "/usr/bin/fuse /");
    table.setcell(3, 2, "[DestLongFilePath]");
    form->updatepreview(2);
    EXPECT_EQ(form->previewlabel()->text().toStdString(), "/usr/bin/fuse " + programfolder() + "testfile.TZX");
    EXPECT_EQ(form->previewlabel()->toolTip(), form->previewlabel()->text());
    // The "..." button fills the Application cell.
    form->OnChooseApplication = [] { return std::string("/opt/chosen"); };
    auto* button = form->findChild<QToolButton*>("searchfolder_button");
    ASSERT_TRUE(button->isVisible());
    button->click();
    EXPECT_EQ(table.cell(2, 2), "/opt/chosen");
    table.setcurrentcell(4, 2);
    form->OnChooseDirectory = [] { return std::string("/work"); };
    button->click();
    EXPECT_EQ(table.cell(4, 2), "/work");
}

TEST_F(ExecutionOptionsTest, PlaceholderMenu)
{
    auto form = make();
    TDatabaseGrid& table = *form->applicationstable();
    form->show();
    QMenu* shown = nullptr;
    form->OnPopupMenu = [&](QMenu& menu, const QPoint&) { shown = &menu; };
    // F4 in a cell of the three columns: the menu, the key taken.
    table.setcurrentcell(3, 1);
    QTest::keyClick(&table, Qt::Key_F4);
    ASSERT_NE(shown, nullptr);
    const QList<QAction*> items = shown->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "&Standard value");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "&Associated application value");
    QMenu* application = items[2]->menu();
    ASSERT_EQ(application->actions().size(), 2);
    EXPECT_EQ(application->actions()[0]->text(), "&Short (DOS) format");
    EXPECT_EQ(application->actions()[0]->menu()->actions()[0]->text(), "Pure &file name [AppShortFile]");
    EXPECT_EQ(items[3]->menu()->actions()[1]->menu()->actions()[3]->text(),
              "F&ull file path (path+file) [DestLongFilePath]");
    EXPECT_EQ(table.celleditor(), nullptr);
    // A choice replaces the cell, or goes in at the caret while it is edited.
    items[3]->menu()->actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(table.cell(3, 1), "[DestLongFile]");
    table.seteditormode(true);
    table.celleditor()->setText("-x  -y");
    table.celleditor()->setCursorPosition(3);
    form->insertvariableclick("Pure &file name [DestLongFile]");
    table.seteditormode(false);
    EXPECT_EQ(table.cell(3, 1), "-x [DestLongFile] -y");
    // The standard value: row 1's cell, or the default when it is empty.
    table.setcell(3, 1, "");
    form->AddRecordAction->trigger();
    table.setcurrentcell(3, 2);
    form->insertvariableclick("&Standard value");
    EXPECT_EQ(table.cell(3, 2), "[DestShortFilePath]");
    // Not in the format or extension column.
    table.setcurrentcell(1, 2);
    form->buildvariablemenu();
    EXPECT_TRUE(form->variablemenu()->isEmpty());
}

// The mended fault: a file name went into one command line that the shell
// split again; now it reaches the program as one argument, whatever it holds.
TEST_F(ExecutionOptionsTest, AFileNameIsOneArgument)
{
    auto form = make(TAMSEL_ARGVWRITER);
    const std::string output = files.file("argv.out");
    const std::string file = files.file("a b;c'd.tap");
    ASSERT_TRUE(writewholefile(file, "tape"));
    TDatabaseGrid& table = *form->applicationstable();
    table.setcell(2, 1, "[AppLongFilePath]");
    table.setcell(3, 1, output + " [DestLongFilePath] \"[DestLongFile] x\" --dir=[DestLongDir]");
    table.setcell(4, 1, files.path());
    std::string message;
    ASSERT_EQ(form->runfile(file, message), er_started) << message;
    // The program runs on its own: its file appears when it has written it.
    ASSERT_TRUE(serveuntil([&] { return QFileInfo::exists(QString::fromStdString(output)); }));
    std::string written;
    ASSERT_TRUE(readwholefile(output, written));
    TStringList items;
    for (size_t start = 0, end; (end = written.find('\0', start)) != std::string::npos; start = end + 1)
        items.push_back(written.substr(start, end - start));
    EXPECT_EQ(items,
              (TStringList{files.path(), file, "a b;c'd.tap x", "--dir=" + files.path()}));
}

TEST_F(ExecutionOptionsTest, FailuresToStartAreSaid)
{
    // Scripts: one without the right to run, one whose interpreter is gone.
    const std::string script = files.write("emulator.sh", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner));
    const std::string orphan = files.write("orphan.sh", "#!/nonexistent/sh -e\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(orphan),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::string started = "Error running destination file!\r\n\"";
    const struct {
        Texternalcommand command;
        Texecuteresult result;
        std::string text;
    } cases[] = {
        {{"", {"x"}, ""}, er_noapplication, "No valid application found!"},
        // Was: "No valid application found!", naming no folder.
        {{"/", {}, ""}, er_noapplication, "No valid application found!\r\n\"/\" is a folder, not a program."},
        {{files.path(), {}, ""}, er_noapplication,
         "No valid application found!\r\n\"" + files.path() + "\" is a folder, not a program."},
        {{"C:/Emulators/fuse.exe", {}, ""}, er_windowspath,
         "The path \"C:/Emulators/fuse.exe\" names a Windows drive, which this system does not have. Choose the "
         "program again in the options (Applications)."},
        // Was: "... could not be started." without a reason.
        {{"/nonexistent/program", {}, ""}, er_notstarted,
         started + "/nonexistent/program\" could not be started: it does not exist."},
        {{script, {}, ""}, er_notstarted,
         started + script + "\" could not be started: you may not run it: it lacks the permission to run (chmod +x)."},
        {{orphan, {}, ""}, er_notstarted,
         started + orphan + "\" could not be started: its interpreter \"/nonexistent/sh\" does not exist."},
        {{TAMSEL_ARGVWRITER, {}, "/nonexistent/folder"}, er_notstarted,
         started + TAMSEL_ARGVWRITER + "\" could not be started: its start directory \"/nonexistent/folder\" is no folder."},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(startexternalcommand(c.command, message), c.result) << c.command.program;
        EXPECT_EQ(message, c.text);
    }
    // A file the options give no application for is named.
    auto form = make("");
    form->applicationstable()->setcell(2, 1, "");
    form->applicationstable()->setcell(3, 1, "");
    form->applicationstable()->setcell(4, 1, "");
    std::string message;
    EXPECT_EQ(form->runfile("/games/jetpac.tzx", message), er_noapplication);
    EXPECT_EQ(message, "No valid application found!\r\nNo program is associated with \"/games/jetpac.tzx\", and the "
                       "options (Applications) name none for it.");
}

// A program started is not left running unasked when the program ends: the
// question names each that still runs; Yes ends them, No leaves them
// running (and is not asked again), Cancel keeps the program open.
TEST_F(ExecutionOptionsTest, ProgramsStartedAreNotLeftRunningUnasked)
{
    startedprograms().clear();
    EXPECT_TRUE(querystartedprograms());
    EXPECT_TRUE(recorded.sink.questions.empty()) << "nothing runs: nothing asked";
    for (const Tquestionanswer answer : {qa_cancel, qa_no, qa_yes}) {
        SCOPED_TRACE(answer);
        std::string message;
        ASSERT_EQ(startexternalcommand({TAMSEL_WINDOWLESS, {}, ""}, message), er_started) << message;
        std::vector<TStartedProcess*> running = startedprograms().running();
        ASSERT_EQ(running.size(), 1u);
        const int64_t pid = running[0]->pid();
        recorded.sink.questions.clear();
        recorded.sink.answers = {answer};
        EXPECT_EQ(querystartedprograms(), answer != qa_cancel);
        ASSERT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_EQ(recorded.sink.questions[0],
                  "Programs that Tamsel started still run:\r\n\"" + std::string(TAMSEL_WINDOWLESS) + "\" (process " +
                      std::to_string(pid) + ")\r\nDo you want to end them? No leaves them running.");
        EXPECT_EQ(processrunning(pid), answer != qa_yes);
        EXPECT_EQ(startedprograms().running().empty(), answer != qa_cancel);
        // Asked once: the answer stands.
        recorded.sink.questions.clear();
        if (answer != qa_cancel) {
            EXPECT_TRUE(querystartedprograms());
            EXPECT_TRUE(recorded.sink.questions.empty());
        }
        // What the test started does not outlive it.
        TStartedProcess(pid, TAMSEL_WINDOWLESS).end(2000);
        startedprograms().clear();
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
}

} // namespace
