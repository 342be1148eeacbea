// TAP tape images and the tape-block core (reader and writer side by side).
#include "formats/tape/tapfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/headertables.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"

#include <algorithm>
#include <charconv>

// Entry 0 stays empty because tap_ok is never shown. readtapfile shows the entry for a failing
// code when asked to, and registertapwriters hands the whole table to the save dispatch with the
// writer.
const std::string_view tapresultmessages[7] = {
    "",
    "Invalid block type!",
    "Invalid header length!",
    "File write error!",
    "Invalid block length!",
    "Internal error!",
    "More than 4096 empty blocks in a row: the file is damaged!",
};
// A result code added after tap_emptyrun without a matching message here stops the build, so code
// and table cannot drift apart.
static_assert(std::size(tapresultmessages) == tap_emptyrun + 1);

namespace {

// Counts the header's own bytes only; the flag byte before them and the parity byte after them are
// not included.
constexpr int tapeheadersize = 17;
// A block with flag 0 is decoded as a header only when it is exactly 17 bytes long; flag 255 marks
// standard data, and any other flag makes custom data.
constexpr uint8_t headerflag = 0;
constexpr uint8_t dataflag = 255;

// Maps a length-field kind to its width in bytes: kind 1 gives 2 and kind 2 gives 3. Any other
// kind gives 0, meaning no length field: the reader takes the rest of the input as the block, and
// the writer emits no field.
int lengthfieldsize(int kind)
{
    switch (kind) {
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

// Holds the decoded header fields, with the name already trimmed and sanitized by tapeheadername.
struct Ttapeheader {
    uint8_t type = 0;
    std::string name;
    uint16_t length = 0;
    uint16_t param1 = 0;
    uint16_t param2 = 0;
};

// The 17 header bytes: type, 10-byte name, length, parameter 1, parameter 2.
bool decodeheader(std::string_view bytes, Ttapeheader& header)
{
    // The five reads take 1 + 10 + 2 + 2 + 2 = 17 bytes, and each read fails when bytes run out.
    // beginheader checks the size before calling this, so a failure here cannot come from a short
    // header.
    TByteReader reader(bytes);
    std::string_view name;
    if (!reader.u8(header.type) || !reader.view(10, name) || !reader.u16le(header.length) ||
        !reader.u16le(header.param1) || !reader.u16le(header.param2))
        return false;
    header.name = tapeheadername(name);
    return true;
}

// A custom header, or any header with bad parity (a broken header, its
// parity shown), described as the header builders describe the kind.
void addcustomheader(TSpectrumFile& file, const Ttapeheader& h, bool broken, uint8_t parity, int32_t pause,
                     std::string& bytes)
{
    // A broken header stores its parity so that writetapblock can write that byte back unchanged.
    // A good custom header also carries its parity, but the writer recomputes the parity for
    // tapecustomheader.
    const int type = broken ? tapebrokenheader : tapecustomheader;
    const Theadervalues values{.name = h.name,
                               .length = h.length,
                               .headertype = h.type,
                               .param1 = h.param1,
                               .param2 = h.param2,
                               .parity = parity};
    // The whole 17-byte block becomes the record's data, and bytes is moved from here on, so the
    // caller must not use it afterwards.
    file.addblockparams(type, describeheader(type, broken ? hk_broken : hk_custom, values), std::move(bytes),
                        tapeheadersize, pause, false);
}

// Decodes a header and, with bad parity, stores it as a broken header. Bytes
// that are no 17-byte header are kept as the flag-0 block they came in. The
// bytes pass into the record made here, if any.
bool beginheader(TSpectrumFile& file, bool paritygood, uint8_t parity, int32_t pause,
                 std::string& bytes, Ttapeheader& header)
{
    // The size is checked before decoding. For example, a 20-byte flag-0 block is stored as custom
    // data with flag 0, its parity state and its stored parity, and it produces no header record.
    if (bytes.size() != tapeheadersize || !decodeheader(bytes, header)) {
        // Clamps the length so the size_t to int32_t conversion cannot wrap.
        const int32_t length = int32_t(std::min<size_t>(bytes.size(), INT32_MAX));
        // Empty bytes become an empty Tblockdata, which matches what readtapblock returns for a
        // zero-length block.
        addtapecustomdata(file, paritygood, bytes.empty() ? Tblockdata() : Tblockdata(std::move(bytes)), length,
                          parity, headerflag, pause);
        return false;
    }
    // With bad parity the header is recorded as broken and false is returned, so the calling
    // header builder adds nothing more.
    if (!paritygood) {
        addcustomheader(file, header, true, parity, pause, bytes);
        return false;
    }
    // True means nothing was recorded yet: the caller still owns bytes and builds the typed record
    // from header.
    return true;
}

// Keeps bits 8 to 12 of param1 and ORs in 96. For example, param1 0x8100 gives (0x81 & 31) = 1,
// and 1 | 96 = 97, which is 'a'.
char arrayletter(uint16_t param1)
{
    return char(((param1 >> 8) & 31) | 96);
}

// Reads template value n through texttointeger. The writers use it for the stored flag and parity
// fields and cut the result to 8 bits themselves.
int64_t paramint(std::string_view params, int n)
{
    return texttointeger(getfield(params, n, templatevalueseparator), 0);
}

// Lets every caller pass a null progress pointer without checking it first.
void setprogress(TProgress* progress, int64_t position)
{
    if (progress)
        progress->set(position);
}

// The record types that writeone hands to writetapentry. The check relies on the numeric order of
// the block-type constants, and each range is inclusive.
bool istapewritable(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) ||
           (type >= tapebrokenheader && type <= fragmentblock) || type == tapecustomheader;
}

}  // namespace

// Each maximum is the largest value a field of that width holds. The writers subtract 2 from it
// for the flag and parity bytes, so kind 1 allows at most 65533 data bytes.
int32_t taplengthfieldmaximum(int kind)
{
    switch (kind) {
    case 1: return 65535;
    case 2: return 16777215;
    default: return 2147483647;
    }
}

// Both the reader's parity check and the writers' computed parity go through this function, so a
// block read and then written back gets the same byte.
uint8_t tapeparity(uint8_t flag, std::string_view data)
{
    return uint8_t(flag ^ calcparity(data));
}

// Trailing bytes of value 32 or less are removed before sanitizing. For example, "GAME" padded
// with six spaces becomes "GAME".
std::string tapeheadername(std::string_view name)
{
    std::string text(name);
    while (!text.empty() && (uint8_t(text.back()) <= 32))
        text.pop_back();
    sanitizetext(text);
    return text;
}

// ---------------------------------------------------------------- reading

Tblockdata readtapblock(TByteReader& reader, int kind, uint8_t& flag, uint8_t& parity, bool& raw,
                        int32_t& length)
{
    // The outputs are reset first, so every early return reports length -1, which readtapfile
    // treats as a block that runs past the end.
    length = -1;
    raw = false;
    flag = parity = 0;
    // The start position is kept so that any failed read can seek back to it, which means a
    // truncated block consumes nothing.
    const size_t start = reader.position();
    uint32_t field = 0;
    switch (lengthfieldsize(kind)) {
    case 2: {
        uint16_t value;
        if (!reader.u16le(value))
            return std::nullopt;
        field = value;
        break;
    }
    case 3:
        if (!reader.u24le(field))
            return std::nullopt;
        break;
    default:
        // Without a length field the block is the rest of the input.
        field = uint32_t(std::min<size_t>(reader.left(), size_t(INT32_MAX)));
        break;
    }
    // A field of 2 or more covers flag, data and parity. For example, a field of 19 gives the
    // flag, 17 data bytes and the parity, and sets length to 17.
    if (field >= 2) {
        std::string data;
        // The left() check comes before any byte is read, so a field larger than the remaining
        // input fails at once.
        if (reader.left() < field || !reader.u8(flag) || !reader.bytes(field - 2, data) ||
            !reader.u8(parity)) {
            reader.seek(start);
            return std::nullopt;
        }
        length = int32_t(field - 2);
        return data;
    }
    // A field of 0 or 1 is a raw fragment with no flag or parity, so a field of 1 gives a single
    // data byte.
    std::string data;
    if (!reader.bytes(field, data)) {
        reader.seek(start);
        return std::nullopt;
    }
    raw = true;
    length = int32_t(field);
    // A zero-length block returns no data, but length 0 and raw stay set. This is how readtapfile
    // counts empty blocks.
    if (field == 0)
        return std::nullopt;
    return data;
}

Tblockdata readtapblock(TMemoryStream& stream, int kind, uint8_t& flag, uint8_t& parity, bool& raw,
                        int32_t& length)
{
    // The reader sees only the remaining bytes, so its position is an offset from the stream's
    // position. The next line advances the stream by exactly what was consumed, which is 0 on
    // failure.
    TByteReader reader(stream.remaining());
    Tblockdata data = readtapblock(reader, kind, flag, parity, raw, length);
    stream.seek(stream.position() + reader.position());
    return data;
}

// Gives the same outputs as readtapblock for a block already cut out of its container.
Tblockdata splittapblock(std::string_view block, uint8_t& flag, uint8_t& parity, int32_t& length,
                         bool& raw)
{
    flag = parity = 0;
    // A block of 0 or 1 bytes is returned as a raw fragment holding those bytes.
    if (block.size() < 2) {
        raw = true;
        length = int32_t(block.size());
        return std::string(block);
    }
    raw = false;
    flag = uint8_t(block.front());
    parity = uint8_t(block.back());
    // The first byte is the flag and the last is the parity. For example, a 19-byte block gives 17
    // data bytes; a 2-byte block gives length 0 and no data.
    length = int32_t(std::min<size_t>(block.size() - 2, INT32_MAX));
    if (length == 0)
        return std::nullopt;
    return std::string(block.substr(1, size_t(length)));
}

void addtapeprogramheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                          std::string bytes)
{
    Ttapeheader h;
    if (!beginheader(file, paritygood, storedparity, pause, bytes, h))
        return;
    // The variables size is length minus param2, floored at 0. For example, length 1000 and param2
    // 800 give 200, while param2 1200 gives 0.
    const int64_t vars = std::max<int64_t>(0, int64_t(h.length) - h.param2);
    // A param1 of 32768 or more yields the record type with no line field; a smaller value is kept
    // as the line.
    if (h.param1 >= 32768) {
        Tfieldvalues values(phf_variables);
        values[phf_name] = h.name;
        values[phf_program] = int64_t(h.param2);
        values[phf_variables] = vars;
        file.addblockparams(tapeprogramheader, values, std::move(bytes), tapeheadersize, pause, false);
    } else {
        Tfieldvalues values(plf_variables);
        values[plf_name] = h.name;
        values[plf_line] = int64_t(h.param1);
        values[plf_program] = int64_t(h.param2);
        values[plf_variables] = vars;
        file.addblockparams(tapeprogramlineheader, values, std::move(bytes), tapeheadersize, pause, false);
    }
}

namespace {
// Number and character arrays differ only in their type and the "$" of the name.
void addtapearrayheader(TSpectrumFile& file, uint16_t type, const char* suffix, bool paritygood,
                        uint8_t storedparity, int32_t pause, std::string& bytes)
{
    Ttapeheader h;
    if (!beginheader(file, paritygood, storedparity, pause, bytes, h))
        return;
    // The second value joins the letter and the suffix, for example "a$()" for a character array.
    file.addblockparams(type, {h.name, std::string(1, arrayletter(h.param1)) + suffix, int64_t(h.length)},
                        std::move(bytes), tapeheadersize, pause, false);
}
} // namespace

void addtapenumheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                      std::string bytes)
{
    addtapearrayheader(file, tapenumheader, "()", paritygood, storedparity, pause, bytes);
}

void addtapealphaheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                        std::string bytes)
{
    addtapearrayheader(file, tapealphaheader, "$()", paritygood, storedparity, pause, bytes);
}

void addtapebyteheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                       std::string bytes)
{
    Ttapeheader h;
    if (!beginheader(file, paritygood, storedparity, pause, bytes, h))
        return;
    // Only start 16384 together with length 6912 makes a screen record, which keeps just the name;
    // any other pair keeps start and length.
    if (h.param1 == 16384 && h.length == 6912)
        file.addblockparams(tapescreensheader, {h.name}, std::move(bytes), tapeheadersize, pause, false);
    else
        file.addblockparams(tapebyteheader, {h.name, int64_t(h.param1), int64_t(h.length)}, std::move(bytes),
                            tapeheadersize, pause, false);
}

// Reached from addtapeblock for any type byte other than 0 to 3, once beginheader has confirmed
// good parity and decoded the header.
void addtapecustomheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                         std::string bytes)
{
    Ttapeheader h;
    if (!beginheader(file, paritygood, storedparity, pause, bytes, h))
        return;
    addcustomheader(file, h, false, storedparity, pause, bytes);
}

// A good block keeps only its flag. A bad one also keeps its stored parity, so writetapblock can
// write that byte back through the brokencustomblock case.
void addtapecustomdata(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                       uint8_t storedparity, uint8_t flag, int32_t pause)
{
    if (paritygood)
        file.addblockparams(customblock, {int64_t(flag)}, std::move(data), length, pause, false);
    else
        file.addblockparams(brokencustomblock, {int64_t(flag), int64_t(storedparity)},
                            std::move(data), length, pause, false);
}

// A good standard block stores no parameters because the writer recomputes its flag-255 parity; a
// broken one stores its parity to be written back.
void addtapestandarddata(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                         uint8_t storedparity, int32_t pause)
{
    if (paritygood)
        file.addblock(standardblock, std::move(data), length, pause, false);
    else
        file.addblockparams(brokenblock, {int64_t(storedparity)}, std::move(data), length, pause,
                            false);
}

void addtapeblock(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                  uint8_t flag, uint8_t storedparity, int32_t pause)
{
    // Only a flag-0 block holding exactly 17 bytes is decoded as a header, and its first byte
    // picks the builder. Every other block, including flag-0 blocks of other sizes, falls through
    // to custom data.
    if (length == tapeheadersize && flag == headerflag && data && data->size() == tapeheadersize) {
        std::string bytes = std::move(*data);
        switch (uint8_t(bytes[0])) {
        case 0: addtapeprogramheader(file, paritygood, storedparity, pause, std::move(bytes)); return;
        case 1: addtapenumheader(file, paritygood, storedparity, pause, std::move(bytes)); return;
        case 2: addtapealphaheader(file, paritygood, storedparity, pause, std::move(bytes)); return;
        case 3: addtapebyteheader(file, paritygood, storedparity, pause, std::move(bytes)); return;
        default: addtapecustomheader(file, paritygood, storedparity, pause, std::move(bytes)); return;
        }
    }
    addtapecustomdata(file, paritygood, std::move(data), length, storedparity, flag, pause);
}

void addtaperecord(TSpectrumFile& file, Tblockdata data, int32_t length, uint8_t flag,
                   uint8_t parity, bool raw, int32_t pause)
{
    if (raw) {
        file.addblock(fragmentblock, std::move(data), length, pause, false);
        return;
    }
    // Parity is checked over an empty view when there is no data, so an empty non-raw block is
    // good when its parity byte equals tapeparity of the flag alone.
    const bool good = tapeparity(flag, data ? std::string_view(*data) : "") == parity;
    if (flag == headerflag)
        addtapeblock(file, good, std::move(data), length, flag, parity, pause);
    else if (flag == dataflag)
        addtapestandarddata(file, good, std::move(data), length, parity, pause);
    else
        addtapecustomdata(file, good, std::move(data), length, parity, flag, pause);
}

Ttapresult readtapfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool showmessages, TProgress* progress)
{
    // The file-type record is added before any block, so it comes first in the list.
    file.addfiletypeinfo(ft_tap, crctext, true, size);
    if (progress)
        progress->start("", int64_t(stream.size()), false);
    Ttapresult code = tap_ok;
    int emptyrun = 0;
    // Reading stops at the first failure, at the end of the stream, or when the file reports
    // loadhalted. Records added before a stop stay in the file.
    while (code == tap_ok && stream.position() < stream.size() && !file.loadhalted()) {
        uint8_t flag, parity;
        bool raw;
        int32_t length;
        // Kind 1 selects the two-byte length field used by TAP files.
        Tblockdata data = readtapblock(stream, 1, flag, parity, raw, length);
        // Length -1 means the last block runs past the end of the file. The stream does not move,
        // and the result is tap_invalidlength.
        if (length < 0) {
            code = tap_invalidlength;
            break;
        }
        // Any non-empty block resets the count. A run of exactly 4096 empty blocks is accepted,
        // and the 4097th ends the read with tap_emptyrun.
        emptyrun = length == 0 ? emptyrun + 1 : 0;
        if (emptyrun > maxemptyblockrun) {
            code = tap_emptyrun;
            break;
        }
        // Pause -1 means none, since TAP stores no pauses.
        addtaperecord(file, std::move(data), length, flag, parity, raw, -1);
        setprogress(progress, int64_t(stream.position()));
    }
    if (progress)
        progress->stop();
    if (showmessages && code != tap_ok)
        showmessage(std::string(tapresultmessages[code]), mk_error);
    return code;
}

// ---------------------------------------------------------------- writing

bool Ttaperecord::read(const TSpectrumFile& file, int index)
{
    // The final argument 0 is passed through to getblock as given.
    return file.getblock(index, type, params, data, length, pause, 0);
}

std::string_view Ttaperecord::bytes() const
{
    // Returns an empty view when there is no data or the length is 0, so callers never dereference
    // a null data pointer.
    return data && length > 0 ? std::string_view(*data).substr(0, size_t(length)) : std::string_view();
}

std::string Ttaperecord::text(int n) const
{
    return getfield(params, n, templatevalueseparator);
}

int64_t Ttaperecord::number(int n, int64_t defaultvalue) const
{
    return tapeparamnumber(params, n, defaultvalue);
}

int64_t tapeparamnumber(std::string_view params, int n, int64_t defaultvalue)
{
    // Read in place: the PZX writer reads a loop's records again at every
    // repetition.
    const std::string_view field = trimview(getfieldview(params, n, templatevalueseparator));
    // The whole trimmed field must parse. For example, " 42 " gives 42, while "42x" or "" gives
    // the default; from_chars also rejects a leading '+'.
    int64_t value = 0;
    const char* end = field.data() + field.size();
    const auto result = std::from_chars(field.data(), end, value);
    if (field.empty() || result.ec != std::errc() || result.ptr != end)
        return defaultvalue;
    return value;
}

Ttapresult writetapdata(TMemoryStream& stream, uint8_t flag, uint8_t parity, const std::string* data,
                 int32_t length, int kind, bool raw)
{
    const size_t have = data ? data->size() : 0;
    // Refuses a negative length, one over the field's maximum less 2, or one longer than the data
    // held. For example, with kind 1, 65533 passes and 65534 is refused.
    if (length < 0 || length > taplengthfieldmaximum(kind) - 2 || size_t(length) > have)
        return tap_invalidlength;
    // The length field and flag, then the data straight from the record.
    std::string head;
    TByteWriter writer(head);
    // Computed in 64 bits so that adding 2 cannot overflow. A raw block's field is its data length
    // alone.
    const uint64_t field = uint64_t(length) + (raw ? 0 : 2);
    bool fits = true;
    switch (lengthfieldsize(kind)) {
    case 2: fits = writer.u16le(field); break;
    case 3: fits = writer.u24le(field); break;
    default: break;
    }
    // A false result from writing the field is reported as tap_invalidlength.
    if (!fits)
        return tap_invalidlength;
    // The flag goes into head after the length field, so both are written in one call.
    if (!raw)
        writer.u8(flag);
    stream.write(head);
    // Nothing is written for length 0, so data may be null in that case.
    if (length > 0)
        stream.write(std::string_view(*data).substr(0, size_t(length)));
    if (!raw)
        stream.write(std::string(1, char(parity)));
    return tap_ok;
}

Ttapresult writetapstandarddata(TMemoryStream& stream, const std::string* data, int32_t length, int kind)
{
    // The parity is computed over exactly the bytes that writetapdata will write.
    const std::string_view bytes =
        data && length > 0 ? std::string_view(*data).substr(0, size_t(length)) : std::string_view();
    return writetapdata(stream, dataflag, tapeparity(dataflag, bytes), data, length, kind, false);
}

Ttapresult writetapblock(TMemoryStream& stream, int type, const std::string* data, int32_t length,
                  std::string_view params, int kind)
{
    // When length exceeds the data, bytes stays empty: a header then fails its size check below,
    // and writetapdata refuses any other type.
    const std::string_view bytes = data && length > 0 && size_t(length) <= data->size()
                                       ? std::string_view(*data).substr(0, size_t(length))
                                       : std::string_view();
    // Good headers always get recomputed parity, so any parity stored with a custom header is not
    // used here.
    if ((type >= tapeprogramheader && type <= tapescreensheader) || type == tapecustomheader) {
        if (length != tapeheadersize || bytes.size() != tapeheadersize)
            return tap_invalidheaderlength;
        return writetapdata(stream, headerflag, tapeparity(headerflag, bytes), data, length, kind,
                            false);
    }
    switch (type) {
    case tapebrokenheader:
        if (length != tapeheadersize || bytes.size() != tapeheadersize)
            return tap_invalidheaderlength;
        // A broken header writes its stored parity back, keeping the bad byte as it was read.
        return writetapdata(stream, headerflag, uint8_t(paramint(params, bkf_parity)), data, length, kind,
                            false);
    case customblock: {
        const uint8_t flag = uint8_t(paramint(params, cbf_flag));
        return writetapdata(stream, flag, tapeparity(flag, bytes), data, length, kind, false);
    }
    case brokenblock:
        return writetapdata(stream, dataflag, uint8_t(paramint(params, bbf_parity)), data, length, kind,
                            false);
    case brokencustomblock:
        return writetapdata(stream, uint8_t(paramint(params, bcf_flag)), uint8_t(paramint(params, bcf_parity)),
                            data, length, kind, false);
    case fragmentblock:
        // A raw block writes only its length field and its data; the flag and parity arguments are
        // not used.
        return writetapdata(stream, 0, 0, data, length, kind, true);
    default:
        // Types from romblock through standardblock are written as flag-255 data with computed
        // parity; any other unmatched type gives tap_invalidtype.
        if (type >= romblock && type <= standardblock)
            return writetapdata(stream, dataflag, tapeparity(dataflag, bytes), data, length, kind,
                                false);
        return tap_invalidtype;
    }
}

std::string taprefusedvalue(Ttapresult code, int64_t length, int kind)
{
    switch (code) {
    case tap_invalidlength: {
        // For example, length 70000 with kind 1 gives "data length 70000 bytes; a block holds at
        // most 65533".
        std::string text = "data length " + std::to_string(length) + " bytes";
        // The flag and the parity byte share the length field with the data.
        const int64_t most = int64_t(taplengthfieldmaximum(kind)) - 2;
        if (length > most)
            text += "; a block holds at most " + std::to_string(most);
        return text;
    }
    case tap_invalidheaderlength:
        // For example, a 16-byte header gives "header length 16 bytes, not 17".
        return "header length " + std::to_string(length) + " bytes, not " + std::to_string(tapeheadersize);
    default:
        return {};
    }
}

Ttapresult writetapentry(const TSpectrumFile& file, TMemoryStream& stream, int index)
{
    int type;
    std::string params;
    const std::string* data;
    int32_t length, pause;
    // A getblock failure is reported as tap_internalerror, not as a length or type fault.
    if (!file.getblock(index, type, params, data, length, pause, 0))
        return tap_internalerror;
    return writetapblock(stream, type, data, length, params, 1);
}

Ttapresult writetapfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 TProgress* progress, std::vector<int>* skippedrecords, Trefusedrecord* refused)
{
    Trefusedrecord own;
    // Writes into a local record when the caller passes none; the reset clears any earlier refusal
    // the caller's record held.
    Trefusedrecord& named = refused ? *refused : own;
    named = {};
    // A record refused is named with the value the user changes.
    auto refuse = [&](Ttapresult result, int index, int64_t length) {
        // Returns whatever named.first returns, and builds the value text with kind 1 to match the
        // two-byte field written.
        return named.first(result, index, taprefusedvalue(result, length, 1));
    };
    skipped = false;
    const int count = file.getblockcount();
    // Progress runs from 0 to count - 1 and is set to the next index after each step, so a group
    // moves it past all its records at once.
    if (progress)
        progress->start("", std::max(0, count - 1), false);
    Ttapresult code = tap_ok;

    // One record written on its own: tape types as blocks, file information
    // passed over, anything else reported through the skipped flag.
    auto writeone = [&](int index) -> Ttapresult {
        int type;
        if (!file.readblocktype(index, type))
            return tap_internalerror;
        if (istapewritable(type))
            return refuse(writetapentry(file, stream, index), index, file.getblocklength(index));
        // File-information records write nothing and leave the skipped flag alone.
        if (type != commonfiletypeinfo && type != commonfileinfo) {
            skipped = true;
            if (skippedrecords)
                skippedrecords->push_back(index);
        }
        return tap_ok;
    };

    int i = 0;
    while (code == tap_ok && i < count) {
        int first, last;
        // When index i starts a group, first and last give its bounds, and the whole group is
        // handled in this pass.
        if (file.getblockgroup(i, first, last)) {
            // A group: a run of data sections goes out as one block. Every
            // other record of the group is written as a tape block of its own
            // where it is one; what TAP cannot carry (turbo timings, register
            // sets) sets the skipped flag rather than vanishing.
            for (int j = i; code == tap_ok && j <= last; ++j) {
                int runfirst, runlast;
                bool addition;
                // The run's sections are joined and written as a single flag-255 block with
                // computed parity. The joined pause is not used, since TAP holds none.
                if (file.getsectionrun(j, runfirst, runlast, addition)) {
                    std::string joined;
                    int32_t pause;
                    if (!file.getjoineddata(j, joined, pause))
                        code = refuse(tap_internalerror, j, 0);
                    else
                        code = refuse(writetapstandarddata(stream, &joined, int32_t(joined.size()), 1), j,
                                      int64_t(joined.size()));
                    // Setting j to runlast lets the loop's increment move past the whole run.
                    j = runlast;
                } else {
                    code = writeone(j);
                }
            }
            // The next pass starts just after the group's last record.
            i = last + 1;
        } else {
            code = writeone(i);
            ++i;
        }
        setprogress(progress, i);
    }
    if (progress)
        progress->stop();
    return code;
}

// ---------------------------------------------------------------- load dispatch row

namespace {

bool readtaprow(Treaderarguments& a)
{
    // The load dispatch expects a bool, so any result other than tap_ok counts as a failed load.
    return readtapfile(a.file, a.stream, a.crctext, a.size, a.showmessages, a.progress) == tap_ok;
}

int writetaprow(Twriterarguments& a)
{
    // Passes the code on as an int; the save dispatch looks up its message in tapresultmessages,
    // which registertapwriters registers with this row.
    return writetapfile(a.file, a.stream, a.skipped, a.progress, &a.skippedrecords, &a.refused);
}

}  // namespace

void registertapreaders(Treadertable& table)
{
    table.add(ft_tap, readtaprow);
}

void registertapwriters(Twritertable& table)
{
    table.add(ft_tap, writetaprow, tapresultmessages);
}
