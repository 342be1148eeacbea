// The data, origin and symbol directives: each row of the table is a small
// source, the bytes its last row gets and the error it reports (0 = none).
#include "assembler/listassembler.h"
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

struct Tdatacase {
    const char* what;
    std::vector<std::string> rows; // the last row is checked
    std::string bytes;
    uint8_t error;
};

std::string errortext(uint8_t code) { return assemblermessage(code); }

TEST(DataDirectives, SourcesAndTheirBytes)
{
    const Tdatacase cases[] = {
        {"'A' is a number", {"DEFB 'A'"}, asmbytes({0x41}), 0},
        {"\"A\" is a string", {"DEFB \"A\""}, asmbytes({0x41}), 0},
        {"'AB' is a number too big for a byte", {"DEFB 'AB'"}, "", 4},
        {"strings and numbers", {"DB \"ab\",1,-1"}, asmbytes({0x61, 0x62, 1, 0xFF}), 0},
        {"DB without operand", {"DB"}, "", 0},
        {"byte range", {"DB 256"}, "", 4},
        {"BYTEZ ends strings only", {"BYTEZ \"ab\",1"}, asmbytes({0x61, 0x62, 0, 1}), 0},
        {"BYTEC sets bit 7 of the last character", {"BYTEC \"ab\""}, asmbytes({0x61, 0xE2}), 0},
        {"BYTEC of an empty string", {"DC \"\",1"}, asmbytes({1}), 0},
        {"ABYTE adds the offset", {"ABYTE 1 \"A\""}, asmbytes({0x42}), 0},
        {"ABYTE with a comma", {"ABYTE 1, \"A\", 2"}, asmbytes({0x42, 3}), 0},
        {"ABYTEZ keeps the zero", {"ABYTEZ 1,\"A\""}, asmbytes({0x42, 0}), 0},
        {"ABYTEZ of a number gets no zero", {"ABYTEZ 1,'A'"}, asmbytes({0x42}), 0},
        {"ABYTEC after the offset", {"ABYTEC 1,\"AB\""}, asmbytes({0x42, 0xC3}), 0},
        {"ABYTE wraps", {"ABYTE 255,2"}, asmbytes({1}), 0},
        {"ABYTE without values", {"ABYTE 1"}, "", 19},
        {"WORD", {"DW 1234h,-1"}, asmbytes({0x34, 0x12, 0xFF, 0xFF}), 0},
        {"WORD of a short string", {"DEFW \"AB\""}, asmbytes({0x41, 0x42}), 0},
        {"WORD range", {"DW 65536"}, "", 5},
        {"TRIPLE", {"DT 123456h"}, asmbytes({0x56, 0x34, 0x12}), 0},
        {"DWORD", {"DD 12345678h,-1"}, asmbytes({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"BLOCK", {"BLOCK 3,0AAh"}, asmbytes({0xAA, 0xAA, 0xAA}), 0},
        {"DS without fill", {"DS 2"}, asmbytes({0, 0}), 0},
        {"BLOCK 0", {"DEFS 0"}, "", 0},
        {"BLOCK too big", {"BLOCK 65536"}, "", 9},
        {"BLOCK negative", {"BLOCK -1"}, "", 9},
        {"BLOCK of a string", {"BLOCK \"x\""}, "", 2},
        {"ALIGN at 8", {"ORG 8", "ALIGN"}, "", 0},
        {"ALIGN at 9", {"ORG 9", "ALIGN"}, asmbytes({0, 0, 0}), 0},
        {"ALIGN 3 at 7", {"ORG 7", "ALIGN 3"}, asmbytes({0, 0}), 0},
        {"ALIGN with fill", {"ORG 1", "ALIGN 4,0FFh"}, asmbytes({0xFF, 0xFF, 0xFF}), 0},
        {"ALIGN 1", {"ALIGN 1"}, "", 9},
        {"ALIGN 32768", {"ORG 1", "ALIGN 32768"}, std::string(32767, '\0'), 0},
        {"ORG out of range", {"ORG 70000"}, "", 5},
        {"ORG moves the counter", {"ORG 0FFFFh", "DB 1,2", "DB $"}, asmbytes({1}), 0},
        {"EQU without a label", {"EQU 5"}, "", 11},
        {"EQU beyond 32 bits", {"x EQU 10000h*10000h"}, "", 7},
        {"EQU used later", {"x EQU 7", "DB x*2"}, asmbytes({14}), 0},
        {"ASSERT holds", {"ASSERT 1"}, "", 0},
        {"ASSERT of a string", {"ASSERT \"x\""}, "", 2},
        {"ASSERT with a number second", {"ASSERT 1,2"}, "", 2},
        {"DISPLAY.CLEAR with an operand", {"DISPLAY.CLEAR 1"}, "", 2},
        {"instruction after data", {"DB 1", "ld a,$"}, asmbytes({0x3E, 1}), 0},
    };
    for (const auto& c : cases) {
        TRecordedMessages recorded;
        Ttesthost host;
        std::vector<std::pair<std::string, std::string>> source;
        for (const std::string& row : c.rows) {
            const size_t blank = row.find(' ');
            // "x EQU 7": the first word is the label when the second is EQU.
            if (blank != std::string::npos && row.compare(blank + 1, 3, "EQU") == 0 && blank > 0)
                source.push_back({row.substr(0, blank), row.substr(blank + 1)});
            else
                source.push_back({"", row});
        }
        host.setsource(source);
        const bool ok = host.assemble();
        EXPECT_EQ(ok, c.error == 0) << c.what;
        EXPECT_EQ(host.rows.back().out, c.bytes) << c.what;
        if (c.error != 0) {
            ASSERT_EQ(host.messages.size(), 1u) << c.what;
            EXPECT_EQ(host.messages[0], "Error in line " + std::to_string(c.rows.size()) + ", statement 1: " +
                                            errortext(c.error))
                << c.what;
        } else {
            EXPECT_TRUE(host.messages.empty()) << c.what << ": " << host.messages[0];
        }
    }
}

TEST(DataDirectives, AlignmentGap)
{
    EXPECT_EQ(alignmentgap(8, 4), 0);
    EXPECT_EQ(alignmentgap(9, 4), 3);
    EXPECT_EQ(alignmentgap(7, 3), 2);
    EXPECT_EQ(alignmentgap(0, 256), 0);
    EXPECT_EQ(alignmentgap(65535, 2), 1);
}

TEST(DataDirectives, DisplayModes)
{
    struct Tcase {
        const char* row;
        const char* line;
    } cases[] = {
        {"DISPLAY 1", "0x0001"},
        {"DISPLAY /d,12345", "12345"},
        {"DISPLAY /A,-1", "0xFFFFFFFF,-1"},
        {"DISPLAY \"pi=\",1.5", "pi=1.5"},
        {"DISPLAY 65536", "0x10000"},
    };
    for (const auto& c : cases) {
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource({{"", c.row}});
        EXPECT_TRUE(host.assemble()) << c.row;
        ASSERT_EQ(host.display.size(), 1u) << c.row;
        EXPECT_EQ(host.display[0], c.line) << c.row;
    }
}

} // namespace
