// 48-byte and 64-byte tile files (reader and writer side by side) and the
// tile renderers.
#include "formats/pictures/tileformats.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/pictures/ulapalette.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

// Reads files of fixed-size tiles without a header into one record per tile, writes 64-byte tile
// records back as such a file, and renders a single tile into a 16 x 16 image. Both readers share
// readtiles, and both renderers share drawtile, which differ only in how a pixel byte finds its
// attribute. The dispatch rows turn the readers' "fell short" answer into success and give the
// writer its message table.
const std::string_view ctileresultmessages[5] = {
    "",
    "File read error!",
    "File write error!",
    "Internal error!",
    "Illegal tile size (must be 64 bytes)!",
};
// One message per code, since the codes index the table.
static_assert(std::size(ctileresultmessages) == ctile_badsize + 1);

// Readers of both tile sizes show this one message.
const std::string_view tilereadmessage = ctileresultmessages[ctile_readerror];

namespace {

// Whole tiles while the given size holds another one; bytes after the last
// whole tile are ignored.
bool readtiles(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
               bool showmessages, int64_t size, int filetype, int tilesize, uint16_t blocktype)
{
    // The file-type record is added before any tile, even when no tile follows.
    file.addfiletypeinfo(filetype, crctext, true, size);
    bool failed = false;
    // size is the whole file's length, measured against the stream's own position: size 100 with
    // 48-byte tiles reads the tiles at 0 and 48 and leaves 4 bytes.
    while (int64_t(stream.position()) + tilesize <= size) {
        TByteReader reader(stream.remaining());
        std::string tile;
        if (!reader.bytes(size_t(tilesize), tile)) {
            // The stream holds less than the size promised: nothing more
            // will come.
            failed = true;
            break;
        }
        // The stream advances only after a tile was read in full.
        stream.seek(stream.position() + size_t(tilesize));
        file.addblock(blocktype, std::move(tile), tilesize, -1, false);
    }
    if (failed && showmessages)
        showmessage(std::string(tilereadmessage), mk_error);
    return failed;
}

// Draws the 32 pixel bytes of a tile; attributeof gives the attribute of
// pixel byte i.
template <typename Tattributeof>
void drawtile(std::string_view tile, TRgbaImage& target, Tattributeof attributeof)
{
    const Tulacolors& colours = ulacolorpalette.colors;
    TRgbaImage image(tileside, tileside);
    Trgba* out = image.bits();
    // 32 bytes of 8 pixels fill the 256 pixels row by row, two bytes a row, so byte i lies in row
    // i / 2, in the left half when i is even.
    for (int i = 0; i < 32; ++i)
        out = drawpixelbyte(out, uint8_t(tile[size_t(i)]), attributepixels(attributeof(i), colours));
    // target is replaced only once the image is complete.
    target = std::move(image);
}

}  // namespace

bool readbtilefile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                   bool showmessages, int64_t size)
{
    return readtiles(file, stream, crctext, showmessages, size, ft_btile, btilesize,
                     btileblock);
}

bool readctilefile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                   bool showmessages, int64_t size)
{
    return readtiles(file, stream, crctext, showmessages, size, ft_ctile, ctilesize,
                     ctileblock);
}

Tctileresult writectilefile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                   std::vector<int>* skippedrecords, Trefusedrecord* refused)
{
    skipped = false;
    Tctileresult code = ctile_ok;
    Trefusedrecord named;  // the record refused
    for (int i = 0; code == ctile_ok && i < file.getblockcount(); ++i) {
        int type;
        if (!file.readblocktype(i, type)) {
            code = ctile_internalerror;
            break;
        }
        // Info records are neither written nor counted as skipped.
        if (type == commonversioninfo || type == commonfiletypeinfo || type == commonfileinfo)
            continue;
        if (type != ctileblock) {
            skipped = true;
            if (skippedrecords)
                skippedrecords->push_back(i);
            continue;
        }
        std::string params;
        const std::string* data;
        int32_t length, pause;
        // A record passes only when its stated length is 64 and its data hold at least 64 bytes;
        // exactly 64 bytes are written, tile after tile.
        if (!file.getblock(i, type, params, data, length, pause, 0))
            code = ctile_internalerror;
        else if (!data || length != ctilesize || data->size() < size_t(ctilesize))
            code = named.first(ctile_badsize, i,
                               "data length " + std::to_string(length) + " bytes, not " + std::to_string(ctilesize));
        else
            stream.write(data->data(), ctilesize);
    }
    if (refused)
        *refused = std::move(named);
    return code;
}

bool drawbtile(std::string_view tile, TRgbaImage& target)
{
    // A wrong size returns before target is touched.
    if (tile.size() != btilesize)
        return false;
    drawtile(tile, target, [&](int i) {
        // Rows 2p and 2p+1 are pixel bytes 4p..4p+3, so i >> 2 is the row pair and i & 1 the byte
        // column. For example i = 5 gives column 1, pair 1, attribute byte 41, and i = 31 gives
        // byte 47, the last one.
        const int column = i & 1, pair = i >> 2;
        return uint8_t(tile[size_t(32 + 8 * column + pair)]);
    });
    return true;
}

bool drawctile(std::string_view tile, TRgbaImage& target)
{
    if (tile.size() != ctilesize)
        return false;
    // One attribute per pixel byte: i = 31 reads byte 63.
    drawtile(tile, target, [&](int i) { return uint8_t(tile[size_t(32 + i)]); });
    return true;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readbtilerow(Treaderarguments& a)
{
    // The readers answer true on a short read, while the table expects true for success.
    return !readbtilefile(a.file, a.stream, a.crctext, a.showmessages, a.size);
}

bool readctilerow(Treaderarguments& a)
{
    return !readctilefile(a.file, a.stream, a.crctext, a.showmessages, a.size);
}

int writectilerow(Twriterarguments& a)
{
    return writectilefile(a.file, a.stream, a.skipped, &a.skippedrecords, &a.refused);
}

}  // namespace

// Both tile sizes can be read, but only 64-byte tiles are given a writer.
void registertilereaders(Treadertable& table)
{
    table.add(ft_btile, readbtilerow);
    table.add(ft_ctile, readctilerow);
}

void registertilewriters(Twritertable& table)
{
    table.add(ft_ctile, writectilerow, ctileresultmessages);
}
