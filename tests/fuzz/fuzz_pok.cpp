// POK files: whatever the bytes, the reader keeps a trainer list whose
// records read back; a list that goes into a TZX "POKEs" block is read back
// from it.
#include "common/memorystream.h"
#include "formats/basic/pokfile.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"
#include "tapefuzz.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    static TSpectrumFile file, again;  // kept: making a document draws its block icons
    file.clear();
    again.clear();
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    if (!readpokfile(file, stream, "", int64_t(size)))
        std::abort();  // a POK file always reads
    tapefuzz::walk(file);
    TMemoryStream out;
    Ttzxwriteflags flags;
    if (writetzxfile(file, out, flags, nullptr, tzxw_113) != tzx_ok)
        return 0;
    TMemoryStream back(out.bytes());
    if (readtzxfile(again, back, "", nullptr, nullptr, false, false, int64_t(out.size())) != tzx_ok)
        std::abort();  // what we write, we read
    return 0;
}
