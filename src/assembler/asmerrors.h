// The assembler's error codes: one numbered list for the encoder, the
// statement level and every directive, with the message text of each code.
// The numbers are those the messages have always carried; 0 is success.
#pragma once

#include <cstdint>
#include <string>

enum Tasmerror : uint8_t {
    ae_ok = 0,
    // The instruction encoder.
    ae_relativejump = 1,
    ae_syntax = 2,
    ae_unknowncommand = 3,
    ae_byterange = 4,
    ae_wordrange = 5,
    ae_24bitrange = 6,
    ae_32bitrange = 7,
    ae_displacementrange = 8,
    ae_invalidnumber = 9,
    ae_labelnotfound = 10,
    ae_missinglabel = 11,
    ae_missingnumber = 12,
    ae_missingbracket = 13,
    ae_illegalindex = 14,
    ae_toomanyparameters = 15,
    ae_invalidparameters = 16,
    ae_conditionexpected = 17,
    ae_calculation = 18,
    // The directives (26 to 28 belong to the encoder again).
    ae_sequence = 19,
    ae_assertion = 20, // the text is the assertion's own
    ae_invalidlabel = 21,
    ae_endmodulewithoutmodule = 22,
    ae_macrowithoutend = 23,
    ae_endmacrowithoutmacro = 24,
    ae_internal = 25,
    ae_restart = 26,
    ae_interruptmode = 27,
    ae_bitnumber = 28,
    ae_missingloopstart = 29,
    ae_missingloopend = 30,
    ae_nestedmacro = 31,
    ae_recursion = 32,
    ae_duplicatemacro = 33,
    ae_greedynotlast = 34,
    ae_missingdefault = 35,
    ae_invalidmacroparameters = 36,
    ae_missingendif = 37,
    ae_missingif = 38,
    ae_missingidentifier = 39,
    ae_replacesplits = 40,
    ae_parameterwithoutmacro = 41,
    ae_filenotfound = 42,
    ae_fileempty = 43,
    ae_filetoobig = 44,
    ae_invalidoffset = 45,
    ae_invalidlength = 46,
    ae_endstructwithoutstruct = 47,
    ae_structwithoutend = 48,
    ae_duplicatestruct = 49,
    ae_structillegal = 50,
    ae_fieldwithoutstruct = 51,
    ae_defaulttoolong = 52,
    ae_duplicatelabel = 53,
    ae_dephasewithoutphase = 54,
    ae_endmapwithoutmap = 55,
    ae_missingmap = 56,
    ae_hobetaerror = 57,
    ae_filereaderror = 58,
    ae_filewriteerror = 59,
    ae_nooutputfile = 60,
    ae_unknownidentifier = 61,
    ae_blockediting = 62,
    ae_duplicateblockstart = 63,
    ae_notsupported = 64,
    ae_toomanyloopsteps = 65,
    ae_notafile = 66, // a device, a pipe or a folder named where a file's bytes are read
    ae_linetoolong = 67, // a row longer than maxlinelength
    ae_toomanyopen = 68, // more open IF, loop, MODULE, OUTPUT, PHASE and MAP entries than the stack takes
    ae_toomanydefinitions = 69, // more DEFINE, MACRO and STRUCT entries (macro parameters included) than the list takes
    ae_unheldname = 70, // a file name holding "?", which stands for a character the source's text could not hold
    ae_count
};

// What a directive handler answers for a statement that is none of its
// directives: the statement level then encodes it as an instruction, and
// the encoder reports the same code when it is none either.
inline constexpr Tasmerror ae_nodirective = ae_unknowncommand;

// The message text of a code; empty for 0, for ASSERT (whose text is the
// assertion's own) and for a number outside the list.
std::string assemblermessage(Tasmerror code);

// The assembler's warnings: told in the message list like errors, in the
// last pass, they leave the run's result alone.
enum Tasmwarning : uint8_t {
    aw_labelvalue = 0,   // a label ended the last pass with another value than the pass before
    aw_addresswrap = 1,  // a statement's bytes ran past FFFFh, the address wrapped to 0000h
    aw_count
};

// The text of a warning, "%s" and "%d" standing for its values in order:
// the label, its value in the last pass and in the pass before; the line.
std::string assemblerwarning(Tasmwarning code);

// The messages of a run beside the error codes: the line every error is told
// in, the run's own errors and questions. "%s" and "%d" stand for their
// values in order.
enum Tasmrunmessage : uint8_t {
    am_statementerror = 0,     // line, statement, the error code's text
    am_assertion = 1,          // line, statement, the assertion's text
    am_labelnotfound = 2,      // the label
    am_invalidlabel = 3,       // the label, line
    am_labelbeforeend = 4,     // line
    am_duplicatelabelname = 5, // the label, line
    am_duplicatelabel = 6,     // line
    am_relativejump = 7,       // line
    am_replacejumps = 8,       // the question whether to make too far jumps absolute
    am_incompletemacros = 9,
    am_incompleteloops = 10,
    am_toomanystatements = 11, // line, the bound
    am_toomanyreplaced = 12,   // line, the bound
    am_interrupted = 13,
    am_outputnotsaved = 14,    // the file, why (writeerrortext)
    am_romlabelserror = 15,    // the file, line
    am_unheldname = 16,        // line, statement, the statement's text (its file name holds "?")
    am_count
};

// The text of a run message; never null.
const char* assemblerrunmessage(Tasmrunmessage code);

