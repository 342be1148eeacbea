// The options dialog on its own and from the main window: values in and out
// (only on OK), its pages, the Beta BASIC files, the settings that survive a restart, the layout
// size reaching the main window and every dialog, the about box, and a file
// of the dropbox saved before a program is started for it.
#include "common/memorystream.h"
#include "controls/databasegrid.h"
#include "controls/elidedlabel.h"
#include "controls/dialogresizing.h"
#include "controls/dockingsizegrip.h"
#include "controls/staticimagelist.h"
#include "assembler/filedropbox.h"
#include "formats/basic/loadergenerators.h"
#include "platform/processlist.h"
#include "platform/saferegistry.h"
#include "platform/startedprocess.h"
#include "platform/system.h"
#include "shell/aboutform.h"
#include "shell/actionicons.h"
#include "shell/executionoptions.h"
#include "shell/mainform.h"
#include "shell/optionsform.h"
#include "model/spectrumfile.h"
#include "support/eventwait.h"
#include "support/screenfit.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct Toptionvalues {
    bool explode = true, selectfirst = true, screens = true, autoexpand = true, pzx = true;
    std::string sizes = "49152; 6911; 6913";
    std::string romlabels = "/roms/labels.asm";
    int layout = 0;
    int32_t undo = 20;
    std::vector<std::string> betabasic = {"/beta/3.0.tap", "", "", ""};
    bool operator==(const Toptionvalues&) const = default;
};

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { TSafeRegistry::setstorefolders(config.path(), config.path() + "/system"); }
    void TearDown() override
    {
        TSafeRegistry::setstorefolders("", "");
        setalliconscaling(ics_small);
    }
    bool run(Toptionsform& form, Toptionvalues& v)
    {
        return form.execute(v.explode, v.selectfirst, v.screens, v.autoexpand, v.sizes, v.pzx, v.romlabels, v.layout,
                            v.undo, v.betabasic);
    }
    template <class T> T* find(QWidget& form, const char* name)
    {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::unique_ptr<Tmainform> start()
    {
        auto form = std::make_unique<Tmainform>();
        form->OnGetCommandLineParameter = [](const std::string&, std::string&) { return false; };
        form->ApplicationEvents1Activate();
        return form;
    }

    TTempFolder config;
    TTempFolder privatefolder;
    TScopedEnvironment privateenvironment{"XDG_RUNTIME_DIR", privatefolder.path().c_str()};
    TTempFolder files;
    TRecordedMessages recorded;
};

TEST_F(OptionsTest, ValuesGoBackOnlyOnOk)
{
    Toptionsform form;
    Toptionvalues values;
    values.autoexpand = false;
    bool shown = false;
    form.OnShowModal = [&](Toptionsform& f) {
        shown = true;
        // With auto-expand off the sizes edit is disabled when the dialog opens.
        EXPECT_FALSE(find<QLineEdit>(f, "autoexpandvalues_Edit")->isEnabled());
        EXPECT_EQ(find<QLineEdit>(f, "RomLabelsEdit")->text(), "/roms/labels.asm");
        EXPECT_EQ(find<QLineEdit>(f, "BetaBasic30Edit")->text(), "/beta/3.0.tap");
        find<QLineEdit>(f, "BetaBasic31Edit")->setText("/beta/3.1.tap");
        EXPECT_TRUE(find<QRadioButton>(f, "LayoutButtonSmall")->isChecked());
        find<QCheckBox>(f, "autoexplodefiles_CheckBox")->setChecked(false);
        find<QLineEdit>(f, "RomLabelsEdit")->setText("/other.asm");
        find<QDoubleSpinBox>(f, "UndoRangeEdit")->setValue(99);
        f.executionoptions()->applicationstable()->addrecord("2|TAP|/usr/bin/fuse||");
        return int(QDialog::Rejected);
    };
    const Toptionvalues before = values;
    EXPECT_FALSE(run(form, values));
    EXPECT_TRUE(shown);
    EXPECT_EQ(values, before);
    // The association table's edits count all the same.
    EXPECT_EQ(form.executionoptions()->findextension("tap"), 2);

    // OK: everything back, as the controls show it.
    values.layout = 5;
    form.OnShowModal = [&](Toptionsform& f) {
        EXPECT_TRUE(find<QRadioButton>(f, "LayoutButtonSmall")->isChecked());  // 5 shows small
        EXPECT_TRUE(find<QCheckBox>(f, "autoexplodefiles_CheckBox")->isChecked());  // filled again
        find<QDoubleSpinBox>(f, "UndoRangeEdit")->setValue(19.7);
        find<QCheckBox>(f, "PZXcompatibilitymode_CheckBox")->setChecked(false);
        find<QCheckBox>(f, "seescreens_CheckBox")->setChecked(false);
        find<QCheckBox>(f, "autoselectscreen_CheckBox")->setChecked(false);
        find<QCheckBox>(f, "autoexpand_CheckBox")->click();
        EXPECT_TRUE(find<QLineEdit>(f, "autoexpandvalues_Edit")->isEnabled());
        find<QLineEdit>(f, "autoexpandvalues_Edit")->setText("100; 200");
        // A path typed in without the browse dialog is taken too.
        find<QLineEdit>(f, "RomLabelsEdit")->setText(" /typed/labels.asm ");
        find<QLineEdit>(f, "BetaBasic40DEdit")->setText(" /beta/plus d.tap ");
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(run(form, values));
    Toptionvalues expected;
    expected.undo = 19;
    expected.pzx = false;
    expected.screens = false;
    expected.selectfirst = false;
    expected.autoexpand = true;
    expected.sizes = "100; 200";
    expected.romlabels = "/typed/labels.asm";
    expected.layout = 0;
    expected.betabasic = {"/beta/3.0.tap", "", "", "/beta/plus d.tap"};
    EXPECT_EQ(values, expected);

    // The layout buttons give 1 and 2.
    for (const auto& [button, layout] : {std::pair{"LayoutButtonMedium", 1}, std::pair{"LayoutButtonLarge", 2}}) {
        form.OnShowModal = [&, name = button](Toptionsform& f) {
            find<QRadioButton>(f, name)->setChecked(true);
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(run(form, values));
        EXPECT_EQ(values.layout, layout);
    }
}

TEST_F(OptionsTest, TreeAndPages)
{
    Toptionsform form;
    EXPECT_EQ(form.windowTitle(), "Options");
    auto* tree = find<QTreeWidget>(form, "SettingsTree");
    auto* pages = find<QStackedWidget>(form, "SettingsPageList");
    // The list starts at the editor page, which no node shows.
    EXPECT_EQ(pages->currentWidget()->objectName(), "EditorSettingsPage");
    const std::pair<const char*, const char*> nodes[] = {
        {"General options", "AssemblerSettingsPage"},
        {"Assembler settings", "AssemblerSettingsPage"},
        {"Beta BASIC files", "BetaBasicSettingsPage"},
        {"File options", "BlockSettingsPage"},
        {"Block settings", "BlockSettingsPage"},
        {"Automatic screen block detection", "AutomaticScreenBlockDetectionPage"},
        {"View settings", "DisplayOptionsPage"},
        {"Display", "DisplayOptionsPage"},
        {"Applications", "ApplicationsPage"},
    };
    QTreeWidgetItemIterator it(tree);
    for (const auto& [caption, page] : nodes) {
        ASSERT_TRUE(*it);
        EXPECT_EQ((*it)->text(0).toStdString(), caption);
        EXPECT_TRUE(!(*it)->parent() || (*it)->parent()->isExpanded());
        tree->setCurrentItem(*it);
        EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), page) << caption;
        ++it;
    }
    // The editor and display pages take no input.
    EXPECT_FALSE(find<QDoubleSpinBox>(form, "UndoRangeEdit")->isEnabled());
    EXPECT_FALSE(find<QRadioButton>(form, "LayoutButtonLarge")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>(form, "autoexplodefiles_CheckBox")->isEnabled());
    // The applications page holds the execution options, help context 60.
    EXPECT_EQ(form.executionoptions()->parentWidget()->objectName(), "ApplicationsPage");
}

TEST_F(OptionsTest, ABrowsedRomFileThatIsNotThereIsSaid)
{
    Toptionsform form;
    const std::string missing = files.file("none.asm");
    form.OnChooseRomLabelsFile = [&](const std::string&) { return missing; };
    find<QToolButton>(form, "RomLabelsBrowseButton")->click();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Selected ROM file\r\n" + missing + "\r\ndoes not exist!");
    EXPECT_EQ(find<QLineEdit>(form, "RomLabelsEdit")->text().toStdString(), missing);  // the name stays
    const std::string there = files.file("labels.asm");
    ASSERT_TRUE(writewholefile(there, " org 0\n"));
    form.OnChooseRomLabelsFile = [&](const std::string&) { return there; };
    find<QToolButton>(form, "RomLabelsBrowseButton")->click();
    EXPECT_EQ(recorded.sink.messages.size(), 1u);
}

// The user's own Beta BASIC tape file is chosen in the options for its
// version, checked when chosen, kept in the settings, and the Beta BASIC
// loader takes the interpreter from it.
TEST_F(OptionsTest, BetaBasicFilesAreChosenCheckedAndTakenByTheLoader)
{
    // A tape as Beta BASIC 4.0 +D's line 1 saves it: its program beginning
    // with line 0, then the interpreter's two code blocks.
    const std::string line0 = std::string("\x00\x00\x05\x00", 4) + "\xEA" "own" + "\x0D";
    const std::string program = line0 + std::string("\x00\x01\x02\x00\xE2\x0D", 6);  // 1 STOP
    const std::string tape = tapheader(0, "Beta Basic", uint16_t(program.size()), 2, uint16_t(program.size())) +
                             tapblock(0xFF, program) + tapcode("bbc1", 46286, std::string(19082, 'a')) +
                             tapcode("bbc2", 16384, std::string(6144, 'b'));
    const std::string good = files.write("beta plus d.tap", tape);
    auto form = start();
    form->optionsform().OnShowModal = [&](Toptionsform& f) {
        std::vector<std::string> asked;
        f.OnChooseBetaBasicFile = [&](const std::string& version, const std::string&) {
            asked.push_back(version);
            return good;
        };
        find<QToolButton>(f, "BetaBasic31BrowseButton")->click();
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
        // Another version's tape lacks this version's code; the name stays.
        EXPECT_EQ(find<QLineEdit>(f, "BetaBasic31Edit")->text().toStdString(), good);
        find<QToolButton>(f, "BetaBasic40DBrowseButton")->click();
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(asked, (std::vector<std::string>{"3.1", "4.0 +D"}));
        find<QLineEdit>(f, "BetaBasic31Edit")->clear();
        return int(QDialog::Accepted);
    };
    form->OptionsAction->trigger();
    ASSERT_FALSE(recorded.sink.messages.empty());
    EXPECT_NE(recorded.sink.messages[0].text.find("\"cBeta 3.1\""), std::string::npos) << recorded.sink.messages[0].text;
    EXPECT_EQ(readbetabasicsetting("4.0 +D"), good);
    EXPECT_EQ(readbetabasicsetting("3.1"), "");

    TSpectrumFile file;
    EXPECT_TRUE(addbetabasicloader(file, bbv_40ddisk, "game"));
    EXPECT_FALSE(addbetabasicloader(file, bbv_31, "game"));
    // The dialog shows the file the next time.
    form->optionsform().OnShowModal = [&](Toptionsform& f) {
        EXPECT_EQ(find<QLineEdit>(f, "BetaBasic40DEdit")->text().toStdString(), good);
        return int(QDialog::Rejected);
    };
    form->OptionsAction->trigger();
}

// Options written, the program closed and started again over the same
// settings: the same values come back.
TEST_F(OptionsTest, SettingsSurviveARestart)
{
    const std::string labels = files.file("my labels.asm");
    {
        auto form = start();
        EXPECT_TRUE(form->OptionsAction->isEnabled());
        form->optionsform().OnShowModal = [&](Toptionsform& f) {
            find<QLineEdit>(f, "RomLabelsEdit")->setText(QString::fromStdString(labels));
            TDatabaseGrid& table = *f.executionoptions()->applicationstable();
            f.executionoptions()->AddRecordAction->trigger();
            table.setcell(1, 2, "TZX");
            table.setcell(2, 2, "/usr/bin/fuse-sdl");
            table.setcell(3, 2, "--tape \"[DestLongFilePath]\"");
            return int(QDialog::Accepted);
        };
        form->OptionsAction->trigger();
        EXPECT_EQ(form->romlabelsfile(), labels);
        EXPECT_TRUE(form->close());
    }
    auto form = start();
    EXPECT_EQ(form->romlabelsfile(), labels);
    TExecutionOptionsForm& options = *form->optionsform().executionoptions();
    ASSERT_EQ(options.findextension("tzx"), 2);
    EXPECT_EQ(options.applicationstable()->cell(2, 2), "/usr/bin/fuse-sdl");
    EXPECT_EQ(options.applicationstable()->cell(3, 2), "--tape \"[DestLongFilePath]\"");
    // The dialog shows the restored file.
    form->optionsform().OnShowModal = [&](Toptionsform& f) {
        EXPECT_EQ(find<QLineEdit>(f, "RomLabelsEdit")->text().toStdString(), labels);
        return int(QDialog::Rejected);
    };
    form->OptionsAction->trigger();
}

TEST_F(OptionsTest, TheOtherOptionsAreKeptWhileTheProgramRuns)
{
    auto form = start();
    form->optionsform().OnShowModal = [&](Toptionsform& f) {
        find<QCheckBox>(f, "seescreens_CheckBox")->setChecked(false);
        find<QLineEdit>(f, "autoexpandvalues_Edit")->setText("1; 2");
        return int(QDialog::Accepted);
    };
    form->OptionsAction->trigger();
    EXPECT_FALSE(form->options().blocksof6912asscreens);
    EXPECT_EQ(form->options().autoexpandsizes, "1; 2");
    form->optionsform().OnShowModal = [&](Toptionsform& f) {
        EXPECT_FALSE(find<QCheckBox>(f, "seescreens_CheckBox")->isChecked());
        EXPECT_EQ(find<QLineEdit>(f, "autoexpandvalues_Edit")->text(), "1; 2");
        return int(QDialog::Rejected);
    };
    form->OptionsAction->trigger();
}

TEST_F(OptionsTest, RomLabelsFileStoredOnWindowsIsPorted)
{
    const std::string fallback = start()->romlabelsfile();
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\Tamsel\\ZX-Spectrum ROM labels.asm", fallback},  // no drive C: here
        {"\\home\\user\\labels.asm", "/home/user/labels.asm"},
        {"/home/user/labels.asm", "/home/user/labels.asm"},
    };
    for (const auto& [stored, expected] : cases) {
        {
            TSafeRegistry registry;
            ASSERT_TRUE(registry.openkey("Software\\Vorrekhaus\\Tamsel\\Settings", true));
            registry.writestring("RomLabelsFile", stored);
        }
        EXPECT_EQ(start()->romlabelsfile(), expected) << stored;
    }
}

// Switching the layout size redraws the main window's font and every dialog
// at the new size, and back.
TEST_F(OptionsTest, TheLayoutSizeReachesEveryForm)
{
    auto form = start();
    Toptionsform& options = form->optionsform();
    options.show();  // a shown dialog follows at once
    // Each column is as wide as its caption and its texts where the design's
    // widths are too few (the Extension column's 59 pixels, the Application
    // column's 152 for "[AppLongPath][AppLongFile]" and its button); each
    // size scales the width the last one had.
    const TDatabaseGrid* table = options.executionoptions()->applicationstable();
    const int design[] = {124, 59, 152, 149, 104};
    std::string widths[3];
    for (int column = 0; column < 5; ++column) {
        const int width = table->columnWidth(column);
        EXPECT_GE(width, design[column]) << column;
        const int large = 2 * width, medium = roundhalfeven(large * 0.75), small = roundhalfeven(medium / 1.5);
        const int scaled[] = {small, medium, large};
        for (int scaling = 0; scaling < 3; ++scaling)
            widths[scaling] += (column ? "|" : "") + std::to_string(scaled[scaling]);
    }
    EXPECT_GT(table->columnWidth(2), 152);
    for (Ticonscaling scaling : {ics_large, ics_medium, ics_small}) {
        form->optionsform().OnShowModal = [&](Toptionsform& f) {
            const char* names[] = {"LayoutButtonSmall", "LayoutButtonMedium", "LayoutButtonLarge"};
            find<QRadioButton>(f, names[scaling])->setChecked(true);
            return int(QDialog::Accepted);
        };
        form->OptionsAction->trigger();
        EXPECT_EQ(form->mainformresizer().geticonscaling(), scaling);
        EXPECT_EQ(form->font().pixelSize(), fontheightof(scaling));
        EXPECT_EQ(options.resizer()->geticonscaling(), scaling);
        EXPECT_EQ(options.font().pixelSize(), fontheightof(scaling));
        // The about box was never shown: the size waits for its first show.
        EXPECT_EQ(form->aboutform().resizer()->pendingscaling(), scaling);
        // The action icons are drawn again at the new size.
        const int size = iconsizeof(scaling);
        EXPECT_EQ(form->actionimages().width(), size);
        EXPECT_EQ(form->FileSaveAction->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                  drawactionicon(ai_filesave, size));
        EXPECT_EQ(form->findChild<QToolBar*>("FileBar")->iconSize(), QSize(size, size));
        // Scaled once, by the dialog's own resizer (not again by the main window's).
        EXPECT_EQ(options.executionoptions()->applicationstable()->getcolumnwidths(), widths[scaling]);
    }
    options.hide();
}

TEST_F(OptionsTest, AboutBox)
{
    auto form = start();
    EXPECT_TRUE(form->AboutAction->isEnabled());
    bool shown = false;
    form->aboutform().OnShowModal = [&](Taboutform& box) {
        shown = true;
        EXPECT_EQ(box.windowTitle(), "About Tamsel ...");
        const QPixmap picture = box.picturelabel()->pixmap();
        EXPECT_EQ(picture.size(), QSize(512, 128));
        EXPECT_EQ(box.picturelabel()->size(), QSize(512, 128));
        EXPECT_TRUE(box.versionlabel()->text().startsWith("version "));
        EXPECT_TRUE(box.versionlabel()->wordWrap());
        return int(QDialog::Accepted);
    };
    form->AboutAction->trigger();
    EXPECT_TRUE(shown);
    // The picture is the program's own drawing: not empty, not one colour.
    const QImage picture = drawaboutpicture();
    EXPECT_EQ(picture.size(), QSize(512, 128));
    EXPECT_NE(picture.pixel(10, 10), picture.pixel(450, 64));
}

TEST_F(OptionsTest, ActionsCarryTheirIcons)
{
    auto form = start();
    for (int i = 0; i < ai_count; ++i) {
        auto* action = form->findChild<QAction*>(actioniconactions[i]);
        ASSERT_NE(action, nullptr) << actioniconactions[i];
        EXPECT_FALSE(action->icon().isNull()) << actioniconactions[i];
    }
    // Checkable actions show their icon grey while unchecked.
    EXPECT_TRUE(form->actionimages().ischeckable(ai_hex));
    EXPECT_FALSE(form->actionimages().ischeckable(ai_filesave));
    const QImage off = form->HexAction->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage();
    const QImage on = form->HexAction->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage();
    auto coloured = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                count += qAlpha(p) == 255 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p));
            }
        return count;
    };
    EXPECT_GT(coloured(on), 0);
    EXPECT_EQ(coloured(off), 0);
}

TEST_F(OptionsTest, ToolWindowsCarryGrips)
{
    auto form = start();
    form->show();
    form->seterrorwindowvisible(true);
    auto* errors = form->findChild<TTBSizeGripToolWindow*>("ErrorMessagesToolWindow");
    ASSERT_NE(errors, nullptr);
    errors->dockchanged();
    EXPECT_EQ(errors->grip()->Corner(), sgc_northeast);  // docked at the bottom
    EXPECT_FALSE(errors->grip()->isHidden());
    auto* labels = form->findChild<TTBSizeGripToolWindow*>("FoundLabelsToolWindow");
    ASSERT_NE(labels, nullptr);
    form->setfoundlabelswindowvisible(true);
    labels->dockchanged();
    EXPECT_EQ(labels->grip()->Corner(), sgc_southwest);  // docked at the right
}

// The mended fault: EXECUTE of a file of the dropbox handed the program a
// name that exists nowhere on disk; the file is now written out first.
TEST_F(OptionsTest, ADropboxFileIsSavedBeforeItIsRun)
{
    auto form = start();
    TExecutionOptionsForm& options = *form->optionsform().executionoptions();
    options.OnFindAssociatedProgram = [](const std::string&, const std::string&, std::string& program) {
        program = TAMSEL_ARGVWRITER;
        return true;
    };
    const std::string output = files.file("argv.out");
    options.applicationstable()->setcell(2, 1, "[AppLongFilePath]");
    options.applicationstable()->setcell(3, 1, output + " [DestLongFilePath]");
    TMemoryStream bytes;
    bytes.write("\x13\x00\x00", 3);
    form->dropbox().addstream("out;put.tap", bytes, false);
    form->executefile("out;put.tap");
    ASSERT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    ASSERT_TRUE(serveuntil([&] { return QFileInfo::exists(QString::fromStdString(output)); }));
    std::string written;
    ASSERT_TRUE(readwholefile(output, written));
    const std::string handed = written.substr(written.find('\0') + 1, written.rfind('\0') - written.find('\0') - 1);
    EXPECT_EQ(handed, gettempdirectory() + "out;put.tap");
    std::string content;
    ASSERT_TRUE(readwholefile(handed, content));
    EXPECT_EQ(content, std::string("\x13\x00\x00", 3));
    std::remove(handed.c_str());

    // A name the dropbox does not hold is said, nothing started.
    form->executefile("missing.tap");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "\"missing.tap\" is not in the file dropbox.");
    // The application path symbols come from the same record.
    std::string path;
    form->getapppath(files.file("x.tap"), ap_folder, path);
    EXPECT_EQ(path, std::string(TAMSEL_ARGVWRITER).substr(0, std::string(TAMSEL_ARGVWRITER).rfind('/') + 1));
    form->getapppath(files.file("x.tap"), ap_file, path);
    EXPECT_EQ(path, "argvwriter");
}

// A value of 40,000 characters, pasted into the applications or the sizes
// field, is kept whole, and neither then nor after a restart makes the
// options wider than a screen of 1024 x 768 or 800 x 600: the command line
// preview gives way to "...", and a column grows to the screen's width at
// most. Mended: the dialog was 32,767 pixels wide with its buttons off the
// screen, also at the next start, and the sizes field cut a paste at 32,767
// characters without a word.
TEST_F(OptionsTest, ALongValueIsKeptWholeAndTheDialogStaysOnTheScreen)
{
    const QString application = QString(40000, QLatin1Char('A'));
    const QString sizes = QString("6911; ").repeated(8000);  // 48,000 characters
    for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
        const QScreen* screen = testscreen(size);
        ASSERT_NE(screen, nullptr) << "the test screens are missing";
        const QRect area = screen->availableGeometry();
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(restarted ? "after a restart" : "pasted");
            auto form = start();
            putonscreen(form.get(), screen);
            form->show();
            QApplication::processEvents();
            bool shown = false;
            form->optionsform().OnShowModal = [&](Toptionsform& f) {
                shown = true;
                TDatabaseGrid& table = *f.executionoptions()->applicationstable();
                if (!restarted) {
                    // Pasted into the cell's editor, as a user pastes it.
                    table.setcurrentcell(2, 1);
                    table.edit(table.model()->index(0, 2));
                    QLineEdit* editor = table.celleditor();
                    EXPECT_NE(editor, nullptr);
                    if (editor) {
                        editor->selectAll();
                        editor->insert(application);
                    }
                    table.setcurrentcell(3, 1);
                    auto* edit = find<QLineEdit>(f, "autoexpandvalues_Edit");
                    edit->selectAll();
                    edit->insert(sizes);
                }
                EXPECT_EQ(table.cell(2, 1).size(), size_t(40000));
                f.show();
                QApplication::processEvents();
                for (QTreeWidgetItemIterator it(find<QTreeWidget>(f, "SettingsTree")); *it; ++it) {
                    find<QTreeWidget>(f, "SettingsTree")->setCurrentItem(*it);
                    QApplication::processEvents();
                    for (const std::string& fault : outsidescreen(&f, area))
                        ADD_FAILURE() << (*it)->text(0).toStdString() << ": " << fault;
                }
                f.executionoptions()->updatepreview(1);
                const TElidedLabel* preview = f.executionoptions()->previewlabel();
                // The application, a blank and the test file's short path
                // (the root alone: the file does not exist).
                EXPECT_EQ(preview->text(), application + " /");
                EXPECT_TRUE(preview->displayedtext().endsWith(QChar(0x2026)))
                    << preview->displayedtext().toStdString();
                EXPECT_LE(preview->width(), area.width());
                return int(QDialog::Accepted);
            };
            form->OptionsAction->trigger();
            EXPECT_TRUE(shown);
            if (!restarted) {
                EXPECT_EQ(form->options().autoexpandsizes, sizes.toStdString());
            }
            EXPECT_TRUE(form->close());
        }
    }
}

// The main window does not end leaving a program it started running
// unasked: closing asks, Cancel keeps it open, Yes ends the program too.
TEST_F(OptionsTest, ClosingAsksAboutProgramsStartedThatStillRun)
{
    auto form = start();
    startedprograms().clear();
    std::string message;
    ASSERT_EQ(startexternalcommand({TAMSEL_WINDOWLESS, {}, ""}, message), er_started) << message;
    ASSERT_EQ(startedprograms().running().size(), 1u);
    const int64_t pid = startedprograms().running()[0]->pid();
    recorded.sink.answers = {qa_cancel, qa_yes};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0].rfind("Programs that Tamsel started still run:", 0), 0u);
    EXPECT_TRUE(processrunning(pid));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(recorded.sink.questions.size(), 2u);
    EXPECT_FALSE(processrunning(pid));
    EXPECT_TRUE(startedprograms().running().empty());
}

} // namespace
