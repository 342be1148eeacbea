// Failed reads, wherever a Spectrum file is read: the main window opening a
// file (an archive member too, File | Open, the command line), the file
// window opening one, and the
// composer reading a snapshot for an M.G.T. header, a palette or a CSW
// recording. Every damaged file is said in one box that names the file and
// gives the reason, in its reader's own words where it has them.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/filewindow/filelistform.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"
#include "controls/pathtext.h"
#include "mainformfixture.h"
#include "model/blocktypes.h"
#include "model/loadmessagesink.h"
#include "support/messageboxes.h"
#include "support/archivebuilder.h"
#include "support/tapbuilder.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A Z80 snapshot's 30-byte header: version 1 when pc is not 0.
std::string z80header(unsigned pc)
{
    std::string header(30, '\0');
    header[6] = char(pc & 0xFF);
    header[7] = char(pc >> 8);
    header[8] = '\x00';
    header[9] = '\xFF';   // SP
    header[12] = '\x02';  // border 1, RAM not packed
    return header;
}

enum Tplace { pl_main, pl_open, pl_drop, pl_lastused, pl_filewindow, pl_composer, pl_commandline };
const char* const placenames[] = {"main window", "File | Open", "a drop",      "last used files",
                                  "file window", "composer",    "command line"};

// Larger than any load reads; sparse, so that nothing of it is written.
constexpr int64_t fourgigabytes = int64_t(4) << 30;

struct Tfailedread {
    Tplace place;
    const char* name;
    std::string bytes;
    std::string why;
};

class FailedReadsTest : public TMainformFixture {
protected:
    // The composer on a new block of the type, given the steps to take in it.
    // The dialogs the steps open are cancelled, or answered by others.
    static void compose(uint16_t type, const std::function<void(Tdatablockcomposerform&)>& steps,
                        const Tmodalhandler& others = {})
    {
        bool outer = true;
        TScopedModalHandler handler([&](QDialog& dialog) {
            if (outer) {
                outer = false;
                steps(dynamic_cast<Tdatablockcomposerform&>(dialog));
            } else if (others) {
                return others(dialog);
            }
            dialog.done(QDialog::Rejected);
            return int(QDialog::Rejected);
        });
        Tblockarray types;
        for (const blockdescriptortype& row : blockdescriptors)
            includeblocktype(row.blocktype, types);
        Tdatablockcomposerform form;
        TSpectrumFile output;
        uint8_t action = ca_cancel;
        form.execute(ics_small, false, 0, nullptr, "", output, types, false, action, 2, type, 0);
    }
    static int rowoflabel(Tdatablockcomposerform& form, const std::string& label)
    {
        int row = 0;
        std::string value;
        form.composer().findrowbylabel(label, row, value);
        return row;
    }
    // The composer reads the file as a user has it read: a snapshot for an
    // M.G.T. header when the header is added, a palette through its row's
    // button, a CSW recording or any other bytes through a READ row's button.
    static void composerreads(const std::string& path)
    {
        const std::string extension = path.substr(path.rfind('.') + 1);
        if (extension == "tap") {
            compose(ulapluspalette, [&](Tdatablockcomposerform& form) {
                form.OnChooseOpenFile = [&](const Tfiledialogsetup&) { return path; };
                const int row = rowoflabel(form, "read from palette file");
                form.valuelist->setcurrentcell(1, row);
                form.searchfilebutton->click();
            });
        } else if (extension == "csw" || extension == "bin") {
            compose(extension == "csw" ? cswrecordingblock : tzxsnapshotblock, [&](Tdatablockcomposerform& form) {
                form.ByteEditor->OnChooseOpenFile = [&] { return path; };
                const int row = rowoflabel(form, "read from file");
                form.valuelist->setcurrentcell(1, row);
                form.searchfilebutton->click();
            });
        } else {
            compose(mgt48ksnapshotheader, [&](Tdatablockcomposerform& form) {
                form.OnChooseOpenFile = [&](const Tfiledialogsetup&) { return path; };
                form.valuelist->setcurrentcell(1, rowoflabel(form, "read from snapshot"));
                form.searchfilebutton->click();
                form.AddActionExecute();
            });
        }
    }
    // Each file made as its name says (a pipe, a 4 GB sparse file, a folder
    // where no bytes are given, nothing for one that is missing) and read
    // at its place: one error naming the file and why, no question.
    void expectfailedreads(const std::vector<Tfailedread>& cases)
    {
        // An archive chooser that a listing opens is cancelled.
        TScopedModalHandler cancel([](QDialog& dialog) {
            dialog.done(QDialog::Rejected);
            return int(QDialog::Rejected);
        });
        auto form = start();
        for (const Tfailedread& c : cases) {
            SCOPED_TRACE(std::string(placenames[c.place]) + ", " + c.name);
            std::string path = files.file(c.name);
            const std::string name = c.name;
            if (name.starts_with("missing")) {
                // No such file.
            } else if (name.starts_with("pipe")) {
                if (!QFileInfo::exists(QString::fromStdString(path))) {
                    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                }
            } else if (name.starts_with("loop")) {
                // A symbolic link to itself.
                struct stat st;
                if (lstat(path.c_str(), &st) != 0) {
                    ASSERT_EQ(symlink(c.name, path.c_str()), 0);
                }
            } else if (name.starts_with("huge")) {
                if (!QFileInfo::exists(QString::fromStdString(path))) {
                    writefile(c.name, "");
                    ASSERT_EQ(truncate(path.c_str(), fourgigabytes), 0);
                }
            } else if (c.bytes.empty() && !name.starts_with("empty")) {
                ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));  // a folder by a file's name
            } else {
                path = writefile(c.name, c.bytes);
            }
            recorded.sink.messages.clear();
            switch (c.place) {
            case pl_main:
                form->openfile(path);
                break;
            case pl_open:
                form->OnChooseOpenFile = [&path] { return path; };
                form->FileOpenAction->trigger();
                QApplication::processEvents();
                break;
            case pl_drop:
                form->dropfiles({QUrl::fromLocalFile(QString::fromStdString(path))});
                QApplication::processEvents();
                break;
            case pl_lastused: {
                form->addlastusedfile(path);
                auto* menu = form->findChild<QMenu*>("Menu_LastUsedFiles");
                ASSERT_NE(menu, nullptr);
                emit menu->aboutToShow();
                ASSERT_FALSE(menu->actions().isEmpty());
                menu->actions().first()->trigger();
                QApplication::processEvents();
                break;
            }
            case pl_filewindow:
                EXPECT_FALSE(form->filewindow()->openfile(path, true, false));
                break;
            case pl_composer:
                composerreads(path);
                break;
            case pl_commandline:
                start({path});
                break;
            }
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + path + "\" could not be read: " + c.why);
            EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
            EXPECT_TRUE(recorded.sink.questions.empty());
        }
    }
};

} // namespace

// Mended: of the files below the composer named the file in few, the main
// window and the file window showed the reader's words alone ("File read
// error!", "Unable to build 48k block!"), or an archive's reason without
// the archive.
TEST_F(FailedReadsTest, EveryFailedReadNamesTheFileAndWhy)
{
    const std::string cutszx = std::string("ZXST\x01\x04\x01\x00" "CRTR\xE8\x03\x00\x00" "abc", 19);
    const std::string code = tapcode("code", 32768, std::string(100, '\x55'));
    const std::string badlengths = code + le16(5000) + "\xFF" + std::string(20, 'x');
    const std::string pzxwithoutheader = "PULS" + std::string(4, '\x08') + std::string(8, '\x01');
    const std::string zip = makearchive(ak_zip, {{"game.tap", code}});
    // A CSW 2.00 header (Z-RLE data) and no data.
    std::string csw = std::string("Compressed Square Wave\x1A", 23) + "\x02\x00" + std::string(8, '\0') + "\x02" +
                      std::string(19, '\0');
    std::string badcsw = csw;
    badcsw[3] = 'x';
    const std::string damaged = "it is damaged, or it is not one of the ";
    // A Warajevo tape of two blocks whose first leads out of the file.
    auto le32 = [](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const std::string warajevooutside = le32(12) + le32(26) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(5000) +
                                        le16(3) + "\xFF" "abc" + le32(12) + le32(40) + le16(3) + "\xFF" "def" +
                                        le32(26) + le32(0xFFFFFFFF);
    const std::vector<Tfailedread> cases = {
        // Mended: a cut snapshot or an empty disk image said "File read
        // error!", no reason.
        {pl_filewindow, "cut.z80", z80header(0x8000) + std::string(100, '\0'), "Unexpected end of file!"},
        {pl_composer, "cut.z80", z80header(0x8000) + std::string(100, '\0'), "Unexpected end of file!"},
        {pl_main, "empty.dsk", "", "Unexpected end of file!"},
        {pl_filewindow, "empty.dsk", "", "Unexpected end of file!"},
        {pl_commandline, "empty.dsk", "", "Unexpected end of file!"},
        {pl_filewindow, "badheader.z80", z80header(0) + le16(99) + std::string(200, '\0'), "File decoding error!"},
        {pl_composer, "badheader.z80", z80header(0) + le16(99) + std::string(200, '\0'), "File decoding error!"},
        {pl_filewindow, "short.sna", std::string(1000, '\0'), "Unable to build 48k block!"},
        {pl_composer, "short.sna", std::string(1000, '\0'), "Unable to build 48k block!"},
        {pl_filewindow, "cut.szx", cutszx, damaged + "Spectaculator snapshot files."},
        {pl_composer, "cut.szx", cutszx, damaged + "Spectaculator snapshot files."},
        {pl_main, "lengths.tap", badlengths, "Invalid block length!"},
        {pl_filewindow, "lengths.tap", badlengths, "Invalid block length!"},
        {pl_composer, "lengths.tap", badlengths, "File must be a TAP file containing an ULA Plus palette!"},
        {pl_main, "noheader.pzx", pzxwithoutheader, "Unexpected end of file!"},
        {pl_filewindow, "noheader.pzx", pzxwithoutheader, "Unexpected end of file!"},
        {pl_main, "cut.tzx", std::string("ZXTape!\x1A\x01\x14", 10) + "\x10\xE8\x03\x13\x00" "abc",
         "Data block has no data!"},
        {pl_main, "short.mgt", std::string(1000, '\0'), "Bad image size!"},
        {pl_filewindow, "short.mgt", std::string(1000, '\0'), "Bad image size!"},
        {pl_main, "short.trd", std::string(1000, '\0'), "Bad directory size!"},
        {pl_main, "bad.dsk", "MV - CPC" + std::string(300, '\0'), "Image is corrupt!"},
        {pl_main, "corrupt.zip", zip.substr(0, 40), "The archive is damaged: Truncated ZIP file header"},
        {pl_composer, "bad.csw", badcsw, "Bad signature!"},
        {pl_composer, "cut.csw", csw.substr(0, 30), "Unexpected end of file!"},
        // Mended: a cut or extended PRG or ZX snapshot and a Warajevo tape
        // whose chain leads out of the file cleared the window without a word.
        {pl_filewindow, "cut.prg", std::string(1000, '\0'), "Unexpected end of file!"},
        {pl_composer, "long.prg", std::string(256 + 49152 + 1, '\0'),
         "Invalid file size: a SpecEm snapshot holds 49408 bytes (a 256-byte header and the 48K RAM)!"},
        {pl_filewindow, "cut.zx", std::string(49284, '\0'), "Unexpected end of file!"},
        {pl_composer, "long.zx", std::string(49284 + 203, '\0'),
         "Invalid file size: a KGB snapshot holds 49284 bytes of memory and 202 register bytes (194 as WinSpecEm "
         "writes it)!"},
        {pl_main, "chain.tap", warajevooutside, "Block offset outside the file!"},
        {pl_filewindow, "chain.tap", warajevooutside, "Block offset outside the file!"},
        // Mended: a READ row's file that could not be opened said nothing.
        {pl_composer, "folder.bin", "", "it is a folder, not a file."},
        // Mended: a folder given as a file said "Cannot open file", no
        // reason (the file window nothing at all).
        {pl_main, "folder.tap", "", "it is a folder, not a file."},
        {pl_filewindow, "folder.tap", "", "it is a folder, not a file."},
        {pl_commandline, "folder.tap", "", "it is a folder, not a file."},
        {pl_main, "missing.tap", "", "it does not exist."},
        {pl_commandline, "missing.tap", "", "it does not exist."},
        {pl_main, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
        {pl_filewindow, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
    };
    expectfailedreads(cases);
}

// Every way the user chooses a file says one that cannot be read in the
// one form, with its true reason: a pipe, a file gone, a file beyond any
// load (a 4 GB sparse file) and an archive where no archive is read.
TEST_F(FailedReadsTest, EveryWayOfChoosingAFileSaysWhyItCannotBeRead)
{
    const std::string zip = makearchive(ak_zip, {{"game.tap", tapcode("code", 32768, std::string(100, '\x55'))}});
    expectfailedreads({
        // Mended: File | Open said "File does not exist!" of a pipe, of a
        // folder and of a file that is gone, a drop "Cannot load dropped
        // file!", where the rest gave the reason.
        {pl_open, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
        {pl_open, "folder.tap", "", "it is a folder, not a file."},
        {pl_open, "missing.tap", "", "it does not exist."},
        {pl_drop, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
        {pl_drop, "missing.tap", "", "it does not exist."},
        // Mended: a last used file gone since did nothing when clicked.
        {pl_lastused, "missing.tap", "", "it does not exist."},
        {pl_lastused, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
        {pl_commandline, "pipe.tap", "", "it is no plain file (a device, a pipe or a socket)."},
        // Mended: the main window and the file window said of a file beyond
        // any load "is too big to open.", no reason, not in the one form.
        {pl_open, "huge.tap", "", loadfailuremessage(lfm_toolarge)},
        {pl_main, "huge.tap", "", loadfailuremessage(lfm_toolarge)},
        {pl_filewindow, "huge.tap", "", loadfailuremessage(lfm_toolarge)},
        {pl_commandline, "huge.tap", "", loadfailuremessage(lfm_toolarge)},
        {pl_composer, "huge.z80", "", loadfailuremessage(lfm_toolarge)},
        // Mended: the composer said of an archive "the program reads no
        // files of this kind"; the main window reads it.
        {pl_composer, "game.zip", zip, "it is an archive, and only the main window opens archives: open it there."},
    });
}

// Files that break their format's own rules, and a link that leads round in
// a loop, are refused wherever they are opened, each in the one form with
// what is wrong. Mended: the PZX file and the M.G.T. image were read as sound
// (the file window then asked whether to add an empty block), the TR-DOS
// image opened silently with a block of zeros the image does not hold, the
// composer said "Snapshot file does not contain a valid 48k RAM block!" of
// all three, naming none; the link loop got the catch-all reason.
TEST_F(FailedReadsTest, FilesThatBreakTheirFormatsRulesAreSaidEverywhere)
{
    // PZX: a pulse block (of 8 bytes, a 32-bit size) where the header block
    // must stand.
    const std::string pulsesfirst = "PULS" + le16(8) + le16(0) + le16(0x8000 + 3223) + le16(2168) + le16(667) +
                                    le16(735);
    // M.G.T.: the disk's 819200 bytes and one more.
    const std::string longmgt(819201, '\0');
    // TR-DOS: 8 KiB of an 80-track double-sided disk whose catalogue puts a
    // 256-byte file at track 100, sector 0.
    std::string shorttrd(8192, '\0');
    shorttrd.replace(0, 16, std::string("GAME    C\x00\x80\x00\x01\x01\x00\x64", 16));
    shorttrd[2048 + 0xE3] = 22;
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } files[] = {
        {"pulsesfirst.pzx", pulsesfirst, "The file does not begin with a PZXT header block!"},
        {"long.mgt", longmgt, "Bad image size!"},
        {"beyond.trd", shorttrd, "The catalogue puts a file beyond the end of the image (from track 100, sector 0)!"},
        {"loop.sna", "", loadfailuremessage(lfm_linkloop)},
    };
    std::vector<Tfailedread> cases;
    for (const auto& file : files)
        for (const Tplace place : {pl_main, pl_open, pl_drop, pl_lastused, pl_filewindow, pl_composer, pl_commandline})
            cases.push_back({place, file.name, file.bytes, file.why});
    expectfailedreads(cases);
}

// A file chosen in an open dialog is said as one given on the command line:
// the main window's Open, Import and Insert and the composer's snapshot, each
// through the dialog itself. Mended: the dialogs answered a missing file, a
// dangling link and a link loop with Qt's own "File not found" box, naming no
// reason, and the composer then added "You must select a snapshot file as
// data source!"; a readable file without a snapshot was refused without its
// name.
TEST_F(FailedReadsTest, AFileChosenInAnOpenDialogIsSaidAsEverywhere)
{
    auto form = start();
    const std::string tap = writefile("code.tap", tapcode("code", 32768, std::string(100, '\x55')));
    for (const std::string extension : {".tap", ".z80"}) {
        const std::string missing = files.file("missing" + extension);
        const std::string dangling = files.file("dangling" + extension);
        ASSERT_EQ(::symlink(("gone" + extension).c_str(), dangling.c_str()), 0);
        const std::string loop = files.file("loop" + extension);
        ASSERT_EQ(::symlink(("loop" + extension).c_str(), loop.c_str()), 0);
        const std::vector<std::pair<std::string, std::string>> chosen = {
            {missing, "it does not exist."},
            {dangling, "it is a symbolic link to \"gone" + extension + "\", which does not exist."},
            {loop, loadfailuremessage(lfm_linkloop)},
        };
        for (const auto& [path, why] : chosen) {
            // The dialog given the name, and Open; a box the dialog shows of
            // its own fails the test (and is closed as it shows).
            const auto answer = [&path = path](QDialog& dialog) -> int {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                if (!files)
                    return -1;
                files->selectFile(QString::fromStdString(path));
                QObject guard;
                QTimer::singleShot(0, &guard, [] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        ADD_FAILURE() << "the dialog said: " << box->text().toStdString();
                        box->done(QMessageBox::Ok);
                    }
                });
                static_cast<QDialog*>(files)->accept();
                EXPECT_EQ(files->result(), int(QDialog::Accepted)) << "the dialog kept " << path;
                return files->result();
            };
            std::vector<std::pair<const char*, std::function<void()>>> ways;
            if (extension == ".tap") {
                ways = {{"File | Open", [&] { form->FileOpenAction->trigger(); }},
                        {"Dropbox | Import file", [&] { form->ImportFileAction->trigger(); }},
                        {"Edit | Insert code from file", [&] { form->InsertFileAction->trigger(); }}};
            } else {
                ways = {{"the composer's snapshot", [&] {
                             compose(
                                 mgt48ksnapshotheader,
                                 [](Tdatablockcomposerform& composer) {
                                     composer.valuelist->setcurrentcell(1, rowoflabel(composer, "read from snapshot"));
                                     composer.searchfilebutton->click();
                                     composer.AddActionExecute();
                                 },
                                 answer);
                         }}};
            }
            for (const auto& [way, take] : ways) {
                SCOPED_TRACE(std::string(way) + ": " + path);
                recorded.sink.messages.clear();
                TScopedModalHandler handler(answer);
                take();
                QApplication::processEvents();
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + path + "\" could not be read: " + why);
                EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
            }
        }
    }
    // A file that reads but holds no snapshot is named too.
    recorded.sink.messages.clear();
    compose(mgt48ksnapshotheader, [&](Tdatablockcomposerform& composer) {
        composer.OnChooseOpenFile = [&](const Tfiledialogsetup&) { return tap; };
        composer.valuelist->setcurrentcell(1, rowoflabel(composer, "read from snapshot"));
        composer.searchfilebutton->click();
        composer.AddActionExecute();
    });
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "File \"" + tap + "\" could not be read: Snapshot file does not contain a valid 48k RAM block!");
}

// A damaged member of an archive is named as the user chose it: the archive
// and the member in it. Mended: the message named the member's extracted
// copy in the temporary folder, a file the user never chose.
TEST_F(FailedReadsTest, ADamagedArchiveMemberIsNamedByTheArchiveAndTheMember)
{
    const std::string code = tapcode("code", 32768, std::string(100, '\x55'));
    const std::string badlengths = code + le16(5000) + "\xFF" + std::string(20, 'x');
    TScopedModalHandler choose([](QDialog& dialog) -> int {
        auto* view = dialog.findChild<QTreeView*>("FileListView");
        auto* ok = dialog.findChild<QPushButton*>("OKButton");
        if (!view || !ok || view->model()->rowCount() == 0)
            return int(QDialog::Rejected);
        view->setCurrentIndex(view->model()->index(0, 0));
        ok->click();
        return dialog.result();
    });
    auto form = start();
    const std::string caption = form->windowTitle().toStdString();
    for (const std::string member : {"cut.tap", "tapes/cut.tap"}) {
        SCOPED_TRACE(member);
        const std::string archive = writefile("inzip.zip", makearchive(ak_zip, {{member, badlengths}}));
        recorded.sink.messages.clear();
        form->openfile(archive);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text,
                  "File \"" + archive + "/" + member + "\" could not be read: Invalid block length!");
        // Nothing was opened: the window is as it was.
        EXPECT_EQ(form->windowTitle().toStdString(), caption);
    }
}

// A file the user may not read says so, wherever it is opened. The
// superuser reads it all the same: there the reason is not reached (the
// folder, the missing file and the pipe of the table above give theirs
// without permissions).
TEST_F(FailedReadsTest, AFileTheUserMayNotReadSaysSo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string path = writefile("locked.tap", tapcode("code", 32768, "abc"));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const std::string expected = "File \"" + path + "\" could not be read: you may not read it: its permissions do not let you.";
    auto form = start();
    for (const Tplace place : {pl_main, pl_filewindow, pl_commandline}) {
        SCOPED_TRACE(placenames[place]);
        recorded.sink.messages.clear();
        if (place == pl_main)
            form->openfile(path);
        else if (place == pl_filewindow)
            EXPECT_FALSE(form->filewindow()->openfile(path, true, false));
        else
            start({path});
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, expected);
    }
    chmod(path.c_str(), 0600);
}

// A name in letters Windows-1252 lacks is shown whole, as the system writes
// it, wherever it is shown: the caption, the path label, the last used
// files and the box of a failed read from the main window, the command line
// and the composer. Mended: "Игра 3.tzx" read "???? 3.tzx" in all of them.
TEST_F(FailedReadsTest, NamesInAnyLettersAreShownWhole)
{
    // A TZX file of standard-speed blocks holding the tape's blocks.
    auto tzx = [](const std::string& tap) {
        std::string file("ZXTape!\x1A\x01\x14", 10);
        for (size_t at = 0; at + 2 <= tap.size();) {
            const size_t length = uint8_t(tap[at]) | size_t(uint8_t(tap[at + 1])) << 8;
            file += "\x10\xE8\x03" + tap.substr(at, 2 + length);
            at += 2 + length;
        }
        return file;
    };
    const std::string good = writefile("\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 3.tzx",  // Игра 3.tzx
                                       tzx(tapcode("code", 32768, std::string(100, '\x55'))));
    const QString goodname = QString::fromUtf8("\u0418\u0433\u0440\u0430 3.tzx");
    auto form = start();
    form->OnChooseOpenFile = [&] { return good; };
    form->FileOpenAction->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(recorded.sink.messages.empty());
    ASSERT_EQ(form->documentname(), good);
    EXPECT_TRUE(form->windowTitle().endsWith("/" + goodname + "]")) << form->windowTitle().toStdString();
    auto* label = form->findChild<TPathText*>("PathLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->toolTip(), QString::fromStdString(good));
    auto* lastused = form->findChild<QMenu*>("Menu_LastUsedFiles");
    ASSERT_NE(lastused, nullptr);
    emit lastused->aboutToShow();
    ASSERT_FALSE(lastused->actions().isEmpty());
    EXPECT_TRUE(lastused->actions().first()->text().endsWith(goodname));

    // A cut file by a name of both kinds of letters: Cyrillic and Latin.
    const std::string cut = std::string("ZXTape!\x1A\x01\x14", 10) + "\x10\xE8\x03\x13\x00" "abc";
    TAnsweredBoxes boxes;
    for (const Tplace place : {pl_open, pl_commandline, pl_composer}) {
        SCOPED_TRACE(placenames[place]);
        // Игра ñ 2.tzx, or .z80 for the composer's snapshot
        const std::string name = std::string("\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xC3\xB1 2.") +
                                 (place == pl_composer ? "z80" : "tzx");
        const std::string path = writefile(name, place == pl_composer ? z80header(0x8000) : cut);
        const size_t before = boxes.boxes.size();
        if (place == pl_open) {
            form->OnChooseOpenFile = [&] { return path; };
            form->FileOpenAction->trigger();
            QApplication::processEvents();
        } else if (place == pl_commandline) {
            start({path});
        } else {
            composerreads(path);
        }
        ASSERT_EQ(boxes.boxes.size(), before + 1);
        const std::string why = place == pl_composer ? "Unexpected end of file!" : "Data block has no data!";
        EXPECT_EQ(boxes.boxes[before].text, "File \"" + path + "\" could not be read: " + why);
    }
    // The good file is still open, its name whole.
    EXPECT_TRUE(form->windowTitle().endsWith("/" + goodname + "]"));
}
