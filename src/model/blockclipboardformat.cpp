// The block clipboard's bytes (see blockclipboardformat.h).
#include "model/blockclipboardformat.h"

#include "common/bytereader.h"
#include "model/metapacking.h"
#include "model/spectrumfile.h"

// Indexed by Tclipboardblockresult; entry 0 stays empty because cb_ok needs no message.
const std::string_view clipboardblockmessages[6] = {
    "",
    "The clipboard block is too short to hold its size.",
    "The clipboard block gives a negative size.",
    "The clipboard block is shorter than its size says.",
    "The block list on the clipboard cannot be read.",
    "The block list on the clipboard was not read whole.",
};
// Adding a result without its message, or the reverse, fails to compile here.
static_assert(std::size(clipboardblockmessages) == cb_stopped + 1);

int encodeclipboardblock(const TSpectrumFile& file, std::string& block)
{
    block.clear();
    std::string packed;
    // On a nonzero code the block stays empty, as it was cleared above.
    const int code = metapacking().pack(file, packed);
    if (code != 0)
        return code;
    std::string bytes;
    // The size goes first as four little-endian bytes, so 300 packed bytes make a 304-byte block.
    TByteWriter(bytes).u32le(packed.size());
    bytes.append(packed);
    block = std::move(bytes);
    return 0;
}

Tclipboardblockresult decodeclipboardblock(std::string_view block, TSpectrumFile& target, TSpectrumFile& records,
                                           int& metacode, TProgress* progress, std::string* metatext)
{
    metacode = 0;
    if (metatext)
        metatext->clear();
    records.clear();
    TByteReader reader(block);
    uint32_t field;
    if (!reader.u32le(field))
        return cb_nosize;
    // The unsigned field is read as signed, so values from 80000000h up give cb_negativesize.
    const int32_t n = int32_t(field);
    if (n < 0)
        return cb_negativesize;
    std::string_view meta;
    // The size is checked against the block before unpacking; bytes past the n bytes are ignored.
    if (!reader.view(size_t(n), meta))
        return cb_shortblock;
    std::string why;
    metacode = target.unpackrecords(std::string(meta), records, 0, progress, &why);
    // A stop is checked before the code, so it reports cb_stopped with metacode 0 whatever the
    // unpacking returned.
    if (target.loadstop() != TSpectrumFile::ls_none) {
        metacode = 0;
        return cb_stopped;
    }
    if (metacode != 0) {
        // A failed meta read leaves no partly read records behind.
        records.clear();
        if (metatext)
            *metatext = std::move(why);
        return cb_metafile;
    }
    // The meta file carries each target as it was: a record copied with it,
    // lost, or out of the tape. None is left to a number.
    records.losetargets(0, records.getblockcount() - 1);
    return cb_ok;
}
