// The file window's Copy and Paste with the records of a disk: the disk's
// image goes with them.
#include "filewindowfixture.h"

#include "blockwindows/composer/composerform.h"
#include "model/blocktypes.h"
#include "model/disks/dskimage.h"

#include <algorithm>

namespace {

// An 80-track double-sided TR-DOS disk with one code file, its system
// sector as a tool other than TR-DOS leaves it: the nine reserved bytes 00h.
std::string trdisk(const std::string& label, std::string filename, const std::string& code)
{
    std::string image(655360, '\0');
    const int sectors = int((code.size() + 255) / 256);
    filename.resize(8, ' ');
    std::string entry = filename + "C";
    entry += std::string("\x00\x80", 2);
    entry += char(code.size() & 0xFF);
    entry += char(code.size() >> 8);
    entry += char(sectors);
    entry += std::string("\x00\x01", 2);
    image.replace(0, 16, entry);
    image.replace(16 * 256, code.size(), code);
    const int firstfree = 16 + sectors;
    std::string system(256, '\0');
    system[0xE1] = char(firstfree % 16);
    system[0xE2] = char(firstfree / 16);
    system[0xE3] = 0x16;
    system[0xE4] = 1;
    system[0xE5] = char((2560 - firstfree) & 0xFF);
    system[0xE6] = char((2560 - firstfree) >> 8);
    system[0xE7] = 0x10;
    std::string name = label;
    name.resize(8, ' ');
    system.replace(0xF5, 8, name);
    image.replace(2048, 256, system);
    return image;
}

} // namespace

// Every record of a disk copied and pasted into a new window saves as the
// disk it came from, byte for byte (mended: the label came back "VORREKHA",
// a +3 disk without its boot sector). Pasted into a window on a disk of its
// own, the records go onto that disk: the window keeps its image and says so.
TEST_F(FileWindowTest, CopiedDiskRecordsTakeTheirImageAlong)
{
    const std::string mydisk = trdisk("MYDISK", "code", std::string(300, '\x3C'));
    Thost host;
    auto source = open(host, "lab.trd", mydisk);
    TSpectrumFile& file = source->spectrumfile();
    file.selectlistrange(0, file.getblockcount() - 1);
    source->updateactions();
    source->EditCopyAction->trigger();

    Thost empty;
    Tfilelistform target;
    empty.wire(target);
    target.EditPasteAction->trigger();
    ASSERT_EQ(target.spectrumfile().getblockcount(), file.getblockcount());
    const std::string pasted = folder.file("pasted.trd");
    ASSERT_TRUE(target.savefile(pasted));
    EXPECT_TRUE(readfile(pasted) == mydisk);
    EXPECT_TRUE(recorded.sink.messages.empty());

    const std::string games = trdisk("GAMES", "game", std::string(700, '\x55'));
    Thost other;
    auto gameswindow = open(other, "games.trd", games);
    // In front of the disk's own records, not between a file's two.
    gameswindow->spectrumfile().selectlistrange(0, 0);
    gameswindow->updateactions();
    gameswindow->EditPasteAction->trigger();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, filelistmessage(flm_diskimagekept));
    const std::string both = folder.file("both.trd");
    recorded.sink.answers = {qa_yes};
    ASSERT_TRUE(gameswindow->savefile(both));
    const std::string saved = readfile(both);
    EXPECT_EQ(saved.substr(2048 + 0xF5, 8), "GAMES   ");
    EXPECT_EQ(saved.substr(0, 9) + saved.substr(16, 9), "code    Cgame    C");
}

// A disk's format replaced by the composer's Add first takes the record of
// the disk's kind with it (the new format names its own), and only that:
// the file type record of a tape read before the disk stays. Before, the
// document's first file type record went, the tape's.
TEST_F(FileWindowTest, AReplacedDiskFormatTakesOnlyItsOwnFilesKind)
{
    TSpectrumFile both;
    TMemoryStream blank;
    ASSERT_EQ(TDSKImage::createempty(0, 0)->savetostream(blank, false, 2), dr_ok);
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"code.tap", tapcode("code", 30000, "xyz")},
                                      {"disk.dsk", blank.bytes()}}) {
        TMemoryStream in(bytes);
        ASSERT_TRUE(both.loadfromstream(in, name, int32_t(bytes.size()), 0, nullptr, false, true, false, nullptr));
    }
    TMemoryStream meta;
    ASSERT_EQ(writemetafile(both, meta, false, nullptr), meta_ok);
    Thost host;
    auto form = open(host, "both.vrm", meta.bytes());
    TSpectrumFile& file = form->spectrumfile();
    auto filetypes = [&file] {
        std::vector<std::string> texts;
        for (int i = 0; i < file.getblockcount(); ++i)
            if (file.getblocktype(i) == commonfiletypeinfo)
                texts.push_back(file.getblockinfo(i));
        return texts;
    };
    const std::vector<std::string> before = filetypes();
    ASSERT_EQ(std::count(before.begin(), before.end(), "Standard DSK"), 1);

    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(selectcomposertype(composer, dskformat_720k_plus3));
        typevalue(composer, "image file format", "2");
        composer.AddFirstAction->trigger();
        return dialog.result();
    });
    recorded.sink.answers = {qa_yes};
    form->ComposeAction->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    std::vector<std::string> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), "Standard DSK"));
    expected.push_back("Extended DSK");
    std::vector<std::string> after = filetypes();
    std::sort(expected.begin(), expected.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected);
}
