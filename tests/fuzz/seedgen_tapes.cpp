// The seed inputs of the tape fuzz targets (tzx, csw, pok, text, pzx,
// warajevo, mdr), for makefuzzseeds: files made by our own writers and
// codecs, and Warajevo files and Microdrive sectors built from their
// layouts; small files of every block kind the readers know.
#include "seedgen_tapes.h"
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

void save(Tseedfiles& seeds, const std::string& target, const std::string& name, const std::string& bytes)
{
    seeds[target][name] = bytes;
}

std::string tzx(const TSpectrumFile& file, Ttzxwriteversion version)
{
    TMemoryStream stream;
    Ttzxwriteflags flags;
    writetzxfile(file, stream, flags, nullptr, version);
    return stream.bytes();
}

std::string header17(uint8_t type, const std::string& name, unsigned length, unsigned p1,
                     unsigned p2)
{
    std::string n = name;
    n.resize(10, ' ');
    return char(type) + n + le16(length) + le16(p1) + le16(p2);
}

// Every data and pulse block kind.
void datablocks(TSpectrumFile& f)
{
    f.addblockparams(tapebyteheader, {"seed", int64_t(32768), int64_t(4)},
                     header17(3, "seed", 4, 32768, 0), 17, 1000, false);
    f.addblock(standardblock, std::string("\x01\x02\x03\x04", 4), 4, 500, false);
    f.addblock(fragmentblock, std::string("f"), 1, 0, false);
    f.addblockparams(brokenblock, {int64_t(7)}, std::string("bad"), 3, 100, false);
    f.addblock(standardblock, std::string("turbo"), 5, -1, false);
    f.addinfoblockpause(tzxturbodata,
                        {int64_t(2000), int64_t(600), int64_t(700), int64_t(800), int64_t(1600),
                         int64_t(500), int64_t(8)},
                        200, true);
    f.addblockparams(customblock, {int64_t(0x42)}, std::string("pure"), 4, -1, false);
    f.addinfoblockpause(tzxpuredata, {int64_t(900), int64_t(1800), int64_t(6)}, 0, true);
    f.addinfoblock(tzxpuretone, {int64_t(20), int64_t(2168)}, false);
    f.addinfoblock(tzxgenericpulses, {"667, 735, 1000 *3"}, false);
    f.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(5)}, std::string("\xF0\x0F\xAA"), 3,
                     50, false);
}

// Direct recordings right after a pause of every kind: a pause block after
// an odd and an even count of pulses, a data block's own pause, inside a
// loop, a recording's own pause, and a level set after a pulse.
void recordingsafterpauses(TSpectrumFile& f)
{
    auto recording = [&f](const char* samples, int32_t pause) {
        f.addblockparams(tzxdirectrecording, {int64_t(100), int64_t(8)}, std::string(samples), 1, pause, false);
    };
    f.addinfoblock(tzxpulsesequence, {int64_t(500)}, false);
    f.addinfoblock(tzxpauseblock, {int64_t(10)}, false);
    recording("\xF0", 0);
    f.addinfoblock(tzxgenericpulses, {"500, 600"}, false);
    f.addinfoblock(tzxpauseblock, {int64_t(10)}, false);
    recording("\x0F", 0);
    f.addblock(standardblock, std::string("\x11"), 1, 10, false);
    recording("\xF0", 0);
    f.addinfoblock(tzxloopstartblock, {int64_t(2)}, false);
    f.addinfoblock(tzxpulsesequence, {int64_t(700)}, false);
    f.addinfoblock(tzxpauseblock, {int64_t(10)}, false);
    recording("\x0F", 0);
    f.addemptyblock(tzxloopendblock, false);
    recording("\xF1", 10);
    recording("\x0F", 0);
    f.addinfoblock(tzxpulsesequence, {int64_t(500)}, false);
    f.addinfoblock(cswsetsignallevel, {"high"}, false);
    recording("\xF0", 0);
}

void oldblocks(TSpectrumFile& f)
{
    f.addblockparams(tzxc64block,
                     {int64_t(616), int64_t(2), int64_t(1176), int64_t(896), int64_t(616),
                      int64_t(896), int64_t(896), int64_t(616), "1", int64_t(1176), int64_t(896),
                      int64_t(1176), int64_t(616), int64_t(616), int64_t(0), int64_t(8),
                      "MS bit first"},
                     std::string("c64"), 3, 100, false);
    f.addblockparams(tzxc64turboblock,
                     {int64_t(300), int64_t(500), int64_t(2), "after the byte", int64_t(1),
                      int64_t(4), int64_t(170), int64_t(8), "LS bit first", int64_t(2),
                      int64_t(85)},
                     std::string("turbo"), 5, 0, false);
}

// Control, information and generalized-data blocks.
void controlblocks(TSpectrumFile& f)
{
    f.addinfoblockpause(tzxgeneralizedsync, {int64_t(2), int64_t(2)}, 100, false);
    f.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
    f.addinfoblock(tzxpilotsyncsymbols, {int64_t(1), "Force low", "667, 735"}, true);
    f.addinfoblock(tzxpilotsyncdatastream, {"#0 *20, #1"}, true);
    f.addinfoblockpause(tzxgeneralizeddata, {int64_t(8), int64_t(2), int64_t(8), int64_t(1)}, 100, true);
    f.addinfoblock(tzxdatasymbols, {int64_t(0), "Same as current", "855, 855"}, true);
    f.addinfoblock(tzxdatasymbols, {int64_t(1), "Force high", "1710, 1710"}, true);
    f.addblock(tzxdatastream, std::string("\xA5"), 1, -1, true);
    f.addinfoblock(tzxpauseblock, {int64_t(100)}, false);
    f.addemptyblock(tzxstopblock, false);
    f.addinfoblock(tzxgroupstartblock, {"group"}, false);
    const int loop = f.addinfoblock(tzxloopstartblock, {int64_t(2)}, false);
    f.addemptyblock(tzxloopendblock, false);
    f.addemptyblock(tzxgroupendblock, false);
    f.addinfoblock(tzxjumpblock, {int64_t(loop)}, false);
    f.addinfoblock(tzxcallblock, {int64_t(loop)}, false);
    f.addinfoblock(tzxcallblock, {int64_t(loop + 1)}, true);
    f.addemptyblock(tzxreturnblock, false);
    f.addinfoblock(tzxselectionblock, {int64_t(loop), "first"}, false);
    f.addinfoblock(tzxselectionblock, {int64_t(loop + 1), "second"}, true);
    f.addemptyblock(tzxstoptape48kblock, false);
    f.addinfoblock(cswsetsignallevel, {"high"}, false);
    f.addinfoblock(tzxtextblock, {"text"}, false);
    f.addinfoblock(tzxmessageblock, {"message", int64_t(3)}, false);
    f.addinfoblock(tzxarchiveblock, {"Title", "seed"}, false);
    f.addinfoblock(tzxarchiveblock, {"(09)", "nine"}, true);
    f.addinfoblock(tzxhardwareblock, {"Computer", "Pentagon 128", "runs & uses"}, false);
    f.addinfoblock(tzxhardwareblock, {"(14)", "(02)", ""}, true);
    f.addblockparams(tzxcustominfoblock, {"seed data"}, std::string("custom"), 6, -1, false);
}

// Loops, calls and a jump as a player follows them to the end of the tape,
// and texts with control characters.
void playedcontrols(TSpectrumFile& f)
{
    f.addinfoblock(tzxpuretone, {int64_t(20), int64_t(2168)}, false);
    f.addinfoblock(tzxloopstartblock, {int64_t(3)}, false);
    f.addinfoblock(tzxgenericpulses, {"667, 735"}, false);
    f.addemptyblock(tzxloopendblock, false);
    // Numbers in order: the call, the jump, the routine, its return, the texts.
    const int call = f.lastblocknumber() + 1;
    f.addinfoblock(tzxcallblock, {int64_t(call + 2)}, false);
    f.addinfoblock(tzxjumpblock, {int64_t(call + 4)}, false);
    f.addinfoblock(tzxgenericpulses, {"1000 *2"}, false);
    f.addemptyblock(tzxreturnblock, false);
    f.addinfoblock(tzxtextblock, {"line\\none\\ttab\\x00"}, false);
    f.addinfoblock(tzxmessageblock, {"two\\nlines", int64_t(2)}, false);
    f.addinfoblock(tzxarchiveblock, {"Title", "a\\ttitle"}, false);
}

// The information blocks only the 1.1x revisions know.
void oldinfoblocks(TSpectrumFile& f)
{
    f.addinfoblock(tzxemulationblock, {"R register emulation", "Yes"}, false);
    f.addinfoblock(tzxemulationblock, {"Video synchronisation", "High"}, true);
    f.addinfoblock(tzxemulationblock, {"Screen refresh delay", "2"}, true);
    f.addinfoblock(tzxpoketrainerlist, {"cheats"}, false);
    f.addinfoblock(tzxtrainerblock, {int64_t(1), "lives"}, true);
    f.addinfoblock(tzxpokeblock, {int64_t(35899), "0", "?", "53"}, true);
    f.addblock(tzxasciiblock, std::string("read me"), 7, -1, false);
    f.addblockparams(tzxdrovanblock, {"doc"}, std::string("words"), 5, -1, false);
    f.addblockparams(tzxpictureblock, {"Inlay Card", "GIF"}, std::string("GIF89a"), 6, -1, false);
    f.addblockparams(tzxseparatescreensblock, {"Loading Screen", int64_t(1)}, std::string(6912, '\x55'),
                     6912, -1, false);
    f.addblockparams(tzxsnapshotblock, {"Z80"}, std::string("z80"), 3, -1, false);
}

void cswrecording(TSpectrumFile& f)
{
    f.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(6)},
                     std::string("\x05\x09\x00\x10\x27\x00\x00\x03\x40\x41", 10), 10, 20, false);
}

// With bytecount, the header counts the RLE bytes as libspectrum's writers do.
std::string cswfile(int major, int compression, const std::string& rle, bool bytecount = false)
{
    const std::string signature = "Compressed Square Wave\x1A";
    int packedkind;
    int64_t pulses;
    std::string packed;
    packcswdata(rle, packedkind, pulses, packed);
    if (major == 1)
        return signature + char(1) + char(1) + le16(22050) + char(1) + char(1) +
               std::string(3, '\0') + rle;
    std::string app = "tapeseeds";
    app.resize(16, '\0');
    return signature + char(2) + char(0) + le32(44100) +
           le32(uint32_t(bytecount ? int64_t(rle.size()) : pulses)) + char(compression) +
           char(0) + char(3) + app + "ext" + (compression == cswzrle ? packed : rle);
}

std::string pzx(const TSpectrumFile& file)
{
    TMemoryStream stream;
    bool skipped;
    writepzxfile(file, stream, skipped, false, nullptr);
    return stream.bytes();
}

std::string chunk(const std::string& tag, const std::string& payload)
{
    return tag + le32(uint32_t(payload.size())) + payload;
}

// The chunks only native mode keeps: data with any pulse sequences, pauses
// at either level, long pulse lists, and a tag of no kind.
std::string nativepzx()
{
    std::string pulses;
    for (unsigned d = 1; d <= 300; ++d)
        pulses += le16(d * 7);
    return chunk("PZXT", std::string("\x01\x00Native\0Author\0Seed", 20)) + chunk("PULS", pulses) +
           chunk("DATA", le32(0x80000013) + le16(945) + char(3) + char(1) + le16(100) + le16(0) +
                             le16(300) + le16(250) + "\xAB\xCD\xE0") +
           chunk("PAUS", le32(0x80000000 | 7000)) + chunk("PULS", le16(0x8001) + le16(0x8001) + le16(0x2345)) +
           chunk("BRWS", "mark") + chunk("STOP", le16(0)) + chunk("XTRA", "extra");
}

// Recordings right after pause chunks (low after one pulse, low after two,
// high), after a tape block's pause, and a pulse too long for TZX after one.
std::string recordingpausespzx()
{
    const std::string recording = le32(8) + le16(0) + char(2) + char(2) + le16(100) + le16(0) + le16(0) + le16(100);
    return chunk("PZXT", std::string("\x01\x00", 2)) + chunk("PULS", le16(500)) + chunk("PAUS", le32(35000)) +
           chunk("DATA", recording + "\xF0") + chunk("PULS", le16(500) + le16(600)) + chunk("PAUS", le32(35000)) +
           chunk("DATA", recording + "\x0F") + chunk("PULS", le16(700) + le16(800)) +
           chunk("PAUS", le32(0x80000000 | 35000)) + chunk("DATA", recording + "\xF0") +
           chunk("PULS", le16(0x8000 + 3223) + le16(2168) + le16(667) + le16(735)) +
           chunk("DATA", le32(0x80000010) + le16(945) + char(2) + char(2) + le16(855) + le16(855) + le16(1710) +
                             le16(1710) + "\xFF\xFF") +
           chunk("PAUS", le32(35000)) + chunk("DATA", recording + "\x0F") + chunk("PULS", le16(500)) +
           chunk("PAUS", le32(35000)) + chunk("PULS", le16(0x8001) + le16(0x8001) + le16(0x1170) + le16(300));
}

// ---- Warajevo: a chain of raw, packed and tone-sample blocks

// Packed contents of literals only: control bits all 0, the bytes behind them.
std::string literalpacked(const std::string& data)
{
    const size_t control = std::max<size_t>(1, (data.size() + 7) / 8);
    return le16(unsigned(data.size())) + le16(unsigned(control + data.size())) +
           le16(unsigned(control - 1)) + std::string(control, '\0') + data;
}

// The last block links to an end-of-tape link of its own behind the blocks
// (next offset FFFFFFFFh), or with endlink to the header's at offset 4, as
// the emulator writes its tapes.
std::string warajevo(const std::vector<std::pair<std::string, std::string>>& blocks,  // head, contents
                     bool endlink = false)
{
    std::vector<uint32_t> offsets;
    uint32_t at = 12;
    for (const auto& b : blocks) {
        offsets.push_back(at);
        at += uint32_t(11 + b.second.size());
    }
    std::string file = le32(offsets.front()) + le32(offsets.back()) + le32(0xFFFFFFFF);
    for (size_t k = 0; k < blocks.size(); ++k)
        file += le32(k ? offsets[k - 1] : 0xFFFFFFFF) +
                le32(k + 1 < blocks.size() ? offsets[k + 1] : endlink ? 4 : at) + blocks[k].first +
                blocks[k].second;
    if (!endlink)
        file += le32(offsets.back()) + le32(0xFFFFFFFF);
    return file;
}

std::string warajevoseed()
{
    const std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A";
    return warajevo({
        {le16(17) + char(0), header17(3, "waraj", 10, 32768, 0)},
        {le16(0xFFFF) + char(255), literalpacked(data)},
        {le16(0xFFFF) + char(0x42), le16(4) + le16(4) + le16(0) + std::string("\x28\x41\x42\x03", 4)},
        {le16(0) + char(255), ""},
        {le16(0xFFFE) + char(0x0B), literalpacked("\xF0\x0F\xA5")},
        {le16(3) + char(7), "raw"},
    });
}

// ---- Microdrive: sectors in the fuzz target's compact form (position,
// checksums-made-right flag, sector bytes)

std::string mdrsector(int position, const std::string& filename, int record, int flags,
                      const std::string& data)
{
    std::string name = filename, cartridge = "seed";
    name.resize(10, ' ');
    cartridge.resize(10, ' ');
    std::string body = data;
    body.resize(512, '\0');
    // The checksums are left 0: the fuzz target makes them right.
    std::string sector{char(1), char(255 - position), '\0', '\0'};
    sector += cartridge + '\0';
    sector += char(flags);
    sector += char(record);
    sector += le16(unsigned(data.size())) + name + '\0' + body + '\0';
    return std::string{char(position - 1), char(1)} + sector;
}

std::string mdrseed()
{
    std::string program = std::string("\x00\x5B\x02\xCB\x5C\xF4\x01\x0A\x00", 9);
    for (int k = 0; k < 603; ++k)
        program += char(k * 7);
    const std::string bytes = std::string("\x03\x05\x00\x00\x80\x00\x00\xFF\xFF", 9) + "bytes";
    return std::string(1, '\0') + mdrsector(10, "run", 0, 4, program.substr(0, 512)) +
           mdrsector(11, "run", 1, 6, program.substr(512)) + mdrsector(20, "notes", 0, 2, "Dear diary") +
           mdrsector(30, "code", 0, 6, bytes) + mdrsector(40, "code", 0, 6, "a copy of record 0");
}

// A cartridge of 12 sectors and its write-protection byte (first byte: a
// short image of 3 * 4 sectors, protected).
std::string shortmdrseed()
{
    std::string program = std::string("\x00\x5B\x02\xCB\x5C\xF4\x01\x0A\x00", 9);
    for (int k = 0; k < 603; ++k)
        program += char(k * 7);
    return std::string(1, char(0x0F)) + mdrsector(1, "run", 0, 4, program.substr(0, 512)) +
           mdrsector(2, "run", 1, 6, program.substr(512)) + mdrsector(5, "notes", 0, 2, "Dear diary");
}

// Tapes whose loops, calls and jumps a PZX save plays out up to its limits:
// a loop of 16 tones played 500 times; a call sequence calling its own
// block, which plays nothing for ever; a jump back that leads there for
// ever; a jump back taken twice inside calls, which ends.
std::vector<std::pair<std::string, std::string>> replayedtapes()
{
    const std::string head("ZXTape!\x1A\x01\x14", 10);
    const auto tone = [](unsigned length, unsigned pulses) { return "\x12" + le16(length) + le16(pulses); };
    std::string tones;
    for (unsigned k = 0; k < 16; ++k)
        tones += tone(1000 + 10 * k, 100);
    std::string selfcalls = tone(700, 3) + "\x26" + le16(100);
    for (int k = 0; k < 100; ++k)
        selfcalls += le16(0);
    selfcalls += "\x27" + tone(900, 2);
    return {
        {"replayed-16tones.tzx", head + "\x24" + le16(500) + tones + "\x25"},
        {"replayed-selfcalls.tzx", head + selfcalls},
        {"replayed-jumpback.tzx", head + tone(1000, 3) + "\x24" + le16(3) + tone(500, 2) + "\x25\x23" + le16(0xFFFD)},
        {"replayed-calledback.tzx", head + "\x26" + le16(2) + le16(4) + le16(4) + "\x23" + le16(4) +
                                        tone(1234, 3) + "\x27\x23" + le16(0xFFFE) + tone(800, 4)},
    };
}

}  // namespace

void addtapeseeds(Tseedfiles& seeds)
{
    TSpectrumFile data;
    datablocks(data);
    save(seeds, "tzx", "datablocks.tzx", std::string(1, '\0') + tzx(data, tzxw_auto));
    TSpectrumFile old;
    oldblocks(old);
    datablocks(old);
    save(seeds, "tzx", "oldblocks.tzx", std::string(1, '\0') + tzx(old, tzxw_113));
    TSpectrumFile recording;
    cswrecording(recording);
    datablocks(recording);
    save(seeds, "tzx", "cswrecording.tzx", std::string(1, '\0') + tzx(recording, tzxw_120));

    TSpectrumFile control;
    controlblocks(control);
    save(seeds, "tzx", "controlblocks.tzx", std::string(1, '\0') + tzx(control, tzxw_auto));
    save(seeds, "tzx", "controlblocks-grouped.tzx", std::string(1, '\1') + tzx(control, tzxw_auto));
    // A 1.10 file holding blocks of 1.20.
    std::string labelled = std::string(1, '\0') + tzx(control, tzxw_auto);
    labelled[10] = char(10);
    save(seeds, "tzx", "controlblocks-labelled-110.tzx", labelled);
    TSpectrumFile played;
    playedcontrols(played);
    save(seeds, "tzx", "playedcontrols.tzx", std::string(1, '\0') + tzx(played, tzxw_auto));
    TSpectrumFile oldinfo;
    oldinfoblocks(oldinfo);
    save(seeds, "tzx", "oldinfoblocks.tzx", std::string(1, '\0') + tzx(oldinfo, tzxw_113));
    for (const auto& [name, tape] : replayedtapes())
        save(seeds, "tzx", name, std::string(1, '\0') + tape);

    save(seeds, "pok", "crlf.pok", "NInfinite lives\r\nM 8 35899 0 53\r\nZ 3 49152 256 0\r\n"
                                         "NTime\r\nZ 8 23000 9 0\r\nY\r\n");
    save(seeds, "pok", "lf.pok", "NLives\nZ 8 35899 0 53\nY\n");
    save(seeds, "text", "text.txt", std::string(1, '\0') + "A text\r\nof two lines\r\n");
    save(seeds, "text", "drovan.dvn", std::string(1, '\3') + "\x01\x02 document");

    const std::string rle("\x05\x09\x00\x10\x27\x00\x00\x03\x40\x41\x20\x20", 12);
    save(seeds, "csw", "v101.csw", cswfile(1, cswrle, rle));
    save(seeds, "csw", "v200rle.csw", cswfile(2, cswrle, rle));
    save(seeds, "csw", "v200zrle.csw", cswfile(2, cswzrle, rle));
    save(seeds, "csw", "v200zrle-bytecount.csw", cswfile(2, cswzrle, rle, true));
    TSpectrumFile tapekinds;
    datablocks(tapekinds);
    cswrecording(tapekinds);
    save(seeds, "pzx", "tapekinds.pzx", std::string(1, '\0') + pzx(tapekinds));
    TSpectrumFile controls;
    controlblocks(controls);
    // Without the jump and the calls back, which play for ever (PZX plays
    // them out; playedcontrols.pzx has some that end).
    for (int i = controls.getblockcount() - 1; i >= 0; --i)
        if (controls.getblocktype(i) == tzxjumpblock || controls.getblocktype(i) == tzxcallblock)
            controls.deleteblock(i);
    save(seeds, "pzx", "controlblocks.pzx", std::string(1, '\0') + pzx(controls));
    save(seeds, "pzx", "playedcontrols.pzx", std::string(1, '\0') + pzx(played));
    save(seeds, "pzx", "long-pulses.pzx",
         std::string(1, '\0') + "PZXT" + le32(2) + std::string("\x01\x00", 2) + "PULS" + le32(14) +
             le16(1000) + le16(0x8003) + le16(0x8001) + le16(0x86A0) + le16(0) + le16(0x8001) +
             le16(0x0000));
    TSpectrumFile afterpauses;
    recordingsafterpauses(afterpauses);
    save(seeds, "pzx", "recordings-after-pauses.pzx", std::string(1, '\0') + pzx(afterpauses));
    save(seeds, "pzx", "recordings-after-pause-chunks.pzx", std::string(1, '\0') + recordingpausespzx());
    // The save target: the type of the file read, the writer's row, the file.
    auto saverow = [](int type) { return char(fuzzwriterrowbyte(type)); };
    save(seeds, "save", "recordings-after-pauses-tzx-as-pzx.tzx",
         std::string{char(ft_tzx), saverow(ft_pzx)} + tzx(afterpauses, tzxw_auto));
    save(seeds, "save", "recordings-after-pauses-pzx-as-tzx.pzx",
         std::string{char(ft_pzx), saverow(ft_tzx)} + recordingpausespzx());
    save(seeds, "save", "recordings-after-pauses-pzx-as-pzx.pzx",
         std::string{char(ft_pzx), saverow(ft_pzx)} + recordingpausespzx());
    // Tapes of jumps, calls and selections made from choice bytes behind
    // their first byte (twice the type count: no file type).
    for (uint32_t n = 0; n < 4; ++n) {
        std::string choices(1, char(2 * filetypecount));
        uint32_t state = 97 + n;
        for (int k = 0; k < 64; ++k) {
            state = state * 1103515245u + 12345u;
            choices.push_back(char(state >> 16));
        }
        save(seeds, "save", "target-tape-" + std::to_string(n), choices);
    }
    // Two blocks: a call sequence of a thousand calls of its own block (a
    // calls choice of 255) and a tone; through meta files.
    save(seeds, "save", "target-tape-thousand-calls-of-their-own-block",
         std::string{char(2 * filetypecount), 0, 5, char(255), 0, 1, 0x30});
    save(seeds, "pzx", "native.pzx", std::string(1, '\1') + nativepzx());
    save(seeds, "pzx", "native-as-compatible.pzx", std::string(1, '\0') + nativepzx());

    save(seeds, "warajevo", "chain.tap", std::string(1, '\1') + warajevoseed());
    save(seeds, "warajevo", "tone-samples-kept.tap", std::string(1, '\0') + warajevoseed());
    save(seeds, "warajevo", "empty.tap", std::string(1, '\1') + le32(4) + le32(0) + le32(0xFFFFFFFF));
    save(seeds, "warajevo", "end-linked.tap",
         std::string(1, '\1') + warajevo({{le16(17) + char(0), header17(3, "linked", 3, 32768, 0)},
                                          {le16(3) + char(255), "abc"}},
                                         true));
    save(seeds, "mdr", "files.mdr", mdrseed());
    save(seeds, "mdr", "short.mdr", shortmdrseed());
    std::string atlink = warajevo({{le16(17) + char(0), header17(3, "linked", 3, 32768, 0)},
                                   {le16(0xFFFE) + char(0x1F), le16(3) + le16(3) + le16(0) + "\xF0\x0F\xA5"},
                                   {le16(3) + char(255), "abc"}},
                                  true);
    atlink.replace(4, 4, le32(4));
    save(seeds, "warajevo", "stored-tone-last-at-link.tap", std::string(1, '\1') + atlink);
}
