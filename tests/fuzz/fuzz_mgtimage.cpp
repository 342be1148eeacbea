// M.G.T. (+D and DISCiPLE) disk images in the disk model. The first byte
// picks the layout (bit 0: MGT track order or IMG side order) and whether the
// rest is the image as it stands (bit 1) or its first bytes, the remainder
// zero, so that short inputs reach the directories and the sector chains.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "model/disks/mgtimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    quietmessages();
    constexpr size_t imagebytes = 819200;
    const uint8_t mode = data[0];
    std::string bytes(fuzzbytes(data + 1, size - 1));
    if (!(mode & 2) && bytes.size() < imagebytes)
        bytes.resize(imagebytes, '\0');
    TMGTimage image((mode & 1) ? 2 : 1);
    TMemoryStream stream(std::move(bytes));
    image.loadfromstream(stream);
    image.readalldirectories();
    for (const auto& file : image.files) {
        auto* mgt = dynamic_cast<TMGTFile*>(file.get());
        if (!mgt)
            continue;
        std::string entry;
        mgt->getdirectoryentry(image, entry);
        mgt->getfullname();
    }
    image.getusedsize(512);
    TMemoryStream out;
    image.savetostream(out);
    return 0;
}
