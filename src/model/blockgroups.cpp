// Block groups: which records may join or leave the group before them, the
// runs of data sections and their joining into one data block, the TZX group
// and its packing into one meta block, and the header lengths that follow a
// data block's change of size.
#include "model/blockfields.h"
#include "model/metapacking.h"
#include "model/spectrumfile.h"

#include "common/utility.h"

namespace {

// A data section is any type from romblock through standardblock in the block type numbering; the
// runs below are made only of these.
bool issectiontype(int type) { return type >= romblock && type <= standardblock; }
// The two additions, turbo data and pure data, which may follow a tape record in the same group
// and give it other timings.
bool isadditiontype(int type) { return type == tzxturbodata || type == tzxpuredata; }
// The tape records an addition may join: the headers from tapeprogramheader to tapescreensheader,
// the broken headers through fragmentblock, and tapecustomheader.
bool istapetype(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) ||
           (type >= tapebrokenheader && type <= fragmentblock) || type == tapecustomheader;
}

}  // namespace

// Lowers the last record's number by one, so a record numbered one above the record before it
// joins that record's group. With fewer than two records there is nothing to join, and nothing
// changes.
void TSpectrumFile::joinlastblock()
{
    const int count = getblockcount();
    if (count < 2)
        return;
    setblocknumber(count - 1, getblocknumber(count - 1) - 1);
}

bool TSpectrumFile::canjoinprevious(int index) const
{
    if (index <= 0 || !blocks_.validindex(index))
        return false;
    // Only a record whose number is exactly one above the record before can join. A record that
    // already shares that number, or one that follows a gap, can't.
    if (getblocknumber(index) != getblocknumber(index - 1) + 1)
        return false;
    // Types join in pairs: sections after sections, the info records from reg1info to iff2info
    // together, additions after a tape record, joinable types among themselves, and generalized
    // data after a pilot/sync stream.
    const int t = getblocktype(index);
    const int p = getblocktype(index - 1);
    if (issectiontype(t))
        return issectiontype(p);
    if (t >= reg1info && t <= iff2info)
        return p >= reg1info && p <= iff2info;
    if (isadditiontype(t))
        return istapetype(p);
    if (isblocktypein(uint16_t(t), joinableblocktypes))
        return isblocktypein(uint16_t(p), joinableblocktypes);
    return t == tzxgeneralizeddata && p == tzxpilotsyncdatastream;
}

bool TSpectrumFile::cansplitprevious(int index, bool turbopair) const
{
    // A record can leave only when it shares its group with the record before it. A turbo pair
    // stays whole, so the caller passes whether the record belongs to one.
    return index > 0 && blocks_.validindex(index) &&
           getblocknumber(index) == getblocknumber(index - 1) && !turbopair;
}

// True when the group at index has exactly two records and the second is an addition. The index is
// then moved to the first record. Example: group 7..8 with 8 holding tzxturbodata, called with 8,
// sets index to 7.
bool TSpectrumFile::isturbodatablock(int& index) const
{
    int first, last;
    if (!getblockgroup(index, first, last) || last - first != 1)
        return false;
    if (!isadditiontype(getblocktype(last)))
        return false;
    index = first;
    return true;
}

bool TSpectrumFile::getsectionrun(int index, int& first, int& last, bool& addition) const
{
    // first and last are set even on failure, so a lone section leaves first == last == index.
    first = last = index;
    addition = false;
    if (!blocks_.validindex(index))
        return false;
    const int number = getblocknumber(index);
    // A record numbered -1 belongs to no group and starts no run.
    if (number == -1)
        return false;
    if (!issectiontype(getblocktype(index)))
        return false;
    while (first > 0 && getblocknumber(first - 1) == number &&
           issectiontype(getblocktype(first - 1)))
        --first;
    while (last + 1 < getblockcount() && getblocknumber(last + 1) == number &&
           issectiontype(getblocktype(last + 1)))
        ++last;
    // The addition must follow the run directly and carry the same number; then the run's sections
    // play with the addition's timings.
    addition = last + 1 < getblockcount() && getblocknumber(last + 1) == number &&
               isadditiontype(getblocktype(last + 1));
    // One section alone is not a run.
    return last > first;
}

bool TSpectrumFile::issectionrun(int index) const
{
    int first, last;
    bool addition;
    return getsectionrun(index, first, last, addition);
}

bool TSpectrumFile::getjoineddata(int index, std::string& data, int32_t& pause) const
{
    data.clear();
    pause = -1;
    int first, last;
    bool addition;
    if (!getsectionrun(index, first, last, addition))
        return false;
    for (int i = first; i <= last; ++i)
        data += getblockdatastring(i);
    // The joined block keeps the pause of the run's last section.
    pause = parsepause(getpause(last));
    return true;
}

// With replace false, only the joined bytes and their length come back. With replace true, a
// standard block with those bytes takes the run's place: it gets the first section's address and
// the last section's pause.
bool TSpectrumFile::joinsections(int index, bool replace, Tblockdata& data, int32_t& length,
                                 int32_t& pause)
{
    data.reset();
    length = 0;
    pause = -1;
    int first, last;
    bool addition;
    if (!getsectionrun(index, first, last, addition))
        return false;
    std::string joined;
    getjoineddata(index, joined, pause);
    // The length is held in an int32_t, so a larger join is refused.
    if (joined.size() > size_t(INT32_MAX))
        return false;
    length = int32_t(joined.size());
    if (!replace) {
        data = std::move(joined);
        return true;
    }
    // The address and pause text are read before any insert or delete shifts the indices.
    const int32_t address = getblockaddress(first, false);
    const std::string pausetext = getpause(last);
    beginupdate();
    // The new block goes in after the run, and each deleteblock(first) pulls the next section into
    // first. Example: run 3..5, new block at 6, three deletes at 3, and the joined block ends at
    // 3, which is then selected.
    insertblock(last + 1, standardblock, std::move(joined), length, -1);
    setblockaddress(last + 1, address);
    setpause(last + 1, pausetext);
    for (int i = first; i <= last; ++i)
        deleteblock(first);
    selection_.resize(getblockcount());
    selectlistitem(first);
    endupdate();
    setmodified(true);
    return true;
}

bool TSpectrumFile::gettzxgroup(int index, int& start, int& end, std::string& name) const
{
    start = end = -1;
    name.clear();
    if (!blocks_.validindex(index))
        return false;
    int depth = 0;
    // Walks back from index and counts the group ends it passes, so a nested group is stepped
    // over. The first start at depth 0 encloses index. An end at index itself is skipped, so
    // selecting an end finds the group it closes.
    for (int i = index; i >= 0; --i) {
        const int type = getblocktype(i);
        if (type == tzxgroupendblock && i != index) {
            --depth;
        } else if (type == tzxgroupstartblock) {
            std::string params;
            if (depth == 0 && getparams(i, params)) {
                start = i;
                // The group's name is the single text field of its start record's template values.
                name = ::getfield(params, txf_text, templatevalueseparator);
                break;
            }
            ++depth;
        }
    }
    if (start < 0)
        return false;
    depth = 0;
    // Walks forward to the end that matches at depth 0. A start at index itself is not counted, so
    // selecting a start finds its own end.
    for (int i = index; i < getblockcount(); ++i) {
        const int type = getblocktype(i);
        if (type == tzxgroupstartblock && i != index) {
            ++depth;
        } else if (type == tzxgroupendblock) {
            if (depth == 0) {
                end = i;
                break;
            }
            --depth;
        }
    }
    return start >= 0 && end >= 0 && start < end;
}

bool TSpectrumFile::grouptometablock(int index)
{
    int start, end;
    std::string name;
    if (!gettzxgroup(index, start, end, name))
        return false;
    beginupdate();
    bool done = false;
    // The group is copied into a separate file, and that copy is what metapacking packs.
    TSpectrumFile packed;
    packed.appendblocks(*this, start, end);
    std::string bytes;
    // Only a result of 0 replaces the group. Otherwise every record stays where it was and false
    // comes back.
    if (metapacking().pack(packed, bytes) == 0) {
        const int32_t length = int32_t(bytes.size());
        // The meta block takes the group's name and goes in after the end record. The deletes at
        // start then leave it at start's row.
        insertblockparams(end + 1, metablock, {name}, std::move(bytes), length, -1);
        for (int i = start; i <= end; ++i)
            deleteblock(start);
        done = true;
    }
    endupdate();
    setmodified(true);
    return done;
}

// After a data block's size changes from oldlength, the header before it follows. A program
// header's length is rewritten only when it still held the old length, so a header that already
// disagreed stays as it is. Example: program 100 and variables 20, program block grows to 120,
// header becomes 120 and 20.
void TSpectrumFile::updateheaderlengths(int index, int32_t oldlength)
{
    if (!blocks_.validindex(index))
        return;
    const int type = getblocktype(index);
    const int32_t length = getblocklength(index);
    int header = -1;
    if (type == programblock || type == varsblock) {
        // The header search skips the additions, and for a variables block also the program block
        // between it and its header.
        Tblockarray skipped = additionblocktypes;
        if (type == varsblock)
            includeblocktype(programblock, skipped);
        const int headertype = findheaderbefore(index, header, &skipped);
        if (!isblocktypeineither(uint16_t(headertype), programheadertypes,
                                 programlineheadertypes))
            return;
        int32_t program, variables;
        if (!getprogramheaderlengths(header, program, variables))
            return;
        if (type == programblock && program == oldlength)
            setprogramheaderlengths(header, length, variables);
        else if (type == varsblock && variables == oldlength)
            setprogramheaderlengths(header, program, length);
    } else if (type >= standardblock && type <= fragmentblock) {
        // A bytes header takes the new length whatever it held before, and it keeps its start
        // address.
        const int headertype = findheaderbefore(index, header, nullptr);
        int32_t start, oldheaderlength;
        if (isblocktypein(uint16_t(headertype), bytesheadertypes) &&
            getcodeheaderparams(header, start, oldheaderlength))
            setcodeheaderparams(header, start, length);
    }
}
