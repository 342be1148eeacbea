// The data-block builders (a block from a byte string, empty character maps,
// picture blocks) and the records that describe a new disk's format, each
// appended as a block of its own. The loader generators append every program,
// variables, code and screen block through addblockfromstring.
#include "common/messages.h"
#include "common/utility.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/diskformats.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <algorithm>

namespace {

constexpr uint8_t charmapattribute = 56;  // black ink on white paper
constexpr size_t maxpicturedescription = 255;

// The picture types a TZX picture block may carry.
constexpr Tfiletype picturefiletypes[] = {ft_bmp, ft_gif, ft_jpg, ft_png, ft_fnp, ft_fnm};

// A map bigger than this is no Spectrum picture; it is refused rather than
// built in memory.
constexpr int64_t maxcharmapbytes = 16 * 1024 * 1024;

}  // namespace

// sides, tracks, sectors, sector size, block size, max blocks, reserved size,
// reserved tracks, directory size, max directory entries
const std::array<Tdiskformatrow, 10> diskformats = {{
    {dskformat_180k_plus3, dfg_dsk, 1, 0, {1, 40, 9, 512, 1024, 180, 4608, 1, 2048, 64}},
    {dskformat_720k_plus3, dfg_dsk, 2, 3, {2, 80, 9, 512, 2048, 360, 4608, 1, 8192, 256}},
    {dskformat_180k_CPCdata, dfg_dsk, 3, 2, {1, 40, 9, 512, 1024, 180, 0, 0, 2048, 64}},
    {dskformat_180k_CPCsystem, dfg_dsk, 4, 1, {1, 40, 9, 512, 1024, 180, 9216, 2, 2048, 64}},
    {trdformat_ds80tracks, dfg_trd, 1, 1, {2, 80, 16, 256, 256, 2560, 4096, 1, 2048, 128}},
    {trdformat_ds40tracks, dfg_trd, 2, 2, {2, 40, 16, 256, 256, 1280, 4096, 1, 2048, 128}},
    {trdformat_ss80tracks, dfg_trd, 3, 3, {1, 80, 16, 256, 256, 1280, 4096, 1, 2048, 128}},
    {trdformat_ss40tracks, dfg_trd, 4, 4, {1, 40, 16, 256, 256, 640, 4096, 1, 2048, 128}},
    {mgtformat, dfg_mgt, 1, 1, {2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80}},
    {imgformat, dfg_mgt, 2, 2, {2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80}},
}};

const Tdiskformatrow* finddiskformat(Tdiskformatgroup group, int format)
{
    for (const Tdiskformatrow& row : diskformats)
        if (row.group == group && row.format == format)
            return &row;
    return nullptr;
}

const Tdiskformatrow* finddiskformatblock(int blocktype)
{
    for (const Tdiskformatrow& row : diskformats)
        if (row.blocktype == blocktype)
            return &row;
    return nullptr;
}

bool TSpectrumFile::appenddatablock(int type, const Ttemplatevalues& params, int32_t length, std::string_view bytes,
                                    int32_t pause, bool join)
{
    if (length < 0 || size_t(length) != bytes.size())
        return false;
    Tblockdata data;
    if (length > 0)
        data = std::string(bytes);
    addblockparams(type, params, std::move(data), length, pause, join);
    return true;
}

bool TSpectrumFile::addblockfromstring(int type, int32_t length, std::string_view bytes, int32_t pause, bool join)
{
    return appenddatablock(type, {}, length, bytes, pause, join);
}

bool TSpectrumFile::appendfilecontent(int32_t length, std::string_view bytes, std::string_view filename)
{
    return appenddatablock(filecontent, {std::string(filename)}, length, bytes, -1, false);
}

bool TSpectrumFile::appendcustomblock(int32_t length, int32_t flag, std::string_view bytes, int32_t pause)
{
    return appenddatablock(customblock, {int64_t(flag)}, length, bytes, pause, false);
}

bool TSpectrumFile::appendbrokenblock(int32_t length, int32_t parity, std::string_view bytes, int32_t pause)
{
    return appenddatablock(brokenblock, {int64_t(parity)}, length, bytes, pause, false);
}

bool TSpectrumFile::appendbrokencustomblock(int32_t length, int32_t flag, int32_t parity, std::string_view bytes,
                                            int32_t pause)
{
    return appenddatablock(brokencustomblock, {int64_t(flag), int64_t(parity)}, length, bytes, pause, false);
}

bool TSpectrumFile::appendfragmentblock(int32_t length, std::string_view bytes, int32_t pause)
{
    return appenddatablock(fragmentblock, {}, length, bytes, pause, false);
}

bool TSpectrumFile::appendextendedfragmentblock(int32_t length, std::string_view bytes)
{
    return appenddatablock(extendedfragmentblock, {}, length, bytes, -1, false);
}

bool TSpectrumFile::appendtzxcustominfoblock(int32_t length, std::string_view identification, std::string_view bytes)
{
    return appenddatablock(tzxcustominfoblock, {std::string(identification)}, length, bytes, -1, false);
}

bool TSpectrumFile::appendcharmap(bool transparent, std::string_view identification, int32_t columns, int32_t rows)
{
    const int64_t characters = int64_t(columns) * rows;
    std::string bytes;
    if (characters * 9 > maxcharmapbytes)
        return false;
    if (columns > 0 && rows > 0) {
        const std::string character =
            transparent ? std::string(8, '\0') : std::string(8, '\0') + char(charmapattribute);
        bytes.reserve(size_t(characters) * character.size());
        for (int64_t i = 0; i < characters; ++i)
            bytes += character;
    }
    return appenddatablock(transparent ? transparentcharmap : colouredcharmap,
                           {std::string(identification), int64_t(columns), int64_t(rows)}, int32_t(bytes.size()),
                           bytes, -1, false);
}

bool TSpectrumFile::appendtzxpictureblock(int32_t length, std::string_view filename, std::string_view description,
                                          std::string_view bytes)
{
    std::string text(description);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    if (text.size() > maxpicturedescription)
        text.resize(maxpicturedescription);
    const filetype type = getfiletype(filename);
    const bool picture = std::find(std::begin(picturefiletypes), std::end(picturefiletypes), type) !=
                         std::end(picturefiletypes);
    if (length < 0 || size_t(length) != bytes.size() || filename.empty() || !picture) {
        showmessage("Missing picture file content!", mk_error);
        return false;
    }
    return appenddatablock(tzxpictureblock, {text, std::string(filetypetable[type].extensions[0])}, length, bytes,
                           -1, false);
}

// ---------------------------------------------------------------- disk formats

bool TSpectrumFile::appenddskformat(int format, int kind)
{
    const Tdiskformatrow* row = finddiskformat(dfg_dsk, format);
    if (!row)
        return false;
    beginupdate();
    adddskdiskinfo(kind == 0 ? 0 : 1, row->nameindex, row->description);
    endupdate();
    return true;
}

bool TSpectrumFile::appendtrdformat(int format)
{
    const Tdiskformatrow* row = finddiskformat(dfg_trd, format);
    if (!row)
        return false;
    beginupdate();
    addtrddiskinfo(row->nameindex, row->description);
    endupdate();
    return true;
}

bool TSpectrumFile::appendmgtformat(int format)
{
    const Tdiskformatrow* row = finddiskformat(dfg_mgt, format);
    if (!row)
        return false;
    beginupdate();
    addmgtdiskinfo(row->nameindex, row->description);
    endupdate();
    return true;
}

bool TSpectrumFile::appenddiskformatblock(int blocktype, int dskkind)
{
    const Tdiskformatrow* row = finddiskformatblock(blocktype);
    if (!row)
        return false;
    switch (row->group) {
    case dfg_dsk: return appenddskformat(row->format, dskkind);
    case dfg_trd: return appendtrdformat(row->format);
    default: return appendmgtformat(row->format);
    }
}
