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
    Tasmerror error;
};

std::string errortext(Tasmerror code) { return assemblermessage(code); }

TEST(DataDirectives, SourcesAndTheirBytes)
{
    const Tdatacase cases[] = {
        {"'A' is a number", {"DEFB 'A'"}, asmbytes({0x41}), ae_ok},
        {"\"A\" is a string", {"DEFB \"A\""}, asmbytes({0x41}), ae_ok},
        {"'AB' is a number too big for a byte", {"DEFB 'AB'"}, "", ae_byterange},
        {"strings and numbers", {"DB \"ab\",1,-1"}, asmbytes({0x61, 0x62, 1, 0xFF}), ae_ok},
        {"DB without operand", {"DB"}, "", ae_ok},
        {"byte range", {"DB 256"}, "", ae_byterange},
        {"BYTEZ ends strings only", {"BYTEZ \"ab\",1"}, asmbytes({0x61, 0x62, 0, 1}), ae_ok},
        {"BYTEC sets bit 7 of the last character", {"BYTEC \"ab\""}, asmbytes({0x61, 0xE2}), ae_ok},
        {"BYTEC of an empty string", {"DC \"\",1"}, asmbytes({1}), ae_ok},
        {"ABYTE adds the offset", {"ABYTE 1 \"A\""}, asmbytes({0x42}), ae_ok},
        {"ABYTE with a comma", {"ABYTE 1, \"A\", 2"}, asmbytes({0x42, 3}), ae_ok},
        {"ABYTEZ keeps the zero", {"ABYTEZ 1,\"A\""}, asmbytes({0x42, 0}), ae_ok},
        {"ABYTEZ of a number gets no zero", {"ABYTEZ 1,'A'"}, asmbytes({0x42}), ae_ok},
        {"ABYTEC after the offset", {"ABYTEC 1,\"AB\""}, asmbytes({0x42, 0xC3}), ae_ok},
        {"ABYTE wraps", {"ABYTE 255,2"}, asmbytes({1}), ae_ok},
        {"ABYTE without values", {"ABYTE 1"}, "", ae_sequence},
        {"WORD", {"DW 1234h,-1"}, asmbytes({0x34, 0x12, 0xFF, 0xFF}), ae_ok},
        {"WORD of a short string", {"DEFW \"AB\""}, asmbytes({0x41, 0x42}), ae_ok},
        {"WORD range", {"DW 65536"}, "", ae_wordrange},
        {"TRIPLE", {"DT 123456h"}, asmbytes({0x56, 0x34, 0x12}), ae_ok},
        {"DWORD", {"DD 12345678h,-1"}, asmbytes({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}), ae_ok},
        {"BLOCK", {"BLOCK 3,0AAh"}, asmbytes({0xAA, 0xAA, 0xAA}), ae_ok},
        {"DS without fill", {"DS 2"}, asmbytes({0, 0}), ae_ok},
        {"BLOCK 0", {"DEFS 0"}, "", ae_ok},
        {"BLOCK too big", {"BLOCK 65536"}, "", ae_invalidnumber},
        {"BLOCK negative", {"BLOCK -1"}, "", ae_invalidnumber},
        {"BLOCK of a string", {"BLOCK \"x\""}, "", ae_syntax},
        {"ALIGN at 8", {"ORG 8", "ALIGN"}, "", ae_ok},
        {"ALIGN at 9", {"ORG 9", "ALIGN"}, asmbytes({0, 0, 0}), ae_ok},
        {"ALIGN 3 at 7", {"ORG 7", "ALIGN 3"}, asmbytes({0, 0}), ae_ok},
        {"ALIGN with fill", {"ORG 1", "ALIGN 4,0FFh"}, asmbytes({0xFF, 0xFF, 0xFF}), ae_ok},
        {"ALIGN 1", {"ALIGN 1"}, "", ae_invalidnumber},
        {"ALIGN 32768", {"ORG 1", "ALIGN 32768"}, std::string(32767, '\0'), ae_ok},
        {"ORG out of range", {"ORG 70000"}, "", ae_wordrange},
        {"ORG moves the counter", {"ORG 0FFF0h", "DB 1,2", "DB $ & 0FFh"}, asmbytes({0xF2}), ae_ok},
        {"EQU without a label", {"EQU 5"}, "", ae_missinglabel},
        {"EQU beyond 32 bits", {"x EQU 10000h*10000h"}, "", ae_32bitrange},
        {"EQU used later", {"x EQU 7", "DB x*2"}, asmbytes({14}), ae_ok},
        {"ASSERT holds", {"ASSERT 1"}, "", ae_ok},
        {"ASSERT of a string", {"ASSERT \"x\""}, "", ae_syntax},
        {"ASSERT with a number second", {"ASSERT 1,2"}, "", ae_syntax},
        {"DISPLAY.CLEAR with an operand", {"DISPLAY.CLEAR 1"}, "", ae_syntax},
        {"instruction after data", {"DB 1", "ld a,$"}, asmbytes({0x3E, 1}), ae_ok},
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
