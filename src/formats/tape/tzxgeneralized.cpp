// TZX generalized data (TZX 1.20 ID 19h): a tape signal given by two
// alphabets of pulse symbols and two symbol streams, a pilot/sync part of
// symbols with repeat counts and a data part of symbols packed as bits. In
// the block list one block is a group of up to six joined records, one per
// element, so that every symbol and stream can be shown and changed as text.
#include "formats/tape/tzxblocks.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"

#include "common/utility.h"
#include "model/spectrumfile.h"

#include <vector>

namespace {

constexpr size_t headsize = 18;       // after the ID byte
constexpr uint32_t countedhead = 14;  // the part of the head the block length covers
constexpr int maxsymbolpulses = 255;

// Bits a symbol of an alphabet of that size takes: ceil(log2(size)).
int bitspersymbol(int alphabet)
{
    int bits = 0;
    while ((1 << bits) < alphabet)
        ++bits;
    return bits;
}

// 0 in a 1-byte alphabet size stands for 256.
int alphabetsize(uint8_t stored)
{
    return stored == 0 ? 256 : stored;
}

uint64_t streambytes(int bits, uint64_t symbols)
{
    return (uint64_t(bits) * symbols + 7) / 8;
}

// One symbol definition: the polarity and the pulses, trailing zero pulses
// left out of the list.
void readsymbol(TByteReader& in, int type, int number, int pulses, Ttzxreader& r)
{
    uint8_t flag = 0;
    in.u8(flag);
    std::vector<uint16_t> lengths(static_cast<size_t>(pulses));
    for (uint16_t& p : lengths)
        in.u16le(p);
    while (!lengths.empty() && lengths.back() == 0)
        lengths.pop_back();
    std::string list;
    for (uint16_t p : lengths) {
        if (!list.empty())
            list += ", ";
        list += std::to_string(p);
    }
    r.file.addinfoblock(type, {int64_t(number), std::string(tzxpolaritynames[flag & 3]), list}, true);
}

}  // namespace

// ---------------------------------------------------------------- reading

Ttzxresult readtzxgeneralized(Ttzxreader& r)
{
    TByteReader head;
    if (!r.in.sub(headsize, head))
        return tzx_endoffile;
    uint32_t blocklength = 0, totp = 0, totd = 0;
    uint16_t pause = 0;
    uint8_t npp = 0, asp = 0, npd = 0, asd = 0;
    head.u32le(blocklength);
    head.u16le(pause);
    head.u32le(totp);
    head.u8(npp);
    head.u8(asp);
    head.u32le(totd);
    head.u8(npd);
    head.u8(asd);
    // What the counts need, worked out before anything is read: a block
    // whose length says otherwise, or that runs past the file, is refused
    // whole.
    const int pilotsymbols = alphabetsize(asp), datasymbols = alphabetsize(asd);
    const int bits = bitspersymbol(datasymbols);
    uint64_t needed = countedhead;
    if (totp > 0)
        needed += uint64_t(pilotsymbols) * (1 + 2 * uint64_t(npp)) + 3 * uint64_t(totp);
    if (totd > 0)
        needed += uint64_t(datasymbols) * (1 + 2 * uint64_t(npd)) + streambytes(bits, totd);
    if (needed != blocklength)
        return tzx_endoffile;
    TByteReader body;
    if (!r.in.sub(blocklength - countedhead, body))
        return tzx_endoffile;

    // A block of no symbols plays only its pause: kept as a pause record
    // that plays the same. One without a pause plays nothing and is left
    // out, which the file information says.
    if (totp == 0 && totd == 0) {
        if (pause > 0)
            r.file.addinfoblock(tzxpauseblock, {int64_t(pause)}, false);
        else if (r.emptyblocks)
            ++*r.emptyblocks;
        return tzx_ok;
    }
    if (totp > 0) {
        r.file.addinfoblockpause(tzxgeneralizedsync, {int64_t(totp), int64_t(npp)}, pause, false);
        for (int s = 0; s < pilotsymbols; ++s)
            readsymbol(body, tzxpilotsyncsymbols, s, npp, r);
        std::string stream;
        for (uint32_t e = 0; e < totp; ++e) {
            uint8_t symbol = 0;
            uint16_t repeats = 0;
            body.u8(symbol);
            body.u16le(repeats);
            if (e > 0)
                stream += ", ";
            stream += "#" + std::to_string(symbol);
            if (repeats != 1)
                stream += " *" + std::to_string(repeats);
        }
        r.file.addinfoblock(tzxpilotsyncdatastream, {stream}, true);
    }
    if (totd == 0)
        return tzx_ok;
    const int64_t totalbits = int64_t(bits) * int64_t(totd);
    r.file.addinfoblockpause(tzxgeneralizeddata, {int64_t(totd), int64_t(npd), totalbits, int64_t(bits)},
                             pause, totp > 0);
    for (int s = 0; s < datasymbols; ++s)
        readsymbol(body, tzxdatasymbols, s, npd, r);
    const size_t count = size_t(streambytes(bits, totd));
    std::string data;
    body.bytes(count, data);
    Tblockdata buffer;
    if (count > 0)
        buffer = std::move(data);
    r.file.addblock(tzxdatastream, std::move(buffer), int32_t(count), -1, true);
    return tzx_ok;
}

// ---------------------------------------------------------------- writing

namespace {

// The definitions of count symbol records: a flag byte each and as many
// pulses as the longest list has, shorter lists filled with zeros.
Ttzxresult writetzxsymbols(std::string& body, const TSpectrumFile& file, int first, int minimum,
                    int& largest, int count)
{
    std::vector<std::string> lists;
    largest = 0;
    for (int i = first; i < first + count; ++i) {
        std::string params;
        if (!file.getparams(i, params))
            continue;
        lists.push_back(params);
        largest = std::max(largest, getfieldcount(tzxparam(params, syf_pulses), ','));
    }
    if (int(lists.size()) < count)
        return tzx_emptysymbol;
    if (int(lists.size()) < minimum)
        return tzx_notenoughsymbols;
    if (largest > maxsymbolpulses)
        return tzx_toomanypulses;
    for (const std::string& params : lists) {
        const int polarity = polarityindex(tzxparam(params, syf_polarity));
        if (polarity < 0)
            return tzx_polarity;
        body.push_back(char(polarity));
        const std::string list = tzxparam(params, syf_pulses);
        const int given = getfieldcount(list, ',');
        for (int p = 1; p <= largest; ++p) {
            int64_t length = 0;
            if (p <= given) {
                length = texttointeger(getfield(list, p, ','), -1);
                if (length < 0 || length > 0xFFFF)
                    return tzx_pulsevalue;
            }
            puttzx16(body, length);
        }
    }
    return tzx_ok;
}

// The pilot/sync stream: "#symbol" or "#symbol *repeats" items.
Ttzxresult writetzxsymbolstream(std::string& body, const TSpectrumFile& file, int index, uint32_t& entries,
                         int alphabet)
{
    std::string params;
    if (!file.getparams(index, params))
        return tzx_emptystream;
    const TStringList items = splitstrings(tzxparam(params, txf_text), ',');
    entries = uint32_t(items.size());
    if (entries == 0)
        return tzx_missingsymbol;
    for (const std::string& raw : items) {
        const std::string item = trim(raw);
        if (item.size() < 2 || item[0] != '#')
            return tzx_symbolstring;
        const size_t star = item.find('*');
        const int64_t symbol = texttointeger(item.substr(1, star == std::string::npos ? std::string::npos : star - 1), -1);
        const int64_t repeats = star == std::string::npos ? 1 : texttointeger(item.substr(star + 1), -1);
        if (symbol < 0 || symbol >= alphabet || repeats < 0 || repeats > 0xFFFF)
            return tzx_symbolindex;
        body.push_back(char(symbol));
        puttzx16(body, repeats);
    }
    return tzx_ok;
}

// The data stream: exactly the bytes its symbols take, the number of symbols
// lowered to what the data holds.
Ttzxresult writetzxdatastream(std::string& body, const TSpectrumFile& file, int index, int& bits,
                       int64_t& totalbits, int64_t& symbols, int alphabet)
{
    int type;
    std::string params;
    const std::string* data;
    int32_t length, pause;
    if (!file.getblock(index, type, params, data, length, pause, 0) || !data || length <= 0)
        return tzx_internalerror;
    bits = bitspersymbol(alphabet);
    if (bits > 0)
        symbols = std::min<int64_t>(symbols, int64_t(length) * 8 / bits);
    totalbits = int64_t(bits) * symbols;
    body.append(*data, 0, size_t(streambytes(bits, uint64_t(symbols))));
    return tzx_ok;
}

}  // namespace

Ttzxresult writetzxgeneralizeddata(Ttzxwriter& w, uint8_t id, int first, int count)
{
    Tgeneralizedparts parts;
    if (const int check = checkgeneralizedgroup(w.file, first, count, parts); check != gc_ok)
        return generalizedchecktotzx(check);
    enum { sync, syncsymbols, syncstream, data, datasymbols, datastream };
    std::string head(headsize, '\0');
    std::string body;
    auto sethead = [&head](size_t offset, uint64_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            head[offset + size_t(k)] = char((value >> (8 * k)) & 0xFF);
    };
    // The pause of the data part, or of the sync part without one.
    int64_t blockpause = 0;
    if (parts.count[sync] > 0) {
        int type;
        std::string params;
        int32_t pause;
        if (!w.file.getblockpauseparams(parts.first[sync], type, params, pause))
            return tzx_internalerror;
        blockpause = pause;
        int largest = 0;
        uint32_t entries = 0;
        Ttzxresult code = writetzxsymbols(body, w.file, parts.first[syncsymbols], 0, largest,
                                   parts.count[syncsymbols]);
        if (code == tzx_ok)
            code = writetzxsymbolstream(body, w.file, parts.first[syncstream], entries,
                                        parts.count[syncsymbols]);
        if (code != tzx_ok)
            return code;
        sethead(6, entries, 4);
        sethead(10, uint64_t(largest), 1);
        sethead(11, uint64_t(parts.count[syncsymbols] & 0xFF), 1);
    }
    if (parts.count[data] > 0) {
        int type;
        std::string params;
        int32_t pause;
        if (!w.file.getblockpauseparams(parts.first[data], type, params, pause))
            return tzx_internalerror;
        blockpause = pause;
        int largest = 0, bits = 0;
        int64_t totalbits = 0;
        int64_t symbols = std::min<int64_t>(tzxparamnumber(params, gdf_symbols, 0), 0xFFFFFFFF);
        Ttzxresult code = writetzxsymbols(body, w.file, parts.first[datasymbols], 2, largest,
                                   parts.count[datasymbols]);
        if (code == tzx_ok)
            code = writetzxdatastream(body, w.file, parts.first[datastream], bits, totalbits,
                                      symbols, parts.count[datasymbols]);
        if (code != tzx_ok)
            return code;
        // No symbols is no data part to a reader: the definitions written
        // would not be read.
        if (symbols <= 0)
            return tzx_generalizedblock;
        sethead(12, uint64_t(symbols), 4);
        sethead(16, uint64_t(largest), 1);
        sethead(17, uint64_t(parts.count[datasymbols] & 0xFF), 1);
    }
    if (body.empty())
        return tzx_ok;
    if (body.size() > 0xFFFFFFFFull - countedhead)
        return tzx_invalidlength;
    sethead(0, body.size() + countedhead, 4);
    sethead(4, uint64_t(tzxpausefield(blockpause)), 2);
    w.out.write(std::string(1, char(id)) + head);
    w.out.write(body);
    writetzxpauserest(w, blockpause);
    return tzx_ok;
}
