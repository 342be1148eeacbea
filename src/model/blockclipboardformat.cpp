// The block clipboard's bytes (see blockclipboardformat.h).
#include "model/blockclipboardformat.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/spectrumfile.h"

const std::string_view clipboardblockmessages[5] = {
    "",
    "The clipboard block is too short to hold its size.",
    "The clipboard block gives a negative size.",
    "The clipboard block is shorter than its size says.",
    "The block list on the clipboard cannot be read.",
};
static_assert(std::size(clipboardblockmessages) == cb_metafile + 1);

int encodeclipboardblock(const TSpectrumFile& file, std::string& block)
{
    block.clear();
    TMemoryStream stream;
    const int code = writemetafile(file, stream, true, nullptr);
    if (code != meta_ok)
        return code;
    std::string bytes;
    if (!TByteWriter(bytes).u32le(stream.size()) || stream.size() > size_t(INT32_MAX))
        return meta_writeerror;
    bytes.append(stream.bytes());
    block = std::move(bytes);
    return meta_ok;
}

Tclipboardblockresult decodeclipboardblock(std::string_view block, TSpectrumFile& target, int& metacode)
{
    metacode = meta_ok;
    TByteReader reader(block);
    uint32_t field;
    if (!reader.u32le(field))
        return cb_nosize;
    const int32_t n = int32_t(field);
    if (n < 0)
        return cb_negativesize;
    std::string_view meta;
    if (!reader.view(size_t(n), meta))
        return cb_shortblock;
    TMemoryStream stream{std::string(meta)};
    TSpectrumFile records;
    metacode = readmetafile(records, stream, "", n, false, nullptr);
    if (metacode != meta_ok)
        return cb_metafile;
    target.appendblocks(records, 0, -1);
    return cb_ok;
}
