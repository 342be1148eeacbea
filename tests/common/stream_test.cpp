// The memory stream, the checked reader and writer, and the safe file write.
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MemoryStream, WriteReadSeekAndTruncate)
{
    TMemoryStream s;
    s.write("hello", 5);
    EXPECT_EQ(s.size(), 5u);
    s.seek(1);
    char buf[8] = {};
    EXPECT_EQ(s.read(buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    s.seek(2);
    s.write("XYZW", 4);  // overwrites and grows
    EXPECT_EQ(s.bytes(), "heXYZW");
    s.seek(3);
    s.truncate();
    EXPECT_EQ(s.bytes(), "heX");
    s.seek(100);
    EXPECT_EQ(s.position(), 3u);
    s.setsize(5);
    EXPECT_EQ(s.bytes(), std::string("heX\0\0", 5));
}

TEST(ByteReader, RefusesToReadPastTheEnd)
{
    const std::string data("\x01\x02\x03\x04\x05", 5);
    TByteReader r(data);
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    uint8_t v8 = 0;
    ASSERT_TRUE(r.u16le(v16));
    EXPECT_EQ(v16, 0x0201);
    EXPECT_FALSE(r.u32le(v32));  // only three left: nothing moves
    EXPECT_EQ(r.position(), 2u);
    ASSERT_TRUE(r.u16be(v16));
    EXPECT_EQ(v16, 0x0304);
    ASSERT_TRUE(r.u8(v8));
    EXPECT_EQ(v8, 5);
    EXPECT_FALSE(r.u8(v8));
    EXPECT_TRUE(r.atend());
}

TEST(ByteReader, ChildCursorIsLimitedToItsField)
{
    const std::string data("\x03" "abcdef", 7);
    TByteReader r(data);
    uint8_t len = 0;
    ASSERT_TRUE(r.u8(len));
    TByteReader field;
    ASSERT_TRUE(r.sub(len, field));
    std::string text;
    EXPECT_FALSE(field.bytes(4, text));
    ASSERT_TRUE(field.bytes(3, text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(r.left(), 3u);
    TByteReader tooLong;
    EXPECT_FALSE(r.sub(4, tooLong));
}

TEST(ByteWriter, RefusesValuesTooBigForTheField)
{
    std::string out;
    TByteWriter w(out);
    struct Case { bool (TByteWriter::*put)(uint64_t); uint64_t value; bool ok; const char* bytes; size_t n; };
    const Case cases[] = {
        {&TByteWriter::u8, 255, true, "\xFF", 1},
        {&TByteWriter::u8, 256, false, "", 0},
        {&TByteWriter::u16le, 0x1234, true, "\x34\x12", 2},
        {&TByteWriter::u16le, 0x10000, false, "", 0},
        {&TByteWriter::u16be, 0x1234, true, "\x12\x34", 2},
        {&TByteWriter::u24le, 0x123456, true, "\x56\x34\x12", 3},
        {&TByteWriter::u32le, 0xFFFFFFFFull, true, "\xFF\xFF\xFF\xFF", 4},
        {&TByteWriter::u32le, 0x100000000ull, false, "", 0},
    };
    for (const Case& c : cases) {
        out.clear();
        EXPECT_EQ((w.*c.put)(c.value), c.ok) << c.value;
        EXPECT_EQ(out, std::string(c.bytes, c.n)) << c.value;
    }
    out.clear();
    w.fixed("AB", 4, ' ');
    w.fixed("ABCDEF", 3);
    EXPECT_EQ(out, "AB  ABC");
    // A name field refuses a name too long for it instead of cutting it.
    out.clear();
    EXPECT_TRUE(w.field("AB", 4, ' '));
    EXPECT_FALSE(w.field("ABCDE", 4, ' '));
    EXPECT_EQ(out, "AB  ");
    w.fill(2, 'x');
    EXPECT_TRUE(w.padto(8, '.'));
    EXPECT_FALSE(w.padto(7));
    EXPECT_EQ(out, "AB  xx..");
}

TEST(SafeWrite, ReplacesTheFileAndKeepsItsPermissions)
{
    TTempFolder dir;
    const std::string name = dir.file("out.bin");
    ASSERT_TRUE(writewholefile(name, "first"));
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    ASSERT_TRUE(writewholefile(name, std::string("sec\0nd", 6)));
    std::string back;
    ASSERT_TRUE(readwholefile(name, back));
    EXPECT_EQ(back, std::string("sec\0nd", 6));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A new file gets 0666 less the umask, as any program's new file does. The
// umask used to be set to 0 and back around the save, which every other
// thread saw for that moment; now it is read by the kernel, never changed.
TEST(SafeWrite, NewFileGetsTheUsualModeUnderAnyUmask)
{
    TTempFolder dir;
    const mode_t saved = ::umask(0);
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(0)}) {
        ::umask(mask);
        const std::string name = dir.file("new" + std::to_string(mask) + ".bin");
        ASSERT_TRUE(writewholefile(name, "x"));
        EXPECT_EQ(::umask(mask), mask) << "the save left the umask changed";
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "umask " << mask;
    }
    ::umask(saved);
}

// Saving through a symbolic link used to replace the link by a plain file,
// leaving the file it pointed to unchanged.
TEST(SafeWrite, WritesThroughASymbolicLink)
{
    TTempFolder dir;
    ASSERT_TRUE(writewholefile(dir.file("real.tap"), "old"));
    ASSERT_EQ(::symlink("real.tap", dir.file("link.tap").c_str()), 0);
    ASSERT_TRUE(writewholefile(dir.file("link.tap"), "new"));
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("link.tap").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string back;
    ASSERT_TRUE(readwholefile(dir.file("real.tap"), back));
    EXPECT_EQ(back, "new");
}

TEST(SafeWrite, FailedSaveLeavesNothingBehind)
{
    TTempFolder dir;
    EXPECT_FALSE(writewholefile(dir.file("missing/folder/out.bin"), "x"));
    std::string back;
    EXPECT_FALSE(readwholefile(dir.file("nothing-here"), back));
    EXPECT_FALSE(readwholefile(dir.path(), back));  // a folder is not a file
}

// Reading a named pipe used to wait forever for a writer, and a device such as
// /dev/zero never ended: only regular files are read.
TEST(SafeWrite, ReadRefusesPipesAndDevices)
{
    TTempFolder dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::string back = "stale";
    EXPECT_FALSE(readwholefile(dir.file("pipe"), back));
    EXPECT_EQ(back, "");
    EXPECT_FALSE(readwholefile("/dev/zero", back));
    EXPECT_FALSE(readwholefile("/dev/null", back));
}

TEST(MessageSink, InstalledSinkRecordsAndAnswers)
{
    TRecordedMessages recorded;
    recorded.sink.answers.push_back(qa_no);
    showmessage("Disk full", mk_error);
    EXPECT_EQ(askquestion("Replace JR?", qb_yesno, qa_yes), qa_no);
    EXPECT_EQ(askquestion("Again?", qb_yesnocancel, qa_cancel), qa_cancel);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Disk full");
    EXPECT_EQ(recorded.sink.questions.size(), 2u);
}

TEST(Progress, RunStopsTheDisplayOnEveryPath)
{
    struct TCounting final : TProgress {
        int starts = 0, stops = 0;
        int64_t last = -1;
        void start(const std::string&, int64_t, bool) override { ++starts; }
        void set(int64_t p) override { last = p; }
        void stop() override { ++stops; }
        bool userbreak() const override { return last >= 3; }
    } display;
    {
        TProgressRun run(display, "Loading", 10, true);
        for (int i = 0; i < 10 && !run.userbreak(); ++i)
            run.set(i);
    }
    EXPECT_EQ(display.starts, 1);
    EXPECT_EQ(display.stops, 1);
    EXPECT_EQ(display.last, 3);
}
