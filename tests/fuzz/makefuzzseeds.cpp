// Writes the fuzz targets' seeds: small files made by our own writers (TAP,
// meta file, the disk images' save) and by builders of the formats' layouts
// (TR-DOS catalogue, SCL, Hobeta, M.G.T. directory), sources for the
// assembler, expressions for the calculator and assembled code for the
// disassembler, the tapes of seedgen_tapes.cpp; then the generators of
// seedgenerators.h write theirs. The same program run again writes the same
// files, but for the encrypted ZIP (its encryption header is random).
//
//   makefuzzseeds FOLDER     writes FOLDER/<target>/<name> for every target
#include "seedgenerators.h"
#include "fuzzsupport.h"
#include "seedgen_tapes.h"
#include "../support/archivebuilder.h"
#include "tapgenerator.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/basic/loadergenerators.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "formats/disks/trdosfiles.h"
#include "formats/meta/metafile.h"
#include "formats/tape/tapfile.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/filetypes.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"
#include "platform/familyprotocol.h"
#include "platform/settingsfile.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Tseeds = Tseedfiles;

std::string word(uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// ---- tapes and meta files

std::map<std::string, std::string> tapseeds()
{
    std::map<std::string, std::string> seeds;
    seeds["program-and-code.tap"] = tapblock(0, tapheaderbytes(0, "loader", 20, 10, 20)) +
                                    tapblock(0xFF, std::string("\0\x0A\x10\0\xEF\x22\x22\xAF\x0D", 9) + std::string(11, 'x')) +
                                    tapblock(0, tapheaderbytes(3, "code", 16, 32768, 32768)) +
                                    tapblock(0xFF, std::string(16, '\xC9'));
    seeds["arrays.tap"] = tapblock(0, tapheaderbytes(1, "numbers", 8, 0x8100, 0)) + tapblock(0xFF, std::string(8, '\1')) +
                          tapblock(0, tapheaderbytes(2, "chars", 5, 0xC200, 0)) + tapblock(0xFF, "hello");
    seeds["odd-blocks.tap"] = tapblock(0, "short header") + tapblock(0x42, "custom flag") +
                              tapblock(0xFF, "bad parity", false) + tapblock(0, "", true) + tapfragment("") +
                              tapfragment("\x7F") + tapblock(0, tapheaderbytes(9, "type 9", 3, 0, 0));
    seeds["empty.tap"] = "";
    Ttapgenerator generator(7);
    for (int i = 0; i < 6; ++i)
        seeds["generated-" + std::to_string(i) + ".tap"] = generator.file(6, 96);
    return seeds;
}

// The Beta BASIC files of each version as the loader wants them: a program
// that begins with line 0, and the interpreter's code blocks, built with the
// document's header and data builders and written as TAP. The first byte
// picks the version (and the TAP format).
std::map<std::string, std::string> betabasicseeds()
{
    std::map<std::string, std::string> seeds;
    for (size_t v = 0; v < betabasicvariants.size(); ++v) {
        const Tbetabasicvariantrow& row = betabasicvariants[v];
        TSpectrumFile file;
        // 0 REM, 1 STOP
        const std::string program = std::string("\0\0\x02\0\xEA\x0D\0\x01\x02\0\xE2\x0D", 12);
        appendtapeheader(file, hk_programline,
                         {.name = "Beta", .programlength = int32_t(program.size()), .variableslength = 0, .line = 2},
                         -1);
        file.addblockfromstring(programblock, int32_t(program.size()), program, -1, false);
        for (int n = 0; n < row.codecount; ++n) {
            const Tbetabasiccode& code = row.code[size_t(n)];
            appendtapeheader(file, hk_bytes, {.name = code.name, .start = code.address, .length = code.length}, -1);
            file.addblockfromstring(standardblock, code.length, std::string(size_t(code.length), '\xC9'), -1, false);
        }
        TMemoryStream stream;
        bool skipped = false;
        writetapfile(file, stream, skipped, nullptr);
        seeds["variant-" + std::to_string(row.variant) + ".tap"] = static_cast<char>(v) + stream.bytes();
    }
    return seeds;
}

std::string metafromtap(const std::string& tap)
{
    TSpectrumFile file;
    TMemoryStream in(tap);
    readtapfile(file, in, "", int64_t(tap.size()), false, nullptr);
    file.addinfoblock(commonversioninfo, {std::string("1.04")}, true);
    TMemoryStream out;
    writemetafile(file, out, true, nullptr);
    return out.bytes();
}

// A meta file of a three-byte data record and a jump whose target text and
// state are given, as the version gives them, then a tone where one is
// asked for.
std::string metaofjump(uint32_t version, const std::string& target, Tmetatarget state, bool tone)
{
    std::string bytes = "Vorrekhaus Meta File\x1A";
    TByteWriter(bytes).u32le(version);
    bytes.append(16, '\0');
    TMemoryStream out;
    const std::string data = "\x01\x02\x03";
    const std::string tonevalues = std::string("678\x01") + "303";
    writemetablock(out, {.type = standardblock, .length = 3, .number = 0, .data = &data});
    writemetablock(out, {.type = tzxjumpblock, .number = 1, .params = target, .target = state});
    if (tone)
        writemetablock(out, {.type = tzxpuretone, .number = 2, .params = tonevalues});
    return bytes + out.bytes();
}

// A meta file of a meta block (159) that holds the given meta file's
// records, then one that holds 200 one-byte records, each a group of its own.
std::string nestedmeta(const std::string& inner)
{
    TSpectrumFile many;
    for (int i = 0; i < 200; ++i)
        many.addblock(fragmentblock, std::string(1, char(i)), 1, -1, false);
    TMemoryStream manybytes;
    writemetafile(many, manybytes, true, nullptr);
    TSpectrumFile file;
    for (const std::string& bytes : {inner, manybytes.bytes()})
        file.addblockparams(metablock, {std::string("m")}, bytes, int32_t(bytes.size()), -1, false);
    TMemoryStream out;
    writemetafile(file, out, true, nullptr);
    return out.bytes();
}

// ---- TR-DOS: disk image, SCL and Hobeta from their layouts

struct Ttrdosfile {
    std::string name;  // up to 8 characters
    char type;
    uint16_t start;
    std::string body;
};

const std::vector<Ttrdosfile>& trdosfiles()
{
    static const std::vector<Ttrdosfile> files = {
        {"boot", 'B', 20, std::string("\0\x0A\x05\0\xEF\x22\x22\xAF\x0D", 9) + std::string(11, ' ') + "\x80\xAA\x0A\0"},
        {"screen", 'C', 16384, std::string(6912, '\x38')},
        {"data", 'D', 0, std::string(300, 'd')},
        {"part", '#', 0, std::string(600, 'p')},
        {"part", '#', 1, std::string(256, 'q')},
    };
    return files;
}

uint8_t sectorsof(const std::string& body)
{
    return static_cast<uint8_t>((body.size() + 255) / 256);
}

// The 14 bytes of a catalogue entry up to its sector count.
std::string trdosentry(const Ttrdosfile& f)
{
    std::string name = f.name;
    name.resize(8, ' ');
    const uint16_t length = static_cast<uint16_t>(f.type == 'B' ? f.body.size() - 4 : f.body.size());
    return name + f.type + word(f.start) + word(length) + static_cast<char>(sectorsof(f.body));
}

std::string padded(const std::string& body)
{
    std::string out = body;
    out.resize(size_t(sectorsof(body)) * 256, '\0');
    return out;
}

// A 40-track single-sided image cut after its last file (the reader pads it).
std::string trdimage()
{
    std::string image(4096, '\0');
    int sector = 16;
    int index = 0;
    for (const Ttrdosfile& f : trdosfiles()) {
        std::string entry = trdosentry(f);
        entry += static_cast<char>(sector % 16);
        entry += static_cast<char>(sector / 16);
        image.replace(size_t(index++) * 16, 16, entry);
        image += padded(f.body);
        sector += sectorsof(f.body);
    }
    std::string system(256, '\0');
    system[0xE1] = static_cast<char>(sector % 16);
    system[0xE2] = static_cast<char>(sector / 16);
    system[0xE3] = 0x19;  // 40 tracks, one side
    system[0xE4] = static_cast<char>(index);
    system.replace(0xE5, 2, word(static_cast<uint16_t>(40 * 16 - sector)));
    system[0xE7] = 0x10;
    system.replace(0xF5, 8, "fuzzdisk");
    image.replace(2048, 256, system);
    return image;
}

std::string sclfile(bool goodchecksum)
{
    std::string scl = "SINCLAIR";
    scl += static_cast<char>(trdosfiles().size());
    for (const Ttrdosfile& f : trdosfiles())
        scl += trdosentry(f);
    for (const Ttrdosfile& f : trdosfiles())
        scl += padded(f.body);
    uint32_t sum = 0;
    for (unsigned char c : scl)
        sum += c;
    if (!goodchecksum)
        sum ^= 1;
    scl += word(static_cast<uint16_t>(sum & 0xFFFF)) + word(static_cast<uint16_t>(sum >> 16));
    return scl;
}

std::string hobetafile(const Ttrdosfile& f, bool padbody)
{
    std::string header = trdosentry(f).substr(0, 13);
    header += '\0';
    header += static_cast<char>(sectorsof(f.body));
    header += word(static_cast<uint16_t>(hobetachecksum(header, 15) & 0xFFFF));
    return header + (padbody ? padded(f.body) : f.body);
}

// ---- DSK and M.G.T. images through the disk model

std::string dskimage(uint8_t kind)
{
    TDSKImage image("seed");
    image.kind = kind;
    TDSKFormatPreset preset(0);
    preset.tracks = 12;
    TDSKDiskParameters& params = image.diskparameters();
    params.setformattype(0);
    params.setblocksize(1024);
    params.setdirectoryblocks(2);
    params.setreservedtracks(1);
    params.setsectorspertrack(9);
    params.setsectorsize(512);
    params.setsectorsizecode(2);
    params.settracks(12);
    image.disk->formatdisk(preset);
    params.writediskparameters();
    std::string logical;
    image.getimagedata(logical);
    std::string directory;
    int32_t block = 2;
    for (int f = 0; f < 4; ++f) {
        std::vector<int32_t> blocks;
        for (int i = 0; i < 3; ++i)
            blocks.push_back(block++);
        TDSKFile file("FILE" + std::to_string(f) + "   BIN", std::string(2500, static_cast<char>('a' + f)), dfs_intact,
                      blocks);
        std::string entries;
        file.getdirectoryentries(1024, true, entries);
        directory += entries;
    }
    logical.replace(4608, directory.size(), directory);
    image.setimagedata(logical);
    TMemoryStream out;
    image.savetostream(out, false, kind);
    return out.bytes();
}

// The first byte is the fuzz target's mode (layout); the image is cut after
// its last byte that is not zero (the target pads it again).
std::string mgtseed(uint8_t layout)
{
    TMGTimage image(layout);
    image.setimagedata(std::string(819200, '\0'));
    std::string directory(20480, '\0');
    int32_t logical = 40;
    for (int k = 0; k < 6; ++k) {
        std::string entry(256, '\0');
        const bool subdirectory = k == 5;
        entry[0] = static_cast<char>(subdirectory ? 12 : k % 2 ? 4 : 1);
        entry.replace(1, 10, "file" + std::to_string(100000 + k));
        entry[12] = 2;
        entry[213] = 6;
        for (int s = 0; s < 2; ++s) {
            std::string sector(512, static_cast<char>(subdirectory ? 0 : 'a' + k));
            if (subdirectory && s == 0)
                sector.replace(0, 256, directory.substr(0, 256));
            uint8_t track = 0, number = 0;
            image.getsectoraddress(image.logicaltoimagesector(logical + 1), track, number);
            sector[510] = static_cast<char>(s == 0 ? track : 0);
            sector[511] = static_cast<char>(s == 0 ? number : 0);
            if (s == 0) {
                image.getsectoraddress(image.logicaltoimagesector(logical), track, number);
                entry[13] = static_cast<char>(track);
                entry[14] = static_cast<char>(number);
            }
            image.writesector(image.logicaltoimagesector(logical++), sector);
        }
        directory.replace(static_cast<size_t>(k) * 256, 256, entry);
    }
    image.setdirectorydata(directory);
    std::string bytes = image.imagedata;
    const size_t last = bytes.find_last_not_of('\0');
    bytes.resize(last == std::string::npos ? 0 : last + 1);
    return std::string(1, static_cast<char>(layout == 2 ? 1 : 0)) + bytes;
}

// ---- disk images written by our writers from records read and added

// The M.G.T. seed read, a 48K snapshot and a file in its subdirectory
// added, written again; cut after its last byte that is not zero.
std::string mgtwritten(uint8_t layout)
{
    std::string image = mgtseed(layout).substr(1);
    image.resize(819200, '\0');
    TSpectrumFile file;
    TMemoryStream in(image);
    readmgtimage(layout, file, in, "", int64_t(image.size()), false, nullptr);
    std::string record = "snap      ";
    record += '\5';
    record.resize(59, '\0');
    file.addblockparams(mgt48ksnapshotheader, {std::string("snap"), std::string("R.")}, record, 59, -1, false);
    Tsnapshotregisters r;
    r.a = 1, r.f = 0x44, r.bc = 2, r.de = 3, r.hl = 4, r.a_ = 5, r.f_ = 6, r.bc_ = 7, r.de_ = 8, r.hl_ = 9;
    r.ix = 10, r.iy = 11, r.sp = 0xFF00, r.pc = 0x8000, r.i = 0x3F, r.r = 0x12, r.im = 1, r.iff1 = r.iff2 = 1;
    file.addregisterblocks(r, false);
    file.addblock(standardblock, std::string(49152, '\0'), 49152, -1, false);
    // Name, type 4 (Code), flags, the OPENTYPE byte, then the file header:
    // type 3, length 5, start 32768.
    std::string inner = "inner     ";
    for (char c : {'\4', '\0', '\0', '\0', '\3'})
        inner.push_back(c);
    inner += word(5) + word(32768);
    inner.resize(59, '\0');
    file.addblockparams(mgtbyteheader, {std::string("file100005/inner"), int64_t(32768), int64_t(5), std::string("..")},
                        inner, 59, -1, false);
    file.addblock(standardblock, std::string("inner"), 5, -1, false);
    TMemoryStream out;
    bool skipped = false;
    writemgtimage(layout == 2, file, out, skipped, false, nullptr);
    std::string bytes = out.bytes();
    const size_t last = bytes.find_last_not_of('\0');
    bytes.resize(last == std::string::npos ? 0 : last + 1);
    return std::string(1, static_cast<char>(layout == 2 ? 1 : 0)) + bytes;
}

// The DSK seed read, a +3DOS program and a file in user area 3 added,
// written again.
std::string dskwritten(uint8_t kind)
{
    const std::string image = dskimage(kind);
    TSpectrumFile file;
    TMemoryStream in(image);
    readdskimage(file, in, "", int64_t(image.size()), false, nullptr);
    std::string header = "PLUS3DOS\x1A\x01";
    header += '\0';
    header += word(128 + 20) + word(0);
    header += '\0' + word(20) + word(10) + word(15);
    header.resize(127, '\0');
    header += static_cast<char>(plus3headerchecksum(header, 126));
    file.addblockparams(dskprogramlineheader,
                        {std::string("RUN.BAS"), int64_t(10), int64_t(15), int64_t(5), std::string("R..")},
                        std::string("RUN     .BAS") + header, 140, -1, false);
    file.addblock(standardblock, std::string(20, '\xC9'), 20, -1, false);
    file.addblockparams(dskheaderless, {std::string("AREA.TXT"), std::string("..A U3")}, std::string("AREA    .TXT"),
                        12, -1, false);
    file.addblock(standardblock, std::string("user area three"), 15, -1, false);
    TMemoryStream out;
    bool skipped = false;
    writedskimage(file, out, skipped, false, nullptr);
    return out.bytes();
}

// The meta file saved from a disk read: the record naming the image's kind
// carries the image.
std::string metafromdisk(const std::string& image)
{
    TSpectrumFile file;
    TMemoryStream in(image);
    readdskimage(file, in, "", int64_t(image.size()), false, nullptr);
    TMemoryStream out;
    writemetafile(file, out, false, nullptr);
    return out.bytes();
}

// ---- assembler, calculator, disassembler

const std::vector<std::pair<std::string, std::string>>& sources()
{
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"instructions.asm", " org 8000h\nstart: ld hl,table\n ld b,4\n.loop ld a,(hl)\n add a,(ix+5)\n inc hl\n djnz .loop\n"
                             " jp nz,start\n ex af,af'\n set 3,(iy-2)\n im 2\n ret\ntable db 1,2,3,\"ok\"\n dw start,table\n"},
        {"directives.asm", "size equ 10\n org 30000\n if size > 5\n ds size,0\n else\n db 0\n endif\n repeat 3\n db %\n endr\n"
                           " align 16\n assert $ < 40000\n display \"at \", $\n dz \"text\"\n dc \"end\"\n"},
        {"macros.asm", " macro fill n, v\n ds n, v\n endm\n fill 4, 0ffh\n macro push2 a, b\n push a\n push b\n endm\n"
                       " push2 hl, de\n define twice(x) (x)*2\n db twice(3)\n"},
        {"structures.asm", " struct point\nx byte 0\ny word 0\n ends\norigin point 1,2\n module gfx\nplot: ret\n endmodule\n"
                           " call gfx.plot\n map 0\nfield1 # 2\nfield2 # 1\n endmap\n phase 4000h\nhere: jr here\n dephase\n"},
        {"loops.asm", " assign n 0\n while n < 4\n db n\n assign n n+1\n endw\n repeat 2\n repeat 2\n nop\n endr\n endr\n"
                      " [3] nop\n output \"out.bin\"\n db 1,2,3\n incbin \"out.bin\"\n"},
        {"errors.asm", " ld a,\n macro m\n db 1\n jp undefined\n endif\n ld (ix+200),a\n db 1/0\n"},
        // Labels set and read within a pass: each construct that changes a
        // value between two statements, for the comparison of the runs with
        // and without the shortcuts.
        {"reassigned.asm", "x = 1\n db x\nx = 2\n db x\nbase = 4000h\n ld hl,base\nbase = base + 20h\n ld de,base\n"
                           "y equ 3\n ld a,y\ny equ y*2\n ld a,y\nv := 7\n db v\nv := v+1\n db v\n var w 1\n dw w\n"
                           "here = $\n dw here\nhere = $+1\n dw here\nlbl: jp lbl\n jp x\n jp base\n"},
        {"counters.asm", "cnt = 0\n dup 3\n db cnt\ncnt = cnt+1\n edup\n ld a,cnt\nn = 0\n dup 2\n dup 3\n db n\nn = n+1\n"
                         " edup\n edup\nk = 0\n while k < 20\n nop\nk = k+1\n endw\n ld a,k\nf = 0\n if f == 0\n nop\n endif\n"
                         "f = 1\nafter: jp after\n repeat 4\n db @#\n if @# == 2\n break\n endif\n endr\n [3] db %\n"
                         "m = 5\n while m\nm = m-1\n if m & 1\n continue\n endif\n db m\n endw\n"},
        {"macrocounters.asm", "calls = 0\n macro count v\ncalls = calls+1\n.here db calls, v\n jr .here\n endm\n count 1\n"
                              " ld a,calls\n count 2\n ld a,calls\n macro step\n.n = 0\n dup 2\n db .n\n.n = .n+1\n edup\n"
                              " endm\n step\n step\n macro rot a, b, c\n db a\n rotate 1\n db a\n endm\n rot 1, 2, 3\n"
                              " assign t 0\n dup 3\n db t\n assign t t+1\n edup\n ld a,calls\n"},
        {"forwardchains.asm", " ld a,b2\nb2 equ b1+1\nb1 equ b0+1\nb0 equ 5\n ds gap\nmark: ld hl,mark\ngap equ last-first\n"
                              "first: nop\nlast: nop\n if later > 3\n db 1\n else\n db 2,3\n endif\nlater equ 7\n"
                              " jr far\n ds size\nfar: nop\nsize equ 10\n"},
        {"phasemap.asm", " org 8000h\nbefore: nop\n phase 4000h\ninside: ld hl,inside\n jr inside\nv = $\n dw v\n dephase\n"
                         "after: ld hl,after\n ld de,v\n map 10\nf1 # 2\nf2 # 1\n mapalign 4\nf3 #\n endmap\n ld a,f1\n"
                         " ld b,f2\n ld c,f3\n map f3\ng1 # 1\n endmap\n db g1\nf1 = 99\n db f1\n"},
        {"takeover.asm", " org 8000h\nstart: ld hl,start\n ld a,5\n ld a,5\n jp start\n call sub\n ld hl,(var)\n"
                         " module mod\nfoo equ 1\n ld a,foo\n endmodule\nfoo equ 2\n ld a,foo\n ld a,late\n define late 9\n"
                         " ld a,late\n undefine late\nlate equ 3\n ld a,late\nsub: ret\nvar dw sub\n db rnd*0\n"},
    };
    return list;
}

// ---- family protocol frames and archives

std::map<std::string, std::string> familyframeseeds(const std::string& tap)
{
    // The first byte: the size of the pieces the rest arrives in, less one.
    std::map<std::string, std::string> seeds;
    std::string block, accept, exitframe;
    encodemessageframe(makeremotedatablock("4242-1", std::string("9\0" "0001\0code\0\0" "3\0" "32768\0\0\0\0", 24),
                                           tap.substr(0, 64), false),
                       block);
    encodemessageframe(makeremotecommand("4242-1", rmcmd_accept), accept);
    encodemessageframe(makeremotecommand("4242-1", rmcmd_exit), exitframe);
    seeds["block-whole.frame"] = std::string(1, '\xFF') + block;
    seeds["block-in-bytes.frame"] = std::string(1, '\0') + block;
    seeds["commands.frame"] = std::string(1, '\x06') + accept + encodeacknowledgement(ack_taken) + exitframe;
    Twindowdescription d;
    d.pid = 4242;
    d.windowclass = "Tmainform";
    d.caption = "Tamsel    ";
    d.visible = d.enabled = true;
    d.width = 900;
    d.height = 600;
    d.nativeid = 0x2400007;
    seeds["window.description"] = encodewindowdescription(d);
    return seeds;
}

std::map<std::string, std::string> archiveseeds(const std::string& tap)
{
    // The first byte picks the name: 0 .zip, 1 .tgz, 2 .tar, 3 .tbz, 7 .tap.gz,
    // 12 .tar.gz, 13 .tar.xz, 14 .uue (named by its "begin" line).
    std::map<std::string, std::string> seeds;
    const std::vector<Tarchiveentry> entries = {
        {"games/", "", aek_folder}, {"games/demo.tap", tap}, {"../evil", "x"}, {"link.tap", "", aek_symlink, "/etc/passwd"},
        {"B.TAP", tap.substr(0, 40)}};
    seeds["members.zip"] = std::string(1, '\0') + makearchive(ak_zip, entries);
    seeds["members.tgz"] = std::string(1, '\1') + makearchive(ak_targz, entries);
    seeds["members.tar"] = std::string(1, '\2') + makearchive(ak_tar, entries);
    seeds["members.tbz"] = std::string(1, '\3') + makearchive(ak_tarbz2, entries);
    seeds["password.zip"] = std::string(1, '\0') + makearchive(ak_zip, {{"secret.tap", tap}}, "pass");
    seeds["whole.tap.gz"] = std::string(1, '\7') + gzipped(tap);
    seeds["members.tar.gz"] = std::string(1, '\x0C') + makearchive(ak_targz, entries);
    seeds["members.tar.xz"] = std::string(1, '\x0D') + makearchive(ak_tarxz, entries);
    seeds["begin.uue"] = std::string(1, '\x0E') + uuencoded(tap, "games/demo.tap");
    // Two members of one name, each with its own bytes.
    seeds["same-names.zip"] =
        std::string(1, '\0') + makearchive(ak_zip, {{"same.tap", tap.substr(0, 21)}, {"same.tap", tap}});
    // Entries that are left out and named in the notes: names that lead out,
    // absolute names, control characters, a pipe, a device, a name of 304
    // characters, and a ZIP name that says it is UTF-8 and is not.
    seeds["left-out.tar"] = std::string(1, '\2') +
                            makearchive(ak_tar, {{"good.tap", tap},
                                                 {"..\\back.tap", "x"},
                                                 {"/abs.tap", "x"},
                                                 {"tab\there.tap", "x"},
                                                 {"line\r\nend.tap", "x"},
                                                 {"pipe.tap", "", aek_fifo},
                                                 {"dev.tap", "", aek_device},
                                                 {std::string(300, 'n') + ".tap", tap}});
    seeds["bad-utf8.zip"] = std::string(1, '\0') + renamezipentries(makearchive(ak_zip, {{"good.tap", tap}, {"QQQQQ.tap", "x"}}),
                                                                    "QQQQQ.tap", "ab\xFF\xFE\xFD.tap", true);
    // Files compressed whole that are not what their names say.
    const std::string uu = uuencoded(tap, "demo.tap");
    const std::string text = "This is a text, not a tape.\n";
    seeds["no-end.uue"] = std::string(1, '\x0E') + uu.substr(0, uu.find("`\nend"));
    seeds["tab-begin.uue"] = std::string(1, '\x0E') + uuencoded(tap, "de\tmo.tap");
    seeds["empty-body.uue"] = std::string(1, '\x0E') + "begin 644 empty.tap\n`\nend\n";
    seeds["text.tap.gz"] = std::string(1, '\7') + text;
    seeds["text.tap.bz2"] = std::string(1, '\x08') + text;
    seeds["text.tap.xz"] = std::string(1, '\x0F') + text;
    // Archives cut short, inside gzip's trailer and inside the data.
    const std::string targz = makearchive(ak_targz, entries);
    seeds["cut-trailer.tar.gz"] = std::string(1, '\x0C') + targz.substr(0, targz.size() - 4);
    seeds["cut-half.tar.gz"] = std::string(1, '\x0C') + targz.substr(0, targz.size() / 2);
    const std::string whole = gzipped(tap);
    seeds["cut-trailer.tap.gz"] = std::string(1, '\7') + whole.substr(0, whole.size() - 3);
    // gzip members whose trailer does not match their data: a CRC-32, a length.
    std::string crc = whole;
    crc[crc.size() - 8] ^= 1;
    seeds["crc-error.tap.gz"] = std::string(1, '\7') + crc;
    std::string length = gzipped(makearchive(ak_tar, entries));
    length[length.size() - 1] ^= 1;
    seeds["length-error.tar.gz"] = std::string(1, '\x0C') + length;
    return seeds;
}

// Settings files: one as the store writes it, one with a line of every
// kind that is left out, and one of the forms QSettings writes by hand.
std::map<std::string, std::string> settingsseeds()
{
    std::map<std::string, std::string> seeds;
    seeds["registry.ini"] = writesettingstext({
        {"Software/Vorrekhaus/Tamsel/Settings/%", ""},
        {"Software/Vorrekhaus/Tamsel/Settings/RomLabelsFile", settingsvaluetext("s:/usr/share/tamsel/ROM labels.asm")},
        {"Software/Vorrekhaus/Tamsel/Settings/MainWindowLeftPos", settingsvaluetext("i:-12")},
        {"Software/Vorrekhaus/Tamsel/Columns/Layout", settingsvaluetext("b:00FF7F80")},
        {"Software/Vorrekhaus/Caf\xC3\xA9/Text", settingsvaluetext(std::string("a, b = c ; \"d\" \\e\0" "1\x1F", 19))},
        {"General/Key", settingsvaluetext("@at")},
        {"TopLevel", settingsvaluetext("  spaced  ")},
    });
    seeds["damaged.ini"] = "[Software]\nVorrekhaus\\A=s:first\nVorrekhaus\\Open=\"left open\n"
                           "Vorrekhaus\\Cont=s:ends in \\\nno equals sign\n[Unclosed\n=no key\n"
                           "Vorrekhaus\\Latin=s:caf\xE9\r\n  ; comment\nVorrekhaus\\E=s:fifth ; after\n";
    seeds["forms.ini"] = "\xEF\xBB\xBF[General]\nlist=a,b , c\nquoted=\"x, y\"\nescapes=\\x41\\102\\t\\0\n"
                         "[%General]\nstring=@String(kept)\nvariant=@Variant(\\0\\0\\0\\x7f)\n"
                         "[a\\b]\n%UD83D%UDE00=emoji\nx%2F=slash\n";
    return seeds;
}

Tseeds makeseeds()
{
    Tseeds seeds;
    seeds["tap"] = tapseeds();
    seeds["betabasicfile"] = betabasicseeds();
    for (const auto& [name, tap] : seeds["tap"])
        if (!tap.empty())
            seeds["meta"][fs::path(name).stem().string() + ".vrm"] = metafromtap(tap);
    seeds["meta"]["empty-list.vrm"] = metafromtap("");
    // Jumps: to a block of 11 digits (refused when read, naming the record),
    // of 10 (read; refused at save by name), lost and out of the tape.
    seeds["meta"]["jump-to-eleven-digits.vrm"] = metaofjump(105, "12345678901", mtt_record, false);
    seeds["meta"]["jump-to-ten-digits.vrm"] = metaofjump(106, "9999999999", mtt_record, true);
    seeds["meta"]["jump-lost.vrm"] = metaofjump(106, "2", mtt_lost, true);
    seeds["meta"]["jump-out-of-the-tape.vrm"] = metaofjump(106, "-3", mtt_outside, true);
    // The same on the block clipboard: a size field and the meta file.
    for (const char* name : {"jump-to-eleven-digits", "jump-to-ten-digits"}) {
        const std::string& meta = seeds["meta"][std::string(name) + ".vrm"];
        std::string block;
        TByteWriter(block).u32le(uint32_t(meta.size()));
        seeds["blockclipboard"][name] = block + meta;
    }
    seeds["meta"]["nested-meta.vrm"] = nestedmeta(seeds["meta"]["program-and-code.vrm"]);
    seeds["familyframe"] = familyframeseeds(seeds["tap"]["program-and-code.tap"]);
    seeds["settings"] = settingsseeds();
    seeds["archivelist"] = archiveseeds(seeds["tap"]["program-and-code.tap"]);

    const std::string trd = trdimage();
    seeds["trdos"]["five-files.trd"] = trd;
    seeds["trdimage"]["five-files.trd"] = trd;
    seeds["scl"]["five-files.scl"] = sclfile(true);
    seeds["scl"]["bad-checksum.scl"] = sclfile(false);
    for (size_t k = 0; k < 3; ++k) {
        const Ttrdosfile& f = trdosfiles()[k];
        // The first byte picks the extension: 0 $B, 1 $C, 2 $D.
        const char pick = static_cast<char>(f.type == 'B' ? 0 : f.type == 'C' ? 1 : 2);
        seeds["hobeta"][f.name + ".hobeta"] = pick + hobetafile(f, true);
        seeds["hobeta"][f.name + "-unpadded.hobeta"] = pick + hobetafile(f, false);
    }
    seeds["dskimage"]["standard.dsk"] = dskimage(0);
    seeds["dskimage"]["extended.dsk"] = dskimage(1);
    seeds["mgtimage"]["mgt-layout.mgt"] = mgtseed(1);
    seeds["mgtimage"]["img-layout.mgt"] = mgtseed(2);
    seeds["mgtfile"]["mgt-layout.mgt"] = mgtseed(1);
    seeds["mgtfile"]["img-layout.mgt"] = mgtseed(2);
    seeds["mgtfile"]["written-mgt.mgt"] = mgtwritten(1);
    seeds["mgtfile"]["written-img.mgt"] = mgtwritten(2);
    seeds["dskfile"]["standard.dsk"] = dskimage(0);
    seeds["dskfile"]["written-extended.dsk"] = dskwritten(1);
    seeds["meta"]["disk.vrm"] = metafromdisk(seeds["dskfile"]["written-extended.dsk"]);
    // The TR-DOS writers: the first byte picks the reader (TRD, SCL, Hobeta).
    seeds["trdoswrite"]["five-files.trd"] = '\0' + trd;
    seeds["trdoswrite"]["five-files.scl"] = '\1' + seeds["scl"]["five-files.scl"];
    seeds["trdoswrite"]["boot.hobeta"] = '\2' + hobetafile(trdosfiles()[0], true);

    // The load dispatch: the type byte, then the file.
    auto addload = [&](uint8_t type, const std::string& name, const std::string& bytes) {
        seeds["load"][name] = static_cast<char>(type) + bytes;
    };
    addload(1, "program-and-code.tap", seeds["tap"]["program-and-code.tap"]);
    addload(1, "odd-blocks.tap", seeds["tap"]["odd-blocks.tap"]);
    addload(55, "program-and-code.vrm", seeds["meta"]["program-and-code.vrm"]);
    addload(21, "five-files.trd", trd);
    addload(22, "five-files.scl", seeds["scl"]["five-files.scl"]);
    addload(25, "boot.$b", hobetafile(trdosfiles()[0], true));
    addload(26, "screen.$c", hobetafile(trdosfiles()[1], true));
    addload(27, "data.$d", hobetafile(trdosfiles()[2], false));
    addload(20, "standard.dsk", seeds["dskimage"]["standard.dsk"]);
    // A ".tap" that is a Warajevo tape by its first twelve bytes.
    addload(1, "warajevo-sniff.tap", std::string("\x0C\0\0\0\x0C\0\0\0\xFF\xFF\xFF\xFF", 12) + std::string(8, '\0'));
    // The save dispatch: the files of the load dispatch, each saved through a
    // few rows of the writer table (the second byte picks the row).
    uint8_t row = 0;
    for (const auto& [name, bytes] : seeds["load"])
        for (int k = 0; k < 3; ++k, row += 7)
            seeds["save"][std::to_string(k) + "-" + name] = bytes.substr(0, 1) + static_cast<char>(row) + bytes.substr(1);
    // Disks saved as disk files, so that their images go through meta files
    // and the block clipboard.
    auto adddisksave = [&](int type, int as, const std::string& name, const std::string& bytes) {
        seeds["save"][name] = std::string{static_cast<char>(type), static_cast<char>(fuzzwriterrowbyte(as))} + bytes;
    };
    adddisksave(ft_trd, ft_trd, "disk-five-files-trd-as-trd", trd);
    adddisksave(ft_trd, ft_scl, "disk-five-files-trd-as-scl", trd);
    adddisksave(ft_scl, ft_scl, "disk-five-files-scl-as-scl", seeds["scl"]["five-files.scl"]);
    adddisksave(ft_dsk, ft_dsk, "disk-extended-dsk-as-dsk", seeds["dskfile"]["written-extended.dsk"]);
    adddisksave(ft_vrm, ft_dsk, "disk-meta-as-dsk", seeds["meta"]["disk.vrm"]);

    for (const auto& [name, text] : sources())
        seeds["assembler"][name] = text;
    // Choices of the assembler target's generator (a leading 01h): wide
    // macro headers, their calls and long rows.
    seeds["assembler"]["widemacro.bin"] = std::string("\x01\x00", 2) + std::string(300, '\x07');
    std::string choices(1, '\x01');
    for (int k = 0; k < 200; ++k)
        choices += static_cast<char>((k * 37 + 11) & 0xFF);
    seeds["assembler"]["widerows.bin"] = choices;

    const char* expressions[] = {"1+2*3", "(10h << 2) | 101b", "-5 mod 3", "2.5e3 / 7", "\"ab\" + \"c\"",
                                 "sqrt(2) * pi", "high 1234h + low 5678h", "$ + 2", "3 > 2 && 1 != 0", "((1)"};
    int k = 0;
    for (const char* e : expressions) {
        seeds["calculator"]["expression-" + std::to_string(k) + ".txt"] = std::string(1, char(k % 2)) + e;
        ++k;
    }
    // Choices of the calculator target's generator (a first byte of F0h and
    // more): a long expression of each shape, with either table.
    for (int shape = 0; shape < 6; ++shape)
        for (int table = 0; table < 2; ++table) {
            std::string bytes{static_cast<char>(0xF0 + table), static_cast<char>(shape), '\x01', '\x90', '\x01'};
            for (int b = 0; b < 64; ++b)
                bytes += static_cast<char>((b * 53 + shape * 7 + 3) & 0xFF);
            seeds["calculator"]["shape-" + std::to_string(shape) + "-" + std::to_string(table) + ".bin"] = bytes;
        }
    k = 0;
    for (const auto& [name, text] : sources()) {
        const std::string code = assemblesource(text, nullptr);
        if (code.empty())
            continue;
        // switches (hexadecimal, DEFB fallback, marks, labels), address 8000h, the code
        seeds["disassembler"][fs::path(name).stem().string() + ".bin"] =
            std::string(1, static_cast<char>(k++ % 16)) + std::string("\0\x80", 2) + code;
    }
    std::string prefixed;
    for (int prefix : {0x00, 0xCB, 0xED, 0xDD, 0xFD})
        for (int opcode = 0; opcode < 256; opcode += 7) {
            if (prefix)
                prefixed += static_cast<char>(prefix);
            if (prefix == 0xDD || prefix == 0xFD) {
                prefixed += '\x05';
            }
            prefixed += static_cast<char>(opcode);
        }
    seeds["disassembler"]["prefixes.bin"] = std::string("\x0F\0\0", 3) + prefixed;
    addtapeseeds(seeds);
    return seeds;
}

}  // namespace

bool writeseed(const std::string& folder, const std::string& target, const std::string& name,
               const std::string& bytes)
{
    const fs::path where = fs::path(folder) / target;
    std::error_code error;
    fs::create_directories(where, error);
    if (!writewholefile((where / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (where / name).c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER   (writes FOLDER/<target>/<seed>)\n", argv[0]);
        return 2;
    }
    for (const auto& [target, files] : makeseeds())
        for (const auto& [name, bytes] : files)
            if (!writeseed(argv[1], target, name, bytes))
                return 1;
    // The generators of the format families, each in its own file.
    for (auto generator : {writebasicseeds, writeblockclipboardseeds, writepictureseeds, writesnapshotseeds})
        if (const int status = generator(argv[1]))
            return status;
    return 0;
}
