// The rows the command-line assembler keeps: cut as the editor cuts a file
// (the same label and commands as its own strings would hold), and commands
// written back shorter, longer, or past the lengths a row keeps in place;
// the expressions the calculator is measured on.
#include "asmsource.h"

#include "assembler/asmhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void expectsamerows(const Tbenchrowstore& store, const Tbenchrows& rows, const char* what)
{
    ASSERT_EQ(store.size(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(store.label(i), rows[i].label) << what << " row " << i;
        ASSERT_EQ(store.commands(i), rows[i].commands) << what << " row " << i;
    }
}

TEST(BenchRowStore, CutsAsTheEditorCuts)
{
    const std::string longlabel(300, 'L');
    const std::string text = generatecommonbenchsource(3000) + "\n" + longlabel + " nop ; a label past 254 bytes\n" +
                             "/* a block comment\nover rows */ ld a,1\n\tdefb " + std::string(5000, '1') + "\n";
    Tbenchrowstore store;
    ASSERT_TRUE(store.cut(text));
    expectsamerows(store, splitbenchrows(std::string_view(text)), "cut");
}

TEST(BenchRowStore, CommandsWrittenBackKeepEveryOtherRow)
{
    const std::string longlabel(300, 'L');
    const std::string text = "first ld a,1\n" + longlabel + " ld b,2\nthird ld c,3\n\tnop\n";
    Tbenchrowstore store;
    ASSERT_TRUE(store.cut(text));
    Tbenchrows rows = splitbenchrows(std::string_view(text));
    struct Tchange {
        size_t row;
        std::string commands;
    };
    const Tchange changes[] = {
        {0, "ld a,1"},                          // the same
        {0, "ld a"},                            // shorter: in place
        {0, "ld a,1 + 2 + 3"},                  // longer: to the end, its label with it
        {1, "ld b,200"},                        // a long label moved with its commands
        {1, ""},                                // emptied
        {2, std::string(17 * 1024 * 1024, 'x')}, // past the 24-bit length: kept aside
        {2, "ld c,3"},                          // and back within it
        {3, "\x05nop"},                         // a row without label
    };
    for (const Tchange& change : changes) {
        ASSERT_TRUE(store.setcommands(change.row, change.commands));
        rows[change.row].commands = change.commands;
        expectsamerows(store, rows, change.commands.substr(0, 20).c_str());
    }
}

// The expression shapes the calculator is measured on give the bytes the
// generator says, with every shortcut and without (the calculator's
// reference way), at the few terms where each shape turns: one term, a
// pair, a cycle of each shape's terms and past it.
TEST(ExpressionShapes, GiveTheBytesTheGeneratorSays)
{
    for (int shape = 0; shape < es_shapecount; ++shape)
        for (const int terms : {1, 2, 3, 6, 11, 300}) {
            SCOPED_TRACE(std::string(expressionshapename(shape)) + ", " + std::to_string(terms) + " terms");
            const Texpressionsource source = generateexpressionsource(shape, terms);
            Ttesthost host;
            host.settext(source.text);
            ASSERT_TRUE(host.assemble());
            EXPECT_EQ(host.allbytes(), source.bytes);
        }
}

} // namespace
