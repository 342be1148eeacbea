// The user's Beta BASIC tape file that the Beta BASIC loader takes the
// interpreter from: the first byte picks the interpreter version (its low
// bits) and the file's format (TAP, TZX, PZX or CSW), the rest is the file.
#include "formats/basic/loadergenerators.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[] = {"beta.tap", "beta.tzx", "beta.pzx", "beta.csw"};
    const Tbetabasicvariantrow& row = betabasicvariants[data[0] % betabasicvariants.size()];
    Tbetabasicimages images;
    std::string message;
    readbetabasicbytes(row, std::string(reinterpret_cast<const char*>(data) + 1, size - 1), names[(data[0] / 8) % 4],
                       images, message);
    return 0;
}
