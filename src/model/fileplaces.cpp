// Which file of a document each record stands in.
#include "model/fileplaces.h"

#include "model/blocktypes.h"

namespace {

const Tfileplace noplace;

}  // namespace

const Tfileplace& TSpectrumBlockList::place(int index) const
{
    return validindex(index) ? entries_[size_t(index)].place : noplace;
}

void TSpectrumBlockList::setplace(int index, const Tfileplace& place)
{
    if (validindex(index))
        entries_[size_t(index)].place = place;
}

void TSpectrumBlockList::passfilestart(const Tfileplace& removed, size_t index)
{
    if (holdstarts_ || removed.begins == 0 || index >= entries_.size())
        return;
    Tfileplace& next = entries_[index].place;
    if (next.begins != 0)
        return;
    next.begins = removed.begins;
    next.untold = removed.untold;
}

void placereadrecords(TSpectrumFile& file, int first)
{
    TSpectrumBlockList& blocks = file.blocks();
    if (!blocks.validindex(first) || blocks.place(first).begins != 0)
        return;
    const uint64_t identity = TSpectrumBlockList::newfileidentity();
    for (int i = first; i < blocks.count(); ++i) {
        Tfileplace place = blocks.place(i);
        if (i == first) {
            place.begins = identity;
            place.untold = false;
        }
        place.origin = identity;
        blocks.setplace(i, place);
    }
}

std::vector<uint64_t> recordfiles(const TSpectrumFile& file)
{
    const TSpectrumBlockList& blocks = file.blocks();
    std::vector<uint64_t> files(size_t(blocks.count()));
    uint64_t current = 0;
    for (int i = 0; i < blocks.count(); ++i) {
        if (blocks.place(i).begins != 0)
            current = blocks.place(i).begins;
        files[size_t(i)] = current;
    }
    return files;
}

int filestartrecord(const TSpectrumFile& file, int index)
{
    const TSpectrumBlockList& blocks = file.blocks();
    if (!blocks.validindex(index))
        return -1;
    for (int i = index; i >= 0; --i)
        if (blocks.place(i).begins != 0)
            return i;
    return -1;
}

bool beginstoldfile(const TSpectrumFile& file, int index)
{
    const Tfileplace& place = file.blocks().place(index);
    return place.begins != 0 && !place.untold;
}

bool describesreadfile(int type)
{
    return type == commonversioninfo || type == commonfileinfo;
}

bool ownrecord(const TSpectrumFile& file, const std::vector<uint64_t>& files, int index)
{
    const uint64_t origin = file.blocks().place(index).origin;
    return origin != 0 && index >= 0 && size_t(index) < files.size() && files[size_t(index)] == origin;
}

void joinfilestart(TSpectrumFile& file, int first, int count)
{
    TSpectrumBlockList& blocks = file.blocks();
    const int after = first + count;
    if (count <= 0 || first < 0 || !blocks.validindex(after) || blocks.place(after).begins == 0)
        return;
    for (int i = first; i < after; ++i)
        if (blocks.place(i).begins != 0)
            return;
    Tfileplace start = blocks.place(after), joined = blocks.place(first);
    joined.begins = start.begins;
    joined.untold = start.untold;
    start.begins = 0;
    start.untold = false;
    blocks.setplace(first, joined);
    blocks.setplace(after, start);
}

Tfilestarts::Tfilestarts(const TSpectrumFile& file)
{
    const TSpectrumBlockList& blocks = file.blocks();
    for (int i = 0; i < blocks.count(); ++i)
        if (blocks.place(i).begins != 0)
            starts_.emplace(blocks.id(i), blocks.place(i));
}

void Tfilestarts::restore(TSpectrumFile& file) const
{
    TSpectrumBlockList& blocks = file.blocks();
    for (int i = 0; i < blocks.count(); ++i) {
        Tfileplace place = blocks.place(i);
        const auto start = starts_.find(blocks.id(i));
        place.begins = start != starts_.end() ? start->second.begins : 0;
        place.untold = start != starts_.end() && start->second.untold;
        blocks.setplace(i, place);
    }
}

Trecordfiles::Trecordfiles(const TSpectrumFile& file)
{
    const std::vector<uint64_t> files = recordfiles(file);
    for (int i = 0; i < file.getblockcount(); ++i)
        files_.emplace(file.getrecordid(i), files[size_t(i)]);
}

std::vector<int> Trecordfiles::changed(const TSpectrumFile& file) const
{
    const std::vector<uint64_t> files = recordfiles(file);
    std::vector<int> moved;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (const auto before = files_.find(file.getrecordid(i)); before != files_.end() && before->second != files[size_t(i)])
            moved.push_back(i);
    return moved;
}
