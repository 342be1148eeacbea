// libFuzzer target: the nine older snapshot readers (raw, PRG, ZX, SP, SNX,
// SEM, SIT, SNP, ACH). The first byte picks the reader, the rest is the file.
#include "common/memorystream.h"
#include "formats/snapshots/achfile.h"
#include "formats/snapshots/prgfile.h"
#include "formats/snapshots/rawfile.h"
#include "formats/snapshots/semfile.h"
#include "formats/snapshots/sitfile.h"
#include "formats/snapshots/snpfile.h"
#include "formats/snapshots/snxfile.h"
#include "formats/snapshots/spfile.h"
#include "formats/snapshots/zxfile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const int64_t length = int64_t(size - 1);
    switch (data[0] % 9) {
    case 0: readrawfile(file, stream, "", length); break;
    case 1: readprgfile(file, stream, "", false, length); break;
    case 2: readzxfile(file, stream, "", false, length); break;
    case 3: readspfile(file, stream, "", false, length); break;
    case 4: readsnxfile(file, stream, "", false, length); break;
    case 5: readsemfile(file, stream, "", false, length); break;
    case 6: readsitfile(file, stream, "", false, length); break;
    case 7: readsnpfile(file, stream, "", false, length); break;
    default: readachfile(file, stream, "", false, length); break;
    }
    return 0;
}
