// Building, walking and writing back the statement list of a run.
#include "assembler/statementlist.h"

#include "assembler/directives.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/statementassembly.h"
#include "common/cp1252.h"
#include "common/utility.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

std::string folderof(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The directive id of a text without leading or trailing blanks, whose
// first blank is at firstblank (npos: none).
Tdirectiveid trimmeddirectiveid(std::string_view trimmed, size_t firstblank)
{
    if (!trimmed.empty() && trimmed[0] == '=')
        return di_equ;
    if (trimmed.size() >= 2 && trimmed[0] == ':' && trimmed[1] == '=')
        return di_var;
    return finddirective(trimmed.substr(0, firstblank));
}

Tdirectiveid trimmeddirectiveid(std::string_view trimmed)
{
    return trimmeddirectiveid(trimmed, trimmed.find_first_of(" \t"));
}

// One pass over a trimmed statement: where its first blank is (npos: none),
// and whether it surely reads the same normalised: one statement without
// line breaks or blank runs does, which most are.
size_t scanstatement(std::string_view text, bool& normalized)
{
    // What each character asks of the scan: nothing (most), a blank, or it
    // makes the text one to normalise.
    enum : uint8_t { sc_none, sc_space, sc_other };
    static constexpr auto classes = [] {
        std::array<uint8_t, 256> table{};
        table[' '] = sc_space;
        for (const char c : {'\t', ':', '\r', '\n'})
            table[static_cast<uint8_t>(c)] = sc_other;
        return table;
    }();
    size_t firstblank = std::string_view::npos;
    bool plain = true;
    const char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t kind = classes[static_cast<uint8_t>(p[i])];
        if (kind == sc_none)
            continue;
        if (p[i] == ' ' || p[i] == '\t') {
            if (firstblank == std::string_view::npos)
                firstblank = i;
            if (p[i] == '\t' || p[i - 1] == ' ')
                plain = false;
        } else {
            plain = false;
        }
    }
    normalized = plain;
    return firstblank;
}

// What a directive id is to the block families, in a byte: the family it
// opens or closes (bf_count: none) in the low bits, and whether it opens,
// closes or is of the ELSE family.
enum : uint8_t { br_familybits = 7, br_opens = 8, br_closes = 16, br_branch = 32 };

constexpr std::array<uint8_t, 256> blockroles = [] {
    std::array<uint8_t, 256> roles{};
    roles.fill(bf_count);
    auto set = [&roles](int first, int last, Tblockfamily family, uint8_t role) {
        for (int id = first; id <= last; ++id)
            roles[static_cast<size_t>(id)] = static_cast<uint8_t>(family | role);
    };
    set(di_if, di_ifnexists, bf_if, br_opens);
    set(di_endif, di_endif, bf_if, br_closes);
    set(di_else, di_elseifnexists, bf_if, br_branch);
    set(di_while, di_while, bf_while, br_opens);
    set(di_endwhile, di_endwhile, bf_while, br_closes);
    set(di_repeat, di_linerepeatcount, bf_repeat, br_opens);
    set(di_endrepeat, di_endrepeat, bf_repeat, br_closes);
    set(di_macro, di_macro, bf_macro, br_opens);
    set(di_endmacro, di_endmacro, bf_macro, br_closes);
    set(di_struct, di_struct, bf_struct, br_opens);
    set(di_endstruct, di_endstruct, bf_struct, br_closes);
    return roles;
}();

constexpr int32_t rolestep(uint8_t role)
{
    return (role & br_opens) ? 1 : (role & br_closes) ? -1 : 0;
}

// Above every depth a running sum can reach: no ELSE in the run.
constexpr int32_t nobranch = INT32_MAX / 2;

} // namespace

// ---------------------------------------------------------------- index sets

void Tindexset::growfilled(size_t n)
{
    if (n <= size_)
        return;
    const size_t old = size_;
    size_ = n;
    // The levels are made anew for the new size, the old members kept.
    std::vector<uint64_t> bits = levels_.empty() ? std::vector<uint64_t>() : std::move(levels_[0]);
    bits.resize((n + 63) / 64, 0);
    levels_.clear();
    levels_.push_back(std::move(bits));
    while (levels_.back().size() > 1)
        levels_.push_back(std::vector<uint64_t>((levels_.back().size() + 63) / 64, 0));
    for (size_t level = 1; level < levels_.size(); ++level)
        for (size_t w = 0; w < levels_[level - 1].size(); ++w)
            if (levels_[level - 1][w])
                levels_[level][w >> 6] |= uint64_t{1} << (w & 63);
    for (size_t i = old; i < n; ++i)
        insert(i);
}

void Tindexset::fill(size_t n)
{
    size_ = 0;
    levels_.clear();
    growfilled(n);
}

void Tindexset::insert(size_t i)
{
    if (i >= size_)
        return;
    for (std::vector<uint64_t>& words : levels_) {
        uint64_t& word = words[i >> 6];
        const bool had = word != 0;
        word |= uint64_t{1} << (i & 63);
        if (had)
            return;
        i >>= 6;
    }
}

void Tindexset::erase(size_t i)
{
    if (i >= size_)
        return;
    for (std::vector<uint64_t>& words : levels_) {
        uint64_t& word = words[i >> 6];
        word &= ~(uint64_t{1} << (i & 63));
        if (word != 0)
            return;
        i >>= 6;
    }
}

size_t Tindexset::next(size_t i) const
{
    size_t level = 0, at = i;
    // Up while the word holding the place has no member at or after it.
    for (;; ++level) {
        if (level >= levels_.size())
            return none;
        const std::vector<uint64_t>& words = levels_[level];
        const size_t w = at >> 6;
        if (w >= words.size())
            return none;
        const uint64_t bits = words[w] & (~uint64_t{0} << (at & 63));
        if (bits) {
            at = w << 6 | static_cast<size_t>(std::countr_zero(bits));
            break;
        }
        at = w + 1;
    }
    // Down along the first member of each word.
    while (level-- > 0)
        at = at << 6 | static_cast<size_t>(std::countr_zero(levels_[level][at]));
    return at;
}

Tdirectiveid deriveddirectiveid(const std::string& text)
{
    std::string_view trimmed = text;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 32)
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 32)
        trimmed.remove_suffix(1);
    return trimmeddirectiveid(trimmed);
}

void splitstatement(const std::string& text, std::string& keyword, std::string& normalized)
{
    normalized = normalizeline(trim(text));
    const size_t blank = normalized.find(' ');
    keyword = blank == std::string::npos ? normalized : normalized.substr(0, blank);
}

Tstatement::Tstatement(Tstatementlist* list, std::string_view label, std::string_view text,
                       std::string_view storedbytes, int32_t line, int32_t statementnumber, uint8_t directiveid)
    : line(line), statementnumber(static_cast<uint32_t>(statementnumber)), directiveid(directiveid)
{
    const std::string_view trimmed = trimview(text);
    // Most statements are written normalised: only the others keep a
    // normalised form beside the text.
    bool plain = true;
    const size_t firstblank = scanstatement(trimmed, plain);
    std::string normalized;
    if (!plain) {
        normalized = normalizeline(std::string(trimmed));
        if (normalized == trimmed)
            normalized.clear();
    }
    if (list)
        this->text.refer(list->keeptext(Tstatementtext::blocksize(trimmed, normalized, label, storedbytes)), trimmed,
                         normalized, label, storedbytes);
    else
        this->text.assign(trimmed, normalized, label, storedbytes);
    if (this->directiveid == 0)
        this->directiveid = trimmeddirectiveid(trimmed, firstblank);
    writtendirective = this->directiveid != 0;
}

void Tstatement::settext(const std::string& newtext)
{
    const std::string trimmed = trim(newtext);
    constanttext = false;
    constantknown = false;
    pass1bytes = false;
    pass1marks = false;
    const std::string normalized = normalizeline(trimmed);
    // The new block is made before the old one (holding the label) goes.
    text.assign(trimmed, normalized != trimmed ? std::string_view(normalized) : std::string_view(), text.label(),
                text.storedbytes(), text.labelindex());
}

Tstatementlist::Tstatementlist(Tz80listassembler* owner) : owner(owner) {}

int32_t Tstatementlist::findindex(const Tstatement* statement) const
{
    if (!statement || chunks_.empty())
        return -1;
    const uintptr_t at = reinterpret_cast<uintptr_t>(statement);
    // The room a chunk reserved holds the statement when the offset falls
    // in it; a place not taken yet has no index (in order: none up to
    // count, else -1 in indexes_).
    uint32_t c = 0;
    uintptr_t offset = at - reinterpret_cast<uintptr_t>(chunkstarts_[0]);
    auto inchunk = [&](uint32_t candidate) {
        c = candidate;
        offset = at - reinterpret_cast<uintptr_t>(chunkstarts_[c]);
        return offset < chunksize * sizeof(Tstatement);
    };
    // Mostly the statement stands near the current one (a loop's start, a
    // block's end): that chunk is tried before the granules.
    if (offset >= firstchunksize * sizeof(Tstatement) &&
        !(current > 0 && current < count_ && placeat(current) >> chunkbits != 0 &&
          inchunk(placeat(current) >> chunkbits))) {
        if (granules_.empty())
            return -1;
        const uintptr_t key = (at >> granulebits) + 1;
        const Tgranule& g = granules_[granuleslot(granules_, key)];
        if (g.key != key)
            return -1;
        if (!inchunk(g.chunks[0]) && (g.chunks[1] == UINT32_MAX || !inchunk(g.chunks[1])))
            return -1;
    }
    const uint32_t place = c << chunkbits | static_cast<uint32_t>(offset / sizeof(Tstatement));
    const int32_t index =
        !inorder_ ? indexes_[place] : static_cast<int32_t>(c == 0 ? place : place - (chunksize - firstchunksize));
    return index >= 0 && index < count() ? index : -1;
}

void Tstatementlist::addgranules(uint32_t chunk)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(chunkstarts_[chunk]);
    const uintptr_t end = start + chunks_[chunk].capacity() * sizeof(Tstatement);
    for (uintptr_t g = start >> granulebits; g <= (end - 1) >> granulebits; ++g) {
        if (2 * (granulecount_ + 1) > granules_.size()) {
            std::vector<Tgranule> old(std::max<size_t>(64, 2 * granules_.size()));
            old.swap(granules_);
            for (const Tgranule& e : old)
                if (e.key != 0)
                    granules_[granuleslot(granules_, e.key)] = e;
        }
        const uintptr_t key = g + 1;
        Tgranule& e = granules_[granuleslot(granules_, key)];
        if (e.key == 0) {
            e.key = key;
            ++granulecount_;
        }
        (e.chunks[0] == UINT32_MAX ? e.chunks[0] : e.chunks[1]) = chunk;
    }
}

void Tstatementlist::resetcursor()
{
    restart = nullptr;
    cursor = 0;
    current = 0;
}

Tstatement* Tstatementlist::getstatement(int32_t index) const
{
    return index >= 0 && index < count() ? item(index) : nullptr;
}

bool Tstatementlist::nextstatement(std::string_view& text)
{
    if (restart) {
        const int32_t n = indexofstatement(restart);
        if (n >= 0)
            cursor = n;
        restart = nullptr;
    }
    if (cursor < 0 || cursor >= count()) {
        text = {};
        return false;
    }
    text = item(cursor)->normalizedtext();
    current = cursor;
    ++cursor;
    return true;
}

void Tstatementlist::trackassembled()
{
    // Statements that moved are all taken as holding results.
    if (assembledlayout_ != layoutversion_) {
        assembled_.fill(static_cast<size_t>(count()));
        assembledlayout_ = layoutversion_;
    } else {
        assembled_.growfilled(static_cast<size_t>(count()));
    }
}

void Tstatementlist::noteassembled(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= assembled_.size() || assembledlayout_ != layoutversion_)
        trackassembled();
    assembled_.insert(static_cast<size_t>(index));
}

void Tstatementlist::clearresults(Tstatement* first, Tstatement* last)
{
    const int32_t a = indexofstatement(first), b = indexofstatement(last);
    if (a < 0 || b < 0 || b < a)
        return;
    // What they made is gone: an earlier pass has nothing left in them
    // for a later one to take over. Only the statements assembled since
    // they were last emptied can hold anything: a condition skipping the
    // same long branch in every round of a loop finds them at once.
    trackassembled();
    for (size_t i = assembled_.next(static_cast<size_t>(a)); i != Tindexset::none && i <= static_cast<size_t>(b);
         i = assembled_.next(i + 1)) {
        Tstatement* s = item(static_cast<int32_t>(i));
        s->bytes.clear();
        settstates(*s, {});
        s->pass0bytes = false;
        s->pass1bytes = false;
        s->pass1marks = false;
        assembled_.erase(i);
    }
}

void Tstatementlist::clearpassnotes()
{
    for (int32_t i = 0; i < count(); ++i) {
        Tstatement* s = item(i);
        s->pass0bytes = false;
        s->pass1bytes = false;
        s->pass1marks = false;
    }
}

Tstatement* Tstatementlist::findmatching(Tstatement* start, const Tdirectiveset& targets, bool forward,
                                         const Tdirectiveset& openers, const Tdirectiveset& closers,
                                         Tstatement* limit) const
{
    int32_t i = indexofstatement(start);
    if (i < 0)
        return nullptr;
    int32_t end = forward ? count() - 1 : 0;
    if (limit) {
        const int32_t l = indexofstatement(limit);
        if (l >= 0)
            end = l;
    }
    int32_t nesting = 0;
    const int32_t step = forward ? 1 : -1;
    for (; forward ? i <= end : i >= end; i += step) {
        const uint8_t id = item(i)->directiveid;
        const bool known = id < targets.size();
        if (known && targets.test(id) && nesting == 0)
            return item(i);
        if (known && openers.test(id))
            ++nesting;
        if (known && closers.test(id))
            --nesting;
    }
    return nullptr;
}

// ---------------------------------------------------------------- index of blocks

Tstatementlist::Tblocksums Tstatementlist::runsums(int32_t run) const
{
    Tblocksums sums{};
    sums.branchlow = nobranch;
    const int32_t first = run << blockbits, last = std::min(count(), (run + 1) << blockbits);
    for (int32_t i = first; i < last; ++i) {
        const uint8_t role = blockroles_[static_cast<size_t>(i)];
        const int family = role & br_familybits;
        if (family == bf_count)
            continue;
        if (role & br_branch)
            sums.branchlow = std::min(sums.branchlow, sums.sum[bf_if]);
        sums.sum[family] += rolestep(role);
        sums.low[family] = std::min(sums.low[family], sums.sum[family]);
    }
    return sums;
}

Tstatementlist::Tblocksums Tstatementlist::joinsums(const Tblocksums& a, const Tblocksums& b)
{
    Tblocksums sums;
    for (int f = 0; f < bf_count; ++f) {
        sums.sum[f] = a.sum[f] + b.sum[f];
        sums.low[f] = std::min(a.low[f], a.sum[f] + b.low[f]);
    }
    sums.branchlow = std::min(a.branchlow, b.branchlow == nobranch ? nobranch : a.sum[bf_if] + b.branchlow);
    return sums;
}

void Tstatementlist::buildblocks() const
{
    const int32_t runs = (count() + (1 << blockbits) - 1) >> blockbits;
    int32_t leaves = 1;
    while (leaves < runs)
        leaves *= 2;
    Tblocksums empty{};
    empty.branchlow = nobranch;
    blocktree_.assign(static_cast<size_t>(2 * leaves), empty);
    blockleaves_ = leaves;
    blockroles_.resize(static_cast<size_t>(count()));
    for (int32_t i = 0; i < count(); ++i)
        blockroles_[static_cast<size_t>(i)] = blockroles[item(i)->directiveid];
    for (int32_t run = 0; run < runs; ++run)
        blocktree_[static_cast<size_t>(leaves + run)] = runsums(run);
    for (int32_t node = leaves - 1; node >= 1; --node)
        blocktree_[static_cast<size_t>(node)] =
            joinsums(blocktree_[static_cast<size_t>(2 * node)], blocktree_[static_cast<size_t>(2 * node + 1)]);
    blockcount_ = count();
    blocklayout_ = layoutversion_;
}

void Tstatementlist::sumrun(int32_t run) const
{
    size_t node = static_cast<size_t>(blockleaves_ + run);
    blocktree_[node] = runsums(run);
    for (node /= 2; node >= 1; node /= 2)
        blocktree_[node] = joinsums(blocktree_[2 * node], blocktree_[2 * node + 1]);
}

int32_t Tstatementlist::scanrun(int32_t from, int32_t to, Tblockfamily family, bool branch, int64_t& acc) const
{
    const uint8_t* roles = blockroles_.data();
    for (int32_t i = from; i < to; ++i) {
        const uint8_t role = roles[i];
        if ((role & br_familybits) != family)
            continue;
        if (acc == 0 && (role & (branch ? br_branch : br_closes)))
            return i;
        acc += rolestep(role);
    }
    return -1;
}

int32_t Tstatementlist::findrun(int32_t from, Tblockfamily family, bool branch, int64_t& acc) const
{
    const int32_t runs = (count() + (1 << blockbits) - 1) >> blockbits;
    if (from >= runs)
        return -1;
    // A closing at depth 0 takes the running sum to -1; an ELSE there stands at 0.
    auto reaches = [&](size_t node) {
        const Tblocksums& sums = blocktree_[node];
        return branch ? sums.branchlow != nobranch && acc + sums.branchlow <= 0 : acc + sums.low[family] <= -1;
    };
    // Up from the run and on to the right, over the widest nodes that do not
    // reach the level; then down into the one that does, to its first run.
    size_t node = static_cast<size_t>(blockleaves_ + from);
    while (!reaches(node)) {
        acc += blocktree_[node].sum[family];
        while (node & 1)
            node >>= 1;
        if (node == 0)
            return -1;
        ++node;
    }
    while (node < static_cast<size_t>(blockleaves_)) {
        node *= 2;
        if (!reaches(node)) {
            acc += blocktree_[node].sum[family];
            ++node;
        }
    }
    const int32_t run = static_cast<int32_t>(node) - blockleaves_;
    return run < runs ? run : -1;
}

Tstatement* Tstatementlist::findblockend(Tstatement* start, Tblockfamily family) const
{
    const int32_t i = indexofstatement(start);
    if (i < 0 || family >= bf_count)
        return nullptr;
    if (blockcount_ != count() || blocklayout_ != layoutversion_)
        buildblocks();
    // The rest of the start's own run, then the runs after it.
    int64_t acc = 0;
    const int32_t run = i >> blockbits;
    int32_t found = scanrun(i, std::min(count(), (run + 1) << blockbits), family, false, acc);
    if (found < 0) {
        const int32_t next = findrun(run + 1, family, false, acc);
        if (next >= 0)
            found = scanrun(next << blockbits, std::min(count(), (next + 1) << blockbits), family, false, acc);
    }
    return found >= 0 ? item(found) : nullptr;
}

Tstatement* Tstatementlist::findbranch(Tstatement* start, Tstatement* end) const
{
    const int32_t i = indexofstatement(start), e = indexofstatement(end);
    if (i < 0 || e < i)
        return nullptr;
    if (blockcount_ != count() || blocklayout_ != layoutversion_)
        buildblocks();
    // Many sources hold no ELSE at all.
    if (blocktree_[1].branchlow == nobranch)
        return nullptr;
    // Up to the end no depth is below 0 (end is the first closing at 0),
    // so the first ELSE at depth 0 or below is one at depth 0.
    int64_t acc = 0;
    const int32_t run = i >> blockbits;
    int32_t found = scanrun(i, std::min(e, (run + 1) << blockbits), bf_if, true, acc);
    if (found < 0 && ((run + 1) << blockbits) < e) {
        const int32_t next = findrun(run + 1, bf_if, true, acc);
        if (next >= 0 && (next << blockbits) < e)
            found = scanrun(next << blockbits, std::min(e, (next + 1) << blockbits), bf_if, true, acc);
    }
    return found >= 0 ? item(found) : nullptr;
}

void Tstatementlist::setdirectiveid(Tstatement& statement, uint8_t id)
{
    const uint8_t old = statement.directiveid;
    statement.directiveid = id;
    if (blockroles[old] == blockroles[id])
        return;
    // Only an index made for the list as it stands is kept up to date.
    if (blockcount_ != count() || blocklayout_ != layoutversion_)
        return;
    const int32_t i = indexofstatement(&statement);
    if (i >= 0) {
        blockroles_[static_cast<size_t>(i)] = blockroles[id];
        sumrun(i >> blockbits);
    }
}

bool Tstatementlist::insertstatement(Tstatement* before, std::unique_ptr<Tstatement> statement, bool renumber)
{
    const int32_t at = indexofstatement(before);
    if (at < 0 || !statement)
        return false;
    if (inorder_) {
        items_.reserve(std::max(expectedcount_, static_cast<size_t>(count()) + static_cast<size_t>(count()) / 8 + 1));
        for (int32_t i = 0; i < count(); ++i)
            items_.push_back(placeat(i));
        inorder_ = false;
        indexes_.assign(chunks_.size() << chunkbits, -1);
        for (int32_t i = 0; i < count(); ++i)
            indexes_[items_[static_cast<size_t>(i)]] = i;
    }
    items_.insert(items_.begin() + at, store(std::move(statement)));
    ++count_;
    for (int32_t i = at; i < count(); ++i)
        indexes_[items_[static_cast<size_t>(i)]] = i;
    ++layoutversion_;
    if (cursor > at)
        ++cursor;
    if (current >= at)
        ++current;
    if (renumber) {
        int32_t first = 0, last = 0;
        if (getlinerange(item(at)->line, first, last)) {
            int32_t number = 1;
            for (int32_t i = first; i <= last; ++i)
                if (item(i)->statementnumber != 0)
                    item(i)->statementnumber = number++;
        }
    }
    return true;
}

bool Tstatementlist::getlinerange(int32_t line, int32_t& first, int32_t& last) const
{
    first = last = -1;
    for (int32_t i = 0; i < count(); ++i)
        if (item(i)->line == line) {
            first = last = i;
            while (last + 1 < count() && item(last + 1)->line == line)
                ++last;
            return true;
        }
    return false;
}

Tstatementlist::Tchunk& Tstatementlist::freechunk()
{
    // A small first chunk for the many short lists (an editor's row, a
    // test), then bigger ones for long sources.
    if (chunks_.empty() || chunks_.back().size() == (chunks_.size() == 1 ? firstchunksize : chunksize)) {
        chunks_.emplace_back();
        chunks_.back().reserve(chunks_.size() == 1 ? firstchunksize : chunksize);
    }
    // Within its reserved capacity a chunk never moves its elements.
    if (chunkstarts_.size() < chunks_.size()) {
        chunkstarts_.push_back(chunks_.back().data());
        if (chunks_.size() > 1)
            addgranules(static_cast<uint32_t>(chunks_.size() - 1));
        if (!inorder_)
            indexes_.resize(chunks_.size() << chunkbits, -1);
    }
    return chunks_.back();
}

uint32_t Tstatementlist::store(std::unique_ptr<Tstatement> statement)
{
    Tchunk& chunk = freechunk();
    chunk.push_back(std::move(*statement));
    return placeof(chunk);
}

char* Tstatementlist::keeptext(size_t size)
{
    // A first page of 16 KiB, then pages of 64 KiB (below the size the C
    // library maps on its own, as the chunks are); a text longer than 16 KiB
    // gets a block of its own, so a page never wastes more at its end.
    constexpr size_t firstpage = 16 * 1024, page = 64 * 1024;
    if (size > firstpage)
        return textpages_.add(size);
    if (size > textleft_) {
        const size_t pagesize = textpages_.empty() ? firstpage : page;
        textfree_ = textpages_.add(pagesize);
        textleft_ = pagesize;
    }
    char* at = textfree_;
    textfree_ += size;
    textleft_ -= size;
    return at;
}

Tstatement* Tstatementlist::add(std::unique_ptr<Tstatement> statement)
{
    const uint32_t where = store(std::move(statement));
    Tstatement* stored = statementat(where);
    if (!inorder_) {
        items_.push_back(where);
        indexes_[where] = count();
    }
    ++count_;
    return stored;
}

Tstatement* Tstatementlist::add(std::string_view label, std::string_view text, std::string_view storedbytes,
                                int32_t line, int32_t statementnumber, uint8_t directiveid)
{
    Tchunk& chunk = freechunk();
    Tstatement* stored = &chunk.emplace_back(this, label, text, storedbytes, line, statementnumber, directiveid);
    if (!inorder_) {
        items_.push_back(placeof(chunk));
        indexes_[placeof(chunk)] = count();
    }
    ++count_;
    return stored;
}

bool Tstatementlist::addsourceline(int32_t& depth, std::string_view label, std::string_view commandtext,
                                   int32_t line, std::string_view storedbytes, const Tlengtharray& lengths)
{
    ++depth;
    if (depth > maxincludedepth) {
        --depth;
        return false;
    }
    // Views into the row's texts: the statements copy what they keep.
    std::string_view rowlabel = label;
    std::string_view commands = trimview(commandtext);
    if (commands.size() > maxlinelength) {
        // Kept whole, so the row is written back as it was, and not cut.
        Tstatement* s = add(rowlabel, commands, storedbytes, line, depth == 1 ? 1 : 0, 0);
        s->directiveid = di_none;
        s->readresult = ae_linetoolong;
        --depth;
        return true;
    }
    const int n = countstatements(commands);
    bool distribute = n == static_cast<int>(lengths.size());
    if (n == 0) {
        if (!rowlabel.empty())
            add(rowlabel, "", "", line, 0, 0);
        --depth;
        return true;
    }
    int repeaters = 0;
    // A line repeater opens with "[" or ".": other rows skip its parsing.
    std::string afterrepeaters;
    if (commands.size() >= 2 && (commands[0] == '[' || commands[0] == '.')) {
        afterrepeaters.assign(commands);
        std::string count;
        int32_t end = 0;
        Tdirectiveid kind = di_none;
        while (parselinerepeater(afterrepeaters, count, end, kind)) {
            add(rowlabel, "DUP " + count, "", line, 0, kind);
            rowlabel = {};
            distribute = false;
            afterrepeaters = trim(std::string_view(afterrepeaters).substr(static_cast<size_t>(end)));
            ++repeaters;
        }
        commands = afterrepeaters;
    }
    // Most rows hold one statement: without a ":" no masking is needed.
    const bool simple = commands.find(':') == std::string_view::npos;
    // All statements cut in one pass: cutting statement i from the whole line
    // each time costs the square of the line's length.
    const std::vector<std::string> pieces = simple ? std::vector<std::string>() : getstatementtexts(std::string(commands));
    const int statementcount = simple ? (commands.empty() ? 0 : 1) : static_cast<int>(pieces.size());
    size_t bytepos = 0;
    for (int i = 1; i <= statementcount; ++i) {
        std::string_view stored;
        if (distribute && static_cast<size_t>(i - 1) < lengths.size()) {
            const size_t length = lengths[i - 1];
            if (bytepos < storedbytes.size())
                stored = storedbytes.substr(bytepos, length);
            bytepos += length;
        }
        Tstatement* s =
            add(rowlabel, simple ? commands : std::string_view(pieces[static_cast<size_t>(i - 1)]), stored, line,
                depth == 1 ? i : 0, 0);
        rowlabel = {};
        const uint8_t id = s->directiveid;
        if ((id == di_endmacro || id == di_endstruct || id == di_endwhile || id == di_endrepeat) &&
            !s->label().empty()) {
            auto alone = std::make_unique<Tstatement>(this, s->label(), "", "", line, 0, 0);
            s->clearlabel();
            insertstatement(s, std::move(alone), false);
        } else if (id == di_include) {
            // Too deep a chain is told on the row's own INCLUDE, which the
            // user can see; the ones inside the files carry no statement number.
            if (depth == 1)
                rowinclude_ = s;
            const bool complete = addincludedfile(depth, s, line);
            if (depth == 1)
                rowinclude_ = nullptr;
            if (!complete) {
                // The rest of the row goes, and its EDUPs: a file that
                // includes itself twice would otherwise be copied twice as
                // often at each level, the rest of every copy read again.
                --depth;
                return false;
            }
        }
    }
    for (int r = 0; r < repeaters; ++r)
        add("", "EDUP", "", line, 0, di_endrepeat);
    --depth;
    return true;
}

bool Tstatementlist::addincludedfile(int32_t& depth, Tstatement* include, int32_t line)
{
    if (!owner)
        return true;
    std::string text = normalizestatement(include->text);
    const size_t blank = text.find(' ');
    const std::string operands = blank == std::string::npos ? std::string() : trim(text.substr(blank + 1));
    // Relative names are taken in the folder of the file that names them; the
    // folder travels with the include chain on a small stack.
    const std::string folder = includefolders_.empty() ? owner->sourcefolder() : includefolders_.back();
    std::string content, resolved;
    include->readresult = owner->openincludefile(operands, folder, content, resolved);
    if (include->readresult != 0)
        return true;
    if (pollstop(1 + static_cast<int64_t>(content.size() >> 12)))
        return false;
    decodetextinplace(content);
    includefolders_.push_back(folderof(resolved).empty() ? folder : folderof(resolved));
    Tlinestate state;
    Tlinecutter cutter(content);
    std::string_view textline;
    std::string label, statement, comment;
    const Tlengtharray nolengths;
    bool complete = true;
    while (cutter.next(textline)) {
        if (!splitsourceline(textline, label, statement, state, comment))
            continue;
        // A line of the file one level too deep adds nothing and ends the
        // file (an empty file, or one of comments, adds nothing at any depth).
        if (!addsourceline(depth, label, statement, line, {}, nolengths) ||
            pollstop(1 + static_cast<int64_t>(textline.size() >> 6))) {
            complete = false;
            break;
        }
    }
    if (!complete && !stopped_)
        (rowinclude_ ? rowinclude_ : include)->readresult = ae_recursion;
    includefolders_.pop_back();
    return complete;
}

bool Tstatementlist::pollstop(int64_t units)
{
    if (!pacer || stopped_)
        return stopped_;
    pacer->work(units);
    stopped_ = pacer->userbreak();
    return stopped_;
}

void Tstatementlist::loadfromstrings(const TStringList& strings)
{
    resetcursor();
    Tlinestate state;
    int32_t line = 0;
    for (const std::string& text : strings) {
        ++line;
        std::string label, statement, comment;
        if (!splitsourceline(text, label, statement, state, comment))
            continue;
        int32_t depth = 0;
        addsourceline(depth, label, statement, line, {}, Tlengtharray());
    }
    add("", "END", "", 0, 0, 0);
}

void Tstatementlist::loadfromeditor()
{
    if (!OnLineCount || !OnGetLine)
        return;
    resetcursor();
    const int32_t lines = OnLineCount();
    // A row holds a statement mostly, a few rows several (a project-shaped
    // source 1.15 a row): an index the list needs (a statement inserted) is
    // made once with a quarter to spare, not grown by doubling (a copy of it
    // at the peak of a long source's memory).
    if (lines > 0) {
        expectedcount_ = static_cast<size_t>(count()) + static_cast<size_t>(lines) + static_cast<size_t>(lines) / 4 + 1;
        if (!inorder_)
            items_.reserve(expectedcount_);
    }
    // The buffers are emptied for every row, not made anew.
    std::string label, bytes, commands;
    Tlengtharray lengths;
    for (int32_t line = 1; line <= lines; ++line) {
        label.clear();
        bytes.clear();
        commands.clear();
        lengths.clear();
        int32_t address = -1;
        if (!OnGetLine(line, label, address, bytes, commands, lengths))
            break;
        int32_t depth = 0;
        addsourceline(depth, trimview(label), commands, line, bytes, lengths);
        if (pollstop(1 + static_cast<int64_t>(commands.size() >> 6)))
            return;
    }
    add("", "END", "", 0, 0, 0);
}

std::string_view Tstatementlist::labelname(int32_t first) const
{
    // The row's label stands on its first statement; a label after it in the
    // row's range is one of a file the row includes.
    const TLabelList* table = owner ? owner->labels : nullptr;
    const Tstatement& s = *item(first);
    if (!table || s.label().empty())
        return {};
    const Tlabelentry* entry = table->getentry(s.labelindex());
    return entry ? entry->name() : std::string_view();
}

void Tstatementlist::notelabelofrow(int32_t index, int32_t labelindex, bool every)
{
    if (!OnPutLabel || index < 0 || index >= count_ || labelindex < 0)
        return;
    const Tstatement& s = *item(index);
    if (s.line < 1 || (index > 0 && item(index - 1)->line == s.line))
        return;
    if (labelrows_.size() <= static_cast<size_t>(labelindex))
        labelrows_.resize(static_cast<size_t>(labelindex) + 1);
    int32_t& first = labelrows_[static_cast<size_t>(labelindex)];
    if (first == 0)
        first = s.line;
    else if (every && first != s.line)
        morelabelrows_.emplace_back(s.line, labelindex);
}

void Tstatementlist::storeresults()
{
    if (!OnPutLine)
        return;
    // The buffers are emptied for every row, not made anew.
    std::string bytes, commands;
    Tlengtharray lengths;
    // The labels of each row, by line, in table order.
    std::vector<std::pair<int32_t, int32_t>> rowlabels;
    std::vector<std::string_view> names;
    const TLabelList* table = owner ? owner->labels : nullptr;
    if (OnPutLabel && table) {
        for (size_t k = 0; k < labelrows_.size(); ++k)
            if (labelrows_[k] != 0)
                rowlabels.emplace_back(labelrows_[k], static_cast<int32_t>(k));
        // A row in a loop sets its label at every turn: it names it once.
        rowlabels.insert(rowlabels.end(), morelabelrows_.begin(), morelabelrows_.end());
        std::sort(rowlabels.begin(), rowlabels.end());
        rowlabels.erase(std::unique(rowlabels.begin(), rowlabels.end()), rowlabels.end());
    }
    auto nextlabel = rowlabels.begin();
    int32_t i = 0;
    while (i < count()) {
        const int32_t line = item(i)->line;
        int32_t last = i;
        while (last + 1 < count() && item(last + 1)->line == line)
            ++last;
        if (line != 0) {
            bytes.clear();
            commands.clear();
            lengths.clear();
            Ttstatepair tstates;
            bool error = false, afterrepeater = false;
            for (int32_t k = i; k <= last; ++k) {
                const Tstatement& s = *item(k);
                bytes += s.bytes;
                lengths.push_back(static_cast<uint16_t>(std::min<size_t>(s.bytes.size(), 65535)));
                if (k == i)
                    tstates = this->tstates(s);
                else
                    addtstates(tstates, this->tstates(s));
                error = error || s.errorflag;
                const bool repeater =
                    s.statementnumber == 0 && (s.directiveid == di_linerepeat || s.directiveid == di_linerepeatcount);
                // The whole count after "DUP ", blanks and all: a count such
                // as "n + 1" must come back as it was written.
                const std::string count = repeater ? trim(s.text.view().substr(std::min<size_t>(4, s.text.size()))) : "";
                const std::string piece = !repeater ? std::string()
                                          : s.directiveid == di_linerepeat ? "[" + count + "]"
                                                                            : "." + count + " ";
                if (k == i) {
                    if (s.statementnumber != 0)
                        commands.assign(s.text.view());
                    else if (repeater) {
                        commands = piece;
                        afterrepeater = true;
                    } else if (s.directiveid != di_endrepeat || s.text != "EDUP")
                        commands.assign(s.text.view());
                } else if (s.statementnumber != 0) {
                    if (!afterrepeater)
                        commands += ":";
                    commands += ' ';
                    commands += s.text.view();
                    afterrepeater = false;
                } else if (repeater) {
                    if (!afterrepeater)
                        commands += ": ";
                    commands += piece;
                    afterrepeater = true;
                }
            }
            if (error)
                commands.insert(commands.begin(), '\x05');
            if (OnPutLabel) {
                names.clear();
                while (nextlabel != rowlabels.end() && nextlabel->first < line)
                    ++nextlabel;
                for (; nextlabel != rowlabels.end() && nextlabel->first == line; ++nextlabel)
                    if (const Tlabelentry* entry = table ? table->getentry(nextlabel->second) : nullptr)
                        names.push_back(entry->name());
                OnPutLabel(line, labelname(i), names);
            }
            OnPutLine(line, item(i)->address, bytes, commands, tstates, lengths);
            // Millions of rows take a while: the display is kept set and a
            // stop ends the writing here.
            if (pollstop(1 + static_cast<int64_t>(bytes.size() >> 12) + static_cast<int64_t>(commands.size() >> 6)))
                return;
        }
        i = last + 1;
    }
}
