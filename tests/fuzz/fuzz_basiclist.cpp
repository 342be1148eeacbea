// Fuzz target: the BASIC program lister and the variables area lister on any
// bytes. The first two bytes pick the options; the rest is the program (and,
// read again, a variables area). Every text line must come with an attribute
// line of its own length.
#include "formats/basic/basiclister.h"
#include "formats/basic/basicvariables.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t a = data[0], b = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    Tbasiclistoptions options;
    options.dialect = a % 5;
    options.colourmode = (a / 5) % 3;
    options.escape = (a / 15) % 3;
    options.everyline = b & 1;
    options.split = b & 2;
    options.indent = b & 4;
    options.linezero = b & 8;
    options.indentwidth = (b >> 4) & 7;
    TStringList lines, attributes;
    listbasicprogram(bytes, &lines, &attributes, options);
    if (lines.size() != attributes.size())
        __builtin_trap();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() != attributes[i].size())
            __builtin_trap();

    lines.clear();
    attributes.clear();
    size_t used = 0;
    listbasicvariables(options.dialect, bytes, &lines, &attributes, b & 128, (b >> 4) % 3,
                       b & 1, &used);
    if (used > bytes.size() || lines.size() != attributes.size())
        __builtin_trap();
    return 0;
}
