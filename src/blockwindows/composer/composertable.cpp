// The composer's constant tables: block descriptors, parameter kinds,
// open-dialog filters, tab pages and lookup lists, with their lookups, and
// the process-wide list of recently composed block types.
#include "blockwindows/composer/composertable.h"

#include "common/utility.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"
#include "model/disks/mgtimage.h"

#include <algorithm>

// ---------------------------------------------------------------- parameter kinds

const std::array<parametertype, parametertypecount> parametertypes = {{
    {"", ""},
    {"NAME", ""},
    {"IDENTNAME", ""},
    {"DSKNAME", ""},
    {"ADR", "0"},
    {"WORD", "0"},
    {"QUAD", "0"},
    {"TRIPLE", "0"},
    {"VAR#", "A()"},
    {"VAR$", "A$()"},
    {"LINE", "0"},
    {"BYTE", "0"},
    {"READ", ""},
    {"DATAWORD", "0"},
    {"DATATRIPLE", "0"},
    {"DATAQUAD", "0"},
    {"PAUSE", ""},
    {"HEADTYPE", "3"},
    {"FINALBITS", "8"},
    {"BIT", "0"},
    {"XORBIT", "1"},
    {"DATAENDIANESS", "1"},
    {"BITPLAYING", "1"},
    {"ARCHIVECLASS", "0"},
    {"HARDWARETYPE", "0"},
    {"HARDWAREID", "0"},
    {"RUNABILITY", "1"},
    {"POLARITY", "0"},
    {"VIDEOSYNC", "0"},
    {"YESNO", "0"},
    {"COLOUR", "0"},
    {"TEXT", ""},
    {"TEXTBLOCK", ""},
    {"ASCIIBLOCK", ""},
    {"BLOCK", "0001"},
    {"SEQUENCE255", "1"},
    {"SEQUENCE256", "1"},
    {"INTFREQ", "0"},
    {"SCREENREFRESH", "1"},
    {"POKES", ""},
    {"POKEBYTE", ""},
    {"RAMPAGE", ""},
    {"BETABASIC", "0"},
    {"DSKATTR", "..."},
    {"FIXEDVALUE", ""},
    {"FIXEDCHARSIZE", "8"},
    {"XCHARS", "1"},
    {"YCHARS", "1"},
    {"DSKIMAGEFORMAT", "0"},
    {"TRDNAME", ""},
    {"TRDHEADTYPE", ""},
    {"TRDEXTENT", "0"},
    {"OPTWORD", ""},
    {"SIGNALLEVEL", "0"},
    {"PULSESEQUENCE", ""},
    {"PULSESEQUENCE255", ""},
    {"INTDIV3500", "0"},
    {"PULSESYMBOL", ""},
    {"PILOTSYMBOLSEQ", ""},
    {"DATASYMBOL", ""},
    {"DATASYMBOLSEQ", "{0 total symbols}"},
    {"MGTNAME", ""},
    {"MGTATTR", ".."},
    {"MGTFILETYPE", "4"},
    {"IMODE", "1"},
    {"Z80SNA", ""},
    {"MGTDIR", ""},
    {"ULAPALETTE", ""},
    {"ULABYTES", "64"},
    {"MCODETYPE", "0"},
}};

// Linear search over the keywords, compared with sametext. It returns the index, which is the
// parameter type code, of the first match, or -1 for an unknown keyword.
int findparametertype(std::string_view keyword)
{
    for (int code = 0; code < parametertypecount; ++code)
        if (sametext(parametertypes[size_t(code)].keyword, keyword))
            return code;
    return -1;
}

// ---------------------------------------------------------------- block descriptors

namespace {

// Tab pages by their bit.
constexpr uint16_t tb_basic = 1 << 1, tb_tzx = 1 << 2, tb_tap = 1 << 3, tb_pzx = 1 << 4,
                   tb_csw = 1 << 5, tb_disks = 1 << 6, tb_dsk = 1 << 7, tb_trd = 1 << 8,
                   tb_scl = 1 << 9, tb_mgt = 1 << 10, tb_datablocks = 1 << 11, tb_info = 1 << 12,
                   tb_graphics = 1 << 13, tb_deprecated = 1 << 14, tb_snapshots = 1 << 15;
// Bit n selects composertabs[n], so tb_basic (bit 1) is the BASIC page. Bit 0, the recent page, is
// never set, because that page is built from the recent list.
constexpr uint16_t tb_tape = tb_tzx | tb_tap;
// TRD and SCL pages always list the same header rows.
constexpr uint16_t tb_trdscl = tb_trd | tb_scl;
// Pages that take the plain data rows (DATAROW) in the tape and disk sections as well as the
// datablocks page.
constexpr uint16_t tb_datatabs = tb_tzx | tb_tap | tb_dsk | tb_trd | tb_scl | tb_mgt | tb_datablocks;
// As tb_datatabs but without the tape pages. The extended data rows use it.
constexpr uint16_t tb_diskdata = tb_dsk | tb_trd | tb_scl | tb_mgt | tb_datablocks;

// Short names for the memory-editor column: m0 hides the byte editor, m2 uses bem_unchanged.
constexpr uint8_t m0 = bem_hidden, m2 = bem_unchanged;
// Action-flag values for the descriptors' action column. Zero there means add and insert, as
// effectiveactionflags shows.
constexpr uint8_t connectonly = caf_connect, addfirstonly = caf_addfirst;

// The ten disk-format templates: geometry shown, not edited.
#define DSKFORMAT "image file format:DSKIMAGEFORMAT:0|"
// Builds ten read-only FIXEDVALUE fields by stringizing each argument: GEOMETRY(1, 40, ...)
// expands to "sides:FIXEDVALUE:1|tracks per side:FIXEDVALUE:40|..." up to "max directory entries".
// DSKFORMAT ends in '|' so that it can be pasted directly before it.
#define GEOMETRY(s, t, n, z, b, c, r, rt, d, e)                                                    \
    "sides:FIXEDVALUE:" #s "|tracks per side:FIXEDVALUE:" #t "|sectors per track:FIXEDVALUE:" #n \
    "|sector size:FIXEDVALUE:" #z "|block size:FIXEDVALUE:" #b "|block count:FIXEDVALUE:" #c     \
    "|reserved size:FIXEDVALUE:" #r "|reserved tracks:FIXEDVALUE:" #rt                           \
    "|directory size:FIXEDVALUE:" #d "|max directory entries:FIXEDVALUE:" #e

// The ROM's tape timings as the defaults of the turbo, pure-data and PZX rows.
#define ROMTEXT(timing) TAMSEL_NUMBERTEXT(TAMSEL_ROM##timing)

// A data row with the template "data length:DATAWORD|pause in ms:PAUSE", group 0, filter 1, file
// actions fal_all, default actions, no LF stripping and bem_unchanged. Only the type, name and tab
// pages vary.
#define DATAROW(type, name, tabs) \
    {type, name, "data length:DATAWORD|pause in ms:PAUSE", 0, 1, fal_all, tabs, 0, 0, m2}

}  // namespace

// blocktype, name, template, group size, filter, file action limit, tabs,
// actions, LF stripping, memory-editor mode
const std::array<blockdescriptortype, blockdescriptorcount> blockdescriptors = {{
    /* 0 */ {tapeprogramheader, "program header",
             "program name:NAME|program length:ADR|variables length:ADR|pause in ms:PAUSE", 0, 0,
             fal_openonly, tb_tape, 0, 0, m2},
    /* 1 */ {tapeprogramlineheader, "program autostart header",
             "program name:NAME|program length:ADR|variables length:ADR|autostart line:LINE|pause in ms:PAUSE",
             0, 0, fal_openonly, tb_tape, 0, 0, m2},
    /* 2 */ {tapenumheader, "numeric array header",
             "data name:NAME|variable name:VAR#|data length:ADR|pause in ms:PAUSE", 0, 0, fal_openonly,
             tb_tape, 0, 0, m2},
    /* 3 */ {tapealphaheader, "alphanumeric array header",
             "data name:NAME|variable name:VAR$|data length:ADR|pause in ms:PAUSE", 0, 0, fal_openonly,
             tb_tape, 0, 0, m2},
    /* 4 */ {tapebyteheader, "byte header",
             "code name:NAME|start address:ADR|code length:ADR|pause in ms:PAUSE", 0, 0, fal_openonly,
             tb_tape, 0, 0, m2},
    /* 5 */ {tapescreensheader, "screen header", "header name:NAME|pause in ms:PAUSE", 0, 0, fal_openonly,
             tb_tape, 0, 0, m2},
    /* 6 */ {tapecustomheader, "custom header",
             "header name:NAME|header type:HEADTYPE|data length:ADR|parameter 1:ADR|parameter 2:ADR|pause in ms:PAUSE",
             0, 0, fal_openonly, tb_tape, 0, 0, m2},
    /* 7 */ {tapebrokenheader, "broken header",
             "header name:NAME|header type:HEADTYPE|data length:ADR|parameter 1:ADR|parameter 2:ADR|parity byte:BYTE|pause in ms:PAUSE",
             0, 0, fal_openonly, tb_tape, 0, 0, m2},
    /* 8 */ {dskprogramheader, "program header",
             "program name:DSKNAME|program length:ADR|variables length:ADR|file attributes:DSKATTR", 0, 0,
             fal_openonly, tb_dsk, 0, 0, m2},
    /* 9 */ {dskprogramlineheader, "program autostart header",
             "program name:DSKNAME|program length:ADR|variables length:ADR|autostart line:LINE|file attributes:DSKATTR",
             0, 0, fal_openonly, tb_dsk, 0, 0, m2},
    /* 10 */ {dsknumheader, "numeric array header",
              "data name:DSKNAME|variable name:VAR#|data length:ADR|file attributes:DSKATTR", 0, 0,
              fal_openonly, tb_dsk, 0, 0, m2},
    /* 11 */ {dskalphaheader, "alphanumeric array header",
              "data name:DSKNAME|variable name:VAR$|data length:ADR|file attributes:DSKATTR", 0, 0,
              fal_openonly, tb_dsk, 0, 0, m2},
    /* 12 */ {dskbyteheader, "byte header",
              "code name:DSKNAME|start address:ADR|code length:ADR|file attributes:DSKATTR", 0, 0,
              fal_openonly, tb_dsk, 0, 0, m2},
    /* 13 */ {dskscreensheader, "screen header", "header name:DSKNAME|file attributes:DSKATTR", 0, 0,
              fal_openonly, tb_dsk, 0, 0, m2},
    /* 14 */ {dskcustomheader, "custom header",
              "header name:DSKNAME|header type:HEADTYPE|data length:ADR|parameter 1:ADR|parameter 2:ADR|file attributes:DSKATTR",
              0, 0, fal_openonly, tb_dsk, 0, 0, m2},
    /* 15 */ {dskbrokenheader, "broken header",
              "header name:DSKNAME|header type:HEADTYPE|data length:ADR|parameter 1:ADR|parameter 2:ADR|parity byte:BYTE|file attributes:DSKATTR",
              0, 0, fal_openonly, tb_dsk, 0, 0, m2},
    /* 16 */ {dskheaderless, "headerless header", "header name:DSKNAME|file attributes:DSKATTR", 0, 0,
              fal_openonly, tb_dsk, 0, 0, m2},
    /* 17 */ {trdprogramheader, "program header",
              "program name:TRDNAME|program length:ADR|variables length:ADR", 0, 0, fal_openonly, tb_trdscl,
              0, 0, m2},
    /* 18 */ {trdprogramlineheader, "program autostart header",
              "program name:TRDNAME|program length:ADR|variables length:ADR|autostart line:LINE", 0, 0,
              fal_openonly, tb_trdscl, 0, 0, m2},
    /* 19 */ {trdnumheader, "numeric array header", "data name:TRDNAME|variable name:VAR#|data length:ADR", 0,
              0, fal_openonly, tb_trdscl, 0, 0, m2},
    /* 20 */ {trdalphaheader, "alphanumeric array header",
              "data name:TRDNAME|variable name:VAR$|data length:ADR", 0, 0, fal_openonly, tb_trdscl, 0, 0, m2},
    /* 21 */ {trdbyteheader, "byte header", "code name:TRDNAME|start address:ADR|code length:ADR", 0, 0,
              fal_openonly, tb_trdscl, 0, 0, m2},
    /* 22 */ {trdscreensheader, "screen header", "header name:TRDNAME", 0, 0, fal_openonly, tb_trdscl, 0, 0,
              m2},
    /* 23 */ {trdcustomheader, "custom header",
              "header name:TRDNAME|header type:TRDHEADTYPE:\"C\"|data length:ADR|parameter 1:ADR|parameter 2 (optional):OPTWORD",
              0, 0, fal_openonly, tb_trdscl, 0, 0, m2},
    /* 24 */ {trdprintheader, "print header", "header name:TRDNAME|extent:TRDEXTENT:-1|data length:QUAD", 0, 0,
              fal_openonly, tb_trdscl, 0, 0, m2},
    /* 25 */ {mgtprogramheader, "program header",
              "program name:MGTNAME|program length:ADR|variables length:ADR|file attributes:MGTATTR|memory address:ADR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 26 */ {mgtprogramlineheader, "program autostart header",
              "program name:MGTNAME|program length:ADR|variables length:ADR|autostart line:LINE|file attributes:MGTATTR|memory address:ADR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 27 */ {mgtnumheader, "numeric array header",
              "data name:MGTNAME|variable name:VAR#|data length:ADR|file attributes:MGTATTR|memory address:ADR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 28 */ {mgtalphaheader, "alphanumeric array header",
              "data name:MGTNAME|variable name:VAR$|data length:ADR|file attributes:MGTATTR|memory address:ADR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 29 */ {mgtbyteheader, "byte header",
              "code name:MGTNAME|start address:ADR|code length:ADR|file attributes:MGTATTR|directory:MGTDIR", 0,
              0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 30 */ {mgtbyteautostartheader, "byte autostart header",
              "code name:MGTNAME|start address:ADR|code length:ADR|file attributes:MGTATTR|autorun address:ADR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 31 */ {mgtscreensheader, "screen header", "header name:MGTNAME|file attributes:MGTATTR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 32 */ {mgtscreensautostartheader, "screen autostart header",
              "header name:MGTNAME|file attributes:MGTATTR|autorun address:ADR|directory:MGTDIR", 0, 0,
              fal_openonly, tb_mgt, 0, 0, m2},
    /* 33 */ {mgtcustomheader, "custom header",
              "header name:MGTNAME|file type:MGTFILETYPE|header type:HEADTYPE|data length:ADR|parameter 1:ADR|parameter 2:ADR|parameter 3:ADR|file attributes:MGTATTR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 34 */ {mgtopentypeheader, "opentype header",
              "header name:MGTNAME|data length:TRIPLE|file attributes:MGTATTR|directory:MGTDIR", 0, 0,
              fal_openonly, tb_mgt, 0, 0, m2},
    /* 35 */ {mgtexecuteheader, "execute header", "header name:MGTNAME|file attributes:MGTATTR|directory:MGTDIR",
              0, 0, fal_openonly, tb_mgt, 0, 0, m2},
    /* 36 */ {mgtcreateheader, "UNIDOS create header",
              "header name:MGTNAME|data length:WORD|file attributes:MGTATTR|directory:MGTDIR", 0, 0,
              fal_openonly, tb_mgt, 0, 0, m2},
    /* 37 */ {mgtunidossubdir, "UNIDOS sub directory",
              "header name:MGTNAME|capacity:BYTE|file attributes:MGTATTR|directory:MGTDIR", 0, 0, fal_openonly,
              tb_mgt, 0, 0, m2},
    /* 38 */ {mgt48ksnapshotheader, "48k snapshot",
              "header name:MGTNAME|file attributes:MGTATTR|read from snapshot:Z80SNA|directory:MGTDIR", 0, 0,
              fal_openonly, tb_mgt, 0, 0, m2},
    /* 39 */ {mgt128ksnapshotheader, "128k snapshot",
              "header name:MGTNAME|file attributes:MGTATTR|read from snapshot:Z80SNA|directory:MGTDIR", 0, 0,
              fal_openonly, tb_mgt, 0, 0, m2},
    /* 40 */ {reg1info, "register values",
              "a register:BYTE|f register:BYTE|bc register:WORD|de register:WORD|hl register:WORD|"
              "a\xB4 register:BYTE|f\xB4 register:BYTE|bc\xB4 register:WORD|de\xB4 register:WORD|"
              "hl\xB4 register:WORD|i register:BYTE|r register:BYTE|ix register:WORD|iy register:WORD|"
              "sp register:WORD|pc register:WORD|interrupt mode:IMODE|iff1:BIT|iff2:BIT",
              0, 0, fal_all, tb_snapshots, 0, 0, m0},
    /* 41 */ {out7ffdinfo, "7FFDh register value", "OUT 7FFDh value:BYTE", 0, 0, fal_all, tb_snapshots, 0, 0, m0},
    /* 42 */ DATAROW(standardblock, "standard data", tb_datatabs),
    /* 43 */ {customblock, "custom data", "data length:DATAWORD|flag byte:BYTE|pause in ms:PAUSE", 0, 1, fal_all,
              tb_tape | tb_datablocks, 0, 0, m2},
    /* 44 */ {brokenblock, "broken standard data", "data length:DATAWORD|parity byte:BYTE|pause in ms:PAUSE", 0, 1,
              fal_all, tb_tape | tb_datablocks, 0, 0, m2},
    /* 45 */ {brokencustomblock, "broken custom data",
              "data length:DATAWORD|flag byte:BYTE|parity byte:BYTE|pause in ms:PAUSE", 0, 1, fal_all,
              tb_tape | tb_datablocks, 0, 0, m2},
    /* 46 */ DATAROW(fragmentblock, "fragment data", tb_datatabs),
    /* 47 */ DATAROW(programblock, "program data", tb_datatabs),
    /* 48 */ DATAROW(varsblock, "variables data", tb_datatabs),
    /* 49 */ {extendeddatablock, "extended data", "data length:DATAQUAD", 0, 1, fal_all, tb_diskdata, 0, 0, m2},
    /* 50 */ {extendedfragmentblock, "extended fragment data", "data length:DATAQUAD", 0, 1, fal_all, tb_diskdata, 0,
              0, m2},
    /* 51 */ {tzxpuredata, "pure data addition (TZX)",
              "0-bit pulse length:WORD:" ROMTEXT(ZEROPULSE) "|1-bit pulse length:WORD:" ROMTEXT(ONEPULSE)
              "|last bits:FINALBITS:8|pause in ms:WORD:1000",
              0, 0, fal_all, tb_tzx, connectonly, 0, m0},
    /* 52 */ {tzxturbodata, "turbo data addition (TZX)",
              "pilot tone pulse length:WORD:" ROMTEXT(PILOTPULSE) "|1st sync pulse length:WORD:" ROMTEXT(SYNC1PULSE)
              "|2nd sync pulse length:WORD:" ROMTEXT(SYNC2PULSE) "|0-bit pulse length:WORD:" ROMTEXT(ZEROPULSE)
              "|1-bit pulse length:WORD:" ROMTEXT(ONEPULSE) "|pilot tone pulses:WORD:" ROMTEXT(HEADERPILOTS) "|"
              "last bits:FINALBITS:8|pause in ms:WORD:1000",
              0, 0, fal_all, tb_tzx, connectonly, 0, m0},
    /* 53 */ {tzxpuretone, "pure tone (TZX)", "pulses count:WORD|T-state length:QUAD", 0, 0, fal_all, tb_tzx, 0, 0,
              m0},
    /* 54 */ {tzxgenericpulses, "sequence of pulses (TZX/PZX)", "pulse sequence:PULSESEQUENCE", 0, 0, fal_all,
              tb_tzx | tb_pzx, 0, 0, m0},
    /* 55 */ {tzxdirectrecording, "direct recording (TZX)",
              "data length:DATATRIPLE|T-states per sample:WORD:79|last bits:FINALBITS:8|pause in ms:WORD", 0, 1,
              fal_all, tb_tzx, 0, 0, m2},
    /* 56 */ {tzxgeneralizeddatablock, "generalized data (TZX)",
              "pilot/sync symbols:PULSESYMBOL|pilot/sync stream:PILOTSYMBOLSEQ|data symbols:DATASYMBOL|"
              "data stream:DATASYMBOLSEQ|pause in ms:WORD",
              0, 1, fal_all, tb_tzx, 0, 0, m2},
    /* 57 */ {tzxpilotsyncsymbols, "list of pilot/sync symbols (TZX)",
              "count of symbols:SEQUENCE256|polarity:POLARITY|pulses:PULSESEQUENCE255", 0, 0, fal_all, tb_tzx, 0, 0,
              m0},
    /* 58 */ {tzxdatasymbols, "list of data symbols (TZX)",
              "count of symbols:SEQUENCE256|polarity:POLARITY|pulses:PULSESEQUENCE255", 0, 0, fal_all, tb_tzx, 0, 0,
              m0},
    /* 59 */ {tzxpauseblock, "pause (TZX)", "delay in ms:WORD", 0, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 60 */ {tzxstopblock, "stop the tape (TZX/PZX)", "", 0, 0, fal_all, tb_tzx | tb_pzx, 0, 0, m0},
    /* 61 */ {tzxstoptape48kblock, "stop tape at 48k (TZX/PZX)", "", 0, 0, fal_all, tb_tzx | tb_pzx, 0, 0, m0},
    /* 62 */ {tzxjumpblock, "jump to block (TZX)", "block no:BLOCK", 0, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 63 */ {tzxloopstartblock, "loop start (TZX)", "loop count:WORD:1", 0, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 64 */ {tzxloopendblock, "loop end (TZX)", "", 0, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 65 */ {tzxcallblock, "call block (TZX)", "count:SEQUENCE255|block no:BLOCK", 1, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 66 */ {tzxreturnblock, "return (TZX)", "", 0, 0, fal_all, tb_tzx, 0, 0, m0},
    /* 67 */ {tzxselectionblock, "select block (TZX)", "count:SEQUENCE255|block no:BLOCK|title:TEXT", 2, 0, fal_all,
              tb_tzx, 0, 0, m0},
    /* 68 */ {tzxgroupstartblock, "group start (TZX)", "description:TEXT", 0, 0, fal_all, tb_tzx | tb_info, 0, 0, m0},
    /* 69 */ {tzxgroupendblock, "group end (TZX)", "", 0, 0, fal_all, tb_tzx | tb_info, 0, 0, m0},
    /* 70 */ {tzxtextblock, "text (TZX)", "text:TEXT", 0, 0, fal_all, tb_tzx | tb_info, 0, 0, m0},
    /* 71 */ {browsepoint, "browse point (PZX)", "description:TEXTBLOCK", 0, 0, fal_all, tb_pzx | tb_info, 0, 0, m0},
    /* 72 */ {tzxmessageblock, "message (TZX)", "text:TEXTBLOCK|display time in seconds:BYTE", 0, 0, fal_all,
              tb_tzx | tb_info, 0, 0, m0},
    /* 73 */ {tzxarchiveblock, "archive info (TZX/PZX)", "count:SEQUENCE255|class:ARCHIVECLASS|description:TEXT", 2,
              0, fal_all, tb_tzx | tb_pzx | tb_info, 0, 0, m0},
    /* 74 */ {tzxhardwareblock, "hardware info (TZX)",
              "count:SEQUENCE255|hardware type:HARDWARETYPE|hardware ID:HARDWAREID|run ability:RUNABILITY", 3, 0,
              fal_all, tb_tzx | tb_info, 0, 0, m0},
    /* 75 */ {tzxcustominfoblock, "custom info (TZX)", "data length:DATAQUAD|identification:IDENTNAME", 0, 1, fal_all,
              tb_tzx | tb_info, 0, 0, m2},
    /* 76 */ {metablock, "meta block", "data length:DATAQUAD|read from file:READ|description:TEXT", 0, 8, fal_none,
              tb_tzx | tb_datablocks, 0, 0, m2},
    /* 77 */ {cswrecordingblock, "CSW recording (TZX/CSW)",
              "data length:DATAQUAD|read from file:READ|sampling rate:TRIPLE:44100|pause in ms:PAUSE", 0, 7, fal_none,
              tb_tzx | tb_csw, 0, 0, m2},
    /* 78 */ {cswsetsignallevel, "set signal level (TZX/CSW)", "signal level:SIGNALLEVEL", 0, 0, fal_all,
              tb_tzx | tb_csw, 0, 0, m0},
    /* 79 */ {pzxpauseblock, "pause (PZX)", "delay in ms:INTDIV3500|signal level:SIGNALLEVEL", 0, 0, fal_all, tb_pzx,
              0, 0, m0},
    /* 80 */ {pzxdatablock, "data stream (PZX)",
              "data length:DATAQUAD|last bits:FINALBITS:8|extra pulses:WORD:0|bit 0 pulses:PULSESEQUENCE255:"
              ROMTEXT(ZEROPULSE) ", " ROMTEXT(ZEROPULSE) "|bit 1 pulses:PULSESEQUENCE255:" ROMTEXT(ONEPULSE) ", "
              ROMTEXT(ONEPULSE) "|initial signal level:SIGNALLEVEL:1",
              0, 1, fal_all, tb_pzx | tb_datablocks, 0, 0, m2},
    /* 81 */ {standardloader, "Standard loader",
              "loading colour:COLOUR|loader program name:IDENTNAME:loader|following program name:IDENTNAME:myprog", 0,
              0, fal_all, tb_basic | tb_tape, 0, 0, m0},
    /* 82 */ {standardscreenloader, "Std. SCREEN$ loader",
              "loading colour:COLOUR|loader program name:IDENTNAME:loader|SCREEN$ name:IDENTNAME:screen|"
              "following program name:IDENTNAME:myprog",
              0, 0, fal_all, tb_basic | tb_tape, 0, 0, m0},
    /* 83 */ {turboloader, "Turbo loader",
              "loading colour:COLOUR|loader program name:IDENTNAME:loader|following program name:IDENTNAME:myprog", 0,
              0, fal_all, tb_basic | tb_tzx, 0, 0, m0},
    /* 84 */ {turboscreenloader, "Turbo SCREEN$ loader",
              "loading colour:COLOUR|loader program name:IDENTNAME:loader|SCREEN$ name:IDENTNAME:screen|"
              "following program name:IDENTNAME:myprog",
              0, 0, fal_all, tb_basic | tb_tzx, 0, 0, m0},
    /* 85 */ {betabasicloader, "Beta Basic loader",
              "interpreter version:BETABASIC|following program name:IDENTNAME:myprog", 0, 0, fal_all,
              tb_basic | tb_tape | tb_disks | tb_mgt, 0, 0, m0},
    /* 86 */ {remlinecode, "Code in REM line",
              "data length:DATAWORD|line number:LINE:0|build header:YESNO:1|program name:IDENTNAME:myprog", 0, 1,
              fal_all, tb_basic | tb_tape | tb_datablocks, 0, 0, m2},
    /* 87 */ {datalinecode, "Code in DATA lines",
              "data length:DATAWORD|output type:MCODETYPE:0|start line number:LINE:10|line step:LINE:1|"
              "bytes per line:WORD:100|build header:YESNO:1|program name:IDENTNAME:myprog",
              0, 1, fal_all, tb_basic | tb_tape | tb_datablocks, 0, 0, m2},
    /* 88 */ {dskformat_180k_plus3, "DSK format +3/180k", DSKFORMAT GEOMETRY(1, 40, 9, 512, 1024, 180, 4608, 1, 2048, 64),
              0, 0, fal_all, tb_disks | tb_dsk, addfirstonly, 0, m0},
    /* 89 */ {dskformat_720k_plus3, "DSK format +3/720k", DSKFORMAT GEOMETRY(2, 80, 9, 512, 2048, 360, 4608, 1, 8192, 256),
              0, 0, fal_all, tb_disks | tb_dsk, addfirstonly, 0, m0},
    /* 90 */ {dskformat_180k_CPCdata, "DSK format CPC data/180k",
              DSKFORMAT GEOMETRY(1, 40, 9, 512, 1024, 180, 0, 0, 2048, 64), 0, 0, fal_all, tb_disks | tb_dsk,
              addfirstonly, 0, m0},
    /* 91 */ {dskformat_180k_CPCsystem, "DSK format CPC system/180k",
              DSKFORMAT GEOMETRY(1, 40, 9, 512, 1024, 180, 9216, 2, 2048, 64), 0, 0, fal_all, tb_disks | tb_dsk,
              addfirstonly, 0, m0},
    /* 92 */ {trdformat_ds80tracks, "TRD format (DS, 80 tracks)", GEOMETRY(2, 80, 16, 256, 256, 2560, 4096, 1, 2048, 128),
              0, 0, fal_all, tb_disks | tb_trd, addfirstonly, 0, m0},
    /* 93 */ {trdformat_ds40tracks, "TRD format (DS, 40 tracks)", GEOMETRY(2, 40, 16, 256, 256, 1280, 4096, 1, 2048, 128),
              0, 0, fal_all, tb_disks | tb_trd, addfirstonly, 0, m0},
    /* 94 */ {trdformat_ss80tracks, "TRD format (SS, 80 tracks)", GEOMETRY(1, 80, 16, 256, 256, 1280, 4096, 1, 2048, 128),
              0, 0, fal_all, tb_disks | tb_trd, addfirstonly, 0, m0},
    /* 95 */ {trdformat_ss40tracks, "TRD format (SS, 40 tracks)", GEOMETRY(1, 40, 16, 256, 256, 640, 4096, 1, 2048, 128),
              0, 0, fal_all, tb_disks | tb_trd, addfirstonly, 0, m0},
    /* 96 */ {mgtformat, "MGT format (DS, 80 tracks)", GEOMETRY(2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80), 0, 0,
              fal_all, tb_disks | tb_mgt, addfirstonly, 0, m0},
    /* 97 */ {imgformat, "IMG/DSK format (DS, 80 tracks)", GEOMETRY(2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80), 0,
              0, fal_all, tb_disks | tb_mgt, addfirstonly, 0, m0},
    /* 98 */ {imageformatdescription, "image format", "X-pixels:WORD:256|Y-pixels:WORD:192", 0, 0, fal_all,
              tb_graphics, 0, 0, m0},
    /* 99 */ {colouredcharmap, "coloured char map",
              "character size:FIXEDCHARSIZE:9|ID:TEXT|X-chars:XCHARS|Y-chars:YCHARS", 0, 0, fal_all, tb_graphics, 0,
              0, m2},
    /* 100 */ {transparentcharmap, "transparent char map",
               "character size:FIXEDCHARSIZE:8|ID:TEXT|X-chars:XCHARS|Y-chars:YCHARS", 0, 0, fal_all, tb_graphics,
               0, 0, m2},
    /* 101 */ {commondescription, "description", "description:TEXT", 0, 0, fal_all, tb_csw | tb_info, 0, 0, m0},
    /* 102 */ {tzxsnapshotblock, "snapshot data (TZX 1.1)", "data length:DATATRIPLE|read from file:READ", 0, 2,
               fal_none, tb_deprecated, 0, 0, m2},
    /* 103 */ {tzxpoketrainerlist, "POKE trainer list (TZX 1.1)",
               "general description:TEXTBLOCK|count of trainers:SEQUENCE255|trainer description:TEXTBLOCK|"
               "pokes list:POKES",
               0, 0, fal_all, tb_deprecated, 0, 0, m0},
    /* 104 */ {tzxpokeblock, "list of POKEs (TZX 1.1)",
               "count of POKEs:SEQUENCE255|POKE address:ADR|POKE value:POKEBYTE|RAM page:RAMPAGE|old value:POKEBYTE",
               0, 0, fal_all, tb_deprecated, 0, 0, m0},
    /* 105 */ {tzxasciiblock, "instructions info (TZX 1.1)", "data length:DATAWORD|instructions:ASCIIBLOCK", 0, 3,
               fal_openonly, tb_deprecated, 0, 1, m2},
    /* 106 */ {tzxdrovanblock, "Drovan document (TZX 1.1)",
               "data length:DATAQUAD|read from file:READ|description:TEXTBLOCK:Instructions", 0, 5, fal_openonly,
               tb_deprecated, 0, 0, m2},
    /* 107 */ {tzxpictureblock, "picture data (TZX 1.1)",
               "data length:DATAQUAD|read from file:READ|description:TEXTBLOCK:Inlay Card", 0, 6, fal_none,
               tb_deprecated, 0, 0, m2},
    /* 108 */ {tzxseparatescreensblock, "Spectrum screen (TZX 1.1)",
               "data length:DATAWORD|description:TEXTBLOCK:Loading Screen|border colour:COLOUR", 0, 4, fal_all,
               tb_deprecated, 0, 0, m2},
    /* 109 */ {tzxemulationblock, "emulation info (TZX)",
               "r-register emulation:YESNO:1|ldir emulation:YESNO:1|high resolution colour emulation:YESNO:1|"
               "video synchronization:VIDEOSYNC:0|fast loading with ROM:YESNO:1|border emulation:YESNO:1|"
               "screen refresh mode:YESNO:0|start playing tape immediately:YESNO:0|"
               "auto type LOAD\"\" in 128k mode:YESNO:0|screen refresh delay:SCREENREFRESH:1|"
               "interrupt frequency:INTFREQ:50",
               0, 0, fal_all, tb_deprecated, 0, 0, m0},
    /* 110 */ {tzxc64block, "C64 ROM data (TZX 1.1)",
               "data length:DATATRIPLE|pilot tone pulses:WORD:616|pilot tone waves:WORD:0|1st sync pulses:WORD:1176|"
               "2nd sync pulses:WORD:896|1st 0-bit pulses:WORD:616|2nd 0-bit pulses:WORD:896|"
               "1st 1-bit pulses:WORD:896|2nd 1-bit pulses:WORD:616|XOR checksum bit (optional):XORBIT:1|"
               "1st finish byte pulses:WORD:1176|2nd finish byte pulses:WORD:896|1st finish data pulses:WORD:1176|"
               "2nd finish data pulses:WORD:616|trailing tone pulse:WORD:616|trailing tone waves:WORD:0|"
               "last bits:FINALBITS:8|data endianess:DATAENDIANESS|pause in ms:WORD",
               0, 1, fal_all, tb_deprecated, 0, 0, m2},
    /* 111 */ {tzxc64turboblock, "C64 turbo data (TZX 1.1)",
               "data length:DATATRIPLE|0-bit pulse length:WORD|1-bit pulse length:WORD|additional bits:BYTE|"
               "playing bits type:BITPLAYING|value of bits:BIT|lead-in bytes:WORD|lead-in byte:BYTE|"
               "last bits:FINALBITS:8|data endianess:DATAENDIANESS|trailing bytes:WORD|trailing byte:BYTE|"
               "pause in ms:WORD",
               0, 1, fal_all, tb_deprecated, 0, 0, m2},
    /* 112 */ {tzxpulsesequence, "sequence of pulses (TZX)", "count:SEQUENCE255|T-state length:QUAD", 1, 0, fal_all,
               tb_deprecated, 0, 0, m0},
    /* 113 */ DATAROW(romblock, "ROM data", tb_datablocks),
    /* 114 */ DATAROW(screensblock, "Screen data", tb_datablocks),
    /* 115 */ DATAROW(sysvarblock, "System variables", tb_datablocks),
    /* 116 */ DATAROW(channelblock, "Channel information", tb_datablocks),
    /* 117 */ DATAROW(programblock, "Program data", tb_datablocks),
    /* 118 */ DATAROW(varsblock, "Variables data", tb_datablocks),
    /* 119 */ DATAROW(stacksblock, "Basic stacks", tb_datablocks),
    /* 120 */ DATAROW(mcodeblock, "MCode data", tb_datablocks),
    /* 121 */ DATAROW(udgblock, "UDG data", tb_datablocks),
    /* 122 */ {ulapluspalette, "ULA Plus palette", "data length:ULABYTES|read from palette file:ULAPALETTE", 0, 0,
               fal_all, tb_graphics, 0, 0, m2},
    /* 123 */ DATAROW(timexhicolorscreensblock, "Timex hi-color screen data", tb_datablocks),
    /* 124 */ DATAROW(mltscreensblock, "Timex hi-color screen data (non-alternate attribs)", tb_datablocks),
    /* 125 */ DATAROW(pixelsscreenblock, "Pixels data", tb_datablocks),
    /* 126 */ {ctileblock, "BIFROST*ZXodus ctile", "data length:DATAWORD:64", 0, 0, fal_all, tb_graphics, 0, 0, m2},
    /* 127 */ {btileblock, "NIRVANA btile", "data length:DATAWORD:48", 0, 0, fal_all, tb_graphics, 0, 0, m2},
    /* 128 */ {filecontent, "file content", "data length:DATAQUAD|file name:READ", 0, 1, fal_all, tb_datablocks, 0,
               0, m2},
}};

#undef DATAROW
#undef ROMTEXT
#undef GEOMETRY
#undef DSKFORMAT

// Linear search returning the first row with that type. A type listed twice, as programblock and
// varsblock are, always resolves to its first row. On failure index is set to -1, so the caller
// never keeps a stale value.
bool findblockdescriptor(int blocktype, int& index)
{
    for (int row = 0; row < blockdescriptorcount; ++row)
        if (blockdescriptors[size_t(row)].blocktype == blocktype) {
            index = row;
            return true;
        }
    index = -1;
    return false;
}

const blockdescriptortype* blockdescriptorof(int blocktype)
{
    int index;
    // Null for a type with no descriptor row.
    return findblockdescriptor(blocktype, index) ? &blockdescriptors[size_t(index)] : nullptr;
}

uint8_t getbyteeditormode(int blocktype)
{
    const blockdescriptortype* row = blockdescriptorof(blocktype);
    // Unknown types keep the byte editor hidden.
    return row ? row->byteeditormode : uint8_t(bem_hidden);
}

uint8_t effectiveactionflags(const blockdescriptortype& row)
{
    // A zero action column means the block may be added and inserted. Rows with connectonly or
    // addfirstonly use that flag alone.
    return row.actionflags == 0 ? uint8_t(caf_add | caf_insert) : row.actionflags;
}

Tblockarray getallblocktypes()
{
    Tblockarray types;
    // Starts from every type number from 0 to blocktypecount - 1.
    types.reserve(blocktypecount);
    for (int type = 0; type < blocktypecount; ++type)
        types.push_back(uint16_t(type));
    // Six types are taken out of the full list: POKE lists, turbo and pure data additions,
    // trainers and both symbol lists.
    for (uint16_t part : {tzxpokeblock, tzxturbodata, tzxpuredata, tzxtrainerblock, tzxpilotsyncsymbols,
                          tzxdatasymbols})
        excludeblocktype(part, types);
    return types;
}

std::string initialvalue(const Ttemplatefield& field)
{
    // A default in the template wins: "loop count:WORD:1" starts at "1". An unknown keyword, with
    // a code of -1, also keeps the template's default, which may be empty.
    if (!field.defaultvalue.empty() || field.parametertype < 0 || field.parametertype >= parametertypecount)
        return field.defaultvalue;
    // Otherwise the keyword's own default applies: "delay in ms:WORD" starts at "0".
    return std::string(parametertypes[size_t(field.parametertype)].defaultvalue);
}

std::vector<Ttemplatefield> templatefields(std::string_view templ)
{
    std::vector<Ttemplatefield> fields;
    // Fields are separated by '|', and getfield numbers them from 1. "text:TEXTBLOCK|display time
    // in seconds:BYTE" gives two fields.
    const int count = getfieldcount(templ, '|');
    fields.reserve(size_t(std::max(count, 0)));
    for (int n = 1; n <= count; ++n) {
        const std::string field = getfield(templ, n, '|');
        Ttemplatefield f;
        // Each field is "label:KEYWORD[:default[:max]]", split at ':'.
        f.label = getfield(field, 1, ':');
        f.keyword = getfield(field, 2, ':');
        // The keyword's index in parametertypes, or -1 for an unknown keyword.
        f.parametertype = findparametertype(f.keyword);
        // The default is kept verbatim, quotes included, as in TRDHEADTYPE's "\"C\"".
        f.defaultvalue = getfield(field, 3, ':');
        // A fourth part is read as a maximum length only for TEXT fields. An unreadable number
        // gives -1.
        if (f.parametertype == pt_text && getfieldcount(field, ':') >= 4)
            f.maximumlength = texttointeger(getfield(field, 4, ':'), -1);
        fields.push_back(std::move(f));
    }
    return fields;
}

// ---------------------------------------------------------------- open-dialog filters

const std::array<Tblockfilefilter, blockfilefiltercount> blockfilefilters = {{
    {"", ""},
    {"All files (*.*)|*.*", ""},
    {"Compatible snapshots (*.sna, *.z80)|*.sna;*.z80", ""},
    {"ASCII files (*.txt, *.asc)|*.txt;*.asc", ""},
    {"SCREEN$ files (*.scr)|*.scr", ""},
    {"Drovan files (*.dvo)|*.dvo", ""},
    {"Compatible picture files (*.gif, *.jpg, *.jpeg, *.png, *.fnp, *.fnm)|*.gif;*.jpg;*.jpeg;*.png;*.fnp;*.fnm", ""},
    {"CSW recording files (*.csw)|*.csw", ""},
    {"VRM files (*.vrm)|*.vrm", ""},
}};

// ---------------------------------------------------------------- tab pages

const std::array<Tcomposertab, composertabcount> composertabs = {{
    {"TabSheet1", "recently used"},
    {"tapes_Tabsheet", "BASIC"},
    {"TZX_tabsheet", "TZX"},
    {"TAP_tabsheet", "TAP"},
    {"PZX_tabsheet", "PZX"},
    {"CSW_tabsheet", "CSW"},
    {"disks_Tabsheet", "disks"},
    {"DSK_TabSheet", "DSK"},
    {"TRD_tabsheet", "TRD"},
    {"SCL_TabSheet", "SCL"},
    {"MGT_TabSheet", "MGT"},
    {"datablocks_Tabsheet", "datablocks"},
    {"info_Tabsheet", "info"},
    {"graphics_TabSheet", "graphics"},
    {"deprecated_TabSheet", "deprecated"},
    {"snapshots_TabSheet", "snapshots"},
}};

Tblockarray blocktypesofpage(int page, const Tblockarray& allowedtypes)
{
    Tblockarray types;
    // An out-of-range page number gives an empty list.
    if (page < 0 || page >= composertabcount)
        return types;
    // A row is listed when its type is allowed, it has tab pages and a name, and the page's bit is
    // set. Page 2 (TZX) tests 1 << 2, matching tb_tzx.
    for (const blockdescriptortype& row : blockdescriptors)
        if (isblocktypein(row.blocktype, allowedtypes) && row.tabset != 0 && !row.displayname.empty() &&
            (row.tabset & (1u << page)) != 0)
            includeblocktype(row.blocktype, types);
    return types;
}

std::string blocktypeentrytext(const blockdescriptortype& row)
{
    // Entries read "type|name", with the block type as a decimal number first, which
    // blocktypeofentry reads back.
    return std::to_string(row.blocktype) + "|" + std::string(row.displayname);
}

int blocktypeofentry(std::string_view entry)
{
    // The number before the first '|', with -1 as texttointeger's fallback.
    return texttointeger(getfield(entry, 1, '|'), -1);
}

Tblocktypelist composertypelist(int page, const Tblockarray& types, int initialblocktype)
{
    Tblocktypelist list;
    // The recent page ignores types and initialblocktype. It lists the recent types newest first
    // and leaves selectindex at its default.
    if (page == recenttabindex) {
        for (uint16_t type : recentblocktypes())
            if (const blockdescriptortype* row = blockdescriptorof(type))
                list.items.push_back(blocktypeentrytext(*row));
        return list;
    }
    // Other pages keep descriptor order, so a type with two rows is listed twice, under each name.
    for (const blockdescriptortype& row : blockdescriptors) {
        if (!isblocktypein(row.blocktype, types))
            continue;
        // selectindex ends at the last row of the initial type, because a later match overwrites
        // an earlier one.
        if (row.blocktype == initialblocktype)
            list.selectindex = int(list.items.size());
        list.items.push_back(blocktypeentrytext(row));
    }
    return list;
}

// ---------------------------------------------------------------- recently used types

namespace {

Tblockarray& recentlist()
{
    // Function-local static: one list for the whole process, created on first use and shared by
    // every composer.
    static Tblockarray list;
    return list;
}

}  // namespace

const Tblockarray& recentblocktypes() { return recentlist(); }

void addrecentblocktype(int blocktype)
{
    // Types without a descriptor are never recorded.
    if (!blockdescriptorof(blocktype))
        return;
    Tblockarray& list = recentlist();
    // Removing the type first means a repeat moves it to the front instead of listing it twice.
    excludeblocktype(uint16_t(blocktype), list);
    list.insert(list.begin(), uint16_t(blocktype));
    // The oldest entries beyond maxrecentblocktypes are dropped from the end.
    if (list.size() > size_t(maxrecentblocktypes))
        list.resize(size_t(maxrecentblocktypes));
}

void clearrecentblocktypes() { recentlist().clear(); }

// ---------------------------------------------------------------- lookup lists

namespace {

// Ids are consecutive from first: numbered({"No", "Yes"}) gives 0 "No" and 1 "Yes", and first = 1
// starts at 1.
Tlookupentries numbered(std::initializer_list<std::string_view> texts, int first = 0)
{
    Tlookupentries entries;
    int id = first;
    for (std::string_view text : texts)
        entries.push_back({id++, std::string(text)});
    return entries;
}

Tlookupentries headtypeentries()
{
    // The four standard header types have their own names. Ids 4 to 255 follow as "N (custom)",
    // making 256 entries.
    Tlookupentries entries =
        numbered({"0 (program)", "1 (numeric array)", "2 (alphanumeric array)", "3 (bytes)"});
    for (int id = 4; id <= 255; ++id)
        entries.push_back({id, std::to_string(id) + " (custom)"});
    return entries;
}

// A one-character text in double quotes: 'B' gives "\"B\"".
std::string quotedcharacter(int code) { return std::string("\"") + char(code) + "\""; }

// The standard types first, then digits and capitals, then every other code.
Tlookupentries trdheadtypeentries()
{
    // The four standard types come first, in this order, so they head the list.
    Tlookupentries entries = {{'B', quotedcharacter('B') + " (BASIC program)"},
                              {'D', quotedcharacter('D') + " (DATA array)"},
                              {'C', quotedcharacter('C') + " (CODE)"},
                              {'#', quotedcharacter('#') + " (PRINT)"}};
    // Checks whether a code is already in the list, so that no code appears twice.
    auto listed = [&entries](int code) {
        return std::any_of(entries.begin(), entries.end(), [code](const Tlookupentry& e) { return e.id == code; });
    };
    // Digits are never among the four standard codes, so no check is needed here.
    for (int code = '0'; code <= '9'; ++code)
        entries.push_back({code, quotedcharacter(code) + " (custom)"});
    for (int code = 'A'; code <= 'Z'; ++code)
        if (!listed(code))
            entries.push_back({code, quotedcharacter(code) + " (custom)"});
    // Every remaining code from 0 to 255 is named by its number: 66 is already listed as "B",
    // while 1 becomes "#1 (custom)". The list ends with all 256 codes, each exactly once.
    for (int code = 0; code <= 255; ++code)
        if (!listed(code))
            entries.push_back({code, "#" + std::to_string(code) + " (custom)"});
    return entries;
}

Tlookupentries trdextententries()
{
    // -1 stands for "Connected" and is followed by extents 0 to 255. It matches the
    // "extent:TRDEXTENT:-1" default.
    Tlookupentries entries = {{-1, "Connected"}};
    for (int id = 0; id <= 255; ++id)
        entries.push_back({id, std::to_string(id)});
    return entries;
}

Tlookupentries archiveclassentries()
{
    Tlookupentries entries;
    for (int row = 0; row < tzxarchiveinfocount; ++row)
        entries.push_back({row, std::string(tzxarchiveinfoids[row].name)});
    return entries;
}

Tlookupentries hardwaretypeentries()
{
    Tlookupentries entries;
    for (int type = 0; type < tzxhardwaretypecount120; ++type)
        entries.push_back({type, std::string(tzxhardwaretypes[type].type)});
    return entries;
}

Tlookupentries mgtfiletypeentries()
{
    Tlookupentries entries;
    for (size_t type = 0; type < mgtfiletypenames.size(); ++type)
        entries.push_back({int(type), mgtfiletypenames[type]});
    return entries;
}

std::array<Tlookupentries, composerlookupcount> makelookups()
{
    // The lists must follow the order of Tcomposerlookup, because composerlookupentries indexes
    // this array by that value. The hardware ID slot is left empty, because its entries depend on
    // the chosen type and come from buildhardwareidlist. Run ability is numbered from 1, which
    // composehardware undoes.
    return {
        headtypeentries(),
        numbered({"LS bit first", "MS bit first"}),
        numbered({"before the byte", "after the byte"}),
        archiveclassentries(),
        hardwaretypeentries(),
        Tlookupentries(),
        numbered({"runs & could use", "runs & uses", "runs & doesn't use", "doesn't run on"}, 1),
        numbered({"Opposite as current", "Same as current", "Force low", "Force high"}),
        numbered({"Select image format...", "Standard DSK", "Extended DSK"}),
        numbered({"Normal", "High", "Normal", "Low"}),
        numbered({"No", "Yes"}),
        numbered({"Low", "High"}),
        numbered({"black", "blue", "red", "magenta", "green", "cyan", "yellow", "white"}),
        numbered({"3.0", "3.1", "4.0 (128k only)", "4.0 +D (128k tape)", "4.0 +D (128k disk)"}),
        trdheadtypeentries(),
        trdextententries(),
        mgtfiletypeentries(),
        numbered({"Bytes as numbers", "Bytes as VAL-numbers", "Byte as smallest number", "Byte(s) as hex string"}),
    };
}

// Pairs a parameter type with the lookup list its rows offer.
struct Tparameterlookup {
    int parametertype;
    Tcomposerlookup list;
};
// One pair per lookup list, searched in order by lookupofparametertype.
constexpr Tparameterlookup parameterlookups[composerlookupcount] = {
    {pt_headtype, cl_headtype},
    {pt_dataendianess, cl_dataendianess},
    {pt_bitplaying, cl_bitplaying},
    {pt_archiveclass, cl_archiveclass},
    {pt_hardwaretype, cl_hardwaretype},
    {pt_hardwareid, cl_hardwareid},
    {pt_runability, cl_runability},
    {pt_polarity, cl_polarity},
    {pt_dskimageformat, cl_dskimageformat},
    {pt_videosync, cl_videosync},
    {pt_yesno, cl_yesno},
    {pt_signallevel, cl_signallevel},
    {pt_colour, cl_colour},
    {pt_betabasic, cl_betabasic},
    {pt_trdheadtype, cl_trdheadtype},
    {pt_trdextent, cl_trdextent},
    {pt_mgtfiletype, cl_mgtfiletype},
    {pt_mcodetype, cl_mcodetype},
};

}  // namespace

const Tlookupentries& composerlookupentries(Tcomposerlookup list)
{
    // Built on the first call and reused afterwards.
    static const std::array<Tlookupentries, composerlookupcount> lookups = makelookups();
    static const Tlookupentries none;
    // An out-of-range list value, cl_none included if it lies outside, gets the shared empty list.
    return list >= 0 && list < composerlookupcount ? lookups[size_t(list)] : none;
}

Tcomposerlookup lookupofparametertype(int parametertype)
{
    // First match wins. Types without a list give cl_none.
    for (const Tparameterlookup& row : parameterlookups)
        if (row.parametertype == parametertype)
            return row.list;
    return cl_none;
}

bool buildhardwareidlist(int hardwaretype, int id, Tlookupentries& entries)
{
    entries.clear();
    // The IDs of one TZX 1.20 hardware type, numbered from 0. The previous contents of entries are
    // discarded.
    const int count = tzxhardwareidcount(tzxhw_120, hardwaretype);
    for (int n = 0; n < count; ++n)
        entries.push_back({n, std::string(tzxhardwareidname(tzxhw_120, hardwaretype, n))});
    // True when the type has no IDs or id lies past the last one: with three IDs (0 to 2), id 5
    // gives true and id 1 gives false.
    return entries.empty() || id > entries.back().id;
}

// ---------------------------------------------------------------- help

int composerhelpcontext(int blocktype) { return blockdescriptorof(blocktype) ? blocktype : 0; }

std::string composerhelppage(std::string_view programhelpfile, int blocktype)
{
    // The folder is the help file's path up to its last '/', or "." when there is no slash.
    const size_t slash = programhelpfile.rfind('/');
    std::string folder = slash == std::string_view::npos ? std::string(".")
                                                          : std::string(programhelpfile.substr(0, slash));
    // "docs/app.html" becomes "docs/" + composerhelpfolder + "/".
    folder += "/" + std::string(composerhelpfolder) + "/";
    const int context = composerhelpcontext(blocktype);
    // Known block types get "N.html" for block type N. Unknown types, and type 0, get index.html.
    return folder + (context > 0 ? std::to_string(context) + ".html" : std::string("index.html"));
}
