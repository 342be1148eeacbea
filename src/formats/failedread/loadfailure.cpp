// Why a Spectrum file did not load (see loadfailure.h).
#include "formats/failedread/loadfailure.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "formats/tape/mdrfile.h"
#include "formats/tape/warajevofile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <string_view>

std::string loadfailure(TMemoryStream& stream, size_t start, const std::string& filename, int64_t size)
{
    if (size <= 0)
        size = int64_t(stream.size());
    const int named = getfiletype(filename);
    stream.seek(start);
    const int type = refinefiletype(named, stream, size);
    stream.seek(start);
    TSpectrumFile scratch;
    if (type == ft_vrm) {
        Tmetafault fault;
        const Tmetaresult code = readmetafile(scratch, stream, "", size, true, nullptr, &fault);
        if (code != meta_ok)
            return metafailuretext(code, fault);
    } else if (type == ft_warajevo) {
        const Twarajevoresult code = readwarajevofile(true, scratch, stream, size, "");
        if (code != wj_ok)
            return std::string(warajevoresultmessages[code]);
    } else if (named == ft_mdr && type == ft_none) {
        if (size < mdrfilesectorsize)
            return std::string(mdrresultmessages[mdr_endoffile]);
        return loadfailuremessage(lfm_cartridgesize, {std::to_string(mdrfilesectorsize),
                                                      std::to_string(mdrsectorcount), std::to_string(size)});
    } else if (!readertable().find(type)) {
        // An archive is no kind a reader reads, but the program reads it.
        return loadfailuremessage(isarchivefile(filename) ? lfm_archive : lfm_notakind);
    }
    const std::string_view kind = filetypetable[named].description;
    return loadfailuremessage(lfm_damaged, {trim(kind.substr(0, kind.find('(')))});
}
