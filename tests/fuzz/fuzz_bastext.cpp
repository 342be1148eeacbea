// Fuzz target: the BASIC text file reader (and the BASin code and data file
// readers) on any bytes. A text that reads is written back as a text file,
// and that text must read again, but for the tokeniser refusing a line:
// digits that came in as codes get their hidden number when read back, which
// can make a number too big or a line too long. Unless the writer said it
// could not store the program whole, it must read back to the same blocks.
#include "common/memorystream.h"
#include "formats/basic/bastextfile.h"
#include "model/blocktypes.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Documents are made once (each draws its block icons) and emptied per input.
    static TSpectrumFile file, again;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        file.clear();
        TMemoryStream stream(bytes);
        readbscfile(file, stream, "", false, int64_t(size));
    }
    {
        file.clear();
        TMemoryStream stream(bytes);
        readbsdfile(file, stream, "", false, int64_t(size));
    }
    file.clear();
    TMemoryStream stream(bytes);
    std::string error;
    if (!readbasfile("fuzz.bas", file, stream, error, false, "", int64_t(size)))
        return 0;
    TMemoryStream out;
    bool skipped;
    if (writebasfile(file, out, skipped, false) != bas_ok)
        return 0;
    again.clear();
    TMemoryStream back(out.bytes());
    const bool read = readbasfile("fuzz.bas", again, back, error, false, "", 0);
    if (!read && error.rfind("Error generating BASIC block!", 0) != 0)
        __builtin_trap();
    // A text the writer did not mark as lossy reads back to the same blocks.
    if (!skipped) {
        if (!read || again.getblockcount() != file.getblockcount())
            __builtin_trap();
        for (int i = 0; i < file.getblockcount(); ++i)
            if (file.getblocktype(i) != commonfileinfo &&
                (file.getblockrecord(i) != again.getblockrecord(i) ||
                 file.getblockdatastring(i) != again.getblockdatastring(i)))
                __builtin_trap();
    }
    return 0;
}
