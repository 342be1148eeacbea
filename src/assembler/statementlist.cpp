// Building, walking and writing back the statement list of a run.
#include "assembler/statementlist.h"

#include "assembler/directives.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/statementassembly.h"
#include "common/cp1252.h"
#include "common/utility.h"

namespace {

std::string folderof(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The directive id of a text without leading or trailing blanks.
uint8_t trimmeddirectiveid(std::string_view trimmed)
{
    if (!trimmed.empty() && trimmed[0] == '=')
        return di_equ;
    if (trimmed.size() >= 2 && trimmed[0] == ':' && trimmed[1] == '=')
        return di_var;
    const size_t blank = trimmed.find(' ');
    return finddirective(trimmed.substr(0, blank));
}

// Whether a trimmed statement reads the same normalised: one statement
// without line breaks or blank runs does, which most are.
bool isnormalized(const std::string& text)
{
    if (text.find(':') == std::string::npos && text.find("  ") == std::string::npos &&
        text.find_first_of("\r\n") == std::string::npos)
        return true;
    return normalizeline(text) == text;
}

} // namespace

uint8_t deriveddirectiveid(const std::string& text)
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

namespace {

// The text without leading and trailing blanks, taken over when it has none.
std::string trimmed(std::string&& text)
{
    if (!text.empty() && (static_cast<unsigned char>(text.front()) <= 32 ||
                          static_cast<unsigned char>(text.back()) <= 32))
        return trim(text);
    return std::move(text);
}

} // namespace

Tstatement::Tstatement(Tstatementlist* list, const std::string& label, std::string text,
                       const std::string& storedbytes, int32_t line, int32_t statementnumber, uint8_t directiveid)
    : line(line), statementnumber(statementnumber), owner(list), storedbytes(storedbytes),
      text(trimmed(std::move(text))), label(label), directiveid(directiveid)
{
    if (this->directiveid == 0)
        this->directiveid = trimmeddirectiveid(this->text);
    // Only the flag here: the normalised form is kept aside once the list
    // has stored the statement at its final address.
    normalizeddiffers_ = !isnormalized(this->text);
}

void Tstatement::settext(const std::string& newtext)
{
    text = trim(newtext);
    constantbytes = false;
    pass1bytes = false;
    pass1marks = false;
    std::string normalized = normalizeline(text);
    normalizeddiffers_ = normalized != text;
    if (owner) {
        if (normalizeddiffers_)
            owner->normalized_[this] = std::move(normalized);
        else
            owner->normalized_.erase(this);
    }
}

const std::string& Tstatement::normalizedtext() const
{
    if (normalizeddiffers_ && owner) {
        const auto found = owner->normalized_.find(this);
        if (found != owner->normalized_.end())
            return found->second;
    }
    return text;
}

Tstatementlist::Tstatementlist(Tz80listassembler* owner) : owner(owner) {}

int32_t Tstatementlist::indexofstatement(const Tstatement* statement) const
{
    if (!statement || statement->owner != this)
        return -1;
    const int32_t n = statement->position_;
    return n >= 0 && n < count() && items_[n] == statement ? n : -1;
}

void Tstatementlist::resetcursor()
{
    restart = nullptr;
    cursor = 0;
    current = 0;
}

Tstatement* Tstatementlist::getstatement(int32_t index) const
{
    return index >= 0 && index < count() ? items_[index] : nullptr;
}

bool Tstatementlist::nextstatement(std::string& text, std::string& keyword)
{
    if (restart) {
        const int32_t n = indexofstatement(restart);
        if (n >= 0)
            cursor = n;
        restart = nullptr;
    }
    if (cursor < 0 || cursor >= count()) {
        text.clear();
        keyword.clear();
        return false;
    }
    text = items_[cursor]->normalizedtext();
    const size_t blank = text.find(' ');
    keyword.assign(text, 0, blank == std::string::npos ? text.size() : blank);
    current = cursor;
    ++cursor;
    return true;
}

void Tstatementlist::clearresults(Tstatement* first, Tstatement* last)
{
    const int32_t a = indexofstatement(first), b = indexofstatement(last);
    if (a < 0 || b < 0 || b < a)
        return;
    for (int32_t i = a; i <= b; ++i) {
        items_[i]->bytes.clear();
        items_[i]->tstates = {};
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
        const uint8_t id = items_[i]->directiveid;
        const bool known = id < targets.size();
        if (known && targets.test(id) && nesting == 0)
            return items_[i];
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
    items_.insert(items_.begin() + at, store(std::move(statement)));
    for (int32_t i = at; i < count(); ++i)
        items_[i]->position_ = i;
    if (cursor > at)
        ++cursor;
    if (current >= at)
        ++current;
    if (renumber) {
        int32_t first = 0, last = 0;
        if (getlinerange(items_[at]->line, first, last)) {
            int32_t number = 1;
            for (int32_t i = first; i <= last; ++i)
                if (items_[i]->statementnumber != 0)
                    items_[i]->statementnumber = number++;
        }
    }
    return true;
}

bool Tstatementlist::getlinerange(int32_t line, int32_t& first, int32_t& last) const
{
    first = last = -1;
    for (int32_t i = 0; i < count(); ++i)
        if (items_[i]->line == line) {
            first = last = i;
            while (last + 1 < count() && items_[last + 1]->line == line)
                ++last;
            return true;
        }
    return false;
}

Tstatement* Tstatementlist::store(std::unique_ptr<Tstatement> statement)
{
    return store(std::move(*statement));
}

Tstatement* Tstatementlist::store(Tstatement&& statement)
{
    constexpr size_t chunk = 1024;
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(chunk);
    }
    // Within its reserved capacity a chunk never moves its elements.
    chunks_.back().push_back(std::move(statement));
    Tstatement* stored = &chunks_.back().back();
    stored->owner = this;
    if (stored->normalizeddiffers_)
        normalized_[stored] = normalizeline(stored->text);
    return stored;
}

Tstatement* Tstatementlist::add(std::unique_ptr<Tstatement> statement)
{
    return add(std::move(*statement));
}

Tstatement* Tstatementlist::add(Tstatement&& statement)
{
    Tstatement* stored = store(std::move(statement));
    stored->position_ = count();
    items_.push_back(stored);
    return stored;
}

bool Tstatementlist::addsourceline(int32_t& depth, const std::string& label, const std::string& commandtext,
                                   int32_t line, const std::string& storedbytes, const Tlengtharray& lengths)
{
    ++depth;
    if (depth > maxincludedepth) {
        --depth;
        return false;
    }
    std::string rowlabel = label;
    std::string commands = trim(commandtext);
    // Most rows hold one statement: without a ":" no masking is needed.
    const bool single = commands.find(':') == std::string::npos;
    const int n = single ? (commands.empty() ? 0 : 1) : countstatements(commands);
    bool distribute = n == static_cast<int>(lengths.size());
    if (n == 0) {
        if (!rowlabel.empty())
            add(std::make_unique<Tstatement>(this, rowlabel, "", "", line, 0, 0));
        --depth;
        return true;
    }
    int repeaters = 0;
    std::string count;
    int32_t end = 0;
    uint8_t kind = 0;
    while (parselinerepeater(commands, count, end, kind)) {
        add(std::make_unique<Tstatement>(this, rowlabel, "DUP " + count, "", line, 0, kind));
        rowlabel.clear();
        distribute = false;
        commands = trim(commands.substr(static_cast<size_t>(end)));
        ++repeaters;
    }
    const bool simple = commands.find(':') == std::string::npos;
    const int statementcount = simple ? (commands.empty() ? 0 : 1) : countstatements(commands);
    size_t bytepos = 0;
    for (int i = 1; i <= statementcount; ++i) {
        std::string stored;
        if (distribute && static_cast<size_t>(i - 1) < lengths.size()) {
            const size_t length = lengths[i - 1];
            if (bytepos < storedbytes.size())
                stored = storedbytes.substr(bytepos, length);
            bytepos += length;
        }
        // A single statement takes the row's text over, it is not needed after.
        Tstatement* s = add(Tstatement(this, rowlabel, simple ? std::move(commands) : getstatementtext(commands, i), stored,
                                       line, depth == 1 ? i : 0, 0));
        rowlabel.clear();
        const uint8_t id = s->directiveid;
        if ((id == di_endmacro || id == di_endstruct || id == di_endwhile || id == di_endrepeat) &&
            !s->label.empty()) {
            auto alone = std::make_unique<Tstatement>(this, s->label.str(), "", "", line, 0, 0);
            s->label.clear();
            insertstatement(s, std::move(alone), false);
        } else if (id == di_include) {
            addincludedfile(depth, s, line);
        }
    }
    for (int r = 0; r < repeaters; ++r)
        add(std::make_unique<Tstatement>(this, "", "EDUP", "", line, 0, di_endrepeat));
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
    include->includeresult = owner->openincludefile(operands, folder, content, resolved);
    if (include->includeresult != 0)
        return;
    if (depth >= maxincludedepth) {
        include->includeresult = ae_includetoodeep;
        return;
    }
    TStringList lines;
    decodetext(content, lines);
    includefolders_.push_back(folderof(resolved).empty() ? folder : folderof(resolved));
    Tlinestate state;
    for (const std::string& textline : lines) {
        std::string label, statement, comment;
        if (!splitsourceline(textline, label, statement, state, comment))
            continue;
        if (!addsourceline(depth, label, statement, line, std::string(), Tlengtharray())) {
            include->includeresult = ae_includetoodeep;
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
        addsourceline(depth, label, statement, line, std::string(), Tlengtharray());
    }
    add(std::make_unique<Tstatement>(this, "", "END", "", 0, 0, 0));
}

void Tstatementlist::loadfromeditor()
{
    if (!OnLineCount || !OnGetLine)
        return;
    resetcursor();
    const int32_t lines = OnLineCount();
    // A row holds a statement mostly: the index grows once, not by doubling
    // (a copy of it at the peak of a long source's memory).
    if (lines > 0)
        items_.reserve(items_.size() + static_cast<size_t>(lines) + 1);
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
        addsourceline(depth, trim(label), commands, line, bytes, lengths);
    }
    add(std::make_unique<Tstatement>(this, "", "END", "", 0, 0, 0));
}

void Tstatementlist::storeresults()
{
    if (!OnPutLine)
        return;
    int32_t i = 0;
    while (i < count()) {
        const int32_t line = items_[i]->line;
        int32_t last = i;
        while (last + 1 < count() && items_[last + 1]->line == line)
            ++last;
        if (line != 0) {
            std::string bytes, commands;
            Tlengtharray lengths;
            Ttstatepair tstates;
            bool error = false, afterrepeater = false;
            for (int32_t k = i; k <= last; ++k) {
                const Tstatement& s = *items_[k];
                bytes += s.bytes;
                lengths.push_back(static_cast<uint16_t>(std::min<size_t>(s.bytes.size(), 65535)));
                if (k == i)
                    tstates = s.tstates;
                else
                    addtstates(tstates, s.tstates);
                error = error || s.errorflag;
                const bool repeater =
                    s.statementnumber == 0 && (s.directiveid == di_linerepeat || s.directiveid == di_linerepeatcount);
                // The whole count after "DUP ", blanks and all: a count such
                // as "n + 1" must come back as it was written.
                const std::string count = repeater ? trim(s.text.substr(std::min<size_t>(4, s.text.size()))) : "";
                const std::string piece = !repeater ? std::string()
                                          : s.directiveid == di_linerepeat ? "[" + count + "]"
                                                                            : "." + count + " ";
                if (k == i) {
                    if (s.statementnumber != 0)
                        commands = s.text;
                    else if (repeater) {
                        commands = piece;
                        afterrepeater = true;
                    } else if (s.directiveid != di_endrepeat || s.text != "EDUP")
                        commands = s.text;
                } else if (s.statementnumber != 0) {
                    if (!afterrepeater)
                        commands += ":";
                    commands += " " + s.text;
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
            OnPutLine(line, items_[i]->address, bytes, commands, tstates, lengths);
        }
        i = last + 1;
    }
}
