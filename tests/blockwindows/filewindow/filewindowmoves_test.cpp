// Moves and pastes across the start of a file of the window's document: a
// block moved or pasted into another file is that file's from then on, and
// the window says which blocks stand in another file than before (the
// start a move takes along); a move inside a file, blocks pasted at a
// file's start, which join that file, a file pasted inside another, which
// goes on after it, and a file's start cut and pasted back change no
// block's file and the window says nothing. A snapshot saved from a file
// that holds another file's blocks leaves them only with the user's word.
#include "filewindowfixture.h"
#include "model/fileplaces.h"
#include "../../formats/snapshots/snapshotcorpus.h"

#include <QFileInfo>

using namespace snapshotfixtures;

namespace {

// Two tapes read one after another, saved as a meta file, which keeps where
// each began.
std::string twotapes()
{
    TSpectrumFile document;
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"first.tap", threeprograms()},
                                      {"second.tap", tapcode("other", 30000, "xyz")}}) {
        TMemoryStream in(bytes);
        document.loadfromstream(in, name, int32_t(bytes.size()), 0, nullptr, false, true, false, nullptr);
    }
    TMemoryStream out;
    EXPECT_EQ(writemetafile(document, out, false, nullptr), meta_ok);
    return out.bytes();
}

// The records that begin a told file, in order.
std::vector<int> starts(const TSpectrumFile& f)
{
    std::vector<int> at;
    for (int i = 0; i < f.getblockcount(); ++i)
        if (beginstoldfile(f, i))
            at.push_back(i);
    return at;
}

}  // namespace

class FileWindowMoves : public FileWindowTest {
protected:
    // A window on the two tapes, and where their files begin.
    std::unique_ptr<Tfilelistform> opentwo(Thost& host, std::vector<int>& at)
    {
        auto form = open(host, "two.vrm", twotapes());
        at = starts(form->spectrumfile());
        EXPECT_EQ(at.size(), 2u);
        return form;
    }
};

TEST_F(FileWindowMoves, AMoveOverAFilesStartSaysWhichBlocksStandInAnotherFile)
{
    Thost host;
    std::vector<int> at;
    auto form = opentwo(host, at);
    TSpectrumFile& file = form->spectrumfile();
    ASSERT_EQ(at.size(), 2u);
    const int gamma = datarow(*form, 50000);
    ASSERT_EQ(gamma, at[1] - 1);
    const uint64_t moved = file.getrecordid(gamma);
    // Inside the first file: nothing is said.
    file.selectlistitem(gamma - 1);
    form->updateactions();
    form->MoveUpAction->trigger();
    EXPECT_TRUE(recorded.sink.messages.empty());

    // Gamma's data down over the second file's start: it stands in the second
    // file now, and the window says so, naming the block and the file.
    file.selectlistitem(file.findrecordid(moved));
    form->updateactions();
    form->MoveDownAction->trigger();
    at = starts(file);
    const int now = file.findrecordid(moved);
    ASSERT_GT(now, at[1]);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    const std::string& said = recorded.sink.messages[0].text;
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_information);
    EXPECT_NE(said.find("These blocks stand in another file now"), std::string::npos) << said;
    EXPECT_NE(said.find("[" + file.getblocknumbertext(now) + "]"), std::string::npos) << said;
    EXPECT_NE(said.find("of the file that begins at [" + file.getblocknumbertext(at[1]) + "] FILE TYPE"),
              std::string::npos)
        << said;

    // The second file's start moved up over the end of the first: the block
    // it passes is the second file's.
    recorded.sink.messages.clear();
    const uint64_t passed = file.getrecordid(at[1] - 1);
    file.selectlistitem(at[1]);
    form->updateactions();
    form->MoveUpAction->trigger();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    at = starts(file);
    const int passedrow = file.findrecordid(passed);
    EXPECT_EQ(filestartrecord(file, passedrow), at[1]);
    EXPECT_NE(recorded.sink.messages[0].text.find("[" + file.getblocknumbertext(passedrow) + "]"),
              std::string::npos);
}

TEST_F(FileWindowMoves, BlocksPastedAtAFilesStartJoinItAndAFilePastedInsideOneStandsApart)
{
    Thost host;
    std::vector<int> at;
    auto form = opentwo(host, at);
    TSpectrumFile& file = form->spectrumfile();
    ASSERT_EQ(at.size(), 2u);
    // Alpha's data copied and pasted with the second file's start selected:
    // it joins the second file, and no block changes its file.
    file.selectlistitem(datarow(*form, 32768));
    form->updateactions();
    form->EditCopyAction->trigger();
    file.selectlistitem(at[1]);
    form->EditPasteAction->trigger();
    EXPECT_TRUE(recorded.sink.messages.empty());
    at = starts(file);
    EXPECT_EQ(file.getblockdata(at[1]) != nullptr, true);
    EXPECT_EQ(filestartrecord(file, at[1] + 1), at[1]);

    // The first file's type record pasted inside the first file: a copy, it
    // begins a file of its own there, and the first file goes on after it,
    // beginning again at the block after it: no block changes its file, and
    // nothing is said.
    file.selectlistitem(at[0]);
    form->updateactions();
    form->EditCopyAction->trigger();
    const int beta = datarow(*form, 40000);
    file.selectlistitem(beta - 1);
    form->EditPasteAction->trigger();
    EXPECT_TRUE(recorded.sink.messages.empty());
    at = starts(file);
    ASSERT_EQ(at.size(), 4u);
    const std::vector<uint64_t> files = recordfiles(file);
    const size_t first = size_t(at[0]), copy = size_t(at[1]);
    EXPECT_EQ(file.getblocktype(int(copy)), commonfiletypeinfo);
    EXPECT_NE(files[copy], files[first]);
    EXPECT_EQ(files[copy + 1], files[first]);
    EXPECT_EQ(filestartrecord(file, datarow(*form, 40000)), at[0]);
    EXPECT_NE(files.back(), files[first]);
}

// A file's start cut and pasted back where it stood begins that file again,
// as it did before the cut: the blocks of the file are its own as read, and
// nothing is said. Before, the pasted record began a file of its own in
// front of the file, and a snapshot saved with it current was another
// file's.
TEST_F(FileWindowMoves, AFilesStartCutAndPastedBackBeginsItAgain)
{
    Thost host;
    std::vector<int> at;
    auto form = opentwo(host, at);
    ASSERT_EQ(at.size(), 2u);
    TSpectrumFile& file = form->spectrumfile();
    const std::vector<uint64_t> before = recordfiles(file);
    std::vector<uint64_t> origins;
    for (int i = 0; i < file.getblockcount(); ++i)
        origins.push_back(file.blocks().place(i).origin);
    const int count = file.getblockcount();
    file.selectlistitem(at[1]);
    form->updateactions();
    form->EditCutAction->trigger();
    ASSERT_EQ(file.getblockcount(), count - 1);
    file.selectlistitem(at[1]);
    form->updateactions();
    form->EditPasteAction->trigger();
    ASSERT_EQ(file.getblockcount(), count);
    EXPECT_TRUE(recorded.sink.messages.empty());
    EXPECT_EQ(starts(file), at);
    EXPECT_EQ(file.getblocktype(at[1]), commonfiletypeinfo);
    EXPECT_EQ(recordfiles(file), before);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(file.blocks().place(i).origin, origins[size_t(i)]) << i;
}

// A 128K SNA's blocks pasted into a 48K Z80 file: the window saves the Z80's
// own snapshot only with the user's word, its question naming the blocks of
// the other file it leaves; no says nothing is written. Before, the save
// wrote the Z80's registers and memory with the SNA's banks, which
// libspectrum refused, and asked nothing.
TEST_F(FileWindowMoves, ASnapshotLeavesAnotherFilesBlocksOnlyWithTheUsersWord)
{
    Thost host;
    auto form = open(host, "a.z80", seededsnapshot(sk_z80v1, 31));
    Thost other;
    auto source = open(other, "b.sna", seededsnapshot(sk_sna128, 29));
    TSpectrumFile& sna = source->spectrumfile();
    sna.selectlistrange(2, sna.getblockcount() - 1);
    source->updateactions();
    source->EditCopyAction->trigger();
    TSpectrumFile& file = form->spectrumfile();
    file.selection().clear();
    form->EditPasteAction->trigger();
    ASSERT_GT(file.getblockcount(), 20);
    TSpectrumFile alone;
    TMemoryStream in(seededsnapshot(sk_z80v1, 31));
    ASSERT_TRUE(alone.loadfromstream(in, "a.z80", 0, 0, nullptr, false, true, false, nullptr));
    TMemoryStream own;
    Twriterarguments arguments(alone, own);
    ASSERT_EQ(savetostream(arguments, "own.sna"), 0);

    recorded.sink.questions.clear();
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(form->savefile(folder.file("left.sna")));
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    const std::string& asked = recorded.sink.questions[0];
    EXPECT_NE(asked.find("read with another file than the one the snapshot is written from, and are left"), std::string::npos)
        << asked;
    EXPECT_NE(asked.find("Hardware type"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Not all blocks could be saved!"), std::string::npos) << asked;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("left.sna"))));
    recorded.sink.answers = {qa_yes};
    ASSERT_TRUE(form->savefile(folder.file("left.sna")));
    EXPECT_TRUE(readfile(folder.file("left.sna")) == own.bytes());
}
