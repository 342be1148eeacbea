// TR-DOS disk images in the disk model: the loader, the catalogue, joined
// multi-part files, each file's body and catalogue entries, the directory
// area and saving stay inside the data, whatever the bytes.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "model/disks/trdimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    TTRDimage image;
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    image.loadfromstream(stream);
    image.readdirectory();
    image.joinmultipartfiles();
    for (const auto& file : image.files) {
        auto* trd = dynamic_cast<TTRDFile*>(file.get());
        if (!trd)
            continue;
        std::string body, entries;
        trd->getdiskbody(true, false, body);
        trd->getdiskbody(false, true, body);
        trd->getdirectoryentries(entries);
    }
    int32_t pieces = 0, piecesize = 0;
    std::string directory;
    image.getdirectorydata(pieces, piecesize, directory);
    image.getusedsize(256);
    TMemoryStream out;
    image.savetostream(out);
    return 0;
}
