// TZX 1.20 generalized data blocks (19h) written by hand from the format's
// layout, for tests that read one: the pilot/sync symbol table, the pilot
// stream of (symbol, repeats) pairs, the data symbol table and the packed
// data bits, behind the block's 18-byte head.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Ttzxsymbol {
    unsigned flag;
    std::vector<unsigned> pulses;
};

// The block from its parts; the block length is worked out, then moved by
// lengthdelta (to make a damaged one).
inline std::string tzxgeneralizedblock(unsigned pause, const std::vector<Ttzxsymbol>& pilot, unsigned npp,
                                       const std::vector<std::pair<unsigned, unsigned>>& stream,
                                       const std::vector<Ttzxsymbol>& data, unsigned npd, uint32_t totd,
                                       const std::string& bits, int lengthdelta = 0)
{
    const auto put = [](std::string& s, uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            s.push_back(char((value >> (8 * k)) & 0xFF));
    };
    std::string body;
    const auto symbols = [&](const std::vector<Ttzxsymbol>& table, unsigned maxpulses) {
        for (const Ttzxsymbol& s : table) {
            put(body, s.flag, 1);
            for (unsigned k = 0; k < maxpulses; ++k)
                put(body, k < s.pulses.size() ? s.pulses[k] : 0, 2);
        }
    };
    symbols(pilot, npp);
    for (const auto& [symbol, repeats] : stream) {
        put(body, symbol, 1);
        put(body, repeats, 2);
    }
    symbols(data, npd);
    body += bits;
    std::string head;
    put(head, pause, 2);
    put(head, uint32_t(stream.size()), 4);
    put(head, npp, 1);
    put(head, unsigned(pilot.size()), 1);
    put(head, totd, 4);
    put(head, npd, 1);
    put(head, unsigned(data.size()), 1);
    std::string block(1, char(0x19));
    put(block, uint32_t(int(head.size() + body.size()) + lengthdelta), 4);
    return block + head + body;
}
