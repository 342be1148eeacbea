// The Spectrum file document: its block list, the one builder of records, the
// numbering rule of block groups, the field accessors and the update lock.
#include "model/spectrumfile.h"

#include "common/crc32.h"
#include "common/largepages.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/disks/commondisk.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace {

const std::string emptytext;

// Identities of block-list entries: one counter for the whole run, so that
// no two entries of any two lists share one.
uint64_t newentryid()
{
    static uint64_t last = 0;
    return ++last;
}

std::string inttotext(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%4.4d": at least four digits with leading zeros, the sign in front.
std::string fourdigits(int value)
{
    std::string text;
    formattemplate("%4.4d", {int64_t(value)}, text);
    return text;
}

std::string crctext(uint32_t crc)
{
    return inttohex(crc, 8);
}

// The length to use with a buffer: the given one cut to the buffer's size.
int32_t clampedlength(const std::string* data, int32_t length)
{
    if (data && length > 0 && uint64_t(length) > data->size())
        return int32_t(std::min<uint64_t>(data->size(), INT32_MAX));
    return length;
}

}  // namespace

// ---------------------------------------------------------------- block list

TSpectrumBlockList::Ttext::Ttext(Ttext&& other) noexcept : size_(other.size_)
{
    std::memcpy(store_, other.store_, sizeof store_);
    other.size_ = 0;
}

TSpectrumBlockList::Ttext& TSpectrumBlockList::Ttext::operator=(const Ttext& other)
{
    if (this != &other)
        assign(other.view());
    return *this;
}

TSpectrumBlockList::Ttext& TSpectrumBlockList::Ttext::operator=(Ttext&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(store_, other.store_, sizeof store_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

char* TSpectrumBlockList::Ttext::outsidebytes() const
{
    char* bytes;
    std::memcpy(&bytes, store_, sizeof bytes);
    return bytes;
}

std::string_view TSpectrumBlockList::Ttext::view() const
{
    return {outside() ? outsidebytes() : store_, size_};
}

void TSpectrumBlockList::Ttext::release()
{
    if (outside()) {
        const std::unique_ptr<char[]> owned(outsidebytes());
    }
    size_ = 0;
}

void TSpectrumBlockList::Ttext::assign(std::string_view text)
{
    // No record comes near a 32-bit count of bytes; a text past it is cut.
    const size_t size = std::min<size_t>(text.size(), UINT32_MAX);
    if (size <= inlinetextsize) {
        // The text may be a part of this one: moved within the object, or
        // copied aside before the buffer it stands in goes.
        if (outside()) {
            char bytes[inlinetextsize];
            std::memcpy(bytes, text.data(), size);
            release();
            std::memcpy(store_, bytes, size);
        } else if (size > 0) {
            std::memmove(store_, text.data(), size);
        }
        size_ = uint32_t(size);
        return;
    }
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(bytes.get(), text.data(), size);
    release();
    char* const owned = bytes.release();
    std::memcpy(store_, &owned, sizeof owned);
    size_ = uint32_t(size);
}

std::string_view TSpectrumBlockList::record(int index) const
{
    ++visits_;
    if (!validindex(index))
        return {};
    const Tentry& entry = entries_[size_t(index)];
    fillcrc(entry);
    return entry.text.view();
}

void TSpectrumBlockList::fillcrc(const Tentry& entry)
{
    if (!entry.crcpending)
        return;
    entry.crcpending = false;
    // Field 9 is empty: the digits go in before the separator that ends it,
    // and the separators after them move on by as many.
    constexpr size_t digits = 8;
    const std::string_view text = entry.text.view();
    const size_t at = entry.separators[brf_crc - 1];
    const int64_t length = entrylength(entry);
    const uint32_t crc = calculatecrc32(entry.data.data(), length);
    char made[unlocated + digits];
    std::memcpy(made, text.data(), at);
    for (size_t k = 0; k < digits; ++k)
        made[at + k] = hexdigitchars[(crc >> (28 - 4 * k)) & 15];
    std::memcpy(made + at + digits, text.data() + at, text.size() - at);
    entry.text.assign(std::string_view(made, text.size() + digits));
    for (size_t s = brf_crc - 1; s < entry.separators.size(); ++s)
        if (entry.separators[s] != noseparator)
            entry.separators[s] = uint8_t(entry.separators[s] + digits);
}

std::string_view TSpectrumBlockList::field(int index, int n) const
{
    if (!validindex(index))
        return {};
    ++visits_;
    const Tentry& entry = entries_[size_t(index)];
    if (n == brf_crc)
        fillcrc(entry);
    const std::string_view text = entry.text.view();
    if (!caching_ || n < 1 || n > blockrecordfieldcount || entry.separators[0] == unlocated)
        return getfieldview(text, n, blockrecordseparator);
    size_t start = 0;
    if (n > 1) {
        if (entry.separators[size_t(n - 2)] == noseparator)
            return {};
        start = size_t(entry.separators[size_t(n - 2)]) + 1;
    }
    const uint8_t end = entry.separators[size_t(n - 1)];
    return text.substr(start, (end == noseparator ? text.size() : end) - start);
}

TSpectrumBlockList::Tseparators TSpectrumBlockList::locatefields(std::string_view text)
{
    Tseparators separators;
    separators.fill(noseparator);
    if (text.size() >= unlocated) {
        separators[0] = unlocated;
        return separators;
    }
    size_t at = 0;
    for (uint8_t& separator : separators) {
        const size_t found = text.find(blockrecordseparator, at);
        if (found == std::string_view::npos)
            break;
        separator = uint8_t(found);
        at = found + 1;
    }
    return separators;
}

void TSpectrumBlockList::describe(Tentry& entry) const
{
    const std::string_view text = entry.text.view();
    entry.number = recordnumber(text);
    entry.type = texttointeger(getfieldview(text, brf_type, blockrecordseparator), 0);
    if (caching_)
        entry.separators = locatefields(text);
}

void TSpectrumBlockList::setbuffer(Tentry& entry, Tblockdata data)
{
    entry.hasdata = data.has_value();
    if (data)
        entry.data = std::move(*data);
    else
        std::string().swap(entry.data);
}

const std::string* TSpectrumBlockList::data(int index) const
{
    ++visits_;
    if (!validindex(index) || !entries_[size_t(index)].hasdata)
        return nullptr;
    return &entries_[size_t(index)].data;
}

void TSpectrumBlockList::setrecord(int index, std::string_view text)
{
    if (!validindex(index))
        return;
    ++visits_;
    Tentry& entry = entries_[size_t(index)];
    const int old = entry.number;
    const int oldtype = entry.type;
    entry.text.assign(text);
    entry.crcpending = false;
    describe(entry);
    targetcount_ += (isblocktargettype(entry.type) ? 1 : 0) - (isblocktargettype(oldtype) ? 1 : 0);
    if (entry.number != old)
        ++layoutchanges_;
    if (caching_ && entry.number != old) {
        countnumber(old, -1);
        countnumber(entry.number, 1);
    }
    changedfrom(index);
}

void TSpectrumBlockList::setdata(int index, Tblockdata data)
{
    if (!validindex(index))
        return;
    ++visits_;
    // A CRC left for later is the old buffer's.
    fillcrc(entries_[size_t(index)]);
    setbuffer(entries_[size_t(index)], std::move(data));
    // The buffer's size bounds the record's length.
    changedfrom(index);
}

void TSpectrumBlockList::reserve(size_t count)
{
    const bool grows = count > entries_.capacity();
    entries_.reserve(count);
    // The room of a big load is faulted in by large pages as its records
    // come, not a small page each time (advice only: the room past the last
    // large page the records reach is never touched).
    if (grows)
        largepages::advise(entries_.data(), entries_.capacity() * sizeof(Tentry));
}

void TSpectrumBlockList::insert(int index, std::string_view text, Tblockdata data)
{
    insert(index, text, std::move(data), texttointeger(getfieldview(text, brf_type, blockrecordseparator), 0),
           recordnumber(text), caching_ ? locatefields(text) : Tseparators{});
}

void TSpectrumBlockList::insert(int index, std::string_view text, Tblockdata data, int type, int number,
                                const Tseparators& separators, bool crclater)
{
    ++visits_;
    if (caching_)
        countnumber(number, 1);
    targetcount_ += isblocktargettype(type) ? 1 : 0;
    auto fill = [&](Tentry& entry) {
        entry.text.assign(text);
        setbuffer(entry, std::move(data));
        entry.id = newentryid();
        entry.type = type;
        entry.number = number;
        entry.separators = separators;
        // Without caching the text is whole from the start.
        entry.crcpending = crclater;
        if (!caching_)
            fillcrc(entry);
    };
    if (!validindex(index) && entries_.size() < entries_.capacity()) {
        // Appended where the list has room: no entry moves, so the text
        // stays where it is even when it is another entry's.
        fill(entries_.emplace_back());
        return;
    }
    // Made whole before the list moves.
    Tentry entry;
    fill(entry);
    if (validindex(index)) {
        visits_ += entries_.size() - size_t(index);
        entries_.insert(entries_.begin() + index, std::move(entry));
        ++layoutchanges_;
        changedfrom(index);
    } else {
        entries_.push_back(std::move(entry));
    }
}

bool TSpectrumBlockList::insertrenumbered(int index, const TSpectrumBlockList& source, int first, int last,
                                          const std::vector<int>& numbers, const std::vector<bool>& withdata,
                                          TProgress* progress)
{
    if (!validindex(index))
        index = count();
    // Appended copies are made in place; inserted ones (and copies of the
    // list's own entries, which growing it would move) in a run of their
    // own first, which then moves in at once. Either way the entries there
    // were stay where they are until the run is whole (the room is made
    // first), as a window painting under the display reads them.
    const bool append = index == count() && &source != this;
    std::vector<Tentry> run;
    std::vector<Tentry>& target = append ? entries_ : run;
    // Room as the list grows anyway (a run of one after another must not
    // move the list every time).
    const size_t needed = target.size() + size_t(std::max(last - first + 1, 0));
    if (target.capacity() < needed)
        target.reserve(std::max(needed, 2 * target.capacity()));
    const size_t before = target.size();
    for (int i = first; i <= last && source.validindex(i); ++i) {
        const size_t k = size_t(i - first);
        // A break leaves the list as it was: the copies made so far go, and
        // nothing was counted or moved yet.
        if (progress && k % progressstep == 0) {
            progress->set(int64_t(k));
            if (progress->userbreak()) {
                target.erase(target.begin() + std::ptrdiff_t(before), target.end());
                return false;
            }
        }
        ++visits_;
        ++source.visits_;
        const Tentry& from = source.entries_[size_t(i)];
        fillcrc(from);
        const std::string number = std::to_string(k < numbers.size() ? numbers[k] : -1);
        const std::string_view old = from.text.view();
        Tentry& entry = target.emplace_back();
        // The number is field 2, between the first two separators (or the
        // first and the end): put in place of the old one, it moves the
        // separators after it by the difference, as a search would find them.
        const Tseparators& kept = from.separators;
        const bool located = source.caching_ && kept[0] != unlocated && kept[0] != noseparator;
        const size_t start = located ? size_t(kept[0]) + 1 : 0;
        const size_t end = !located                 ? 0
                           : kept[1] == noseparator ? old.size()
                                                    : size_t(kept[1]);
        const size_t size = old.size() - (end - start) + number.size();
        if (located && size < unlocated) {
            // Made on the stack: a located text is shorter than unlocated.
            char made[unlocated];
            std::memcpy(made, old.data(), start);
            std::memcpy(made + start, number.data(), number.size());
            std::memcpy(made + start + number.size(), old.data() + end, old.size() - end);
            entry.text.assign(std::string_view(made, size));
            entry.number = recordnumber(entry.text.view());
            entry.type = from.type;
            entry.separators = kept;
            for (size_t s = 1; s < entry.separators.size(); ++s)
                if (entry.separators[s] != noseparator)
                    entry.separators[s] = uint8_t(entry.separators[s] - (end - start) + number.size());
            if (!caching_)
                entry.separators = Tseparators{};
        } else {
            std::string text(old);
            ::setfield(text, brf_number, blockrecordseparator, number);
            entry.text.assign(text);
            describe(entry);
        }
        setbuffer(entry, k < withdata.size() && withdata[k] && from.hasdata ? Tblockdata(from.data) : std::nullopt);
        entry.id = newentryid();
        entry.link = from.link;
        entry.place = from.place;
    }
    // The last look at the display, with every copy made and nothing moved
    // or counted yet.
    if (progress) {
        progress->set(int64_t(target.size() - before));
        if (progress->userbreak()) {
            target.erase(target.begin() + std::ptrdiff_t(before), target.end());
            return false;
        }
    }
    if (caching_)
        for (size_t k = before; k < target.size(); ++k)
            countnumber(target[k].number, 1);
    for (size_t k = before; k < target.size(); ++k) {
        linkcount_ += target[k].link != 0 ? 1 : 0;
        targetcount_ += isblocktargettype(target[k].type) ? 1 : 0;
    }
    // The copies' texts name blocks by the numbers of the places they came
    // from, appended as well: the targets' texts take a new look.
    if (target.size() > before)
        ++layoutchanges_;
    if (!append) {
        visits_ += entries_.size() - size_t(index);
        entries_.insert(entries_.begin() + index, std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
    }
    changedfrom(index);
    return true;
}

void TSpectrumBlockList::Delete(int index)
{
    if (!validindex(index))
        return;
    // A jump to the block leads on to the record of the block after this one.
    if (linkcount_ > 0 && validindex(index + 1) && number(index + 1) == number(index))
        relink({{entries_[size_t(index)].id, entries_[size_t(index) + 1].id}});
    visits_ += entries_.size() - size_t(index);
    if (caching_)
        countnumber(entries_[size_t(index)].number, -1);
    linkcount_ -= entries_[size_t(index)].link != 0 ? 1 : 0;
    passfilestart(entries_[size_t(index)].place, size_t(index) + 1);
    targetcount_ -= isblocktargettype(entries_[size_t(index)].type) ? 1 : 0;
    entries_.erase(entries_.begin() + index);
    ++layoutchanges_;
    changedfrom(index);
}

void TSpectrumBlockList::passlinks(const std::vector<bool>& marks)
{
    if (linkcount_ == 0)
        return;
    std::unordered_map<uint64_t, uint64_t> staying;
    const auto marked = [&marks](size_t i) { return i < marks.size() && marks[i]; };
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!marked(i))
            continue;
        size_t j = i + 1;
        while (j < entries_.size() && marked(j) && number(int(j)) == number(int(i)))
            ++j;
        if (j < entries_.size() && !marked(j) && number(int(j)) == number(int(i)))
            staying.emplace(entries_[i].id, entries_[j].id);
    }
    relink(staying);
}

void TSpectrumBlockList::removemarked(const std::vector<bool>& marks)
{
    size_t kept = 0;
    size_t first = entries_.size();
    // The start of a file among the removed entries goes on to the entry
    // kept after them (the last one's: the kept entry was of its file).
    Tfileplace removed;
    for (size_t i = 0; i < entries_.size(); ++i) {
        ++visits_;
        if (i < marks.size() && marks[i]) {
            if (caching_)
                countnumber(entries_[i].number, -1);
            linkcount_ -= entries_[i].link != 0 ? 1 : 0;
            targetcount_ -= isblocktargettype(entries_[i].type) ? 1 : 0;
            first = std::min(first, i);
            if (entries_[i].place.begins != 0)
                removed = entries_[i].place;
        } else {
            if (removed.begins != 0) {
                passfilestart(removed, i);
                removed = Tfileplace{};
            }
            if (kept != i)
                entries_[kept] = std::move(entries_[i]);
            ++kept;
        }
    }
    if (kept != entries_.size())
        ++layoutchanges_;
    entries_.erase(entries_.begin() + std::ptrdiff_t(kept), entries_.end());
    changedfrom(int(first));
}

void TSpectrumBlockList::Clear()
{
    entries_.clear();
    densenumbers_.clear();
    numbers_.clear();
    linkcount_ = 0;
    targetcount_ = 0;
    ++layoutchanges_;
    changedfrom(0);
}

void TSpectrumBlockList::countnumber(int number, int delta)
{
    // The next number of a list numbered in order, as a reader makes it.
    if (delta > 0 && number >= 0 && size_t(number) == densenumbers_.size() && numbers_.empty()) {
        densenumbers_.push_back(delta);
        return;
    }
    if (number >= 0 && size_t(number) < densenumbers_.size()) {
        densenumbers_[size_t(number)] += delta;
        while (!densenumbers_.empty() && densenumbers_.back() <= 0)
            densenumbers_.pop_back();
        return;
    }
    if (delta > 0 && number >= 0 && size_t(number) <= densenumbers_.size() + 1) {
        // The next number (or the one after it): the vector grows, taking
        // over what the map held of the numbers it now covers.
        const size_t covered = densenumbers_.size();
        densenumbers_.resize(size_t(number) + 1, 0);
        for (auto at = numbers_.lower_bound(int(covered)); at != numbers_.end() && at->first <= number;) {
            densenumbers_[size_t(at->first)] += at->second;
            at = numbers_.erase(at);
        }
        densenumbers_[size_t(number)] += delta;
        return;
    }
    const auto at = numbers_.try_emplace(number, 0).first;
    at->second += delta;
    if (at->second <= 0)
        numbers_.erase(at);
}

void TSpectrumBlockList::changedfrom(int index) const
{
    reachvalid_ = std::min(reachvalid_, size_t(std::max(index, 0)));
}

void TSpectrumBlockList::setcaching(bool on)
{
    // Texts are whole without caching.
    for (const Tentry& entry : entries_)
        fillcrc(entry);
    caching_ = on;
    densenumbers_.clear();
    numbers_.clear();
    reach_.clear();
    reachvalid_ = 0;
    if (on)
        for (Tentry& entry : entries_) {
            countnumber(entry.number, 1);
            entry.separators = locatefields(entry.text.view());
        }
}

int TSpectrumBlockList::type(int index) const
{
    if (!validindex(index))
        return 0;
    ++visits_;
    const Tentry& entry = entries_[size_t(index)];
    return caching_ ? entry.type : texttointeger(getfieldview(entry.text.view(), brf_type, blockrecordseparator), 0);
}

int TSpectrumBlockList::number(int index) const
{
    if (!validindex(index))
        return -1;
    ++visits_;
    return caching_ ? entries_[size_t(index)].number : recordnumber(entries_[size_t(index)].text.view());
}

int TSpectrumBlockList::lastnumber() const
{
    if (caching_) {
        // The map's numbers lie above the vector's or below 0.
        if (!numbers_.empty() && (densenumbers_.empty() || numbers_.rbegin()->first >= 0))
            return numbers_.rbegin()->first;
        return densenumbers_.empty() ? 0 : int(densenumbers_.size()) - 1;
    }
    int last = 0;
    visits_ += entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int number = recordnumber(entries_[i].text.view());
        last = i == 0 ? number : std::max(last, number);
    }
    return last;
}

int TSpectrumBlockList::countofnumber(int number) const
{
    if (caching_) {
        if (number >= 0 && size_t(number) < densenumbers_.size())
            return densenumbers_[size_t(number)];
        const auto at = numbers_.find(number);
        return at == numbers_.end() ? 0 : at->second;
    }
    visits_ += entries_.size();
    return int(std::count_if(entries_.begin(), entries_.end(),
                             [number](const Tentry& entry) { return recordnumber(entry.text.view()) == number; }));
}

int64_t TSpectrumBlockList::entrylength(const Tentry& entry)
{
    const int32_t length = texttointeger(getfieldview(entry.text.view(), brf_length, blockrecordseparator), 0);
    return std::max(clampedlength(entry.hasdata ? &entry.data : nullptr, length), 0);
}

bool TSpectrumBlockList::reachafter(int index, int64_t& address) const
{
    if (reachvalid_ > reach_.size())
        reachvalid_ = reach_.size();
    reach_.resize(entries_.size());
    for (size_t i = reachvalid_; i <= size_t(index); ++i) {
        ++visits_;
        const Tentry& entry = entries_[i];
        const int32_t own = getrecordaddress(entry.text.view());
        int64_t reach = noreach;
        if (own != -1)
            reach = own;
        else if (i > 0 && entries_[i - 1].number == entry.number)
            reach = reach_[i - 1];
        if (reach != noreach)
            reach += entrylength(entry);
        reach_[i] = reach;
    }
    reachvalid_ = std::max(reachvalid_, size_t(index) + 1);
    address = reach_[size_t(index)];
    return address != noreach;
}

bool TSpectrumBlockList::derivedaddress(int index, int64_t& address) const
{
    address = -1;
    if (!validindex(index) || index == 0)
        return false;
    const int own = number(index);
    if (caching_)
        return number(index - 1) == own && reachafter(index - 1, address);
    int64_t sum = 0;
    for (int i = index - 1; i >= 0 && number(i) == own; --i) {
        const Tentry& entry = entries_[size_t(i)];
        sum += entrylength(entry);
        const int32_t found = getrecordaddress(entry.text.view());
        if (found != -1) {
            address = found + sum;
            return true;
        }
    }
    return false;
}

uint64_t TSpectrumBlockList::id(int index) const
{
    return validindex(index) ? entries_[size_t(index)].id : 0;
}

int TSpectrumBlockList::indexofid(uint64_t id) const
{
    if (id == 0)
        return -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        ++visits_;
        if (entries_[i].id == id)
            return int(i);
    }
    return -1;
}

uint64_t TSpectrumBlockList::newfileidentity()
{
    return newentryid();
}

void TSpectrumBlockList::setid(int index, uint64_t id)
{
    if (validindex(index) && id != 0) {
        entries_[size_t(index)].id = id;
        ++layoutchanges_;
    }
}

void TSpectrumBlockList::setids(int at, const std::vector<uint64_t>& ids)
{
    std::unordered_map<uint64_t, uint64_t> handed;
    for (size_t k = 0; k < ids.size(); ++k)
        if (validindex(at + int(k)) && ids[k] != 0) {
            handed[entries_[size_t(at) + k].id] = ids[k];
            setid(at + int(k), ids[k]);
        }
    relink(handed);
}

uint64_t TSpectrumBlockList::link(int index) const
{
    return validindex(index) ? entries_[size_t(index)].link : 0;
}

void TSpectrumBlockList::setlink(int index, uint64_t id)
{
    if (!validindex(index))
        return;
    uint64_t& link = entries_[size_t(index)].link;
    if (link == id)
        return;
    linkcount_ += (id != 0 ? 1 : 0) - (link != 0 ? 1 : 0);
    link = id;
    ++layoutchanges_;
}

void TSpectrumBlockList::relink(const std::unordered_map<uint64_t, uint64_t>& ids)
{
    if (ids.empty() || linkcount_ == 0)
        return;
    for (Tentry& entry : entries_) {
        ++visits_;
        if (entry.link == 0)
            continue;
        if (const auto at = ids.find(entry.link); at != ids.end()) {
            entry.link = at->second;
            ++layoutchanges_;
        }
    }
}

// ---------------------------------------------------------------- free routines

int recordnumber(std::string_view record)
{
    // The plain form this program writes is read directly; anything else
    // goes through the general conversion.
    const size_t start = record.find('\0');
    if (start == std::string_view::npos)
        return -1;
    const size_t end = std::min(record.find('\0', start + 1), record.size());
    const std::string_view field = record.substr(start + 1, end - start - 1);
    if (!field.empty() && field.size() <= 9 && field[0] != '0') {
        int value = 0;
        bool plain = true;
        for (char c : field) {
            if (c < '0' || c > '9') {
                plain = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (plain)
            return value;
    }
    return texttointeger(field, -1);
}

void setrecordcrc(std::string& record, const std::string* data, int32_t length)
{
    length = clampedlength(data, length);
    std::string crc;
    if (data && length > 0)
        crc = crctext(calculatecrc32(data->data(), length));
    ::setfield(record, brf_crc, blockrecordseparator, crc);
}

bool parseblockrecord(std::string_view record, int& type, std::string& params)
{
    params.clear();
    type = texttointeger(getfieldview(record, brf_type, blockrecordseparator), 0);
    if (!isvalidblocktype(type))
        return false;
    std::string text(getfieldview(record, brf_name, blockrecordseparator));
    const std::string_view info = getfieldview(record, brf_info, blockrecordseparator);
    const std::string_view templ = getblockdescription(type);
    // A template with an information part keeps the separator even when the
    // information text is empty (a last "%s" of no characters).
    if (!info.empty() || templ.find('\0') != std::string_view::npos) {
        text.push_back('\0');
        text.append(info);
    }
    return parsetemplate(templ, text, params);
}

int32_t parsepause(std::string_view text)
{
    // A record without a pause, and the plain form this program writes,
    // digits alone, are read directly.
    if (text.empty())
        return -1;
    if (text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int32_t value = 0;
        for (char c : text)
            value = value * 10 + (c - '0');
        return value;
    }
    std::string value;
    parsetemplate("%d ms", text, value);
    return texttointeger(value, -1);
}

int32_t getrecordaddress(std::string_view record)
{
    return texttointeger(getfieldview(record, brf_address, blockrecordseparator), -1);
}

void sanitizetext(std::string& text)
{
    for (char& c : text)
        if (uint8_t(c) < 32 && c != '\r')
            c = '?';
}

// ---------------------------------------------------------------- document

TSpectrumFile::TSpectrumFile() = default;

TSpectrumFile::~TSpectrumFile() = default;

void TSpectrumFile::syncview()
{
    if (listview_)
        listview_->setitemcount(blocks_.count());
}

void TSpectrumFile::setmodified(bool value)
{
    modified_ = value;
    if (updatecount_ == 0) {
        synctargets();
        // An unlocked change: the view follows at once.
        if (listview_) {
            syncview();
            listview_->refresh();
        }
        if (OnModified)
            OnModified(*this);
    }
}

void TSpectrumFile::beginupdate()
{
    if (listview_) {
        if (updatecount_ == 0)
            listview_->beginupdate();
        syncview();
    }
    ++updatecount_;
}

void TSpectrumFile::endupdate()
{
    if (updatecount_ <= 0)  // an unbalanced call must not drive the depth negative
        return;
    --updatecount_;
    if (updatecount_ == 0)
        synctargets();
    if (listview_) {
        syncview();
        if (updatecount_ == 0) {
            listview_->endupdate();
            listview_->refresh();
        }
    }
}

void TSpectrumFile::setlistview(TSpectrumFileView* view)
{
    if (view == listview_)
        return;
    listview_ = view;
    if (listview_) {
        listview_->setsmallimages(&blkimages_);
        syncview();
    }
}

void TSpectrumFile::seticonscaling(Ticonscaling scaling)
{
    blkimages_.seticonscaling(scaling);
    if (listview_)
        listview_->refresh();
}

void TSpectrumFile::setdiskimage(std::unique_ptr<Tcommondiskimage> image)
{
    diskimage_ = std::move(image);
}

void TSpectrumFile::freediskimage()
{
    diskimage_.reset();
}

void TSpectrumFile::clear()
{
    beginupdate();
    freediskimage();
    blocks_.Clear();
    // No row is left to be selected: records added later start unselected.
    selection_.resize(0);
    endupdate();
    setmodified(true);
}

std::string TSpectrumFile::getblockrecord(int index) const
{
    return std::string(blocks_.record(index));
}

std::string TSpectrumFile::getfield(int index, int field) const
{
    return std::string(fieldview(index, field));
}

std::string_view TSpectrumFile::fieldview(int index, int field) const
{
    return blocks_.field(index, field);
}

void TSpectrumFile::setfield(int index, int field, std::string_view value)
{
    if (!blocks_.validindex(index))
        return;
    std::string text(blocks_.record(index));
    ::setfield(text, field, blockrecordseparator, value);
    blocks_.setrecord(index, text);
}

// ---------------------------------------------------------------- adding

namespace {

std::span<const Ttemplatevalue> valuesof(std::initializer_list<Ttemplatevalue> list)
{
    return {list.begin(), list.size()};
}

}  // namespace

int TSpectrumFile::insertblockrecord(int index, int type, std::span<const Ttemplatevalue> params,
                                     int32_t pause, Tblockdata data, int32_t length, bool join,
                                     const uint32_t* knowncrc)
{
    // Texts with control characters are made safe in a copy; most have none.
    auto unsafe = [](const Ttemplatevalue& value) {
        const std::string* text = std::get_if<std::string>(&value);
        return text && std::any_of(text->begin(), text->end(), [](char c) { return uint8_t(c) < 32 && c != '\r'; });
    };
    Ttemplatevalues sanitized;
    std::span<const Ttemplatevalue> values = params;
    if (std::any_of(params.begin(), params.end(), unsafe)) {
        sanitized.assign(params.begin(), params.end());
        for (Ttemplatevalue& value : sanitized)
            if (std::string* text = std::get_if<std::string>(&value))
                sanitizetext(*text);
        values = sanitized;
    }

    int number;
    if (blocks_.validindex(index)) {
        number = getblocknumber(index) - (join ? 1 : 0);
        int first, last;
        const bool ingroup = getblockgroup(index, first, last);
        if (!ingroup || first == index)
            renumber(index, 1);
    } else {
        index = -1;
        number = nextblocknumber() - (join ? 1 : 0);
    }

    const std::string* buffer = data ? &*data : nullptr;
    length = clampedlength(buffer, length);

    // The record's text made on the stack, where nearly every one fits, or
    // else in a buffer kept from record to record: the numbers written
    // straight into it, the description formatted in place; then copied
    // into its entry. Where its separators stand is noted as they are
    // written.
    char head[32];
    char* h = writedecimal(head, type);
    const size_t typesize = size_t(h - head);
    *h++ = '\0';
    h = writedecimal(h, number);
    *h++ = '\0';
    const size_t headsize = size_t(h - head);
    // The NUL after the name and the fields after the information.
    constexpr size_t tailsize = 48;
    char room[256];
    char* text = room;
    size_t described = writedescription(type, values, room + headsize, sizeof room - headsize - tailsize);
    if (described == nodescription) {
        std::string& made = recordtext_;
        made.assign(head, headsize);
        // Values that do not fit the template: the record is still built
        // whole, showing the template's name part as it stands.
        if (!appenddescription(type, values, made))
            made.append(gettemplatenamepart(isvalidblocktype(type) ? getblockdescription(type) : ""));
        described = made.size() - headsize;
        made.append(tailsize, '\0');
        text = made.data();
    }
    std::memcpy(text, head, headsize);
    TSpectrumBlockList::Tseparators separators;
    separators.fill(TSpectrumBlockList::noseparator);
    auto at = [text](const char* p) { return uint8_t(std::min<size_t>(size_t(p - text), 0xFF)); };
    separators[0] = uint8_t(typesize);
    separators[1] = uint8_t(headsize - 1);
    // The name, and the information part up to any further NUL.
    char* p = text + headsize;
    char* end = p + described;
    if (char* nul = static_cast<char*>(std::memchr(p, '\0', described))) {
        separators[2] = at(nul);
        if (char* infoend = static_cast<char*>(std::memchr(nul + 1, '\0', size_t(end - nul - 1))))
            end = infoend;
    } else {
        separators[2] = at(end);
        *end++ = '\0';
    }
    p = end;
    size_t separator = 3;
    auto separate = [&] {
        separators[separator++] = at(p);
        *p++ = '\0';
    };
    separate();
    if (length >= 0)
        p = writedecimal(p, length);
    // Address, skip and expand stay empty.
    for (int k = 0; k < 4; ++k)
        separate();
    // The CRC is left to the list to work out when it is read, where the
    // list keeps the text located with room for it (the pause after it has
    // at most 11 characters).
    const bool located = isvalidblocktype(type) && number >= 0 && number <= 999999999;
    const bool known = knowncrc && blocks_.caching();
    const bool crclater = !known && located && blocks_.caching() && buffer && length > 0 &&
                          size_t(p - text) + 8 + 1 + 11 < TSpectrumBlockList::unlocated;
    if (buffer && length > 0 && !crclater) {
        const uint32_t crc = known ? *knowncrc : calculatecrc32(buffer->data(), length);
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = hexdigitchars[(crc >> shift) & 15];
    }
    separate();
    if (pause >= 0)
        p = writedecimal(p, pause);
    const std::string_view record(text, size_t(p - text));

    // The type and number as the list reads them back: plain digits.
    if (located && record.size() < TSpectrumBlockList::unlocated)
        blocks_.insert(index, record, std::move(data), type, number, separators, crclater);
    else
        blocks_.insert(index, record, std::move(data));
    setmodified(true);
    return number;
}

int TSpectrumFile::addblock(int type, Tblockdata data, int32_t length, int32_t pause, bool join)
{
    return insertblockrecord(-1, type, {}, pause, std::move(data), length, join);
}

int TSpectrumFile::addblockcrc(int type, Tblockdata data, int32_t length, int32_t pause, bool join, uint32_t crc)
{
    return insertblockrecord(-1, type, {}, pause, std::move(data), length, join, &crc);
}

bool TSpectrumFile::getblockcrc(int index, uint32_t& crc) const
{
    const std::string_view text = blocks_.field(index, brf_crc);
    crc = 0;
    if (text.size() != 8)
        return false;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        crc = crc << 4 | uint32_t(digit);
    }
    return true;
}

int TSpectrumFile::addblockparams(int type, const Ttemplatevalues& params, Tblockdata data,
                                  int32_t length, int32_t pause, bool join)
{
    return insertblockrecord(-1, type, params, pause, std::move(data), length, join);
}

int TSpectrumFile::addblockparams(int type, std::initializer_list<Ttemplatevalue> params, Tblockdata data,
                                  int32_t length, int32_t pause, bool join)
{
    return insertblockrecord(-1, type, valuesof(params), pause, std::move(data), length, join);
}

int TSpectrumFile::addinfoblock(int type, const Ttemplatevalues& params, bool join)
{
    return insertblockrecord(-1, type, params, -1, std::nullopt, -1, join);
}

int TSpectrumFile::addinfoblock(int type, std::initializer_list<Ttemplatevalue> params, bool join)
{
    return insertblockrecord(-1, type, valuesof(params), -1, std::nullopt, -1, join);
}

int TSpectrumFile::addinfoblockpause(int type, const Ttemplatevalues& params, int32_t pause,
                                     bool join)
{
    return insertblockrecord(-1, type, params, pause, std::nullopt, -1, join);
}

int TSpectrumFile::addinfoblockpause(int type, std::initializer_list<Ttemplatevalue> params, int32_t pause,
                                     bool join)
{
    return insertblockrecord(-1, type, valuesof(params), pause, std::nullopt, -1, join);
}

int TSpectrumFile::addemptyblock(int type, bool join)
{
    return insertblockrecord(-1, type, {}, -1, std::nullopt, -1, join);
}

int TSpectrumFile::insertblock(int index, int type, Tblockdata data, int32_t length, int32_t pause)
{
    return insertblockrecord(index, type, {}, pause, std::move(data), length, false);
}

int TSpectrumFile::insertblockparams(int index, int type, const Ttemplatevalues& params,
                                     Tblockdata data, int32_t length, int32_t pause)
{
    return insertblockrecord(index, type, params, pause, std::move(data), length, false);
}

int TSpectrumFile::insertblockparams(int index, int type, std::initializer_list<Ttemplatevalue> params,
                                     Tblockdata data, int32_t length, int32_t pause)
{
    return insertblockrecord(index, type, valuesof(params), pause, std::move(data), length, false);
}

// ---------------------------------------------------------------- deleting and replacing

void TSpectrumFile::deleteblock(int index)
{
    if (!blocks_.validindex(index))
        return;
    beginupdate();
    if (blocks_.countofnumber(getblocknumber(index)) == 1)
        renumber(index, -1);
    blocks_.Delete(index);
    endupdate();
    setmodified(true);
}

void TSpectrumFile::deleteblocksof(const Tblockarray& types)
{
    beginupdate();
    for (int i = 0; i < blocks_.count();) {
        if (isblocktypein(uint16_t(getblocktype(i)), types))
            deleteblock(i);
        else
            ++i;
    }
    endupdate();
    setmodified(true);
}

bool TSpectrumFile::replaceblock(int index, std::string_view record, Tblockdata data)
{
    if (!blocks_.validindex(index))
        return false;
    if (getfieldcount(record, blockrecordseparator) != blockrecordfieldcount)
        return false;
    const std::string typetext = ::getfield(record, brf_type, blockrecordseparator);
    const int type = texttointeger(typetext, -1);
    if (!isvalidblocktype(type))
        return false;
    std::string text(record);
    ::setfield(text, brf_number, blockrecordseparator, fourdigits(getblocknumber(index)));
    // Control characters in the texts would be taken for value separators.
    for (int field : {int(brf_name), int(brf_info)}) {
        std::string value = ::getfield(text, field, blockrecordseparator);
        sanitizetext(value);
        ::setfield(text, field, blockrecordseparator, value);
    }
    // The buffer is what counts: the length and CRC of the record that
    // arrived are made to match it.
    const std::string* buffer = data ? &*data : nullptr;
    const int32_t length = buffer ? int32_t(std::min<size_t>(buffer->size(), INT32_MAX)) : -1;
    ::setfield(text, brf_length, blockrecordseparator, length >= 0 ? inttotext(length) : "");
    setrecordcrc(text, buffer, length);
    blocks_.setrecord(index, std::move(text));
    blocks_.setdata(index, std::move(data));
    // A jump given again (or a record that became one) leads where its
    // number says now, and follows that record from here on.
    blocks_.setlink(index, 0);
    linktargets(index, index);
    setmodified(true);
    return true;
}

void TSpectrumFile::setblockdata(int index, int32_t length, Tblockdata data)
{
    if (!blocks_.validindex(index))
        return;
    blocks_.setdata(index, std::move(data));
    const std::string* buffer = blocks_.data(index);
    length = clampedlength(buffer, length);
    std::string text(blocks_.record(index));
    ::setfield(text, brf_length, blockrecordseparator, inttotext(length));
    setrecordcrc(text, buffer, length);
    blocks_.setrecord(index, text);
    setmodified(true);
}

void TSpectrumFile::setblockdatapointer(int index, Tblockdata data)
{
    if (!blocks_.validindex(index))
        return;
    blocks_.setdata(index, std::move(data));
    setmodified(true);
}

void TSpectrumFile::updateblockcrc(int index)
{
    if (!blocks_.validindex(index))
        return;
    std::string text(blocks_.record(index));
    setrecordcrc(text, blocks_.data(index),
                 texttointeger(getfieldview(text, brf_length, blockrecordseparator), -1));
    blocks_.setrecord(index, text);
    setmodified(true);
}

// ---------------------------------------------------------------- reading

bool TSpectrumFile::getblock(int index, int& type, std::string& params, const std::string*& data,
                             int32_t& length, int32_t& pause, int32_t defaultlength) const
{
    data = nullptr;
    if (!blocks_.validindex(index))
        return false;
    const std::string_view record = blocks_.record(index);
    if (!parseblockrecord(record, type, params))
        return false;
    data = blocks_.data(index);
    length = clampedlength(data, texttointeger(getfieldview(record, brf_length, blockrecordseparator),
                                               defaultlength));
    pause = parsepause(getfieldview(record, brf_pause, blockrecordseparator));
    return true;
}

bool TSpectrumFile::getblockparams(int index, int& type, std::string& params) const
{
    if (!blocks_.validindex(index))
        return false;
    return parseblockrecord(blocks_.record(index), type, params);
}

bool TSpectrumFile::getblockpauseparams(int index, int& type, std::string& params,
                                        int32_t& pause) const
{
    if (!blocks_.validindex(index))
        return false;
    pause = parsepause(fieldview(index, brf_pause));
    return parseblockrecord(blocks_.record(index), type, params);
}

bool TSpectrumFile::getparams(int index, std::string& params) const
{
    int type;
    return getblockparams(index, type, params);
}

bool TSpectrumFile::readblocktype(int index, int& type) const
{
    if (!blocks_.validindex(index))
        return false;
    type = getblocktype(index);
    return true;
}

int64_t TSpectrumFile::writeblockdata(int index, int& type, std::string& params, int32_t& pause,
                                      TMemoryStream& stream) const
{
    const std::string* data = nullptr;
    int32_t length = 0;
    if (!getblock(index, type, params, data, length, pause, 0) || !data || length <= 0)
        return 0;
    stream.write(data->data(), size_t(length));
    return length;
}

bool TSpectrumFile::getulapluspalette(int index, std::array<uint8_t, 64>& palette) const
{
    const std::string* data = blocks_.data(index);
    if (getblocktype(index) != ulapluspalette || !data || data->size() != 64)
        return false;
    std::copy(data->begin(), data->end(), palette.begin());
    return true;
}

// ---------------------------------------------------------------- single fields

int TSpectrumFile::getblocktype(int index) const
{
    return blocks_.type(index);
}

void TSpectrumFile::setblocktype(int index, int type)
{
    if (!blocks_.validindex(index))
        return;
    setfield(index, brf_type, inttotext(type));
    setmodified(true);
}

int TSpectrumFile::getblocknumber(int index) const
{
    return blocks_.number(index);
}

void TSpectrumFile::setblocknumber(int index, int number)
{
    if (!blocks_.validindex(index))
        return;
    setfield(index, brf_number, inttotext(number));
    setmodified(true);
}

std::string TSpectrumFile::getblocknumbertext(int index) const
{
    if (!blocks_.validindex(index))
        return {};
    return fourdigits(getblocknumber(index));
}

std::string TSpectrumFile::getblocklabel(int index) const
{
    return "[" + getblocknumbertext(index) + "] " + trim(getblockname(index));
}

std::string namedrecordlines(const TSpectrumFile& file, const std::vector<int>& records, size_t shown)
{
    std::string lines;
    for (size_t k = 0; k < records.size() && k < shown; ++k)
        lines += "\r\n" + file.getblocklabel(records[k]);
    lines += morerecordsline(records.size(), shown);
    return lines;
}

std::string morerecordsline(size_t count, size_t shown)
{
    return count > shown ? "\r\n... and " + std::to_string(count - shown) + " more" : std::string();
}

std::string TSpectrumFile::getblockname(int index) const
{
    return getfield(index, brf_name);
}

void TSpectrumFile::setblockname(int index, std::string_view name)
{
    if (!blocks_.validindex(index))
        return;
    std::string text(name);
    sanitizetext(text);
    setfield(index, brf_name, text);
    setmodified(true);
}

std::string TSpectrumFile::getblockinfo(int index) const
{
    return getfield(index, brf_info);
}

void TSpectrumFile::setblockinfo(int index, std::string_view info)
{
    if (!blocks_.validindex(index))
        return;
    std::string text(info);
    sanitizetext(text);
    setfield(index, brf_info, text);
    setmodified(true);
}

void TSpectrumFile::resetblockname(int index)
{
    const int type = getblocktype(index);
    if (!blocks_.validindex(index) || type == noblock || !isvalidblocktype(type))
        return;
    setfield(index, brf_name, gettemplatenamepart(getblockdescription(type)));
    setmodified(true);
}

int32_t TSpectrumFile::getblocklength(int index) const
{
    return clampedlength(blocks_.data(index), texttointeger(fieldview(index, brf_length), 0));
}

int32_t TSpectrumFile::getblockaddress(int index, bool derive) const
{
    if (!blocks_.validindex(index))
        return -1;
    const int32_t own = texttointeger(fieldview(index, brf_address), -1);
    if (own != -1 || !derive)
        return own;
    int64_t address;
    if (!blocks_.derivedaddress(index, address))
        return -1;
    return int32_t(std::clamp<int64_t>(address, INT32_MIN, INT32_MAX));
}

void TSpectrumFile::setblockaddress(int index, int32_t address)
{
    if (!blocks_.validindex(index))
        return;
    setfield(index, brf_address, address < 0 ? std::string() : inttotext(address));
    setmodified(true);
}

int32_t TSpectrumFile::getblockskip(int index) const
{
    return texttointeger(fieldview(index, brf_skip), 0);
}

void TSpectrumFile::setblockskip(int index, int32_t skip)
{
    if (!blocks_.validindex(index))
        return;
    setfield(index, brf_skip, skip == 0 ? std::string() : inttotext(skip));
    setmodified(true);
}

int32_t TSpectrumFile::getblockexpand(int index) const
{
    return texttointeger(fieldview(index, brf_expand), -1);
}

void TSpectrumFile::setblockexpand(int index, int32_t expand)
{
    if (!blocks_.validindex(index))
        return;
    setfield(index, brf_expand, expand < 0 ? std::string() : inttotext(expand));
    setmodified(true);
}

std::string TSpectrumFile::getpause(int index) const
{
    return getfield(index, brf_pause);
}

void TSpectrumFile::setpause(int index, std::string_view pause)
{
    if (!blocks_.validindex(index))
        return;
    std::string text(pause);
    // A NUL would split the record into an eleventh field.
    std::replace(text.begin(), text.end(), '\0', '?');
    setfield(index, brf_pause, text);
    setmodified(true);
}

const std::string* TSpectrumFile::getblockdata(int index) const
{
    return blocks_.data(index);
}

std::string TSpectrumFile::getblockdatastring(int index) const
{
    const std::string* data = blocks_.data(index);
    const int32_t length = texttointeger(fieldview(index, brf_length), 0);
    if (!data || length < 0)
        return {};
    return data->substr(0, size_t(length));
}

void TSpectrumFile::setgroupaddress(int number, int32_t address)
{
    const int index = findblocknumber(number);
    if (index >= 0)
        setblockaddress(index, address);
}

// ---------------------------------------------------------------- numbering

int TSpectrumFile::lastblocknumber() const
{
    return blocks_.lastnumber();
}

int TSpectrumFile::findblocknumber(int number) const
{
    for (int i = 0; i < blocks_.count(); ++i)
        if (getblocknumber(i) == number)
            return i;
    return -1;
}

bool TSpectrumFile::getblockgroup(int index, int& first, int& last) const
{
    first = last = index;
    if (!blocks_.validindex(index))
        return false;
    const int number = getblocknumber(index);
    if (number == -1)
        return false;
    while (first > 0 && getblocknumber(first - 1) == number)
        --first;
    while (last + 1 < blocks_.count() && getblocknumber(last + 1) == number)
        ++last;
    return last > first;
}

void TSpectrumFile::renumber(int index, int delta)
{
    for (int i = std::max(index, 0); i < blocks_.count(); ++i)
        setfield(i, brf_number, inttotext(int64_t(getblocknumber(i)) + delta));
}

void TSpectrumFile::renumberblocks(int index, int delta)
{
    renumber(index, delta);
    setmodified(true);
}
