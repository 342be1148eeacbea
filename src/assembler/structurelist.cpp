/*
 * Keeps the assembler's stack of open structures as one linked list in push order, plus one chain
 * per kind. The kinds run from DEFINEs, macros and structs to loops, IF blocks, modules, phases,
 * outputs and maps. The per-kind chains put the innermost entry of any kind at hand and let an
 * entry be unlinked from the middle. Pushing goes through add, which applies the size limits,
 * stamps each entry with its push order and indexes definitions, macros and structs by name; erase
 * undoes all of that. Definition changes can be journalled as text, recorded in one pass and
 * compared in a later one. Completed macro and struct bodies are kept as sorted statement spans
 * for findrecordingat, and the expansion at the end replaces DEFINEs and macro arguments in the
 * text in place, within fixed bounds.
 */
#include "assembler/structurelist.h"

#include "assembler/sourcelexing.h"
#include "common/utility.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>

namespace {

// Formats with to_chars into 24 characters, which hold any int64_t (the longest is 20 with its
// minus sign), so the conversion cannot run out of room and its error code is not looked at.
std::string decimal(int64_t value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, end);
}

} // namespace

// ---------------------------------------------------------------- accepted counts

void Tacceptedcounts::set(int64_t low, int64_t high)
{
    // Counts are clamped to 0..maxmacroarguments; a range that is empty after clamping, such as
    // set(5, 2), leaves the runs as they are.
    low = std::max<int64_t>(low, 0);
    high = std::min<int64_t>(high, maxmacroarguments);
    if (low > high)
        return;
    // The runs from the first that reaches low (or touches it) to the last
    // that starts at high + 1 or before merge with the new one.
    auto first = std::lower_bound(runs_.begin(), runs_.end(), low,
                                  [](const Trun& run, int64_t value) { return run.high + int64_t{1} < value; });
    // The runs stay sorted, disjoint and non-adjacent. The lower_bound above finds the first run
    // ending at low - 1 or later, and this loop swallows every run starting no later than high +
    // 1. Example: runs {1,2},{5,6} and set(3,4): first is {1,2} because 2 + 1 < 3 fails, both runs
    // are swallowed, and low and high grow to 1 and 6.
    auto last = first;
    while (last != runs_.end() && last->low <= high + 1) {
        low = std::min<int64_t>(low, last->low);
        high = std::max<int64_t>(high, last->high);
        ++last;
    }
    const Trun merged{static_cast<int32_t>(low), static_cast<int32_t>(high)};
    // Nothing to merge: inserting at first keeps the order, since first is the first run lying
    // wholly after the new range.
    if (first == last) {
        runs_.insert(first, merged);
        return;
    }
    *first = merged;
    // The merged range has overwritten the first swallowed run and the others are dropped, so one
    // run remains where several were.
    runs_.erase(first + 1, last);
}

// Finds the first run ending at count or later; count is accepted only when that run also starts
// at or before it. Example: with runs {0,1},{4,7}, test(3) lands on {4,7} and fails, while test(5)
// succeeds.
bool Tacceptedcounts::test(int64_t count) const
{
    auto found = std::lower_bound(runs_.begin(), runs_.end(), count,
                                  [](const Trun& run, int64_t value) { return run.high < value; });
    return found != runs_.end() && found->low <= count;
}

// Walks both sorted run lists together, stepping past whichever run ends before the other starts;
// the first pair that neither side can pass shares at least one count. The cost is linear in the
// two lengths.
bool Tacceptedcounts::overlaps(const Tacceptedcounts& other) const
{
    auto a = runs_.begin(), b = other.runs_.begin();
    while (a != runs_.end() && b != other.runs_.end()) {
        if (a->high < b->low)
            ++a;
        else if (b->high < a->low)
            ++b;
        else
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- entries

Tstackedstructureentry::Tstackedstructureentry(Tstructurekind kind)
    : Tcollectorstructureentry(kind)
{
}

Tdefinitionentry::Tdefinitionentry(const std::string& name, const std::string& replacement, bool caseinsensitive)
    : Tstackedstructureentry(sk_definition), name(name), replacement(replacement), caseinsensitive(caseinsensitive)
{
}

// Each definition keeps its own rule: a case-insensitive one matches the written name in any case,
// any other only exactly.
bool Tdefinitionentry::namematches(std::string_view other) const
{
    return caseinsensitive ? sametext(name, other) : name == other;
}

// The file item is reached through the dropbox under the given name. Truncate empties it, append
// puts the position at its end, and every other mode puts it at the start, over the contents
// already there.
Toutputentry::Toutputentry(const std::string& filename, Toutputmode mode, Tfiledropbox* dropbox)
    : Tstructureentry(sk_output), filename(filename), mode(mode), file(std::make_unique<TFileItem>(dropbox, filename))
{
    if (mode == om_truncate)
        file->clear();
    else if (mode == om_append)
        file->seek(file->size());
    else
        file->seek(0);
}

bool Toutputentry::write(const void* bytes, size_t count)
{
    return file->writecapped(bytes, count);
}

bool Toutputentry::seek(int64_t position)
{
    return file->seekextending(position);
}

bool Toutputentry::extend(int64_t size)
{
    return file->extendto(size);
}

// Yields the byte as 0 to 255, so -1 can only mean a position outside the data.
int32_t Toutputentry::readbyte(int64_t position) const
{
    if (position < 0 || position >= getsize())
        return -1;
    return static_cast<unsigned char>(file->bytes()[static_cast<size_t>(position)]);
}

// Reads two bytes, low byte first: bytes 0x34 then 0x12 give 0x1234. A negative position, or one
// whose second byte would lie past the end, yields -1.
int32_t Toutputentry::readword(int64_t position) const
{
    if (position < 0 || position + 1 >= getsize())
        return -1;
    const std::string& b = file->bytes();
    size_t p = static_cast<size_t>(position);
    return static_cast<unsigned char>(b[p]) | (static_cast<unsigned char>(b[p + 1]) << 8);
}

// The greedy threshold accepts every count from it upward: greedy 3 accepts 3, 4 and on, whatever
// the listed runs say; greedy 0 or less adds nothing.
bool Tmacroentry::accepts(int32_t count) const
{
    return acceptedcounts.test(count) || (greedy > 0 && count >= greedy);
}

// Argument 0 is the argument count in decimal. Numbers past the count are refused, or read as
// empty text when beyond is set. The modulo below is therefore only reached with 1 <= n <= count,
// so it never divides by zero.
bool Tmacroentry::getargument(int32_t n, std::string& text, bool beyond) const
{
    int32_t c = static_cast<int32_t>(arguments.size());
    if (n < 0 || (!beyond && n > c))
        return false;
    if (n == 0) {
        text = decimal(c);
        return true;
    }
    if (n > c) {
        text.clear();
        return true;
    }
    // The rotation shifts which argument a number names, wrapping around. With three arguments and
    // rotation 1, @1 reads the second; with rotation -1, (-1 + 0) % 3 is -1, corrected to 2, so @1
    // reads the third.
    int64_t index = (static_cast<int64_t>(rotation) + n - 1) % c;
    if (index < 0)
        index += c;
    text = trim(arguments[static_cast<size_t>(index)]);
    return true;
}

bool Tmacroentry::findargument(const std::string& name, std::string& text, bool beyond) const
{
    // A nested parameter definition of that name wins over the numbered form.
    if (Tdefinitionentry* parameter = nested ? nested->finddefinition(name, 0) : nullptr) {
        text = parameter->replacement;
        return true;
    }
    // Only "@" followed by digits that make up the whole rest of the name counts, and n >= 1
    // excludes @0: "@2" reads argument 2, while "@2x" matches nothing.
    if (name.size() >= 2 && name[0] == '@') {
        std::string digits = readdigitsat(name, 2);
        int32_t n = 0;
        if (digits.size() == name.size() - 1) {
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (ec == std::errc() && n >= 1)
                return getargument(n, text, beyond);
        }
    }
    return false;
}

// ---------------------------------------------------------------- the stack

Tstructurelist::~Tstructurelist()
{
    // The entry below is taken before the delete, because the link to it lives in the deleted
    // entry.
    for (Tstructureentry* e = top_; e;) {
        Tstructureentry* below = e->below_;
        delete e;
        e = below;
    }
}

uint64_t Tstructurelist::nextidentity()
{
    // One counter serves the whole process; being atomic, it never hands the same identity to two
    // calls, and the first one is 1.
    static std::atomic<uint64_t> next{1};
    return next++;
}

// n counts from the bottom, 0 being the oldest entry still open, and the walk goes down from the
// top. Example: with five entries, n 4 is the top and n 0 takes four steps.
Tstructureentry* Tstructurelist::getentry(int32_t n) const
{
    if (n < 0 || n >= count())
        return nullptr;
    Tstructureentry* e = top_;
    for (n = count() - 1 - n; n > 0; --n)
        e = e->below_;
    return e;
}

namespace {

// Definitions, macros and structs stay on the stack as stored text; every other kind is an open
// nesting level.
bool nestingkind(Tstructurekind kind)
{
    return kind != sk_definition && kind != sk_macro && kind != sk_struct;
}

} // namespace

// Two limits apply: one for the whole stack and one for the open nesting levels summed over their
// kinds. A refused entry is returned as null and freed with its unique_ptr. depthid is how many
// entries of the same kind were open before it. order_ is a push number that only grows, so
// entries on different chains can be compared by age.
template <class T>
T* Tstructurelist::add(std::unique_ptr<T> entry)
{
    if (count() >= maxstructureentries)
        return nullptr;
    if (nestingkind(entry->kind())) {
        // counted by class: the DEFINEs and definitions may be many
        int32_t open = 0;
        for (int32_t kind = 0; kind < sk_count; ++kind)
            if (nestingkind(static_cast<Tstructurekind>(kind)))
                open += classcount_[kind];
        if (open >= maxnestingentries)
            return nullptr;
    }
    entry->owner = this;
    const Tstructurekind kind = entry->kind();
    entry->depthid = classcount_[kind]++;
    entry->order_ = pushes_++;
    // The list owns it from here on (erase and the destructor free it).
    T* result = entry.release();
    // The entry goes on top of both the full list and the chain of its kind; both are doubly
    // linked so that erase can unlink from the middle.
    result->below_ = top_;
    if (top_)
        top_->above_ = result;
    top_ = result;
    result->belowkind_ = kindtop_[kind];
    if (kindtop_[kind])
        kindtop_[kind]->abovekind_ = result;
    kindtop_[kind] = result;
    ++count_;
    indexentry(result, true);
    return result;
}

size_t Tstructurelist::Tfoldhash::operator()(std::string_view text) const
{
    // Letters are folded before hashing, so names that differ only in case hash alike, as they
    // must wherever Tfoldequal treats them as equal.
    size_t hash = 14695981039346656037ull; // FNV-1a over the folded letters
    for (char c : text) {
        hash ^= static_cast<unsigned char>(lowcasechar(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool Tstructurelist::Tfoldequal::operator()(std::string_view a, std::string_view b) const
{
    return sametext(a, b);
}

namespace {

// Only the last occurrence is removed; the search runs from the back because the newest entry of a
// name is mostly the one that goes.
template <class T>
void removefrombucket(std::vector<T*>& bucket, T* entry)
{
    // mostly the newest entry of its name goes
    for (size_t i = bucket.size(); i-- > 0;)
        if (bucket[i] == entry) {
            bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

// When present, the entry is appended to its name's bucket, which is created if needed. Otherwise
// the entry leaves, and a bucket left empty goes with it, unlike the definition buckets below.
template <class Index, class T>
void trackinindex(Index& index, const std::string& name, T* entry, bool present)
{
    if (present) {
        index[name].push_back(entry);
        return;
    }
    auto found = index.find(name);
    if (found == index.end())
        return;
    removefrombucket(found->second, entry);
    if (found->second.empty())
        index.erase(found);
}

} // namespace

void Tstructurelist::indexentry(Tstructureentry* entry, bool present)
{
    switch (entry->kind()) {
    case sk_definition: {
        // A name keeps its place when its last definition goes: whoever
        // found it unknown before knows it is still unknown while
        // definitionnames() stays. Past a bound the empty places go, and
        // their names count as new when they come again.
        auto* e = static_cast<Tdefinitionentry*>(entry);
        // predefinedcount_ follows how many entries carry the predefined name.
        if (e->name == predefinedname)
            predefinedcount_ += present ? 1 : -1;
        if (present) {
            // A new name raises definitionnames_, which only ever grows here and so serves as a
            // version. An empty bucket kept from before is revived instead and stops counting as
            // empty.
            auto [found, inserted] = definitions_.try_emplace(e->name);
            if (inserted) {
                ++definitionnames_;
                definitionshapes_.note(e->name);
            } else if (found->second.empty()) {
                --emptynames_;
            }
            // The journalled place is the index the entry takes in its bucket, read before the
            // push.
            if (journalmode_ != jm_off)
                journal('+', e, found->second.size());
            found->second.push_back(e);
        } else if (auto found = definitions_.find(e->name); found != definitions_.end()) {
            // The place is found before the removal, while the entry is still in the bucket.
            if (journalmode_ != jm_off) {
                const auto place = std::find(found->second.begin(), found->second.end(), e);
                journal('-', e, static_cast<size_t>(place - found->second.begin()));
            }
            removefrombucket(found->second, e);
            // When more than maxemptydefinitionnames empty places pile up, all empty buckets are
            // swept at once and the count starts again from zero.
            if (found->second.empty() && ++emptynames_ > maxemptydefinitionnames) {
                std::erase_if(definitions_, [](const auto& item) { return item.second.empty(); });
                emptynames_ = 0;
            }
        }
        break;
    }
    case sk_macro: {
        // Only complete entries have a body: one that is pushed or an
        // incomplete one that goes changes none.
        auto* e = static_cast<Tmacroentry*>(entry);
        // Raising recordingsversion_ makes findrecordingat rebuild its body spans on its next
        // call.
        if (!present && e->complete())
            ++recordingsversion_;
        if (present)
            callnames_.note(e->name);
        else
            indexending(e, false);
        trackinindex(macros_, e->name, e, present);
        break;
    }
    case sk_struct: {
        auto* e = static_cast<Tstructentry*>(entry);
        if (!present && e->complete())
            ++recordingsversion_;
        if (present)
            callnames_.note(e->name);
        else
            indexending(e, false);
        trackinindex(structs_, e->name, e, present);
        break;
    }
    default:
        break;
    }
}

template <class T>
T* Tstructurelist::findinnermost(Tstructurekind kind) const
{
    // Each chain holds entries of a single kind, since add links an entry under its own kind,
    // which is what makes the cast hold.
    return static_cast<T*>(kindtop_[kind]);
}

// Counts and indexes are updated first, while the entry is whole. It is then unlinked from both
// lists (a missing neighbour above means it was the head) and freed. Callers must pass an entry of
// this list; removeentry is the form that checks.
void Tstructurelist::erase(Tstructureentry* entry)
{
    const Tstructurekind kind = entry->kind();
    --classcount_[kind];
    --count_;
    indexentry(entry, false);
    if (entry->below_)
        entry->below_->above_ = entry->above_;
    (entry->above_ ? entry->above_->below_ : top_) = entry->below_;
    if (entry->belowkind_)
        entry->belowkind_->abovekind_ = entry->abovekind_;
    (entry->abovekind_ ? entry->abovekind_->belowkind_ : kindtop_[kind]) = entry->belowkind_;
    delete entry;
}

void Tstructurelist::reset(bool keep)
{
    // Journalling is off while entries go, so the erasures are neither recorded nor compared. It
    // is restored through setjournal, which also starts the change count from zero.
    instancecounter_ = 0;
    // The journal counts from the reset: what goes here is no change.
    const Tjournalmode mode = journalmode_;
    journalmode_ = jm_off;
    for (Tstructureentry* e = top_; e;) {
        Tstructureentry* below = e->below_;
        // With keep set, complete macros and structs survive; everything else, open recordings
        // included, is erased.
        const bool definition = e->kind() == sk_macro || e->kind() == sk_struct;
        if (!(keep && definition && static_cast<Tcommonmacroentry*>(e)->complete()))
            erase(e);
        e = below;
    }
    setjournal(mode);
    if (!keep) {
        definitions_.clear();
        emptynames_ = 0;
        // definitionnames_ is raised even though the names are cleared, so anyone comparing it
        // sees a change.
        ++definitionnames_;
        callnames_.clear();
        definitionshapes_.clear();
    }
    // The predefined DEFINE is pushed last. With keep unset the stack is empty before it, so it
    // becomes the bottom entry that setarguments looks for.
    pushdefinition(std::string(predefinedname), std::string(predefinedvalue), false);
}

// Recording empties the pool of earlier changes; any other mode that is not off keeps the pool to
// compare against. Being in step starts true whenever journalling is on.
void Tstructurelist::setjournal(Tjournalmode mode)
{
    journalmode_ = mode;
    changes_ = 0;
    instep_ = mode != jm_off;
    if (mode == jm_record) {
        journalpool_.clear();
        journalends_.clear();
    }
}

void Tstructurelist::journal(char kind, const Tdefinitionentry* entry, size_t place)
{
    // Every change is counted, even when out of step, so change k of this pass lines up with
    // change k of the recorded pass.
    const uint32_t change = changes_++;
    if (!instep_)
        return;
    // The change as text: its kind, the name as written and its place, and
    // what the definition holds after it (nothing when it went). Each part
    // has its length first, so that no two changes read alike.
    std::string& text = journalmode_ == jm_record ? journalpool_ : journalchange_;
    const size_t start = journalmode_ == jm_record ? text.size() : 0;
    if (journalmode_ != jm_record)
        text.clear();
    auto part = [&text](std::string_view value) {
        text += std::to_string(value.size());
        text += ':';
        text += value;
    };
    // Example: adding case-sensitive X with replacement 1 and no parameters at place 0 reads
    // "+1:X0e1:10".
    text += kind;
    part(entry->name);
    text += std::to_string(place);
    if (kind != '-') {
        text += entry->caseinsensitive ? 'i' : 'e';
        part(entry->replacement);
        text += std::to_string(entry->parameters.size());
        for (const std::string& parameter : entry->parameters)
            part(parameter);
    }
    if (journalmode_ == jm_record) {
        // Past the bound the list is out of step: a later pass compares
        // nothing beyond the changes kept.
        if (text.size() > maxjournalcharacters) {
            // The partial text is cut away and instep_ turns false, which ends every later append,
            // so the pool holds only whole changes.
            text.resize(start);
            instep_ = false;
            return;
        }
        journalends_.push_back(text.size());
        return;
    }
    // This pass has made more changes than were recorded, so it is out of step.
    if (change >= journalends_.size()) {
        instep_ = false;
        return;
    }
    // journalends_ holds end offsets, so change k spans from the end of change k - 1 (or 0) to its
    // own end. A mismatch turns instep_ false, and it stays false until setjournal.
    const size_t from = change == 0 ? 0 : journalends_[change - 1];
    instep_ = std::string_view(journalpool_).substr(from, journalends_[change] - from) == text;
}

// An edited definition is journalled as '=' at its place in its bucket; an entry not indexed under
// its name records nothing.
void Tstructurelist::journaledit(const Tdefinitionentry* entry)
{
    auto found = definitions_.find(entry->name);
    if (found == definitions_.end())
        return;
    const auto place = std::find(found->second.begin(), found->second.end(), entry);
    if (place != found->second.end())
        journal('=', entry, static_cast<size_t>(place - found->second.begin()));
}

// Makes an empty place for a name ahead of its definition and counts the name as new now, so the
// push that follows finds it known and does not raise definitionnames_ again. No place is made
// once the empty places reach their bound.
void Tstructurelist::foreseedefinitionname(std::string_view name)
{
    if (name.empty() || emptynames_ >= maxemptydefinitionnames)
        return;
    if (definitions_.find(name) != definitions_.end())
        return;
    auto found = definitions_.try_emplace(std::string(name)).first;
    ++definitionnames_;
    ++emptynames_;
    definitionshapes_.note(found->first);
}

Tdefinitionentry* Tstructurelist::pushdefinition(const std::string& name, const std::string& replacement,
                                                 bool caseinsensitive)
{
    return add(std::make_unique<Tdefinitionentry>(name, replacement, caseinsensitive));
}

// The entry has no end statement yet; it stays an open recording until closemacro gives it one.
Tmacroentry* Tstructurelist::pushmacro(Tstatement* start, const std::string& name, int32_t greedy,
                                       const Tacceptedcounts& counts, const std::vector<std::string>& parameters)
{
    auto e = std::make_unique<Tmacroentry>();
    e->startstatement = start;
    e->name = name;
    e->greedy = greedy;
    e->acceptedcounts = counts;
    e->parameters = parameters;
    return add(std::move(e));
}

Tstructentry* Tstructurelist::pushstruct(Tstatement* start, const std::string& name, int32_t alignment,
                                         int32_t baseoffset)
{
    auto e = std::make_unique<Tstructentry>();
    e->startstatement = start;
    e->name = name;
    e->setalignment(alignment);
    e->baseoffset = baseoffset;
    return add(std::move(e));
}

Trepeaterentry* Tstructurelist::pushrepeater(int32_t repeatcount, Tstatement* start, Tdirectiveid kind, Tstatement* end)
{
    // The limit is checked before a loop id is drawn, so a refused loop draws none; add checks it
    // again.
    if (count() >= maxstructureentries)
        return nullptr;
    auto e = std::make_unique<Trepeaterentry>();
    e->repeatcount = repeatcount;
    e->startstatement = start;
    e->loopkind = kind;
    e->endstatement = end;
    e->loopid = drawinstance();
    return add(std::move(e));
}

Twhileentry* Tstructurelist::pushwhile(Tstatement* start, Tstatement* end, const std::string& condition)
{
    // The same check as in pushrepeater, made before the loop id is drawn.
    if (count() >= maxstructureentries)
        return nullptr;
    auto e = std::make_unique<Twhileentry>();
    e->startstatement = start;
    e->endstatement = end;
    e->condition = condition;
    e->loopkind = di_while;
    e->loopid = drawinstance();
    return add(std::move(e));
}

Tifentry* Tstructurelist::pushif(Tstatement* ifstatement, Tstatement* nextbranch, bool taken, Tstatement* endif)
{
    auto e = std::make_unique<Tifentry>();
    e->ifstatement = ifstatement;
    e->nextbranch = nextbranch;
    e->taken = taken;
    e->endifstatement = endif;
    return add(std::move(e));
}

Tmoduleentry* Tstructurelist::pushmodule(const std::string& name)
{
    return add(std::make_unique<Tmoduleentry>(name));
}

Tphaseentry* Tstructurelist::pushphase(int32_t savedaddress, int32_t phaseaddress)
{
    return add(std::make_unique<Tphaseentry>(savedaddress, phaseaddress));
}

Toutputentry* Tstructurelist::pushoutput(const std::string& filename, Toutputmode mode, Tfiledropbox* dropbox)
{
    // An entry open under the same name would be saved before the new one
    // and then overwritten by it, and the new one is innermost from now on:
    // the earlier entry has no effect left. It goes, so an OUTPUT in a loop
    // body holds one entry, not one per pass through the body.
    for (Tstructureentry* e = kindtop_[sk_output]; e; e = e->belowkind_)
        if (static_cast<const Toutputentry*>(e)->filename == filename) {
            // Only the innermost entry of that name goes.
            erase(e);
            break;
        }
    return add(std::make_unique<Toutputentry>(filename, mode, dropbox));
}

Tmapentry* Tstructurelist::pushmap(int32_t start)
{
    return add(std::make_unique<Tmapentry>(start));
}

// Of the two chain heads, the one pushed later is the inner loop. Example: repeater order 7 and
// while order 9 give the while; two nulls give null.
Tloopentry* Tstructurelist::nextloopbelow(const Tstructureentry* repeater, const Tstructureentry* whileentry)
{
    if (!repeater || (whileentry && whileentry->order_ > repeater->order_))
        return static_cast<Tloopentry*>(const_cast<Tstructureentry*>(whileentry));
    return static_cast<Tloopentry*>(const_cast<Tstructureentry*>(repeater));
}

Tloopentry* Tstructurelist::findloop() const
{
    return nextloopbelow(kindtop_[sk_repeater], kindtop_[sk_while]);
}

Trepeaterentry* Tstructurelist::findrepeater() const
{
    return findinnermost<Trepeaterentry>(sk_repeater);
}

Twhileentry* Tstructurelist::findwhile() const
{
    return findinnermost<Twhileentry>(sk_while);
}

Tifentry* Tstructurelist::findif() const
{
    return findinnermost<Tifentry>(sk_if);
}

Toutputentry* Tstructurelist::findoutput() const
{
    return findinnermost<Toutputentry>(sk_output);
}

Tmapentry* Tstructurelist::findmap() const
{
    return findinnermost<Tmapentry>(sk_map);
}

Tphaseentry* Tstructurelist::findphase() const
{
    return findinnermost<Tphaseentry>(sk_phase);
}

// The addresses are copied out before the entry is freed.
bool Tstructurelist::popphase(int32_t& savedaddress, int32_t& phaseaddress)
{
    Tphaseentry* e = findphase();
    if (!e)
        return false;
    savedaddress = e->savedaddress;
    phaseaddress = e->phaseaddress;
    removeentry(e);
    return true;
}

bool Tstructurelist::popmap()
{
    Tmapentry* e = findmap();
    if (!e)
        return false;
    removeentry(e);
    return true;
}

// An empty name closes the innermost module. A name closes the outermost open module of that name
// together with every module opened after it: with modules A, B, A from the bottom, closing A
// closes all three. Entries of other kinds stay in place.
bool Tstructurelist::popmodule(const std::string& name)
{
    if (name.empty()) {
        Tmoduleentry* e = findinnermost<Tmoduleentry>(sk_module);
        if (!e)
            return false;
        removeentry(e);
        return true;
    }
    Tstructureentry* lowest = nullptr;
    for (Tstructureentry* e = kindtop_[sk_module]; e; e = e->belowkind_)
        if (static_cast<Tmoduleentry*>(e)->name == name)
            lowest = e;
    if (!lowest)
        return false;
    while (kindtop_[sk_module] != lowest)
        erase(kindtop_[sk_module]);
    erase(lowest);
    return true;
}

void Tstructurelist::removeentry(Tstructureentry* entry)
{
    // Null and entries owned by another list are ignored.
    if (entry && entry->owner == this)
        erase(entry);
}

void Tstructurelist::removeabove(Tstructurekind kind, const Tstructureentry* floor)
{
    // Erases the entries of the kind pushed after floor, newest first; a null floor clears the
    // kind.
    while (kindtop_[kind] && (!floor || kindtop_[kind]->order_ > floor->order_))
        erase(kindtop_[kind]);
}

// Reuses the definitions in place when the stack holds exactly first entries followed by the given
// names. Each of those must be a case-sensitive definition without parameters, with the same name,
// in the same order. All are checked before any is changed, so a refusal leaves the stack as it
// was.
bool Tstructurelist::replacedefinitions(size_t first, const std::vector<std::string>& names,
                                        const std::vector<std::string>& replacements)
{
    if (static_cast<size_t>(count_) != first + names.size() || names.size() != replacements.size())
        return false;
    Tstructureentry* start = top_;
    // Walks down to the entry with index first from the bottom: with four entries and first 1,
    // that is two steps from the top.
    for (size_t k = static_cast<size_t>(count_); k > first + 1; --k)
        start = start->below_;
    size_t k = 0;
    for (const Tstructureentry* entry = start; entry; entry = entry->above_, ++k) {
        if (entry->kind() != sk_definition)
            return false;
        const auto* e = static_cast<const Tdefinitionentry*>(entry);
        if (e->name != names[k] || e->caseinsensitive || !e->parameters.empty())
            return false;
    }
    k = 0;
    for (Tstructureentry* entry = start; entry; entry = entry->above_, ++k) {
        auto* e = static_cast<Tdefinitionentry*>(entry);
        e->replacement = replacements[k];
        // definitionedited is told of each changed entry.
        definitionedited(e);
    }
    return true;
}

bool Tstructurelist::setarguments(const std::vector<std::string>& parameters,
                                  const std::vector<std::string>& arguments)
{
    // A reset leaves the predefined DEFINE first.
    const Tstructureentry* bottom = top_;
    // The bottom entry is the oldest one still open.
    while (bottom && bottom->below_)
        bottom = bottom->below_;
    const auto* first = !bottom || bottom->kind() != sk_definition ? nullptr
                                                                   : static_cast<const Tdefinitionentry*>(bottom);
    // The fast path needs the bottom to be the untouched predefined DEFINE, and the arguments must
    // replace the parameter definitions above it in place. The instance counter then restarts and
    // definitionnames_ is raised, as after a full reset.
    if (first && first->name == predefinedname && first->replacement == predefinedvalue && !first->caseinsensitive &&
        replacedefinitions(1, parameters, arguments)) {
        instancecounter_ = 0;
        ++definitionnames_;
        return true;
    }
    // Otherwise the list is rebuilt: reset pushes the predefined DEFINE and the pairs follow it.
    reset(false);
    return pushdefinitions(parameters, arguments);
}

bool Tstructurelist::setdefinitions(const std::vector<std::string>& names,
                                    const std::vector<std::string>& replacements)
{
    // Here the definitions start at the bottom. The fallback removes every definition, leaving
    // other kinds in place, and pushes the pairs anew.
    if (replacedefinitions(0, names, replacements))
        return true;
    removedefinitions();
    return pushdefinitions(names, replacements);
}

bool Tstructurelist::pushdefinitions(const std::vector<std::string>& names,
                                     const std::vector<std::string>& replacements)
{
    // Pairs are taken up to the shorter of the two vectors. A refused push stops the loop, and
    // those pushed before it stay.
    for (size_t k = 0; k < names.size() && k < replacements.size(); ++k)
        if (!pushdefinition(names[k], replacements[k], false))
            return false;
    return true;
}

void Tstructurelist::removedefinitions()
{
    while (kindtop_[sk_definition])
        erase(kindtop_[sk_definition]);
}

Tcommonmacroentry* Tstructurelist::closerecording(Tstructurekind kind, Tstatement* end)
{
    // Closes the innermost open recording of the kind, which is the first on its chain still
    // without an end statement.
    for (Tstructureentry* it = kindtop_[kind]; it; it = it->belowkind_) {
        auto* e = static_cast<Tcommonmacroentry*>(it);
        if (!e->endstatement) {
            e->endstatement = end;
            recordingcompleted(e);
            return e;
        }
    }
    return nullptr;
}

Tmacroentry* Tstructurelist::closemacro(Tstatement* end)
{
    return static_cast<Tmacroentry*>(closerecording(sk_macro, end));
}

Tstructentry* Tstructurelist::closestruct(Tstatement* end)
{
    return static_cast<Tstructentry*>(closerecording(sk_struct, end));
}

Tdefinitionentry* Tstructurelist::lookupdefinition(std::string_view name, int32_t parametercount, bool* known) const
{
    // known is set as soon as the name has a bucket, even an empty kept one or one in which no
    // entry fits.
    auto found = definitions_.find(name);
    if (found == definitions_.end())
        return nullptr;
    if (known)
        *known = true;
    const std::vector<Tdefinitionentry*>& bucket = found->second;
    // Newest first. A definition being expanded is skipped, so a replacement naming its own DEFINE
    // reaches an older one or none. namematches applies each entry's case rule to the name as
    // written, and a negative parametercount accepts any number of parameters.
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
        Tdefinitionentry* e = *it;
        if (e->isexpanding() || !e->namematches(name))
            continue;
        if (parametercount >= 0 && static_cast<size_t>(parametercount) != e->parameters.size())
            continue;
        return e;
    }
    return nullptr;
}

Tmacroentry* Tstructurelist::findmacro(const std::string& name, int32_t argumentcount) const
{
    auto found = macros_.find(name);
    if (found == macros_.end())
        return nullptr;
    // The newest macro of the name that accepts the count wins.
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
        if ((*it)->accepts(argumentcount))
            return *it;
    return nullptr;
}

Tmacroentry* Tstructurelist::findmacrooverlap(const std::string& name, const Tacceptedcounts& counts,
                                              int32_t greedy) const
{
    Tacceptedcounts wanted = counts;
    // A greedy threshold becomes the run from it up to maxmacroarguments: counts {0} with greedy 2
    // are compared as {0} and {2..max}. The existing macros are compared by their listed runs
    // only.
    if (greedy > 0)
        wanted.set(greedy, maxmacroarguments);
    auto found = macros_.find(name);
    if (found == macros_.end())
        return nullptr;
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
        if ((*it)->acceptedcounts.overlaps(wanted))
            return *it;
    return nullptr;
}

Tstructentry* Tstructurelist::findstruct(std::string_view name) const
{
    auto found = structs_.find(name);
    return found == structs_.end() || found->second.empty() ? nullptr : found->second.back();
}

void Tstructurelist::recordingcompleted(Tcommonmacroentry* entry)
{
    // An entry that is null or belongs to another list is not added to the spans; raising the
    // version forces a full rebuild instead.
    if (!entry || entry->owner != this) {
        ++recordingsversion_;
        return;
    }
    indexending(entry, true);
    // Above every complete body: added to the sorted ones as it comes.
    // (Incomplete entries above it, definitions that failed, are few.)
    bool highest = true;
    // The new body can only be appended if no complete macro or struct was pushed after it;
    // otherwise the spans must be rebuilt in order.
    for (const Tstructurekind kind : {sk_macro, sk_struct})
        for (const Tstructureentry* e = kindtop_[kind]; highest && e && e->order_ > entry->order_; e = e->belowkind_)
            if (static_cast<const Tcommonmacroentry*>(e)->complete())
                highest = false;
    if (highest)
        completed_.push_back(entry);
    else
        ++recordingsversion_;
}

void Tstructurelist::indexending(Tcommonmacroentry* entry, bool present)
{
    // Any earlier index under an old end statement is removed first, so an entry is listed under
    // one end at most.
    if (entry->indexedend_ && endings_) {
        auto found = endings_->find(entry->indexedend_);
        if (found != endings_->end()) {
            std::erase(found->second, entry);
            if (found->second.empty())
                endings_->erase(found);
        }
    }
    entry->indexedend_ = nullptr;
    // Only complete entries are indexed; the map is made on first use.
    if (present && entry->complete()) {
        if (!endings_)
            endings_ = std::make_unique<Tendings>();
        (*endings_)[entry->endstatement].push_back(entry);
        entry->indexedend_ = entry->endstatement;
    }
}

std::vector<Tcommonmacroentry*> Tstructurelist::findending(Tstructurekind kind, const Tstatement* end) const
{
    std::vector<Tcommonmacroentry*> found;
    if (!endings_)
        return found;
    const auto bucket = endings_->find(end);
    if (bucket == endings_->end())
        return found;
    // Bucket entries are checked again for kind, end and completeness, and the result is sorted
    // oldest first.
    for (Tcommonmacroentry* e : bucket->second)
        if (e->kind() == kind && e->endstatement == end && e->complete())
            found.push_back(e);
    std::sort(found.begin(), found.end(),
              [](const Tcommonmacroentry* a, const Tcommonmacroentry* b) { return a->order_ < b->order_; });
    return found;
}

void Tstructurelist::addcompleted(const Tstatementindex& statements) const
{
    // Setting both last ends to -1 empties the cached gap and held runs, since the positions asked
    // about are never negative.
    gaplast_ = heldlast_ = -1;
    for (Tcommonmacroentry* e : completed_) {
        const int32_t first = statements.indexofstatement(e->startstatement);
        const int32_t last = statements.indexofstatement(e->endstatement);
        // A body whose statements are not both in the index, or are out of order, is left out.
        if (first < 0 || last < first)
            continue;
        // A body starting before the last span would break the sort by first, so everything is
        // rebuilt.
        if (!bodies_.empty() && first < bodies_.back().first) {
            rebuildbodies(statements);
            return;
        }
        // reach is the furthest last of this span and every span before it.
        const int32_t reach = bodies_.empty() ? last : std::max(bodies_.back().reach, last);
        bodies_.push_back({first, last, e->order_, reach, e});
    }
    completed_.clear();
}

void Tstructurelist::rebuildbodies(const Tstatementindex& statements) const
{
    gaplast_ = heldlast_ = -1;
    bodies_.clear();
    completed_.clear();
    // Both chains are walked; open recordings and bodies with unknown statements are left out.
    for (const Tstructurekind kind : {sk_macro, sk_struct})
        for (Tstructureentry* it = kindtop_[kind]; it; it = it->belowkind_) {
            auto* e = static_cast<Tcommonmacroentry*>(it);
            if (!e->complete())
                continue;
            const int32_t first = statements.indexofstatement(e->startstatement);
            const int32_t last = statements.indexofstatement(e->endstatement);
            if (first >= 0 && last >= first)
                bodies_.push_back({first, last, e->order_, 0, e});
        }
    // From the bottom, as the stack holds them.
    std::sort(bodies_.begin(), bodies_.end(), [](const Tbodyspan& a, const Tbodyspan& b) { return a.order < b.order; });
    // Definitions come in source order, so mostly this is sorted already.
    if (!std::is_sorted(bodies_.begin(), bodies_.end(),
                        [](const Tbodyspan& a, const Tbodyspan& b) { return a.first < b.first; }))
        std::stable_sort(bodies_.begin(), bodies_.end(),
                         [](const Tbodyspan& a, const Tbodyspan& b) { return a.first < b.first; });
    // Example: spans [2,9], [4,5] and [12,14] get reach 9, 9 and 14.
    int32_t reach = -1;
    for (Tbodyspan& span : bodies_)
        span.reach = reach = std::max(reach, span.last);
    // The version, layout and index are noted so that findrecordingat can tell when the spans are
    // stale.
    bodiesversion_ = recordingsversion_;
    bodieslayout_ = statements.layoutversion();
    bodiesindex_ = &statements;
}

Tcommonmacroentry* Tstructurelist::findrecording(const Tstatementindex& statements, const Tstatement* statement) const
{
    if (classcount_[sk_macro] == 0 && classcount_[sk_struct] == 0)
        return nullptr;
    return findrecordingat(statements, statements.indexofstatement(statement));
}

Tcommonmacroentry* Tstructurelist::findrecordingat(const Tstatementindex& statements, int32_t at) const
{
    if (classcount_[sk_macro] == 0 && classcount_[sk_struct] == 0)
        return nullptr;
    if (at < 0)
        return nullptr;
    // The spans are current only for the same recordings version, the same index and the same
    // layout of that index. A position inside the cached gap then has no body, and one inside the
    // held run has its holder, with no search. Pending completed bodies are appended first.
    const bool current = bodiesversion_ == recordingsversion_ && bodiesindex_ == &statements &&
                         bodieslayout_ == statements.layoutversion();
    // Most statements stand between the bodies, in the run the one before
    // them stood in.
    if (current && completed_.empty()) {
        if (at >= gapfirst_ && at <= gaplast_)
            return nullptr;
        if (at >= heldfirst_ && at <= heldlast_)
            return heldby_;
    }
    if (!current)
        rebuildbodies(statements);
    else if (!completed_.empty())
        addcompleted(statements);
    // The spans starting at or before the statement, walked back while one
    // of them may still reach it; bodies do not overlap in a sound source,
    // so this is mostly one step. The passes ask statement after statement:
    // the first span after the one asked before, or the one after it, is
    // mostly the answer without a search.
    const size_t n = bodies_.size();
    auto startsafter = [&](size_t k) {
        return (k == 0 || bodies_[k - 1].first <= at) && (k == n || at < bodies_[k].first);
    };
    // k is the number of spans starting at or before the position. The last answer is tried first,
    // then the one after it, and only then the binary search; a k beyond n means bodies_ has
    // shrunk since.
    size_t k = lastafter_;
    if (k > n || !startsafter(k)) {
        if (k < n && startsafter(k + 1))
            ++k;
        else
            k = static_cast<size_t>(std::upper_bound(bodies_.begin(), bodies_.end(), at,
                                                     [](int32_t value, const Tbodyspan& span) {
                                                         return value < span.first;
                                                     }) -
                                    bodies_.begin());
    }
    lastafter_ = k;
    const auto after = bodies_.begin() + static_cast<std::ptrdiff_t>(k);
    const Tbodyspan* best = nullptr;
    // Walks back while a span may still reach the position, keeping the containing span pushed
    // last. Example with spans [2,9], [4,5] and [12,14]: position 5 gives k 2, and both of the
    // first two spans hold it.
    for (auto it = after; it != bodies_.begin();) {
        --it;
        if (it->reach < at)
            break;
        if (it->last >= at && (!best || it->order > best->order))
            best = &*it;
    }
    if (best) {
        // The last body starting before the statement, reached by no body
        // before it: it alone holds each statement of its own up to the
        // next body's first.
        if (best == &bodies_[k - 1] && (k == 1 || bodies_[k - 2].reach < best->first)) {
            heldfirst_ = best->first;
            heldlast_ = k == n ? best->last : std::min(best->last, bodies_[k].first - 1);
            heldby_ = best->entry;
        }
        return best->entry;
    }
    // In no body: every span before reaches no further than the statement
    // (a span reaching it would hold it), so each statement up to the next
    // span's first is in none.
    gapfirst_ = k == 0 ? 0 : bodies_[k - 1].reach + 1;
    gaplast_ = k == n ? INT32_MAX : bodies_[k].first - 1;
    return nullptr;
}

bool Tstructurelist::checkloopsteps(int32_t newcount) const
{
    // the DEFINEs and definitions kept on the stack are many; loops are few
    if (classcount_[sk_repeater] == 0 && classcount_[sk_while] == 0)
        return true;
    // Multiplies the counters of all open loops, innermost first, and allows the new count only if
    // the product times that count stays under 65536. A loop whose counter is zero or less lets
    // any count through. Example: counters 300 and 200 give 60000; a new count of 2 gives 120000
    // and is refused.
    int64_t product = 1;
    const Tstructureentry *repeater = kindtop_[sk_repeater], *whileentry = kindtop_[sk_while];
    while (Tloopentry* loop = nextloopbelow(repeater, whileentry)) {
        (loop->kind() == sk_repeater ? repeater : whileentry) = loop->belowkind_;
        const int32_t counter = loop->counter;
        if (counter <= 0)
            return true;
        product *= counter;
        if (product >= 65536)
            product = 65536; // saturate: the answer cannot change any more for positive counts
    }
    return product * newcount < 65536;
}

void Tstructurelist::getloopcounters(int32_t& loopid, std::vector<int32_t>& counters) const
{
    // Counters come innermost first; loopid is the innermost loop's, or -1 when no loop is open.
    loopid = -1;
    counters.clear();
    const Tstructureentry *repeater = kindtop_[sk_repeater], *whileentry = kindtop_[sk_while];
    while (Tloopentry* loop = nextloopbelow(repeater, whileentry)) {
        (loop->kind() == sk_repeater ? repeater : whileentry) = loop->belowkind_;
        if (counters.empty())
            loopid = loop->loopid;
        counters.push_back(loop->counter);
    }
}

int32_t Tstructurelist::getloopcounter(int32_t n, const Tdirectiveset& kinds) const
{
    // n 1 is the innermost loop. An n out of range reads 0, as does a loop whose kind lies past
    // the set's size or is not in it.
    if (n < 1 || n > openloops())
        return 0;
    int32_t seen = 0;
    const Tstructureentry *repeater = kindtop_[sk_repeater], *whileentry = kindtop_[sk_while];
    while (Tloopentry* loop = nextloopbelow(repeater, whileentry)) {
        (loop->kind() == sk_repeater ? repeater : whileentry) = loop->belowkind_;
        if (++seen == n)
            return loop->loopkind < kinds.size() && kinds[loop->loopkind] ? loop->counter : 0;
    }
    return 0;
}

std::string_view Tstructurelist::modulename() const
{
    Tmoduleentry* e = findinnermost<Tmoduleentry>(sk_module);
    return e ? std::string_view(e->name) : std::string_view();
}

bool Tstructurelist::checkincomplete(bool& opendefinition, bool& openloop) const
{
    opendefinition = false;
    // Only repeaters count as open loops here, while macros and structs count when any of them is
    // still without its end.
    openloop = classcount_[sk_repeater] > 0;
    for (const Tstructurekind kind : {sk_macro, sk_struct})
        for (const Tstructureentry* e = kindtop_[kind]; e && !opendefinition; e = e->belowkind_)
            if (!static_cast<const Tcommonmacroentry*>(e)->complete())
                opendefinition = true;
    return opendefinition || openloop;
}

// ---------------------------------------------------------------- DEFINE expansion

namespace {

// Holds the state shared by every level of one expansion: the root list, the step count over all
// replacements, and the caller's text with its saved first copy.
struct Texpansion {
    Tstructurelist& root; // the whole stack
    int32_t steps = 0;
    bool knownname = false; // the text named a DEFINE of the stack or a parameter, past or present, or held "@"
    // The caller's text is expanded in place: most texts name no DEFINE, and
    // a copy of each would cost more than the scan. It is kept as it was
    // before its first change, so that a failed expansion leaves it whole.
    std::string* text = nullptr;
    std::optional<std::string> original = std::nullopt;
    // Saves the text once, just before its first change, and only when the changed string is the
    // caller's own; inner strings are temporaries.
    void changing(const std::string& changed)
    {
        if (&changed == text && !original)
            original = changed;
    }
};

bool isquote(char c)
{
    return c == '"' || c == '\'';
}

bool expand(Texpansion& run, Tstructurelist& list, std::string& text, bool& changed, Tmacroentry* macro,
            int32_t depth);

// Expands a found definition's replacement: first against its own
// arguments, then against the whole stack, with the definition hidden.
bool expandreplacement(Texpansion& run, Tdefinitionentry* definition, Tmacroentry* macro, int32_t depth,
                       std::string& result)
{
    // The replacement's length joins the running count of expanded characters. enter and leave
    // hide the definition from lookup while its own replacement is expanded, so a self-reference
    // is not expanded again.
    result = definition->replacement;
    run.root.expandedcharacters += result.size();
    bool inner = false;
    definition->enter();
    bool ok = true;
    // A parameterised DEFINE is only found with its arguments entered.
    if (!definition->parameters.empty())
        ok = definition->nested && expand(run, *definition->nested, result, inner, nullptr, depth + 1);
    if (ok)
        ok = expand(run, run.root, result, inner, macro, depth + 1);
    definition->leave();
    if (!ok)
        return false;
    result = trim(result);
    // Outer braces are dropped after trimming: "{a b}" gives "a b".
    if (isenclosed(result, '{', '}'))
        result = result.substr(1, result.size() - 2);
    return true;
}

bool expand(Texpansion& run, Tstructurelist& list, std::string& text, bool& changed, Tmacroentry* macro,
            int32_t depth)
{
    // depth grows with each inner expansion; at the bound, the whole expansion fails.
    if (depth >= maxexpansiondepth)
        return false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (isquote(c)) {
            size_t close = text.find(c, i + 1);
            // A quoted run is skipped whole; an unclosed quote skips only itself.
            i = close == std::string::npos ? i + 1 : close + 1;
            continue;
        }
        if (c == '@') {
            // Any '@' marks the text as naming something known, whether or not it resolves.
            run.knownname = true;
            if (i + 1 >= text.size()) {
                ++i;
                continue;
            }
            char next = text[i + 1];
            if (isquote(next)) {
                size_t close = text.find(next, i + 2);
                if (close == std::string::npos) {
                    ++i;
                    continue;
                }
                // @"..." expands its inside and drops the '@' but keeps both quotes: with DEFINE X
                // 5, @"X" becomes "5". The index then moves past the closing quote.
                std::string inside = text.substr(i + 2, close - i - 2);
                bool inner = false;
                if (!expand(run, list, inside, inner, macro, depth + 1))
                    return false;
                run.changing(text);
                text.replace(i, close - i, std::string(1, next) + inside);
                if (text.size() > maxexpansionlength)
                    return false;
                changed = true;
                i += inside.size() + 2;
            } else if (next >= '0' && next <= '9') {
                // '@' followed by digits reads a macro argument without going beyond the count: in
                // a macro called with A and B, @2 becomes B and @0 becomes 2. An unresolved form
                // is left as it stands and skipped.
                std::string digits = readdigitsat(text, i + 2);
                std::string argument;
                int32_t n = 0;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (macro && ec == std::errc() && macro->getargument(n, argument, false)) {
                    run.changing(text);
                    text.replace(i, digits.size() + 1, argument);
                    if (text.size() > maxexpansionlength)
                        return false;
                    changed = true;
                    i += argument.size();
                } else {
                    i += digits.size() + 1;
                }
            } else if (isidentifierstart(next)) {
                // "@name" names a global label: skip the whole name, not just
                // its first letter, so no DEFINE matches the rest of it.
                i += 1 + readidentifierat(text, i + 2).size();
            } else {
                i += 2;
            }
        } else if (isidentifierstart(c)) {
            // A view into the text, used only before the text changes.
            const std::string_view name = identifierrun(text, i);
            const size_t namesize = name.size();
            size_t callend = i + namesize;
            // Only lookups in the root list report known names.
            bool* known = &list == &run.root ? &run.knownname : nullptr;
            Tdefinitionentry* found = nullptr;
            // The macro's own parameter definitions come first, matched without arguments.
            if (macro && macro->nested)
                found = macro->nested->finddefinition(name, 0, known);
            // A name followed by a bracketed list looks for a definition with that many
            // parameters. close is taken as just past the ')', so the replacement covers the name
            // through the bracket. The arguments are bound in the definition's nested list, which
            // is made on first use.
            if (!found && callend < text.size() && text[callend] == '(') {
                size_t close = findclosingbracket(text, callend + 1);
                if (close > 0) {
                    std::string inside = text.substr(callend + 1, close - callend - 2);
                    int32_t n = countparameters(inside);
                    found = list.finddefinition(name, n, known);
                    if (found) {
                        callend = close;
                        if (!found->nested)
                            found->nested = std::make_unique<Tstructurelist>();
                        found->arguments.clear();
                        for (int32_t k = 1; k <= n; ++k)
                            found->arguments.push_back(getparameter(inside, k));
                        if (!found->nested->setarguments(found->parameters, found->arguments))
                            return false;
                    }
                }
            }
            // Otherwise, a definition without parameters is looked for.
            if (!found)
                found = list.finddefinition(name, 0, known);
            // An empty replacement, or one that is the name itself, is left alone, so DEFINE X X
            // cannot loop.
            if (found && !found->replacement.empty() && !found->namematches(found->replacement)) {
                if (++run.steps > maxexpansionsteps)
                    return false;
                std::string result;
                if (!expandreplacement(run, found, macro, depth, result))
                    return false;
                run.changing(text);
                text.replace(i, callend - i, result);
                if (text.size() > maxexpansionlength)
                    return false;
                changed = true;
                // The index moves past the inserted result, which is already expanded, so it is
                // not scanned again at this level.
                i += result.size();
            } else {
                i += namesize;
            }
        } else {
            // Digits too are passed one by one: a name may follow them
            // directly, as in 12h or $6DF4 (with DEFINE h 5, 12h reads 125).
            ++i;
        }
    }
    return true;
}

} // namespace

// Counts the characters, expands from depth 0 and reports knownname even when the expansion fails.
// On failure the text is restored to what it was before its first change, and changed is left
// untouched.
bool expandtext(Tstructurelist& list, std::string& text, bool& changed, Tmacroentry* macro, bool* knownname)
{
    Texpansion run{list};
    run.text = &text;
    list.expandedcharacters += text.size();
    bool textchanged = false;
    const bool ok = expand(run, list, text, textchanged, macro, 0);
    if (knownname)
        *knownname = run.knownname;
    if (!ok) {
        if (run.original)
            text = std::move(*run.original);
        return false;
    }
    changed = textchanged;
    return true;
}
