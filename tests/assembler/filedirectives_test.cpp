// INCBIN, INCHOB, INCTRD, OUTPUT with FPOS and SIZE, EXECUTE and IFEXISTS
// against a dropbox and files on disk made in the test, and a TR-DOS image
// made from an SCL file by scl2trd.
#include "asmhost.h"
#include "assembler/filedropbox.h"
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "formats/disks/trdosfiles.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string word(int value) { return {static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)}; }

std::string tenbytes() { return std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10); }

void addbytes(Tfiledropbox& box, const std::string& name, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    ASSERT_GE(box.addstream(name, stream, false), 0);
}

std::string entry13(const std::string& name, char type, int start, int length)
{
    std::string n = name;
    n.resize(8, ' ');
    return n + type + word(start) + word(length);
}

std::string hobeta(const std::string& name, const std::string& body)
{
    std::string header = entry13(name, 'C', 32768, static_cast<int>(body.size())) + '\0' +
                         static_cast<char>((body.size() + 255) / 256);
    std::string data = body;
    data.resize((body.size() + 255) / 256 * 256, '\0');
    return header + word(static_cast<int>(hobetachecksum(header, 15) & 0xFFFF)) + data;
}

std::string scl(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string out = std::string("SINCLAIR") + static_cast<char>(files.size());
    for (const auto& [name, body] : files)
        out += entry13(name, 'C', 32768, static_cast<int>(body.size())) + static_cast<char>((body.size() + 255) / 256);
    for (const auto& [name, body] : files) {
        std::string data = body;
        data.resize((body.size() + 255) / 256 * 256, '\0');
        out += data;
    }
    return out + std::string(4, '\0');
}

// A TR-DOS image with one "C" file on track 1.
std::string trd(const std::string& name, const std::string& body)
{
    std::string image(655360, '\0');
    const int sectors = static_cast<int>((body.size() + 255) / 256);
    image.replace(0, 16, entry13(name, 'C', 32768, static_cast<int>(body.size())) + static_cast<char>(sectors) + '\0' + '\1');
    image.replace(4096, body.size(), body);
    image[2048 + 0xE3] = 22;
    image[2048 + 0xE7] = 16;
    return image;
}

struct Trun {
    Ttesthost host;
    bool ok = false;
    std::string first() const { return host.messages.empty() ? std::string() : host.messages[0]; }
};

void run(Trun& r, const std::vector<std::pair<std::string, std::string>>& source, Tfiledropbox* box,
         const std::string& sourcefile = "")
{
    r.host.setsource(source);
    r.ok = r.host.assemble(false, box, sourcefile);
}

// One statement run against a dropbox: the bytes it makes, or the error its
// message names.
struct Tboxcase {
    const char* statement;
    std::string bytes;
    Tasmerror error;
};

void expectboxresults(Tfiledropbox& box, const std::vector<Tboxcase>& cases)
{
    for (const Tboxcase& c : cases) {
        SCOPED_TRACE(c.statement);
        Trun r;
        run(r, {{"", c.statement}}, &box);
        EXPECT_EQ(r.ok, c.error == ae_ok) << r.first();
        if (c.error == ae_ok) {
            EXPECT_EQ(r.host.rows[0].out, c.bytes);
        } else {
            EXPECT_NE(r.first().find(assemblermessage(c.error)), std::string::npos) << r.first();
        }
    }
}

} // namespace

TEST(FileDirectives, IncbinOffsetsLengthsAndErrors)
{
    TRecordedMessages recorded;
    Tfiledropbox box;
    addbytes(box, "ten.bin", tenbytes());
    addbytes(box, "empty.bin", "");
    expectboxresults(box, {
        {"INCBIN \"ten.bin\"", tenbytes(), ae_ok},
        {"INCBIN \"ten.bin\", 4, 6", tenbytes().substr(4), ae_ok},
        {"INCBIN \"ten.bin\", 4,", tenbytes().substr(4), ae_ok},
        {"INCBIN \"TEN.BIN\", 8", tenbytes().substr(8), ae_ok},
        {"INCBIN \"ten.bin\", 10", "", ae_ok},
        {"INCBIN \"ten.bin\", 11", "", ae_invalidoffset},
        {"INCBIN \"ten.bin\", 4, 7", "", ae_invalidlength},
        {"INCBIN \"empty.bin\"", "", ae_fileempty},
        {"INCBIN \"missing.bin\"", "", ae_filenotfound},
        {"INCBIN \"ten.bin\", 1, 2, 3", "", ae_syntax},
    });
}

TEST(FileDirectives, BareNameIsNeverTakenFromDisk)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("disk.bin"), "abc"));
    Tfiledropbox box;
    Trun r;
    run(r, {{"", "INCBIN \"disk.bin\""}}, &box, folder.file("main.asm"));
    EXPECT_FALSE(r.ok);
    // a name with a folder is a disk file, relative to the source file's folder
    Trun s;
    run(s, {{"", "INCBIN \"./disk.bin\""}}, &box, folder.file("main.asm"));
    EXPECT_TRUE(s.ok) << s.first();
    EXPECT_EQ(s.host.rows[0].out, "abc");
}

TEST(FileDirectives, InchobAndInctrd)
{
    TRecordedMessages recorded;
    Tfiledropbox box;
    addbytes(box, "code.$c", hobeta("code", "hello"));
    std::string damaged = hobeta("code", "hello");
    damaged[15] ^= 1;
    addbytes(box, "bad.$c", damaged);
    addbytes(box, "disk.trd", trd("Prog", "world!"));
    expectboxresults(box, {
        {"INCHOB \"code.$c\"", "hello", ae_ok},
        {"INCHOB \"code.$c\", 1, 3", "ell", ae_ok},
        {"INCHOB \"bad.$c\"", "", ae_hobetaerror},
        {"INCTRD \"disk.trd\", \"prog\"", "world!", ae_ok},
        {"INCTRD \"disk.trd\", \"PROG\", 5", "!", ae_ok},
        {"INCTRD \"disk.trd\", \"other\"", "", ae_filereaderror},
        {"INCTRD \"code.$c\", \"code\"", "", ae_filereaderror},
    });
}

TEST(FileDirectives, InctrdOnAnImageMadeByScl2trd)
{
    if (!toolavailable("scl2trd"))
        GTEST_SKIP() << "scl2trd not installed";
    TRecordedMessages recorded;
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("in.scl"), scl({{"first", "one"}, {"second", std::string(300, 'x')}})));
    ASSERT_EQ(runtool({"scl2trd", folder.file("in.scl"), folder.file("out.trd")}), 0);
    Tfiledropbox box;
    Trun r;
    run(r, {{"", "INCTRD \"./out.trd\", \"Second\", 298"}, {"", "INCTRD \"./out.trd\", \"first\""}}, &box,
        folder.file("main.asm"));
    ASSERT_TRUE(r.ok) << r.first();
    EXPECT_EQ(r.host.rows[0].out, "xx");
    EXPECT_EQ(r.host.rows[1].out, "one");
}

TEST(FileDirectives, OutputModesLeaveTheByteCounts)
{
    struct Tcase {
        const char* mode;
        size_t size;
        std::string start;
    };
    const std::vector<Tcase> cases = {
        {"A", 103, std::string(3, 'h')},
        {"R", 100, "\x01\x02\x03"},
        {"T", 3, "\x01\x02\x03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TRecordedMessages recorded;
        Tfiledropbox box;
        addbytes(box, "out.bin", std::string(100, 'h'));
        Trun r;
        run(r, {{"", std::string("OUTPUT \"out.bin\", ") + c.mode}, {"", "db 1, 2, 3"}}, &box);
        ASSERT_TRUE(r.ok) << r.first();
        const TFileItem* item = box.findfile("out.bin");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->size(), c.size);
        EXPECT_EQ(item->bytes().substr(0, 3), c.start);
        if (c.size == 103) {
            EXPECT_EQ(item->bytes().substr(100), "\x01\x02\x03");
        }
    }
}

// OUTPUT in a loop body runs once per pass through it: a name already open
// is opened again (its earlier bytes would be overwritten when the files are
// saved), not stacked until the context stack is full.
TEST(FileDirectives, OutputRepeatedInALoopOpensTheFileAgain)
{
    using Tsource = std::vector<std::pair<std::string, std::string>>;
    struct Tcase {
        const char* what;
        Tsource source;
        std::vector<std::pair<std::string, std::string>> files; // name, bytes after the run
    };
    const std::vector<Tcase> cases = {
        {"same name, T", {{"", "repeat 300"}, {"", "output \"o.bin\""}, {"", "db 1, 2"}, {"", "endr"}},
         {{"o.bin", "\x01\x02"}}},
        {"same name, A", {{"", "repeat 300"}, {"", "output \"o.bin\", a"}, {"", "db 1, 2"}, {"", "endr"}},
         {{"o.bin", "xy\x01\x02"}}},
        {"two names in turn",
         {{"", "repeat 300"}, {"", "output \"o.bin\""}, {"", "db 1"}, {"", "output \"p.bin\""}, {"", "db 2"}, {"", "endr"}},
         {{"o.bin", "\x01"}, {"p.bin", "\x02"}}},
        {"the file opened last is the innermost",
         {{"", "output \"p.bin\""}, {"", "repeat 300"}, {"", "output \"o.bin\""}, {"", "db 1, 2, 3"}, {"", "endr"},
          {"", "db fsize"}},
         {{"o.bin", "\x01\x02\x03\x03"}, {"p.bin", ""}}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Tfiledropbox box;
        addbytes(box, "o.bin", "xy");
        Trun r;
        run(r, c.source, &box);
        ASSERT_TRUE(r.ok) << r.first();
        for (const auto& [name, bytes] : c.files) {
            const TFileItem* item = box.findfile(name);
            ASSERT_NE(item, nullptr) << name;
            EXPECT_EQ(item->bytes(), bytes) << name;
        }
    }
}

// More files, modules, phases or maps open at once than the context stack
// takes is the source's fault, named as such.
TEST(FileDirectives, TooManyOpenEntriesIsTheSourcesError)
{
    using Tsource = std::vector<std::pair<std::string, std::string>>;
    Tsource distinct;
    for (int i = 0; i < 300; ++i)
        distinct.push_back({"", "output \"f" + std::to_string(i) + ".bin\""});
    // A STRUCT opens a module of its name: the 257th open entry is refused
    // as the others are, not left for ENDSTRUCT to close the module below.
    Tsource modulesthenstruct;
    for (int i = 0; i < 256; ++i)
        modulesthenstruct.push_back({"", "module m" + std::to_string(i)});
    modulesthenstruct.insert(modulesthenstruct.end(), {{"", "struct s"}, {"x", "byte 1"}, {"", "endstruct"}});
    const std::vector<std::pair<const char*, Tsource>> cases = {
        {"distinct OUTPUT files", distinct},
        {"STRUCT above 256 modules", modulesthenstruct},
        {"MODULE in a loop", {{"", "repeat 300"}, {"", "module m"}, {"", "endr"}}},
        {"PHASE in a loop", {{"", "repeat 300"}, {"", "phase 100h"}, {"", "endr"}}},
        {"MAP in a loop", {{"", "repeat 300"}, {"", "map 1"}, {"", "endr"}}},
    };
    for (const auto& [what, source] : cases) {
        SCOPED_TRACE(what);
        TRecordedMessages recorded;
        Tfiledropbox box;
        Trun r;
        run(r, source, &box);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.first().find(assemblermessage(ae_toomanyopen)), std::string::npos) << r.first();
        for (const std::string& message : r.host.messages)
            EXPECT_EQ(message.find(assemblermessage(ae_internal)), std::string::npos) << message;
        EXPECT_EQ(box.count(), 0);
    }
}

TEST(FileDirectives, FposSizeAndDiskOutput)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    Tfiledropbox box;
    Trun r;
    run(r, {{"", "OUTPUT \"./pos.bin\""}, {"", "FPOS 300"}, {"", "db 7"}, {"", "OUTPUT \"./size.bin\""}, {"", "db 1"}, {"", "SIZE 10"}, {"", "db 2"}},
        &box, folder.file("main.asm"));
    ASSERT_TRUE(r.ok) << r.first();
    std::string pos, size;
    ASSERT_TRUE(readwholefile(folder.file("pos.bin"), pos));
    ASSERT_TRUE(readwholefile(folder.file("size.bin"), size));
    EXPECT_EQ(pos, std::string(300, '\0') + "\x07");
    EXPECT_EQ(size, std::string("\x01\x02", 2) + std::string(8, '\0'));
}

TEST(FileDirectives, FailuresWriteNothing)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    Tfiledropbox box;
    addbytes(box, "keep.bin", "old");
    {
        // a run with an error leaves the dropbox and the disk as they were
        Trun r;
        run(r, {{"", "OUTPUT \"keep.bin\""}, {"", "OUTPUT \"./new.bin\""}, {"", "db 1"}, {"", "garbage here"}}, &box,
            folder.file("main.asm"));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(box.findfile("keep.bin")->bytes(), "old");
        EXPECT_FALSE(std::filesystem::exists(folder.file("new.bin")));
    }
    {
        // FPOS far beyond the largest file is refused rather than allocated
        Trun r;
        run(r, {{"", "OUTPUT \"keep.bin\""}, {"", "FPOS 7FFFFFFFh"}}, &box);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.first().find("File too big!"), std::string::npos) << r.first();
        Trun s;
        run(s, {{"", "OUTPUT \"keep.bin\""}, {"", "SIZE 40000000"}}, &box);
        EXPECT_FALSE(s.ok);
        // writing past 16 MiB fails the run instead of being dropped quietly
        Trun t;
        run(t, {{"", "OUTPUT \"keep.bin\""}, {"", "FPOS 16777215"}, {"", "db 1, 2"}}, &box);
        EXPECT_FALSE(t.ok);
        EXPECT_NE(t.first().find("File too big!"), std::string::npos) << t.first();
        EXPECT_EQ(box.findfile("keep.bin")->bytes(), "old");
    }
    {
        // an existing file that cannot be read is not replaced in mode A
        ASSERT_TRUE(std::filesystem::create_directory(folder.file("dir.bin")));
        Trun r;
        run(r, {{"", "OUTPUT \"./dir.bin\", A"}, {"", "db 1"}}, &box, folder.file("main.asm"));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.first().find("File read error!"), std::string::npos) << r.first();
    }
    {
        // a save that fails names the file and fails the run
        Trun r;
        run(r, {{"", "OUTPUT \"./no/such/folder/x.bin\""}, {"", "db 1"}}, &box, folder.file("main.asm"));
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.host.messages.empty());
        EXPECT_NE(r.host.messages.back().find("x.bin"), std::string::npos) << r.host.messages.back();
    }
    {
        Trun r;
        run(r, {{"", "FPOS 3"}}, &box);
        EXPECT_NE(r.first().find("No output file!"), std::string::npos) << r.first();
    }
}

// OUTPUT to a named pipe, or to a link to one, replaced the pipe with a
// plain file at the end of the run. The pipe stays, and the run fails with
// the file's name and what it is.
TEST(FileDirectives, OutputToAPipeLeavesItAndSaysWhatItIs)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    Tfiledropbox box;
    ASSERT_EQ(::mkfifo(folder.file("pipe.bin").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("pipe.bin", folder.file("link.bin").c_str()), 0);
    const std::pair<const char*, const char*> rows[] = {
        {"./pipe.bin", "the name is a named pipe (FIFO), not a file"},
        {"./link.bin", "the name is a symbolic link to a named pipe (FIFO), not to a file"},
    };
    for (const auto& [name, why] : rows) {
        SCOPED_TRACE(name);
        Trun r;
        run(r, {{"", std::string("OUTPUT \"") + name + "\""}, {"", "db 1"}}, &box, folder.file("main.asm"));
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.host.messages.empty());
        EXPECT_NE(r.host.messages.back().find("Cannot save output file"), std::string::npos) << r.host.messages.back();
        EXPECT_NE(r.host.messages.back().find(why), std::string::npos) << r.host.messages.back();
        struct stat st {};
        ASSERT_EQ(::lstat(folder.file("pipe.bin").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(::lstat(folder.file("link.bin").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST(FileDirectives, ExecuteRunsAfterTheFilesAreSaved)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    Tfiledropbox box;
    Ttesthost host;
    host.setsource({{"", "EXECUTE \"./out.bin\""}, {"", "OUTPUT \"./out.bin\""}, {"", "db 1, 2"}});
    std::vector<std::string> executed;
    size_t sizeseen = 0;
    Tz80listassembler a(&host.labels, true, 0, &box);
    a.sourcefile = folder.file("main.asm");
    host.connect(a);
    a.OnExecute = [&](const std::string& path) {
        executed.push_back(path);
        std::string bytes;
        if (readwholefile(folder.file("out.bin"), bytes))
            sizeseen = bytes.size();
    };
    int32_t first = -1;
    ASSERT_TRUE(a.assemble(false, first, ""));
    ASSERT_EQ(executed.size(), 1u);
    // the name comes resolved against the source file's folder
    EXPECT_TRUE(std::filesystem::equivalent(executed[0], folder.file("out.bin"))) << executed[0];
    EXPECT_EQ(sizeseen, 2u);

    // a failed run executes nothing
    executed.clear();
    host.setsource({{"", "EXECUTE \"x\""}, {"", "garbage here"}});
    EXPECT_FALSE(a.assemble(false, first, ""));
    EXPECT_TRUE(executed.empty());
}

TEST(FileDirectives, IfexistsLooksInTheDropbox)
{
    TRecordedMessages recorded;
    Tfiledropbox box;
    addbytes(box, "there.bin", "x");
    Trun r;
    run(r, {{"", "IFEXISTS \"there.bin\""}, {"", "db 1"}, {"", "ENDIF"}, {"", "IFNEXISTS \"gone.bin\""}, {"", "db 2"}, {"", "ENDIF"}}, &box);
    ASSERT_TRUE(r.ok) << r.first();
    EXPECT_EQ(r.host.rows[1].out + r.host.rows[4].out, "\x01\x02");
}

// File names reached the disk as the source's Windows-1252 bytes: OUTPUT
// "./café.bin" of a UTF-8 source wrote caf\351.bin beside café.bin, INCBIN
// did not find café.bin, and "./Иия.bin", which the source's text holds as
// "./???.bin", wrote ???.bin, where any other name of three such characters
// met it. A name now reaches the disk as the user wrote it (UTF-8), read and
// written alike, and one holding "?" is refused by every directive that
// names a file, naming the statement; nothing is written.
TEST(FileDirectives, FileNamesReachTheDiskAsTheUserWroteThem)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    Tfiledropbox box;
    // A UTF-8 source, as the editor holds it.
    TStringList lines;
    decodetext("\tOUTPUT \"./caf\xC3\xA9.bin\"\n\tdb 1, 2, 3\n", lines);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0], "\tOUTPUT \"./caf\xE9.bin\"");
    Trun written;
    run(written, {{"", lines[0].substr(1)}, {"", lines[1].substr(1)}}, &box, folder.file("main.asm"));
    ASSERT_TRUE(written.ok) << written.first();
    std::string bytes;
    ASSERT_TRUE(readwholefile(folder.file("caf\xC3\xA9.bin"), bytes));
    EXPECT_EQ(bytes, "\x01\x02\x03");
    EXPECT_FALSE(std::filesystem::exists(folder.file("caf\xE9.bin")));
    // Read back by INCBIN, by INCLUDE, and found by IFEXISTS, under the same name.
    ASSERT_TRUE(writewholefile(folder.file("d\xC3\xA9j\xC3\xA0.asm"), " db 9\n"));
    Trun read;
    run(read, {{"", "INCBIN \"./caf\xE9.bin\""}, {"", "INCLUDE \"./d\xE9j\xE0.asm\""},
               {"", "IFEXISTS \"./caf\xE9.bin\""}, {"", "db 7"}, {"", "ENDIF"}},
        &box, folder.file("main.asm"));
    ASSERT_TRUE(read.ok) << read.first();
    EXPECT_EQ(read.host.rows[0].out, "\x01\x02\x03");
    std::string all;
    for (const auto& row : read.host.rows)
        all += row.out;
    EXPECT_EQ(all, "\x01\x02\x03\x09\x07");

    // Characters the source's text cannot hold.
    decodetext("OUTPUT \"./\xD0\x98\xD0\xB8\xD1\x8F.bin\"\n", lines);
    ASSERT_EQ(lines[0], "OUTPUT \"./???.bin\"");
    ASSERT_TRUE(writewholefile(folder.file("???.bin"), "x"));
    addbytes(box, "a?.bin", "x");
    const char* const refused[] = {
        "OUTPUT \"./???.bin\"", "OUTPUT \"a?.bin\", A", "INCBIN \"./???.bin\"", "INCHOB \"./???.bin\"",
        "INCLUDE \"./???.bin\"", "IFEXISTS \"./???.bin\"", "EXECUTE \"./???.bin\"", "INCBIN \"a?.bin\"",
    };
    for (const char* statement : refused) {
        SCOPED_TRACE(statement);
        Ttesthost host;
        host.setsource({{"", statement}, {"", "db 1"}, {"", std::string_view(statement).starts_with("IF") ? "ENDIF" : ""}});
        Tz80listassembler a(&host.labels, true, 0, &box);
        a.sourcefile = folder.file("main.asm");
        host.connect(a);
        std::vector<std::string> executed;
        a.OnExecute = [&](const std::string& path) { executed.push_back(path); };
        int32_t first = -1;
        EXPECT_FALSE(a.assemble(false, first, ""));
        EXPECT_EQ(first, 1);
        ASSERT_FALSE(host.messages.empty());
        // The message names the statement, and so the name.
        const std::string text = assemblerrunmessage(am_unheldname);
        EXPECT_EQ(host.messages[0], "Error in line 1, statement 1: " + std::string(statement) + text.substr(text.find("%s") + 2));
        EXPECT_TRUE(executed.empty());
    }
    std::string kept;
    ASSERT_TRUE(readwholefile(folder.file("???.bin"), kept));
    EXPECT_EQ(kept, "x");
    EXPECT_EQ(box.findfile("a?.bin")->bytes(), "x");
}

namespace {

TEST(FileDirectives, EndStopsThePassAndIgnoresItsOperands)
{
    // END with operands was refused as a syntax error; operands are ignored.
    for (const char* end : {"END", "END start", "end 8000h"}) {
        Trun r;
        run(r, {{"", "ORG 8000h"}, {"", "db 1"}, {"", end}, {"", "db 2"}}, nullptr);
        EXPECT_TRUE(r.ok) << end << ": " << r.first();
        EXPECT_EQ(r.host.rows[1].out, std::string("\x01", 1)) << end;
        EXPECT_TRUE(r.host.rows[3].out.empty()) << end;
    }
}

} // namespace
