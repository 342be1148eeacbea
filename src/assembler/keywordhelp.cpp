// Keyword help: one syntax line and a short description for every directive
// and every mnemonic, found through the same lookups the assembler uses.
#include "assembler/keywordhelp.h"

#include "assembler/directives.h"
#include "assembler/statementassembly.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

namespace {

// Pairs the two texts shown for one keyword. Both are static literals, so the table holds only
// pointers.
struct Thelp {
    // Shown first. Angle brackets name operands, and square brackets mark optional parts.
    const char* syntax;
    // Plain prose. A carriage return inside the text starts a new shown line, as in the DISPLAY
    // entry.
    const char* description;
};

// Indexed directly by the id that finddirective returns. Row 0 is empty because id 0 means no
// directive, so it is never reached through getkeywordhelp. The rows must follow the directive
// numbering one to one. A new directive needs a row at its id's place and a larger bound, both
// here and in the two directive accessors below.
const Thelp directivehelp[96] = {
    {"", ""},
    {"MACRO <name> [<parameter> [= <default>]] [<parameter count>] [<parameter range>]",
     "Starts the definition of a macro. The lines up to ENDMACRO are assembled wherever the macro's name is used."},
    {"ENDMACRO", "Closes a macro definition. Same as ENDM."},
    {"STRUCT <name> [,<initial offset> [,<alignment>]]",
     "Starts the definition of a structure whose fields get labels holding their offsets."},
    {"ENDSTRUCT", "Closes a structure definition. Same as ENDS."},
    {"WHILE <condition>", "Repeats the lines up to ENDWHILE while the condition is not 0."},
    {"ENDWHILE", "Closes a WHILE loop. Same as ENDW."},
    {"ORG <address>", "Sets the address at which the following code is assembled."},
    {"EQU <address>", "Gives the label of the row the value of the expression. Same as =."},
    {"VAR <address>",
     "Gives the label of the row the value of the expression; the label may be set again later. Same as :=."},
    {"ASSIGN <label> [,] <expression>", "Defines a replacement whose text is expanded when it is defined."},
    {"BYTE <byte or string sequence>",
     "Stores bytes and the characters of strings. Same as DB, DM, DEFB and DEFM."},
    {"BYTEC <byte or string sequence>",
     "Stores bytes and strings; bit 7 of the last character of each string is set. Same as DC and DEFC."},
    {"BYTEZ <byte or string sequence>",
     "Stores bytes and strings; each string is followed by a zero byte. Same as DZ and DEFZ."},
    {"ABYTE <offset> , <byte or string sequence>", "Stores bytes and strings with the offset added to every byte."},
    {"ABYTEC <offset> , <byte or string sequence>",
     "Stores bytes and strings with the offset added; bit 7 of the last character of each string is set."},
    {"ABYTEZ <offset> , <byte or string sequence>",
     "Stores bytes and strings with the offset added; each string is followed by a zero byte."},
    {"WORD <word or word sequence>", "Stores 16-bit values, low byte first. Same as DW and DEFW."},
    {"TRIPLE <triple or triple sequence>",
     "Stores 24-bit values, low byte first. Same as DT, D24, DEF24 and DEFT."},
    {"DWORD <dword or dword sequence>", "Stores 32-bit values, low byte first. Same as DD and DEFD."},
    {"BLOCK <count> [, <fill value>]",
     "Stores count bytes of the fill value (default 0). Same as DS and DEFS."},
    {"ASSERT <condition> [, <alternative string>]",
     "Reports an error when the condition is 0, with the string as its text when one is given."},
    {"MODULE <module name>", "Opens a module: the labels up to ENDMODULE get the module's name in front."},
    {"DEFINE <identifier> [,] <replacement>",
     "Defines a text that replaces the identifier in later rows, also right after digits: with DEFINE h 5, 12h "
     "reads 125."},
    {"IDEFINE <identifier> [,] <replacement>", "Like DEFINE; the identifier is found in any letter case."},
    {"XDEFINE <identifier> [,] <replacement>", "Like DEFINE; the replacement is expanded when it is defined."},
    {"XIDEFINE <identifier> [,] <replacement>",
     "Like XDEFINE; the identifier is found in any letter case."},
    {"ALIGN <alignment> [, <fill byte>]",
     "Fills up to the next address that is a multiple of the alignment (default 4)."},
    {"MAPALIGN [<alignment>]", "Aligns the counter of the current MAP."},
    {"DISPLAY <strings and numbers>",
     "Shows the strings and numbers in the display window in the last pass.\r/D, /H and /A switch numbers to "
     "decimal, hexadecimal or both."},
    {"DISPLAY.CLEAR", "Clears the display window."},
    {"REPEAT <loop count>", "Repeats the lines up to ENDREPEAT. Same as REPT and DUP."},
    {"[<loop count>] <commands>", "Repeats the commands of the row <loop count> times."},
    {".<loop count> <commands>", "Repeats the commands of the row <loop count> times."},
    {"ENDMODULE [<module name>]", "Closes a module. Same as ENDMOD."},
    {"ENDREPEAT", "Closes a REPEAT loop. Same as ENDR, EDUP, ENDDUP and EREPT."},
    {"ROTATE <value>", "Turns the arguments of the running macro by the value."},
    {"BREAK", "Leaves the innermost loop after this pass through it."},
    {"CONTINUE", "Goes on with the next pass through the innermost loop. Same as CONT."},
    {"IF <condition>", "Assembles the following lines only when the condition is not 0."},
    {"IFDEF <identifier>", "Assembles the following lines only when the identifier is defined."},
    {"IFNDEF <identifier>", "Assembles the following lines only when the identifier is not defined."},
    {"IFB <macro parameter>", "Assembles the following lines only when the macro parameter is blank."},
    {"IFNB <macro parameter>", "Assembles the following lines only when the macro parameter is not blank."},
    {"IFDIF <macro parameter 1>,<macro parameter 2>",
     "Assembles the following lines only when the two texts differ. Same as IFNIDN."},
    {"IFDIFI <macro parameter 1>,<macro parameter 2>",
     "Assembles the following lines only when the two texts differ in more than letter case. Same as IFNIDNI."},
    {"IFIDN <macro parameter 1>,<macro parameter 2>",
     "Assembles the following lines only when the two texts are the same. Same as IFNDIF."},
    {"IFIDNI <macro parameter 1>,<macro parameter 2>",
     "Assembles the following lines only when the two texts are the same ignoring letter case. Same as IFNDIFI."},
    {"IFNUM <macro parameter>", "Assembles the following lines only when the parameter is a number."},
    {"IFNNUM <macro parameter>", "Assembles the following lines only when the parameter is no number."},
    {"IFSTR <macro parameter>", "Assembles the following lines only when the parameter is a string."},
    {"IFNSTR <macro parameter>", "Assembles the following lines only when the parameter is no string."},
    {"IFEXISTS <file name>", "Assembles the following lines only when the file exists."},
    {"IFNEXISTS <file name>", "Assembles the following lines only when the file does not exist."},
    {"ELSE", "Assembles the following lines only when no branch before was taken."},
    {"ELSEIF <condition>", "A further branch of an IF, taken when the condition is not 0."},
    {"ELSEIFDEF <identifier>", "A further branch of an IF, taken when the identifier is defined."},
    {"ELSEIFNDEF <identifier>", "A further branch of an IF, taken when the identifier is not defined."},
    {"ELSEIFB <macro parameter>", "A further branch of an IF, taken when the parameter is blank."},
    {"ELSEIFNB <macro parameter>", "A further branch of an IF, taken when the parameter is not blank."},
    {"ELSEIFDIF <macro parameter 1>,<macro parameter 2>",
     "A further branch of an IF, taken when the texts differ. Same as ELSEIFNIDN."},
    {"ELSEIFDIFI <macro parameter 1>,<macro parameter 2>",
     "A further branch of an IF, taken when the texts differ ignoring letter case. Same as ELSEIFNIDNI."},
    {"ELSEIFIDN <macro parameter 1>,<macro parameter 2>",
     "A further branch of an IF, taken when the texts are the same. Same as ELSEIFNDIF."},
    {"ELSEIFIDNI <macro parameter 1>,<macro parameter 2>",
     "A further branch of an IF, taken when the texts are the same ignoring letter case. Same as ELSEIFNDIFI."},
    {"ELSEIFNUM <macro parameter>", "A further branch of an IF, taken when the parameter is a number."},
    {"ELSEIFNNUM <macro parameter>", "A further branch of an IF, taken when the parameter is no number."},
    {"ELSEIFSTR <macro parameter>", "A further branch of an IF, taken when the parameter is a string."},
    {"ELSEIFNSTR <macro parameter>", "A further branch of an IF, taken when the parameter is no string."},
    {"ELSEIFEXISTS <file name>", "A further branch of an IF, taken when the file exists."},
    {"ELSEIFNEXISTS <file name>", "A further branch of an IF, taken when the file does not exist."},
    {"ENDIF", "Closes an IF."},
    {"INCBIN <file name> [, <offset>] [, <length>]",
     "Inserts the bytes of a file. Same as BINARY and INSERT."},
    {"INCHOB <file name> [, <offset>] [, <length>]", "Inserts the body of a Hobeta file."},
    {"INCTRD <TRD file name> , <inner file name> [, <offset>] [, <length>]",
     "Inserts the body of a file inside a TR-DOS disk image."},
    {"LENGTH <length>", "Inside a structure: a field of the given length without default data."},
    {"PHASE <address>",
     "Assembles the following code for another address than where it is stored. Same as DISP and TEXTAREA."},
    {"DEPHASE", "Ends a PHASE. Same as UNPHASE, ENT and ENDT."},
    {"EXPORT <label name>", "This instruction is not yet supported!"},
    {"MAP <value>", "Starts a map: the fields up to ENDMAP get consecutive addresses from the value."},
    {"ENDMAP", "Ends a map."},
    {"FIELD [<increment>]", "Gives the label the map's counter and advances it by the increment."},
    {"# [<value>]", "Gives the label the map's counter and advances it by the value."},
    {"## [<alignment>]", "Aligns the map's counter."},
    {"FPOS <position>", "Sets the write position in the current OUTPUT file."},
    {"OUTPUT <file name> [, <mode>]",
     "Sends the following bytes into a file; mode T empties it, R overwrites from the start, A appends."},
    {"EXECUTE <file path>", "Runs the file with the application configured for it."},
    {"INCLUDE <file name>", "Assembles the lines of another source file here."},
    {"DEFPAGE", "This instruction is not yet supported!"},
    {"PAGE", "This instruction is not yet supported!"},
    {"CODE", "This instruction is not yet supported!"},
    {"SIZE <minimum file size>", "Pads the current OUTPUT file with zero bytes up to the size."},
    {"UNDEFINE <identifier> | *", "Removes a DEFINE, or all of them with *. Same as UNDEF."},
    {"END", "Ends the source: the rows after it are not assembled."},
    {"<macro name> [<parameter list>]", "Assembles the body of a macro with the arguments given."},
    {"<structure name> [<replace values>]", "Stores the data of a structure, with values replacing its defaults."},
    {"BLOCKSTART <start address>", "Sets the start address of the data block being edited."},
};

// Indexed directly by the id that findmnemonic returns, in the same way as directivehelp. Row 0 is
// empty because id 0 means the word is not a mnemonic. The row order must follow the mnemonic
// numbering, and the bound in the two instruction accessors must grow with the table.
const Thelp instructionhelp[71] = {
    {"", ""},
    {"LD <destination>,<source>", "Loads the destination with the source."},
    {"PUSH <register pair>", "Puts the register pair on the stack."},
    {"POP <register pair>", "Takes the register pair from the stack."},
    {"NOP", "Does nothing for four T-states."},
    {"EX <register pair>,<register pair>", "Exchanges DE and HL, AF and AF', or (SP) and HL/IX/IY."},
    {"DJNZ <address>", "Decreases B and jumps to address if B<>0."},
    {"JR [<condition>,]<address>", "Jumps relative to the address (-126..+129 bytes), if the condition is met."},
    {"ADD <destination>,<source>", "Adds the source to A, HL, IX or IY."},
    {"INC <register>", "Increases the register or memory byte by 1."},
    {"DEC <register>", "Decreases the register or memory byte by 1."},
    {"RLCA", "Rotates A left; bit 7 goes to the carry and to bit 0."},
    {"RRCA", "Rotates A right; bit 0 goes to the carry and to bit 7."},
    {"RLA", "Rotates A left through the carry."},
    {"RRA", "Rotates A right through the carry."},
    {"DAA", "Adjusts A to binary-coded decimal after an addition or subtraction."},
    {"CPL", "Inverts every bit of A."},
    {"SCF", "Sets the carry flag."},
    {"CCF", "Inverts the carry flag."},
    {"HALT", "Waits for the next interrupt."},
    {"ADC <destination>,<source>", "Adds the source and the carry to A or HL."},
    {"SUB <source>", "Subtracts the source from A."},
    {"SBC <destination>,<source>", "Subtracts the source and the carry from A or HL."},
    {"AND <source>", "Bitwise and of A with the source."},
    {"XOR <source>", "Bitwise exclusive or of A with the source."},
    {"OR <source>", "Bitwise or of A with the source."},
    {"CP <source>", "Compares A with the source and sets the flags."},
    {"RET [<condition>]", "Returns from a subroutine, if the condition is met."},
    {"EXX", "Exchanges BC, DE and HL with their alternative registers."},
    {"EXA", "Exchanges AF with AF'."},
    {"JP [<condition>,]<address>", "Jumps to the address, if the condition is met."},
    {"OUT (<port>),<register>", "Writes a register to an output port."},
    {"IN <register>,(<port>)", "Reads a register from an input port."},
    {"DI", "Disables maskable interrupts."},
    {"EI", "Enables maskable interrupts after the next instruction."},
    {"CALL [<condition>,]<address>", "Calls the subroutine at the address, if the condition is met."},
    {"RST <address>", "Calls one of the restart addresses 0, 8, 10h ... 38h."},
    {"RLC <register>", "Rotates left; bit 7 goes to the carry and to bit 0."},
    {"RRC <register>", "Rotates right; bit 0 goes to the carry and to bit 7."},
    {"RL <register>", "Rotates left through the carry."},
    {"RR <register>", "Rotates right through the carry."},
    {"SLA <register>", "Shifts left; bit 0 becomes 0."},
    {"SRA <register>", "Shifts right; bit 7 stays."},
    {"SLL <register>", "Shifts left; bit 0 becomes 1 (undocumented). Same as SLI."},
    {"SRL <register>", "Shifts right; bit 7 becomes 0."},
    {"BIT <bit>,<register>", "Tests a bit of the register and sets the zero flag."},
    {"RES <bit>,<register>", "Clears a bit of the register."},
    {"SET <bit>,<register>", "Sets a bit of the register."},
    {"NEG", "Negates A."},
    {"RETN", "Returns from a non-maskable interrupt."},
    {"RETI", "Returns from an interrupt."},
    {"IM <mode>", "Sets the interrupt mode 0, 1 or 2."},
    {"RRD", "Rotates a digit right between A and (HL)."},
    {"RLD", "Rotates a digit left between A and (HL)."},
    {"LDI", "Copies (HL) to (DE), increases HL and DE, decreases BC."},
    {"LDD", "Copies (HL) to (DE), decreases HL, DE and BC."},
    {"LDIR", "Repeats LDI until BC is 0."},
    {"LDDR", "Repeats LDD until BC is 0."},
    {"CPI", "Compares A with (HL), increases HL, decreases BC."},
    {"CPD", "Compares A with (HL), decreases HL and BC."},
    {"CPIR", "Repeats CPI until A=(HL) or BC is 0."},
    {"CPDR", "Repeats CPD until A=(HL) or BC is 0."},
    {"INI", "Reads port C into (HL), increases HL, decreases B."},
    {"IND", "Reads port C into (HL), decreases HL and B."},
    {"INIR", "Repeats INI until B is 0."},
    {"INDR", "Repeats IND until B is 0."},
    {"OUTI", "Writes (HL) to port C, increases HL, decreases B."},
    {"OUTD", "Writes (HL) to port C, decreases HL and B."},
    {"OTIR", "Repeats OUTI until B is 0."},
    {"OTDR", "Repeats OUTD until B is 0."},
    {"DEFB %d", "DEFB %xh"},
};

} // namespace

// The id is checked against the table, so an id outside 0..95 (the 96 rows of directivehelp) gives
// an empty string instead of reading past the array.
std::string directivesyntax(int id) { return id >= 0 && id <= 95 ? directivehelp[id].syntax : ""; }
// Uses the same bound as directivesyntax, so both texts of a valid id come from the same row.
std::string directivedescription(int id) { return id >= 0 && id <= 95 ? directivehelp[id].description : ""; }
// 70 is the last index of the 71 rows of instructionhelp. Any other id gives an empty string.
std::string instructionsyntax(int id) { return id >= 0 && id <= 70 ? instructionhelp[id].syntax : ""; }
// Uses the same bound as instructionsyntax, so syntax and description always come from the same
// row.
std::string instructiondescription(int id) { return id >= 0 && id <= 70 ? instructionhelp[id].description : ""; }

// Finds help for the keyword at the start of a source line. Leading repeat prefixes are skipped,
// then the first word is looked up as a directive and then as a mnemonic. A line that had a prefix
// before an unrecognised word gets the repeater's help. The result is the syntax, a NUL byte, then
// the description, so a caller splits it at the first '\0'. On false, help is left untouched.
bool getkeywordhelp(const std::string& line, std::string& help)
{
    std::string rest = trimleft(line);
    // Set once any repeat prefix has been stripped. It is used only as the last fallback.
    bool repeater = false;
    std::string count;
    // parselinerepeater fills this with the offset just past the prefix it recognised.
    int32_t end = 0;
    Tdirectiveid kind = di_none;
    // Loops so that every leading prefix is removed before the keyword is read. count and kind are
    // filled but not used here.
    while (parselinerepeater(rest, count, end, kind)) {
        // The remainder is left-trimmed again so that the next parse, or the mnemonic split,
        // starts at text.
        rest = trimleft(rest.substr(static_cast<size_t>(end)));
        repeater = true;
    }
    std::string keyword, operands;
    // Only the keyword is used; the operands are discarded.
    splitmnemonic(trim(rest), keyword, operands);
    // Directives are tried before mnemonics, so a word known to both gets the directive help. An
    // unknown word gives id 0, which the if treats as false.
    if (const uint8_t id = finddirective(keyword)) {
        // Appending a char to std::string adds a literal NUL byte, keeping both texts in one
        // string. For ORG the help is ORG <address>, a NUL, then "Sets the address at which the
        // following code is assembled."
        help = directivesyntax(id) + '\0' + directivedescription(id);
        return true;
    }
    // A mnemonic id of 0 means not found, which matches the empty row 0 of instructionhelp.
    if (const int32_t id = findmnemonic(keyword)) {
        help = instructionsyntax(id) + '\0' + instructiondescription(id);
        return true;
    }
    // Reached only when a prefix was stripped and the word after it is neither a directive nor a
    // mnemonic.
    if (repeater) {
        // The text starts as a std::string so that + '\0' appends a NUL character; on a bare
        // literal, + would be pointer arithmetic. The \r inside the description splits the shown
        // text into two lines.
        help = std::string("[ <repeat count> ] <commands>") + '\0' +
               "Repeats the commands <repeat count> times. May also be written\rin the form .<repeat count> or "
               "DUP <repeat count>: <commands>: EDUP.";
        return true;
    }
    // help is not assigned on this path, so the caller's previous text survives.
    return false;
}

// Packs a value into two characters, low byte first: 0x1234 gives the character 0x34 and then
// 0x12. Only the low 16 bits are kept, so 0x12345 gives the same text as 0x2345.
void wordtostring(int32_t value, std::string& text)
{
    text.clear();
    // A negative value gives an empty text, which stringtoword maps back to -1.
    if (value < 0)
        return;
    text += static_cast<char>(value & 0xFF);
    text += static_cast<char>((value >> 8) & 0xFF);
}

int32_t stringtoword(const std::string& text)
{
    // Only a text of exactly two characters is a word. Any other length, including empty, gives
    // -1, which is also what an empty text from a negative wordtostring input returns.
    if (text.size() != 2)
        return -1;
    // Each char is cast to uint8_t before shifting, so a byte of 0x80 or above does not
    // sign-extend. The result lies in 0..65535 and undoes wordtostring for values in that range.
    return static_cast<uint8_t>(text[0]) | (static_cast<uint8_t>(text[1]) << 8);
}
