// The messages a user reads after a run name the fault and, where they can,
// the name that caused it; the rows at fault carry the error marker.
#include "asmhost.h"
#include "assembler/directives.h"
#include "assembler/filedropbox.h"
#include "assembler/keywordhelp.h"
#include "assembler/keywordreference.h"
#include "common/cp1252.h"
#include "common/memorystream.h"

#include <set>
#include <sys/stat.h>

namespace {

bool errorrow(const Ttestrow& row) { return !row.outcommands.empty() && row.outcommands[0] == '\x05'; }

} // namespace

TEST(UserMessages, EachFaultIsNamedOnItsRow)
{
    struct Tcase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> messages;
        std::vector<bool> errorrows;
    };
    const Tcase cases[] = {
        // An undefined label read "Syntax error!".
        {"undefined label in LD", {{"", "ld hl,nolabel"}},
         {"Error in line 1, statement 1: Label \"nolabel\" not found!"}, {true}},
        {"undefined jump target", {{"", "nop"}, {"", "jr loop"}},
         {"Error in line 2, statement 1: Label \"loop\" not found!"}, {false, true}},
        {"undefined origin", {{"", "ORG nowhere"}}, {"Error in line 1, statement 1: Label \"nowhere\" not found!"},
         {true}},
        // A label not starting with a letter, ".", "@" or "_" was dropped silently.
        {"refused label name", {{"1abc", "nop"}, {"1abc", "nop"}},
         {"Invalid label \"1abc\" in line 1 !", "Invalid label \"1abc\" in line 2 !"}, {true, true}},
        // The second definition's row was not marked.
        {"duplicate label", {{"here", "nop"}, {"here", "nop"}}, {"Duplicate label \"here\" in line 2 !"},
         {false, true}},
    };
    for (const Tcase& c : cases) {
        Ttesthost host;
        host.setsource(c.rows);
        EXPECT_FALSE(host.assemble()) << c.what;
        EXPECT_EQ(host.messages, c.messages) << c.what;
        ASSERT_EQ(host.rows.size(), c.errorrows.size()) << c.what;
        for (size_t i = 0; i < c.errorrows.size(); ++i)
            EXPECT_EQ(errorrow(host.rows[i]), c.errorrows[i]) << c.what << ", row " << i + 1;
    }
}

// INCBIN of a pipe waited for a writer or said "File not found".
TEST(UserMessages, IncbinOfSomethingThatIsNoFileSaysSo)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0700), 0);
    for (const char* name : {"./pipe", "./folder"}) {
        Tfiledropbox dropbox;
        Ttesthost host;
        host.setsource({{"", std::string("INCBIN \"") + name + "\""}});
        EXPECT_FALSE(host.assemble(false, &dropbox, folder.file("main.asm"))) << name;
        EXPECT_EQ(host.messages, std::vector<std::string>{"Error in line 1, statement 1: " +
                                                          assemblermessage(ae_notafile)})
            << name;
    }
    EXPECT_EQ(assemblermessage(ae_notafile), "File cannot be read as a file (a device, pipe or folder)!");
}

// The keywords of the reference's first column, as the page lists them.
static std::set<std::string> referencekeywords(const std::string& page)
{
    std::set<std::string> words;
    const std::string open = "<tr><td><code>", close = "</code>";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t from = at + open.size(), to = page.find(close, from);
        std::string cell = page.substr(from, to - from);
        for (size_t start = 0; start <= cell.size();) {
            const size_t comma = cell.find(", ", start);
            words.insert(cell.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 2;
        }
    }
    return words;
}

TEST(KeywordReference, NamesEveryDirectiveSpellingAndEveryMnemonic)
{
    const std::string page = keywordreferencehtml();
    const std::set<std::string> words = referencekeywords(page);
    for (const Tdirectiverow& row : directivetable())
        if (*row.spelling) {
            EXPECT_TRUE(words.contains(row.spelling)) << row.spelling;
        }
    for (int id = 1; id <= 70; ++id) {
        const std::string syntax = instructionsyntax(id);
        ASSERT_FALSE(syntax.empty()) << id;
        EXPECT_TRUE(words.contains(syntax.substr(0, syntax.find(' ')))) << syntax;
    }
    EXPECT_TRUE(words.contains("[ ]")); // the line repeater
    // Angle brackets of the syntax are escaped; the page is UTF-8.
    EXPECT_NE(page.find("<code>DJNZ &lt;address&gt;</code>"), std::string::npos);
    EXPECT_EQ(page.find("<address>"), std::string::npos);
    EXPECT_TRUE(isvalidutf8(page));
}
