// The settings file: what it writes QSettings reads and what QSettings
// writes it reads, value for value (QSettings is the oracle of the form);
// damaged lines are left out one by one and never written back.
#include "common/memorystream.h"
#include "platform/settingsfile.h"
#include "support/testsupport.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Keys and values of every kind of character the form escapes.
std::map<std::string, std::string> samples()
{
    std::string controls;
    for (int c = 1; c < 32; ++c)
        controls.push_back(char(c));
    return {
        {"Software/Vorrekhaus/Tamsel/Settings/RomLabelsFile", "s:/usr/share/tamsel/ZX-Spectrum ROM labels.asm"},
        {"Software/Vorrekhaus/Tamsel/Settings/%", ""},
        {"Software/Vorrekhaus/Tamsel/Settings/Text, with = and %3B", "a, b = c ; \"d\" \\e"},
        {"Software/Vorrekhaus/Caf\xC3\xA9 \xD0\x98/Euro \xE2\x82\xAC", "s:caf\xC3\xA9 \xD0\x98\xD0\xB8 \xE2\x82\xAC"},
        {"Software/Vorrekhaus/Spaces", "  leading and trailing  "},
        {"Software/Vorrekhaus/At", "@at the start"},
        {"Software/Vorrekhaus/AtAt", "@@two"},
        {"Software/Vorrekhaus/Controls", controls + "\x7F"},
        {"Software/Vorrekhaus/Zero", std::string("\0" "1f\0" "a", 6)},
        {"Software/Vorrekhaus/Digits after escapes", "\x01" "23\x1F" "ab"},
        {"Software/Vorrekhaus/Semicolon", "i:12; not a comment"},
        {"General/Key", "in a group named General"},
        {"TopLevel", "a key in no group"},
        {"Software/Vorrekhaus/Empty", ""},
    };
}

QString qs(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

// Written here, read by QSettings; written by QSettings, read here: every
// key and value the same. The bytes of the two writers are the same too.
TEST(SettingsFile, WhatQSettingsReadsAndWrites)
{
    TTempFolder dir;
    const std::map<std::string, std::string> values = samples();
    const std::string ours = dir.file("ours.ini");
    {
        Tsettingsfile file(ours);
        for (const auto& [key, value] : values)
            file.setvalue(key, value);
        ASSERT_TRUE(file.sync());
    }
    QSettings read(qs(ours), QSettings::IniFormat);
    EXPECT_EQ(read.status(), QSettings::NoError);
    EXPECT_EQ(size_t(read.allKeys().size()), values.size());
    for (const auto& [key, value] : values)
        EXPECT_EQ(read.value(qs(key)).toString(), qs(value)) << key;

    const std::string theirs = dir.file("theirs.ini");
    {
        QSettings written(qs(theirs), QSettings::IniFormat);
        for (const auto& [key, value] : values)
            written.setValue(qs(key), qs(value));
        written.sync();
        ASSERT_EQ(written.status(), QSettings::NoError);
    }
    Tsettingsfile file(theirs);
    ASSERT_TRUE(file.sync());
    EXPECT_TRUE(file.damagedlines().empty());
    for (const auto& [key, value] : values) {
        std::string got;
        EXPECT_TRUE(file.value(key, got)) << key;
        EXPECT_EQ(got, value) << key;
    }
    EXPECT_EQ(readtestfile(ours), readtestfile(theirs));
    // Groups and keys as the registry walks them.
    EXPECT_EQ(file.childgroups(""), (std::vector<std::string>{"General", "Software"}));
    EXPECT_EQ(file.childkeys(""), (std::vector<std::string>{"TopLevel"}));
    EXPECT_EQ(file.childgroups("Software/Vorrekhaus"),
              (std::vector<std::string>{"Caf\xC3\xA9 \xD0\x98", "Tamsel"}));
}

// A hand-edited value QSettings reads as a list (an unquoted comma) reads
// as its items joined by ", "; one of another kind than text is no text.
TEST(SettingsFile, ValuesOfOtherFormsReadAsQSettingsReadsThem)
{
    const struct Row {
        const char* text;
        bool read;
        const char* value;
    } rows[] = {
        {"a,b , c", true, "a, b, c"},
        {"\"quoted, not a list\"", true, "quoted, not a list"},
        {"\\x41\\102\\t", true, "AB\t"},
        {"@String(kept)", true, "kept"},
        {"@@at", true, "@at"},
        {"@Variant(\\0\\0\\0\\x7f)", false, ""},
        {"   spaced   ", true, "spaced"},
    };
    for (const Row& row : rows) {
        std::string value;
        EXPECT_EQ(settingsvalue(row.text, value), row.read) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }
}

// A line QSettings could not read (a quote left open, a backslash at the
// line's end) swallowed the lines after it, and a line without "=" was
// written back as a key. Each such line is left out by itself now, with its
// number; the values around it are read; what is written holds none of it.
// A line of other bytes than UTF-8 is read as Windows-1252.
TEST(SettingsFile, DamagedLinesAreLeftOutOneByOne)
{
    const std::string text = "[Software]\n"                        // 1
                              "Vorrekhaus\\A=s:first\n"            // 2
                              "Vorrekhaus\\Open=\"a quote left open\n"  // 3
                              "Vorrekhaus\\B=s:second\n"           // 4
                              "Vorrekhaus\\Cont=s:ends in \\\n"     // 5
                              "Vorrekhaus\\C=s:third\n"            // 6
                              "no equals sign here\n"               // 7
                              "[Unclosed\n"                         // 8
                              "Vorrekhaus\\D=s:fourth\r\n"         // 9
                              "  ; a comment\n"                     // 10
                              "=no key\n"                           // 11
                              "Vorrekhaus\\Latin=s:caf\xE9\n"      // 12
                              "\n"                                  // 13
                              "Vorrekhaus\\E=s:fifth ; a comment after it\n";  // 14
    const Tsettingstext read = readsettingstext(text);
    EXPECT_EQ(read.damagedlines, (std::vector<int32_t>{3, 5, 7, 8, 11}));
    const std::map<std::string, std::string> expected = {
        {"Software/Vorrekhaus/A", "s:first"},   {"Software/Vorrekhaus/B", "s:second"},
        {"Software/Vorrekhaus/C", "s:third"},   {"Software/Vorrekhaus/D", "s:fourth"},
        {"Software/Vorrekhaus/E", "s:fifth"},   {"Software/Vorrekhaus/Latin", "s:caf\xC3\xA9"},
    };
    std::map<std::string, std::string> values;
    for (const auto& [key, written] : read.values) {
        std::string value;
        EXPECT_TRUE(settingsvalue(written, value)) << key;
        values[key] = value;
    }
    EXPECT_EQ(values, expected);
    // Written back: the values read, and nothing of the damaged lines.
    const std::string again = writesettingstext(read.values);
    for (const char* gone : {"quote left open", "ends in", "no equals", "Unclosed", "no key"})
        EXPECT_EQ(again.find(gone), std::string::npos) << gone;
    const Tsettingstext reread = readsettingstext(again);
    EXPECT_TRUE(reread.damagedlines.empty());
    EXPECT_EQ(reread.values, read.values);
}

// Changes that could not be written are kept and written with the next
// sync; another program's writes are taken in at the next sync without
// losing them; a file that could not be read is never written over.
TEST(SettingsFile, ChangesWaitForTheFileAndMeetAnotherProgramsWrites)
{
    TTempFolder dir;
    const std::string path = dir.file("settings/registry.ini");
    Tsettingsfile file(path);
    file.setvalue("G/mine", "1");
    ASSERT_TRUE(file.sync());
    // Another program adds a key (to the file's last group).
    ASSERT_TRUE(writewholefile(path, readtestfile(path) + "other=2\n"));
    file.setvalue("G/later", "3");
    ASSERT_TRUE(file.sync());
    const Tsettingstext read = readsettingstext(readtestfile(path));
    EXPECT_EQ(read.values.size(), 3u);
    EXPECT_TRUE(read.values.count("G/other"));
    // A folder in the file's place: nothing is written, the change waits.
    ASSERT_EQ(::rename(path.c_str(), dir.file("aside.ini").c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    file.setvalue("G/waiting", "4");
    EXPECT_FALSE(file.sync());
    EXPECT_EQ(file.readerror(), EISDIR);
    EXPECT_TRUE(file.pending());
    std::string value;
    EXPECT_TRUE(file.value("G/waiting", value));
    ASSERT_EQ(::rmdir(path.c_str()), 0);
    ASSERT_EQ(::rename(dir.file("aside.ini").c_str(), path.c_str()), 0);
    EXPECT_TRUE(file.sync());
    EXPECT_FALSE(file.pending());
    EXPECT_EQ(readsettingstext(readtestfile(path)).values.size(), 4u);
}
