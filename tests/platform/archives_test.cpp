// Archives made in the test with libarchive's writer (ZIP, TAR, TAR+gzip,
// TAR+bzip2, a file gzipped whole): the members listed with their six
// fields, filtered and sorted; a hostile archive ("../evil", an absolute
// name, a symbolic and a hard link, a folder) lists and extracts only the
// safe member, into a fresh private folder below "unzip"; members over the
// cap, archives that unpack beyond the whole cap, password-protected members
// and kinds libarchive cannot read each answer their own code; tar archives
// under compound names (".tar.gz") and uuencoded files named by their "begin"
// line open; the temporary folder is cleared at start of what ended copies
// of the program left and at the end of all but what running copies hold,
// links never followed.
#include "common/cp1252.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "platform/archives.h"
#include "support/archivebuilder.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Lists the bytes (in memory, under name) and extracts the first member:
// its bytes.
std::string firstmember(const std::string& bytes, const std::string& name)
{
    Tcompressedfile archive;
    EXPECT_EQ(archive.readdirectorybytes(bytes, name, true, "", false), arl_listed) << archive.lasterror();
    if (archive.count() == 0)
        return {};
    TMemoryStream stream;
    uint32_t crc;
    int64_t size;
    EXPECT_EQ(archive.extractbytes(bytes, name, memberofline(archive.members()[0]), true, crc, size, stream),
              are_extracted)
        << archive.lasterror();
    return stream.bytes();
}

const std::string demotap = tapheader(3, "demo", 3, 32768) + tapblock(0xFF, std::string("\x3E\x01\xC9", 3));

std::string crctext(const std::string& bytes)
{
    return inttohex(calculatecrc32(bytes.data(), int64_t(bytes.size())), 8);
}

mode_t modeof(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Every entry an archive from outside may throw at us, and one good member.
std::vector<Tarchiveentry> hostileentries(bool withhardlink)
{
    std::vector<Tarchiveentry> entries = {
        {"games/", "", aek_folder},
        {"games/demo.tap", demotap},
        {"../evil", "owned", aek_file},
        {"/tmp/evil.tap", "owned", aek_file},
        {"games/../../evil.tap", "owned", aek_file},
        {"link.tap", "", aek_symlink, "/etc/passwd"},
    };
    if (withhardlink)
        entries.push_back({"hard.tap", "", aek_hardlink, "games/demo.tap"});
    return entries;
}

// count members of size bytes each, "m00.tap" on.
std::vector<Tarchiveentry> manymembers(int count, size_t size)
{
    std::vector<Tarchiveentry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back("m" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".tap", std::string(size, '\0'));
    return entries;
}

class Archives : public ::testing::Test {
protected:
    TTempFolder runtime;
    TScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    TTempFolder files;

    // The archive listed as a file of that name (written there already), or
    // as its bytes in memory; its member extracted the same way.
    Tarchivelistresult listas(Tcompressedfile& archive, bool inmemory, const std::string& name,
                              const std::string& bytes, const std::string& filter) const
    {
        return inmemory ? archive.readdirectorybytes(bytes, name, true, filter, false)
                        : archive.readdirectory(files.file(name), true, filter, false);
    }
    Tarchiveextractresult extractas(Tcompressedfile& archive, bool inmemory, const std::string& name,
                                    const std::string& bytes, const Tarchivemember& member,
                                    TMemoryStream& stream) const
    {
        uint32_t crc = 0;
        int64_t size = 0;
        return inmemory ? archive.extractbytes(bytes, name, member, true, crc, size, stream)
                        : archive.extractfile(files.file(name), member, true, crc, size, stream);
    }

    // The archive (written as a file of that name first) is refused with
    // reason, listed and its member extracted, from the file and from memory.
    void expectrefused(const std::string& name, const std::string& bytes, const std::string& member,
                       const std::string& reason) const
    {
        files.write(name, bytes);
        for (const bool inmemory : {false, true}) {
            SCOPED_TRACE(name + (inmemory ? " in memory" : ""));
            Tcompressedfile archive;
            EXPECT_EQ(listas(archive, inmemory, name, bytes, ""), arl_nomember);
            EXPECT_EQ(archive.count(), 0);
            EXPECT_EQ(archive.lasterror(), reason);
            TMemoryStream stream;
            EXPECT_EQ(extractas(archive, inmemory, name, bytes, member, stream), are_failed);
            EXPECT_EQ(archive.lasterror(), reason);
            EXPECT_EQ(stream.size(), 0u);
        }
    }

    // Every file below the runtime folder, by name.
    std::vector<std::string> runtimefiles() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(runtime.path()))
            if (!entry.is_directory())
                found.push_back(entry.path().filename().string());
        return found;
    }
};

} // namespace

TEST_F(Archives, HostileArchivesListAndExtractOnlyTheSafeMember)
{
    struct Row {
        const char* name;
        Tarchivekind kind;
    };
    for (const Row& row : {Row{"hostile.zip", ak_zip}, Row{"hostile.tgz", ak_targz}, Row{"hostile.tar", ak_tar},
                           Row{"hostile.tbz", ak_tarbz2}}) {
        const std::string bytes = makearchive(row.kind, hostileentries(row.kind != ak_zip));
        ASSERT_FALSE(bytes.empty()) << row.name;
        const std::string archivename = files.write(row.name, bytes);
        Tcompressedfile archive;
        ASSERT_EQ(archive.readdirectory(archivename, true, "", false), arl_listed) << row.name;
        ASSERT_EQ(archive.count(), 1) << row.name;
        const std::string& line = archive.members()[0];
        EXPECT_EQ(getfield(line, mf_name, memberfieldseparator), "games/demo.tap");
        EXPECT_EQ(getfield(line, mf_size, memberfieldseparator), std::to_string(demotap.size()));
        EXPECT_EQ(getfield(line, mf_attributes, memberfieldseparator), "....");
        EXPECT_EQ(getfield(line, mf_crc, memberfieldseparator), crctext(demotap));
        EXPECT_EQ(getfieldcount(line, memberfieldseparator), memberfieldcount);

        std::string filename;
        uint32_t crc = 0;
        int64_t size = 0;
        ASSERT_EQ(archive.extracttotemp(archivename, "games/demo.tap", true, filename, crc, size), are_extracted)
            << archive.lasterror();
        EXPECT_EQ(readtestfile(filename), demotap);
        EXPECT_EQ(fs::path(filename).filename(), "demo.tap");
        EXPECT_EQ(fs::path(filename).parent_path().parent_path().string(), runtime.path() + "/tamsel/unzip");
        EXPECT_EQ(modeof(fs::path(filename).parent_path().string()), 0700u);
        EXPECT_EQ(modeof(filename), 0600u);
        EXPECT_EQ(crc, calculatecrc32(demotap.data(), int64_t(demotap.size())));
        EXPECT_EQ(size, int64_t(demotap.size()));

        for (const char* refused : {"../evil", "/tmp/evil.tap", "games/../../evil.tap", "link.tap", "hard.tap"}) {
            std::string out;
            const Tarchiveextractresult result = archive.extracttotemp(archivename, refused, true, out, crc, size);
            EXPECT_TRUE(result == are_refused || (result == are_failed && std::string(refused) == "hard.tap" &&
                                                  row.kind == ak_zip))
                << row.name << " " << refused << ": " << archive.lasterror();
            EXPECT_TRUE(out.empty()) << refused;
        }
        for (const std::string& found : runtimefiles())
            EXPECT_EQ(found.find("evil"), std::string::npos) << found;
        EXPECT_FALSE(fs::exists(files.path() + "/../evil"));
        EXPECT_FALSE(fs::exists("/tmp/evil.tap"));
    }
}

TEST_F(Archives, TwoExtractionsOfOneNameGetFoldersOfTheirOwn)
{
    const std::string archivename =
        files.write("two.zip", makearchive(ak_zip, {{"a/demo.tap", demotap}, {"b/demo.tap", demotap + "x"}}));
    Tcompressedfile archive;
    std::string first, second;
    uint32_t crc;
    int64_t size;
    ASSERT_EQ(archive.extracttotemp(archivename, "a/demo.tap", false, first, crc, size), are_extracted);
    EXPECT_EQ(crc, 0u);
    ASSERT_EQ(archive.extracttotemp(archivename, "b/demo.tap", false, second, crc, size), are_extracted);
    EXPECT_NE(first, second);
    EXPECT_EQ(readtestfile(first), demotap);
    EXPECT_EQ(readtestfile(second), demotap + "x");
}

TEST_F(Archives, FilterAndSortWithoutLetterCase)
{
    const std::string archivename = files.write(
        "three.zip", makearchive(ak_zip, {{"c.asm", "ld a,1"}, {"a.z80", "z80"}, {"B.TAP", demotap}}));
    Tcompressedfile archive;
    ASSERT_EQ(archive.readdirectory(archivename, true, "*.tap;*.asm", true), arl_listed);
    ASSERT_EQ(archive.count(), 2);
    EXPECT_EQ(getfield(archive.members()[0], mf_name, memberfieldseparator), "B.TAP");
    EXPECT_EQ(getfield(archive.members()[1], mf_name, memberfieldseparator), "c.asm");
    // Nothing matches: "no member" only when asked to report it.
    EXPECT_EQ(archive.readdirectory(archivename, true, "*.dsk", true), arl_nomember);
    EXPECT_EQ(archive.readdirectory(archivename, false, "*.dsk", true), arl_listed);
    EXPECT_EQ(archive.count(), 0);
}

TEST_F(Archives, ReadOnlyHiddenMemberShowsItsAttributes)
{
    Tarchiveentry hidden{".hidden.tap", demotap};
    hidden.mode = 0444;
    hidden.mtime = 946684800;  // 2000-01-01
    const std::string archivename = files.write("attrs.tar", makearchive(ak_tar, {hidden}));
    Tcompressedfile archive;
    ASSERT_EQ(archive.readdirectory(archivename, true, "", false), arl_listed);
    ASSERT_EQ(archive.count(), 1);
    EXPECT_EQ(getfield(archive.members()[0], mf_attributes, memberfieldseparator), "RH..");
    // In local time, whatever the zone.
    const std::string time = getfield(archive.members()[0], mf_time, memberfieldseparator);
    EXPECT_TRUE(time.rfind("1999-12-31 ", 0) == 0 || time.rfind("2000-01-01 ", 0) == 0) << time;
}

TEST_F(Archives, ResultCodesTable)
{
    Tarchivelimits small;
    small.membersize = 1024;
    small.totalsize = 64 * 1024;
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
        Tarchivelistresult listed;
        std::string member;
        Tarchiveextractresult extracted;
    };
    const Row rows[] = {
        {"a member of no bytes cannot be opened", "empty.zip", makearchive(ak_zip, {{"empty.tap", ""}}),
         arl_listed, "empty.tap", are_failed},
        {"a member over the cap is listed and refused", "large.zip",
         makearchive(ak_zip, {{"large.tap", std::string(5000, 'x')}}), arl_listed, "large.tap", are_refused},
        {"an archive unpacking beyond the whole cap", "bomb.tgz", makearchive(ak_targz, manymembers(70, 1000)),
         arl_nomember, "m69.tap", are_failed},
        {"a password-protected member", "secret.zip", makearchive(ak_zip, {{"secret.tap", demotap}}, "pass"),
         arl_password, "secret.tap", are_password},
        {"a kind libarchive cannot read", "old.arj", std::string("\x60\xEA\x20\x00", 4) + std::string(60, 'j'),
         arl_unreadable, "x.tap", are_failed},
        {"a damaged archive", "damaged.zip", makearchive(ak_zip, {{"d.tap", demotap}}).substr(0, 20),
         arl_nomember, "d.tap", are_failed},
        {"a member that is not there", "one.zip", makearchive(ak_zip, {{"one.tap", demotap}}), arl_listed,
         "two.tap", are_failed},
        {"a file gzipped whole is one member named after it", "game.tap.gz", gzipped(demotap), arl_listed,
         "game.tap", are_extracted},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.bytes.empty()) << row.what;
        const std::string archivename = files.write(row.name, row.bytes);
        Tcompressedfile archive;
        archive.setlimits(small);
        EXPECT_EQ(archive.readdirectory(archivename, true, "", false), row.listed)
            << row.what << ": " << archive.lasterror();
        if (row.listed == arl_unreadable) {
            EXPECT_NE(archive.lasterror().find("cannot be read"), std::string::npos) << row.what;
            EXPECT_STREQ(archivelistmessages[arl_unreadable], "This kind of archive cannot be read.");
        }
        TMemoryStream stream;
        uint32_t crc;
        int64_t size;
        EXPECT_EQ(archive.extractfile(archivename, row.member, true, crc, size, stream), row.extracted)
            << row.what << ": " << archive.lasterror();
        if (row.extracted == are_extracted) {
            EXPECT_EQ(stream.bytes(), demotap) << row.what;
            EXPECT_EQ(stream.position(), 0u) << row.what;
        } else {
            EXPECT_FALSE(archive.lasterror().empty()) << row.what;
        }
        // From memory the same.
        Tcompressedfile memory;
        memory.setlimits(small);
        EXPECT_EQ(memory.readdirectorybytes(row.bytes, row.name, true, "", false), row.listed) << row.what;
    }
    Tcompressedfile archive;
    EXPECT_EQ(archive.readdirectory(files.file("missing.zip"), true, "", false), arl_nomember);
    TMemoryStream stream;
    uint32_t crc;
    int64_t size;
    EXPECT_EQ(archive.extractfile(files.file("missing.zip"), "a.tap", true, crc, size, stream), are_failed);
}

TEST_F(Archives, NamesAndMasksTable)
{
    // Each name with the reason it is no member's, or none. Mended: "./"
    // (every name of a tar made of a folder) was refused, though only the
    // base name is ever written.
    const std::pair<std::string, Tleftoutreason> names[] = {
        {"demo.tap", leftoutreasoncount},     {"games/demo.tap", leftoutreasoncount},
        {"games\\demo.tap", leftoutreasoncount}, {"a..b.tap", leftoutreasoncount},
        {".hidden", leftoutreasoncount},      {"./demo.tap", leftoutreasoncount},
        {"a/./b", leftoutreasoncount},        {"", lo_noname},
        {"a/", lo_noname},                    {"games//", lo_noname},
        {"a/.", lo_noname},                   {"/etc/passwd", lo_absolute},
        {"\\windows\\x", lo_absolute},       {"C:evil", lo_absolute},
        {"../evil", lo_outside},              {"a/../../b", lo_outside},
        {"..", lo_outside},                   {"a\\..\\b", lo_outside},
        {"..\\x.tap", lo_outside},            {"bad\nname", lo_control},
        {"tab\tname.tap", lo_control},        {"cr\rname.tap", lo_control},
        {std::string("nul\0.tap", 8), lo_control},
    };
    for (const auto& [name, fault] : names) {
        EXPECT_EQ(membernamefault(name), fault) << bytestoquotedstring(name);
        EXPECT_EQ(issafemembername(name), fault == leftoutreasoncount) << bytestoquotedstring(name);
    }
    EXPECT_EQ(memberbasename("games/demo.tap"), "demo.tap");
    EXPECT_EQ(memberbasename("games\\sub/demo.tap"), "demo.tap");
    EXPECT_EQ(memberbasename("demo.tap"), "demo.tap");

    struct Row {
        const char* name;
        const char* mask;
        bool match;
    };
    const Row rows[] = {
        {"DEMO.TAP", "*.tap", true}, {"demo.tzx", "*.tap", false}, {"demo.tap", "*", true},
        {"demo.tap", "d?mo.*", true}, {"demo.tap", "demo.tap", true}, {"demo.tap", "emo.tap", false},
        {"a.b.c", "*.c", true},     {"abc", "a*b*c", true},        {"ac", "a*b*c", false},
        {"", "*", true},            {"x", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(matchesfilemask(row.name, row.mask), row.match) << row.name << " " << row.mask;
}

TEST_F(Archives, TheFolderIsClearedAtStartAndEndOfWhatIsOursAndFollowsNoLink)
{
    const std::string archivename = files.write("one.zip", makearchive(ak_zip, {{"one.tap", demotap}}));
    Tcompressedfile archive;
    std::string extracted;
    uint32_t crc;
    int64_t size;
    ASSERT_EQ(archive.extracttotemp(archivename, "one.tap", false, extracted, crc, size), are_extracted);
    const std::string folder = archivetempfolder();
    ASSERT_EQ(folder, runtime.path() + "/tamsel/unzip/");
    const std::string own = fs::path(extracted).parent_path().filename().string();
    TWaitingChild copy;  // a second copy of this program, running
    ASSERT_GT(copy.pid(), 0);
    fs::create_directories(files.path() + "/outside");
    files.write("outside/precious.tap", "precious");
    const std::string running = std::to_string(copy.pid()) + "-Run123";
    // Process 1 runs, but not this program; the last process id is above
    // any the system gives.
    const std::string otherprogram = "1-Other1", ended = "2147483632-Gone12";
    for (const std::string& name : {running, otherprogram, ended, std::string("notours")})
        fs::create_directories(folder + name + "/sub");
    ASSERT_TRUE(writewholefile(folder + ended + "/sub/f.tap", "x"));
    fs::create_symlink(files.path() + "/outside", folder + ended + "/link");
    // Links under the names of extractions, to a folder and to a file.
    fs::create_symlink(files.path() + "/outside", folder + "2147483631-Link12");
    fs::create_symlink(files.path() + "/outside/precious.tap", folder + "2147483630-Link12");
    ASSERT_TRUE(writewholefile(folder + "loose.tap", "x"));

    struct Row {
        std::string entry;
        bool afterstart, afterend;
    };
    const Row rows[] = {
        {own, true, false},           // this run's: kept until its end
        {running, true, true},        // another running copy's
        {otherprogram, false, false}, // its process id now runs another program
        {ended, false, false},
        {"notours", true, false},     // no extraction's name: only the end clears it
        {"2147483631-Link12", true, false},
        {"2147483630-Link12", true, false},
        {"loose.tap", true, false},
    };
    createtempfolder();
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder + row.entry)), row.afterstart) << "start: " << row.entry;
    cleartempfolder();
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder + row.entry)), row.afterend) << "end: " << row.entry;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readtestfile(files.file("outside/precious.tap")), "precious");

    fs::create_directories(folder + running + "/sub");
    ASSERT_TRUE(writewholefile(folder + running + "/sub/f", "x"));
    fs::create_symlink(files.path() + "/outside", folder + running + "/link");
    deletefoldercontents(folder + running);
    EXPECT_TRUE(fs::exists(folder + running));
    EXPECT_TRUE(fs::is_empty(folder + running));
    EXPECT_EQ(readtestfile(files.file("outside/precious.tap")), "precious");
}

TEST_F(Archives, CompressedTarNamesAndUuencodedFilesOpen)
{
    struct Row {
        const char* name;
        std::string bytes;
        const char* member;
    };
    const Row rows[] = {
        {"game.tar.gz", makearchive(ak_targz, {{"game.tap", demotap}}), "game.tap"},
        {"GAME.TAR.BZ2", makearchive(ak_tarbz2, {{"game.tap", demotap}}), "game.tap"},
        {"game.tar.xz", makearchive(ak_tarxz, {{"game.tap", demotap}}), "game.tap"},
        {"game.tgz", makearchive(ak_targz, {{"game.tap", demotap}}), "game.tap"},
        // The member is named by its "begin" line, not by the archive.
        {"game.uue", uuencoded(demotap, "demo.tap"), "demo.tap"},
        {"game.uu", "Subject: a tape\r\n\r\n" + uuencoded(demotap, "sub/demo.tap"), "demo.tap"},
        // A name that is no file name falls back to the archive's.
        {"game.tap.uue", uuencoded(demotap, ".."), "game.tap"},
        {"game.tap.gz", gzipped(demotap), "game.tap"},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.bytes.empty()) << row.name;
        files.write(row.name, row.bytes);
        for (bool inmemory : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (inmemory ? " in memory" : ""));
            Tcompressedfile archive;
            ASSERT_EQ(listas(archive, inmemory, row.name, row.bytes, "*.tap"), arl_listed) << archive.lasterror();
            ASSERT_EQ(archive.count(), 1);
            EXPECT_EQ(getfield(archive.members()[0], mf_name, memberfieldseparator), row.member);
            TMemoryStream stream;
            ASSERT_EQ(extractas(archive, inmemory, row.name, row.bytes, row.member, stream), are_extracted)
                << archive.lasterror();
            EXPECT_EQ(stream.bytes(), demotap);
        }
    }
}

TEST(ArchiveNames, UuencodedBeginLinesTable)
{
    const std::pair<const char*, const char*> rows[] = {
        {"begin 644 game.tap\n", "game.tap"},
        {"begin 644 game.tap\r\nM...\n", "game.tap"},
        {"header\nbegin 600 two words.tap\n", "two words.tap"},
        {"begin-base64 644 b.tap\n", "b.tap"},
        {"begin 644 games/sub/c.tap\n", "c.tap"},
        {"begin 644 /etc/passwd\n", "passwd"},
        {"begin 644 ..\n", ""},
        {"begin 644 \n", ""},
        {"begin x44 game.tap\n", ""},   // no octal mode
        {"  begin 644 game.tap\n", ""}, // not at a line's start
        {"no begin here\n", ""},
        {"", ""},
    };
    for (const auto& [head, name] : rows)
        EXPECT_EQ(uubeginname(head), name) << head;
}

TEST_F(Archives, NoTemporaryFolderNoExtraction)
{
    // A runtime folder open to others is not used; the fallback under a
    // TMPDIR that cannot be written fails too.
    TScopedEnvironment noruntime("XDG_RUNTIME_DIR", "/proc");
    TScopedEnvironment notmp("TMPDIR", "/proc/self");
    const std::string archivename = files.write("one.zip", makearchive(ak_zip, {{"one.tap", demotap}}));
    Tcompressedfile archive;
    std::string filename = "stale";
    uint32_t crc;
    int64_t size;
    EXPECT_EQ(archive.extracttotemp(archivename, "one.tap", false, filename, crc, size), are_failed);
    EXPECT_EQ(archive.lasterror(), "Temporary files folder not present!");
    EXPECT_TRUE(filename.empty());
}

// The plain members of an archive that also holds protected ones are listed
// and open; the protected ones are named as such. With none but protected
// members the archive is refused as protected.
TEST_F(Archives, PlainMembersBesideProtectedOnesListAndOpen)
{
    const std::string mixed =
        joinzips(makearchive(ak_zip, {{"secret.tap", demotap}}, "pass"), makearchive(ak_zip, {{"plain.tap", demotap}}));
    ASSERT_EQ(mixed.substr(0, 2), "PK");
    for (bool inmemory : {false, true}) {
        SCOPED_TRACE(inmemory ? "from memory" : "from a file");
        Tcompressedfile archive;
        const Tarchivelistresult listed = inmemory ? archive.readdirectorybytes(mixed, "mixed.zip", true, "", false)
                                                   : archive.readdirectory(files.write("mixed.zip", mixed), true, "",
                                                                           false);
        ASSERT_EQ(listed, arl_listed) << archive.lasterror();
        ASSERT_EQ(archive.count(), 1);
        EXPECT_EQ(getfield(archive.members()[0], mf_name, memberfieldseparator), "plain.tap");
        EXPECT_EQ(archive.protectedmembers(), TStringList{"secret.tap"});
        EXPECT_TRUE(archive.passwordasked());
        EXPECT_EQ(archive.listingnotes(), "Protected by a password, not listed: \"secret.tap\".");

        TMemoryStream stream;
        uint32_t crc = 0;
        int64_t size = 0;
        const Tarchiveextractresult plain =
            inmemory ? archive.extractbytes(mixed, "mixed.zip", "plain.tap", true, crc, size, stream)
                     : archive.extractfile(files.file("mixed.zip"), "plain.tap", true, crc, size, stream);
        ASSERT_EQ(plain, are_extracted) << archive.lasterror();
        EXPECT_EQ(stream.bytes(), demotap);
        const Tarchiveextractresult secret =
            inmemory ? archive.extractbytes(mixed, "mixed.zip", "secret.tap", true, crc, size, stream)
                     : archive.extractfile(files.file("mixed.zip"), "secret.tap", true, crc, size, stream);
        EXPECT_EQ(secret, are_password);
        EXPECT_EQ(archive.lasterror(), "\"secret.tap\" is protected by a password.");
    }
    // Only protected members: nothing to open, and the one is named.
    Tcompressedfile archive;
    EXPECT_EQ(archive.readdirectorybytes(makearchive(ak_zip, {{"secret.tap", demotap}}, "pass"), "secret.zip", true,
                                         "", false),
              arl_password);
    EXPECT_EQ(archive.lasterror(), "The archive's member \"secret.tap\" is protected by a password.");
}

// A listing stops at the entry limit and says so, with the count; an
// archive of exactly the limit is listed whole without a word.
TEST_F(Archives, AListingPastTheEntryLimitSaysWhereItWasCut)
{
    Tarchivelimits limits;
    limits.entries = 20;
    for (int count : {20, 21, 40}) {
        SCOPED_TRACE(count);
        Tcompressedfile archive;
        archive.setlimits(limits);
        const std::string zip = makearchive(ak_zip, manymembers(count, 3));
        ASSERT_EQ(archive.readdirectorybytes(zip, "many.zip", true, "", false), arl_listed);
        EXPECT_EQ(archive.count(), 20);
        EXPECT_EQ(archive.listcut(), count > 20 ? 20 : 0);
        EXPECT_EQ(archive.listingnotes(),
                  count > 20 ? "The archive holds more than 20 entries: only the first 20 are looked at." : "");
        // A member past the cut is not found, and the reason says why.
        TMemoryStream stream;
        uint32_t crc;
        int64_t size;
        if (count > 20) {
            EXPECT_EQ(archive.extractbytes(zip, "many.zip", "m20.tap", false, crc, size, stream), are_failed);
            EXPECT_NE(archive.lasterror().find("not among the first 20 entries"), std::string::npos)
                << archive.lasterror();
        }
        EXPECT_EQ(archive.extractbytes(zip, "many.zip", "m19.tap", false, crc, size, stream), are_extracted);
    }
}

// A listing that fails says why, in the program's words, never only that no
// member was found.
TEST_F(Archives, AFailedListingNamesItsReason)
{
    auto cuthalf = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); };
    // Members of bytes that do not compress, so that half the archive ends inside one.
    std::vector<Tarchiveentry> noisy;
    uint32_t seed = 1;
    for (int i = 0; i < 5; ++i) {
        std::string bytes(3000, '\0');
        for (char& c : bytes)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        noisy.emplace_back("n" + std::to_string(i) + ".tap", bytes);
    }
    Tarchivelimits small;
    small.totalsize = 64 * 1024;
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
        Tarchivelistresult result;
        std::string reason;
    };
    const Row rows[] = {
        {"a bomb", "bomb.tgz", makearchive(ak_targz, manymembers(70, 1000)), arl_nomember,
         "The archive unpacks to more than 65536 bytes: it is not read."},
        {"cut short", "cut.tgz", cuthalf(makearchive(ak_targz, noisy)), arl_nomember,
         "The archive cannot be opened: "},
        {"a damaged header", "damaged.zip", makearchive(ak_zip, {{"d.tap", demotap}}).substr(0, 20), arl_nomember,
         "The archive "},
        {"nothing in it", "empty.tar", makearchive(ak_tar, {}), arl_nomember, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tcompressedfile archive;
        archive.setlimits(small);
        EXPECT_EQ(archive.readdirectorybytes(row.bytes, row.name, true, "", false), row.result);
        EXPECT_EQ(archive.count(), 0);
        EXPECT_EQ(archive.lasterror().substr(0, row.reason.size()), row.reason);
        if (!row.reason.empty())
            EXPECT_NE(archive.lasterror(), archivelistmessages[arl_nomember]);
        else
            EXPECT_TRUE(archive.lasterror().empty());
    }
}

// Member times are local times of the zone in force when the listing begins.
TEST_F(Archives, MemberTimesFollowTheTimeZone)
{
    Tarchiveentry member{"t.tap", demotap};
    member.mtime = 1700000000;  // 2023-11-14 22:13:20 UTC
    const std::string tar = makearchive(ak_tar, {member});
    struct Row {
        const char* zone;
        const char* time;
    };
    for (const Row& row : {Row{"UTC0", "2023-11-14 22:13"}, Row{"<+0530>-5:30", "2023-11-15 03:43"},
                           Row{"<-10>10", "2023-11-14 12:13"}}) {
        TScopedEnvironment zone("TZ", row.zone);
        Tcompressedfile archive;
        ASSERT_EQ(archive.readdirectorybytes(tar, "t.tar", true, "", false), arl_listed);
        EXPECT_EQ(getfield(archive.members()[0], mf_time, memberfieldseparator), row.time) << row.zone;
    }
    tzset();
}

// Two members of one name each open with their own bytes. Mended: a ZIP of
// two entries named "same.tap" (21 and 26 bytes) listed both, and the second
// opened with the first's 21 bytes: a member was found by its name alone.
// It is found by its place; a place that no longer holds the name (the
// archive changed since it was listed) fails instead of giving other bytes.
TEST_F(Archives, EachMemberOfOneNameOpensWithItsOwnBytes)
{
    const std::string first = tapheader(3, "first", 3, 32768);                          // 21 bytes
    const std::string second = tapheader(3, "second", 1, 32768) + tapblock(0xFF, "a");  // 26 bytes
    ASSERT_EQ(first.size(), 21u);
    ASSERT_EQ(second.size(), 26u);
    for (const auto& [name, kind] : {std::pair{"same.zip", ak_zip}, std::pair{"same.tar", ak_tar}}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            makearchive(kind, {{"games/", "", aek_folder}, {"same.tap", first}, {"same.tap", second}});
        const std::string archivename = files.write(name, bytes);
        Tcompressedfile archive;
        ASSERT_EQ(archive.readdirectory(archivename, true, "*.tap", false), arl_listed) << archive.lasterror();
        ASSERT_EQ(archive.count(), 2);
        const std::string* contents[] = {&first, &second};
        for (int row = 0; row < 2; ++row) {
            const std::string& line = archive.members()[size_t(row)];
            EXPECT_EQ(getfieldcount(line, memberfieldseparator), memberfieldcount);
            const Tarchivemember member = memberofline(line);
            EXPECT_EQ(member.name, "same.tap");
            EXPECT_EQ(member.place, row + 1);  // the folder is entry 0
            EXPECT_EQ(getfield(line, mf_size, memberfieldseparator), std::to_string(contents[row]->size()));
            EXPECT_EQ(getfield(line, mf_crc, memberfieldseparator), crctext(*contents[row]));
            TMemoryStream stream;
            uint32_t crc = 0;
            int64_t size = 0;
            ASSERT_EQ(archive.extractfile(archivename, member, true, crc, size, stream), are_extracted);
            EXPECT_EQ(stream.bytes(), *contents[row]);
            ASSERT_EQ(archive.extractbytes(bytes, name, member, true, crc, size, stream), are_extracted);
            EXPECT_EQ(stream.bytes(), *contents[row]);
            std::string extracted;
            ASSERT_EQ(archive.extracttotemp(archivename, member, false, extracted, crc, size), are_extracted);
            EXPECT_EQ(readtestfile(extracted), *contents[row]);
        }
        // A name alone finds the first of it.
        TMemoryStream stream;
        uint32_t crc = 0;
        int64_t size = 0;
        ASSERT_EQ(archive.extractbytes(bytes, name, "same.tap", false, crc, size, stream), are_extracted);
        EXPECT_EQ(stream.bytes(), first);
        // The place of a folder, of another name, and past the end.
        EXPECT_EQ(archive.extractbytes(bytes, name, Tarchivemember("same.tap", 0), false, crc, size, stream),
                  are_failed);
        EXPECT_EQ(archive.lasterror(), "The archive has changed since it was listed: \"same.tap\" is no longer where it was.");
        EXPECT_EQ(archive.extractbytes(bytes, name, Tarchivemember("other.tap", 1), false, crc, size, stream),
                  are_failed);
        EXPECT_EQ(archive.extractbytes(bytes, name, Tarchivemember("same.tap", 7), false, crc, size, stream),
                  are_failed);
        EXPECT_EQ(archive.lasterror(), "\"same.tap\" is not in the archive.");
    }
}

// A file compressed whole that is not what its name says was listed as one
// member holding the whole file, with the file's own CRC: a .uue without its
// "end" line, with a TAB in its "begin" line, with no encoded bytes or with
// no "begin" line at all, and a text named .tap.gz. Each is refused with the
// reason, listed and extracted alike, from a file and from memory.
TEST_F(Archives, AFileThatIsNotWhatItsNameSaysIsRefusedWithTheReason)
{
    const std::string uu = uuencoded(demotap, "demo.tap");
    const std::string longtap = tapcode("long", 32768, std::string(3000, '\x5A'));
    const std::string longuu = uuencoded(longtap, "long.tap");
    const std::string text = "This is a text, not a tape.\n";
    struct Row {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Row rows[] = {
        {"noend.uue", uu.substr(0, uu.find("`\nend")), "\"noend.uue\" holds no uuencoded data: it has no \"end\" line: it is cut short."},
        {"noendline.uue", uu.substr(0, uu.find("end\n")), "\"noendline.uue\" holds no uuencoded data: it has no \"end\" line: it is cut short."},
        // libarchive decodes this one, stopping where the text stops.
        {"longnoend.uue", longuu.substr(0, longuu.find("`\nend")), "\"longnoend.uue\" holds no uuencoded data: it has no \"end\" line: it is cut short."},
        {"tab.uue", uuencoded(demotap, "de\tmo.tap"), "\"tab.uue\" holds no uuencoded data: its \"begin\" line holds a control character."},
        {"empty.uue", "begin 644 empty.tap\n`\nend\n", "\"empty.uue\" holds no uuencoded data: it holds no encoded bytes."},
        {"text.uue", text, "\"text.uue\" holds no uuencoded data: it has no \"begin\" line."},
        {"base64.uue", "begin-base64 644 b.tap\nAAEC\n", "\"base64.uue\" holds no uuencoded data: it has no \"====\" line: it is cut short."},
        {"text.tap.gz", text, "\"text.tap.gz\" holds no gzip-compressed data."},
        {"empty.tap.gz", "", "\"empty.tap.gz\" holds no gzip-compressed data."},
        {"text.tap.bz2", text, "\"text.tap.bz2\" holds no bzip2-compressed data."},
        {"text.tap.xz", text, "\"text.tap.xz\" holds no xz-compressed data."},
        {"text.tap.z", text, "\"text.tap.z\" holds no compressed data."},
    };
    // The name the listing would have given.
    for (const Row& row : rows)
        expectrefused(row.name, row.bytes, row.name, row.reason);
    // The whole forms still open: a long uuencoded file, and one ended by a
    // line of blanks after "end".
    EXPECT_EQ(firstmember(longuu, "long.uue"), longtap);
    EXPECT_EQ(firstmember(uu + "   \n", "blanks.uue"), demotap);
}

// Entries left out of the list were passed over without a word: unsafe
// names ("../x.tap", "/abs.tap", a TAB, CR and LF, "..\"), names that are no
// valid UTF-8, links, pipes and devices. Each is named in the notes with
// its reason (a folder, and what the filter would not take, are not); an
// archive of nothing else says so instead of "No compressed file found!".
TEST_F(Archives, EntriesLeftOutAreNamedInTheNotesWithTheirReasons)
{
    const std::vector<Tarchiveentry> entries = {
        {"games/", "", aek_folder},
        {"good.tap", demotap},
        {"./dot.tap", demotap},
        {"../up.tap", "x"},
        {"/abs.tap", "x"},
        {"tab\there.tap", "x"},
        {"line\r\nend.tap", "x"},
        {"..\\back.tap", "x"},
        {"link.tap", "", aek_symlink, "/etc/passwd"},
        {"hard.tap", "", aek_hardlink, "good.tap"},
        {"pipe.tap", "", aek_fifo},
        {"dev.tap", "", aek_device},
        {"../readme.txt", "not a tape"},
    };
    const std::string tar = makearchive(ak_tar, entries);
    ASSERT_FALSE(tar.empty());
    Tcompressedfile archive;
    ASSERT_EQ(archive.readdirectorybytes(tar, "left.tar", true, "*.tap", true), arl_listed) << archive.lasterror();
    ASSERT_EQ(archive.count(), 2);
    EXPECT_EQ(getfield(archive.members()[0], mf_name, memberfieldseparator), "./dot.tap");
    EXPECT_EQ(getfield(archive.members()[1], mf_name, memberfieldseparator), "good.tap");
    EXPECT_EQ(archive.listingnotes(),
              "2 entries not listed, as the name leads out of its folder (\"..\"): \"../up.tap\", \"..\\back.tap\".\n"
              "One entry not listed, as the name is absolute: \"/abs.tap\".\n"
              "2 entries not listed, as the name holds a control character: \"tab[9]here.tap\", "
              "\"line[13][10]end.tap\".\n"
              "2 entries not listed, as it is a link, not a file: \"link.tap\", \"hard.tap\".\n"
              "2 entries not listed, as it is a device, a pipe or a socket, not a file: \"pipe.tap\", \"dev.tap\".");
    EXPECT_EQ(archive.leftoutcount(lo_outside), 2);
    EXPECT_EQ(archive.leftoutcount(lo_unreadable), 0);
    std::string extracted;
    uint32_t crc;
    int64_t size;
    EXPECT_EQ(archive.extracttotemp(files.write("left.tar", tar), "./dot.tap", true, extracted, crc, size),
              are_extracted)
        << archive.lasterror();
    EXPECT_EQ(fs::path(extracted).filename(), "dot.tap");

    // A ZIP name that says it is UTF-8 and is not: libarchive gives none.
    const std::string zip = renamezipentries(
        makearchive(ak_zip, {{"good.tap", demotap}, {"QQQQQ.tap", "x"}}), "QQQQQ.tap", "ab\xFF\xFE\xFD.tap", true);
    ASSERT_EQ(archive.readdirectorybytes(zip, "names.zip", true, "*.tap", false), arl_listed) << archive.lasterror();
    EXPECT_EQ(archive.count(), 1);
    EXPECT_EQ(archive.listingnotes(), "One entry not listed, as the name is not valid UTF-8 text.");

    // Nothing but such entries: the notes are the reason, not "no file found".
    const std::string unsafe = makearchive(ak_zip, {{"../x.tap", "x"}, {"/abs.tap", "x"}, {"a\tb.tap", "x"}});
    ASSERT_FALSE(unsafe.empty());
    EXPECT_EQ(archive.readdirectorybytes(unsafe, "unsafe.zip", true, "*.tap", false), arl_nomember);
    EXPECT_EQ(archive.lasterror(), "One entry not listed, as the name leads out of its folder (\"..\"): \"../x.tap\".\n"
                                   "One entry not listed, as the name is absolute: \"/abs.tap\".\n"
                                   "One entry not listed, as the name holds a control character: \"a[9]b.tap\".");
    // An archive of nothing to open but no such entry says no more than that.
    EXPECT_EQ(archive.readdirectorybytes(unsafe, "unsafe.zip", true, "*.dsk", false), arl_nomember);
    EXPECT_EQ(archive.lasterror(), "");
}

// Names in the notes and reasons are cut in their middle and their control
// characters shown: a 65,000-character name made a line as wide as itself.
// Only the first few names of a reason are given, with how many more.
TEST_F(Archives, NamesInTheTextsAreShortAndShowTheirControlCharacters)
{
    const std::string longname = "../" + std::string(65000, 'x') + ".tap";
    std::vector<Tarchiveentry> entries = {{longname, "x"}};
    for (int i = 0; i < 10; ++i)
        entries.emplace_back("/abs" + std::to_string(i) + ".tap", "x");
    Tcompressedfile archive;
    ASSERT_EQ(archive.readdirectorybytes(makearchive(ak_tar, entries), "long.tar", true, "", false), arl_nomember);
    const std::string notes = archive.listingnotes();
    EXPECT_EQ(notes, "One entry not listed, as the name leads out of its folder (\"..\"): \"../" + std::string(27, 'x') +
                         "..." + std::string(26, 'x') + ".tap\".\n"
                         "10 entries not listed, as the name is absolute: \"/abs0.tap\", \"/abs1.tap\", \"/abs2.tap\", "
                         "\"/abs3.tap\", \"/abs4.tap\", \"/abs5.tap\", \"/abs6.tap\", \"/abs7.tap\" and 2 more.");
    struct Row {
        std::string name;
        std::string shown;
    };
    const Row rows[] = {
        {"demo.tap", "\"demo.tap\""},
        {"a\tb\r\n.tap", "\"a[9]b[13][10].tap\""},
        {std::string(60, 'y'), "\"" + std::string(60, 'y') + "\""},
        {std::string(61, 'y'), "\"" + std::string(30, 'y') + "..." + std::string(30, 'y') + "\""},
        // Characters, not bytes, are counted and kept whole.
        {"\xD0\x98" + std::string(70, 'z') + "\xD0\x98.tap",
         "\"" + filenametext("\xD0\x98" + std::string(29, 'z') + "..." + std::string(25, 'z') + "\xD0\x98.tap") + "\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(membernametext(row.name), row.shown) << bytestoquotedstring(row.name);
}

// A member whose name is longer than any folder takes failed with "could not
// be written to the temporary files folder", as if the folder were at
// fault. It says that the name is too long; a name just short enough
// extracts (the save's temporary name used to make it too long).
TEST_F(Archives, AMemberOfANameTooLongForAFolderSaysSo)
{
    const std::string toolong = std::string(300, 'n') + ".tap";  // 304 characters
    const std::string longest = std::string(251, 'm') + ".tap";   // 255
    const std::string archivename = files.write("names.zip", makearchive(ak_zip, {{toolong, demotap}, {longest, demotap}}));
    Tcompressedfile archive;
    ASSERT_EQ(archive.readdirectory(archivename, true, "", false), arl_listed);
    ASSERT_EQ(archive.count(), 2);
    std::string extracted;
    uint32_t crc;
    int64_t size;
    EXPECT_EQ(archive.extracttotemp(archivename, toolong, false, extracted, crc, size), are_failed);
    EXPECT_EQ(archive.lasterror(), "\"" + std::string(30, 'n') + "..." + std::string(26, 'n') +
                                       ".tap\" cannot be extracted: the name is too long.");
    EXPECT_TRUE(extracted.empty());
    ASSERT_EQ(archive.extracttotemp(archivename, longest, false, extracted, crc, size), are_extracted)
        << archive.lasterror();
    EXPECT_EQ(readtestfile(extracted), demotap);
}

namespace {

// bytes as one gzip member made by zlib: its trailer, the CRC-32 and the
// length, the last eight bytes.
std::string gzipmember(const std::string& bytes)
{
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// The bytes with one bit of the byte that many from the end turned.
std::string turned(std::string bytes, size_t fromend)
{
    bytes[bytes.size() - fromend] ^= 1;
    return bytes;
}

} // namespace

// A gzip member whose trailer's CRC-32 or length did not match its data was
// listed and extracted with the damaged bytes, without a word (libarchive
// does not look at the trailer), where gzip -t says "crc error" or "length
// error". Refused now with that reason, listed and extracted alike, from a
// file and from memory, as ZIP, bzip2 and xz data were already; a sound
// file of two members still opens whole.
TEST_F(Archives, AGzipMemberWhoseCrcOrLengthDoesNotMatchIsRefused)
{
    const std::string more = tapheader(3, "more", 2, 32768) + tapblock(0xFF, std::string("\xC9\xC9", 2));
    const std::string gz = gzipmember(demotap);
    const std::string targz = gzipmember(makearchive(ak_tar, {{"game.tap", demotap}}));
    ASSERT_FALSE(gz.empty());
    ASSERT_FALSE(targz.empty());
    const std::string crc = "The archive is damaged: the gzip member's CRC-32 does not match its data (crc error).";
    const std::string length = "The archive is damaged: the gzip member's length does not match its data (length error).";
    const struct Row {
        const char* name;
        std::string bytes;
        const std::string& reason;
    } rows[] = {
        {"crc.tap.gz", turned(gz, 8), crc},
        {"crclast.tap.gz", turned(gz, 5), crc},
        {"length.tap.gz", turned(gz, 4), length},
        {"crc.tar.gz", turned(targz, 7), crc},
        {"length.tar.gz", turned(targz, 1), length},
        // The first of two members damaged, and the second.
        {"first.tap.gz", turned(gz, 8) + gzipmember(more), crc},
        {"second.tap.gz", gz + turned(gzipmember(more), 2), length},
    };
    for (const Row& row : rows) {
        files.write(row.name, row.bytes);
        if (toolavailable("gzip")) {
            std::string said;
            EXPECT_NE(runtool({"gzip", "-t", files.file(row.name)}, {}, nullptr, &said), 0) << row.name;
            EXPECT_NE(said.find(&row.reason == &crc ? "crc error" : "length error"), std::string::npos) << said;
        }
        const std::string name = row.name;
        expectrefused(name, row.bytes, name.ends_with(".tar.gz") ? "game.tap" : name.substr(0, name.size() - 3),
                      row.reason);
    }
    // Sound: one member, two members, a tar in gzip.
    EXPECT_EQ(firstmember(gz, "one.tap.gz"), demotap);
    EXPECT_EQ(firstmember(gz + gzipmember(more), "two.tap.gz"), demotap + more);
    EXPECT_EQ(firstmember(targz, "game.tar.gz"), demotap);
}

// Every refusal says why after its colon. Mended: archives cut inside gzip's
// trailer said "The archive cannot be opened:" and nothing more. Every cut
// of every kind, listed and its first member extracted, gives a reason that
// does not end at a colon; a cut inside gzip's trailer is an unexpected end
// of file.
TEST_F(Archives, EveryCutArchiveSaysWhyAfterItsColon)
{
    std::string noisy(4000, '\0');
    uint32_t seed = 7;
    for (char& c : noisy)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<Tarchiveentry> entries = {{"a.tap", noisy}, {"b.tap", demotap}};
    const std::pair<const char*, std::string> kinds[] = {
        {"cut.tar.gz", makearchive(ak_targz, entries)},
        {"cut.tar.bz2", makearchive(ak_tarbz2, entries)},
        {"cut.tar.xz", makearchive(ak_tarxz, entries)},
        {"cut.zip", makearchive(ak_zip, entries)},
        {"cut.tar", makearchive(ak_tar, entries)},
        {"cut.tap.gz", gzipped(noisy)},
        {"cut.tap.bz2", compressedwhole(noisy, archive_write_add_filter_bzip2)},
        {"cut.uue", uuencoded(noisy, "cut.tap")},
    };
    int trailers = 0;
    for (const auto& [name, whole] : kinds) {
        ASSERT_FALSE(whole.empty()) << name;
        std::vector<size_t> cuts;
        for (size_t k = 0; k < 40; ++k)
            cuts.push_back(whole.size() * k / 40);
        for (size_t back = 1; back <= 12 && back < whole.size(); ++back)
            cuts.push_back(whole.size() - back);
        for (const size_t cut : cuts) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            const std::string bytes = whole.substr(0, cut);
            Tcompressedfile archive;
            const Tarchivelistresult listed = archive.readdirectorybytes(bytes, name, true, "", false);
            std::string reason = archive.lasterror();
            if (listed == arl_listed) {
                TMemoryStream stream;
                uint32_t crc;
                int64_t size;
                if (archive.extractbytes(bytes, name, memberofline(archive.members()[0]), true, crc, size, stream) ==
                    are_extracted)
                    continue;
                reason = archive.lasterror();
            }
            if (listed == arl_nomember && reason.empty())
                continue;  // nothing in it: "No compressed file found!"
            EXPECT_FALSE(reason.empty());
            const size_t end = reason.find_last_not_of(" .");
            EXPECT_NE(reason[end == std::string::npos ? 0 : end], ':') << reason;
            if (std::string_view(name).ends_with(".gz") && cut + 8 > whole.size() && cut > 10) {
                ++trailers;
                EXPECT_NE(reason.find("unexpected end of file"), std::string::npos) << reason;
            }
        }
    }
    EXPECT_GT(trailers, 0);
}
