// The Z80 snapshot's memory coding read as its format document reads it, a
// byte at a time: at each place in turn the end marker (00 ED ED 00, where
// the coding has one), a run (ED ED count value), else the byte as it
// stands. The reader's decoder, which goes over the bytes between two EDh at
// once, is compared with it by a test and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes coded into out; false where the data would pass limit (0: no
// limit), out then holding what came before the piece that passed it.
inline bool z80decodebytewise(bool endmarker, std::string_view coded, size_t limit, std::string& out)
{
    out.clear();
    size_t at = 0;
    auto emit = [&](size_t count, char value) {
        if (limit != 0 && out.size() + count > limit)
            return false;
        out.append(count, value);
        return true;
    };
    while (at < coded.size()) {
        if (coded.size() - at >= 4) {
            const std::string_view four = coded.substr(at, 4);
            if (endmarker && four == std::string_view("\x00\xED\xED\x00", 4))
                return true;
            if (four[0] == '\xED' && four[1] == '\xED') {
                if (!emit(uint8_t(four[2]), four[3]))
                    return false;
                at += 4;
                continue;
            }
        }
        if (!emit(1, coded[at++]))
            return false;
    }
    return true;
}
