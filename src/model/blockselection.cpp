// Copies of records between documents with their block groups, the selection
// of the file window's list and the operations on it (copy, cut, delete,
// move), the list rows, the action states and the small queries that find
// blocks by type or picture role.
#include "model/blockfields.h"
#include "model/blockselection.h"

#include "common/progress.h"
#include "common/utility.h"
#include "model/spectrumfile.h"
#include "model/fileplaces.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

// The block types whose records modifyrule lets the user modify. It is searched linearly, so the
// order of the numbers carries no meaning.
const std::vector<int> editableblocktypes = [] {
    std::vector<int> types = {1, 2, 3, 4, 5, 6, 75};
    for (int t = 9; t <= 23; ++t) types.push_back(t);
    for (int t = 35; t <= 57; ++t) types.push_back(t);
    for (int t = 59; t <= 66; ++t) types.push_back(t);
    for (int t = 133; t <= 141; ++t) types.push_back(t);
    for (int t = 160; t <= 167; ++t) types.push_back(t);
    for (int t : {142, 154, 155, 156, 242, 249, 250, 252, 253, 254, 255}) types.push_back(t);
    for (int t = 243; t <= 248; ++t) types.push_back(t);
    for (int t = 257; t <= 266; ++t) types.push_back(t);
    for (int t : {270, 267, 271, 273, 272}) types.push_back(t);
    for (int t = 86; t <= 92; ++t) types.push_back(t);
    for (int t : {100, 277, 279, 282, 283, 284, 285, 286, 159}) types.push_back(t);
    return types;
}();

// ---------------------------------------------------------------- selection model

void TBlockSelection::resize(int count)
{
    // Added rows are unselected. The focus drops to the last row, or to -1 when no rows are left.
    selected_.resize(size_t(std::max(count, 0)), false);
    if (focus_ >= count)
        focus_ = count - 1;
}

bool TBlockSelection::isselected(int index) const
{
    // A row outside the list reads as unselected instead of failing.
    return index >= 0 && index < count() && selected_[size_t(index)];
}

void TBlockSelection::setselected(int index, bool value)
{
    if (index >= 0 && index < count())
        selected_[size_t(index)] = value;
}

void TBlockSelection::clear()
{
    std::fill(selected_.begin(), selected_.end(), false);
}

int TBlockSelection::selectedcount() const
{
    return int(std::count(selected_.begin(), selected_.end(), true));
}

int TBlockSelection::firstselected() const
{
    for (int i = 0; i < count(); ++i)
        if (selected_[size_t(i)])
            return i;
    return -1;
}

// The index is clamped into 0..count. A focus at or after the new row moves down one, so it stays
// on the same record.
void TBlockSelection::insertrow(int index)
{
    index = std::clamp(index, 0, count());
    selected_.insert(selected_.begin() + index, false);
    if (focus_ >= index)
        ++focus_;
}

void TBlockSelection::insertrows(int index, int count)
{
    if (count <= 0)
        return;
    index = std::clamp(index, 0, this->count());
    selected_.insert(selected_.begin() + index, size_t(count), false);
    if (focus_ >= index)
        focus_ += count;
}

// A focus after the removed row moves up with its record. A focus on a removed last row moves to
// the new last row. Example: three rows, focus 2, remove 2, and the focus becomes 1.
void TBlockSelection::removerow(int index)
{
    if (index < 0 || index >= count())
        return;
    selected_.erase(selected_.begin() + index);
    if (focus_ > index || focus_ >= count())
        --focus_;
}

namespace {

bool isadditiontype(int type) { return type == tzxturbodata || type == tzxpuredata; }
bool istapetype(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) ||
           (type >= tapebrokenheader && type <= fragmentblock) || type == tapecustomheader;
}

// A moved record is still the same record: the identities of the records
// first..last are taken before they are cut and handed to the copies
// inserted at the new place.
std::vector<uint64_t> recordids(const TSpectrumBlockList& blocks, int first, int last)
{
    std::vector<uint64_t> ids;
    for (int i = first; i <= last; ++i)
        ids.push_back(blocks.id(i));
    return ids;
}

void keeprecordids(TSpectrumBlockList& blocks, int at, const std::vector<uint64_t>& ids)
{
    blocks.setids(at, ids);
}

// The indices first..last in order; empty when last is below first.
std::vector<int> indexrun(int first, int last)
{
    std::vector<int> indices;
    for (int i = first; i <= last; ++i)
        indices.push_back(i);
    return indices;
}

// The selected rows as one unbroken run; false when none or broken.
bool selectedrun(const TBlockSelection& selection, int count, int& first, int& last)
{
    // Example: rows 2, 3 and 5 selected. At row 5, last is 3 and not 4, so the run is broken and
    // false comes back.
    first = last = -1;
    for (int i = 0; i < count; ++i) {
        if (!selection.isselected(i))
            continue;
        if (first < 0)
            first = i;
        else if (last != i - 1)
            return false;
        last = i;
    }
    return first >= 0;
}

}  // namespace

TBlockSelection& TSpectrumFile::selection()
{
    // The list may have gained or lost records since the last call, so the flags are sized to the
    // current count before anyone reads them.
    selection_.resize(getblockcount());
    return selection_;
}

// ---------------------------------------------------------------- copies

void TSpectrumFile::copyblockto(TSpectrumFile& target, int source, int targetindex) const
{
    // Overwrites an existing target record with the source's text, data, link and place. The
    // target keeps its own block number, so the copy stays in the group the target gave it.
    if (!blocks_.validindex(source) || !target.blocks_.validindex(targetindex))
        return;
    target.beginupdate();
    std::string text(blocks_.record(source));
    const std::string number = target.getfield(targetindex, brf_number);
    ::setfield(text, brf_number, blockrecordseparator, number);
    const std::string* data = blocks_.data(source);
    Tblockdata copy;
    // A record of length 0 takes no data even when the source holds some.
    if (data && getblocklength(source) > 0)
        copy = *data;
    target.blocks_.setrecord(targetindex, text);
    target.blocks_.setdata(targetindex, std::move(copy));
    target.blocks_.setlink(targetindex, blocks_.link(source));
    target.blocks_.setplace(targetindex, blocks_.place(source));
    target.endupdate();
    target.setmodified(true);
}

void TSpectrumFile::copyblock(TSpectrumFile& target, int index, bool clearfirst, bool join) const
{
    if (!blocks_.validindex(index))
        return;
    if (clearfirst)
        target.clear();
    // An empty record is appended first. With join, renumberblocks(last, -1) is applied to it
    // before copyblockto fills it, and copyblockto keeps that number.
    target.addblock(noblock, std::nullopt, 0, -1, false);
    const int last = target.getblockcount() - 1;
    if (join)
        target.renumberblocks(last, -1);
    copyblockto(target, index, last);
}

TSpectrumFile::Tinsertrun TSpectrumFile::insertrun(const TSpectrumFile& source, int first, int last, int index,
                                                   TProgress* progress)
{
    // The whole run is inserted at once only when the list caches its records. ir_notdone tells
    // callers to copy record by record instead.
    if (!blocks_.caching())
        return ir_notdone;
    const bool append = !blocks_.validindex(index);
    int groupfirst, grouplast;
    // A run can't go into the middle of a group, only before its first record or at the end.
    if (!append && getblockgroup(index, groupfirst, grouplast) && groupfirst != index)
        return ir_notdone;
    // Each group of the source takes the next number; the records from the
    // index on follow them.
    int groups = 0;
    // Example: source numbers 3, 3, 4 make two groups. Inserted at a record numbered 10, the
    // copies are numbered 10, 10, 11, and the old record 10 and all after it move up by two.
    for (int i = first; i <= last; ++i)
        if (i == first || source.getblocknumber(i) != source.getblocknumber(i - 1))
            ++groups;
    if (groups == 0)
        return ir_done;
    // The widening to int64_t keeps this sum from overflowing while it checks that the renumbered
    // list still fits.
    if (int64_t(lastblocknumber()) + groups >= INT_MAX)
        return ir_notdone;
    const int base = append ? nextblocknumber() : getblocknumber(index);
    std::vector<int> numbers;
    std::vector<bool> withdata;
    numbers.reserve(size_t(last - first + 1));
    withdata.reserve(size_t(last - first + 1));
    int group = -1;
    for (int i = first; i <= last; ++i) {
        if (i == first || source.getblocknumber(i) != source.getblocknumber(i - 1))
            ++group;
        // As copyblockto copies: the text with the number it takes here, the
        // data when the record has a length.
        numbers.push_back(base + group);
        withdata.push_back(source.blocks_.data(i) && source.getblocklength(i) > 0);
    }
    if (progress)
        progress->start("", last - first + 1, true);
    const int at = append ? getblockcount() : index;
    // A progress break stops the insert inside insertrenumbered and reports ir_stopped, which
    // callers pass on as failure.
    if (!blocks_.insertrenumbered(append ? -1 : index, source.blocks_, first, last, numbers, withdata, progress))
        return ir_stopped;
    relinkcopies(source, indexrun(first, last), at);
    // The records that were at the index now follow the run.
    if (!append)
        renumber(index + (last - first + 1), groups);
    setmodified(true);
    return ir_done;
}

void TSpectrumFile::appendblocks(const TSpectrumFile& source, int first, int last)
{
    // A negative last, or one past the source's end, means through the last record. A negative
    // first means from 0.
    const int sourcecount = source.getblockcount();
    if (last < 0 || last >= sourcecount)
        last = sourcecount - 1;
    first = std::max(first, 0);
    if (last < first)
        return;
    beginupdate();
    const int at = getblockcount();
    if (insertrun(source, first, last, -1) == ir_notdone) {
        for (int i = first; i <= last; ++i) {
            // In the record-by-record way, a record joins the copy before it when it shared its
            // number with the record before it in the source.
            const bool join = i > first && source.getblocknumber(i) == source.getblocknumber(i - 1);
            addblock(noblock, std::nullopt, 0, -1, join);
            source.copyblockto(*this, i, getblockcount() - 1);
        }
        relinkcopies(source, indexrun(first, last), at);
    }
    endupdate();
    setmodified(true);
}

bool TSpectrumFile::insertrecords(const TSpectrumFile& source, int& index, bool togroupstart, bool asaddition,
                                  TProgress* progress)
{
    // The run of records looks at the display as it goes, a last time once
    // every copy is made; the other ways in look once, as the last time,
    // before they change anything.
    const auto broken = [&source, progress] {
        if (!progress)
            return false;
        // The progress is started and filled to its total at once, so userbreak is asked exactly
        // once.
        progress->start("", source.getblockcount(), true);
        progress->set(source.getblockcount());
        return progress->userbreak();
    };
    // One lone turbo or pure-data record pasted as an addition joins the group of the record it is
    // put before.
    const bool singleaddition =
        asaddition && source.getblockcount() == 1 && isadditiontype(source.getblocktype(0));
    // The selection covers the list before rows go in (nothing is touched
    // when the display breaks the insert off).
    const int oldcount = getblockcount();
    // When togroupstart is set, an index inside a group moves to the group's first record, and the
    // caller sees the moved index.
    if (blocks_.validindex(index)) {
        int first, last;
        if (togroupstart && getblockgroup(index, first, last))
            index = first;
        if (singleaddition) {
            if (broken())
                return false;
            // The flags are first sized to the list as it was, then the new rows are inserted
            // unselected at their places, so the old rows keep their flags.
            selection_.resize(oldcount);
            insertblock(index, noblock, std::nullopt, 0, -1);
            selection_.insertrow(index);
            renumberblocks(index, -1);
            source.copyblockto(*this, 0, index);
            return true;
        }
        switch (insertrun(source, 0, source.getblockcount() - 1, index, progress)) {
        case ir_done:
            selection_.resize(oldcount);
            selection_.insertrows(index, source.getblockcount());
            return true;
        case ir_stopped:
            return false;
        case ir_notdone:
            break;
        }
        if (broken())
            return false;
        selection_.resize(oldcount);
        int position = index;
        for (int i = 0; i < source.getblockcount(); ++i) {
            insertblock(position, noblock, std::nullopt, 0, -1);
            selection_.insertrow(position);
            // Records that shared a number in the source join the copy before them, so the
            // source's groups survive.
            if (i > 0 && source.getblocknumber(i) == source.getblocknumber(i - 1))
                renumberblocks(position, -1);
            source.copyblockto(*this, i, position);
            ++position;
        }
        relinkcopies(source, indexrun(0, source.getblockcount() - 1), index);
        return true;
    }
    if (singleaddition) {
        if (broken())
            return false;
        addblock(noblock, std::nullopt, 0, -1, false);
        renumberblocks(getblockcount() - 1, -1);
        source.copyblockto(*this, 0, getblockcount() - 1);
    } else if (source.getblockcount() > 0) {
        switch (insertrun(source, 0, source.getblockcount() - 1, -1, progress)) {
        case ir_done:
            break;
        case ir_stopped:
            return false;
        case ir_notdone:
            if (broken())
                return false;
            appendblocks(source, 0, -1);
            break;
        }
    }
    // Sizing to the old count and then to the new one leaves the appended rows unselected.
    selection_.resize(oldcount);
    selection_.resize(getblockcount());
    return true;
}

bool TSpectrumFile::insertblocks(const TSpectrumFile& source, int& index, bool selectall, bool togroupstart,
                                 bool asaddition, TProgress* progress)
{
    if (!listview_)
        return false;
    beginupdate();
    const bool append = !blocks_.validindex(index);
    const int oldcount = getblockcount();
    const int oldindex = index;
    if (!insertrecords(source, index, togroupstart, asaddition, progress)) {
        // On failure the caller's index is put back. Records already inserted before a break stay
        // in the list.
        index = oldindex;
        endupdate();
        return false;
    }
    // Appended records are selected too, though the index stays as it was.
    const int from = append ? oldcount : index;
    const int inserted = getblockcount() - oldcount;
    // Records put at a file's start join that file; files put into the
    // middle of one stand apart from it (model/fileplaces.h).
    placeputrecords(*this, from, inserted);
    // A jump composed or pasted that holds no link leads to the block its
    // number names here.
    linktargets(from, from + inserted - 1);
    if (selectall && inserted > 0)
        selectlistrange(from, from + inserted - 1);
    else
        selectlistitem(from);
    endupdate();
    setmodified(true);
    return true;
}

void TSpectrumFile::copyselection(TSpectrumFile& target, bool clearfirst, bool widen)
{
    if (!listview_)
        return;
    checkselection(widen, false);
    bool first = true;
    int previous = -1;
    // Copies go to the start of a cleared target, otherwise after its last record. relinkcopies is
    // told this first target index.
    int at = clearfirst ? 0 : target.getblockcount();
    std::vector<int> copied;
    // The copies' targets are given their numbers once, at the end.
    target.beginupdate();
    for (int i = 0; i < getblockcount(); ++i) {
        if (!selection_.isselected(i))
            continue;
        // Two copies share a group when their source records share a number, even when unselected
        // records lay between them.
        const bool join = !first && getblocknumber(i) == getblocknumber(previous);
        copyblock(target, i, first && clearfirst, join);
        first = false;
        previous = i;
        copied.push_back(i);
    }
    target.relinkcopies(*this, copied, at);
    target.endupdate();
}

void TSpectrumFile::cutselection(TSpectrumFile& target, bool clearfirst, bool selectafter,
                                 bool widen)
{
    if (!listview_)
        return;
    beginupdate();
    // The copy is taken before the delete, and both use the same widened selection inside one
    // update.
    copyselection(target, clearfirst, widen);
    deleteselection(selectafter, widen);
    endupdate();
    setmodified(true);
}

// Returns the count deleted and sets first to the first deleted row. It returns -1 without
// changing anything when a number is too low to be lowered safely, and the caller then deletes row
// by row.
int TSpectrumFile::deleteselectedrecords(int& first)
{
    // Record by record, deleting the last record of a group numbered every
    // record after it one lower. So a kept record ends up numbered lower by
    // the groups that went before it, and a record whose turn comes is the
    // last of its group when no kept record before it ends up with its
    // number and no record from it on has its old number: both are counted
    // as the pass goes.
    const int count = getblockcount();
    std::unordered_map<int, int> ahead;  // old numbers from the record in turn on
    for (int i = 0; i < count; ++i) {
        const int number = blocks_.number(i);
        // The number can be lowered at most count times, so this keeps number - lower above
        // INT_MIN.
        if (number <= INT_MIN + count)
            return -1;
        ++ahead[number];
    }
    std::unordered_map<int, int> kept;  // final numbers of the records kept so far
    std::vector<bool> marks(size_t(count), false);
    for (int i = 0; i < count; ++i)
        marks[size_t(i)] = selection_.isselected(i);
    // A jump to a block whose first records go leads to the first that stays.
    blocks_.passlinks(marks);
    int lower = 0, deleted = 0;
    int focus = selection_.focus();
    for (int i = 0; i < count; ++i) {
        // Example: numbers 1, 1, 2, 3 with the second and third selected. The second deletes
        // nothing of group 1, since a kept 1 exists. The third empties group 2, so lower becomes
        // 1, and 3 becomes 2.
        const int number = blocks_.number(i);
        --ahead[number];
        if (!selection_.isselected(i)) {
            if (lower > 0)
                setfield(i, brf_number, std::to_string(int64_t(number) - lower));
            ++kept[number - lower];
            continue;
        }
        if (ahead[number] == 0 && !kept.contains(number - lower))
            ++lower;
        marks[size_t(i)] = true;
        // The focus as removing the row would move it.
        const int row = i - deleted;
        ++deleted;
        if (first < 0)
            first = row;
        if (focus > row || focus >= count - deleted)
            --focus;
    }
    blocks_.removemarked(marks);
    selection_.resize(getblockcount());
    selection_.clear();
    selection_.setfocus(focus);
    if (deleted > 0)
        setmodified(true);
    return deleted;
}

int TSpectrumFile::deleteselection(bool selectafter, bool widen)
{
    if (!listview_)
        return 0;
    beginupdate();
    checkselection(widen, false);
    int first = -1;
    // Without caching, or when deleteselectedrecords returns -1, records are deleted one at a
    // time. i stays put after each delete, because the next row moves into it.
    int deleted = blocks_.caching() ? deleteselectedrecords(first) : -1;
    if (deleted >= 0) {
        if (selectafter && first >= 0)
            selectlistitem(first);
        endupdate();
        return deleted;
    }
    deleted = 0;
    int i = 0;
    while (i < getblockcount()) {
        if (!selection_.isselected(i)) {
            ++i;
            continue;
        }
        if (first < 0)
            first = i;
        deleteblock(i);
        selection_.removerow(i);
        ++deleted;
    }
    if (selectafter && first >= 0)
        selectlistitem(first);
    endupdate();
    return deleted;
}

// ---------------------------------------------------------------- selection

bool TSpectrumFile::checkselection(bool widen, bool contiguous)
{
    if (!listview_)
        return false;
    selection_.resize(getblockcount());
    if (widen) {
        for (int i = 0; i < getblockcount(); ++i) {
            int first = i;
            // first == i only on the pair's first record. The ++i then skips the second row, so it
            // is not tested again.
            if (isturbodatablock(first) && first == i) {
                if (selection_.isselected(i) || selection_.isselected(i + 1)) {
                    selection_.setselected(i, true);
                    selection_.setselected(i + 1, true);
                }
                ++i;
            }
        }
    }
    if (!contiguous)
        return true;
    int first, last;
    return selectedrun(selection_, getblockcount(), first, last);
}

bool TSpectrumFile::getselectionrange(bool widen, int& first, int& last)
{
    first = last = -1;
    if (!checkselection(widen, true))
        return false;
    return selectedrun(selection_, getblockcount(), first, last);
}

void TSpectrumFile::selectlistitem(int index)
{
    // An index past the end selects the last row. A negative index or an empty list changes
    // nothing.
    if (!listview_ || index < 0 || getblockcount() == 0)
        return;
    index = std::min(index, getblockcount() - 1);
    selection_.resize(getblockcount());
    selection_.clear();
    selection_.setselected(index, true);
    selection_.setfocus(index);
    listview_->refresh();
}

void TSpectrumFile::selectlistrange(int first, int last)
{
    if (!listview_ || first < 0 || last < 0 || getblockcount() == 0)
        return;
    first = std::min(first, getblockcount() - 1);
    last = std::min(last, getblockcount() - 1);
    selection_.resize(getblockcount());
    selection_.clear();
    for (int i = first; i <= last; ++i)
        selection_.setselected(i, true);
    selection_.setfocus(first);
    listview_->refresh();
}

int TSpectrumFile::moveselectiondown(int& oldfirst, int& newindex, int& moved)
{
    oldfirst = newindex = -1;
    moved = 0;
    int first, last;
    // The widened selection must be one run and can't already end at the last row.
    if (!getselectionrange(true, first, last) || last >= getblockcount() - 1)
        return 0;
    oldfirst = first;
    beginupdate();
    const std::vector<uint64_t> ids = recordids(blocks_, first, last);
    // The files' starts go with the records that hold them, and nowhere else.
    const Tfilestarts starts(*this);
    blocks_.holdfilestarts(true);
    TSpectrumFile cut;
    cutselection(cut, true, true, true);
    int groupfirst, grouplast;
    // After the cut, row first holds the group that followed the selection. The run is put back
    // after that group, and the group's size is returned. Example: rows 2..3 moved past a
    // two-record group at 4..5, so newindex is 4 and 2 is returned.
    getblockgroup(first, groupfirst, grouplast);
    const int size = grouplast - groupfirst + 1;
    newindex = grouplast + 1;
    moved = cut.getblockcount();
    insertblocks(cut, newindex, true, true, false);
    // The moved copies take the identities of the records that were cut, so they count as the same
    // records.
    keeprecordids(blocks_, newindex, ids);
    blocks_.holdfilestarts(false);
    starts.restore(*this);
    endupdate();
    setmodified(true);
    return size;
}

int TSpectrumFile::moveselectionup(int& oldfirst, int& newindex, int& moved)
{
    oldfirst = newindex = -1;
    moved = 0;
    int first, last;
    if (!getselectionrange(true, first, last) || first <= 0)
        return 0;
    oldfirst = first;
    beginupdate();
    int groupfirst, grouplast;
    // The group before the selection is found before the cut. Rows before first don't shift, so
    // newindex stays valid after it.
    const bool group = getblockgroup(first - 1, groupfirst, grouplast);
    newindex = group ? groupfirst : first - 1;
    const int size = group ? (grouplast - groupfirst + 1) : 1;
    const std::vector<uint64_t> ids = recordids(blocks_, first, last);
    const Tfilestarts starts(*this);
    blocks_.holdfilestarts(true);
    TSpectrumFile cut;
    cutselection(cut, true, true, true);
    moved = cut.getblockcount();
    insertblocks(cut, newindex, true, true, false);
    keeprecordids(blocks_, newindex, ids);
    blocks_.holdfilestarts(false);
    starts.restore(*this);
    endupdate();
    setmodified(true);
    return size;
}

// ---------------------------------------------------------------- list rows and states

bool TSpectrumFile::fillitem(int index, Tblocklistitem& item) const
{
    item = Tblocklistitem();
    if (!blocks_.validindex(index))
        return false;
    // The row's image is its block type, its caption the block number text, and its columns the
    // fields brf_name through brf_pause in order.
    item.imageindex = getblocktype(index);
    item.caption = getblocknumbertext(index);
    for (int field = brf_name; field <= brf_pause; ++field)
        item.subitems.push_back(getfield(index, field));
    return true;
}

bool TSpectrumFile::modifyrule() const
{
    int first, last;
    // Modifying needs one unbroken run inside one group, every record of an editable type.
    if (!selectedrun(selection_, getblockcount(), first, last))
        return false;
    const int number = getblocknumber(first);
    bool sametype = true;
    const int firsttype = getblocktype(first);
    for (int i = first; i <= last; ++i) {
        const int type = getblocktype(i);
        if (getblocknumber(i) != number ||
            std::find(editableblocktypes.begin(), editableblocktypes.end(), type) ==
                editableblocktypes.end())
            return false;
        sametype = sametype && type == firsttype;
    }
    const int n = last - first + 1;
    // Several records of one type may be modified together, except generic pulses.
    if (sametype && n > 1 && firsttype == tzxgenericpulses)
        return false;
    if (n == 1)
        return true;
    for (int k = 0; k < n; ++k) {
        const int type = getblocktype(first + k);
        // A mixed run of trainer types must start with a poke trainer list, then a trainer block,
        // then trainer or poke blocks. The check applies to a same-type run too, so two poke
        // blocks fail.
        if (type >= tzxpoketrainerlist && type <= tzxpokeblock) {
            const bool fits = k == 0   ? type == tzxpoketrainerlist
                              : k == 1 ? type == tzxtrainerblock
                                       : (type == tzxtrainerblock || type == tzxpokeblock);
            if (!fits)
                return false;
        } else if (type >= 243 && type <= 248) {
            // In the 243..248 range, only the first record is checked: it must be 243 or
            // generalized data.
            if (k == 0 && type != 243 && type != tzxgeneralizeddata)
                return false;
        } else if (!sametype) {
            return false;
        }
    }
    return true;
}

// Most states come from the first selected row alone. Contiguity, moving and modifying look at the
// whole selection.
Tactionstates TSpectrumFile::getactionstates(int mode, const TSpectrumFile* pastesource) const
{
    Tactionstates s;
    s.paste = pastesource && pastesource->getblockcount() > 0;
    if (!listview_)
        return s;
    const int selected = selection_.firstselected();
    if (selected < 0 || selected >= getblockcount())
        return s;
    const int type = getblocktype(selected);
    const bool hasdata = getblockdata(selected) != nullptr;
    const bool inrun = issectionrun(selected);
    int pairstart = selected;
    const bool turbopair = isturbodatablock(pairstart);
    const int32_t length = getblocklength(selected);
    int first, last;
    const bool contiguous = selectedrun(selection_, getblockcount(), first, last);

    const bool explode1 = hasdata && !inrun;
    const bool explode2 = type == metablock && hasdata;
    // Mode 1 asks only about data sections, mode 2 only about meta blocks and TZX groups, and any
    // other mode about either.
    s.explode = mode == 1 ? explode1 : mode == 2 ? explode2 : (explode1 || explode2);
    int start, end;
    std::string name;
    const bool implode1 = hasdata && inrun;
    const bool implode2 = gettzxgroup(selected, start, end, name);
    s.implode = mode == 1 ? implode1 : mode == 2 ? implode2 : (implode1 || implode2);
    s.copy = s.cut = s.deleteblocks = s.selected = true;
    s.additionselected = !hasdata && turbopair && isadditiontype(type);
    s.hasdata = s.hasdata2 = hasdata;
    s.modify = s.oneblock = modifyrule();
    s.contiguous = s.headerchanger = contiguous;
    s.moveup = contiguous && first > 0;
    s.movedown = contiguous && last < getblockcount() - 1;
    s.addturbodata = hasdata && !turbopair && istapetype(type);
    // A screen is taken to be 6912 or 12288 bytes long. Such a length also opens the screen and
    // paint editors.
    const bool screensize = length == 6912 || length == 12288;
    s.modifyasscreen = s.modify && screensize;
    s.programblock = hasdata && type == programblock;
    s.variablesblock = hasdata && type == varsblock;
    s.modifywithtexteditor = s.modify && (type == programblock || type == varsblock);
    std::string params;
    const bool fnp = type == tzxpictureblock && getparams(selected, params) &&
                     sametext(::getfield(params, pcf_kind, templatevalueseparator), "fnp");
    s.modifywithpaint =
        s.modify && (fnp || type == ctileblock || type == btileblock || screensize);
    s.transform = type == colouredcharmap || type == transparentcharmap;
    s.canjoinprevious = canjoinprevious(selected);
    s.cansplitprevious = cansplitprevious(selected, turbopair);
    s.modifywithassembler = s.modify && type >= romblock && type <= fragmentblock;
    return s;
}

// ---------------------------------------------------------------- queries

int TSpectrumFile::countpictureblocks(bool bylength, const Tblockarray& types) const
{
    // A record counts when it expands to 6912 bytes, when bylength is set and it is 6912 bytes
    // long, or when its type is listed.
    int n = 0;
    for (int i = 0; i < getblockcount(); ++i)
        if (getblockexpand(i) == 6912 || (bylength && getblocklength(i) == 6912) ||
            isblocktypein(uint16_t(getblocktype(i)), types))
            ++n;
    return n;
}

int TSpectrumFile::getpictureblock(int n, bool bylength, const Tblockarray& types) const
{
    // n counts from 1 and picks the n-th record that counts. For n of 0 or below, none is found
    // and -1 comes back.
    for (int i = 0; i < getblockcount(); ++i)
        if (getblockexpand(i) == 6912 || (bylength && getblocklength(i) == 6912) ||
            isblocktypein(uint16_t(getblocktype(i)), types))
            if (--n == 0)
                return i;
    return -1;
}

int TSpectrumFile::findblocktype(int type, bool wholefile) const
{
    for (int i = 0; i < getblockcount(); ++i) {
        const int t = getblocktype(i);
        if (t == type)
            return i;
        // Without wholefile, the search looks only past the leading version, file type and file
        // info records. The first other record that doesn't match ends it.
        if (!wholefile && t != commonversioninfo && t != commonfiletypeinfo && t != commonfileinfo)
            return -1;
    }
    return -1;
}

bool TSpectrumFile::ismltscreen() const
{
    return findblocktype(mltscreensblock, false) >= 0;
}

bool TSpectrumFile::hasotherblocks(const Tblockarray& types, int extratype) const
{
    // True when some record is none of the listed types, the three common info types, or
    // extratype.
    for (int i = 0; i < getblockcount(); ++i) {
        const int t = getblocktype(i);
        if (!isblocktypein(uint16_t(t), types) && t != commonversioninfo &&
            t != commonfiletypeinfo && t != commonfileinfo && t != extratype)
            return true;
    }
    return false;
}

bool TSpectrumFile::findnextblock(int start, int type, int& index) const
{
    // A negative start searches from 0. index is left unchanged when nothing is found.
    for (int i = std::max(start, 0); i < getblockcount(); ++i)
        if (getblocktype(i) == type) {
            index = i;
            return true;
        }
    return false;
}

bool TSpectrumFile::findnextblockof(int start, const Tblockarray& types, int& index) const
{
    for (int i = std::max(start, 0); i < getblockcount(); ++i)
        if (isblocktypein(uint16_t(getblocktype(i)), types)) {
            index = i;
            return true;
        }
    return false;
}
