// The records that describe a disk: its geometry and file-system layout as
// disk readers add them, read back by the disk writers to build an image of
// the same kind, and the empty images those writers start from.
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/diskimagecarrier.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <span>

namespace {

// Which name table a description's format is looked up in, with the formats
// each accepts and the multiple its FAT size must be.
enum Tdisknametable : int { dnt_dsk = 0, dnt_trd = 1, dnt_mgt = 2 };
static_assert(dnt_dsk == int(dfg_dsk) && dnt_trd == int(dfg_trd) && dnt_mgt == int(dfg_mgt));

struct Tdiskformatrule {
    std::span<const char* const> names;
    int firstformat, lastformat;
    int32_t fatmultiple;
};

Tdiskformatrule diskformatrule(int table)
{
    switch (table) {
    case dnt_dsk: return {dskformatnames, 0, 3, 32};
    case dnt_trd: return {trddisktypenames, 1, 4, 16};
    default: return {mgtformatnames, 1, 2, 256};
    }
}

int32_t intfield(const std::string& params, int n)
{
    return texttointeger(getfield(params, n, templatevalueseparator), -1);
}

}  // namespace

bool getdskkind(std::string_view text, int& kind)
{
    for (int k = 0; k < 2; ++k)
        if (sametext(text, dskkindnames[size_t(k)])) {
            kind = k;
            return true;
        }
    return false;
}

void TSpectrumFile::adddiskgeometry(int32_t sides, int32_t tracks, int32_t sectors, int32_t sectorsize, bool join)
{
    addinfoblock(commondisksidesinfo, {int64_t(sides)}, join);
    addinfoblock(commondisktracksinfo, {int64_t(tracks)}, true);
    addinfoblock(commondisksectorinfo, {int64_t(sectors), int64_t(sectorsize)}, true);
}

bool TSpectrumFile::getdiskgeometry(int32_t& sides, int32_t& tracks, int32_t& sectors, int32_t& sectorsize) const
{
    const int sidesindex = findblocktype(commondisksidesinfo, true);
    const int tracksindex = findblocktype(commondisktracksinfo, true);
    const int sectorindex = findblocktype(commondisksectorinfo, true);
    std::string a, b, c;
    if (sidesindex < 0 || tracksindex < 0 || sectorindex < 0 || !getparams(sidesindex, a) ||
        !getparams(tracksindex, b) || !getparams(sectorindex, c))
        return false;
    sides = intfield(a, 1);
    tracks = intfield(b, 1);
    sectors = intfield(c, 1);
    sectorsize = intfield(c, 2);
    return (sides == 1 || sides == 2) && tracks >= 1 && sectors >= 1 && sectorsize > 0;
}

void TSpectrumFile::adddiskdescription(std::string_view formatname, const Tdiskdescription& d)
{
    addinfoblock(commondisktypeinfo, {std::string(formatname)}, false);
    adddiskgeometry(d.sides, d.tracks, d.sectors, d.sectorsize, true);
    addinfoblock(commondiskblocksinfo, {int64_t(d.blocksize), int64_t(d.maxblocks)}, true);
    addinfoblock(commondiskreservedinfo, {int64_t(d.reservedsize), int64_t(d.reservedtracks)}, true);
    addinfoblock(commondiskfatinfo, {int64_t(d.fatsize), int64_t(d.maxfatentries)}, true);
}

void TSpectrumFile::adddskdiskinfo(int kind, int format, const Tdiskdescription& d)
{
    addinfoblock(commonfiletypeinfo, {std::string(dskkindnames[kind == 0 ? 0 : 1])}, false);
    const int f = format >= 0 && format <= 3 ? format : 5;
    adddiskdescription(dskformatnames[size_t(f)], d);
}

void TSpectrumFile::addtrddiskinfo(int format, const Tdiskdescription& d)
{
    const int f = format >= 1 && format <= 4 ? format : 0;
    adddiskdescription(trddisktypenames[size_t(f)], d);
}

void TSpectrumFile::addmgtdiskinfo(int format, const Tdiskdescription& d)
{
    const int f = format >= 1 && format <= 2 ? format : 0;
    adddiskdescription(mgtformatnames[size_t(f)], d);
}

int diskformatofname(Tdiskformatgroup group, std::string_view name)
{
    const Tdiskformatrule rule = diskformatrule(group);
    // The last equal name counts ("Unknown" stands in the tables once each).
    int found = -1;
    for (size_t i = 0; i < rule.names.size(); ++i)
        if (sametext(name, rule.names[i]))
            found = int(i);
    return found >= rule.firstformat && found <= rule.lastformat ? found : -1;
}

bool TSpectrumFile::getdiskdescription(int table, int& format, Tdiskdescription& d) const
{
    const Tdiskformatrule rule = diskformatrule(table);
    const int typeindex = findblocktype(commondisktypeinfo, true);
    const int blocksindex = findblocktype(commondiskblocksinfo, true);
    const int reservedindex = findblocktype(commondiskreservedinfo, true);
    const int fatindex = findblocktype(commondiskfatinfo, true);
    std::string typetext, blocks, reserved, fat;
    if (typeindex < 0 || blocksindex < 0 || reservedindex < 0 || fatindex < 0 || !getparams(typeindex, typetext) ||
        !getparams(blocksindex, blocks) || !getparams(reservedindex, reserved) || !getparams(fatindex, fat))
        return false;
    if (!getdiskgeometry(d.sides, d.tracks, d.sectors, d.sectorsize))
        return false;
    const int found = diskformatofname(Tdiskformatgroup(table), typetext);
    if (found < 0)
        return false;
    format = found;
    d.blocksize = intfield(blocks, 1);
    d.maxblocks = intfield(blocks, 2);
    d.reservedsize = intfield(reserved, 1);
    d.reservedtracks = intfield(reserved, 2);
    d.fatsize = intfield(fat, 1);
    d.maxfatentries = intfield(fat, 2);
    return d.blocksize > 0 && d.maxblocks > 0 && d.reservedsize >= 0 && d.reservedtracks >= 0 && d.fatsize > 0 &&
           d.maxfatentries > 0 && d.fatsize % rule.fatmultiple == 0;
}

bool TSpectrumFile::getdskdiskinfo(int& format, Tdiskdescription& d, int& kind) const
{
    // The kind that the file holding the disk's description names (by the
    // files' places: a kind record of another file says nothing of it).
    kind = 1;
    std::string name;
    int k;
    if (const int index = dskkindrecord(*this, findblocktype(commondisktypeinfo, true));
        index >= 0 && getparams(index, name) && getdskkind(::getfield(name, txf_text, templatevalueseparator), k))
        kind = k;
    return getdiskdescription(dnt_dsk, format, d);
}

bool TSpectrumFile::gettrddiskinfo(int& format, Tdiskdescription& d) const
{
    return getdiskdescription(dnt_trd, format, d);
}

bool TSpectrumFile::getmgtdiskinfo(int& format, Tdiskdescription& d) const
{
    return getdiskdescription(dnt_mgt, format, d);
}

bool TSpectrumFile::getdiskcreator(std::string& name) const
{
    const int index = findblocktype(commondiskcreatorinfo, true);
    return index >= 0 && getparams(index, name);
}

// ---------------------------------------------------------------- empty images

void TSpectrumFile::createdskimage(int format, int kind)
{
    freediskimage();
    setdiskimage(TDSKImage::createempty(format, kind));
}

void TSpectrumFile::createtrdimage(int format)
{
    freediskimage();
    setdiskimage(TTRDimage::createempty(format));
}

void TSpectrumFile::createmgtimage(int layout)
{
    freediskimage();
    setdiskimage(TMGTimage::createempty(layout));
}
