// Which file of a document each record stands in.
#include "model/fileplaces.h"

#include "common/bytereader.h"
#include "model/blocktypes.h"

#include <algorithm>
#include <random>
#include <unordered_set>

namespace {

// Returned by place for any index out of range, so callers read a place that begins nothing
// (begins 0) instead of failing.
const Tfileplace noplace;

// Records put in front of the record that begins a file, none of them
// beginning a file itself, join that file: it begins at the first of them.
void joinfilestart(TSpectrumFile& file, int first, int count)
{
    TSpectrumBlockList& blocks = file.blocks();
    const int after = first + count;
    // Nothing is joined unless count is positive, first is not negative, a record stands right
    // after the put records and that record begins a file.
    if (count <= 0 || first < 0 || !blocks.validindex(after) || blocks.place(after).begins == 0)
        return;
    // A start among the put records means they are not joining a file, so nothing moves.
    for (int i = first; i < after; ++i)
        if (blocks.place(i).begins != 0)
            return;
    // Both places are copied before either is written back: the first put record takes over the
    // start held by the record after them, and that record keeps its other fields but begins
    // nothing, so the file keeps its identity while its first record changes.
    Tfileplace start = blocks.place(after), joined = blocks.place(first);
    joined.takestart(start);
    start.clearstart();
    blocks.setplace(first, joined);
    blocks.setplace(after, start);
}

// What tells this run of the program apart from every other: places on the
// clipboard are taken back only in the run that put them there, whose
// identities they name.
uint64_t runtoken()
{
    // Made once per process by the static local; or-ing in 1 sets the low bit, so the token is
    // never 0.
    static const uint64_t token = [] {
        std::random_device device;
        return (uint64_t(device()) << 32 | device()) | 1;
    }();
    return token;
}

// A place's identity as two 32-bit halves, low first.
void writeidentity(TByteWriter& writer, uint64_t identity)
{
    // Little-endian halves: for 0x0000000500000003 the writer puts 3 then 5, and readidentity
    // rebuilds the value as the high half shifted 32 left, or-ed with the low half.
    writer.u32le(identity & 0xFFFFFFFFu);
    writer.u32le(identity >> 32);
}

bool readidentity(TByteReader& reader, uint64_t& identity)
{
    uint32_t low, high;
    // Fails when fewer than eight bytes are left; identity is then left as it was and callers stop
    // reading.
    if (!reader.u32le(low) || !reader.u32le(high))
        return false;
    identity = uint64_t(high) << 32 | low;
    return true;
}

// 8 bytes for begins, 1 flags byte and 8 bytes for origin, matching the writes for each record in
// clipboardplaces.
constexpr size_t placebytes = 17;  // begins, flags (untold 1, resumes 2), origin

}  // namespace

const Tfileplace& TSpectrumBlockList::place(int index) const
{
    return validindex(index) ? entries_[size_t(index)].place : noplace;
}

void TSpectrumBlockList::setplace(int index, const Tfileplace& place)
{
    // An index out of range is ignored without a sign, as place answers it with noplace.
    if (validindex(index))
        entries_[size_t(index)].place = place;
}

void TSpectrumBlockList::passfilestart(const Tfileplace& removed, size_t index)
{
    // Nothing passes while holdstarts_ is set, when the removed record began no file, or when no
    // record stands at index (the removed one was last), in which case the start is lost.
    if (holdstarts_ || removed.begins == 0 || index >= entries_.size())
        return;
    Tfileplace& next = entries_[index].place;
    // A record that already begins a file keeps its own start, and the removed start is dropped.
    if (next.begins == 0)
        next.takestart(removed);
}

void placereadrecords(TSpectrumFile& file, int first)
{
    TSpectrumBlockList& blocks = file.blocks();
    // A record at first that already begins a file was placed by its reader, and every place from
    // first on is then kept.
    if (!blocks.validindex(first) || blocks.place(first).begins != 0)
        return;
    const uint64_t identity = TSpectrumBlockList::newfileidentity();
    // Runs to the end of the document, not over a count: every record from first on gets the new
    // identity as its origin, and only the first also gets it as its start.
    for (int i = first; i < blocks.count(); ++i) {
        Tfileplace place = blocks.place(i);
        if (i == first)
            place.takestart({.begins = identity});
        place.origin = identity;
        blocks.setplace(i, place);
    }
}

std::vector<uint64_t> recordfiles(const TSpectrumFile& file)
{
    const TSpectrumBlockList& blocks = file.blocks();
    std::vector<uint64_t> files(size_t(blocks.count()));
    uint64_t current = 0;
    // One pass carries the last start seen: starts A at index 1 and B at index 3 over five records
    // give 0, A, A, B, B.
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
    int start = index;
    // Walks back to the nearest record holding a start; none at or before index gives -1.
    while (start >= 0 && blocks.place(start).begins == 0)
        --start;
    if (start < 0)
        return -1;
    const uint64_t identity = blocks.place(start).begins;
    // A file that goes on after records put into its middle holds its identity at more than one
    // record, and the earliest wins: starts A at 0, B at 3 and A again at 5 give 0 for index 6.
    for (int i = 0; i < start; ++i)
        if (blocks.place(i).begins == identity)
            return i;
    return start;
}

std::vector<int> filerecordsof(const TSpectrumFile& file, int index)
{
    std::vector<int> records;
    if (!file.blocks().validindex(index))
        return records;
    const std::vector<uint64_t> files = recordfiles(file);
    // Records before every start all carry 0, so for such an index the result is that leading run.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == files[size_t(index)])
            records.push_back(int(i));
    return records;
}

int filetyperecordof(const TSpectrumFile& file, int index)
{
    // The first such record in document order, over all of the file's runs.
    for (int i : filerecordsof(file, index))
        if (file.getblocktype(i) == commonfiletypeinfo)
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
    // Compares the identity the record was read under with the file it stands in now; an origin of
    // 0 is never own.
    return origin != 0 && index >= 0 && size_t(index) < files.size() && files[size_t(index)] == origin;
}

void placeputrecords(TSpectrumFile& file, int first, int count)
{
    TSpectrumBlockList& blocks = file.blocks();
    const int after = first + count;
    // The whole put run must lie inside the document.
    if (count <= 0 || first < 0 || after > blocks.count())
        return;
    std::vector<uint64_t> begun;
    std::unordered_set<uint64_t> ofthem;
    uint64_t last = 0;
    // begun keeps each start identity once, in order of first appearance; ofthem answers
    // membership; last is the identity of the last start in the run.
    for (int i = first; i < after; ++i)
        if (const uint64_t b = blocks.place(i).begins; b != 0) {
            if (ofthem.insert(b).second)
                begun.push_back(b);
            last = b;
        }
    // None of them begins a file: the only thing done is joining the file whose start stands right
    // after them.
    if (begun.empty()) {
        joinfilestart(file, first, count);
        return;
    }
    // The file they were put into the middle of: the record after them
    // stood right after the record before them, in that file.
    Tfileplace around;
    // Only when a record stands before them and the one after them begins nothing, so the run
    // split a file; the walk back stops at the nearest start, whose whole place around then holds,
    // and around.begins stays 0 if no start stands before them.
    if (first > 0 && blocks.validindex(after) && blocks.place(after).begins == 0)
        for (int i = first - 1; i >= 0 && around.begins == 0; --i)
            around = blocks.place(i);
    // The starts of those files elsewhere: where each first begins, and
    // whether every one there goes on after records put into its middle.
    struct Telsewhere {
        int first = -1;
        bool resumesonly = true;
    };
    std::unordered_map<uint64_t, Telsewhere> elsewhere;
    // Records of the put run are skipped, so only starts outside it count.
    for (int i = 0; i < blocks.count(); ++i)
        if (const Tfileplace& place = blocks.place(i); (i < first || i >= after) && ofthem.contains(place.begins)) {
            Telsewhere& e = elsewhere[place.begins];
            if (e.first < 0)
                e.first = i;
            e.resumesonly = e.resumesonly && place.resumes;
        }
    std::unordered_map<uint64_t, uint64_t> copies;
    for (const uint64_t b : begun) {
        const auto e = elsewhere.find(b);
        // A start found nowhere else keeps its identity unchanged.
        if (e == elsewhere.end())
            continue;
        // Example: records cut from a file's start and pasted right before what is left of it,
        // whose start of the same identity sits at after: that record's start is cleared and the
        // run begins the file again.
        if (b == last && blocks.validindex(after) && blocks.place(after).begins == b) {
            // In front of their own file's start: they begin it.
            Tfileplace start = blocks.place(after);
            start.clearstart();
            blocks.setplace(after, start);
        } else if (!e->second.resumesonly || e->second.first < first) {
            copies.emplace(b, TSpectrumBlockList::newfileidentity());
        }
        // Else the file's first start is gone, and they stand before all it
        // has left: theirs is its first start again.
    }
    // Origin is remapped along with begins, so ownrecord still holds for the copy's records.
    if (!copies.empty())
        for (int i = first; i < after; ++i) {
            Tfileplace place = blocks.place(i);
            if (const auto copy = copies.find(place.begins); copy != copies.end())
                place.begins = copy->second;
            if (const auto copy = copies.find(place.origin); copy != copies.end())
                place.origin = copy->second;
            blocks.setplace(i, place);
        }
    // Exclusive with the clearing above, which needs a start at after while around needs none
    // there; the record after them takes the surrounding file's start and is marked as resuming
    // it.
    if (around.begins != 0) {
        Tfileplace goeson = blocks.place(after);
        goeson.takestart(around);
        goeson.resumes = true;
        blocks.setplace(after, goeson);
    }
    // A start of the file the records before it stand in begins nothing new.
    uint64_t current = 0;
    // current ends as the nearest start before the run, or 0 when there is none.
    for (int i = first - 1; i >= 0 && current == 0; --i)
        current = blocks.place(i).begins;
    // Runs one past the run to include the record after it; a start equal to current continues the
    // file already open there and is cleared, and any other start becomes current.
    for (int i = first; i <= after && i < blocks.count(); ++i)
        if (Tfileplace place = blocks.place(i); place.begins != 0 && place.begins == current) {
            place.clearstart();
            blocks.setplace(i, place);
        } else if (place.begins != 0) {
            current = place.begins;
            // The first start of its file it is, where none stands before it.
            if (place.resumes && i < after && filestartrecord(file, i) == i) {
                place.resumes = false;
                blocks.setplace(i, place);
            }
        }
}

std::string clipboardplaces(const TSpectrumFile& records)
{
    const TSpectrumBlockList& blocks = records.blocks();
    std::string bytes;
    // 12 header bytes (run token 8, record count 4) and placebytes per record: three records take
    // 63 bytes.
    bytes.reserve(12 + size_t(blocks.count()) * placebytes);
    TByteWriter writer(bytes);
    writeidentity(writer, runtoken());
    writer.u32le(uint32_t(blocks.count()));
    for (int i = 0; i < blocks.count(); ++i) {
        const Tfileplace& place = blocks.place(i);
        writeidentity(writer, place.begins);
        // Bit value 1 for untold and 2 for resumes; the other bits stay 0.
        writer.u8((place.untold ? 1 : 0) | (place.resumes ? 2 : 0));
        writeidentity(writer, place.origin);
    }
    return bytes;
}

void restoreclipboardplaces(std::string_view places, TSpectrumFile& records)
{
    TSpectrumBlockList& blocks = records.blocks();
    TByteReader reader(places);
    uint64_t token;
    uint32_t count;
    // Rejected when the token is not this run's, the count differs from the records here, or the
    // bytes left are not exactly count times placebytes; any rejection returns before a single
    // place is written.
    if (!readidentity(reader, token) || token != runtoken() || !reader.u32le(count) ||
        count != uint32_t(blocks.count()) || reader.left() != size_t(count) * placebytes)
        return;
    for (int i = 0; i < blocks.count(); ++i) {
        Tfileplace place;
        uint8_t flags;
        if (!readidentity(reader, place.begins) || !reader.u8(flags) || !readidentity(reader, place.origin))
            return;
        // Flag bits other than 1 and 2 are ignored.
        place.untold = (flags & 1) != 0;
        place.resumes = (flags & 2) != 0;
        blocks.setplace(i, place);
    }
}

Tfilestarts::Tfilestarts(const TSpectrumFile& file)
{
    const TSpectrumBlockList& blocks = file.blocks();
    // Saves the whole place of each record holding a start, keyed by the record's id so the lookup
    // still finds it after indexes change.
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
        // Every record is rewritten: one found by id takes its saved start back, any other takes
        // the start of an empty place, so starts handed on during the move do not stay.
        place.takestart(start != starts_.end() ? start->second : Tfileplace{});
        blocks.setplace(i, place);
    }
}

Trecordfiles::Trecordfiles(const TSpectrumFile& file)
{
    const std::vector<uint64_t> files = recordfiles(file);
    // Record id mapped to the file identity recordfiles gave it when this was made.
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
