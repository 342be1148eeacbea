// CSW recordings, revisions 1.01 and 2.00, and the RLE / Z-RLE pulse codec.
#include "formats/tape/cswfile.h"

#include "common/bytereader.h"
#include "common/largepages.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

const std::string_view cswresultmessages[11] = {
    "",
    "",
    "Bad pulse data!",
    "Unexpected end of file!",
    "Uncompressing error!",
    "File read error!",
    "Illegal compression type!",
    "Count of pulses does not match to header info!",
    "",
    "Bad signature!",
    "",
};
static_assert(std::size(cswresultmessages) == csw_stopped + 1);

namespace {

constexpr std::string_view cswsignature = "Compressed Square Wave";
constexpr uint8_t endoftext = 26;
constexpr size_t cswcommonheadsize = 25;  // signature, 1Ah, major, minor
constexpr size_t csw2headsize = 27;       // rate, pulses, compression, flags, HDR, application
constexpr size_t csw1headsize = 7;        // rate, compression, flags, 3 reserved
constexpr size_t applicationsize = 16;
// zlib's deflate packs at most about 1032 bytes into one.
constexpr size_t zlibbestratio = 1032;

std::string decimal(int64_t value)
{
    return std::to_string(value);
}

}  // namespace

// ---------------------------------------------------------------- zlib

size_t inflatelimitfor(size_t packedsize)
{
    if (packedsize > (cswmaxunpacked - 1024) / zlibbestratio)
        return cswmaxunpacked;
    return packedsize * zlibbestratio + 1024;
}

bool inflatelimited(std::string_view packed, size_t limit, std::string& out, size_t sizehint, bool* toolarge)
{
    if (toolarge)
        *toolarge = false;
    // libdeflate unpacks a whole stream into room made for it, several times
    // as fast as zlib's inflate: into room for about the size the caller
    // expects (a hint beyond what such data packs to at most is not
    // believed), with a little to spare for a count that is near; a stream
    // that does not fit is unpacked again into room four times as big.
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    sizehint = std::min(sizehint, packed.size() * 64);
    size_t room = sizehint > 0 ? sizehint + sizehint / 64 + 4096 : std::max<size_t>(packed.size() * 4, 65536);
    // Past one byte beyond the limit the stream is too big.
    const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
    bool ok = false;
    while (inflater) {
        room = std::min(room, most);
        // Made afresh: what an attempt too small unpacked is not kept.
        std::string().swap(out);
        out.reserve(room);
        largepages::advise(out.data(), room);
        out.resize(room);
        size_t used = 0, made = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress_ex(inflater.get(), packed.data(), packed.size(), out.data(), room, &used, &made);
        if (result == LIBDEFLATE_SUCCESS) {
            out.resize(made);
            ok = made <= limit;
            break;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;  // damaged data
        if (room == most) {
            if (toolarge)
                *toolarge = true;
            break;  // more than the limit
        }
        room = room > most / 4 ? most : room * 4;
    }
    if (!ok) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

namespace {

// What a stoppable unpack hands zlib at a time, and the room it gives it:
// a few milliseconds of work between two looks at the display.
constexpr size_t inflatepiece = size_t(1) << 20;
constexpr size_t inflateroom = size_t(4) << 20;

}  // namespace

bool inflatelimited(std::string_view packed, size_t limit, std::string& out, TProgress& progress, bool& stopped,
                    size_t atonce)
{
    stopped = false;
    // What fits in the room unpacked at once takes a moment (libdeflate);
    // only a bigger stream is unpacked again a piece at a time, where the
    // display can show and its stop reach it (zlib, a few times as slow).
    if (atonce > 0) {
        const bool unpacked = inflatelimited(packed, std::min(limit, atonce), out);
        if (unpacked || limit <= atonce)
            return unpacked;
    }
    std::string().swap(out);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    progress.start("Unpacking...", int64_t(packed.size()), true);
    // Past one byte beyond the limit the stream is too big.
    const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
    // The room for the most a recording may unpack to is taken at once but
    // only addressed, not touched: it grows a piece at a time as the stream
    // unpacks, never moved (a copy of hundreds of MB held the display off
    // for seconds).
    const size_t reserved = std::min(most, cswmaxunpacked + 1);
    out.reserve(reserved);
    largepages::advise(out.data(), reserved);
    size_t taken = 0, made = 0;
    bool ok = false;
    for (;;) {
        if (made == out.size()) {
            if (made >= most)
                break;  // more than the limit
            out.resize(std::min(most, made + inflateroom));
        }
        if (z.avail_in == 0 && taken < packed.size()) {
            const size_t piece = std::min(packed.size() - taken, inflatepiece);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + taken));
            z.avail_in = uInt(piece);
            taken += piece;
        }
        const size_t room = std::min(out.size() - made, inflateroom);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + made);
        z.avail_out = uInt(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        made += room - z.avail_out;
        if (status == Z_STREAM_END) {
            ok = made <= limit;
            break;
        }
        if (status != Z_OK)
            break;  // damaged or cut data
        progress.set(int64_t(taken - z.avail_in));
        if (progress.userbreak()) {
            stopped = true;
            break;
        }
    }
    inflateEnd(&z);
    if (!ok) {
        std::string().swap(out);
        return false;
    }
    out.resize(made);
    return true;
}

// ---------------------------------------------------------------- pulse data

Tcswresult countcswpulses(std::string_view data, int64_t& pulses)
{
    pulses = 0;
    size_t i = 0;
    while (i < data.size()) {
        // Every byte up to the next 0 is a pulse of its own; a 0 byte is
        // followed by a 32-bit pulse length.
        const void* zero = std::memchr(data.data() + i, 0, data.size() - i);
        if (!zero) {
            pulses += int64_t(data.size() - i);
            break;
        }
        const size_t at = size_t(static_cast<const char*>(zero) - data.data());
        pulses += int64_t(at - i) + 1;
        if (data.size() - at - 1 < 4)
            return csw_badpulsedata;
        i = at + 5;
    }
    return csw_ok;
}

size_t cswmaxbytesfor(int64_t pulses)
{
    if (pulses <= 0)
        return 0;
    return uint64_t(pulses) > cswmaxunpacked / 5 ? cswmaxunpacked : size_t(pulses) * 5;
}

Tcswresult readcswdata(TByteReader& reader, int64_t datalength, int compression, int64_t& pulses,
                std::string& data, size_t limit, size_t sizehint, bool* toolarge, TProgress* progress)
{
    if (toolarge)
        *toolarge = false;
    data.clear();
    pulses = 0;
    if (datalength <= 0)
        return csw_ok;
    if (compression != cswrle && compression != cswzrle)
        return csw_compression;
    std::string_view packed;
    if (uint64_t(datalength) > reader.left() || !reader.view(size_t(datalength), packed))
        return csw_endoffile;
    if (compression == cswzrle) {
        const size_t ceiling = inflatelimitfor(packed.size());
        const size_t most = limit > 0 ? std::min(limit, ceiling) : ceiling;
        bool stopped = false;
        const bool unpacked = progress ? inflatelimited(packed, most, data, *progress, stopped)
                                       : inflatelimited(packed, most, data, sizehint, toolarge);
        if (stopped)
            return csw_stopped;
        if (!unpacked || data.empty())
            return csw_uncompressing;
    } else {
        data.assign(packed);
    }
    return countcswpulses(data, pulses);
}

Tcswresult packcswdata(std::string_view data, int& compression, int64_t& pulses, std::string& packed)
{
    compression = cswrle;
    pulses = 0;
    packed.clear();
    if (data.empty())
        return csw_ok;
    if (const Tcswresult code = countcswpulses(data, pulses); code != csw_ok)
        return code;
    packed.assign(data);
    if (data.size() > ULONG_MAX / 2)
        return csw_ok;
    std::string zipped(compressBound(uLong(data.size())), '\0');
    uLongf size = uLongf(zipped.size());
    if (compress2(reinterpret_cast<Bytef*>(zipped.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
                  Z_DEFAULT_COMPRESSION) == Z_OK &&
        size > 0) {
        zipped.resize(size);
        packed = std::move(zipped);
        compression = cswzrle;
    }
    return csw_ok;
}

// ---------------------------------------------------------------- reading files

Tcswresult readcswrecording(TByteReader& reader, TSpectrumFile* file, int64_t datalength,
                     int64_t& samplingrate, std::string* data, int compression, int64_t rate,
                     int64_t& pulses, size_t sizehint, TMemoryStream* owner, TProgress* progress)
{
    std::string pulsedata;
    pulses = 0;
    const std::string_view rest = reader.rest();
    if (owner && file && !data && compression == cswrle && datalength > 0 &&
        uint64_t(datalength) == rest.size() && rest.data() + rest.size() == owner->bytes().data() + owner->size()) {
        // The RLE data is the file's last bytes: the record takes the file's
        // bytes and drops the head before them, where a copy would fill as
        // much memory again.
        if (const Tcswresult code = countcswpulses(rest, pulses); code != csw_ok)
            return code;
        reader.skip(rest.size());
        pulsedata = owner->takebytes();
        pulsedata.erase(0, pulsedata.size() - rest.size());
    } else if (const Tcswresult code =
                   readcswdata(reader, datalength, compression, pulses, pulsedata, 0, sizehint, nullptr, progress);
               code != csw_ok) {
        return code;
    } else if (file && compression == cswzrle) {
        // The one recording of a file is the largest unpack of its load.
        file->loadunpacked(pulsedata.size());
    }
    samplingrate = rate;
    if (file) {
        const int32_t length = int32_t(std::min<size_t>(pulsedata.size(), INT32_MAX));
        Tblockdata buffer;
        if (!pulsedata.empty())
            buffer = data ? pulsedata : std::move(pulsedata);
        file->addblockparams(cswrecordingblock, {rate, pulses}, std::move(buffer), length, -1, true);
    }
    if (data)
        *data = std::move(pulsedata);
    return csw_ok;
}

void notecswpulsecount(TSpectrumFile& file, int versionrecord, int64_t stored, int64_t found)
{
    if (stored == found || versionrecord < 0)
        return;
    file.setblockinfo(versionrecord, file.getblockinfo(versionrecord) + " (the header counts " +
                                         decimal(stored) + " pulses, the data holds " +
                                         decimal(found) + ")");
}

Tcswresult readcswfile(TSpectrumFile* file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t& samplingrate, std::string* data, int64_t size,
                bool takestream, TProgress* progress)
{
    TMemoryStream* owner = takestream ? &stream : nullptr;
    samplingrate = 0;
    if (data)
        data->clear();
    TByteReader in(stream.remaining());
    Tcswresult code = csw_ok;
    std::string_view head;
    if (!in.view(cswcommonheadsize, head)) {
        code = csw_endoffile;
    } else if (head.substr(0, cswsignature.size()) != cswsignature ||
               uint8_t(head[cswsignature.size()]) != endoftext) {
        code = csw_badsignature;
    } else {
        const int major = uint8_t(head[23]);
        const int minor = uint8_t(head[24]);
        int versionrecord = -1;
        if (file) {
            file->addfileversioninfo(ft_csw, crctext, decimal(major) + "." + decimal(minor),
                                     size);
            versionrecord = file->getblockcount() - 1;
        }
        uint8_t compression = 0, flags = 0;
        if (major >= 2) {
            uint32_t rate = 0, pulses = 0;
            uint8_t extension = 0;
            std::string_view application;
            if (in.left() < csw2headsize) {
                code = csw_endoffile;
            } else {
                in.u32le(rate);
                in.u32le(pulses);
                in.u8(compression);
                in.u8(flags);
                in.u8(extension);
                in.view(applicationsize, application);
                if (!in.skip(extension))
                    code = csw_endoffile;
                else if (compression != cswrle && compression != cswzrle)
                    code = csw_compression;
            }
            if (code == csw_ok) {
                if (file) {
                    file->addinfoblock(commondescription,
                                       {std::string(application.substr(0, application.find('\0')))},
                                       false);
                    file->addinfoblock(cswsetsignallevel,
                                       {std::string(signalleveltexts[flags & 1])}, false);
                }
                // Many writers store the number of RLE bytes here rather than
                // of pulses: the count is only advice, the data says what is
                // there.
                int64_t found = 0;
                // A header's count is the unpacked size near enough either way.
                code = readcswrecording(in, file, int64_t(in.left()), samplingrate, data,
                                        compression, rate, found, pulses, owner, progress);
                if (code == csw_ok && file)
                    notecswpulsecount(*file, versionrecord, pulses, found);
            }
        } else {
            uint16_t rate = 0;
            if (in.left() < csw1headsize) {
                code = csw_endoffile;
            } else {
                in.u16le(rate);
                in.u8(compression);
                in.u8(flags);
                in.skip(3);
                if (compression != cswrle)
                    code = csw_compression;
            }
            if (code == csw_ok) {
                if (file)
                    file->addinfoblock(cswsetsignallevel,
                                       {std::string(signalleveltexts[flags & 1])}, false);
                int64_t found = 0;
                code = readcswrecording(in, file, int64_t(in.left()), samplingrate, data, cswrle,
                                        rate, found, 0, owner, progress);
            }
        }
    }
    // (Past the end of a stream whose bytes were taken: the position stays 0.)
    stream.seek(stream.position() + in.position());
    if (showmessages && code >= csw_badpulsedata && !cswresultmessages[code].empty())
        showmessage(std::string(cswresultmessages[code]), mk_error);
    return code;
}

Tcswresult loadcswfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    int64_t rate = 0;
    return readcswfile(&file, stream, crctext, showmessages, rate, nullptr, size, true);
}

// ---------------------------------------------------------------- load dispatch row

namespace {

bool readcswrow(Treaderarguments& a)
{
    return loadcswfile(a.file, a.stream, a.crctext, a.showmessages, a.size) == csw_ok;
}

}  // namespace

void registercswreaders(Treadertable& table)
{
    table.add(ft_csw, readcswrow);
}
