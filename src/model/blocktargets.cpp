// Records that name a block: a TZX jump, call or selection leads to a block of
// the document by its number. The number is what the record's text shows and
// what the writers count distances from, but a number names another block as
// soon as anything before it is inserted, deleted or moved. So a record also
// holds the identity of the record it leads to (the first of that block), and
// after every change its text is given that record's number again; a record
// whose block was deleted keeps its last number and is refused by the writers
// that play it, never sent to whatever block has that number now.
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include "common/utility.h"

#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

// The link of a record whose block is not in the document: no record has
// this identity.
constexpr uint64_t lostlink = std::numeric_limits<uint64_t>::max();

std::string numbertext(int64_t value)
{
    char text[24];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, result.ptr);
}

}  // namespace

bool TSpectrumFile::namesblock(int type)
{
    return type == tzxjumpblock || type == tzxcallblock || type == tzxselectionblock;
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
    ::setfield(params, jmf_target, templatevalueseparator, numbertext(number));
    std::string filled;
    if (!filltemplate(getblockdescription(type), params, filled))
        return false;
    std::string text(blocks_.record(index));
    ::setfield(text, brf_name, blockrecordseparator, ::getfield(filled, 1, '\0'));
    ::setfield(text, brf_info, blockrecordseparator, ::getfield(filled, 2, '\0'));
    blocks_.setrecord(index, text);
    return true;
}

void TSpectrumFile::linktargets(int first, int last, bool within)
{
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
    for (const auto& [i, number] : unlinked)
        if (const int at = wanted[number]; at >= 0)
            blocks_.setlink(i, blocks_.id(at));
}

void TSpectrumFile::losetargets(int first, int last)
{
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
        if (const uint64_t link = blocks_.link(i); link != 0 && link != lostlink)
            wanted.emplace(link, -1);
    for (int i = 0; i < getblockcount() && !wanted.empty(); ++i)
        if (const auto at = wanted.find(blocks_.id(i)); at != wanted.end())
            at->second = i;
    for (int i = 0; i < getblockcount(); ++i) {
        const uint64_t link = blocks_.link(i);
        if (link == 0 || link == lostlink)
            continue;
        const int at = wanted[link];
        int64_t number;
        if (at >= 0 && gettargetnumber(i, number) && number != blocks_.number(at))
            settargetnumber(i, blocks_.number(at));
    }
    syncedlayout_ = blocks_.layoutchanges();
    syncingtargets_ = false;
}

std::vector<int> TSpectrumFile::losttargets() const
{
    std::vector<int> lost;
    if (blocks_.linkcount() == 0)
        return lost;
    std::unordered_set<uint64_t> ids;
    for (int i = 0; i < getblockcount(); ++i)
        ids.insert(blocks_.id(i));
    for (int i = 0; i < getblockcount(); ++i)
        if (const uint64_t link = blocks_.link(i); link != 0 && !ids.contains(link))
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
