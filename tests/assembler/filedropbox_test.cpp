// The file dropbox: names without a folder live in the store, names with one
// on disk; one entry per file name; the overwrite question; the size cap.
#include "assembler/filedropbox.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string contents(const TFileItem* item)
{
    return item ? item->bytes() : std::string("<none>");
}

TEST(FileDropbox, AddingTheSameFileNameAsksOnceAndKeepsOneEntry)
{
    TTempFolder dir;
    ASSERT_TRUE(writewholefile(dir.file("demo.bin"), "one"));
    ASSERT_TRUE(writewholefile(dir.file("DEMO.BIN"), "two"));
    TRecordedMessages recorded;
    Tfiledropbox box;
    int changes = 0;
    box.OnChange = [&](Tfiledropbox&) { ++changes; };

    EXPECT_EQ(box.addfile(dir.file("demo.bin"), true), 0);
    EXPECT_TRUE(recorded.sink.questions.empty());
    recorded.sink.answers.push_back(qa_yes);
    // A source written on Windows may give the folder with backslashes.
    std::string windowsname = dir.path() + "\\DEMO.BIN";
    EXPECT_EQ(box.addfile(windowsname, true), 0);
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "Do you want to overwrite existing file in dropbox?");
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.getfileitem(0)->filename, windowsname);
    EXPECT_EQ(contents(box.getfileitem(0)), "two");
    EXPECT_GT(changes, 0);

    // Any answer but yes leaves the dropbox as it was.
    for (Tquestionanswer answer : {qa_no, qa_cancel}) {
        recorded.sink.answers.push_back(answer);
        EXPECT_EQ(box.addfile(dir.file("demo.bin"), true), -1);
        EXPECT_EQ(contents(box.getfileitem(0)), "two");
    }
}

TEST(FileDropbox, FindIgnoresCaseAndIndexesOutsideGiveNothing)
{
    Tfiledropbox box;
    TMemoryStream s(std::string("abc"));
    box.addstream("Demo.bin", s, false);
    EXPECT_EQ(contents(box.findfile("demo.bin")), "abc");
    EXPECT_EQ(box.findfile("demo"), nullptr);
    EXPECT_EQ(box.getfileitem(-1), nullptr);
    EXPECT_EQ(box.getfileitem(box.count()), nullptr);
    EXPECT_EQ(box.selectedindex(), -1);
    box.OnGetSelectedIndex = [] { return 0; };
    EXPECT_EQ(box.selectedindex(), 0);
    EXPECT_TRUE(box.removefile("/some/folder/DEMO.BIN")); // only the file name counts
    EXPECT_FALSE(box.removefile("demo.bin"));
    EXPECT_EQ(box.count(), 0);
}

TEST(FileDropbox, SavingAnItemTwiceLeavesOneEntryWithTheSecondContents)
{
    Tfiledropbox box;
    TFileItem item(&box, "out.bin");
    item.write(std::string_view("first"));
    EXPECT_EQ(item.save(), 0);
    item.clear();
    item.write(std::string_view("second"));
    EXPECT_EQ(item.save(), 0);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(contents(box.findfile("out.bin")), "second");
    // An entry saved under its own name stays itself (no copy of a freed entry).
    TFileItem* entry = box.getfileitem(0);
    EXPECT_EQ(entry->save(), 0);
    EXPECT_EQ(box.getfileitem(0), entry);
    EXPECT_EQ(contents(box.getfileitem(0)), "second");
    // Nor does an entry that reloads itself lose its bytes.
    EXPECT_EQ(entry->load(), 0);
    EXPECT_EQ(contents(box.getfileitem(0)), "second");
    // Replacing an entry by a stream that is that entry copies it before it goes.
    EXPECT_EQ(box.addstream("OUT.BIN", *entry, false), 0);
    EXPECT_EQ(contents(box.findfile("out.bin")), "second");
}

struct Tloadcase {
    const char* name;
    bool withdropbox;
    Tasmerror code;
    const char* content;
};

TEST(FileDropbox, LoadingResolvesNamesAgainstDropboxOrDisk)
{
    TTempFolder dir;
    ASSERT_TRUE(writewholefile(dir.file("Data.BIN"), "disk"));
    Tfiledropbox box;
    TMemoryStream s(std::string("boxed"));
    box.addstream("in.bin", s, false);
    const std::string ondisk = dir.file("Data.BIN");
    const std::string othercase = dir.file("data.bin"); // one case-insensitive match
    const std::string missing = dir.file("none.bin");
    const Tloadcase cases[] = {
        {"in.bin", true, ae_ok, "boxed"},
        {"IN.BIN", true, ae_ok, "boxed"},
        {"x.bin", true, ae_filereaderror, ""},
        {"in.bin", false, ae_internal, ""},
        {ondisk.c_str(), false, ae_ok, "disk"},
        {othercase.c_str(), false, ae_ok, "disk"},
        {missing.c_str(), true, ae_filereaderror, ""},
        {dir.path().c_str(), true, ae_filereaderror, ""}, // a folder is no file
        {"/dev/zero", true, ae_filereaderror, ""},         // a device would never end
        {"", true, ae_ok, ""},
    };
    for (const Tloadcase& c : cases) {
        TFileItem item(c.withdropbox ? &box : nullptr, c.name);
        item.write(std::string_view("old"));
        EXPECT_EQ(item.load(), c.code) << c.name;
        if (c.name[0] != 0) {
            EXPECT_EQ(item.bytes(), c.content) << c.name;
        }
    }
}

TEST(FileDropbox, SavingToDiskWritesOrReportsFailure)
{
    TTempFolder dir;
    TFileItem item(nullptr, dir.file("out.bin"));
    item.write(std::string_view("bytes"));
    EXPECT_EQ(item.save(), 0);
    std::string back;
    ASSERT_TRUE(readwholefile(dir.file("out.bin"), back));
    EXPECT_EQ(back, "bytes");
    TFileItem nowhere(nullptr, dir.file("no/such/folder/out.bin"));
    EXPECT_EQ(nowhere.save(), ae_filewriteerror);
    TFileItem unbound(nullptr, "name.bin");
    EXPECT_EQ(unbound.save(), ae_internal);
}

TEST(FileDropbox, SizesBeyondTheCapAreRefused)
{
    TFileItem item(nullptr, "");
    item.write(std::string_view("ab"));
    // A seek or extend past 16 MiB used to allocate whatever the source asked.
    EXPECT_FALSE(item.seekextending(int64_t(1) << 40));
    EXPECT_FALSE(item.extendto(int64_t(maxfileitemsize) + 1));
    EXPECT_EQ(item.size(), 2u);
    EXPECT_TRUE(item.seekextending(10));
    EXPECT_EQ(item.size(), 10u);
    EXPECT_EQ(item.position(), 10u);
    EXPECT_TRUE(item.extendto(20));
    EXPECT_EQ(item.size(), 20u);
    EXPECT_EQ(item.position(), 10u);
    EXPECT_TRUE(item.seekextending(-5)); // a negative position does nothing
    EXPECT_EQ(item.position(), 10u);
    EXPECT_TRUE(item.seekextending(maxfileitemsize));
    char c = 0;
    EXPECT_FALSE(item.writecapped(&c, 1));
    EXPECT_EQ(item.size(), maxfileitemsize);
}

} // namespace

namespace {

// Names written on Windows may differ in letter case from the files on disk.
TEST(FileDropbox, DiskNamesMatchOneEntryPerFolderIgnoringCase)
{
    TTempFolder dir;
    ASSERT_EQ(::mkdir(dir.file("Sub").c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(dir.file("Sub/File.bin"), "deep"));
    ASSERT_TRUE(writewholefile(dir.file("twin.BIN"), "1"));
    ASSERT_TRUE(writewholefile(dir.file("TWIN.bin"), "2"));
    EXPECT_EQ(resolvediskpath(dir.path() + "\\SUB\\file.BIN"), dir.file("Sub/File.bin"));
    EXPECT_EQ(resolvediskpath(dir.file("Sub/File.bin")), dir.file("Sub/File.bin"));
    // Two candidates: neither is taken.
    EXPECT_EQ(resolvediskpath(dir.file("twin.bin")), dir.file("twin.bin"));
    EXPECT_EQ(resolvediskpath(dir.file("TWIN.bin")), dir.file("TWIN.bin"));
    // Missing components stay as written.
    EXPECT_EQ(resolvediskpath(dir.file("none/x.bin")), dir.file("none/x.bin"));
    EXPECT_EQ(resolvediskpath("a\\b"), "a/b");

    TFileItem item(nullptr, dir.path() + "/sub/FILE.bin");
    EXPECT_EQ(item.bytes(), "deep");
    TFileItem twin(nullptr, dir.file("Twin.bin"));
    EXPECT_EQ(twin.load(), ae_filereaderror);
}

} // namespace
