// Picture import (reader only: kept pictures are written by the formats
// that carry picture records).
#include "formats/pictures/pictureformat.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/pictures/sevformat.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

const std::string_view pictureresultmessages[4] = {
    "",
    "File read error!",
    "",
    "Cannot read SEV picture!",
};
static_assert(std::size(pictureresultmessages) == pict_sevfailed + 1);

const Tpictureimport pictureimports[4] = {
    {ft_bmp, "BMP-picture", "BMP"},
    {ft_gif, "GIF-picture", "GIF"},
    {ft_jpg, "JPG-picture", "JPG"},
    {ft_png, "PNG-picture", "PNG"},
};

Tpictureresult readpicturefile(TSpectrumFile& file, bool mlt, TMemoryStream& stream, bool showmessages,
                    bool reserved, bool addinfo, int type, int64_t size, std::string_view crctext)
{
    if (addinfo)
        file.addfiletypeinfo(type, crctext, true, size);
    if (type == ft_sev)
        return readsevfile(file, stream, crctext, size, false, true, showmessages) == sev_ok
                   ? pict_ok
                   : pict_sevfailed;
    for (const Tpictureimport& row : pictureimports) {
        if (row.filetype != type)
            continue;
        // The whole stream, as many bytes as it holds.
        const size_t count = stream.size();
        TByteReader reader(stream.remaining());
        std::string bytes;
        if (count > size_t(INT32_MAX) || !reader.bytes(count, bytes)) {
            if (showmessages)
                showmessage(std::string(pictureresultmessages[pict_readerror]), mk_error);
            return pict_readerror;
        }
        stream.seek(stream.position() + count);
        file.addblockparams(tzxpictureblock, {std::string(row.name), std::string(row.type)},
                            count ? Tblockdata(std::move(bytes)) : Tblockdata(), int32_t(count), -1,
                            false);
        return pict_ok;
    }
    return pict_ok;
}

namespace {

bool readpicturerow(Treaderarguments& a)
{
    return readpicturefile(a.file, false, a.stream, a.showmessages, false, true, a.type, a.size,
                           a.crctext) == pict_ok;
}

}  // namespace

void registerpicturereaders(Treadertable& table)
{
    table.add(ft_sev, readpicturerow);
    for (const Tpictureimport& row : pictureimports)
        table.add(filetype(row.filetype), readpicturerow);
}
