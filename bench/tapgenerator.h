// Varied TAP files made from the TAP layout (a two-byte length, the flag, the
// data and the XOR parity per block), for the file-reading bench, its test
// and the fuzz seeds: program, number-array, character-array and code headers
// with their data, headers of other types and of odd lengths, headerless and
// custom-flag data, bad parity, empty blocks and raw fragments of 0 and 1
// bytes. Every file holds whole blocks only, so it reads without an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One block: length, flag, data, parity (made wrong on request).
inline std::string tapblock(uint8_t flag, std::string_view data, bool goodparity = true)
{
    uint8_t parity = flag;
    for (char c : data)
        parity ^= static_cast<uint8_t>(c);
    if (!goodparity)
        parity ^= 0x5A;
    const size_t length = data.size() + 2;
    std::string block;
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>(length >> 8 & 0xFF);
    block += static_cast<char>(flag);
    block += data;
    block += static_cast<char>(parity);
    return block;
}

// A raw fragment: a length field of 0 or 1 and that many bytes.
inline std::string tapfragment(std::string_view bytes)
{
    std::string block;
    block += static_cast<char>(bytes.size());
    block += '\0';
    block += bytes;
    return block;
}

// The 17 bytes of a ROM tape header: type, ten name bytes (blank-padded),
// data length and two parameters.
inline std::string tapheaderbytes(uint8_t type, std::string_view name, uint16_t length, uint16_t param1,
                                  uint16_t param2)
{
    std::string header;
    header += static_cast<char>(type);
    std::string padded(name.substr(0, 10));
    padded.resize(10, ' ');
    header += padded;
    for (uint16_t word : {length, param1, param2}) {
        header += static_cast<char>(word & 0xFF);
        header += static_cast<char>(word >> 8);
    }
    return header;
}

class Ttapgenerator {
public:
    explicit Ttapgenerator(uint64_t seed = 0x9E3779B97F4A7C15ULL) : state_(seed) {}

    uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t limit) { return limit ? next() % limit : 0; }

    std::string bytes(size_t count)
    {
        std::string data(count, '\0');
        for (char& c : data)
            c = static_cast<char>(next());
        return data;
    }

    std::string name()
    {
        static constexpr std::string_view names[] = {"loader", "SCREEN", "game", "a", "", "ten chars!",
                                                     "x\x01y\x7f", "\xA9 1984", "  lead", "trail  "};
        return std::string(names[below(std::size(names))]);
    }

    // One block group of a kind picked at random, data lengths up to maxdata.
    std::string group(size_t maxdata)
    {
        const uint16_t length = static_cast<uint16_t>(below(static_cast<uint32_t>(maxdata) + 1));
        const bool good = below(8) != 0;
        switch (below(12)) {
        case 0: // BASIC program with autostart and variables
            return tapblock(0, tapheaderbytes(0, name(), length, below(3) ? 10 : 0x8000, length / 2), good) +
                   tapblock(0xFF, bytes(length), good);
        case 1: // number array
            return tapblock(0, tapheaderbytes(1, name(), length, 0x8100 + below(26), 0x8000), good) +
                   tapblock(0xFF, bytes(length));
        case 2: // character array
            return tapblock(0, tapheaderbytes(2, name(), length, 0xC100 + below(26), 0x8000)) +
                   tapblock(0xFF, bytes(length), good);
        case 3: // code, often a screen
            if (below(2)) {
                return tapblock(0, tapheaderbytes(3, name(), 6912, 16384, 32768)) + tapblock(0xFF, bytes(6912));
            }
            return tapblock(0, tapheaderbytes(3, name(), length, static_cast<uint16_t>(next()), 32768), good) +
                   tapblock(0xFF, bytes(length), good);
        case 4: // header of a type the ROM does not know
            return tapblock(0, tapheaderbytes(static_cast<uint8_t>(4 + below(252)), name(), length, 0, 0), good);
        case 5: // header block of an odd length
            return tapblock(0, bytes(below(40)), good);
        case 6: // headerless data
            return tapblock(0xFF, bytes(length), good);
        case 7: // custom flag
            return tapblock(static_cast<uint8_t>(1 + below(254)), bytes(length), good);
        case 8: // empty data block: flag and parity only
            return tapblock(static_cast<uint8_t>(below(2) ? 0xFF : 0), "", good);
        case 9: // raw fragments
            return tapfragment(bytes(below(2)));
        case 10: // header without its data
            return tapblock(0, tapheaderbytes(static_cast<uint8_t>(below(4)), name(), length, 0, 0), good);
        default: // data of an odd length after a header that says otherwise
            return tapblock(0, tapheaderbytes(3, name(), length, 0, 0)) +
                   tapblock(0xFF, bytes(length / 2 + 1), good);
        }
    }

    // A whole file of 1 to maxgroups groups.
    std::string file(int maxgroups, size_t maxdata)
    {
        std::string tap;
        const int groups = 1 + static_cast<int>(below(static_cast<uint32_t>(maxgroups)));
        for (int g = 0; g < groups; ++g)
            tap += group(maxdata);
        return tap;
    }

private:
    uint64_t state_;
};

// count files, the same for the same seed.
inline std::vector<std::string> generatetapfiles(int count, size_t maxdata = 49152, uint64_t seed = 1)
{
    Ttapgenerator generator(seed);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.push_back(generator.file(1 + i % 24, i % 5 == 0 ? maxdata : maxdata / 64));
    return files;
}
