// Why a Spectrum file did not load (see loadfailure.h).
#include "formats/loadfailure.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "formats/tape/mdrfile.h"
#include "formats/tape/warajevofile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <iterator>
#include <string_view>

namespace {

constexpr const char* messages[] = {
    /*0*/ "File \"%s\" could not be read: %s",
    /*1*/ "it is damaged, or it is not one of the %s.",
    /*2*/ ("a Microdrive cartridge image is made of whole sectors of %s bytes, %s at most, and perhaps one "
           "byte more; this file has %s bytes."),
    /*3*/ "the program reads no files of this kind.",
};
static_assert(std::size(messages) == lfm_count, "one text per message");

// The message with its "%s" places filled in order.
std::string filled(Tloadfailuremessage code, std::initializer_list<std::string> values)
{
    std::string text = messages[code];
    size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

} // namespace

const char* loadfailuremessage(Tloadfailuremessage code)
{
    return code < lfm_count ? messages[code] : "";
}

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
        const Tmetaresult code = readmetafile(scratch, stream, "", size, true, nullptr);
        if (code != meta_ok)
            return std::string(metaresultmessages[code]);
    } else if (type == ft_warajevo) {
        const Twarajevoresult code = readwarajevofile(true, scratch, stream, size, "");
        if (code != wj_ok)
            return std::string(warajevoresultmessages[code]);
    } else if (named == ft_mdr && type == ft_none) {
        if (size < mdrfilesectorsize)
            return std::string(mdrresultmessages[mdr_endoffile]);
        return filled(lfm_cartridgesize,
                      {std::to_string(mdrfilesectorsize), std::to_string(mdrsectorcount), std::to_string(size)});
    } else if (!readertable().find(type)) {
        return messages[lfm_notakind];
    }
    const std::string_view kind = filetypetable[named].description;
    return filled(lfm_damaged, {trim(kind.substr(0, kind.find('(')))});
}
