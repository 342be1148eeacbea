// Records that name a block: a TZX jump, call or selection leads to a block of
// the document by its number. The number is what the record's text shows,
// but a number names another block as soon as anything before it is
// inserted, deleted or moved. So a record also holds what it leads to, and
// this file alone says what that is (Ttarget): the identity of the record it
// leads to (the first of that block), after every change given that record's
// number again; a block that is no longer there (deleted, or left behind by a
// copy), which keeps its last number and is refused by the writers that play
// it; or a place out of the tape it was read from, kept as the distance in
// blocks it had there, which the writers give back as it was. Readers, the
// meta file, copies and writers ask here; none of them turns a number into
// whatever record holds it now.
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include "common/utility.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace {

constexpr uint64_t lostlink = TSpectrumBlockList::lostlink;

uint64_t outsidelinkof(int32_t distance)
{
    return TSpectrumBlockList::outsidelink | uint32_t(distance);
}

int32_t distanceof(uint64_t link)
{
    return int32_t(uint32_t(link & 0xFFFFFFFFu));
}

}  // namespace

Ttarget Ttargets::of(int index) const
{
    const auto at = std::lower_bound(targets_.begin(), targets_.end(), index,
                                     [](const std::pair<int, Ttarget>& t, int i) { return t.first < i; });
    return at != targets_.end() && at->first == index ? at->second : Ttarget{};
}

bool TSpectrumFile::namesblock(int type)
{
    return isblocktargettype(type);
}

bool TSpectrumFile::gettargetnumber(int index, int64_t& number) const
{
    int type;
    std::string params;
    if (!getblockparams(index, type, params) || !namesblock(type))
        return false;
    static_assert(int(jmf_target) == 1 && int(slf_target) == 1);
    const std::string text = trim(::getfield(params, jmf_target, templatevalueseparator));
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        number = 0;  // as the writers read a text that is no number
    return true;
}

bool TSpectrumFile::settargetnumber(int index, int64_t number)
{
    int type;
    std::string params;
    if (!getblockparams(index, type, params) || !namesblock(type))
        return false;
    // The number as the type's template writes it ("%4.4d": 0009), the
    // other values (a selection's title) as they stand.
    Ttemplatevalues values{number};
    for (int n = jmf_target + 1; n <= getfieldcount(params, templatevalueseparator); ++n)
        values.emplace_back(::getfield(params, n, templatevalueseparator));
    std::string filled;
    if (!istemplatenumber(std::to_string(number)) || !formattemplate(getblockdescription(type), values, filled))
        return false;
    std::string text(blocks_.record(index));
    ::setfield(text, brf_name, blockrecordseparator, ::getfield(filled, 1, '\0'));
    ::setfield(text, brf_info, blockrecordseparator, ::getfield(filled, 2, '\0'));
    blocks_.setrecord(index, text);
    return true;
}

Ttarget TSpectrumFile::gettarget(int index) const
{
    if (!blocks_.validindex(index) || !namesblock(blocks_.type(index)))
        return {};
    const uint64_t link = blocks_.link(index);
    if (link == lostlink)
        return {tg_lost};
    if (TSpectrumBlockList::isoutsidelink(link))
        return {tg_outside, -1, distanceof(link)};
    int record = -1;
    if (link != 0) {
        record = blocks_.indexofid(link);
    } else if (int64_t number; gettargetnumber(index, number) && number >= INT_MIN && number <= INT_MAX) {
        // A record no road has linked yet (one made by hand) leads to the
        // block its number names now, and to none where none has it.
        record = findblocknumber(int(number));
    }
    return record >= 0 ? Ttarget{tg_record, record} : Ttarget{tg_lost};
}

Ttargets TSpectrumFile::targets() const
{
    Ttargets result;
    if (blocks_.targetcount() == 0)
        return result;
    std::unordered_map<uint64_t, int> ids;      // identity -> its record
    std::unordered_map<int64_t, int> numbers;   // number -> the first record with it
    for (int i = 0; i < getblockcount(); ++i) {
        if (!namesblock(blocks_.type(i)))
            continue;
        const uint64_t link = blocks_.link(i);
        Ttarget target{tg_lost};
        if (TSpectrumBlockList::isoutsidelink(link)) {
            target = {tg_outside, -1, distanceof(link)};
        } else if (link != 0 && link != lostlink) {
            ids.emplace(link, -1);
            target.record = -2;  // found below
        } else if (int64_t number; link == 0 && gettargetnumber(i, number)) {
            numbers.emplace(number, -1);
            target.record = -3;
        }
        result.targets_.emplace_back(i, target);
    }
    if (!ids.empty() || !numbers.empty())
        for (int i = 0; i < getblockcount(); ++i) {
            if (const auto at = ids.find(blocks_.id(i)); at != ids.end())
                at->second = i;
            if (!numbers.empty())
                if (const auto at = numbers.find(blocks_.number(i)); at != numbers.end() && at->second < 0)
                    at->second = i;
        }
    for (auto& [i, target] : result.targets_) {
        int record = -1;
        if (target.record == -2)
            record = ids[blocks_.link(i)];
        else if (int64_t number; target.record == -3 && gettargetnumber(i, number))
            record = numbers[number];
        else
            continue;
        target = record >= 0 ? Ttarget{tg_record, record} : Ttarget{tg_lost};
    }
    return result;
}

void TSpectrumFile::settargetrecord(int index, int target)
{
    if (!blocks_.validindex(index) || !namesblock(blocks_.type(index)) || !blocks_.validindex(target))
        return;
    // The first record of the target's block, walked back to only: a reader
    // hands that record itself, so a call sequence of thousands of calls of
    // its own block is not walked over once per call.
    int first = target;
    if (const int number = blocks_.number(target); number != -1)
        while (first > 0 && blocks_.number(first - 1) == number)
            --first;
    blocks_.setlink(index, blocks_.id(first));
    int64_t number;
    if (gettargetnumber(index, number) && number != blocks_.number(first))
        settargetnumber(index, blocks_.number(first));
}

void TSpectrumFile::setoutsidetarget(int index, int64_t distance)
{
    if (!blocks_.validindex(index) || !namesblock(blocks_.type(index)))
        return;
    if (distance < INT32_MIN || distance > INT32_MAX) {
        setlosttarget(index);
        return;
    }
    blocks_.setlink(index, outsidelinkof(int32_t(distance)));
    int64_t number;
    const int64_t shown = int64_t(blocks_.number(index)) + distance;
    if (gettargetnumber(index, number) && number != shown)
        settargetnumber(index, shown);
}

void TSpectrumFile::setlosttarget(int index)
{
    if (blocks_.validindex(index) && namesblock(blocks_.type(index)))
        blocks_.setlink(index, lostlink);
}

void TSpectrumFile::linktargets(int first, int last, bool within)
{
    if (blocks_.targetcount() == 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, getblockcount() - 1);
    std::unordered_map<int64_t, int> wanted;  // number -> the first record with it
    std::vector<std::pair<int, int64_t>> unlinked;
    for (int i = first; i <= last; ++i) {
        int64_t number;
        if (namesblock(blocks_.type(i)) && blocks_.link(i) == 0 && gettargetnumber(i, number)) {
            wanted.emplace(number, -1);
            unlinked.emplace_back(i, number);
        }
    }
    if (wanted.empty())
        return;
    const int from = within ? first : 0;
    const int to = within ? last : getblockcount() - 1;
    for (int i = from; i <= to; ++i)
        if (const auto at = wanted.find(blocks_.number(i)); at != wanted.end() && at->second < 0)
            at->second = i;
    for (const auto& [i, number] : unlinked) {
        const int at = wanted[number];
        blocks_.setlink(i, at >= 0 ? blocks_.id(at) : lostlink);
    }
}

void TSpectrumFile::losetargets(int first, int last)
{
    if (blocks_.targetcount() == 0)
        return;
    for (int i = std::max(first, 0); i <= last && i < getblockcount(); ++i)
        if (namesblock(blocks_.type(i)) && blocks_.link(i) == 0)
            blocks_.setlink(i, lostlink);
}

void TSpectrumFile::synctargets()
{
    if (syncingtargets_ || blocks_.linkcount() == 0 || blocks_.layoutchanges() == syncedlayout_)
        return;
    syncingtargets_ = true;
    std::unordered_map<uint64_t, int> wanted;  // identity -> its record now
    for (int i = 0; i < getblockcount(); ++i)
        if (const uint64_t link = blocks_.link(i);
            link != 0 && link != lostlink && !TSpectrumBlockList::isoutsidelink(link))
            wanted.emplace(link, -1);
    for (int i = 0; i < getblockcount() && !wanted.empty(); ++i)
        if (const auto at = wanted.find(blocks_.id(i)); at != wanted.end())
            at->second = i;
    for (int i = 0; i < getblockcount(); ++i) {
        const uint64_t link = blocks_.link(i);
        if (link == 0 || link == lostlink || !namesblock(blocks_.type(i)))
            continue;
        int64_t shown;
        if (TSpectrumBlockList::isoutsidelink(link)) {
            shown = int64_t(blocks_.number(i)) + distanceof(link);
        } else if (const int at = wanted[link]; at >= 0) {
            shown = blocks_.number(at);
        } else {
            continue;
        }
        int64_t number;
        if (gettargetnumber(i, number) && number != shown)
            settargetnumber(i, shown);
    }
    syncedlayout_ = blocks_.layoutchanges();
    syncingtargets_ = false;
}

std::vector<int> TSpectrumFile::losttargets() const
{
    std::vector<int> lost;
    const Ttargets all = targets();
    for (const auto& [i, target] : all.all())
        if (target.kind == tg_lost)
            lost.push_back(i);
    return lost;
}

void TSpectrumFile::relinkcopies(const TSpectrumFile& source, const std::vector<int>& sourceindices, int first)
{
    if (&source == this || source.blocks_.linkcount() == 0)
        return;
    std::unordered_map<uint64_t, uint64_t> copies;
    for (size_t k = 0; k < sourceindices.size(); ++k)
        copies.emplace(source.blocks_.id(sourceindices[k]), blocks_.id(first + int(k)));
    const int last = first + int(sourceindices.size()) - 1;
    for (int i = std::max(first, 0); i <= last && i < getblockcount(); ++i)
        if (const auto at = copies.find(blocks_.link(i)); at != copies.end())
            blocks_.setlink(i, at->second);
    // The copies' texts hold the numbers of the source until they are given
    // their own, now unless a change under way ends later.
    if (updatecount_ == 0)
        synctargets();
}

TSpectrumFile::Ttargetlinks TSpectrumFile::gettargetlinks(int first, int last) const
{
    Ttargetlinks links;
    for (int i = std::max(first, 0); i <= last && i < getblockcount(); ++i) {
        int64_t number;
        links.emplace_back(gettargetnumber(i, number) ? number : INT64_MIN, blocks_.link(i));
    }
    return links;
}

void TSpectrumFile::keeptargetlinks(int at, const Ttargetlinks& links)
{
    for (size_t k = 0; k < links.size(); ++k) {
        const int i = at + int(k);
        int64_t number;
        if (links[k].first != INT64_MIN && links[k].second != 0 && gettargetnumber(i, number) &&
            number == links[k].first)
            blocks_.setlink(i, links[k].second);
    }
}

std::string TSpectrumFile::losttargetsmessage() const
{
    const std::vector<int> lost = losttargets();
    if (lost.empty())
        return {};
    std::string text = "These jumps, calls or selections lead to a block that is no longer in the document "
                       "(deleted, or left behind when they were copied):";
    constexpr size_t shown = 10;
    int previous = -1;
    size_t named = 0;
    for (int index : lost) {
        const int number = getblocknumber(index);
        if (number == previous)
            continue;  // a call sequence or selection is one block
        previous = number;
        if (++named > shown) {
            text += "\n...";
            break;
        }
        text += "\nblock " + getblocknumbertext(index);
    }
    text += "\nGive each one a block to lead to (Edit) or delete it, and save again.";
    return text;
}
