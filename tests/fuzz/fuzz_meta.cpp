// Meta files (".vrm"): whatever the bytes, the reader ends with a code and a
// list the file window can show, the same with the block list's caches and
// without them; a list it read is written and read back the same, every
// jump, call and selection leading to what it led to (the same record, lost,
// or out of the tape by the same distance); its meta blocks explode as the
// file window explodes them after a load, never past the record limit; a
// disk image it carried goes on with a meta file saved from the list; where
// each record stands among the document's files goes through a meta file
// written from the list.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/diskimagecarrier.h"
#include "model/fileplaces.h"
#include "model/spectrumfile.h"

#include <tuple>
#include <vector>

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

// Where each record stands among the files: whether it begins one (told or
// not), which, and which file it was read with (the files numbered in the
// order the records first name them).
std::string fileplaces(const TSpectrumFile& file)
{
    std::unordered_map<uint64_t, size_t> numbers;
    auto number = [&numbers](uint64_t identity) {
        return identity == 0 ? 0 : numbers.try_emplace(identity, numbers.size() + 1).first->second;
    };
    std::string places;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const Tfileplace& place = file.blocks().place(i);
        places += std::to_string(place.untold) + ":" + std::to_string(number(place.begins)) + ":" +
                  std::to_string(number(place.origin)) + ";";
    }
    return places;
}


// What each record that names a block leads to: the kind, and the index of
// the record or the distance.
std::vector<std::tuple<int, int, int, int32_t>> targetsof(const TSpectrumFile& file)
{
    std::vector<std::tuple<int, int, int, int32_t>> found;
    const Ttargets targets = file.targets();
    for (const auto& [i, target] : targets.all())
        found.emplace_back(i, int(target.kind), target.record, target.distance);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    comparecaching(fuzzbytes(data, size), [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(fuzzbytes(data, size))};
        readmetafile(file, stream, "", int64_t(size), false, nullptr);
    });
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    const int code = readmetafile(file, stream, "", int64_t(size), false, nullptr);
    const std::string first = walkrecords(file);
    {
        // A document of the records read, exploded under a limit a little
        // above them: a split makes a dozen records at most, the records of
        // a meta block only as many as the limit leaves.
        TSpectrumFile& exploded = fuzzdocument(2);
        TMemoryStream again{std::string(fuzzbytes(data, size))};
        readmetafile(exploded, again, "", int64_t(size), false, nullptr);
        const int limit = exploded.getblockcount() + 64;
        exploded.setloadrecordlimit(limit);
        exploded.explodeall(true);
        if (exploded.getblockcount() > limit + 12)
            std::abort();
        walkrecords(exploded);
        exploded.setloadrecordlimit(0);
    }
    if (code != meta_ok)
        return 0;
    // A disk image the meta file carried goes on with the meta file saved
    // from the document, the same image, while a record can carry it.
    std::string imagebytes;
    if (diskimagecarrier(file) >= 0 && diskimagefile(file, imagebytes)) {
        TMemoryStream saved;
        if (writemetafile(file, saved, false, nullptr) != meta_ok)
            std::abort();
        TSpectrumFile& carried = fuzzdocument(3);
        saved.seek(0);
        std::string againbytes;
        if (readmetafile(carried, saved, "", int64_t(saved.size()), false, nullptr) != meta_ok ||
            !diskimagefile(carried, againbytes) || againbytes != imagebytes)
            std::abort();
    }
    TMemoryStream out;
    if (writemetafile(file, out, true, nullptr) != meta_ok)
        std::abort();
    TSpectrumFile& again = fuzzdocument(1);
    out.seek(0);
    if (readmetafile(again, out, "", int64_t(out.size()), false, nullptr) != meta_ok || walkrecords(again) != first ||
        targetsof(again) != targetsof(file))
        std::abort();
    // And each record stands where it stood among the files.
    if (fileplaces(again) != fileplaces(file))
        std::abort();
    return 0;
}
