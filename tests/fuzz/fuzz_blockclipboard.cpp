// Fuzz target: a block-clipboard block as another program may leave it on
// the clipboard (a size field and a meta file of records), read and pasted
// into a document that already holds records.
#include "model/blockclipboardformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSpectrumFile target;
    target.addblock(mcodeblock, std::string("\x3E\x01\xC9", 3), 3, 0, false);
    int metacode = 0;
    const Tclipboardblockresult result =
        decodeclipboardblock(std::string_view(reinterpret_cast<const char*>(data), size), target, metacode);
    // What was pasted can be put on the clipboard again.
    if (result == cb_ok) {
        std::string block;
        encodeclipboardblock(target, block);
    }
    return 0;
}
