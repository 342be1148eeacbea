// The memory stream, the checked reader and writer, and the safe file write.
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> foldernames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that no process has any longer: a child that ended and was collected.
pid_t endedprocess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    waitforchild(child, status);
    return child;
}

struct stat statof(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A child's save ends itself at its nth step (from 0): SIGKILL, or the
// signal given.
std::atomic<int> killatstep{-1};
std::atomic<int> stepsseen{0};
std::atomic<int> killsignal{SIGKILL};

void killatnthstep(Tsavestep, const std::string&)
{
    if (stepsseen++ == killatstep)
        ::raise(killsignal);
}

// Bytes of a length that differ from place to place.
std::string patterned(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

} // namespace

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

// Saving through a link that leads to no file said "the folder does not
// exist" whatever was missing. A link into a folder that is there makes the
// file it names; a link (or a chain of them) into a missing folder says so.
TEST(SafeWrite, ALinkToNoFileMakesItOrNamesTheMissingFolder)
{
    TTempFolder dir;
    ASSERT_EQ(::symlink("new.tap", dir.file("link.tap").c_str()), 0);
    int error = -1;
    ASSERT_TRUE(writewholefile(dir.file("link.tap"), "made", &error)) << writeerrortext(error);
    EXPECT_EQ(readtestfile(dir.file("new.tap")), "made");
    EXPECT_TRUE(S_ISLNK(statof(dir.file("link.tap")).st_mode));

    ASSERT_EQ(::symlink("gone/file.tap", dir.file("dangling.tap").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("dangling.tap").c_str(), dir.file("chain.tap").c_str()), 0);
    for (const char* name : {"dangling.tap", "chain.tap"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writewholefile(dir.file(name), "x", &error));
        EXPECT_EQ(error, linkfoldermissing);
    }
    EXPECT_EQ(writeerrortext(linkfoldermissing), "the folder the symbolic link points into does not exist");
    EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"chain.tap", "dangling.tap", "link.tap", "new.tap"}));
}

// A file the user may write in a folder the user may not was refused: no
// temporary file can be made beside it. It is written in place, its old
// bytes kept meanwhile in the user's folder of kept copies (none is left
// after), and a write that fails (here past the file-size limit) puts its
// old bytes back. Run in a child; the superuser's child becomes another
// user, whom the folder keeps out as it keeps out anyone but the superuser.
TEST(SafeWrite, AWritableFileInAFolderWeMayNotWriteIsWrittenInPlace)
{
    TTempFolder dir;
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
    const std::string name = dir.file("locked/game.tap");
    ASSERT_TRUE(writewholefile(name, "the old bytes"));
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(::mkdir(dir.file("state").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.file("state").c_str(), 0777), 0);
    const ino_t inode = statof(name).st_ino;
    // In a child: the other user, the folder of kept copies where that user may make it.
    const auto becomeother = [&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        becomeother();
        int error = 0;
        if (!writewholefile(name, "new", &error))
            ::_exit(1);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = writewholefile(name, std::string(5000, 'n'), &error);
        ::_exit(saved ? 2 : error == EFBIG ? 0 : 4);
    }
    int status = 0;
    ASSERT_TRUE(waitforchild(child, status));
    ::chmod(dir.file("locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 2: saved past the limit, 3: no other user, 4: another error";
    EXPECT_EQ(readtestfile(name), "new");
    EXPECT_EQ(statof(name).st_ino, inode);
    EXPECT_EQ(foldernames(dir.file("locked")), std::vector<std::string>{"game.tap"});
    EXPECT_EQ(foldernames(dir.file("state/tamsel/kept")), std::vector<std::string>{});
    EXPECT_EQ(statof(dir.file("state/tamsel/kept")).st_mode & 0777, 0700u);

    // Killed half way, the old bytes are in the folder of kept copies,
    // where the next look for the file's copies finds them.
    const std::string oldbytes(3 * 1024 * 1024, 'o');
    ::chmod(dir.file("locked").c_str(), 0755);
    ASSERT_TRUE(writewholefile(name, oldbytes));
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    for (const bool killed : {true, false}) {
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            becomeother();
            if (killed) {
                killatstep = 2;
                setsavestephook(killatnthstep);
                writewholefile(name, std::string(3 * 1024 * 1024, 'n'));
                ::_exit(5);
            }
            const std::vector<std::string> copies = keptcopiesof(name);
            std::string kept;
            ::_exit(copies.size() != 1 || copies[0].rfind(dir.file("state/tamsel/kept/"), 0) != 0 ? 6
                    : !readwholefile(copies[0], kept) || kept != oldbytes                         ? 7
                                                                                                    : 0);
        }
        ASSERT_TRUE(waitforchild(other, status));
        if (killed) {
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "6: no copy in the folder of kept copies, 7: not the old bytes";
        }
    }
    ::chmod(dir.file("locked").c_str(), 0755);
}

// A file is read a piece at a time into room for its size: every size about
// the piece's comes back byte for byte, into a stream as into a string that
// held something before.
TEST(SafeWrite, FilesOfEverySizeAboutAPieceReadWhole)
{
    TTempFolder dir;
    for (const size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(200000)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 251) & 0xFF);
        const std::string name = dir.write("file" + std::to_string(size), bytes);
        std::string back = "stale";
        EXPECT_TRUE(readwholefile(name, back)) << size;
        EXPECT_EQ(back, bytes) << size;
        TMemoryStream stream;
        stream.write("old", 3);
        EXPECT_TRUE(stream.loadfromfile(name)) << size;
        EXPECT_EQ(stream.bytes(), bytes) << size;
        EXPECT_EQ(stream.position(), 0u) << size;
    }
}

// Files whose size says otherwise than their content are read as they
// stand: a kernel file that says a page and holds a line, one that says
// nothing and holds many; as what the bytes read one at a time give.
TEST(SafeWrite, FilesLongerOrShorterThanTheirSizeReadAsTheyStand)
{
    for (const char* name : {"/sys/kernel/mm/transparent_hugepage/enabled", "/proc/self/cmdline"}) {
        const int fd = ::open(name, O_RDONLY);
        if (fd < 0)
            continue;
        std::string expected;
        char c;
        while (::read(fd, &c, 1) == 1)
            expected += c;
        ::close(fd);
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0);
        ASSERT_NE(int64_t(expected.size()), int64_t(st.st_size)) << name;
        std::string back = "stale";
        EXPECT_TRUE(readwholefile(name, back)) << name;
        EXPECT_EQ(back, expected) << name;
    }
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
    // The system's devices only where they are devices: a container may give
    // /dev/null as something else.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        struct stat info {};
        if (::stat(device, &info) == 0 && S_ISCHR(info.st_mode)) {
            EXPECT_FALSE(readwholefile(device, back)) << device;
        }
    }
}

// A display as a read under one sees it: its range, every position set, and
// a stop pressed once it has been set that many times (never when negative).
struct Tpiecedisplay final : TProgress {
    explicit Tpiecedisplay(int stopafter = -1) : stopafter(stopafter) {}
    void start(const std::string&, int64_t maximum, bool withbreak) override
    {
        range = maximum;
        breakable = withbreak;
    }
    void set(int64_t position) override { positions.push_back(position); }
    void stop() override {}
    bool userbreak() const override { return stopafter >= 0 && int(positions.size()) >= stopafter; }
    int stopafter;
    int64_t range = -1;
    bool breakable = false;
    std::vector<int64_t> positions;
};

// Under a display a file is read a piece at a time: the same bytes as at
// once, the range its size and a set after every piece, so that its stop
// ends the read from the first piece on; a file beyond the size the caller
// takes is refused before a byte is read. Each failure tells its cause.
TEST(SafeWrite, AReadUnderADisplayComesInPiecesAndStopsWhenAsked)
{
    TTempFolder dir;
    std::string content;
    for (int i = 0; content.size() < (size_t(5) << 20) / 2 + 7; ++i)
        content += std::to_string(i) + ",";
    const std::string name = dir.write("pieces.bin", content);
    std::string plain, bytes;
    ASSERT_TRUE(readwholefile(name, plain));
    EXPECT_EQ(plain, content);
    {
        Tpiecedisplay display;
        int error = -1;
        EXPECT_EQ(readwholefile(name, bytes, &display, INT64_MAX, &error), frr_ok);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(bytes == content);
        EXPECT_EQ(display.range, int64_t(content.size()));
        EXPECT_TRUE(display.breakable);
        ASSERT_EQ(display.positions.size(), 3u);  // a piece is 1 MiB: two whole, one part
        EXPECT_EQ(display.positions.front(), int64_t(1) << 20);
        EXPECT_EQ(display.positions.back(), int64_t(content.size()));
    }
    {
        Tpiecedisplay display(1);
        bytes = "stale";
        EXPECT_EQ(readwholefile(name, bytes, &display, INT64_MAX), frr_stopped);
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(display.positions.size(), 1u);
    }
    struct Tcase {
        const char* what;
        std::string name;
        int64_t maxsize;
        Tfilereadresult result;
        int error;
    };
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const Tcase cases[] = {
        {"larger than taken", name, int64_t(content.size()) - 1, frr_toolarge, EFBIG},
        {"as large as taken", name, int64_t(content.size()), frr_ok, 0},
        {"gone", dir.file("gone.bin"), INT64_MAX, frr_cannotopen, ENOENT},
        {"a folder", dir.path(), INT64_MAX, frr_cannotopen, EISDIR},
        {"a pipe", dir.file("pipe"), INT64_MAX, frr_cannotopen, ENODEV},
        {"below a file", name + "/x", INT64_MAX, frr_cannotopen, ENOTDIR},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tpiecedisplay display;
        int error = -1;
        bytes = "stale";
        EXPECT_EQ(readwholefile(c.name, bytes, &display, c.maxsize, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (c.result != frr_ok) {
            EXPECT_EQ(bytes, "");
            EXPECT_TRUE(display.positions.empty());  // refused before a byte was read
        }
    }
}

// A file-size limit (ulimit -f) used to end the program with SIGXFSZ half way
// through a save. In a child with the signal at its default: the save fails
// with EFBIG, the child lives on, the old file stays and nothing is left beside.
TEST(SafeWrite, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    TTempFolder dir;
    const std::string name = dir.write("limited.tap", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 1000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        const bool saved = writewholefile(name, std::string(5000, 'n'), &error);
        ::_exit(saved ? 1 : error == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_TRUE(waitforchild(child, status));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: another error than EFBIG";
    EXPECT_EQ(readtestfile(name), "old");
    EXPECT_EQ(foldernames(dir.path()), std::vector<std::string>{"limited.tap"});
    EXPECT_NE(writeerrortext(EFBIG).find("file-size limit"), std::string::npos);
    EXPECT_EQ(writeerrortext(ENOSPC), "the disk is full");
}

// Saving renamed a new file over the old one: a hard link kept the old bytes
// apart from the name saved, and a file of another user became ours. Such a
// file is now written into; a plain file of ours is still replaced whole.
TEST(SafeWrite, AFileWithOtherLinksOrOwnerIsWrittenInPlace)
{
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* what;
        bool link;
        bool otherowner;
        bool sameinode;
    } rows[] = {
        {"a plain file of ours is replaced", false, false, false},
        {"a hard link keeps sharing the bytes", true, false, true},
        {"a file of another user keeps its owner", false, true, true},
    };
    for (const Row& row : rows) {
        if (row.otherowner && !root)
            continue;  // only the superuser may give a file away
        TTempFolder dir;
        const std::string name = dir.write("shared.tap", "the old bytes, longer than the new");
        if (row.link) {
            ASSERT_EQ(::link(name.c_str(), dir.file("other.tap").c_str()), 0);
        }
        if (row.otherowner) {
            ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(name.c_str(), 0604), 0);
        const struct stat before = statof(name);
        int error = -1;
        ASSERT_TRUE(writewholefile(name, "new", &error)) << row.what << ": " << writeerrortext(error);
        EXPECT_EQ(error, 0);
        const struct stat after = statof(name);
        EXPECT_EQ(readtestfile(name), "new") << row.what;
        EXPECT_EQ(after.st_ino == before.st_ino, row.sameinode) << row.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << row.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << row.what;
        EXPECT_EQ(after.st_mode & 07777, 0604u) << row.what;
        if (row.link) {
            EXPECT_EQ(readtestfile(dir.file("other.tap")), "new");
            EXPECT_EQ(after.st_nlink, 2u);
        }
        // Nothing but the file (and its link) is left.
        EXPECT_EQ(foldernames(dir.path()).size(), row.link ? 2u : 1u) << row.what;
    }
}

namespace {

// What a name can be, for the save to find there.
enum Tnode { nd_none, nd_file, nd_fifo, nd_device, nd_socket, nd_folder };

// Makes the node at path; false, with why, when the system does not let the
// test make it (a device node without the right to make one).
bool makenode(const std::string& path, Tnode node, std::string& why)
{
    switch (node) {
    case nd_none:
        return true;
    case nd_file:
        return writewholefile(path, "old bytes");
    case nd_fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case nd_device:
        // A null device (1, 3) of the test's own, never the system's.
        if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            return true;
        why = std::string("mknod: ") + std::strerror(errno);
        return false;
    case nd_socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            why = "the path is too long for a socket";
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case nd_folder:
        return ::mkdir(path.c_str(), 0700) == 0;
    }
    return false;
}

// The kind of node at path (S_IFREG, S_IFIFO, ...), not following a link; 0 for none.
mode_t kindof(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::string linktext(const std::string& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

} // namespace

// A save renamed its new file over whatever the name led to: a named pipe, a
// device node, a socket, directly or through a link, became a plain file (as
// the superuser, a save through a link to /dev/null replaced the system's
// null device). Only a regular file is replaced now; every other node is
// left as it was, nothing is written into it and nothing left beside it, and
// the reason says what it is. A name that is free, a link to a file and a
// link to no file are saved as ever; a loop of links says so.
TEST(SafeWrite, OnlyARegularFileIsEverReplaced)
{
    struct Row {
        const char* what;
        Tnode node;   // what the name (or the link's chain) ends at
        int links;    // links in a row before it
        int cause;    // 0: saved
    };
    const Row rows[] = {
        {"a file", nd_file, 0, 0},
        {"a free name", nd_none, 0, 0},
        {"a named pipe", nd_fifo, 0, targetisfifo},
        {"a device", nd_device, 0, targetisdevice},
        {"a socket", nd_socket, 0, targetissocket},
        {"a folder", nd_folder, 0, EISDIR},
        {"a link to a file", nd_file, 1, 0},
        {"a link to no file", nd_none, 1, 0},
        {"a link to a named pipe", nd_fifo, 1, linkedfifo},
        {"a link to a device", nd_device, 1, linkeddevice},
        {"a link to a socket", nd_socket, 1, linkedsocket},
        {"a link to a folder", nd_folder, 1, linkedfolder},
        {"two links to a named pipe", nd_fifo, 2, linkedfifo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TTempFolder dir;
        std::string target = dir.file("node");
        std::string why;
        if (!makenode(target, row.node, why)) {
            // Without the right to make a device node, a link may point at the
            // system's null device: a user who is not the superuser cannot
            // replace it should the save go wrong.
            if (row.node == nd_device && row.links > 0 && ::geteuid() != 0 && kindof("/dev/null") == S_IFCHR) {
                target = "/dev/null";
            } else {
                std::cout << "[ SKIPPED  ] " << row.what << ": " << why << "\n";
                continue;
            }
        }
        std::string name = target;
        for (int link = 0; link < row.links; ++link) {
            const std::string linkname = dir.file("link" + std::to_string(link) + ".tap");
            ASSERT_EQ(::symlink(name.c_str(), linkname.c_str()), 0);
            name = linkname;
        }
        const mode_t kind = kindof(target);
        const std::vector<std::string> before = foldernames(dir.path());
        int error = -1;
        const bool saved = writewholefile(name, "new bytes", &error);
        EXPECT_EQ(saved, row.cause == 0) << writeerrortext(error);
        EXPECT_EQ(error, row.cause) << writeerrortext(error);
        // Every link stays the link it was.
        for (int link = 0; link < row.links; ++link)
            EXPECT_EQ(kindof(dir.file("link" + std::to_string(link) + ".tap")), mode_t(S_IFLNK)) << link;
        if (row.cause == 0) {
            EXPECT_EQ(kindof(target), mode_t(S_IFREG));
            EXPECT_EQ(readtestfile(name), "new bytes");
            continue;
        }
        // The node keeps its kind and is the only thing there; a folder stays
        // empty, and a pipe holds nothing (read without blocking: no writer).
        EXPECT_EQ(kindof(target), kind);
        std::vector<std::string> after = foldernames(dir.path());
        EXPECT_EQ(after, before);
        if (row.node == nd_folder) {
            EXPECT_TRUE(foldernames(target).empty());
        }
        if (row.node == nd_fifo) {
            const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
            char byte = 0;
            EXPECT_LE(fd >= 0 ? ::read(fd, &byte, 1) : 0, 0);
            if (fd >= 0)
                ::close(fd);
        }
        const std::string text = writeerrortext(row.cause);
        const char* named = row.node == nd_fifo     ? "named pipe"
                            : row.node == nd_device ? "device"
                            : row.node == nd_socket ? "socket"
                                                    : "folder";
        EXPECT_NE(text.find(named), std::string::npos) << text;
        EXPECT_EQ(text.find("symbolic link") != std::string::npos, row.links > 0) << text;
    }
}

// A loop of links, and a link to itself, used to be reported as "a chain of
// symbolic links": they are refused with ELOOP, saying the chain goes round
// in a loop, and the links stay as they were.
TEST(SafeWrite, ALoopOfLinksIsRefusedAndLeftAsItWas)
{
    TTempFolder dir;
    ASSERT_EQ(::symlink("b.tap", dir.file("a.tap").c_str()), 0);
    ASSERT_EQ(::symlink("a.tap", dir.file("b.tap").c_str()), 0);
    ASSERT_EQ(::symlink("self.tap", dir.file("self.tap").c_str()), 0);
    for (const char* name : {"a.tap", "b.tap", "self.tap"}) {
        SCOPED_TRACE(name);
        int error = 0;
        EXPECT_FALSE(writewholefile(dir.file(name), "x", &error));
        EXPECT_EQ(error, ELOOP);
    }
    EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"a.tap", "b.tap", "self.tap"}));
    EXPECT_EQ(linktext(dir.file("a.tap")), "b.tap");
    EXPECT_EQ(linktext(dir.file("self.tap")), "self.tap");
    EXPECT_NE(writeerrortext(ELOOP).find("loop"), std::string::npos);
}

// A private file (an extracted member, a window's description) is its
// owner's alone, and a link at its name is replaced, never followed: the
// file the link points to stays as it was. A pipe there is left alone as
// for any save.
TEST(SafeWrite, APrivateFileReplacesALinkAtItsNameAndKeepsToItsOwner)
{
    TTempFolder dir;
    const std::string outside = dir.write("outside.tap", "precious");
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("planted").c_str()), 0);
    const mode_t saved = ::umask(0);
    int error = -1;
    EXPECT_TRUE(writewholefile(dir.file("planted"), "mine", &error, wk_privatefile)) << writeerrortext(error);
    ::umask(saved);
    EXPECT_EQ(kindof(dir.file("planted")), mode_t(S_IFREG));
    EXPECT_EQ(statof(dir.file("planted")).st_mode & 07777, 0600u);
    EXPECT_EQ(readtestfile(dir.file("planted")), "mine");
    EXPECT_EQ(readtestfile(outside), "precious");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(writewholefile(dir.file("pipe"), "mine", &error, wk_privatefile));
    EXPECT_EQ(error, targetisfifo);
    EXPECT_EQ(kindof(dir.file("pipe")), mode_t(S_IFIFO));
}

// The name is looked at again right before the rename: one that became a
// named pipe while the save was written (here as soon as the temporary file
// appears, during a long write) is left a pipe and the save says why. An
// attempt on which the swap came too late to tell is tried again.
TEST(SafeWrite, ANameThatBecomesAPipeDuringTheSaveIsLeftAlone)
{
    const std::string big(48 * 1024 * 1024, 'n');
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over a file" : "at a free name");
        bool refused = false;
        for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
            TTempFolder dir;
            const std::string name = dir.file("race.tap");
            if (existed) {
                ASSERT_TRUE(writewholefile(name, "old"));
            }
            std::atomic<bool> done{false}, swapped{false};
            std::thread swapper([&] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!done && std::chrono::steady_clock::now() < until)
                    for (const std::string& entry : foldernames(dir.path()))
                        if (entry.rfind("race.tap.tmp-", 0) == 0) {
                            ::unlink(name.c_str());
                            swapped = ::mkfifo(name.c_str(), 0600) == 0;
                            return;
                        }
            });
            int error = 0;
            const bool saved = writewholefile(name, big, &error);
            done = true;
            swapper.join();
            if (saved || !swapped)
                continue;
            refused = true;
            EXPECT_EQ(error, targetchanged) << writeerrortext(error);
            EXPECT_EQ(kindof(name), mode_t(S_IFIFO));
            EXPECT_EQ(foldernames(dir.path()), std::vector<std::string>{"race.tap"});
        }
        EXPECT_TRUE(refused) << "the pipe never came before the rename";
    }
    EXPECT_NE(writeerrortext(targetchanged).find("while it was saved"), std::string::npos);
}

// The temporary file's name is the target's with a mark, a process id and
// a random part: a target of a name near the longest a folder takes could
// not be saved at all. The temporary name now takes as much of the target's
// name as leaves room; a name longer than any folder takes says so.
TEST(SafeWrite, ATargetOfTheLongestNameIsSaved)
{
    TTempFolder dir;
    for (const size_t length : {size_t(230), size_t(250), size_t(255)}) {
        const std::string name = dir.file(std::string(length - 4, 'x') + ".tap");
        int error = -1;
        EXPECT_TRUE(writewholefile(name, "first", &error)) << length << ": " << writeerrortext(error);
        EXPECT_TRUE(writewholefile(name, "second", &error)) << length << ": " << writeerrortext(error);
        EXPECT_EQ(readtestfile(name), "second") << length;
    }
    EXPECT_EQ(foldernames(dir.path()).size(), 3u);
    int error = 0;
    EXPECT_FALSE(writewholefile(dir.file(std::string(252, 'y') + ".tap"), "x", &error));
    EXPECT_EQ(writeerrortext(error), "the name is too long");
}

// A save killed half way (kill -9) left NAME.tmp-... with the partial bytes
// beside the file for good. The next save removes it.
TEST(SafeWrite, ASaveKilledHalfWayLeavesNothingAfterTheNextSave)
{
    TTempFolder dir;
    const std::string name = dir.write("big.tap", "old");
    const std::string big(16 * 1024 * 1024, 'b');
    bool leftover = false;
    // The kill may land between two saves, when no temporary file is there:
    // then again.
    for (int attempt = 0; attempt < 20 && !leftover; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                writewholefile(name, big);
        }
        bool seen = false;
        for (int poll = 0; poll < 20000 && !seen; ++poll) {
            for (const std::string& entry : foldernames(dir.path()))
                seen = seen || entry.rfind("big.tap.tmp-", 0) == 0;
            if (!seen)
                ::usleep(500);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        waitforchild(child, status);
        leftover = foldernames(dir.path()).size() > 1;
    }
    ASSERT_TRUE(leftover) << "no save was caught half way";
    ASSERT_TRUE(writewholefile(name, "after"));
    EXPECT_EQ(foldernames(dir.path()), std::vector<std::string>{"big.tap"});
    EXPECT_EQ(readtestfile(name), "after");
}

// Which leftovers a save removes: only temporary files of the file saved, by
// the name we give them, plain files of ours, whose process has ended (or
// whose process id now belongs to a process that started after them).
TEST(SafeWrite, OnlyOurLeftoversOfEndedSavesAreRemoved)
{
    TTempFolder dir;
    const std::string name = dir.write("doc.tap", "old");
    const std::string ended = std::to_string(endedprocess());
    const std::string self = std::to_string(::getpid());
    enum Tkind { plain, oldfile, symlink, folder, foreign };
    struct Row {
        std::string entry;
        Tkind kind;
        bool removed;
        const char* why;
    } rows[] = {
        {"doc.tap.tmp-" + ended + "-0123abcd", plain, true, "its process has ended"},
        {"doc.tap.tmp-" + self + "-0123abcd", plain, false, "its process runs"},
        {"doc.tap.tmp-" + self + "-89abcdef", oldfile, true, "older than the process that has its id"},
        {"other.tap.tmp-" + ended + "-0123abcd", plain, false, "beside another file"},
        {"doc.tap.tmp-" + ended + "-0123abc", plain, false, "not a name we make"},
        {"doc.tap.tmp-0123456789ab", plain, false, "no process id in it"},
        {"doc.tap.tmp-" + ended + "-0123abcd.bak", plain, false, "not a name we make"},
        {"doc.tap.tmp-" + ended + "-0123abce", symlink, false, "a symbolic link"},
        {"doc.tap.tmp-" + ended + "-0123abcf", folder, false, "a folder"},
        {"doc.tap.tmp-" + ended + "-01234bcd", foreign, false, "another user's"},
    };
    const bool root = ::geteuid() == 0;
    // Written a day ago: before this test program started.
    const timespec dayago[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    for (const Row& row : rows) {
        const std::string path = dir.file(row.entry);
        if (row.kind == symlink) {
            ASSERT_EQ(::symlink("doc.tap", path.c_str()), 0);
        } else if (row.kind == folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            dir.write(row.entry, "partial");
        }
        if (row.kind == oldfile) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), dayago, 0), 0);
        }
        if (row.kind == foreign && root) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    }
    ASSERT_TRUE(writewholefile(name, "new"));
    const std::vector<std::string> left = foldernames(dir.path());
    for (const Row& row : rows) {
        if (row.kind == foreign && !root)
            continue;  // ours after all: removed
        const bool there = std::find(left.begin(), left.end(), row.entry) != left.end();
        EXPECT_EQ(there, !row.removed) << row.entry << ": " << row.why;
    }
    // Nothing stale is left for another pass.
    EXPECT_EQ(removestaletemporaries(name), 0u);
}

namespace {

// A save step hook for the life of the object (the one before put back).
class Tsavehook {
public:
    explicit Tsavehook(Tsavestephook hook) : previous_(setsavestephook(hook)) {}
    ~Tsavehook() { setsavestephook(previous_); }
    Tsavehook(const Tsavehook&) = delete;
    Tsavehook& operator=(const Tsavehook&) = delete;

private:
    Tsavestephook previous_;
};

// What a test puts at the name a save is about to take, once.
enum Tplanted { pl_file, pl_fifo, pl_link, pl_folder };
std::atomic<int> planting{-1};

void plantatname(Tsavestep step, const std::string& target)
{
    const int kind = planting.exchange(-1);
    if (step != ss_beforerename || kind < 0)
        return;
    switch (kind) {
    case pl_file: {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, "planted", 7);
            (void)written;
            ::close(fd);
        }
        break;
    }
    case pl_fifo: ::mkfifo(target.c_str(), 0600); break;
    case pl_link: {
        const int made = ::symlink("elsewhere.tap", target.c_str());
        (void)made;
        break;
    }
    case pl_folder: ::mkdir(target.c_str(), 0700); break;
    }
}

// Makes the system answer renameat2 with renameerror (and link and linkat
// with linkerror, when given), as some sandboxes and file systems do: a
// seccomp filter, for the rest of this process (a child forked for it).
bool refusesyscalls(int renameerror, int linkerror)
{
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(renameerror) & SECCOMP_RET_DATA)),
    };
    std::vector<long> links = {__NR_linkat};
#ifdef __NR_link
    links.push_back(__NR_link);
#endif
    for (const long call : links) {
        if (linkerror == 0)
            break;
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(linkerror) & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

// A free name is taken only while it is free. A save whose name was free
// when it began, and at which another program made something just before
// the rename, used to rename over a file made there: that file is kept now
// and the save says why; a pipe, a link or a folder made there is kept as
// well. (A save that takes the name without RENAME_NOREPLACE fails here.)
TEST(SafeWrite, WhatIsMadeAtAFreeNameJustBeforeItIsTakenIsNeverReplaced)
{
    const Tsavehook hook(plantatname);
    const struct Row {
        const char* what;
        Tplanted planted;
        int cause;
    } rows[] = {
        {"a file", pl_file, targettaken},
        {"a named pipe", pl_fifo, targetchanged},
        {"a symbolic link", pl_link, targetchanged},
        {"a folder", pl_folder, targetchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TTempFolder dir;
        const std::string name = dir.file("free.tap");
        planting = row.planted;
        int error = 0;
        EXPECT_FALSE(writewholefile(name, "the save's bytes", &error));
        EXPECT_EQ(error, row.cause) << writeerrortext(error);
        EXPECT_EQ(planting, -1) << "nothing was planted";
        const mode_t kinds[] = {S_IFREG, S_IFIFO, S_IFLNK, S_IFDIR};
        EXPECT_EQ(kindof(name), kinds[row.planted]);
        if (row.planted == pl_file) {
            EXPECT_EQ(readtestfile(name), "planted");
        }
        EXPECT_EQ(foldernames(dir.path()), std::vector<std::string>{"free.tap"});
    }
    EXPECT_EQ(writeerrortext(targettaken), "another program made a file of that name while it was saved");
}

// Where renameat2 refused RENAME_NOREPLACE otherwise than with EINVAL or
// ENOSYS (EOPNOTSUPP, EPERM, EACCES in some sandboxes and file systems),
// every new file was refused ("Operation not supported", "permission
// denied"). It is taken by a hard link now, where there are none by an empty
// file made only where none is, and a file made at the name meanwhile is
// still never replaced. In children whose renameat2 (and link) a seccomp
// filter answers with the error.
TEST(SafeWrite, NewFilesAreSavedWhereTheSystemRefusesTheNoReplaceFlag)
{
    const struct Row {
        const char* what;
        int renameerror;
        int linkerror;
    } rows[] = {
        {"EOPNOTSUPP", EOPNOTSUPP, 0},
        {"EPERM", EPERM, 0},
        {"EACCES", EACCES, 0},
        {"EINVAL", EINVAL, 0},
        {"ENOSYS", ENOSYS, 0},
        {"EOPNOTSUPP, and no hard links", EOPNOTSUPP, EPERM},
        {"EACCES, and no hard links", EACCES, EOPNOTSUPP},
    };
    for (const Row& row : rows) {
        TTempFolder dir;
        const std::string name = dir.file("new.tap"), taken = dir.file("taken.tap");
        SCOPED_TRACE(row.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!refusesyscalls(row.renameerror, row.linkerror))
                ::_exit(9);
            // The C library answers ENOSYS for a flag with EINVAL itself.
            if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) == 0 ||
                errno != (row.renameerror == ENOSYS ? EINVAL : row.renameerror))
                ::_exit(8);
            int error = 0;
            if (!writewholefile(name, "new bytes", &error) || !writewholefile(name, "newer bytes", &error))
                ::_exit(1);
            setsavestephook(plantatname);
            planting = pl_file;
            const bool saved = writewholefile(taken, "the save's bytes", &error);
            ::_exit(saved ? 2 : error != targettaken ? 3 : 0);
        }
        int status = 0;
        ASSERT_TRUE(waitforchild(child, status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: a new file refused, 2: a file made meanwhile replaced, 3: another cause, 8: no filter, 9: no seccomp";
        EXPECT_EQ(readtestfile(name), "newer bytes");
        EXPECT_EQ(readtestfile(taken), "planted");
        EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"new.tap", "taken.tap"}));
    }
}

namespace {

// The output of a tool run on a file, empty when it fails.
std::string toolsays(const std::vector<std::string>& arguments)
{
    std::string output;
    return runtool(arguments, {}, &output) == 0 ? output : std::string();
}

} // namespace

// A save over a file dropped its POSIX ACL and its extended attributes, and
// the group gained write (the ACL's mask taken for the group's bits). Both
// are kept now, whether the file is replaced by a new one or written in
// place (a hard link), and the permissions are those it had. A file without
// an ACL in a folder with a default ACL keeps none.
TEST(SafeWrite, ASaveOverAFileKeepsItsACLAndExtendedAttributes)
{
    TTempFolder dir;
    const std::string probe = dir.write("probe", "x");
    if (!toolavailable("setfacl") || !toolavailable("setfattr") ||
        runtool({"setfacl", "-m", "u:nobody:rw", probe}) != 0 ||
        runtool({"setfattr", "-n", "user.comment", "-v", "probe", probe}) != 0)
        GTEST_SKIP() << "setfacl or setfattr is missing (packages acl and attr), or the file system of the "
                        "temporary folder keeps no ACL or user attributes";
    const auto attributes = [](const std::string& name) {
        return toolsays({"getfacl", "--absolute-names", name}) +
               toolsays({"getfattr", "--absolute-names", "-d", "-m", "-", name});
    };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "written in place (a hard link)" : "replaced by a new file");
        const std::string name = dir.write(linked ? "linked.tap" : "plain.tap", "the old bytes");
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ASSERT_EQ(runtool({"setfacl", "-m", "u:nobody:rw", name}), 0);
        ASSERT_EQ(runtool({"setfattr", "-n", "user.comment", "-v", "kept", name}), 0);
        if (linked) {
            ASSERT_EQ(::link(name.c_str(), dir.file("other.tap").c_str()), 0);
        }
        const std::string before = attributes(name);
        ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
        ASSERT_NE(before.find("user.comment=\"kept\""), std::string::npos) << before;
        const struct stat was = statof(name);
        int error = 0;
        ASSERT_TRUE(writewholefile(name, "the new bytes", &error)) << writeerrortext(error);
        EXPECT_EQ(readtestfile(name), "the new bytes");
        EXPECT_EQ(attributes(name), before);
        const struct stat now = statof(name);
        EXPECT_EQ(now.st_mode, was.st_mode) << "the group gained what the ACL's mask allows";
        EXPECT_EQ(now.st_ino == was.st_ino, linked);
    }
    // A folder whose default ACL a new file takes: the file saved over had
    // none, and has none after.
    ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0750), 0);
    const std::string name = dir.write("shared/own.tap", "old");
    ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    ASSERT_EQ(runtool({"setfacl", "-d", "-m", "u:nobody:rwx", dir.file("shared")}), 0);
    const std::string before = attributes(name);
    ASSERT_EQ(before.find("nobody"), std::string::npos) << before;
    ASSERT_TRUE(writewholefile(name, "new"));
    EXPECT_EQ(attributes(name), before);
    EXPECT_EQ(statof(name).st_mode & 07777, 0600u);
}

namespace {

// After a save killed while it wrote in place: the file holds the old or
// the new bytes whole, or else a copy kept beside it holds the old whole.
// Answers whether the file was cut.
bool recoverable(const std::string& name, const std::string& oldbytes, const std::string& newbytes)
{
    const std::string now = readtestfile(name);
    const std::vector<std::string> copies = keptcopiesof(name);
    if (now == oldbytes || now == newbytes) {
        EXPECT_LE(copies.size(), 1u);
        return false;
    }
    EXPECT_EQ(copies.size(), 1u) << "a cut file without a copy of its old bytes";
    if (copies.size() == 1) {
        EXPECT_TRUE(readtestfile(copies[0]) == oldbytes) << "the copy is not the old bytes whole";
    }
    return true;
}

} // namespace

// A save that must write into the file (other hard links, another owner, a
// folder the user may not write) and was killed half way left a cut file,
// the old bytes nowhere. Its old bytes are kept in a copy beside it until
// the new ones are whole on the disk; killed at every step of the save (the
// copy made, each piece written, the whole written) and at moments of a
// run of saves, the file holds the old or the new bytes whole, or the copy
// holds the old. The next save of the file says where the copy is and
// leaves it; a program ended by SIGTERM meanwhile says it on standard error.
TEST(SafeWrite, AnInPlaceSaveKilledAtAnyMomentLeavesTheOldOrTheNewBytesWhole)
{
    const std::string oldbytes = patterned(2 * 1024 * 1024 + 17, 1), newbytes = patterned(3 * 1024 * 1024 + 3, 2);
    int cut = 0, whole = 0;
    // The file with its old bytes and a second link, which makes the save write in place.
    const auto linkedfile = [&](const TTempFolder& dir) {
        const std::string name = dir.write("shared.tap", oldbytes);
        EXPECT_EQ(::link(name.c_str(), dir.file("other.tap").c_str()), 0);
        return name;
    };
    // The steps: the copy kept, four pieces written, the whole written; and
    // one past the last, which the save outlives.
    for (int step = 0; step <= 6; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TTempFolder dir;
        const std::string name = linkedfile(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            killatstep = step;
            setsavestephook(killatnthstep);
            ::_exit(writewholefile(name, newbytes) ? 0 : 1);
        }
        int status = 0;
        ASSERT_TRUE(waitforchild(child, status));
        EXPECT_EQ(readtestfile(dir.file("other.tap")), readtestfile(name)) << "the links were parted";
        if (WIFEXITED(status)) {
            EXPECT_EQ(step, 6);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(readtestfile(name), newbytes);
            EXPECT_TRUE(keptcopiesof(name).empty());
            EXPECT_EQ(foldernames(dir.path()), (std::vector<std::string>{"other.tap", "shared.tap"}));
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        if (recoverable(name, oldbytes, newbytes)) {
            ++cut;
            // The next save says where the copy is, once, and leaves it.
            const std::vector<std::string> copies = keptcopiesof(name);
            TRecordedMessages recorded;
            ASSERT_TRUE(writewholefile(name, "after"));
            ASSERT_TRUE(writewholefile(name, "again"));
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
            EXPECT_NE(recorded.sink.messages[0].text.find("\"" + copies[0] + "\""), std::string::npos)
                << recorded.sink.messages[0].text;
            EXPECT_EQ(keptcopiesof(name), copies);
        } else {
            ++whole;
        }
    }
    EXPECT_GE(cut, 3) << "the pieces written before the last";
    EXPECT_GE(whole, 2) << "before the first piece, after the last";

    // At moments of a run of saves, old and new in turn.
    for (int attempt = 0; attempt < 10; ++attempt) {
        TTempFolder dir;
        const std::string name = linkedfile(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int k = 0;; ++k)
                writewholefile(name, k % 2 ? oldbytes : newbytes);
        }
        ::usleep(useconds_t(3000 + attempt * 5000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_TRUE(waitforchild(child, status));
        // Whichever was the old bytes of the save cut.
        const std::string now = readtestfile(name);
        if (now != oldbytes && now != newbytes) {
            const std::vector<std::string> copies = keptcopiesof(name);
            ASSERT_EQ(copies.size(), 1u) << "a cut file without a copy of its old bytes";
            const std::string kept = readtestfile(copies[0]);
            EXPECT_TRUE(kept == oldbytes || kept == newbytes);
            ++cut;
        }
    }

    // Ended by a signal it can catch, the program names the copy first.
    TTempFolder dir;
    const std::string name = linkedfile(dir);
    const std::string said = dir.file("stderr.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(9);
        killatstep = 2;
        killsignal = SIGTERM;
        setsavestephook(killatnthstep);
        ::_exit(writewholefile(name, newbytes) ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(waitforchild(child, status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const std::vector<std::string> copies = keptcopiesof(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readtestfile(copies[0]), oldbytes);
    const std::string text = readtestfile(said);
    EXPECT_NE(text.find("the save of \"" + name + "\" was cut short"), std::string::npos) << text;
    EXPECT_NE(text.find("kept in \"" + copies[0] + "\""), std::string::npos) << text;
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
