// The description templates of the 288 block types, one row per value. The
// NUL splits a template into its name and information parts; the prime of the
// alternate registers is the byte B4h, as everywhere in the program's text.
#include "model/blocktypes.h"

#include <iterator>

namespace {

// Pairs a template's first character with its byte length, so a template that holds an embedded
// NUL is carried whole. For row 35, "  Pause" is 7 bytes, the NUL is 1 and "Delay in ms:%d" is 14,
// giving a length of 22. sizeof gives 23 because it also counts the literal's terminating NUL,
// which the macro subtracts. "\0" and "\xB4" sit in literals of their own because an octal escape
// takes in any digits that follow it and a hex escape takes in any hex digits that follow it.
struct Tdescriptionrow {
    // Points at a string literal with static storage. Read as a C string it stops at the first
    // NUL, which yields only the name part, so the length field is what gives access to the
    // information part.
    const char* text;
    size_t length;
};

// The length comes from the literal itself, so embedded NULs count.
#define row(literal) Tdescriptionrow{literal, sizeof(literal) - 1}

// The table is indexed directly by block type value, so row N must describe type N; the number
// after each row names that position. Rows with identical text, such as 1, 127 and 160, still
// describe different types because of where they sit. Each part is a printf-style template whose
// conversions, in order, fix the values a caller supplies. Row 44's "%4.4d" turns target 7 into
// "0007", and row 86's "%2.2x" turns 10 into "0a". A row with no NUL, such as row 5, has only a
// name part, and each row("") has length zero.
constexpr Tdescriptionrow blockdescriptions[] = {
    row(""),  // 0 noblock
    row("PROGR \"%s\"" "\0" "Prog:%d;  Vars:%d"),  // 1 tapeprogramheader
    row("PROGR \"%s\" LINE %d" "\0" "Prog:%d;  Vars:%d"),  // 2 tapeprogramlineheader
    row("DATA# \"%s\"" "\0" "%s;  Len:%d"),  // 3 tapenumheader
    row("DATA$ \"%s\"" "\0" "%s;  Len:%d"),  // 4 tapealphaheader
    row("BYTES \"%s\" CODE %d,%d"),  // 5 tapebyteheader
    row("BYTES \"%s\" SCREEN$"),  // 6 tapescreensheader
    row("PRINT \"%s\""),  // 7 mdrprintheader
    row("BROKEN HEADER \"%s\"" "\0" "Type:%d;  Len:%d;  Param1:%d;  Param2:%d;  Parity:%d"),  // 8 tapebrokenheader
    row("  ROM data"),  // 9 romblock
    row("  Screen data"),  // 10 screensblock
    row("  System variables"),  // 11 sysvarblock
    row("  Channel information"),  // 12 channelblock
    row("  Program data"),  // 13 programblock
    row("  Variables data"),  // 14 varsblock
    row("  Basic stacks"),  // 15 stacksblock
    row("  MCode data"),  // 16 mcodeblock
    row("  UDG data"),  // 17 udgblock
    row("  Standard data"),  // 18 standardblock
    row("  Custom data" "\0" "Flag:%d"),  // 19 customblock
    row("  Broken standard data" "\0" "Parity:%d"),  // 20 brokenblock
    row("  Broken custom data" "\0" "Flag:%d;  Parity:%d"),  // 21 brokencustomblock
    row("  Fragment data"),  // 22 fragmentblock
    row("  - Pure data addition" "\0" "0-Bit pulse length:%d;  1-Bit pulse length:%d;  Last bits:%d"),  // 23 tzxpuredata
    row("  RAM page 0"),  // 24 rampage0block
    row("  RAM page 1"),  // 25 rampage1block
    row("  RAM page 2"),  // 26 rampage2block
    row("  RAM page 3"),  // 27 rampage3block
    row("  RAM page 4"),  // 28 rampage4block
    row("  RAM page 5"),  // 29 rampage5block
    row("  RAM page 6"),  // 30 rampage6block
    row("  RAM page 7"),  // 31 rampage7block
    row("  Tone sample data" "\0" "Freq:%d;  Lastbits:%d"),  // 32 warajevotonesampleblock
    row("  Level data" "\0" "Level:%d"),  // 33 sltlevelblock
    row("  Border colour" "\0" "Colour:%d"),  // 34 sltborderblock
    row("  Pause" "\0" "Delay in ms:%d"),  // 35 tzxpauseblock
    row("  Stop the tape"),  // 36 tzxstopblock
    row("  Pure tone" "\0" "Pulses count:%d;  T-State length:%d"),  // 37 tzxpuretone
    row("  Sequence of pulses" "\0" "T-State length:%d"),  // 38 tzxpulsesequence
    row("  Direct recording" "\0" "T-States per sample:%d;  Lastbits:%d"),  // 39 tzxdirectrecording
    row("  C64 ROM data" "\0" "Pilot tone pulses:%d;  Pilot tone waves:%d;  1st sync pulses:%d;  2nd sync pulses:%d;  1st 0-bit pulses:%d;  2nd 0-bit pulses:%d;  1st 1-bit pulses:%d;  2nd 1-bit pulses:%d;  XOR checksum bit:%s;  1st finish byte pulses:%d;  2nd finish byte pulses:%d;  1st finish data pulses:%d;  2nd finish data pulses:%d;  Trailing tone pulses:%d;  Trailing tone waves:%d;  Last bits:%d;  Data endianess:%s"),  // 40 tzxc64block
    row("  C64 turbo data" "\0" "0-Bit pulses:%d;  1-Bit pulses:%d;  Additional bits:%d;  Playing bits type:%s;  Value of bits:%d;  Lead-in bytes:%d;  Lead-in byte:%d;  Last bits:%d;  Data endianess:%s;  Trailing bytes:%d;  Trailing byte:%d"),  // 41 tzxc64turboblock
    row("Group Start" "\0" "\"%s\""),  // 42 tzxgroupstartblock
    row("Group End"),  // 43 tzxgroupendblock
    row("  Jump to block %4.4d"),  // 44 tzxjumpblock
    row("Loop %d times"),  // 45 tzxloopstartblock
    row("Loop End"),  // 46 tzxloopendblock
    row("  Call block %4.4d"),  // 47 tzxcallblock
    row("  Return"),  // 48 tzxreturnblock
    row("  Select block %4.4d" "\0" "Title:\"%s\""),  // 49 tzxselectionblock
    row("  Stop tape at 48k"),  // 50 tzxstoptape48kblock
    row("  Text" "\0" "\"%s\""),  // 51 tzxtextblock
    row("  Message" "\0" "\"%s\";  Display time in s:%d"),  // 52 tzxmessageblock
    row("  Archive info \"%s\"" "\0" "\"%s\""),  // 53 tzxarchiveblock
    row("  Hardware info \"%s\"" "\0" "\"%s\";  \"%s\""),  // 54 tzxhardwareblock
    row("  Emulation info \"%s\"" "\0" "%s"),  // 55 tzxemulationblock
    row("  Custom info \"%s\""),  // 56 tzxcustominfoblock
    row("  Snapshot data" "\0" "Type:%s"),  // 57 tzxsnapshotblock
    row("  Skip"),  // 58 tzxskipblock
    row("  POKE Trainer list" "\0" "\"%s\""),  // 59 tzxpoketrainerlist
    row("  - Trainer %d" "\0" "\"%s\""),  // 60 tzxtrainerblock
    row("    - POKE %d,%s" "\0" "RAM page:%s;  Old value:%s"),  // 61 tzxpokeblock
    row("  Instructions"),  // 62 tzxasciiblock
    row("  Drovan text" "\0" "\"%s\""),  // 63 tzxdrovanblock
    row("  Picture data" "\0" "\"%s\";  Type:%s"),  // 64 tzxpictureblock
    row("  Screen data" "\0" "\"%s\";  Border:%d"),  // 65 tzxseparatescreensblock
    row("  - Turbo data addition" "\0" "Pilot pulse length:%d;  1st sync pulses:%d;  2nd sync pulses:%d;  0-Bit pulse length:%d;  1-Bit pulse length:%d;  Pilot tone pulses:%d;  Last bits:%d"),  // 66 tzxturbodata
    row("  Creator data" "\0" "Name:\"%s\";  Version:%s"),  // 67 szxcreatorblock
    row("  Multiface data" "\0" "Type:%s;  Paged:%s;  Software lockout:%s;  Red button disabled:%s;  Disabled:%s;  write over ROM:%s"),  // 68 szxmultifaceblock
    row("  Embedded tape data" "\0" "Ext:\"%s\";  Current block:%d"),  // 69 szxembeddedtapeblock
    row("  Linked tape data" "\0" "File:\"%s\";  Current block:%d"),  // 70 szxlinkedtapeblock
    row("  Interface 2 ROM data"),  // 71 szxinterface2block
    row("  Interface 1 ROM data" "\0" "Microdrives:%d;  Paged:%s;  Enabled:%s"),  // 72 szxinterface1block
    row("  Linked cartidge data" "\0" "File:\"%s\";  Cartridge no:%d;  Drive running:%s;  Drive position:%d;  Preamble:%d"),  // 73 szxlinkedcartridgeblock
    row("  Linked disk data" "\0" "File:\"%s\";  Drive no:%d"),  // 74 szxlinkeddskblock
    row("CUSTOM HEADER \"%s\"" "\0" "Type:%d;  Len:%d;  Param1:%d;  Param2:%d"),  // 75 tapecustomheader
    row(""),  // 76 standardloader
    row(""),  // 77 standardscreenloader
    row(""),  // 78 turboloader
    row(""),  // 79 turboscreenloader
    row(""),  // 80 betabasicloader
    row("  Beta 128 data" "\0" "Connected:%s;  Custom ROM:%s;  Paged:%s;  Auto boot:%s;  Seek direction:%s;  Drives:%d;  SysReg:%d;  TrackReg:%d;  SectorReg:%d;  DataReg:%d;  StatusReg:%d"),  // 81 szxbeta128block
    row("  Embedded Beta 128 disk" "\0" "Drive:%d;  Cylinder:%d;  Type:%s;  Writeprotected:%s"),  // 82 szxembeddedbeta128diskblock
    row("  Linked Beta 128 disk" "\0" "File:\"%s\";  Drive:%d;  Cylinder:%d;  Type:%s;  Writeprotected:%s"),  // 83 szxlinkedbeta128diskblock
    row("  General Sound ROM"),  // 84 szxgeneralsoundblock
    row("  General Sound RAM page" "\0" "RAM page:%d"),  // 85 szxgeneralsoundrampage
    row("  Registers" "\0" "A :%2.2x  F :%2.2x  BC :%4.4x  DE :%4.4x  HL :%4.4x"),  // 86 reg1info
    row("  Registers" "\0" "A" "\xB4" ":%2.2x  F" "\xB4" ":%2.2x  BC" "\xB4" ":%4.4x  DE" "\xB4" ":%4.4x  HL" "\xB4" ":%4.4x"),  // 87 reg2info
    row("  Registers" "\0" "I :%2.2x  R :%2.2x  IX :%4.4x  IY :%4.4x  SP :%4.4x"),  // 88 reg3info
    row("  Program counter" "\0" "PC:%4.4x"),  // 89 pcinfo
    row("  Interrupt mode" "\0" "IM:%1x"),  // 90 iminfo
    row("  Interrupt flipflop 1" "\0" "IFF1:%1x"),  // 91 iff1info
    row("  Interrupt flipflop 2" "\0" "IFF2:%1x"),  // 92 iff2info
    row("  Border colour" "\0" "%d"),  // 93 borderinfo
    row("  R register emulation" "\0" "%s"),  // 94 rreginfo
    row("  LDIR emulation" "\0" "%s"),  // 95 ldirinfo
    row("  Video synchronisation" "\0" "%s"),  // 96 videosyncinfo
    row("  %s" "\0" "%s"),  // 97 z80switch
    row("  %s" "\0" "%4.4x %4.4x %4.4x %4.4x %4.4x"),  // 98 joystickmap
    row("  Joystick type" "\0" "%s"),  // 99 joystickinfo
    row("  OUT 7FFDh value" "\0" "%2.2x"),  // 100 out7ffdinfo
    row("  OUT FFFDh value" "\0" "%2.2x"),  // 101 outfffdinfo
    row("  AY Sound chip regs" "\0" "%2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x %2.2x"),  // 102 ayregsinfo
    row("  Hardware type" "\0" "%s"),  // 103 hardwaretype
    row("  Write-protection" "\0" "%s"),  // 104 writeprotection
    row("  Volume label:\"%s\""),  // 105 volumelabel
    row("  POKE %d , %d"),  // 106 sempokeinfo
    row("  %s" "\0" "%d"),  // 107 semswitch
    row("  %s" "\0" "%s"),  // 108 snaswitch
    row("  %s" "\0" "%s"),  // 109 spswitch
    row("  %s" "\0" "%s"),  // 110 zxswitch
    row("  %s" "\0" "%s"),  // 111 rawswitch
    row("  Version" "\0" "%s"),  // 112 commonversioninfo
    row("  %s" "\0" "%s"),  // 113 szxswitch
    row("  OUT FEh value" "\0" "%2.2x"),  // 114 szxoutfeinfo
    row("  Microspeech" "\0" "Paged?:%s"),  // 115 szxmicrospeechinfo
    row("  SpecDrum" "\0" "Volume:%d"),  // 116 szxspecdruminfo
    row("  Keyboard" "\0" "Issue 2?:%s;  Joystick Emulation:%s"),  // 117 szxkeyboardspecialinfo
    row("  Joystick" "\0" "Type:%s;  Function:%s"),  // 118 szxjoystickspecialinfo
    row("  Mouse" "\0" "Type:%s;  CTRLA Regs:%d, %d, %d; CTRLB Regs:%d, %d, %d"),  // 119 szxmouseinfo
    row("  Plus 3" "\0" "Drives:%d;  Motor on:%s"),  // 120 szxplus3info
    row("  Timex registers" "\0" "Port f4:%d;  Port ff:%d"),  // 121 szxtimexCLDregsinfo
    row("  GS channel volumes" "\0" "%d, %d, %d, %d"),  // 122 szxgschannelvolumes
    row("  GS channel output levels" "\0" "%d, %d, %d, %d"),  // 123 szxgschanneloutputs
    row("  Covox" "\0" "Amplitude:%d"),  // 124 szxcovoxinfo
    row("FILE TYPE" "\0" "%s"),  // 125 commonfiletypeinfo
    row("FILE INFO" "\0" "Format:%s,  CRC:%s,  Size:%d"),  // 126 commonfileinfo
    row("PROGR \"%s\"" "\0" "Prog:%d;  Vars:%d"),  // 127 mdrprogramheader
    row("PROGR \"%s\" LINE %d" "\0" "Prog:%d;  Vars:%d"),  // 128 mdrprogramlineheader
    row("DATA# \"%s\"" "\0" "%s;  Len:%d"),  // 129 mdrnumheader
    row("DATA$ \"%s\"" "\0" "%s;  Len:%d"),  // 130 mdralphaheader
    row("BYTES \"%s\" CODE %d,%d"),  // 131 mdrbyteheader
    row("BYTES \"%s\" SCREEN$"),  // 132 mdrscreensheader
    row("PROGR \"%s\"" "\0" "Prog:%d;  Vars:%d;  Attr:\"%s\""),  // 133 dskprogramheader
    row("PROGR \"%s\" LINE %d" "\0" "Prog:%d;  Vars:%d;  Attr:\"%s\""),  // 134 dskprogramlineheader
    row("DATA# \"%s\"" "\0" "%s;  Len:%d;  Attr:\"%s\""),  // 135 dsknumheader
    row("DATA$ \"%s\"" "\0" "%s;  Len:%d;  Attr:\"%s\""),  // 136 dskalphaheader
    row("BYTES \"%s\" CODE %d,%d" "\0" "Attr:\"%s\""),  // 137 dskbyteheader
    row("BYTES \"%s\" SCREEN$" "\0" "Attr:\"%s\""),  // 138 dskscreensheader
    row("CUSTOM HEADER \"%s\"" "\0" "Type:%d;  Len:%d;  Param1:%d;  Param2:%d;  Attr:\"%s\""),  // 139 dskcustomheader
    row("BROKEN HEADER \"%s\"" "\0" "Type:%d;  Len:%d;  Param1:%d;  Param2:%d;  Parity:%d;  Attr:\"%s\""),  // 140 dskbrokenheader
    row("HEADERLESS \"%s\"" "\0" "Attr:\"%s\""),  // 141 dskheaderless
    row("  Extended data"),  // 142 extendeddatablock
    row("  Extended fragment data"),  // 143 extendedfragmentblock
    row("  Creator data" "\0" "Name:\"%s\""),  // 144 commondiskcreatorinfo
    row("  Disk format (type)" "\0" "Type:\"%s\""),  // 145 commondisktypeinfo
    row("  Disk format (sides)" "\0" "Sides:%d"),  // 146 commondisksidesinfo
    row("  Disk format (tracks)" "\0" "Tracks per side:%d"),  // 147 commondisktracksinfo
    row("  Disk format (sectors)" "\0" "Sectors per track:%d;  Sector size:%d"),  // 148 commondisksectorinfo
    row("  Disk specification (blocks)" "\0" "Block size:%d; Max blocks:%d"),  // 149 commondiskblocksinfo
    row("  Disk specification (reserved)" "\0" "Reserved size:%d;  Reserved tracks:%d"),  // 150 commondiskreservedinfo
    row("  Disk specification (FAT)" "\0" "FAT size:%d;  Max FAT entries:%d"),  // 151 commondiskfatinfo
    row(""),  // 152 dskformat_180k_plus3
    row(""),  // 153 dskformat_720k_plus3
    row("IMAGE FORMAT" "\0" "X-Pixels:%d;  Y-Pixels:%d"),  // 154 imageformatdescription
    row("  Color char map" "\0" "ID:\"%s\";  X-Chars:%d;  Y-Chars:%d"),  // 155 colouredcharmap
    row("  Transparent char map" "\0" "ID:\"%s\";  X-Chars:%d;  Y-Chars:%d"),  // 156 transparentcharmap
    row(""),  // 157 dskformat_180k_CPCdata
    row(""),  // 158 dskformat_180k_CPCsystem
    row("META BLOCK" "\0" "Title:\"%s\""),  // 159 metablock
    row("PROGR \"%s\"" "\0" "Prog:%d;  Vars:%d"),  // 160 trdprogramheader
    row("PROGR \"%s\" LINE %d" "\0" "Prog:%d;  Vars:%d"),  // 161 trdprogramlineheader
    row("DATA# \"%s\"" "\0" "%s;  Len:%d"),  // 162 trdnumheader
    row("DATA$ \"%s\"" "\0" "%s;  Len:%d"),  // 163 trdalphaheader
    row("BYTES \"%s\" CODE %d,%d"),  // 164 trdbyteheader
    row("BYTES \"%s\" SCREEN$"),  // 165 trdscreensheader
    row("CUSTOM HEADER \"%s\"" "\0" "Type:%s;  Len:%d;  Param1:%d;  Param2:%s"),  // 166 trdcustomheader
    row("PRINT \"%s\"" "\0" "Extent:%s;  Len:%d"),  // 167 trdprintheader
    row(""),  // 168 trdformat_ds80tracks
    row(""),  // 169 trdformat_ds40tracks
    row(""),  // 170 trdformat_ss80tracks
    row(""),  // 171 trdformat_ss40tracks
    row("  OUT 1FFDh value" "\0" "%2.2x"),  // 172 out1ffdinfo
    row("  OUT EFF7h value" "\0" "%2.2x"),  // 173 outeff7info
    row("  RAM page 8"),  // 174 rampage8block
    row("  RAM page 9"),  // 175 rampage9block
    row("  RAM page 10"),  // 176 rampage10block
    row("  RAM page 11"),  // 177 rampage11block
    row("  RAM page 12"),  // 178 rampage12block
    row("  RAM page 13"),  // 179 rampage13block
    row("  RAM page 14"),  // 180 rampage14block
    row("  RAM page 15"),  // 181 rampage15block
    row("  RAM page 16"),  // 182 rampage16block
    row("  RAM page 17"),  // 183 rampage17block
    row("  RAM page 18"),  // 184 rampage18block
    row("  RAM page 19"),  // 185 rampage19block
    row("  RAM page 20"),  // 186 rampage20block
    row("  RAM page 21"),  // 187 rampage21block
    row("  RAM page 22"),  // 188 rampage22block
    row("  RAM page 23"),  // 189 rampage23block
    row("  RAM page 24"),  // 190 rampage24block
    row("  RAM page 25"),  // 191 rampage25block
    row("  RAM page 26"),  // 192 rampage26block
    row("  RAM page 27"),  // 193 rampage27block
    row("  RAM page 28"),  // 194 rampage28block
    row("  RAM page 29"),  // 195 rampage29block
    row("  RAM page 30"),  // 196 rampage30block
    row("  RAM page 31"),  // 197 rampage31block
    row("  RAM page 32"),  // 198 rampage32block
    row("  RAM page 33"),  // 199 rampage33block
    row("  RAM page 34"),  // 200 rampage34block
    row("  RAM page 35"),  // 201 rampage35block
    row("  RAM page 36"),  // 202 rampage36block
    row("  RAM page 37"),  // 203 rampage37block
    row("  RAM page 38"),  // 204 rampage38block
    row("  RAM page 39"),  // 205 rampage39block
    row("  RAM page 40"),  // 206 rampage40block
    row("  RAM page 41"),  // 207 rampage41block
    row("  RAM page 42"),  // 208 rampage42block
    row("  RAM page 43"),  // 209 rampage43block
    row("  RAM page 44"),  // 210 rampage44block
    row("  RAM page 45"),  // 211 rampage45block
    row("  RAM page 46"),  // 212 rampage46block
    row("  RAM page 47"),  // 213 rampage47block
    row("  RAM page 48"),  // 214 rampage48block
    row("  RAM page 49"),  // 215 rampage49block
    row("  RAM page 50"),  // 216 rampage50block
    row("  RAM page 51"),  // 217 rampage51block
    row("  RAM page 52"),  // 218 rampage52block
    row("  RAM page 53"),  // 219 rampage53block
    row("  RAM page 54"),  // 220 rampage54block
    row("  RAM page 55"),  // 221 rampage55block
    row("  RAM page 56"),  // 222 rampage56block
    row("  RAM page 57"),  // 223 rampage57block
    row("  RAM page 58"),  // 224 rampage58block
    row("  RAM page 59"),  // 225 rampage59block
    row("  RAM page 60"),  // 226 rampage60block
    row("  RAM page 61"),  // 227 rampage61block
    row("  RAM page 62"),  // 228 rampage62block
    row("  RAM page 63"),  // 229 rampage63block
    row("  Paged RAM banks" "\0" "0000h:%s;  4000h:%s;  8000h:%s;  C000h:%s"),  // 230 commonrambankinfo
    row("  State of 74LS259 chip" "\0" "%2.2x"),  // 231 state74ls259info
    row("  Plus D data" "\0" "ROM/RAM paged?:%s;  ROM type:%s;  Seek direction:%s;  Drives:%d;  CtrlReg:%d;  TrackReg:%d;  SectorReg:%d;  DataReg:%d;  StatusReg:%d"),  // 232 szxplusdinfo
    row("  Plus D ROM"),  // 233 szxplusdromblock
    row("  Simple IDE interface"),  // 234 szxsimpleideinfo
    row("  Embedded Plus D disk data" "\0" "Drive:%d;  Cylinder:%d;  Type:%s;  Writeprotected?:%s"),  // 235 szxembeddedplusdiskblock
    row("  Linked Plus D disk data" "\0" "File:\"%s\";  Drive:%d;  Cylinder:%d;  Type:%s;  Writeprotected:%s"),  // 236 szxlinkedplusdiskblock
    row("  ZXATASP RAM page" "\0" "RAM page:%d"),  // 237 szxZXATASPrampage
    row("  ZXATASP" "\0" "Upload jumper enabled?:%s;  Writeprotected?:%s;  Port A:%2.2x;  Port B:%2.2x;  Port C:%2.2x;  Ctrl port:%2.2x;  RAM pages:%d;  Active page:%d"),  // 238 szxZXATASPblock
    row("  Compact Flash" "\0" "Upload jumper enabled?:%s;  Memory Ctrl reg:%2.2x;  RAM pages:%d"),  // 239 szxcompactflash
    row("  Compact Flash RAM page" "\0" "RAM page:%d"),  // 240 szxcompactflashrampage
    row("  Timex RAM page" "\0" "Read and write?:%s;  Bank:%s;  RAM page:%d"),  // 241 szxtimexrampage
    row("  CSW recording" "\0" "Sampling rate:%d;  Pulses:%d"),  // 242 cswrecordingblock
    row("  Generalized pilot/sync" "\0" "Total symbols:%d;  Max pulses per symbol:%d"),  // 243 tzxgeneralizedsync
    row("  - Pilot/Sync symbol #%d" "\0" "Polarity:%s;  Pulse lengths:%s"),  // 244 tzxpilotsyncsymbols
    row("  - Pilot/Sync data stream" "\0" "%s"),  // 245 tzxpilotsyncdatastream
    row("  Generalized data" "\0" "Total symbols:%d;  Max pulses per symbol:%d;  Total bits:%d;  Bits per symbol:%d"),  // 246 tzxgeneralizeddata
    row("  - Data symbol #%d" "\0" "Polarity:%s;  Pulse lengths:%s"),  // 247 tzxdatasymbols
    row("  - Data stream"),  // 248 tzxdatastream
    row("  Set signal level" "\0" "Signal level:%s"),  // 249 cswsetsignallevel
    row("  Description" "\0" "\"%s\""),  // 250 commondescription
    row("  Drovan text" "\0" "\"%s\""),  // 251 drovandocument
    row("  Sequence of pulses" "\0" "%s"),  // 252 tzxgenericpulses
    row("  Pause" "\0" "Delay in ms:%d;  Initial signal level:%s"),  // 253 pzxpauseblock
    row("  Data stream (Last bits:%d;  Extra pulse:%d)" "\0" "0-Bit pulses:%s;  1-Bit pulses:%s;  Initial signal level:%s"),  // 254 pzxdatablock
    row("  Browse point" "\0" "%s"),  // 255 browsepoint
    row(""),  // 256 tzxgeneralizeddatablock
    row("PROGR \"%s\"" "\0" "Prog:%d;  Vars:%d;  Attr:\"%s\";  Memory addr:%d"),  // 257 mgtprogramheader
    row("PROGR \"%s\" LINE %d" "\0" "Prog:%d;  Vars:%d;  Attr:\"%s\";  Memory addr:%d"),  // 258 mgtprogramlineheader
    row("DATA# \"%s\"" "\0" "%s;  Len:%d;  Attr:\"%s\";  Memory addr:%d"),  // 259 mgtnumheader
    row("DATA$ \"%s\"" "\0" "%s;  Len:%d;  Attr:\"%s\";  Memory addr:%d"),  // 260 mgtalphaheader
    row("BYTES \"%s\" CODE %d,%d" "\0" "Attr:\"%s\""),  // 261 mgtbyteheader
    row("BYTES \"%s\" CODE %d,%d" "\0" "Attr:\"%s\";  Autostart addr:%d"),  // 262 mgtbyteautostartheader
    row("BYTES \"%s\" SCREEN$" "\0" "Attr:\"%s\""),  // 263 mgtscreensheader
    row("CUSTOM HEADER \"%s\"" "\0" "File type:%s;  Data type:%d;  Len:%d;  Param1:%d;  Param2:%d;  Param3:%d;  Attr:\"%s\""),  // 264 mgtcustomheader
    row("SNP48 \"%s\"" "\0" "Attr:\"%s\""),  // 265 mgt48ksnapshotheader
    row("SP128 \"%s\"" "\0" "Attr:\"%s\""),  // 266 mgt128ksnapshotheader
    row("OPENT \"%s\"" "\0" "Len:%d;  Attr:\"%s\""),  // 267 mgtopentypeheader
    row(""),  // 268 mgtformat
    row(""),  // 269 imgformat
    row("BYTES \"%s\" SCREEN$" "\0" "Attr:\"%s\";  Autostart addr:%d"),  // 270 mgtscreensautostartheader
    row("XECUT \"%s\"" "\0" "Attr:\"%s\""),  // 271 mgtexecuteheader
    row("DIR \"%s\"" "\0" "Capacity:%d;  Attr:\"%s\""),  // 272 mgtunidossubdir
    row("CREAT \"%s\"" "\0" "Len:%d;  Attr:\"%s\""),  // 273 mgtcreateheader
    row("SAM File \"%s\"" "\0" "File type:%s;  Len:%d;  Attr:\"%s\""),  // 274 mgtsamfile
    row(""),  // 275 remlinecode
    row(""),  // 276 datalinecode
    row("  ULA Plus palette"),  // 277 ulapluspalette
    row("  ULA Plus registers" "\0" "Enabled?:%s;  Current register:%d"),  // 278 ulaplusreginfo
    row("  Timex hi-color screen data"),  // 279 timexhicolorscreensblock
    row("  Timex hi-res screen data"),  // 280 timexhiresscreensblock
    row("  OUT FFh value" "\0" "%2.2x"),  // 281 outffinfo
    row("BIFROST*ZXodus ctile"),  // 282 ctileblock
    row("  Timex hi-color screen date (MLT)"),  // 283 mltscreensblock
    row("NIRVANA btile"),  // 284 btileblock
    row("  Pixels data"),  // 285 pixelsscreenblock
    row("  File content" "\0" "file name:\"%s\""),  // 286 filecontent
    row("map position list" "\0" "%s"),  // 287 mappositiondata
};

#undef row

// Compares only the row count with blocktypecount. A type added without a row, or a row added
// without a type, stops the build. A row placed at the wrong position still compiles and would be
// returned for a neighbouring type.
static_assert(std::size(blockdescriptions) == blocktypecount, "every block type has its description row");

}  // namespace

// Returns a view into the static table, so the view stays valid for the whole run and needs no
// allocation. It covers the name part, the NUL and the information part when these are present.
// Type 35 yields all 22 bytes of the pause template, with the NUL at offset 7, and a caller splits
// the parts at that NUL.
std::string_view getblockdescription(int type)
{
    // Guards the array index: the lookup below is in bounds only for values from 0 to
    // blocktypecount minus 1. A rejected type returns an empty view, the same result as the
    // row("") entries such as 0 or 76, so an empty result alone does not tell a caller which case
    // occurred.
    if (!isvalidblocktype(type))
        return {};
    // Builds the view from the stored length rather than scanning for a terminator, since a scan
    // would stop at the embedded NUL and drop the information part.
    return std::string_view(blockdescriptions[type].text, blockdescriptions[type].length);
}
