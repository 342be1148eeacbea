#include "assembler/labellist.h"

#include "common/namehash.h"
#include "common/utility.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool islabelstart(char c)
{
    return c == '.' || c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters up to the blank become "_", so a label never holds white space.
std::string blankstounderscores(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) <= 32)
            c = '_';
    return text;
}

// A decimal instance id: digits only, within the signed 32-bit range.
bool parseinstanceid(std::string_view text, int32_t& id)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size();
}

// Byte order with the letters a-z taken as A-Z.
int comparetext(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(upcasechar(a[i]));
        unsigned char y = static_cast<unsigned char>(upcasechar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

size_t namehash(std::string_view name)
{
    const uint64_t h = hashname(name, false);
    return static_cast<size_t>(h ^ (h >> 29));
}

// The part of a name's hash a slot keeps, to pass over most other names
// without comparing them.
uint32_t nametag(size_t hash)
{
    return static_cast<uint32_t>(hash >> 32) ^ static_cast<uint32_t>(hash);
}

} // namespace

std::string labelkindtext(labelkind kind)
{
    static const char* const texts[] = {"none", "romcall", "romjump", "romdata", "call", "jump", "data"};
    return kind <= lk_data ? texts[kind] : "";
}

// ---------------------------------------------------------------- entry

Tlabelentry::Tlabelentry(TLabelList* owner, labelkind kind, std::string_view name, int32_t value, bool passflag,
                         bool varflag, bool instanceflag, const std::string& sourcefile)
    : Tlabelentry(owner, false, kind, name, value, passflag, varflag, instanceflag, sourcefile)
{
}

Tlabelentry::Tlabelentry(TLabelList* owner, bool inblock, labelkind kind, std::string_view name, int32_t value,
                         bool passflag, bool varflag, bool instanceflag, const std::string& sourcefile)
    : kind(kind), passflag(passflag), varflag(varflag), instanceflag(instanceflag), inblock_(inblock),
      namesize_(name.size() >= longname ? longname : static_cast<uint16_t>(name.size())), value_(value),
      name_(nullptr), creationindex_(owner ? owner->count() : 0)
{
    if (inblock) {
        name_ = owner->keepname(name);
    } else if (owner || !name.empty()) {
        char* block = new char[sizeof owner + nameblocksize(name.size())];
        std::memcpy(block, &owner, sizeof owner);
        name_ = placename(block + sizeof owner, name);
    }
    sourcefileindex_ = owner && !sourcefile.empty() ? owner->internsourcefile(sourcefile) : -1;
}

Tlabelentry::~Tlabelentry()
{
    if (!inblock_ && name_)
        delete[] ownblock();
}

const char* Tlabelentry::placename(char* block, std::string_view name)
{
    if (name.size() >= longname) {
        const uint64_t size = name.size();
        std::memcpy(block, &size, sizeof size);
        block += sizeof size;
    }
    std::memcpy(block, name.data(), name.size());
    return block;
}

void Tlabelentry::setvalue(int32_t value)
{
    TLabelList* list = intable_ ? TLabelList::blockowner(this) : nullptr;
    if (list)
        list->noteset(this);
    if (value == value_)
        return;
    int32_t old = value_;
    value_ = value;
    if (read_)
        changedafterread_ = true;
    if (list)
        list->valuechanged(this, old);
}

void Tlabelentry::setsourcefile(const std::string& filename)
{
    TLabelList* list = filename.empty() ? nullptr : owner();
    sourcefileindex_ = list ? list->internsourcefile(filename) : -1;
}

std::string Tlabelentry::getsourcefile() const
{
    const TLabelList* list = owner();
    return list ? list->sourcefile(sourcefileindex_) : std::string();
}

// ---------------------------------------------------------------- table

Tlabelentry* TLabelList::getentry(int32_t n) const
{
    if (n < 0 || n >= count())
        return nullptr;
    return entryat(creationat(n));
}

TLabelList::~TLabelList()
{
    freeentries();
}

void TLabelList::Tblockfree::operator()(Tlabelentry* block) const
{
    largepages::give(reinterpret_cast<char*>(block) - blockheader, blockheader + blocksize * sizeof(Tlabelentry));
}

void TLabelList::freeentries()
{
    for (size_t b = 0; b < storage_.size(); ++b) {
        const size_t used = b + 1 == storage_.size() ? lastblockused_ : blocksize;
        std::destroy_n(storage_[b].get(), used);
    }
    storage_.clear();
    lastblockused_ = 0;
    namepages_.clear();
    namefree_ = nullptr;
    nameleft_ = 0;
}

const char* TLabelList::keepname(std::string_view name)
{
    // Pages of 64 KiB; a name longer than a sixteenth of one gets a block of
    // its own, so a page never wastes more than that at its end.
    constexpr size_t page = 64 * 1024, ownblock = page / 16;
    if (name.empty())
        return nullptr;
    if (name.size() > ownblock) {
        const size_t size = Tlabelentry::nameblocksize(name.size());
        return Tlabelentry::placename(namepages_.add(size), name);
    }
    if (name.size() > nameleft_) {
        namefree_ = namepages_.add(page);
        nameleft_ = page;
    }
    char* at = namefree_;
    namefree_ += name.size();
    nameleft_ -= name.size();
    std::memcpy(at, name.data(), name.size());
    return at;
}

void TLabelList::clear()
{
    forgetkeptvalues();
    entries_.clear();
    positions_.clear();
    sorted_ = false;
    count_ = 0;
    freeentries();
    nameslots_.clear();
    namecount_ = 0;
    dotnames_ = 0;
    valuepages_.clear();
    othervalueheads_.clear();
    valuenext_.clear();
    valueprev_.clear();
    uniquehint_.clear();
    ++changes_;
}

void TLabelList::reserve(size_t entries)
{
    growslots(entries);
    valuenext_.reserve(entries);
    valueprev_.reserve(entries);
}

namespace {

// Room for the entries at 70% full at most, so probes stay short and always
// end.
size_t slotsfor(size_t entries)
{
    const size_t size = entries + entries * 3 / 7 + 1;
    return (size + 63) / 64 * 64;
}

// The place of a hash in a table of that size (the multiply-shift map of a
// 32-bit hash onto 0..size-1).
size_t slotof(uint32_t hash, size_t size)
{
    return static_cast<size_t>((static_cast<uint64_t>(hash) * size) >> 32);
}

} // namespace

void TLabelList::growslots(size_t wanted)
{
    if (slotsfor(wanted) <= nameslots_.size())
        return;
    // Beyond what was reserved the table doubles, so a table filled one
    // name at a time is copied only a few times.
    const size_t size = std::max(slotsfor(wanted), nameslots_.size() * 2);
    // The names go in again in the order the entries were made: entries and
    // names lie in that order, so a long table reads them straight through
    // instead of jumping from slot to entry to name. The old table is gone
    // before the new one is made.
    std::vector<bool> held(storage_.size() << blockbits);
    for (const Tnameslot& slot : nameslots_)
        if (!slot.isfree())
            held[static_cast<size_t>(slot.creation())] = true;
    decltype(nameslots_)().swap(nameslots_);
    nameslots_.resize(size);
    for (size_t c = 0; c < held.size(); ++c) {
        if (!held[c])
            continue;
        const uint32_t hash = nametag(namehash(entryat(static_cast<int32_t>(c))->name()));
        size_t i = slotof(hash, size);
        while (!nameslots_[i].isfree())
            i = i + 1 == size ? 0 : i + 1;
        nameslots_[i] = Tnameslot{hash, static_cast<int32_t>(c)};
    }
}

int32_t TLabelList::indexofname(const std::string& name) const
{
    if (nameslots_.empty())
        return -1;
    const uint32_t hash = nametag(namehash(name));
    const size_t size = nameslots_.size();
    for (size_t i = slotof(hash, size);; i = i + 1 == size ? 0 : i + 1) {
        const Tnameslot& slot = nameslots_[i];
        if (slot.isfree())
            return -1;
        if (slot.tagof(hash)) {
            const Tlabelentry* entry = entryat(slot.creation());
            if (entry->name() == name)
                return positionof(entry);
        }
    }
}

void TLabelList::indexname(int32_t position)
{
    growslots(namecount_ + 1);
    const Tlabelentry* entry = entryat(creationat(position));
    const std::string_view name = entry->name();
    if (!name.empty() && name[0] == '.')
        ++dotnames_;
    const uint32_t hash = nametag(namehash(name));
    const size_t size = nameslots_.size();
    size_t i = slotof(hash, size);
    for (; !nameslots_[i].isfree(); i = i + 1 == size ? 0 : i + 1) {
        const Tnameslot& slot = nameslots_[i];
        // The first entry of a name keeps the slot.
        if (slot.tagof(hash) && entryat(slot.creation())->name() == name)
            return;
    }
    nameslots_[i] = Tnameslot{hash, entry->creationindex_};
    ++namecount_;
}

void TLabelList::orderring(Tvaluehead& head) const
{
    std::vector<int32_t>& ring = ringscratch_;
    ring.clear();
    int32_t p = head.position;
    do {
        ring.push_back(p);
        p = nextof(p);
    } while (p != head.position);
    std::sort(ring.begin(), ring.end());
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        nextof(ring[i]) = ring[i + 1 == n ? 0 : i + 1];
        previousof(ring[i]) = ring[i == 0 ? n - 1 : i - 1];
    }
    head = Tvaluehead{ring[0], true, true};
}

int32_t TLabelList::indexofvalue(int32_t value) const
{
    Tvaluehead* head = findvaluehead(value);
    if (!head)
        return -1;
    // The ring is put in order again: while it stays so, the entry after a
    // departing first is the new first, and no question walks it.
    if (!head->exact)
        orderring(*head);
    return head->position;
}

int32_t TLabelList::indexofvalue(int32_t value, int32_t from) const
{
    Tvaluehead* head = findvaluehead(value);
    if (!head)
        return -1;
    // In order, the walk passes only the entries before from.
    if (!head->ordered)
        orderring(*head);
    int32_t p = head->position;
    while (p < from) {
        p = nextof(p);
        if (p == head->position)
            return -1;
    }
    return p;
}

int32_t TLabelList::indexofvalue(int32_t value, int32_t from, const std::function<bool(int32_t)>& accept) const
{
    int32_t p = indexofvalue(value, from);
    if (p < 0)
        return -1;
    // In order from there: the ring's head is the first, the walk ends there.
    const int32_t head = findvaluehead(value)->position;
    while (!accept(p)) {
        p = nextof(p);
        if (p == head)
            return -1;
    }
    return p;
}

TLabelList::Tvaluehead* TLabelList::findvaluehead(int32_t value) const
{
    if (value >= 0 && value < directvalues) {
        const size_t page = static_cast<size_t>(value) >> valuepagebits;
        if (page >= valuepages_.size() || !valuepages_[page])
            return nullptr;
        Tvaluehead& head = (*valuepages_[page])[static_cast<size_t>(value) & ((size_t{1} << valuepagebits) - 1)];
        return head.position < 0 ? nullptr : &head;
    }
    auto it = othervalueheads_.find(value);
    return it == othervalueheads_.end() ? nullptr : &it->second;
}

void TLabelList::addvalueposition(int32_t value, int32_t position)
{
    Tvaluehead* head = findvaluehead(value);
    if (!head) {
        if (value >= 0 && value < directvalues) {
            const size_t page = static_cast<size_t>(value) >> valuepagebits;
            if (valuepages_.empty())
                valuepages_.resize(directvalues >> valuepagebits);
            if (!valuepages_[page])
                valuepages_[page] = std::make_unique<Tvaluepage>();
            (*valuepages_[page])[static_cast<size_t>(value) & ((size_t{1} << valuepagebits) - 1)] =
                Tvaluehead{position, true, true};
        } else {
            othervalueheads_[value] = Tvaluehead{position, true, true};
        }
        nextof(position) = position;
        previousof(position) = position;
        return;
    }
    // Into the ring after its last entry, that is just before its head.
    const int32_t before = head->position;
    const int32_t after = previousof(before);
    nextof(after) = position;
    nextof(position) = before;
    previousof(position) = after;
    previousof(before) = position;
    if (position < before) {
        if (head->exact)
            head->position = position;
    } else if (position < after) {
        head->ordered = false;
    }
}

void TLabelList::removevalueposition(int32_t value, int32_t position)
{
    Tvaluehead* head = findvaluehead(value);
    if (!head)
        return;
    const int32_t next = nextof(position);
    const int32_t previous = previousof(position);
    if (next == position) {
        if (value >= 0 && value < directvalues)
            *head = Tvaluehead{};
        else
            othervalueheads_.erase(value);
        return;
    }
    nextof(previous) = next;
    previousof(next) = previous;
    if (head->position == position)
        *head = Tvaluehead{next, head->ordered, head->ordered};
}

void TLabelList::append(Tlabelentry* entry)
{
    const int32_t position = count();
    entry->intable_ = true;
    if (sorted_) {
        entries_.push_back(entry->creationindex_);
        positions_.push_back(position);
    }
    ++count_;
    valuenext_.push_back(position);
    valueprev_.push_back(position);
    addvalueposition(entry->value_, position);
    indexname(position);
    ++changes_;
}

void TLabelList::keepvalues()
{
    forgetkeptvalues();
    keeping_ = true;
    keptcount_ = count_;
    keptstates_.assign(static_cast<size_t>(count_), 0);
}

std::vector<TLabelList::Tkeptvalue> TLabelList::changedsincekept() const
{
    std::vector<Tkeptvalue> changed;
    changed.reserve(kept_.size());
    for (const auto& [creation, value] : kept_)
        changed.push_back({positionof(entryat(creation)), value,
                           (keptstates_[static_cast<size_t>(creation)] & ks_readfirst) != 0});
    std::sort(changed.begin(), changed.end(),
              [](const Tkeptvalue& a, const Tkeptvalue& b) { return a.place < b.place; });
    return changed;
}

void TLabelList::forgetkeptvalues()
{
    for (const auto& kept : kept_)
        entryat(kept.first)->kept_ = false;
    kept_.clear();
    keeping_ = false;
    keptcount_ = 0;
    keptstates_.clear();
    keptstates_.shrink_to_fit();
}

void TLabelList::valuechanged(Tlabelentry* entry, int32_t oldvalue)
{
    ++changes_;
    if (keeping_ && !entry->kept_ && entry->creationindex_ < keptcount_) {
        entry->kept_ = true;
        kept_.emplace_back(entry->creationindex_, oldvalue);
    }
    const int32_t position = positionof(entry);
    removevalueposition(oldvalue, position);
    addvalueposition(entry->value_, position);
}

void TLabelList::rebuildindexes()
{
    std::fill(nameslots_.begin(), nameslots_.end(), Tnameslot{});
    namecount_ = 0;
    dotnames_ = 0;
    for (std::unique_ptr<Tvaluepage>& page : valuepages_)
        if (page)
            page->fill(Tvaluehead{});
    othervalueheads_.clear();
    for (int32_t i = 0; i < count(); ++i) {
        Tlabelentry* e = entryat(creationat(i));
        if (sorted_)
            positions_[static_cast<size_t>(e->creationindex_)] = i;
        indexname(i);
        addvalueposition(e->value_, i);
    }
}

namespace {

// How the table takes a name: "<instance id>>name" (the id in id, the name
// from mark + 1), a plain name, or not at all.
enum Tnameform { nf_refused, nf_plain, nf_instance };

Tnameform nameform(std::string_view name, int32_t& id, size_t& mark)
{
    id = 0;
    mark = name.find('>');
    if (mark != std::string_view::npos && name.find('>', mark + 1) == std::string_view::npos) {
        const std::string_view rest = name.substr(mark + 1);
        if (parseinstanceid(name.substr(0, mark), id) && !rest.empty() && islabelstart(rest[0]))
            return nf_instance;
    }
    return !name.empty() && islabelstart(name[0]) ? nf_plain : nf_refused;
}

} // namespace

bool TLabelList::storedname(const std::string& name, std::string& stored, bool& instance)
{
    int32_t id = 0;
    size_t mark = 0;
    const Tnameform form = nameform(name, id, mark);
    instance = form == nf_instance;
    if (form == nf_instance) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
        stored = std::string(digits, end) + ">" + blankstounderscores(name.substr(mark + 1));
    } else if (form == nf_plain) {
        stored = blankstounderscores(name);
    }
    return form != nf_refused;
}

bool TLabelList::acceptsname(const std::string& name)
{
    int32_t id = 0;
    size_t mark = 0;
    return nameform(name, id, mark) != nf_refused;
}

bool TLabelList::addlabel(labelkind kind, const std::string& name, int32_t value, bool passflag, bool varflag,
                          const std::string& sourcefile)
{
    std::string stored;
    bool instance = false;
    if (!storedname(name, stored, instance))
        return false;
    // The new entry's creation index is its place in the blocks.
    if (storage_.empty() || lastblockused_ == blocksize) {
        storage_.reserve(storage_.size() + 1);
        char* block = static_cast<char*>(largepages::take(blockheader + blocksize * sizeof(Tlabelentry)));
        TLabelList* self = this;
        std::memcpy(block, &self, sizeof self);
        storage_.emplace_back(reinterpret_cast<Tlabelentry*>(block + blockheader));
        lastblockused_ = 0;
    }
    Tlabelentry* entry = new (storage_.back().get() + lastblockused_)
        Tlabelentry(this, true, kind, stored, value, passflag, varflag, instance, sourcefile);
    ++lastblockused_;
    append(entry);
    changed();
    return true;
}

bool TLabelList::setlabelvalue(const std::string& name, int32_t value, bool passflag, const std::string& sourcefile)
{
    Tlabelentry* e = getentry(indexofname(name));
    if (!e)
        return false;
    e->setvalue(value);
    e->passflag = passflag;
    e->setsourcefile(sourcefile);
    return true;
}

std::string TLabelList::uniquename(const std::string& base)
{
    // Entries are never renamed or removed one by one, so the smallest free
    // number for a base only grows until the table is cleared.
    int32_t& hint = uniquehint_[base];
    int32_t n = hint > 0 ? hint : 1;
    for (;; ++n) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
        std::string candidate = base + "_" + std::string(digits, end);
        if (indexofname(candidate) < 0) {
            hint = n;
            return candidate;
        }
    }
}

std::string TLabelList::makelabel(int32_t value, bool rom, const std::string& sourcefile, const char* base,
                                  labelkind plain, labelkind inrom, bool subkind)
{
    labelkind wanted = rom ? inrom : plain;
    if (Tlabelentry* e = getentry(indexofvalue(value))) {
        if (subkind) {
            if (e->kind != lk_call && e->kind != lk_romcall)
                e->kind = wanted;
        } else if (e->kind == lk_none) {
            e->kind = wanted;
        }
        return std::string(e->name());
    }
    std::string name = uniquename(base);
    addlabel(wanted, name, value, true, false, sourcefile);
    return name;
}

std::string TLabelList::getsublabel(int32_t value, bool rom, const std::string& sourcefile)
{
    return makelabel(value, rom, sourcefile, "Sub", lk_call, lk_romcall, true);
}

std::string TLabelList::getjumplabel(int32_t value, bool rom, const std::string& sourcefile)
{
    return makelabel(value, rom, sourcefile, "Lbl", lk_jump, lk_romjump, false);
}

std::string TLabelList::geterrorlabel(int32_t value, bool rom, const std::string& sourcefile)
{
    return makelabel(value, rom, sourcefile, "Err", lk_jump, lk_romjump, false);
}

void TLabelList::endupdate(bool fire)
{
    --updatecounter_;
    if (fire)
        changed();
}

void TLabelList::changed()
{
    if (updatecounter_ == 0 && OnChange)
        OnChange(*this);
}

void TLabelList::sortlabels(Tlabelsortkey key, bool ascending)
{
    if (count() < 2)
        return;
    auto compare = [this, key](int32_t x, int32_t y) {
        const Tlabelentry* a = entryat(x);
        const Tlabelentry* b = entryat(y);
        int c = 0;
        switch (key) {
        case lsk_value:
            c = a->value_ < b->value_ ? -1 : (a->value_ > b->value_ ? 1 : 0);
            break;
        case lsk_name:
            c = comparetext(a->name(), b->name());
            break;
        case lsk_kind:
            c = a->kind < b->kind ? -1 : (a->kind > b->kind ? 1 : 0);
            break;
        case lsk_sourcefile:
            c = comparetext(sourcefile(a->sourcefileindex_), sourcefile(b->sourcefileindex_));
            break;
        }
        if (c != 0)
            return c < 0;
        return a->creationindex_ < b->creationindex_;
    };
    if (!sorted_) {
        entries_.resize(static_cast<size_t>(count_));
        positions_.resize(static_cast<size_t>(count_));
        for (int32_t i = 0; i < count_; ++i)
            entries_[static_cast<size_t>(i)] = i;
        sorted_ = true;
    }
    std::sort(entries_.begin(), entries_.end(), compare);
    if (!ascending)
        std::reverse(entries_.begin(), entries_.end());
    rebuildindexes();
    changed();
}

std::string TLabelList::sourcefile(int32_t index) const
{
    if (index < 0 || index >= sourcefilecount())
        return {};
    return sourcefiles_[static_cast<size_t>(index)];
}

int32_t TLabelList::internsourcefile(const std::string& filename)
{
    // Labels come in runs from one file: the last name is tried first.
    if (lastsourcefile_ >= 0 && sourcefiles_[static_cast<size_t>(lastsourcefile_)] == filename)
        return lastsourcefile_;
    auto [it, added] = sourcefileindex_.try_emplace(filename, sourcefilecount());
    if (added)
        sourcefiles_.push_back(filename);
    lastsourcefile_ = it->second;
    return it->second;
}
