// The registry on INI files: values of every kind survive a new store and a
// new process, wrong kinds and missing values read as the default, the
// machine-wide root is read-only, names compare without regard to case.
#include "common/memorystream.h"
#include "platform/saferegistry.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

const std::string settingskey = "Software\\Vorrekhaus\\Tamsel\\Settings";

std::string allbytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { TSafeRegistry::setstorefolders(tmp.file("user"), tmp.file("system")); }
    void TearDown() override { TSafeRegistry::setstorefolders("", ""); }
    TTempFolder tmp;
};

void writesample(TSafeRegistry& r)
{
    ASSERT_TRUE(r.openkey(settingskey, true));
    EXPECT_TRUE(r.writestring("RomLabelsFile", "/usr/share/tamsel/ZX-Spectrum ROM labels.asm"));
    EXPECT_TRUE(r.writestring("AllBytes", allbytes()));
    EXPECT_TRUE(r.writestring("Empty", ""));
    EXPECT_TRUE(r.writeinteger("Left", -12));
    EXPECT_TRUE(r.writeinteger("Min", INT32_MIN));
    EXPECT_TRUE(r.writeinteger("Max", INT32_MAX));
    EXPECT_TRUE(r.writebool("Maximized", true));
    EXPECT_TRUE(r.writebinarydata("Layout", allbytes()));
    EXPECT_TRUE(r.writestring("Text, with = and ; and \"quotes\"", "a, b = c ; \"d\" \\e"));
    r.closekey();
}

// Checks what writesample stored; used in this process and in a new one.
void checksample(const TSafeRegistry& r)
{
    EXPECT_EQ(r.readstringdefault("RomLabelsFile", "?"), "/usr/share/tamsel/ZX-Spectrum ROM labels.asm");
    EXPECT_EQ(r.readstringdefault("AllBytes", "?"), allbytes());
    EXPECT_EQ(r.readstringdefault("Empty", "?"), "");
    EXPECT_EQ(r.readintegerdefault("Left", 0), -12);
    EXPECT_EQ(r.readintegerdefault("Min", 0), INT32_MIN);
    EXPECT_EQ(r.readintegerdefault("Max", 0), INT32_MAX);
    bool b = false;
    EXPECT_TRUE(r.readbool("Maximized", b));
    EXPECT_TRUE(b);
    std::string data;
    EXPECT_TRUE(r.readbinarydata("Layout", data));
    EXPECT_EQ(data, allbytes());
    EXPECT_EQ(r.readstringdefault("Text, with = and ; and \"quotes\"", "?"), "a, b = c ; \"d\" \\e");
}

}  // namespace

TEST_F(Registry, ValuesSurviveANewStore)
{
    {
        TSafeRegistry r;
        writesample(r);
    }
    TSafeRegistry r;
    ASSERT_TRUE(r.openkeyreadonly(settingskey));
    EXPECT_EQ(r.currentpath(), settingskey);
    checksample(r);
    TStringList names;
    r.getvaluenames(names);
    EXPECT_EQ(names.size(), 9u);
}

TEST_F(Registry, ValuesSurviveANewProcess)
{
    {
        TSafeRegistry r;
        writesample(r);
    }
    // The test program runs itself again, with only the reading test enabled.
    const TScopedEnvironment child("TAMSEL_REGISTRY_CHILD", tmp.path().c_str());
    std::string out;
    EXPECT_EQ(runtool({std::filesystem::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=RegistryChildProcess.ReadsWhatTheParentWrote"},
                      {}, &out),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(RegistryChildProcess, ReadsWhatTheParentWrote)
{
    const char* folder = std::getenv("TAMSEL_REGISTRY_CHILD");
    if (!folder)
        GTEST_SKIP() << "runs only as the child of Registry.ValuesSurviveANewProcess";
    TSafeRegistry::setstorefolders(std::string(folder) + "/user", std::string(folder) + "/system");
    TSafeRegistry r;
    ASSERT_TRUE(r.openkeyreadonly(settingskey));
    checksample(r);
}

TEST_F(Registry, MissingAndWrongKindReadAsTheDefault)
{
    TSafeRegistry r;
    EXPECT_FALSE(r.openkeyreadonly("Software\\Vorrekhaus\\Nothing"));
    EXPECT_EQ(r.readstringdefault("Path", "dflt"), "dflt");
    EXPECT_EQ(r.readintegerdefault("Path", 5), 5);

    ASSERT_TRUE(r.openkey(settingskey, true));
    ASSERT_TRUE(r.writestring("Width", "640"));  // a string, though it looks like a number
    ASSERT_TRUE(r.writeinteger("Name", 7));
    ASSERT_TRUE(r.writebinarydata("Blob", "\x01\x02"));

    struct Row { const char* name; int32_t integer; const char* text; bool hasbinary; };
    const Row rows[] = {
        {"Width", -1, "640", false},
        {"Name", 7, "?", false},
        {"Blob", -1, "?", true},
        {"Missing", -1, "?", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(r.readintegerdefault(row.name, -1), row.integer) << row.name;
        EXPECT_EQ(r.readstringdefault(row.name, "?"), row.text) << row.name;
        std::string data;
        EXPECT_EQ(r.readbinarydata(row.name, data), row.hasbinary) << row.name;
        int32_t i = 99;
        bool b = false;
        EXPECT_EQ(r.readinteger(row.name, i), row.integer != -1) << row.name;
        EXPECT_EQ(r.readbool(row.name, b), row.integer != -1) << row.name;
    }
    r.closekey();

    // A hand-edited file with damaged values: each reads as the default.
    std::string file = TSafeRegistry::storefile(HKEY_CURRENT_USER);
    ASSERT_TRUE(writewholefile(file,
        "[Software]\n"
        "Vorrekhaus\\Bad\\Number=i:12x\n"
        "Vorrekhaus\\Bad\\Huge=i:99999999999\n"
        "Vorrekhaus\\Bad\\Untyped=hello\n"
        "Vorrekhaus\\Bad\\Binary=b:0G\n"
        "Vorrekhaus\\Bad\\Odd=b:123\n"));
    TSafeRegistry damaged;
    ASSERT_TRUE(damaged.openkeyreadonly("Software\\Vorrekhaus\\Bad"));
    std::string data;
    for (const char* name : {"Number", "Huge", "Untyped", "Binary", "Odd"}) {
        EXPECT_EQ(damaged.readintegerdefault(name, 42), 42) << name;
        EXPECT_EQ(damaged.readstringdefault(name, "d"), "d") << name;
        EXPECT_FALSE(damaged.readbinarydata(name, data)) << name;
    }
}

// Writes and reads need an open key: a write without one used to succeed and
// store the value outside every key.
TEST_F(Registry, NoOpenKeyWritesNothingAndReadsTheDefault)
{
    TSafeRegistry r;
    EXPECT_FALSE(r.writestring("Loose", "x"));
    EXPECT_FALSE(r.writeinteger("Loose", 1));
    EXPECT_FALSE(r.writebinarydata("Loose", "\x01"));
    EXPECT_FALSE(r.valueexists("Loose"));
    EXPECT_EQ(r.readstringdefault("Loose", "d"), "d");
    EXPECT_EQ(r.readintegerdefault("Loose", 9), 9);
    ASSERT_TRUE(r.openkey(settingskey, true));
    ASSERT_TRUE(r.writestring("Kept", "v"));
    r.closekey();
    EXPECT_EQ(r.readstringdefault("Kept", "d"), "d");  // closed: nothing is read
    std::string file;
    ASSERT_TRUE(readwholefile(TSafeRegistry::storefile(HKEY_CURRENT_USER), file));
    EXPECT_EQ(file.find("Loose"), std::string::npos) << file;
}

TEST_F(Registry, KeysAndValuesAreFoundWithoutRegardToCase)
{
    TSafeRegistry r;
    ASSERT_TRUE(r.openkey(settingskey, true));
    ASSERT_TRUE(r.writeinteger("EditorColumnWidths", 3));
    r.closekey();
    ASSERT_TRUE(r.openkeyreadonly("SOFTWARE\\vorrekhaus\\TAMSEL\\settings"));
    EXPECT_EQ(r.readintegerdefault("editorcolumnwidths", 0), 3);
    r.closekey();
    // Writing through another spelling changes the one value, adds no second.
    ASSERT_TRUE(r.openkey("software\\VORREKHAUS\\tamsel\\SETTINGS", true));
    ASSERT_TRUE(r.writeinteger("EDITORCOLUMNWIDTHS", 4));
    TStringList names;
    r.getvaluenames(names);
    EXPECT_EQ(names, TStringList{"EditorColumnWidths"});
    EXPECT_EQ(r.readintegerdefault("EditorColumnWidths", 0), 4);
    r.closekey();
    ASSERT_TRUE(r.openkeyreadonly("Software"));
    r.getkeynames(names);
    EXPECT_EQ(names, TStringList{"Vorrekhaus"});
}

TEST_F(Registry, KeysRelativeEmptyDeletedAndOddNames)
{
    TSafeRegistry r;
    ASSERT_TRUE(r.openkey("Software\\Vorrekhaus", true));
    ASSERT_TRUE(r.openkey("Applications\\Empty", true));  // relative to the open key
    EXPECT_EQ(r.currentpath(), "Software\\Vorrekhaus\\Applications\\Empty");
    ASSERT_TRUE(r.openkey("\\Software\\Vorrekhaus\\Odd/Name 100%", true));  // absolute
    ASSERT_TRUE(r.writestring("a/b%c", "slash"));
    ASSERT_TRUE(r.writestring("", "default value"));
    r.closekey();

    TSafeRegistry again;
    EXPECT_TRUE(again.keyexists("Software\\Vorrekhaus\\Applications\\Empty"));  // empty keys exist
    EXPECT_TRUE(again.keyexists("Software\\Vorrekhaus\\Applications"));
    EXPECT_FALSE(again.keyexists("Software\\Vorrekhaus\\Nope"));
    ASSERT_TRUE(again.openkeyreadonly("Software\\Vorrekhaus\\Odd/Name 100%"));
    EXPECT_EQ(again.readstringdefault("a/b%c", "?"), "slash");
    EXPECT_EQ(again.readstringdefault("", "?"), "default value");
    TStringList names;
    again.getvaluenames(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (TStringList{"", "a/b%c"}));
    EXPECT_FALSE(again.deletevalue("a/b%c"));  // opened read-only
    again.closekey();

    ASSERT_TRUE(again.openkey("Software\\Vorrekhaus", false));
    again.getkeynames(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (TStringList{"Applications", "Odd/Name 100%"}));
    EXPECT_TRUE(again.deletekey("Applications"));
    EXPECT_FALSE(again.deletekey("Applications"));
    EXPECT_FALSE(again.keyexists("Applications"));
    EXPECT_TRUE(again.keyexists("\\Software\\Vorrekhaus"));
    ASSERT_TRUE(again.openkey("Odd/Name 100%", false));
    EXPECT_TRUE(again.valueexists("A/B%C"));
    EXPECT_TRUE(again.deletevalue("a/b%c"));
    EXPECT_FALSE(again.valueexists("a/b%c"));
    EXPECT_FALSE(again.deletevalue("a/b%c"));
    EXPECT_FALSE(again.openkey("Missing", false));
    EXPECT_EQ(again.currentpath(), "Software\\Vorrekhaus\\Odd/Name 100%");  // a failed open keeps the key
}

TEST_F(Registry, LocalMachineIsReadOnly)
{
    std::string file = TSafeRegistry::storefile(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(file, tmp.file("system") + "/Vorrekhaus/registry.ini");
    ASSERT_EQ(mkdir(tmp.file("system").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tmp.file("system") + "/Vorrekhaus").c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(file,
        "[Software]\n"
        "Vorrekhaus\\Fennick\\Path=s:/opt/fennick/fennick\n"
        "Vorrekhaus\\Fennick\\Count=i:3\n"));
    std::string before;
    ASSERT_TRUE(readwholefile(file, before));

    TSafeRegistry r;
    r.setrootkey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(r.openkey("Software\\Vorrekhaus\\New", true));  // never created
    ASSERT_TRUE(r.openkey("Software\\Vorrekhaus\\Fennick", true));
    EXPECT_EQ(r.readstringdefault("Path", ""), "/opt/fennick/fennick");
    EXPECT_EQ(r.readintegerdefault("Count", 0), 3);
    EXPECT_FALSE(r.writeinteger("Count", 4));
    EXPECT_FALSE(r.deletevalue("Path"));
    EXPECT_FALSE(r.deletekey("\\Software\\Vorrekhaus\\Fennick"));
    r.closekey();
    std::string after;
    ASSERT_TRUE(readwholefile(file, after));
    EXPECT_EQ(after, before);

    // The user's root does not see the machine's values.
    r.setrootkey(HKEY_CURRENT_USER);
    EXPECT_FALSE(r.openkeyreadonly("Software\\Vorrekhaus\\Fennick"));
}

// QSettings opened its file with a blocking open: a named pipe in place of
// the settings file hung the program's start for ever. Only a regular file is
// opened; anything else reads as no settings, keeps no writes, stays as it
// is, and is named once in a message.
TEST(RegistryFiles, AStoreThatIsNoRegularFileIsNotOpened)
{
    struct Row {
        const char* what;
        int (*make)(const char* path);
    } rows[] = {
        {"a named pipe", [](const char* path) { return ::mkfifo(path, 0600); }},
        {"a folder", [](const char* path) { return ::mkdir(path, 0700); }},
    };
    for (const Row& row : rows) {
        TTempFolder tmp;
        TSafeRegistry::setstorefolders(tmp.path(), tmp.path());
        const std::string store = TSafeRegistry::storefile(HKEY_CURRENT_USER);
        ASSERT_EQ(::mkdir(tmp.file("Vorrekhaus").c_str(), 0700), 0);
        ASSERT_EQ(row.make(store.c_str()), 0) << row.what;
        TRecordedMessages recorded;
        {
            TPipeGuard guard(store, 20);
            for (Tregistryroot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
                TSafeRegistry r;
                r.setrootkey(root);
                EXPECT_FALSE(r.openkey(settingskey, true)) << row.what;
                EXPECT_FALSE(r.openkeyreadonly(settingskey)) << row.what;
                EXPECT_FALSE(r.keyexists(settingskey)) << row.what;
                EXPECT_EQ(r.readstringdefault("RomLabelsFile", "default"), "default") << row.what;
                EXPECT_FALSE(r.writestring("RomLabelsFile", "elsewhere")) << row.what;
                TStringList names{"stale"};
                r.getkeynames(names);
                EXPECT_TRUE(names.empty()) << row.what;
            }
            EXPECT_FALSE(guard.fired()) << row.what << " was opened and waited at";
        }
        ASSERT_EQ(recorded.sink.messages.size(), 1u) << row.what << ": said once";
        EXPECT_NE(recorded.sink.messages[0].text.find("settings could not be read"), std::string::npos);
        EXPECT_NE(recorded.sink.messages[0].text.find(store), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::lstat(store.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << row.what << " was replaced";
        // A regular file in its place is used again.
        ASSERT_EQ(::remove(store.c_str()), 0);
        TSafeRegistry r;
        ASSERT_TRUE(r.openkey(settingskey, true)) << row.what;
        EXPECT_TRUE(r.writestring("RomLabelsFile", "back"));
        EXPECT_EQ(r.readstringdefault("RomLabelsFile", ""), "back");
        r.closekey();
        TSafeRegistry::setstorefolders("", "");
    }
}

// A damaged settings file (cut short, or bytes of something else) started
// the program with its defaults without a word, and the next save wrote over
// it. It is said once a run, naming the file; what can be read of it is
// read; the damaged bytes are kept beside it before a sound file is written
// in its place; where no copy can be kept, nothing is written over it.
TEST(RegistryFiles, ADamagedStoreIsSaidAndKeptAside)
{
    std::string random(4000, '\0');
    uint32_t seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const std::string sound = "[Software]\n%25=\nVorrekhaus\\Tamsel\\Settings\\%25=\n"
                              "Vorrekhaus\\Tamsel\\Settings\\MainWindowLeftPos=i:62\n"
                              "Vorrekhaus\\Tamsel\\Settings\\RomLabelsFile=s:/roms/labels.asm\n";
    const struct Row {
        const char* what;
        std::string bytes;
        bool leftreads;      // the value written before the damage still reads
        const char* lines;   // the lines said, or null
    } rows[] = {
        {"random bytes", random, false, nullptr},
        {"cut in a name", sound + "Vorrekhaus\\Tamsel\\Settings\\MainWin", true, "line 6 cannot"},
        {"cut in a group's name", sound + "[Softw", true, "line 6 cannot"},
        {"bytes of something else after it", sound + std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true,
         "lines 6, 7, 8 and 9 cannot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool keepable : {true, false}) {
            SCOPED_TRACE(keepable ? "a copy kept" : "no copy can be kept");
            TTempFolder tmp;
            TSafeRegistry::setstorefolders(tmp.path(), tmp.path() + "/system");
            const std::string store = TSafeRegistry::storefile(HKEY_CURRENT_USER);
            ASSERT_EQ(::mkdir(tmp.file("Vorrekhaus").c_str(), 0700), 0);
            ASSERT_EQ(tmp.write("Vorrekhaus/registry.ini", row.bytes), store);
            // A copy that cannot be written: a folder stands at each of its names.
            for (int n = 1; n <= 9 && !keepable; ++n) {
                const std::string name = store + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
                ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
            }
            const std::string copy = keepable ? store + ".damaged" : std::string();
            TRecordedMessages recorded;
            for (int pass = 0; pass < 2; ++pass) {
                TSafeRegistry r;
                if (row.leftreads) {
                    ASSERT_TRUE(r.openkeyreadonly(settingskey));
                    EXPECT_EQ(r.readintegerdefault("MainWindowLeftPos", 0), 62);
                    EXPECT_EQ(r.readstringdefault("RomLabelsFile", ""), "/roms/labels.asm");
                    r.closekey();
                }
                // A key the file holds opens; one that must be made, only
                // where the file may be written.
                EXPECT_EQ(r.openkey(settingskey, true), keepable || row.leftreads);
                EXPECT_EQ(r.writeinteger("MainWindowTopPos", 91), keepable);
                r.closekey();
            }
            ASSERT_EQ(recorded.sink.messages.size(), 1u) << "said once";
            const std::string& text = recorded.sink.messages[0].text;
            EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
            EXPECT_NE(text.find("\"" + store + "\" is damaged: "), std::string::npos) << text;
            if (row.lines) {
                EXPECT_NE(text.find(std::string("is damaged: ") + row.lines + " be read."), std::string::npos) << text;
            }
            std::string kept;
            if (keepable) {
                // Said as a user reads it.
                EXPECT_EQ(text.substr(text.find(" be read. ")),
                          " be read. The settings that can be read from it are used, the others start from their "
                          "defaults. The damaged file is kept as \"" +
                              copy + "\"; the settings are saved anew in its place.");
                EXPECT_NE(text.find("kept as \"" + copy + "\""), std::string::npos) << text;
                ASSERT_TRUE(readwholefile(copy, kept));
                EXPECT_EQ(kept, row.bytes);
                // The file written anew reads as sound, with the value written.
                TSafeRegistry again;
                ASSERT_TRUE(again.openkeyreadonly(settingskey));
                EXPECT_EQ(again.readintegerdefault("MainWindowTopPos", 0), 91);
            } else {
                EXPECT_NE(text.find("keeps no changes"), std::string::npos) << text;
                ASSERT_TRUE(readwholefile(store, kept));
                EXPECT_EQ(kept, row.bytes) << "written over";
            }
            TSafeRegistry::setstorefolders("", "");
        }
    }
    // A sound file is read without a word.
    TTempFolder tmp;
    TSafeRegistry::setstorefolders(tmp.path(), tmp.path() + "/system");
    ASSERT_EQ(::mkdir(tmp.file("Vorrekhaus").c_str(), 0700), 0);
    tmp.write("Vorrekhaus/registry.ini", sound);
    TRecordedMessages recorded;
    TSafeRegistry r;
    ASSERT_TRUE(r.openkey(settingskey, true));
    EXPECT_EQ(r.readintegerdefault("MainWindowLeftPos", 0), 62);
    EXPECT_TRUE(recorded.sink.messages.empty());
    struct stat st {};
    EXPECT_NE(::lstat((TSafeRegistry::storefile(HKEY_CURRENT_USER) + ".damaged").c_str(), &st), 0);
    TSafeRegistry::setstorefolders("", "");
}

// A file damaged again in the same run, by another program after ours had
// written it sound, is kept aside again before it is written over: the
// damage is said once a run, but no damaged bytes are written over unkept.
TEST(RegistryFiles, AFileDamagedAgainInTheRunIsKeptAsideAgain)
{
    TTempFolder tmp;
    TSafeRegistry::setstorefolders(tmp.path(), tmp.path() + "/system");
    const std::string store = TSafeRegistry::storefile(HKEY_CURRENT_USER);
    ASSERT_EQ(::mkdir(tmp.file("Vorrekhaus").c_str(), 0700), 0);
    const std::string first = "[Software]\nVorrekhaus\\Tamsel\\Settings\\MainWin";
    const std::string second = "[Software]\nVorrekhaus\\Tamsel\\Settings\\MainWindowLeftPos=i:5\n\"unclosed\n";
    tmp.write("Vorrekhaus/registry.ini", first);
    TRecordedMessages recorded;
    auto write = [](int value) {
        TSafeRegistry r;
        ASSERT_TRUE(r.openkey(settingskey, true));
        EXPECT_TRUE(r.writeinteger("MainWindowTopPos", value));
        r.closekey();
    };
    write(1);
    std::string kept, now;
    ASSERT_TRUE(readwholefile(store + ".damaged", kept));
    EXPECT_EQ(kept, first);
    // Written sound, it is not kept aside again.
    write(2);
    struct stat st {};
    EXPECT_NE(::lstat((store + ".damaged-2").c_str(), &st), 0);
    ASSERT_TRUE(readwholefile(store, now));
    EXPECT_EQ(now.find("MainWin\n"), std::string::npos);
    // Another program writes damaged bytes over it.
    ASSERT_TRUE(writewholefile(store, second));
    write(3);
    ASSERT_TRUE(readwholefile(store + ".damaged-2", kept));
    EXPECT_EQ(kept, second);
    ASSERT_TRUE(readwholefile(store + ".damaged", kept));
    EXPECT_EQ(kept, first);
    EXPECT_EQ(recorded.sink.messages.size(), 1u) << "said once a run";
    TSafeRegistry::setstorefolders("", "");
}

TEST(RegistryFiles, StandardLocations)
{
    TSafeRegistry::setstorefolders("", "");
    std::string oldconfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool hadconfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(TSafeRegistry::storefile(HKEY_CURRENT_USER), "/x/config/Vorrekhaus/registry.ini");
    setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty() && home[0] == '/') {
        EXPECT_EQ(TSafeRegistry::storefile(HKEY_CURRENT_USER), home + "/.config/Vorrekhaus/registry.ini");
    }
    if (hadconfig)
        setenv("XDG_CONFIG_HOME", oldconfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> foldernamesof(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a part of a test in a child, as another user where the test runs as
// the superuser (whom no mode keeps out), with the store in folder; the
// child's exit code, -1 when it did not end by itself.
int asanotheruser(const std::string& folder, int (*part)())
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        TSafeRegistry::setstorefolders(folder, folder + "/system");
        ::_exit(part());
    }
    int status = 0;
    if (child < 0 || !waitforchild(child, status) || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A settings file the user may not read (mode 000) started the program with
// its defaults without a word, and the first change wrote over it; a
// settings folder the user may not write lost every change without a word.
// The one is said once, read as no settings and never written over; the
// other is said once, and the changes last until the program ends.
TEST(RegistryFiles, UnreadableAndUnwritableSettingsAreSaidOnce)
{
    TTempFolder tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("locked").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("locked/Vorrekhaus").c_str(), 0777), 0);
    const std::string store = tmp.file("locked/Vorrekhaus/registry.ini");
    const std::string held = "[Software]\nVorrekhaus\\Tamsel\\Settings\\%25=\nVorrekhaus\\Tamsel\\Settings\\Left=i:7\n";
    ASSERT_TRUE(writewholefile(store, held));
    ASSERT_EQ(::chmod(store.c_str(), 0), 0);
    const int unreadable = asanotheruser(tmp.file("locked"), [] {
        TRecordedMessages recorded;
        for (int pass = 0; pass < 2; ++pass) {
            TSafeRegistry r;
            if (r.openkey(settingskey, true) || r.writeinteger("Left", 9) ||
                r.readintegerdefault("Left", 42) != 42)
                return 1;
        }
        if (recorded.sink.messages.size() != 1)
            return 2;
        const std::string& text = recorded.sink.messages[0].text;
        return text.find("could not be read from \"" + TSafeRegistry::storefile(HKEY_CURRENT_USER) +
                         "\": permission denied. The program goes on with its default settings") ==
                       std::string::npos
                   ? 3
                   : 0;
    });
    EXPECT_EQ(unreadable, 0) << "1: read or written, 2: said not once, 3: not said so";
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    EXPECT_EQ(readtestfile(store), held) << "written over";

    // A folder the user may not write, and no file in it yet.
    ASSERT_EQ(::unlink(store.c_str()), 0);
    ASSERT_EQ(::chmod(tmp.file("locked/Vorrekhaus").c_str(), 0555), 0);
    const int unwritable = asanotheruser(tmp.file("locked"), [] {
        TRecordedMessages recorded;
        TSafeRegistry r;
        if (!r.openkey(settingskey, true) || r.writeinteger("Left", 9) || r.writestring("Name", "kept"))
            return 1;
        r.closekey();
        // Another user of the store this run sees the changes.
        TSafeRegistry other;
        if (!other.openkeyreadonly(settingskey) || other.readintegerdefault("Left", 0) != 9 ||
            other.readstringdefault("Name", "") != "kept")
            return 2;
        if (recorded.sink.messages.size() != 1)
            return 3;
        const std::string& text = recorded.sink.messages[0].text;
        return text == "The settings could not be saved in \"" + TSafeRegistry::storefile(HKEY_CURRENT_USER) +
                           "\": permission denied. Changes to them last only until the program ends."
                   ? 0
                   : 4;
    });
    EXPECT_EQ(unwritable, 0) << "1: written, 2: the changes lost, 3: said not once, 4: not said so";
    ::chmod(tmp.file("locked/Vorrekhaus").c_str(), 0755);
}

// The settings writer parted a hard-linked settings file from its link,
// dropped its ACL and made the superuser the owner of a user's settings it
// saved. It writes through the one safe save now: links, owner, mode and
// ACL stay (the ACL where setfacl and the file system have one).
TEST(RegistryFiles, ASaveKeepsTheSettingsFilesLinksOwnerAndACL)
{
    TTempFolder tmp;
    TSafeRegistry::setstorefolders(tmp.path(), tmp.path() + "/system");
    const std::string store = TSafeRegistry::storefile(HKEY_CURRENT_USER);
    {
        TSafeRegistry r;
        ASSERT_TRUE(r.openkey(settingskey, true));
        ASSERT_TRUE(r.writeinteger("Left", 1));
    }
    ASSERT_EQ(::link(store.c_str(), tmp.file("dotfiles-registry.ini").c_str()), 0);
    ASSERT_EQ(::chmod(store.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
    }
    const bool acl = toolavailable("setfacl") && runtool({"setfacl", "-m", "u:nobody:r", store}) == 0;
    std::string aclbefore;
    if (acl) {
        ASSERT_EQ(runtool({"getfacl", "--absolute-names", store}, {}, &aclbefore), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(store.c_str(), &before), 0);
    {
        TSafeRegistry r;
        ASSERT_TRUE(r.openkey(settingskey, true));
        ASSERT_TRUE(r.writeinteger("Left", 2));
    }
    struct stat after {};
    ASSERT_EQ(::stat(store.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(readtestfile(tmp.file("dotfiles-registry.ini")), readtestfile(store));
    EXPECT_NE(readtestfile(store).find("Left=i:2"), std::string::npos);
    if (acl) {
        std::string aclafter;
        ASSERT_EQ(runtool({"getfacl", "--absolute-names", store}, {}, &aclafter), 0);
        EXPECT_EQ(aclafter, aclbefore);
    }
    TSafeRegistry::setstorefolders("", "");
}

// A configuration folder whose name is not UTF-8 (bytes of another
// encoding) was written as a folder named with U+FFFD. The name's bytes
// are used as they stand.
TEST(RegistryFiles, AFolderNameThatIsNotUtf8IsUsedAsItStands)
{
    TTempFolder tmp;
    const std::string folder = tmp.file("conf\xE9");
    TSafeRegistry::setstorefolders(folder, folder + "/system");
    {
        TSafeRegistry r;
        ASSERT_TRUE(r.openkey(settingskey, true));
        ASSERT_TRUE(r.writestring("Name", "caf\xE9"));
    }
    EXPECT_EQ(TSafeRegistry::storefile(HKEY_CURRENT_USER), folder + "/Vorrekhaus/registry.ini");
    struct stat st {};
    EXPECT_EQ(::stat((folder + "/Vorrekhaus/registry.ini").c_str(), &st), 0);
    EXPECT_EQ(foldernamesof(tmp.path()), std::vector<std::string>{"conf\xE9"});
    TSafeRegistry r;
    ASSERT_TRUE(r.openkeyreadonly(settingskey));
    EXPECT_EQ(r.readstringdefault("Name", ""), "caf\xE9");
    TSafeRegistry::setstorefolders("", "");
}
