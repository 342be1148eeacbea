// The list assembler against pasmo on the same generated source: every
// instruction form, expression and data directive that both assemblers
// understand must give the same bytes.
#include "asmhost.h"
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

std::string oraclesource(int blocks)
{
    // Each block uses only names numbered with its own index, so the blocks never clash. Its call
    // and jump go to the next block's sub, so the line after the loop defines the last one.
    std::string text = " ORG 8000h\n";
    for (int b = 0; b < blocks; ++b) {
        const std::string n = std::to_string(b), next = std::to_string(b + 1);
        // K<n> is n*3+1 (block 4 gives K4 = 13), used both masked with 7 and as part of a sum
        // masked with 0FFh.
        text += "K" + n + " EQU " + n + "*3+1\n";
        text += "sub" + n + ": ld hl,table" + n + "+2*3 ; comment\n";
        text += " ld b,(K" + n + " & 7)+1\n";
        text += "loop" + n + ": ld a,(hl)\n";
        text += " add a,(K" + n + "+10h) & 0FFh\n";
        // The displacements are taken modulo 100, 50 and 20, so with 120 blocks they stay at most
        // 99 forward and 49 back, within a signed byte.
        text += " ld (ix+" + std::to_string(b % 100) + "),a\n";
        text += " bit " + std::to_string(b % 8) + ",(iy-" + std::to_string(b % 50) + ")\n";
        text += " ex de,hl\n push bc\n pop af\n sbc hl,de\n ld (var" + n + "),hl\n ld a,(var" + n + ")\n";
        text += " out (0FEh),a\n in a,(c)\n rst 38h\n im 2\n ld i,a\n exx\n res 7,(hl)\n";
        text += " srl (ix+" + std::to_string(b % 20) + ")\n ldir\n cpdr\n neg\n ld sp,(var" + n + ")\n";
        text += " jr c,loop" + n + "\n";
        text += " djnz loop" + n + "\n";
        text += " call z,sub" + next + "\n";
        text += " jp nz,sub" + next + "\n";
        text += "table" + n + ": DEFB 1,2,3,K" + n + " & 255,\"ok\"\n";
        text += "var" + n + ": DEFW table" + n + ",sub" + n + "+1\n";
        text += " DEFS 3,0AAh\n";
    }
    text += "sub" + std::to_string(blocks) + ": ret\n";
    return text;
}

TEST(PasmoOracle, SameBytesAsPasmo)
{
    if (!toolavailable("pasmo"))
        GTEST_SKIP() << "pasmo is not installed";
    TTempFolder folder;
    const std::string source = oraclesource(120);
    ASSERT_TRUE(writewholefile(folder.file("oracle.asm"), source));
    std::string error;
    // pasmo is given the source file and the binary file to write; a nonzero exit stops the test
    // and shows pasmo's error text.
    ASSERT_EQ(runtool({"pasmo", folder.file("oracle.asm"), folder.file("oracle.bin")}, {}, nullptr, &error), 0)
        << error;
    std::string expected;
    ASSERT_TRUE(readwholefile(folder.file("oracle.bin"), expected));

    TRecordedMessages recorded;
    Ttesthost host;
    host.settext(source);
    ASSERT_TRUE(host.assemble()) << (host.messages.empty() ? "" : host.messages[0]);
    std::string bytes;
    // The rows' bytes are joined in row order to give one image to set against pasmo's file.
    for (const Ttestrow& row : host.rows)
        bytes += row.out;
    // The sizes are checked first, so the loop below stays within both strings.
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(expected[i])) << "offset " << i;
}

} // namespace
