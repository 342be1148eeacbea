// SEV pictures (reader and writer side by side).
#include "formats/pictures/sevformat.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

// Converts SEV pictures between file bytes and document records. readsevfile checks the 14-byte
// header, then checks that every frame the header announces fits in what is left before it adds
// one coloured character map record per frame, each followed by its mask record when the map kind
// is 2. writesevfile walks the records once to check their order and sizes and to collect views of
// the map bytes. It then settles the map kind and frame count and writes the header and all frames
// in one go, but only when no check failed. Both turn a result code into a message through
// sevresultmessages, whose order must follow Tsevresult.
const std::string_view sevresultmessages[17] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Wrong version number!",
    "Illegal header parameters!",
    "Missing SEV header!",
    "Missing image format description block!",
    "Duplicate image format description block!",
    "Illegal character map order!",
    "At least one character map needed!",
    "Image format description must be the first block!",
    "Wrong pixel size; max. 256x192 pixels allowed!",
    "Too many character maps defined. Only 32 allowed!",
    "Unmatching coloured and transparent character map count. Must be equal!",
    "File write error!",
    "Internal error!",
    "Image format does not match to character map!",
};
// One message per result code up to sev_mapmismatch, since codes index the table directly in
// report and through the writer table.
static_assert(std::size(sevresultmessages) == sev_mapmismatch + 1);

namespace {

// The length is given because the magic ends in a zero byte; built from the literal alone, the
// view would stop before that byte and hold three bytes.
constexpr std::string_view sevmagic{"Sev\0", 4};
// Eight pixel bytes and one attribute per 8 x 8 cell.
constexpr int colouredcellsize = 9;
// A mask cell is only the eight pixel bytes, with no attribute.
constexpr int maskcellsize = 8;

// Success shows nothing; any other code is shown through its message, so code must lie within
// 0..16.
void report(int code, bool showmessages)
{
    if (showmessages && code != sev_ok)
        showmessage(std::string(sevresultmessages[code]), mk_error);
}

// Fields in file order: 4 magic bytes, major, minor, then four little-endian 16-bit words, 14
// bytes in all as sevheadersize says; frames holds the frame count minus one.
struct Tsevheader {
    std::string_view magic;
    uint8_t major = 0, minor = 0;
    uint16_t mapkind = 0, frames = 0, width = 0, height = 0;
};

// Both bounds are inclusive: 256 x 192 passes, while a width of 0 or 257 fails.
bool goodsize(const Tsevheader& h)
{
    return h.width >= 1 && h.width <= sevmaxwidth && h.height >= 1 && h.height <= sevmaxheight;
}

}  // namespace

// ---------------------------------------------------------------- reading

Tsevresult readsevfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool addinfo, bool imageformat, bool showmessages)
{
    if (addinfo)
        file.addfiletypeinfo(ft_sev, crctext, true, size);
    // The reader works on a view of what is left of the stream and keeps its own position; the
    // stream moves only in finish.
    TByteReader reader(stream.remaining());
    // Every exit goes through finish, so the stream is left just after the bytes the reader
    // consumed, on failure too, and the message is shown once.
    auto finish = [&](Tsevresult code) {
        stream.seek(stream.position() + reader.position());
        report(code, showmessages);
        return code;
    };
    Tsevheader h;
    // Checking the whole header length first makes a short file give sev_endoffile rather than a
    // read error.
    if (reader.left() < sevheadersize)
        return finish(sev_endoffile);
    if (!reader.view(4, h.magic) || !reader.u8(h.major) || !reader.u8(h.minor) ||
        !reader.u16le(h.mapkind) || !reader.u16le(h.frames) || !reader.u16le(h.width) ||
        !reader.u16le(h.height))
        return finish(sev_readerror);
    // All four bytes are compared, the zero byte included.
    if (h.magic != sevmagic)
        return finish(sev_noheader);
    if (addinfo)
        file.addinfoblock(commonversioninfo,
                          {"v" + std::to_string(h.major) + "." + std::to_string(h.minor)}, true);

    // Version 0.0 allows only one unmasked picture (map kind 1, frames 0); 0.6 and 0.8 allow map
    // kind 2 and frames below sevmaxframes, that is up to 32 frames. Any other version is refused
    // before the header values are judged.
    bool valid;
    if (h.major == 0 && h.minor == 0)
        valid = h.mapkind == 1 && h.frames == 0 && goodsize(h);
    else if (h.major == 0 && (h.minor == 6 || h.minor == 8))
        valid = (h.mapkind == 1 || h.mapkind == 2) && h.frames < sevmaxframes && goodsize(h);
    else
        return finish(sev_badversion);
    if (!valid)
        return finish(sev_badheader);

    // Sizes round up to whole cells: 20 x 10 pixels gives 3 columns, 2 rows and 6 cells.
    const int columns = (h.width + 7) / 8, rows = (h.height + 7) / 8;
    const size_t cells = size_t(columns) * size_t(rows);
    const int frames = h.frames + 1;
    const bool masked = h.mapkind == 2;
    // What the header claims is checked against the file before any frame
    // is read: a file cut short gives no frames at all.
    const size_t framesize = cells * (colouredcellsize + (masked ? maskcellsize : 0));
    // For example 6 cells, masked, 2 frames: 6 x (9 + 8) = 102 bytes a frame, so 204 bytes must
    // follow the header.
    if (reader.left() < framesize * size_t(frames))
        return finish(sev_endoffile);
    if (imageformat)
        file.addinfoblock(imageformatdescription, {int64_t(h.width), int64_t(h.height)}, false);
    // Frames are numbered from 1 in the record parameters, and the coloured map and its mask share
    // the same parameters.
    for (int frame = 1; frame <= frames; ++frame) {
        const Ttemplatevalues params{std::to_string(frame), int64_t(columns), int64_t(rows)};
        std::string map;
        if (!reader.bytes(cells * colouredcellsize, map))
            return finish(sev_readerror);
        file.addblockparams(colouredcharmap, params, std::move(map),
                            int32_t(cells * colouredcellsize), -1, false);
        if (masked) {
            if (!reader.bytes(cells * maskcellsize, map))
                return finish(sev_readerror);
            file.addblockparams(transparentcharmap, params, std::move(map),
                                int32_t(cells * maskcellsize), -1, false);
        }
    }
    // Bytes after the last frame stay unread, and the stream is left just after that frame.
    return finish(sev_ok);
}

// ---------------------------------------------------------------- writing

Tsevresult writesevfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 std::vector<int>* skippedrecords, Trefusedrecord* refused)
{
    // skipped becomes true as soon as a record of another kind is passed over; its index also goes
    // into skippedrecords when that list is given.
    skipped = false;
    // The record a refusal in the walk names, with the value the user changes.
    Trefusedrecord named;
    // The loop stops at the first record that sets a code, so the records after it are never
    // examined.
    Tsevresult code = sev_ok;
    // previous is set for every record, info and skipped ones included, so such a record between a
    // format and its maps, or between a map and its mask, fails the order check.
    int previous = noblock;
    bool haveformat = false;
    int32_t width = 0, height = 0, columns = 0, rows = 0;
    // Coloured maps and masks apart: a frame is written as its coloured map
    // followed by its mask, whichever came first in the document.
    std::vector<std::string_view> coloured, masks;

    for (int i = 0; code == sev_ok && i < file.getblockcount(); ++i) {
        int type;
        if (!file.readblocktype(i, type)) {
            code = sev_internalerror;
            break;
        }
        std::string params;
        switch (type) {
        case commonversioninfo:
        case commonfiletypeinfo:
        case commonfileinfo:
            break;
        case imageformatdescription:
            // The format has to come before any map and may appear only once.
            if (!coloured.empty() || !masks.empty())
                code = sev_formatnotfirst;
            else if (haveformat)
                code = sev_twoimageformats;
            else if (!file.getblockparams(i, type, params))
                code = sev_internalerror;
            else {
                // A missing or unreadable field gives -1, which the range check below refuses.
                width = texttointeger(getfield(params, iff_width, templatevalueseparator), -1);
                height = texttointeger(getfield(params, iff_height, templatevalueseparator), -1);
                // A size of 0 is refused too: the reader takes 1..256 x 1..192.
                if (width < 1 || height < 1 || width > sevmaxwidth || height > sevmaxheight)
                    code = named.first(sev_badpixelsize, i,
                                       std::to_string(width) + " x " + std::to_string(height) + " pixels");
                columns = (width + 7) / 8;
                rows = (height + 7) / 8;
                haveformat = true;
            }
            break;
        case colouredcharmap:
        case transparentcharmap: {
            const bool mask = type == transparentcharmap;
            if (!haveformat) {
                code = sev_noimageformat;
                break;
            }
            // A mask may follow only the format or a coloured map, so two masks in a row are
            // refused; a coloured map may follow the format or either kind of map.
            const bool ordered = mask ? (previous == imageformatdescription ||
                                         previous == colouredcharmap)
                                      : (previous == imageformatdescription ||
                                         previous == colouredcharmap ||
                                         previous == transparentcharmap);
            if (!ordered) {
                code = sev_badorder;
                break;
            }
            const std::string* data;
            int32_t length, pause;
            if (!file.getblock(i, type, params, data, length, pause, 0)) {
                code = sev_internalerror;
                break;
            }
            const int32_t x = texttointeger(getfield(params, cmf_columns, templatevalueseparator), -1);
            const int32_t y = texttointeger(getfield(params, cmf_rows, templatevalueseparator), -1);
            // The map's bytes must be exactly its cells: a frame of another
            // length would shift every frame after it in the file.
            const size_t needed =
                size_t(columns) * size_t(rows) * (mask ? maskcellsize : colouredcellsize);
            // The grid in the map's parameters must equal the format's: with a 20 x 10 format a
            // coloured map must be 3 x 2 and 54 bytes long, and a mask 48 bytes.
            if (x != columns || y != rows || (data && length > 0 && size_t(length) != needed))
                code = sev_mapmismatch;
            else if (!data || length <= 0)
                code = sev_writeerror;
            else
                (mask ? masks : coloured).push_back(std::string_view(*data).substr(0, needed));
            break;
        }
        default:
            skipped = true;
            if (skippedrecords)
                skippedrecords->push_back(i);
            break;
        }
        // Every record's code and index go to named, whichever branch ran.
        named.first(code, i, "");
        previous = type;
    }

    // Map kind 1 stays unless masks pass every check below.
    uint16_t mapkind = 1;
    if (code == sev_ok) {
        // Checks run in this order: no format, no maps, then only the frame limit for unmasked
        // pictures; with masks the counts must match before the limit applies. A document of masks
        // only gives sev_unmatchedmasks, because it has no coloured maps.
        if (!haveformat)
            code = sev_noimageformat;
        else if (coloured.empty() && masks.empty())
            code = sev_nomaps;
        else if (masks.empty())
            code = coloured.size() > sevmaxframes ? sev_toomanymaps : sev_ok;
        else if (coloured.size() != masks.size())
            code = sev_unmatchedmasks;
        else if (coloured.size() > sevmaxframes)
            code = sev_toomanymaps;
        else
            mapkind = 2;
    }
    if (code == sev_ok) {
        std::string out;
        TByteWriter writer(out);
        writer.bytes(sevmagic);
        writer.u8(0);
        writer.u8(8);
        writer.u16le(mapkind);
        // The count minus one, since the reader adds one: 3 frames write 2.
        writer.u16le(coloured.size() - 1);
        // After the range check the width is 1..256, so it fits the 16-bit word.
        writer.u16le(uint64_t(width));
        writer.u16le(uint64_t(height));
        // Frames are interleaved: coloured map n, then mask n.
        for (size_t frame = 0; frame < coloured.size(); ++frame) {
            writer.bytes(coloured[frame]);
            if (mapkind == 2)
                writer.bytes(masks[frame]);
        }
        // The whole file is built in out first, so the stream gets nothing unless every check
        // passed.
        stream.write(out);
    }
    // named is handed over whether or not any record was refused.
    if (refused)
        *refused = std::move(named);
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

// Adapts the dispatch arguments to the writer and hands back its result as an int.
int writesevrow(Twriterarguments& a)
{
    return writesevfile(a.file, a.stream, a.skipped, &a.skippedrecords, &a.refused);
}

}  // namespace

// Gives the dispatch the writer together with the message table that its result codes index.
void registersevwriters(Twritertable& table)
{
    table.add(ft_sev, writesevrow, sevresultmessages);
}
