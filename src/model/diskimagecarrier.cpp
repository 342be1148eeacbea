// A document's disk image through meta files and the block clipboard (see
// diskimagecarrier.h).
#include "model/diskimagecarrier.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/fileplaces.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <climits>

namespace {

constexpr Tdiskformatgroup systems[] = {dfg_dsk, dfg_trd, dfg_mgt};

// The format the image itself has, as its disk-format records name it: a
// DSK's +3DOS format, a TR-DOS disk's type, an M.G.T. image's layout (which
// its bytes alone do not tell).
int formatofimage(Tcommondiskimage& image)
{
    if (auto* dsk = dynamic_cast<TDSKImage*>(&image))
        return dsk->diskparameters().formattype;
    if (auto* trd = dynamic_cast<TTRDimage*>(&image))
        return trd->getdisktype();
    if (auto* mgt = dynamic_cast<TMGTimage*>(&image))
        return mgt->getlayout();
    return -1;
}

bool imagefile(Tcommondiskimage& image, std::string& bytes)
{
    TMemoryStream out;
    Tdiskresult code = dr_internalerror;
    if (auto* dsk = dynamic_cast<TDSKImage*>(&image))
        code = dsk->corrupt ? dr_corrupt : dsk->savetostream(out, false, 2);
    else if (auto* trd = dynamic_cast<TTRDimage*>(&image))
        code = trd->savetostream(out);
    else if (auto* mgt = dynamic_cast<TMGTimage*>(&image))
        code = mgt->savetostream(out);
    if (code != dr_ok || out.size() > size_t(INT32_MAX))
        return false;
    bytes = out.takebytes();
    return true;
}

// The file of a system read as its reader reads it; none unless it is an
// image of that system and format.
std::unique_ptr<Tcommondiskimage> readimagefile(Tdiskformatgroup group, int format, const std::string& bytes)
{
    TMemoryStream in{bytes};
    std::unique_ptr<Tcommondiskimage> image;
    switch (group) {
    case dfg_dsk: {
        Tdiskresult code = dr_ok;
        uint8_t found = 5;
        image = TDSKImage::readdskfile(in, code, found);
        break;
    }
    case dfg_trd: {
        auto trd = std::make_unique<TTRDimage>();
        if (trd->loadfromstream(in) != dr_ok)
            return nullptr;
        trd->readdirectory();
        // A catalogue that names sectors the image lacks is no image of a
        // disk, as the TR-DOS reader refuses it.
        if (int32_t beyond; trd->filebeyondimage(bytes.size(), beyond))
            return nullptr;
        trd->joinmultipartfiles();
        image = std::move(trd);
        break;
    }
    case dfg_mgt: {
        auto mgt = std::make_unique<TMGTimage>(uint8_t(format == 2 ? 2 : 1));
        if (mgt->loadfromstream(in) != dr_ok)
            return nullptr;
        mgt->readdirectory();
        image = std::move(mgt);
        break;
    }
    }
    if (!image || (format >= 0 && formatofimage(*image) != format))
        return nullptr;
    return image;
}

// Whether the record is a file type record that names a DSK kind.
bool namesdskkind(const TSpectrumFile& file, int index)
{
    std::string params;
    int kind;
    return file.getblocktype(index) == commonfiletypeinfo && file.getparams(index, params) &&
           getdskkind(getfield(params, txf_text, templatevalueseparator), kind);
}

// The first record of a DSK disk in the document: its description, else a
// file of it; -1 for none.
int firstdskrecord(const TSpectrumFile& file)
{
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if (type == commondisktypeinfo || (type >= dskprogramheader && type <= dskheaderless))
            return i;
    }
    return -1;
}

// The first disk-format record without data that names this system and
// format; for a DSK without one, the record without data that names the
// DSK kind of the file that holds the disk (its description, else its
// files), as meta files of the last version carry it; where no record is
// the disk's, the last record that names the kind of the file it stands in;
// -1 for none.
int carrierof(const TSpectrumFile& file, Tdiskformatgroup group, int format)
{
    for (int i = 0; i < file.getblockcount(); ++i) {
        std::string name;
        if (file.getblocktype(i) == commondisktypeinfo && !file.getblockdata(i) && file.getparams(i, name) &&
            diskformatofname(group, name) == format)
            return i;
    }
    if (group != dfg_dsk)
        return -1;
    if (const int disk = firstdskrecord(file); disk >= 0)
        return dskkindrecord(file, disk, false);
    for (int i = file.getblockcount() - 1; i >= 0; --i)
        if (namesdskkind(file, i) && !file.getblockdata(i) && dskkindrecord(file, i, false) == i)
            return i;
    return -1;
}

}  // namespace

int dskkindrecord(const TSpectrumFile& file, int index, bool withdata)
{
    int found = -1;
    for (int i : filerecordsof(file, index))
        if (namesdskkind(file, i) && (withdata || !file.getblockdata(i)))
            found = i;
    return found;
}

bool disksystemof(const Tcommondiskimage* image, Tdiskformatgroup& group)
{
    if (dynamic_cast<const TDSKImage*>(image))
        group = dfg_dsk;
    else if (dynamic_cast<const TTRDimage*>(image))
        group = dfg_trd;
    else if (dynamic_cast<const TMGTimage*>(image))
        group = dfg_mgt;
    else
        return false;
    return true;
}

int diskimagecarrier(const TSpectrumFile& file)
{
    Tdiskformatgroup group;
    if (!disksystemof(file.diskimage(), group))
        return -1;
    const int format = formatofimage(*file.diskimage());
    return format < 0 ? -1 : carrierof(file, group, format);
}

bool diskimagefile(const TSpectrumFile& file, std::string& bytes)
{
    return file.diskimage() && imagefile(*file.diskimage(), bytes);
}

std::unique_ptr<Tcommondiskimage> carrieddiskimage(int type, std::string_view params, const std::string& bytes)
{
    if (type == commondisktypeinfo) {
        for (Tdiskformatgroup group : systems)
            if (const int format = diskformatofname(group, params); format >= 0)
                return readimagefile(group, format, bytes);
        return nullptr;
    }
    int kind;
    if (type == commonfiletypeinfo && getdskkind(getfield(params, txf_text, templatevalueseparator), kind))
        return readimagefile(dfg_dsk, -1, bytes);
    return nullptr;
}

void copydiskimagewith(const TSpectrumFile& source, TSpectrumFile& records)
{
    Tdiskformatgroup group;
    if (!disksystemof(source.diskimage(), group))
        return;
    const int format = formatofimage(*source.diskimage());
    std::string bytes;
    if (carrierof(records, group, format) < 0 || !diskimagefile(source, bytes))
        return;
    if (auto copy = readimagefile(group, format, bytes))
        records.setdiskimage(std::move(copy));
}

Tpastedimage takepasteddiskimage(TSpectrumFile& target, TSpectrumFile& records)
{
    if (!records.diskimage())
        return pim_none;
    if (!target.diskimage()) {
        std::string bytes;
        Tdiskformatgroup group;
        disksystemof(records.diskimage(), group);
        // The image moves over whole: a copy read from its file, so the two
        // documents share nothing.
        auto image = diskimagefile(records, bytes)
                         ? readimagefile(group, formatofimage(*records.diskimage()), bytes)
                         : nullptr;
        if (!image)
            return pim_none;
        target.setdiskimage(std::move(image));
        return pim_taken;
    }
    return samediskimage(*target.diskimage(), *records.diskimage()) ? pim_same : pim_kept;
}

bool samediskimage(Tcommondiskimage& a, Tcommondiskimage& b)
{
    std::string abytes, bbytes;
    Tdiskformatgroup agroup, bgroup;
    return disksystemof(&a, agroup) && disksystemof(&b, bgroup) && agroup == bgroup &&
           formatofimage(a) == formatofimage(b) && imagefile(a, abytes) && imagefile(b, bbytes) && abytes == bbytes;
}
