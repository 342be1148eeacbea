// Varied snapshot files made from the formats' layouts, for the snapshot
// peer bench (bench/snappeer.sh through bench_readfile): SNA 48K and 128K,
// Z80 versions 1, 2 and 3 of both machines and SZX of 48K, 128K and +3
// machines with the chunks emulators write beside the RAM (creator, AY,
// keyboard, joystick, now and then a ULAplus palette), their RAM shaped like
// a game's (a screen, code, tables, text and empty stretches) so that it
// packs as real pages do; and one big SZX holding a chunk of every kind the
// SZX reader knows, its media and memories the size real ones have.
#pragma once

#include "../tests/formats/snapshots/snapshotfixtures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace snapgenerator {

using namespace snapshotfixtures;

class Tsnapgenerator {
public:
    explicit Tsnapgenerator(uint64_t seed) : state_(seed) {}

    uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state_ >> 33);
    }
    uint32_t below(uint32_t limit) { return limit ? next() % limit : 0; }

    std::string noise(size_t count)
    {
        std::string data(count, '\0');
        for (char& c : data)
            c = char(next());
        return data;
    }

    // 16K: stretches of zeros, repeated table rows, text and code-like bytes.
    std::string gamepage()
    {
        static constexpr std::string_view words[] = {"PRESS ", "FIRE ", "SCORE ", "LIVES ", "GAME OVER ",
                                                     "HIGH ", "LEVEL ", "KEMPSTON ", "SINCLAIR "};
        std::string page;
        page.reserve(16384);
        while (page.size() < 16384) {
            const size_t length = std::min<size_t>(16384 - page.size(), 32 + below(900));
            switch (below(5)) {
            case 0:
                page.append(length, below(4) ? '\0' : char(next()));
                break;
            case 1: {
                const std::string row = noise(2 + below(14));
                for (size_t i = 0; i < length; ++i)
                    page += row[i % row.size()];
                break;
            }
            case 2:
                while (page.size() < 16384 && length > 0 && page.size() % 1024 != 1023) {
                    page += words[below(std::size(words))];
                    if (below(8) == 0)
                        break;
                }
                break;
            default:
                for (size_t i = 0; i < length; ++i) {
                    static constexpr uint8_t opcodes[] = {0x3E, 0x21, 0xCD, 0xC9, 0x18, 0x20, 0x28, 0x7E,
                                                          0x77, 0x23, 0x10, 0xED, 0xDD, 0xFD, 0xC3, 0x11};
                    page += below(3) ? char(opcodes[below(std::size(opcodes))]) : char(next());
                }
                break;
            }
        }
        page.resize(16384);
        return page;
    }

    Tsnapshotregisters registers()
    {
        Tsnapshotregisters r = knownregisters();
        r.a = int32_t(below(256)), r.f = int32_t(below(256)), r.bc = int32_t(below(65536));
        r.de = int32_t(below(65536)), r.hl = int32_t(below(65536)), r.ix = int32_t(below(65536));
        r.iy = 0x5C3A, r.sp = int32_t(0x6000 + below(0x9F00)) & 0xFFFE, r.pc = int32_t(0x5D00 + below(0xA000));
        r.i = below(2) ? 0x3F : 0xFE, r.r = int32_t(below(256)), r.im = below(3) ? 1 : 2;
        r.iff1 = r.iff2 = int32_t(below(4) != 0);
        return r;
    }

    // One file of the kind (0..9 in turn: SNA 48K and 128K, Z80 version 1,
    // versions 2 and 3 of 48K and 128K, SZX 48K, 128K and +3) and its
    // extension.
    std::pair<std::string, std::string> file(int kind)
    {
        const Tsnapshotregisters r = registers();
        const int border = int(below(8));
        const int port = int(below(8)) | 0x10;
        std::string banks[8];
        for (std::string& bank : banks)
            bank = gamepage();
        const std::string ram48 = banks[5] + banks[2] + banks[0];
        switch (kind % 10) {
        case 0:
            return {".sna", sna48k(r, border, ram48)};
        case 1: {
            const int paged = port & 7;
            std::string file = snaheader(r, r.sp, border) + banks[5] + banks[2] + banks[paged];
            file += le16(uint32_t(r.pc)) + char(port) + char(0);
            for (int bank = 0; bank < 8; ++bank)
                if (bank != 2 && bank != 5 && bank != paged)
                    file += banks[bank];
            return {".sna", file};
        }
        case 2:
            return {".z80", z80v1(r, border, ram48, true)};
        case 3:
        case 5:
            return {".z80", z80v23header(r, border, kind % 10 == 3 ? 23 : 54, 0, 0) + z80page(8, banks[5], true) +
                                z80page(4, banks[2], true) + z80page(5, banks[0], true)};
        case 4:
        case 6: {
            std::string file = z80v23header(r, border, kind % 10 == 4 ? 23 : 54, kind % 10 == 4 ? 3 : 4, port);
            for (int bank = 0; bank < 8; ++bank)
                file += z80page(bank + 3, banks[bank], true);
            return {".z80", file};
        }
        default: {
            const int machine = kind % 10 == 7 ? 1 : kind % 10 == 8 ? 2 : 5;
            std::string file = szxheader(machine, 1, 4) + szxcreator("Benchmark", 1, 4) + szxregisters(r, below(70000)) +
                               szxspecregs(border, machine == 1 ? 0 : port, machine == 5 ? 4 : 0, border) +
                               szxchunk("KEYB", le32(1) + char(below(9))) +
                               szxchunk("JOY", le32(0) + bytes({int(below(9)), int(below(9))}));
            if (machine != 1)
                file += szxchunk("AY", bytes({0, int(below(16))}) + noise(16));
            if (below(6) == 0)
                file += szxchunk("PLTT", bytes({1, int(below(64))}) + noise(64));
            for (int bank = 0; bank < 8; ++bank)
                if (machine != 1 || bank == 0 || bank == 2 || bank == 5)
                    file += szxrampage(bank, banks[bank], below(12) != 0);
            return {".szx", file};
        }
        }
    }

private:
    uint64_t state_;
};

// count files, the same for the same seed: (extension, bytes).
inline std::vector<std::pair<std::string, std::string>> generatesnapshotfiles(int count, uint64_t seed = 7)
{
    Tsnapgenerator generator(seed);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < count; ++i)
        files.push_back(generator.file(i));
    return files;
}

// A 128K SZX with every chunk the reader knows, about 700 KB: its RAM, an
// embedded TZX of 320 KB, an SCL disk of 48 KB in the Beta 128 chunk's
// disk, the ROMs of Interface 1, Interface 2, the Beta 128 and a custom
// one, Multiface RAM, the General Sound's RAM pages, ZXATASP and
// CompactFlash pages, Timex dock banks and the +D's RAM. With peerchunks
// only the chunks libspectrum 1.5 reads as well: no tape, microdrive, disk
// file or disk image chunks and no General Sound, which it passes over (the
// same bytes otherwise, so that the two rows can be set side by side).
inline std::string everychunkszx(uint64_t seed = 11, bool peerchunks = false)
{
    Tsnapgenerator g(seed);
    const Tsnapshotregisters r = g.registers();
    auto packed = [](const std::string& data) { return zlibcompress(data); };
    std::string page = g.gamepage();
    const std::string rom = page + g.gamepage();  // a 32K ROM: two pages of code
    std::string file = szxheader(2, 1, 5) + szxcreator("Benchmark", 1, 5) + szxregisters(r) +
                       szxspecregs(2, 0x13, 0, 2) + szxchunk("AY", bytes({1, 7}) + g.noise(16)) +
                       szxchunk("KEYB", le32(1) + char(2)) + szxchunk("JOY", le32(1) + bytes({0, 8})) +
                       szxchunk("AMXM", bytes({1, 10, 20, 30, 40, 50, 60})) + szxchunk("SCLD", bytes({0x80, 0})) +
                       szxchunk("+3", bytes({2, 1})) + szxchunk("ZXPR", le16(1)) + szxchunk("USPE", bytes({1})) +
                       szxchunk("DRUM", bytes({0x10})) + szxchunk("COVX", bytes({0x80, 0, 0, 0})) +
                       szxchunk("SIDE", "") + szxchunk("PLTT", bytes({1, 3}) + g.noise(64));
    for (int bank = 0; bank < 8; ++bank)
        file += szxrampage(bank, g.gamepage(), true);
    // The media: a tape of 320 KB (standard blocks of code), a 48 KB disk.
    std::string tape = "ZXTape!\x1A\x01\x14";
    for (int block = 0; block < 20; ++block) {
        const std::string data = '\xFF' + g.gamepage() + '\0';
        tape += '\x10' + le16(1000) + le16(uint32_t(data.size())) + data;
    }
    std::string disk;
    for (int part = 0; part < 3; ++part)
        disk += g.gamepage();
    const std::string packedtape = packed(tape), packeddisk = packed(disk);
    if (!peerchunks)
        file += szxchunk("TAPE", le16(3) + le16(3) + le32(uint32_t(tape.size())) + le32(uint32_t(packedtape.size())) +
                                 std::string("tzx\0\0\0\0\0\0\0\0\0\0\0\0\0", 16) + packedtape);
    if (!peerchunks) {
        file += szxchunk("MDRV", bytes({0, 0, 1, 0}) + le16(100) + le16(200) + std::string(4, '\0') + "cart.mdr");
        file += szxchunk("DSK", bytes({0, 0, 0, 0, 0, 0, 0}) + "a.dsk");
    }
    const std::string packedrom = packed(rom), packedpage = packed(page);
    file += szxchunk("IF1", le16(3) + std::string(36, '\0') + le16(uint32_t(page.size())) + packedpage);
    file += szxchunk("IF2R", le32(uint32_t(packedpage.size())) + packedpage);
    file += szxchunk("ROM", le16(1) + le32(uint32_t(rom.size())) + packedrom);
    file += szxchunk("MFCE", bytes({1, 2}) + packed(g.gamepage().substr(0, 8192)));
    file += szxchunk("B128", le32(0x23) + std::string(6, '\0') + packedpage);
    std::string gs(46, '\0');
    gs[10] = char(0xC0);
    if (!peerchunks) {
        file += szxchunk("BDSK", le32(3) + bytes({0, 0, 1}) + packeddisk);
        file += szxchunk("PDSK", le32(0) + bytes({1, 0, 0}) + "plusd.mgt");
        file += szxchunk("GS", gs + packedpage);
    }
    // The General Sound pages are made either way, so that what follows is
    // the same.
    for (int gspage = 0; gspage < 8; ++gspage) {
        const std::string gsram = packed(g.gamepage() + g.gamepage());
        if (!peerchunks)
            file += szxchunk("GSRP", le16(1) + char(gspage) + gsram);
    }
    file += szxchunk("ZXAT", std::string(8, '\0'));
    for (int atpage = 0; atpage < 4; ++atpage)
        file += szxchunk("ATRP", le16(1) + char(atpage) + packed(g.gamepage()));
    file += szxchunk("ZXCF", std::string(4, '\0'));
    for (int cfpage = 0; cfpage < 4; ++cfpage)
        file += szxchunk("CFRP", le16(1) + char(cfpage) + packed(g.gamepage()));
    for (int dock = 0; dock < 8; ++dock)
        file += szxchunk("DOCK", le16(3) + char(dock) + packed(g.gamepage().substr(0, 8192)));
    const std::string plusdram = packed(g.gamepage().substr(0, 8192));
    file += szxchunk("PLSD", le32(2) + le32(uint32_t(plusdram.size())) + le32(0) + std::string(7, '\0') + plusdram);
    file += szxchunk("XYZW", "unknown");
    return file;
}

}  // namespace snapgenerator
