// Text documents: whatever the bytes, each file type reads them whole into
// its one block.
#include "common/memorystream.h"
#include "formats/basic/textdocument.h"
#include "model/spectrumfile.h"
#include "tapefuzz.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    static TSpectrumFile file;  // kept: making a document draws its block icons
    file.clear();
    // The first byte picks the file type.
    const Ttextdocumentkind& kind = textdocumentkinds[data[0] % std::size(textdocumentkinds)];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TMemoryStream stream(text);
    if (!readtextdocument(file, stream, "", kind.filetype, int64_t(text.size())))
        std::abort();
    tapefuzz::walk(file);
    const int last = file.getblockcount() - 1;
    if (file.getblocktype(last) != kind.blocktype || file.getblockdatastring(last) != text)
        std::abort();  // the whole file, byte for byte
    return 0;
}
