// IF and ELSE chains, WHILE, REPEAT, line repeaters, BREAK and CONTINUE as
// whole sources: which rows get bytes, where the loop's bytes land, and the
// limits that keep endless loops and huge loop bodies from hanging a run.
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

TEST(ConditionalDirectives, IfAndElseChains)
{
    expectsourcebytes({
        {"IF 0 takes the ELSE branch", {{"", "IF 0"}, {"", "db 1"}, {"", "ELSE"}, {"", "db 2"}, {"", "ENDIF"}}, "\x02"},
        {"IF 1 skips the ELSEIF and ELSE", {{"", "IF 1"}, {"", "db 1"}, {"", "ELSEIF 1"}, {"", "db 2"}, {"", "ELSE"}, {"", "db 3"}, {"", "ENDIF"}}, "\x01"},
        {"the first true ELSEIF", {{"", "IF 0"}, {"", "db 1"}, {"", "ELSEIF 0"}, {"", "db 2"}, {"", "ELSEIF 2"}, {"", "db 3"}, {"", "ELSE"}, {"", "db 4"}, {"", "ENDIF"}}, "\x03"},
        {"inner chain inside a taken branch",
         {{"", "IF 1"}, {"", "IF 0"}, {"", "db 1"}, {"", "ELSEIF 1"}, {"", "db 2"}, {"", "ENDIF"}, {"", "ELSE"}, {"", "db 3"}, {"", "ENDIF"}, {"", "db 4"}},
         "\x02\x04"},
        {"IFDEF of a DEFINE", {{"", "DEFINE X"}, {"", "IFDEF X"}, {"", "db 1"}, {"", "ENDIF"}, {"", "IFNDEF Y"}, {"", "db 2"}, {"", "ENDIF"}}, "\x01\x02"},
        {"UNDEFINE * removes _TAMSEL", {{"", "IFDEF _TAMSEL"}, {"", "db 1"}, {"", "ENDIF"}, {"", "UNDEFINE *"}, {"", "IFDEF _TAMSEL"}, {"", "db 2"}, {"", "ENDIF"}}, "\x01"},
    });
}

TEST(ConditionalDirectives, RepeatPutsItsBytesOnTheEndRow)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 8000h"}, {"", "REPEAT 3"}, {"", "db 1,2"}, {"", "ENDREPEAT"}, {"after", "nop"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_TRUE(host.rows[2].out.empty());
    EXPECT_EQ(host.rows[3].out, asmbytes({1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(host.rows[3].address, 0x8000);
    EXPECT_EQ(host.label("after"), 0x8006);
}

TEST(ConditionalDirectives, LoopsCountersBreakAndContinue)
{
    expectsourcebytes({
        {"REPEAT 0 skips", {{"", "REPEAT 0"}, {"", "db 1"}, {"", "ENDREPEAT"}}, ""},
        {"REPEAT -5 skips", {{"", "REPEAT -5"}, {"", "db 1"}, {"", "ENDREPEAT"}}, ""},
        // "@#" counts from 0
        {"loop counter @#", {{"", "REPEAT 3"}, {"", "db @#"}, {"", "ENDREPEAT"}}, std::string("\x00\x01\x02", 3)},
        {"BREAK in the second pass",
         {{"", "REPEAT 5"}, {"", "db 1"}, {"", "IF @# = 1"}, {"", "BREAK"}, {"", "ENDIF"}, {"", "db 2"}, {"", "ENDREPEAT"}},
         "\x01\x02\x01"},
        {"CONTINUE still counts",
         {{"", "REPEAT 3"}, {"", "db @#"}, {"", "CONTINUE"}, {"", "db 9"}, {"", "ENDREPEAT"}}, std::string("\x00\x01\x02", 3)},
        {"WHILE with ASSIGN",
         {{"", "ASSIGN N 0"}, {"", "WHILE N < 3"}, {"", "db N"}, {"", "ASSIGN N N+1"}, {"", "ENDWHILE"}}, std::string("\x00\x01\x02", 3)},
        {"WHILE 0 skips", {{"", "WHILE 0"}, {"", "db 1"}, {"", "ENDWHILE"}}, ""},
        {"line repeater [n] with %", {{"", "[3] db %"}}, std::string("\x00\x01\x02", 3)},
        {"line repeater .n", {{"", ".2 db 7"}}, "\x07\x07"},
        {"line repeaters nested", {{"", "[2] .(1+1) db %%, %"}}, std::string("\x00\x00\x00\x01\x01\x00\x01\x01", 8)},
    });
}

TEST(ConditionalDirectives, Errors)
{
    expectfirsterror({
        {"REPEAT beyond the step limit", {{"", "REPEAT 70000"}, {"", "nop"}, {"", "ENDREPEAT"}}, ae_toomanyloopsteps},
        // the outer counter times the inner count: 2 x 40000 is past the limit
        {"nested repeats past the step limit",
         {{"", "REPEAT 2"}, {"", "REPEAT 40000"}, {"", "BREAK"}, {"", "ENDREPEAT"}, {"", "ENDREPEAT"}}, ae_toomanyloopsteps},
        // a condition that never turns false is stopped, not run until the user gives up
        {"endless WHILE", {{"", "WHILE 1"}, {"", "ENDWHILE"}}, ae_toomanyloopsteps},
        // 65535 passes of BLOCK 65535 would collect 4 GiB
        {"REPEAT around BLOCK", {{"", "REPEAT 65535"}, {"", "BLOCK 65535"}, {"", "ENDREPEAT"}}, ae_toomanyloopsteps},
        {"ENDIF without IF", {{"", "ENDIF"}}, ae_missingif},
        {"ELSE without IF", {{"", "ELSE"}}, ae_missingif},
        {"IF without ENDIF", {{"", "IF 1"}, {"", "nop"}}, ae_missingendif},
        {"IFDEF of a digit", {{"", "IFDEF 1abc"}, {"", "ENDIF"}}, ae_missingidentifier},
        {"ENDREPEAT without REPEAT", {{"", "ENDREPEAT"}}, ae_missingloopstart},
        {"BREAK outside a loop", {{"", "BREAK"}}, ae_missingloopstart},
        {"REPEAT without end", {{"", "REPEAT 2"}, {"", "nop"}}, ae_missingloopend},
        {"IFB outside a macro", {{"", "IFB x"}, {"", "ENDIF"}}, ae_parameterwithoutmacro},
    });
}


// A WHILE that ran into the step limit in pass 0, which read no undefined
// label, would do so again: the later passes run its body once, so its
// errors are told, and stop it with the limit's error.
TEST(ConditionalDirectives, EndlessWhileRunsItsBodyOnceInTheLaterPasses)
{
    Ttesthost host;
    host.setsource({{"", "ORG 8000h"}, {"", "WHILE 1"}, {"", "db 0"}, {"", "ld a,x,y"}, {"", "ENDW"}, {"after", "nop"}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].rfind("Error in line 4, statement 1: ", 0), 0u) << host.messages[0];
    EXPECT_EQ(host.messages[1], "Error in line 5, statement 1: " + assemblermessage(ae_toomanyloopsteps));
    // one pass through the body's byte, not 65,535
    EXPECT_EQ(host.rows[4].address, 0x8001);
    EXPECT_EQ(host.label("after"), 0x8001);
}

// A loop that never ends only while a label is still unknown (read as the
// address in pass 0) is run again in full once the label is known.
TEST(ConditionalDirectives, WhileEndlessOnlyWhileALabelIsUnknownStillEnds)
{
    Ttesthost host;
    host.setsource({{"n", ":= 1"}, {"", "WHILE n != fwd"}, {"n", ":= n+2"}, {"", "ENDW"}, {"fwd", "EQU 7"}});
    EXPECT_TRUE(host.assemble()) << testing::PrintToString(host.messages);
    EXPECT_EQ(host.label("n"), 7);
}
