// Building, walking and writing back the statement list of a run.
#include "assembler/statementlist.h"

#include "assembler/directives.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/statementassembly.h"
#include "common/cp1252.h"
#include "common/utility.h"

#include <algorithm>
#include <array>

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

} // namespace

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

bool Tstatementlist::nextstatement(std::string& text)
{
    if (restart) {
        const int32_t n = indexofstatement(restart);
        if (n >= 0)
            cursor = n;
        restart = nullptr;
    }
    if (cursor < 0 || cursor >= count()) {
        text.clear();
        return false;
    }
    text.assign(item(cursor)->normalizedtext());
    current = cursor;
    ++cursor;
    return true;
}

void Tstatementlist::clearresults(Tstatement* first, Tstatement* last)
{
    const int32_t a = indexofstatement(first), b = indexofstatement(last);
    if (a < 0 || b < 0 || b < a)
        return;
    // What they made is gone: an earlier pass has nothing left in them
    // for a later one to take over.
    for (int32_t i = a; i <= b; ++i) {
        Tstatement* s = item(i);
        s->bytes.clear();
        settstates(*s, {});
        s->pass0bytes = false;
        s->pass1bytes = false;
        s->pass1marks = false;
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
            addincludedfile(depth, s, line);
            if (depth == 1)
                rowinclude_ = nullptr;
        }
    }
    for (int r = 0; r < repeaters; ++r)
        add("", "EDUP", "", line, 0, di_endrepeat);
    --depth;
    return true;
}

void Tstatementlist::addincludedfile(int32_t& depth, Tstatement* include, int32_t line)
{
    if (!owner)
        return;
    std::string text = normalizestatement(include->text);
    const size_t blank = text.find(' ');
    const std::string operands = blank == std::string::npos ? std::string() : trim(text.substr(blank + 1));
    // Relative names are taken in the folder of the file that names them; the
    // folder travels with the include chain on a small stack.
    const std::string folder = includefolders_.empty() ? owner->sourcefolder() : includefolders_.back();
    std::string content, resolved;
    include->readresult = owner->openincludefile(operands, folder, content, resolved);
    if (include->readresult != 0)
        return;
    if (depth >= maxincludedepth) {
        (rowinclude_ ? rowinclude_ : include)->readresult = ae_recursion;
        return;
    }
    decodetextinplace(content);
    includefolders_.push_back(folderof(resolved).empty() ? folder : folderof(resolved));
    Tlinestate state;
    Tlinecutter cutter(content);
    std::string_view textline;
    std::string label, statement, comment;
    const Tlengtharray nolengths;
    while (cutter.next(textline)) {
        if (!splitsourceline(textline, label, statement, state, comment))
            continue;
        if (!addsourceline(depth, label, statement, line, {}, nolengths)) {
            (rowinclude_ ? rowinclude_ : include)->readresult = ae_recursion;
            break;
        }
    }
    includefolders_.pop_back();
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
    }
    add("", "END", "", 0, 0, 0);
}

void Tstatementlist::storeresults()
{
    if (!OnPutLine)
        return;
    // The buffers are emptied for every row, not made anew.
    std::string bytes, commands;
    Tlengtharray lengths;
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
            OnPutLine(line, item(i)->address, bytes, commands, tstates, lengths);
        }
        i = last + 1;
    }
}
