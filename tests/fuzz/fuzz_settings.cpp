// Settings files from outside (the INI form of the settings store), read
// line by line: the lines left out are counted in order and within the
// file, what was read writes a file that reads back the same values with no
// line left out, and every value that reads as a text writes as one that
// reads back the same.
#include "fuzzsupport.h"

#include "platform/settingsfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzzbytes(data, size);
    const Tsettingstext read = readsettingstext(bytes);
    int32_t before = 0;
    for (const int32_t line : read.damagedlines) {
        if (line <= before || size_t(line) > bytes.size() + 1)
            std::abort();
        before = line;
    }
    const std::string written = writesettingstext(read.values);
    const Tsettingstext again = readsettingstext(written);
    if (!again.damagedlines.empty() || again.values != read.values || writesettingstext(again.values) != written)
        std::abort();
    for (const auto& [key, text] : read.values) {
        std::string value, back;
        if (settingsvalue(text, value) && (!settingsvalue(settingsvaluetext(value), back) || back != value))
            std::abort();
    }
    return 0;
}
