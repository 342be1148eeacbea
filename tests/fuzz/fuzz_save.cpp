// The save dispatch on the document of any file: the first byte picks the
// file's type as fuzz_load does, the second a row of the writer table, the
// rest is the file. Every save either writes what it says or refuses: a save
// that succeeds leaves the caller's stream as it was with the written bytes
// after it, and they read back with our own reader of the row's type; a save
// that fails leaves the stream as it was and a text in the arguments (but
// for a question the user declined). A document that holds bytes of data
// is never saved as a file that reads back to none of its content.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    quietmessages();
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream in{std::string(fuzzbytes(data + 2, size - 2))};
    if (!file.loadfromstream(in, fuzzfilename(data[0]), 0, 0, nullptr, false, true, false, nullptr))
        return 0;
    const int type = fuzzwritertypes()[data[1] % fuzzwritertypes().size()];
    const std::string name = fuzzfilename(uint8_t(type));
    const std::string before = "old";
    TMemoryStream out{before};
    out.seek(before.size());
    Twriterarguments arguments(file, out);
    const int code = savetostream(arguments, name);
    if (out.bytes().compare(0, before.size(), before) != 0)
        __builtin_trap();
    if (code != save_ok) {
        if (out.size() != before.size())
            __builtin_trap();
        if (arguments.message.empty() && code != writertable().row(type).texts.silent)
            __builtin_trap();
        return 0;
    }
    TSpectrumFile& back = fuzzdocument(1);
    TMemoryStream written{out.bytes().substr(before.size())};
    if (!back.loadfromstream(written, name, 0, 0, nullptr, false, true, false, nullptr))
        __builtin_trap();
    walkrecords(back);
    bool bytes = false, kept = false;
    for (int i = 0; i < file.getblockcount() && !bytes; ++i)
        bytes = file.getblockdata(i) != nullptr;
    for (int i = 0; i < back.getblockcount() && !kept; ++i)
        kept = isdatarecord(back, i);
    if (bytes && !kept)
        __builtin_trap();
    return 0;
}
