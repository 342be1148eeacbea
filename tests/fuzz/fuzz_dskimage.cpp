// +3 and CPC disk images (".dsk", standard and extended): the loader, the
// CP/M directory, every file's blocks and saving in both layouts stay inside
// the data, whatever the bytes.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "model/disks/dskimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    TDSKImage image("fuzz");
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    image.loadfromstream(stream);
    image.readdirectory();
    std::string logical;
    image.getimagedata(logical);
    for (const auto& file : image.files)
        for (int32_t i = 0; i < file->getblockcount(); ++i) {
            std::string block;
            image.readblockfrom(logical, file->getblock(i), block);
        }
    int32_t pieces = 0, piecesize = 0;
    std::string directory;
    image.getdirectorydata(pieces, piecesize, directory);
    for (uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        TMemoryStream out;
        image.savetostream(out, false, kind);
    }
    return 0;
}
