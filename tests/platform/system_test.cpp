// Command line, program and temporary folders, files and the version record.
#include "common/memorystream.h"
#include "platform/system.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

mode_t modeof(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

}  // namespace

TEST(CommandLine, SwitchesAndFileNameTable)
{
    struct Row {
        TStringList args;
        std::string name;
        bool found;
        std::string value;
    };
    const Row rows[] = {
        // An absolute path is a file name, not text before a "/".
        {{"/home/u/My Games/x.tap", "/ASDIALOG=YES"}, "", true, "/home/u/My Games/x.tap"},
        {{"/home/u/My Games/x.tap", "/ASDIALOG=YES"}, "asdialog", true, "YES"},
        {{"/ASDIALOG=YES", "/home/u/x.tap"}, "", true, "/home/u/x.tap"},
        {{"\"quoted name.tap\""}, "", true, "quoted name.tap"},
        {{"/ INOSTREL = YES"}, "INOSTREL", true, "YES"},
        {{"/ASDIALOG=YES=NO"}, "ASDIALOG", false, ""},      // two "=": not a switch value
        {{"/ASDIALOG=YES=NO"}, "", true, ""},               // ... but not a file either
        {{"x.tap"}, "WRITEPROTECTION", false, ""},
        {{"/WriteProtection=yes"}, "writeprotection", true, "yes"},  // the value keeps its case
        {{"--asdialog=YES", "--inostrel = no"}, "INOSTREL", true, "no"},
        {{"--asdialog=YES"}, "", true, ""},
        {{"my", "game.tap"}, "", true, "my game.tap"},      // unquoted blanks come back
        {{}, "", true, ""},
        {{}, "ASDIALOG", false, ""},
        {{"/ASDIALOG"}, "ASDIALOG", false, ""},             // no "=": no value
        {{"/ASDIALOG"}, "", true, ""},
        {{"/home/u/a=b.tap"}, "", true, "/home/u/a=b.tap"}, // "=" in a path
        {{"/tmp/dir\\name.z80"}, "", true, "/tmp/dir\\name.z80"},
        {{"/ROM=/usr/share/48.rom"}, "ROM", true, "/usr/share/48.rom"},  // the asked name is known
        {{"/ASDIALOG=YES", "/ASDIALOG=NO"}, "ASDIALOG", true, "YES"},  // the first wins
        // A switch typed as separate words used to become part of the file name.
        {{"x.tap", "/", "INOSTREL", "=", "YES"}, "INOSTREL", true, "YES"},
        {{"x.tap", "/", "INOSTREL", "=", "YES"}, "", true, "x.tap"},
        {{"/INOSTREL", "=", "YES", "x.tap"}, "inostrel", true, "YES"},
        {{"/INOSTREL", "=", "YES", "x.tap"}, "", true, "x.tap"},
        {{"/ASDIALOG=", "YES", "/home/u/x.tap"}, "ASDIALOG", true, "YES"},
        {{"/ASDIALOG", "/home/u/x.tap"}, "", true, "/home/u/x.tap"},  // no "=": nothing joined
        {{"/", "home", "=", "x"}, "", true, "/ home = x"},              // not a known switch
        {{"/home/u/x.tap", "=", "y"}, "", true, "/home/u/x.tap = y"},
        {{"x.tap", "/INOSTREL", "="}, "INOSTREL", true, ""},
        {{"x.tap", "/INOSTREL", "="}, "", true, "x.tap"},
    };
    for (const Row& r : rows) {
        std::string value = "stale";
        EXPECT_EQ(getcommandlineparameter(r.args, r.name, value), r.found)
            << joinstringswithchar(r.args, ' ') << " / " << r.name;
        EXPECT_EQ(value, r.value) << joinstringswithchar(r.args, ' ') << " / " << r.name;
    }
}

TEST(CommandLine, ProgramArgumentsAreReadFromMain)
{
    const char* argv[] = {"/usr/bin/tamsel", "/home/u/x.tap", "/INOSTREL=YES"};
    setcommandline(3, argv);
    EXPECT_EQ(commandlinearguments(), (TStringList{"/home/u/x.tap", "/INOSTREL=YES"}));
    std::string value;
    EXPECT_TRUE(getcommandlineparameter("", value));
    EXPECT_EQ(value, "/home/u/x.tap");
    EXPECT_TRUE(getcommandlineparameter("InoStrel", value));
    EXPECT_EQ(value, "YES");
    setcommandline(TStringList{});
}

TEST(Folders, ProgramFolderIsThisProgramsFolder)
{
    std::string folder = programfolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    struct stat st;
    EXPECT_EQ(stat((folder + "test_platform").c_str(), &st), 0) << folder;
}

TEST(Folders, TempDirectoryIsPrivate)
{
    TTempFolder tmp;
    const std::string uid = std::to_string(geteuid());

    // A usable runtime folder is used.
    ASSERT_EQ(mkdir(tmp.file("run").c_str(), 0700), 0);
    {
        TScopedEnvironment run("XDG_RUNTIME_DIR", tmp.file("run").c_str());
        std::string t = gettempdirectory();
        EXPECT_EQ(t, tmp.file("run") + "/tamsel/");
        EXPECT_EQ(modeof(t), 0700u);
    }

    // A runtime folder open to others is not; the fixed name under TMPDIR is.
    ASSERT_EQ(mkdir(tmp.file("openrun").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tmp.file("openrun").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.file("base").c_str(), 0755), 0);
    TScopedEnvironment run("XDG_RUNTIME_DIR", tmp.file("openrun").c_str());
    TScopedEnvironment base("TMPDIR", tmp.file("base").c_str());
    const std::string fixed = tmp.file("base") + "/tamsel-" + uid;
    std::string t = gettempdirectory();
    EXPECT_EQ(t, fixed + "/");
    EXPECT_EQ(modeof(t), 0700u);
    EXPECT_EQ(gettempdirectory(), t);  // the same folder on every call

    // The fixed name open to others is refused (and left as it is), a private
    // folder of our own is made instead.
    ASSERT_EQ(chmod(fixed.c_str(), 0755), 0);
    std::string other = gettempdirectory();
    EXPECT_NE(other, fixed + "/");
    EXPECT_EQ(other.compare(0, fixed.size() + 1, fixed + "-"), 0) << other;
    EXPECT_EQ(modeof(other), 0700u);
    EXPECT_EQ(modeof(fixed), 0755u);
    EXPECT_EQ(gettempdirectory(), other);
    rmdir(other.c_str());

    // A link in place of the folder is refused, even to a private folder.
    ASSERT_EQ(rmdir(fixed.c_str()), 0);
    ASSERT_EQ(mkdir(tmp.file("target").c_str(), 0700), 0);
    ASSERT_EQ(symlink(tmp.file("target").c_str(), fixed.c_str()), 0);
    other = gettempdirectory();
    EXPECT_NE(other, fixed + "/");
    EXPECT_EQ(modeof(other), 0700u);
    rmdir(other.c_str());

    // A folder of another user is refused (we can only make one as root).
    if (geteuid() == 0) {
        ASSERT_EQ(unlink(fixed.c_str()), 0);
        ASSERT_EQ(mkdir(fixed.c_str(), 0700), 0);
        ASSERT_EQ(chown(fixed.c_str(), 65534, 65534), 0);
        other = gettempdirectory();
        EXPECT_NE(other, fixed + "/");
        EXPECT_EQ(modeof(other), 0700u);
        rmdir(other.c_str());
    }
}

// Why a file cannot be read, as the open and the file's kind tell it.
TEST(Files, WhyAFileCannotBeReadIsTold)
{
    TTempFolder tmp;
    const std::string plain = tmp.file("game.tap");
    ASSERT_TRUE(writewholefile(plain, std::string(77, 'x')));
    ASSERT_EQ(mkfifo(tmp.file("pipe").c_str(), 0600), 0);
    // Two links that lead to each other, and one that leads to itself.
    ASSERT_EQ(symlink("ping", tmp.file("pong").c_str()), 0);
    ASSERT_EQ(symlink("pong", tmp.file("ping").c_str()), 0);
    ASSERT_EQ(symlink("self.tap", tmp.file("self.tap").c_str()), 0);
    ASSERT_EQ(symlink("gone.tap", tmp.file("dangling.tap").c_str()), 0);
    const struct {
        std::string path;
        Tunreadable why;
    } cases[] = {
        {plain, ur_none},
        {tmp.file("missing"), ur_missing},
        {plain + "/inside", ur_missing}, // a plain file on the way
        {tmp.path(), ur_folder},
        {tmp.file("pipe"), ur_notplain},
        {"/dev/null", ur_notplain},
        // Was ur_other: the reason a user could not tell.
        {tmp.file("ping"), ur_linkloop},
        {tmp.file("self.tap"), ur_linkloop},
        {tmp.file("self.tap") + "/inside", ur_linkloop},
        // Was ur_missing: the name the user sees is there.
        {tmp.file("dangling.tap"), ur_danglinglink},
        {tmp.file("dangling.tap") + "/inside", ur_missing},
    };
    for (const auto& c : cases) {
        int64_t size = -1;
        EXPECT_EQ(whyunreadable(c.path, size), c.why) << c.path;
        EXPECT_EQ(size, c.why == ur_none ? 77 : 0) << c.path;
    }
    // Permissions do not bind the superuser: checked where they bind.
    if (geteuid() != 0) {
        const std::string locked = tmp.file("locked.tap");
        ASSERT_TRUE(writewholefile(locked, "x"));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        int64_t size = -1;
        EXPECT_EQ(whyunreadable(locked, size), ur_denied);
        ASSERT_EQ(mkdir(tmp.file("shut").c_str(), 0), 0);
        EXPECT_EQ(whyunreadable(tmp.file("shut"), size), ur_folder);
        EXPECT_EQ(whyunreadable(tmp.file("shut") + "/inside.tap", size), ur_denied);
        chmod(tmp.file("shut").c_str(), 0700);
    }
}

TEST(Files, SizeNeverChangesPermissions)
{
    TTempFolder tmp;
    std::string f = tmp.file("game.tap");
    ASSERT_TRUE(writewholefile(f, std::string(1234, 'x')));
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    int64_t size = -1;
    EXPECT_TRUE(getfilesize(f, size, true));
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(modeof(f), 0444u);  // the flag does not make the file writable

    EXPECT_FALSE(getfilesize(tmp.file("missing"), size, false));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(getfilesize(tmp.path(), size, false));  // a folder has no file size
    ASSERT_EQ(mkfifo(tmp.file("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(getfilesize(tmp.file("pipe"), size, false));  // and a pipe does not hang

    clearreadonlyattribute(f);
    EXPECT_EQ(modeof(f), 0644u);
    ASSERT_EQ(chmod(f.c_str(), 0640), 0);
    clearreadonlyattribute(f);
    EXPECT_EQ(modeof(f), 0640u);
    clearreadonlyattribute(tmp.file("missing"));

    EXPECT_EQ(getshortfilename(f), f);
    EXPECT_EQ(getshortfilename(tmp.file("missing")), "");
    EXPECT_EQ(getshortfilename(""), "");
}

TEST(System, VersionRecordFromUname)
{
    Tosversioninfo info;
    ASSERT_TRUE(getosversioninfo(info));
    utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(info.size, 156u);
    EXPECT_EQ(info.platformid, 2u);
    EXPECT_EQ(std::to_string(info.majorversion) + "." + std::to_string(info.minorversion),
              std::string(u.release).substr(0, std::string(u.release).find('.', std::string(u.release).find('.') + 1)));
    EXPECT_LE(info.csdversion.size(), 127u);
    EXPECT_EQ(info.csdversion.compare(0, 5, "Linux"), 0);
    EXPECT_EQ(getosplatformid(), 2u);
}
