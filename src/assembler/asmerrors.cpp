// The message texts of the assembler's error codes, in code order.
#include "assembler/asmerrors.h"

#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view messages[] = {
    /*0*/ "",
    /*1*/ "Illegal relativ jump!",
    /*2*/ "Syntax error!",
    /*3*/ "Unknown command or syntax error!",
    /*4*/ "Invalid number range (must be in the range -128..255)!",
    /*5*/ "Invalid number range (must be in the range -32768..65535)!",
    /*6*/ "Invalid number range (must be in the range 0..FFFFFFh)!",
    /*7*/ "Invalid number range (must be in the range 0..FFFFFFFFh)!",
    /*8*/ "Invalid number range (must be in the range -128..127)!",
    /*9*/ "Invalid number!",
    /*10*/ "Label not found!",
    /*11*/ "Missing label!",
    /*12*/ "Missing numeric parameter!",
    /*13*/ "Missing bracket!",
    /*14*/ "Illegal usage of IX or IY!",
    /*15*/ "Too many parameters!",
    /*16*/ "Invalid parameters!",
    /*17*/ "Condition expected!",
    /*18*/ "Calculation error!",
    /*19*/ "Error in sequence!",
    /*20*/ "",
    /*21*/ "Invalid label name!",
    /*22*/ "ENDMODULE without MODULE!",
    /*23*/ "MACRO without ENDMACRO!",
    /*24*/ "ENDMACRO without MACRO!",
    /*25*/ "Internal error!",
    /*26*/ "Illegal restart value!",
    /*27*/ "Illegal IM value (0,1 or 2 expected)!",
    /*28*/ "Illegal bit value (0..7 expected)!",
    /*29*/ "Missing loop start (while/repeat)!",
    /*30*/ "Missing loop end (endwhile/endrepeat)!",
    /*31*/ "Nested macros not allowed!",
    /*32*/ "Recursion not allowed!",
    /*33*/ "Duplicate macro!",
    /*34*/ "Only last parameter can be greedy (+)!",
    /*35*/ "Missing default value!",
    /*36*/ "Invalid macro parameters!",
    /*37*/ "Missing ENDIF!",
    /*38*/ "Missing IF statement!",
    /*39*/ "Missing identifier!",
    /*40*/ "Replace must not replace one command by two or more commands!",
    /*41*/ "Macro parameter used without macro!",
    /*42*/ "File not found in file dropbox or on disk!",
    /*43*/ "File must not be empty!",
    /*44*/ "File too big!",
    /*45*/ "Invalid offset!",
    /*46*/ "Invalid length!",
    /*47*/ "ENDSTRUCT without STRUCT!",
    /*48*/ "STRUCT without ENDSTRUCT!",
    /*49*/ "Duplicate structure!",
    /*50*/ "Illegal instruction within STRUCT!",
    /*51*/ "Struct definition without struct!",
    /*52*/ "Default value too long!",
    /*53*/ "Duplicate label!",
    /*54*/ "DEPHASE without PHASE!",
    /*55*/ "ENDMAP without MAP!",
    /*56*/ "Missing MAP definition!",
    /*57*/ "Hobeta file error!",
    /*58*/ "File read error!",
    /*59*/ "File write error!",
    /*60*/ "No output file!",
    /*61*/ "Unknown identifier!",
    /*62*/ "Illegal command for data block editing!",
    /*63*/ "Duplicate BLOCKSTART instruction (only one allowed)!",
    /*64*/ "Instruction is not yet supported!",
    /*65*/ "Too many loop steps!",
    /*66*/ "File cannot be read as a file (a device, pipe or folder)!",
    /*67*/ "Line too long (a row holds at most 1,048,576 characters)!",
    /*68*/ "Too many open IF, loop, MODULE, OUTPUT, PHASE or MAP statements (at most 256)!",
    /*69*/ "Too many DEFINE, MACRO and STRUCT definitions (at most 1,048,576 with macro parameters)!",
    /*70*/ "File name holds \"?\", a character the source text could not hold: no file of that name is read or written!",
};
static_assert(std::size(messages) == ae_count, "one text per error code");

constexpr std::string_view warnings[] = {
    /*0*/ "Warning: label \"%s\" has another value in the last pass (%s) than in the pass before (%s)!",
    /*1*/ "Warning in line %d: the address runs past FFFFh and wraps to 0000h!",
};
static_assert(std::size(warnings) == aw_count, "one text per warning code");

constexpr const char* runmessages[] = {
    /*0*/ "Error in line %d, statement %d: %s",
    /*1*/ "ASSERT (line %d, statement %d): %s",
    /*2*/ "Label \"%s\" not found!",
    /*3*/ "Invalid label \"%s\" in line %d !",
    /*4*/ "No label before ENDMACRO, ENDSTRUCT, ENDREPEAT and ENDWHILE allowed in line %d !",
    /*5*/ "Duplicate label \"%s\" in line %d !",
    /*6*/ "Duplicate label in line %d !",
    /*7*/ "Too far relative jump in line %d !",
    /*8*/ ("There are one or more illegal relative jumps (JR/DJNZ)\rin the editor. "
           "Do you want to replace them by absolute jumps?"),
    /*9*/ "There are incompleted macros!",
    /*10*/ "There are incompleted loops!",
    /*11*/ "Assembling stopped in line %d: a pass took more than %d statements!",
    /*12*/ "Assembling stopped in line %d: DEFINE replacements took more than %d characters in one pass!",
    /*13*/ "Assembling interrupted by user!",
    /*14*/ "Cannot save output file \"%s\" (%s)!",
    /*15*/ "Error in ROM labels file\r%s\rin line %d!",
    /*16*/ "Error in line %d, statement %d: %s: the file name holds \"?\", a character the source text could not hold; no file of that name is read or written!",
};
static_assert(std::size(runmessages) == am_count, "one text per run message");

} // namespace

std::string assemblermessage(Tasmerror code)
{
    return code < ae_count ? std::string(messages[code]) : std::string();
}

std::string assemblerwarning(Tasmwarning code)
{
    return code < aw_count ? std::string(warnings[code]) : std::string();
}

const char* assemblerrunmessage(Tasmrunmessage code)
{
    return code < am_count ? runmessages[code] : "";
}
