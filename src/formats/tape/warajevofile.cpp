// Warajevo tape files: the chain walk, the block kinds and the unpacker.
#include "formats/tape/warajevofile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "formats/tape/tapfile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <cmath>
#include <unordered_set>

const std::string_view warajevoresultmessages[8] = {
    "",
    "Unexpected end of file!",
    "File read error!",
    "Packed data cannot be unpacked!",
    "Bad file header!",
    "Bad packed block!",
    "Block offset outside the file!",
    "The block chain returns to a block already read!",
};
static_assert(std::size(warajevoresultmessages) == wj_chainloop + 1);

const int32_t warajevosamplingrates[4] = {15000, 22050, 30303, 44100};

namespace {

constexpr uint32_t endmarker = 0xFFFFFFFF;
constexpr uint16_t packedblock = 0xFFFF;
constexpr uint16_t packedtone = 0xFFFE;
constexpr uint8_t headerflag = 0;
constexpr uint8_t dataflag = 255;
constexpr double cpuclock = 3500000.0;

Twarajevoresult readfixed(TByteReader& in, size_t size, std::string& out)
{
    return in.bytes(size, out) ? wj_ok : wj_endoffile;
}

// The state of unpacking one block: a bit stream of control bits (packed
// bytes 0..split, most significant bit first) and a byte stream of literals,
// lengths and offsets (the packed bytes after split).
class Twarajevounpacker {
public:
    Twarajevounpacker(std::string_view packed, size_t length, size_t split, std::string& out)
        : packed_(packed), split_(split), bytepos_(split + 1), length_(length), out_(out)
    {
    }

    bool run();

private:
    int getbit();
    uint8_t getbyte();
    void putbyte(uint8_t value);
    bool copy(size_t length, size_t offset);

    std::string_view packed_;
    size_t split_;
    size_t bitpos_ = 0;     // the next control byte
    uint8_t control_ = 0;
    int usedbits_ = 8;      // bits of the control byte used
    size_t bytepos_;        // the next byte of the byte stream
    size_t length_;
    std::string& out_;
    bool end_ = false;
};

int Twarajevounpacker::getbit()
{
    if (usedbits_ == 8) {
        if (bitpos_ > split_ || bitpos_ >= packed_.size()) {
            end_ = true;
            return 0;
        }
        control_ = uint8_t(packed_[bitpos_++]);
        usedbits_ = 0;
    }
    return (control_ >> (7 - usedbits_++)) & 1;
}

uint8_t Twarajevounpacker::getbyte()
{
    if (bytepos_ < packed_.size())
        return uint8_t(packed_[bytepos_++]);
    end_ = true;
    return 0;
}

void Twarajevounpacker::putbyte(uint8_t value)
{
    if (out_.size() < length_)
        out_.push_back(char(value));
    else
        end_ = true;
}

// Offset 2 repeats the byte written last; 0, 1 and offsets before the first
// byte name nothing written.
bool Twarajevounpacker::copy(size_t length, size_t offset)
{
    if (offset < 2 || offset - 1 > out_.size())
        return false;
    for (size_t k = 0; k < length && !end_; ++k)
        putbyte(uint8_t(out_[out_.size() - (offset - 1)]));
    return true;
}

bool Twarajevounpacker::run()
{
    out_.clear();
    out_.reserve(length_);
    while (!end_) {
        if (getbit() == 0) {
            const uint8_t literal = getbyte();
            if (!end_)
                putbyte(literal);
            continue;
        }
        size_t length;
        bool shortoffset = false;
        if (getbit() == 0) {
            if (getbit() == 0) {
                length = 3;
            } else if (getbit() == 0) {
                length = 2;
                shortoffset = true;
            } else {
                length = size_t(getbyte()) + 10;
            }
        } else if (getbit() == 0) {
            length = 4 + size_t(getbit());
        } else {
            length = 6 + 2 * size_t(getbit());
            length += size_t(getbit());
        }
        if (end_)
            break;
        size_t offset = getbyte();
        if (!shortoffset) {
            size_t high;
            if (getbit()) {
                high = 0;
            } else if (getbit()) {
                high = 7 + (size_t(getbit()) << 3);
                high += size_t(getbit()) << 2;
                high += size_t(getbit()) << 1;
                high += size_t(getbit());
            } else if (getbit()) {
                high = 3 + (size_t(getbit()) << 1);
                high += size_t(getbit());
            } else {
                high = 1 + size_t(getbit());
            }
            offset += high * 256;
        }
        if (end_)
            break;
        if (!copy(length, offset))
            return false;
    }
    // Packed bytes that end before the whole length is written leave the
    // block incomplete.
    return out_.size() == length_;
}

void addwarajevotapeblock(TSpectrumFile& file, uint8_t flag, std::string data)
{
    const int32_t length = int32_t(data.size());
    Tblockdata bytes;
    if (!data.empty())
        bytes = std::move(data);
    // The file keeps no parity: every block is taken as good.
    if (flag == headerflag)
        addtapeblock(file, true, std::move(bytes), length, flag, 0, -1);
    else if (flag == dataflag)
        addtapestandarddata(file, true, std::move(bytes), length, 0, -1);
    else
        addtapecustomdata(file, true, std::move(bytes), length, 0, flag, -1);
}

void addwarajevotone(TSpectrumFile& file, bool directrecording, uint8_t kind, std::string samples)
{
    const int64_t usedbits = (kind & 7) + 1;
    const int32_t rate = warajevosamplingrates[(kind >> 3) & 3];
    const int32_t length = int32_t(samples.size());
    Tblockdata data;
    if (!samples.empty())
        data = std::move(samples);
    if (directrecording)
        file.addblockparams(tzxdirectrecording,
                            {int64_t(std::lround(cpuclock / rate)), usedbits}, std::move(data),
                            length, 0, false);
    else
        file.addblockparams(warajevotonesampleblock, {int64_t(rate), usedbits}, std::move(data),
                            length, -1, false);
}

}  // namespace

// ---------------------------------------------------------------- the parts of a file

Twarajevoresult readwarajevoheader(TByteReader& in, std::string& header)
{
    return readfixed(in, warajevoheadersize, header);
}

Twarajevoresult readwarajevoblockheader(TByteReader& in, std::string& header)
{
    return readfixed(in, warajevoblockheadersize, header);
}

Twarajevoresult readwarajevopackheader(TByteReader& in, std::string& header)
{
    return readfixed(in, warajevopackheadersize, header);
}

Twarajevoresult readwarajevoraw(TByteReader& in, size_t size, std::string& data)
{
    return readfixed(in, size, data);
}

bool warajevouncompress(std::string_view packed, size_t unpackedlength, size_t split,
                        std::string& out)
{
    Twarajevounpacker unpacker(packed, unpackedlength, split, out);
    if (unpacker.run())
        return true;
    out.clear();
    return false;
}

Twarajevoresult readwarajevopacked(TByteReader& in, size_t packedlength, size_t unpackedlength,
                       std::string& data, size_t split)
{
    std::string_view packed;
    if (!in.view(packedlength, packed))
        return wj_endoffile;
    return warajevouncompress(packed, unpackedlength, split, data) ? wj_ok : wj_unpackfailed;
}

// ---------------------------------------------------------------- the file

Twarajevoresult readwarajevofile(bool directrecording, TSpectrumFile& file, TMemoryStream& stream,
                     int64_t size, std::string_view crctext, TProgress* progress)
{
    file.addfiletypeinfo(ft_warajevo, crctext, true, size);
    TByteReader in(stream.bytes());
    TNullProgress noprogress;
    TProgressRun run(progress ? *progress : noprogress, "", int64_t(in.size()), false);
    // The bytes of the blocks read so far: the chain may run in any order.
    int64_t walked = 0;
    std::string header;
    if (const Twarajevoresult code = readwarajevoheader(in, header); code != wj_ok)
        return code;
    TByteReader fields(header);
    uint32_t first = 0, last = 0, marker = 0;
    fields.u32le(first);
    fields.u32le(last);
    fields.u32le(marker);
    if (marker != endmarker)
        return wj_badheader;
    int32_t offset = int32_t(first);
    // Every block is read once at most: a chain that comes back to a block
    // would never reach the last one.
    std::unordered_set<int32_t> visited;
    for (;;) {
        // A load that makes too many records, or that the user breaks off,
        // stops at the next block: the load dispatch tells why.
        if (file.loadhalted())
            return wj_ok;
        if (offset < 0 || size_t(offset) >= in.size())
            return wj_badoffset;
        if (!visited.insert(offset).second)
            return wj_chainloop;
        in.seek(size_t(offset));
        // The end of the tape is a link of its own whose next offset is
        // FFFFFFFFh (an empty tape's header holds it at offset 4, and the
        // last block links to it, or to one of its own behind the blocks):
        // the walk ends at any such link, also where the header names it as
        // the last block (some writers do), as libspectrum ends it.
        {
            TByteReader link = in;
            uint32_t previous = 0, next = 0;
            if (link.u32le(previous) && link.u32le(next) && next == endmarker)
                return wj_ok;
        }
        std::string block;
        if (const Twarajevoresult code = readwarajevoblockheader(in, block); code != wj_ok)
            return code;
        TByteReader head(block);
        uint32_t previous = 0, next = 0;
        uint16_t contents = 0;
        uint8_t kind = 0;
        head.u32le(previous);  // not needed: the chain is walked forwards
        head.u32le(next);
        head.u16le(contents);
        head.u8(kind);
        std::string data;
        if (contents < packedtone) {
            if (const Twarajevoresult code = readwarajevoraw(in, contents, data); code != wj_ok)
                return code;
            addwarajevotapeblock(file, kind, std::move(data));
        } else {
            std::string pack;
            if (const Twarajevoresult code = readwarajevopackheader(in, pack); code != wj_ok)
                return code;
            TByteReader lengths(pack);
            uint16_t unpacked = 0, packedlength = 0, split = 0;
            lengths.u16le(unpacked);
            lengths.u16le(packedlength);
            lengths.u16le(split);
            // A tone-sample block whose packed length is its unpacked
            // length was stored as it stands.
            if (contents == packedtone && packedlength == unpacked) {
                if (const Twarajevoresult code = readwarajevoraw(in, unpacked, data); code != wj_ok)
                    return code;
            } else if (!file.loadunpacked(unpacked)) {
                return wj_ok;  // past the load's budget: the load dispatch tells why
            } else if (readwarajevopacked(in, packedlength, unpacked, data, split) != wj_ok) {
                return wj_badpacked;
            }
            if (contents == packedblock)
                addwarajevotapeblock(file, kind, std::move(data));
            else
                addwarajevotone(file, directrecording, kind, std::move(data));
        }
        walked += int64_t(in.position()) - offset;
        run.set(walked);
        if (offset == int32_t(last))
            return wj_ok;
        offset = int32_t(next);
    }
}

// ---------------------------------------------------------------- load dispatch row

namespace {

bool readwarajevorow(Treaderarguments& a)
{
    return readwarajevofile(a.conversion, a.file, a.stream, a.size, a.crctext, a.progress) == wj_ok;
}

}  // namespace

void registerwarajevoreaders(Treadertable& table)
{
    table.add(ft_warajevo, readwarajevorow);
}
