// Fuzz target: the BASIC tokeniser on any text. The first byte picks the
// dialect; the rest is cut into lines at LF. What the tokeniser writes must
// be whole program lines the lister can walk to the end, each numbered
// 0..9999 and at most 48152 bytes long, and listing them must not fail.
#include "common/bytereader.h"
#include "formats/basic/basiclister.h"
#include "formats/basic/basictokeniser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int dialect = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TStringList lines = splitstrings(text, '\n');
    std::string program, message;
    const Ttokeniseresult code = tokenisebasic(lines, program, dialect, message);
    if (code != bt_ok && message.empty())
        __builtin_trap();
    TByteReader reader(program);
    Tbasicline line;
    while (readbasicline(reader, line))
        if (line.number > maxbasiclinenumber || line.bytes.size() > size_t(maxbasiclinelength) ||
            line.bytes.empty() || uint8_t(line.bytes.back()) != lineend)
            __builtin_trap();
    if (!reader.atend())
        __builtin_trap();
    Tbasiclistoptions options;
    options.dialect = dialect;
    options.escape = es_backslash;
    TStringList listed;
    listbasicprogram(program, &listed, nullptr, options);
    return 0;
}
