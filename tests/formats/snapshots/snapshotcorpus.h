// Snapshot files of every kind a document of several snapshots is tried
// with, each telling itself apart from every other by its registers and the
// contents of its RAM banks, and the CODE files (a tape, a TR-DOS disk) put
// around them; for the tests of documents of several snapshots, the fuzz
// seed generator and the benchmark that counts their saves.
#pragma once

#include "snapshotfixtures.h"
#include "../../support/tapbuilder.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace snapshotfixtures {

enum Tsnapshotkind {
    sk_sna48,
    sk_sna128,
    sk_z80v1,
    sk_z80v2_48,
    sk_z80v2_128,
    sk_z80v3_48,
    sk_z80v3_128,
    sk_szx48,
    sk_szx128,
    snapshotkindcount,  // the kinds above: the machines SNA files hold, read from the formats most used
    sk_slt = snapshotkindcount,
    sk_sp,
    sk_snx,
    sk_sem,
    sk_snp,
    sk_prg,
    sk_zx,
    sk_sit,
    sk_ach,
    sk_raw,
    allsnapshotkinds
};

inline const char* snapshotkindname(int kind)
{
    static const char* const names[allsnapshotkinds] = {
        "sna48", "sna128", "z80v1", "z80v2-48", "z80v2-128", "z80v3-48", "z80v3-128", "szx48", "szx128", "slt",
        "sp",    "snx",    "sem",   "snp",      "prg",       "zx",       "sit",       "ach",   "raw"};
    return kind >= 0 && kind < allsnapshotkinds ? names[kind] : "";
}

inline std::string snapshotkindextension(int kind)
{
    if (kind >= sk_slt)
        return std::string(".") + snapshotkindname(kind);
    return kind <= sk_sna128 ? ".sna" : kind <= sk_z80v3_128 ? ".z80" : ".szx";
}

// A bank that tells its file (seed) and its number apart from every other.
// Bank 5 of an even seed holds the system variables of a BASIC program, so
// that the file window splits a memory image of it into its areas.
inline std::string seededbank(int seed, int bank)
{
    std::string data(16384, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i < 600 ? seed * 8 + bank : (i * 13 + size_t(seed) * 7 + size_t(bank) * 29 + (i >> 7)) & 0xFF);
    if (bank == 5 && seed % 2 == 0) {
        // PROG, VARS, E_LINE, RAMTOP, UDG and P_RAMT.
        const std::pair<int, int> sysvars[] = {{23635, 23755}, {23627, 23800}, {23641, 23900},
                                               {23730, 65367}, {23675, 65368}, {23732, 65535}};
        for (const auto& [address, value] : sysvars) {
            data[size_t(address - 16384)] = char(value & 0xFF);
            data[size_t(address - 16384 + 1)] = char(value >> 8);
        }
    }
    return data;
}

inline Tsnapshotregisters seededregisters(int seed)
{
    Tsnapshotregisters r = knownregisters();
    r.pc = (0x8000 + seed * 0x111) & 0xFFFF, r.sp = 0xF000 - (seed % 1000) * 6, r.bc = seed & 0xFFFF,
    r.hl = (0x4000 + seed) & 0xFFFF;
    return r;
}

// The 48K RAM at 4000h, 8000h and C000h: banks 5, 2 and 0.
inline std::string seeded48k(int seed)
{
    return seededbank(seed, 5) + seededbank(seed, 2) + seededbank(seed, 0);
}

// A snapshot file of the kind; the bank a 128K one pages at C000h and its
// border follow from the seed.
inline std::string seededsnapshot(int kind, int seed)
{
    const Tsnapshotregisters r = seededregisters(seed);
    const int port = (seed % 8) | 0x10;
    const int border = seed % 8;
    std::string file;
    switch (kind) {
    case sk_sna48: return sna48k(r, border, seeded48k(seed));
    case sk_sna128: {
        const int paged = port & 7;
        file = snaheader(r, r.sp, border) + seededbank(seed, 5) + seededbank(seed, 2) + seededbank(seed, paged);
        file += le16(uint32_t(r.pc)) + char(port) + char(0);
        for (int bank = 0; bank < 8; ++bank)
            if (bank != 2 && bank != 5 && bank != paged)
                file += seededbank(seed, bank);
        return file;
    }
    case sk_z80v1: return z80v1(r, border, seeded48k(seed), true);
    case sk_z80v2_48:
    case sk_z80v3_48:
        // Pages 8, 4 and 5 hold the RAM at 4000h, 8000h and C000h.
        return z80v23header(r, border, kind == sk_z80v2_48 ? 23 : 54, 0, 0) + z80page(8, seededbank(seed, 5), true) +
               z80page(4, seededbank(seed, 2), true) + z80page(5, seededbank(seed, 0), true);
    case sk_z80v2_128:
    case sk_z80v3_128:
        // Hardware mode 3 is a 128K machine in version 2, mode 4 in version 3.
        file = z80v23header(r, border, kind == sk_z80v2_128 ? 23 : 54, kind == sk_z80v2_128 ? 3 : 4, port);
        for (int bank = 0; bank < 8; ++bank)
            file += z80page(bank + 3, seededbank(seed, bank), true);
        return file;
    case sk_szx48:
        return szxheader(1) + szxcreator("tamsel tests", 1, 0) + szxregisters(r) + szxspecregs(border, 0, 0, 0) +
               szxrampage(0, seededbank(seed, 0), true) + szxrampage(2, seededbank(seed, 2), true) +
               szxrampage(5, seededbank(seed, 5), true);
    case sk_szx128:
        file = szxheader(2) + szxregisters(r) + szxspecregs(border, port, 0, 0);
        for (int bank = 0; bank < 8; ++bank)
            file += szxrampage(bank, seededbank(seed, bank), true);
        return file;
    case sk_slt:
        // A level and a loading screen after the snapshot.
        return seededsnapshot(sk_z80v3_48, seed) +
               slttable({{1, 1, z80compress(std::string(300, char(seed)))},
                         {3, border, z80compress(seededbank(seed, 7).substr(0, 6912))}});
    case sk_sp: return spfile(r, seeded48k(seed), 16384, border, 0x05);
    case sk_snx: return snxfile(r, border, seeded48k(seed));
    case sk_sem: return semfile(r, seeded48k(seed), 30000, seed & 0xFF, 3);
    case sk_snp: return snpfile(r, seeded48k(seed));
    case sk_prg: return prgfile(r, seeded48k(seed));
    case sk_zx: return zxfile(r, std::string(132, '\0') + seeded48k(seed), true, 1, 0);
    case sk_sit: return sitfile(r, border, std::string(16384, '\0') + seeded48k(seed));
    case sk_ach: return achfile(r, border, std::string(16384, '\0') + seeded48k(seed));
    case sk_raw: return rawfile(3, std::string(100, char(seed)), 32768);
    default: return file;
    }
}

// ---------------------------------------------------------------- CODE files

// A tape of CODE files, one of them the whole 48K RAM, as a snapshot's
// memory would be.
inline std::string codetape()
{
    return tapcode("screen", 16384, std::string(6912, '\x47')) + tapcode("allram", 16384, std::string(49152, '\xCC')) +
           tapcode("small", 30000, "code");
}

// An SCL archive of TR-DOS CODE files: the whole 48K RAM and a small one.
// An SCL archive of TR-DOS CODE files, each at its start address.
struct Tsclcode {
    std::string name;
    int start;
    std::string body;
};

inline std::string sclcodefile(const std::vector<Tsclcode>& files)
{
    auto sectors = [](const std::string& body) { return int((body.size() + 255) / 256); };
    std::string out = "SINCLAIR";
    out += char(files.size());
    for (const Tsclcode& f : files) {
        std::string name = f.name;
        name.resize(8, ' ');
        out += name + 'C' + le16(uint32_t(f.start)) + le16(uint32_t(f.body.size())) + char(sectors(f.body));
    }
    for (const Tsclcode& f : files) {
        std::string body = f.body;
        body.resize(size_t(sectors(body)) * 256, '\0');
        out += body;
    }
    uint32_t sum = 0;
    for (unsigned char c : out)
        sum += c;
    return out + le32(sum);
}

inline std::string codescl()
{
    return sclcodefile({{"allram", 16384, std::string(49152, '\xDD')}, {"small", 30000, "code"}});
}

}  // namespace snapshotfixtures
