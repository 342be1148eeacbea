#include "goldenpictures.h"
#include "imagefiles.h"

#include "common/memorystream.h"
#include "formats/pictures/imagedecoders.h"
#include "support/testsupport.h"

#include <cstdlib>

::testing::AssertionResult matchesgolden(const TRgbaImage& image, const std::string& name)
{
    const std::string path = testdatapath("formats/pictures/golden/" + name + ".png");
    const std::string png = encodepng(image);
    const char* update = std::getenv("TAMSEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!writewholefile(path, png))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::string golden;
    if (!readwholefile(path, golden))
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (TAMSEL_UPDATE_GOLDEN=1 writes it)";
    if (golden == png)
        return ::testing::AssertionSuccess();
    TRgbaImage kept;
    const bool samepixels = decodepng(golden, kept) == pd_ok && kept == image;
    return ::testing::AssertionFailure()
           << name << ".png differs from the rendering"
           << (samepixels ? " in its bytes only (another libpng or zlib?)" : " in its pixels");
}
