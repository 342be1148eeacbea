// libFuzzer target: the SNA reader on arbitrary bytes, and the writer on
// whatever the reader made of them: a document read from an SNA file must
// write back, and that file must read again. The reader's CRC-32s worked out
// from the file's pieces (the memory image's and the file's combined from
// its pages') must be the CRCs of the bytes: the same file read with the
// block list's shortcuts off, each CRC worked out over its bytes and the
// file's given, gives the same records, and each record's CRC is its bytes'.
#include "fuzzsupport.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/snapshots/snafile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void samecrcs(std::string_view input)
{
    TSpectrumFile& combined = fuzzdocument(0);
    TSpectrumFile& plain = fuzzdocument(1);
    plain.blocks().setcaching(false);
    TMemoryStream one{std::string(input)}, two{std::string(input)};
    const uint32_t filecrc = calculatecrc32(input.data(), int64_t(input.size()));
    const int code = readsnafile(combined, one, "", false, int64_t(input.size()), true);
    if (readsnafile(plain, two, filecrc ? inttohex(filecrc, 8) : "", false, int64_t(input.size())) != code)
        std::abort();
    if (walkrecords(combined) != walkrecords(plain))
        std::abort();
    for (int i = 0; i < combined.getblockcount(); ++i) {
        const std::string* data = combined.getblockdata(i);
        const int32_t length = combined.getblocklength(i);
        uint32_t crc = 0;
        const bool has = combined.getblockcrc(i, crc);
        if (has != (data && length > 0) || crc != (has ? calculatecrc32(data->data(), length) : 0))
            std::abort();
    }
    plain.blocks().setcaching(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    samecrcs(fuzzbytes(data, size));
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    if (readsnafile(file, stream, "", false, int64_t(size)) != sna_ok)
        return 0;
    TMemoryStream out;
    bool skipped;
    if (writesnafile(file, out, skipped, false) != sna_ok)
        abort();
    TSpectrumFile again;
    out.seek(0);
    if (readsnafile(again, out, "", false, int64_t(out.size())) != sna_ok)
        abort();
    return 0;
}
