// The list assembler: the run over the host's rows, the pass driver with its
// label bookkeeping, byte routing and messages, the label-value handler, the
// directive dispatch, the opening of INCLUDE files and the ROM labels loader.
#include "assembler/listassembler.h"

#include "assembler/calculator.h"
#include "assembler/datavalues.h"
#include "assembler/directivearguments.h"
#include "assembler/directives.h"
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/sourcelexing.h"
#include "assembler/statementassembly.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "platform/system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <unordered_set>

namespace {

// The first of entries (sorted by their statement index) whose index is not
// below index. A pass asks in the order of its statements, so the search
// goes on from where it last stopped (cursor, left on the one found): ahead
// in steps that double, then by halves, so that a pass back from a macro's
// body to the call after it costs the steps of the distance's length, not
// the distance; by halves over all when the pass has turned back.
template <typename Tentry>
size_t seekindex(const std::vector<Tentry>& entries, size_t& cursor, int32_t index)
{
    const auto below = [](const Tentry& e, int32_t n) { return e.index < n; };
    size_t i = std::min(cursor, entries.size());
    if (i > 0 && entries[i - 1].index >= index) {
        i = static_cast<size_t>(std::lower_bound(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
                                                 index, below) -
                                entries.begin());
    } else if (i < entries.size() && entries[i].index < index) {
        size_t step = 1, high = i + 1;
        while (high < entries.size() && entries[high].index < index) {
            i = high;
            step *= 2;
            high = i + step;
        }
        high = std::min(high, entries.size());
        i = static_cast<size_t>(std::lower_bound(entries.begin() + static_cast<std::ptrdiff_t>(i),
                                                 entries.begin() + static_cast<std::ptrdiff_t>(high), index, below) -
                                entries.begin());
    }
    cursor = i;
    return i;
}

// "%d" and "%s" filled in order, without printf.
std::string format(const char* pattern, std::initializer_list<std::string> values)
{
    std::string text;
    auto value = values.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && (p[1] == 'd' || p[1] == 's') && value != values.end()) {
            text += *value++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

std::string num(int64_t n) { return std::to_string(n); }

bool isoperator(const Ttoken* token, const char* name)
{
    const Toperator* op = token ? token->getoperator() : nullptr;
    return op && op->name == name;
}

bool hasdriveletter(const std::string& name)
{
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace


int32_t alignmentgap(int32_t address, int32_t alignment)
{
    if (alignment <= 0)
        return 0;
    const int64_t a = alignment, x = address;
    int64_t gap = (a * (x / a + 1) - x) % a;
    if (gap < 0)
        gap += a;
    return static_cast<int32_t>(gap);
}

Tz80listassembler::Tz80listassembler(TLabelList* labels, bool hexmode, int32_t startaddress, Tfiledropbox* dropbox)
    : Tz80assembler(labels, hexmode, startaddress), dropbox(dropbox)
{
    Toperatorlist& o = *operators;
    o.beginupdate();
    o.addsymbol("fsize", 20, [this](Ttoken& t, bool& r) { return fsizesymbol(t, r); });
    o.addsymbol("fpos", 20, [this](Ttoken& t, bool& r) { return fpossymbol(t, r); });
    o.addsymbol("fname", 20, [this](Ttoken& t, bool& r) { return fnamesymbol(t, r); });
    o.addoperatorevent("fbyte", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return fbyteoperator(t); }));
    o.addoperatorevent("fword", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return fwordoperator(t); }));
    o.endupdate();
    OnGetLabelName = [this](Tz80assembler& sender, TLabelList* l, uint8_t kind, int32_t address, int32_t value,
                            std::string& text) { namelabel(sender, l, kind, address, value, text); };
    OnDirective = [this](const std::string& statement, const std::string& keyword, uint8_t& id,
                         const std::string& label, const std::string& operands) {
        return executedirective(statement, keyword, id, label, operands);
    };
}

Tz80listassembler::~Tz80listassembler() = default;

void Tz80listassembler::setshortcuts(bool on)
{
    reusebytes = on;
    reuseexpanded = on;
    reuseshifted = on;
    reuseforeseen = on;
    reuseexpansions = on;
    reusebodies = on;
    calculator->quickway = on;
}

Tcontextmode Tz80listassembler::contextmode(const Tcommonmacroentry* entry) const
{
    if (entry)
        return entry->active ? cm_collect : cm_drop;
    return definitiondepth != 0 ? cm_drop : cm_normal;
}

bool Tz80listassembler::runninginstance(int32_t& id) const
{
    if (recordingentry && contextmode(recordingentry) == cm_collect) {
        id = recordingentry->instanceid;
        return true;
    }
    return false;
}

void Tz80listassembler::reportmessage(const std::string& text, Tpassset passes)
{
    if (pass > 7 || !passes.test(pass))
        return;
    errorreported = true;
    // A pass 0 that runs again after the relative-jump restart finds the
    // same label clashes: they were told once already.
    if (rerun_ && passes == firstpass)
        return;
    // Messages of the last pass wait until the pass is over, so that a pass
    // cut short by the restart tells nothing twice.
    if (pass == 2)
        pending_.push_back(text);
    else if (OnMessage)
        OnMessage(*this, text);
}

void Tz80listassembler::reportwarning(const std::string& text)
{
    if (pass != 2)
        return;
    pending_.push_back(text);
    ++pendingwarnings_;
}

void Tz80listassembler::markerror(int32_t& firsterrorline, int32_t line)
{
    if (firsterrorline < 0)
        firsterrorline = line;
}

std::string Tz80listassembler::sourcefolder() const
{
    const size_t slash = sourcefile.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    std::string folder = sourcefile.substr(0, slash + 1);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

Tasmerror Tz80listassembler::openincludefile(const std::string& operands, const std::string& folder,
                                           std::string& content, std::string& resolvedname)
{
    content.clear();
    resolvedname.clear();
    if (countparameters(operands) != 1)
        return ae_syntax;
    std::string name = trim(operands);
    escapesenabled = false;
    if (calculator->calculate(*operators, name) == 0 && calculator->count() == 1 &&
        calculator->gettoken(0)->kind() == tk_string)
        name = calculator->gettoken(0)->gettext();
    escapesenabled = true;
    if (holdslostcharacter(name))
        return ae_unheldname;
    if (!dropbox || name.empty())
        return ae_filenotfound;
    if (!hasfolder(name)) {
        const TFileItem* item = dropbox->findfile(name);
        if (!item)
            return ae_filenotfound;
        content = item->bytes();
        resolvedname = name;
        return ae_ok;
    }
    // Both separators name folders; a drive letter names nothing here.
    if (hasdriveletter(name))
        return ae_filenotfound;
    name = systemfilename(name);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name[0] != '/') {
        std::string base = folder;
        std::replace(base.begin(), base.end(), '\\', '/');
        if (!base.empty() && base.back() != '/')
            base += '/';
        name = base + name;
    }
    const std::string path = resolvediskpath(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return ae_filenotfound;
    int64_t size = 0;
    if (!getfilesize(path, size, false) || size > static_cast<int64_t>(maxfileitemsize))
        return size > static_cast<int64_t>(maxfileitemsize) ? ae_filetoobig : ae_filereaderror;
    if (!readwholefile(path, content))
        return ae_filereaderror;
    resolvedname = path;
    return ae_ok;
}

// ---------------------------------------------------------------- running

namespace {

const char* const assemblycaption = "Assembling source code...";

} // namespace

bool Tz80listassembler::assemble(bool blockediting, int32_t& firsterrorline, const std::string& romlabelsfile)
{
    if (!OnLineCount || !OnGetLine || !OnPutLine)
        return false;
    // The display opens before the rows are read: the files they include
    // can make the reading the longer part, and it can be stopped too. Its
    // range is that of a list of one statement a row; the passes scale
    // theirs to it once the list is known.
    const int64_t maximum = 3 * (static_cast<int64_t>(std::max<int32_t>(OnLineCount(), 0)) + 1);
    TNullProgress noprogress;
    TProgress& display = progress ? *progress : noprogress;
    TProgressRun run(display, assemblycaption, maximum, true);
    Tprogresspacer pacer(display, progressclock);
    Tstatementlist list(this);
    stopping_ = false;
    list.OnLineCount = OnLineCount;
    list.OnGetLine = OnGetLine;
    list.OnPutLine = OnPutLine;
    list.OnPutLabel = OnPutLabel;
    if (labels)
        labels->clear();
    loadromlabels(labels, romlabelsfile);
    romlabelcount_ = labels ? labels->count() : 0;
    list.pacer = &pacer;
    list.loadfromeditor();
    list.pacer = nullptr;
    if (list.stopped()) {
        // Stopped while the rows were read: nothing was assembled, and the
        // rows stay as they were.
        stopping_ = true;
        firsterrorline = -1;
        errorreported = true;
        if (OnMessage)
            OnMessage(*this, assemblerrunmessage(am_interrupted));
        return false;
    }
    pacer.setscale(3 * static_cast<int64_t>(list.count()), maximum);
    if (labels) {
        // Pass 0 makes a label of nearly every labelled statement: the table
        // takes them without growing step by step.
        size_t labelled = 0;
        for (int32_t i = 0; i < list.count(); ++i)
            labelled += list.getstatement(i)->label().empty() ? 0 : 1;
        labels->reserve(static_cast<size_t>(labels->count()) + labelled);
    }
    bool result = passes(&list, blockediting, firsterrorline, pacer);
    // The results go back into the rows, also those of a run with errors;
    // a stopped run writes nothing back, and a stop while they are written
    // ends it there (the rows after keep what they held): it ends within a
    // moment of the click either way, and saves no file.
    if (!stopping_) {
        list.pacer = &pacer;
        list.storeresults();
        list.pacer = nullptr;
        if (list.stopped()) {
            stopping_ = true;
            result = false;
            errorreported = true;
            if (OnMessage)
                OnMessage(*this, assemblerrunmessage(am_interrupted));
        }
    }
    statements = nullptr;
    return result && saveoutputs();
}

bool Tz80listassembler::runpasses(Tstatementlist* list, bool blockediting, int32_t& firsterrorline)
{
    if (!list)
        return false;
    TNullProgress noprogress;
    TProgress& display = progress ? *progress : noprogress;
    TProgressRun run(display, assemblycaption, 3 * static_cast<int64_t>(list->count()), true);
    Tprogresspacer pacer(display, progressclock);
    return passes(list, blockediting, firsterrorline, pacer) && saveoutputs();
}

bool Tz80listassembler::statementwork(int64_t units)
{
    if (!pacer_ || stopping_)
        return stopping_;
    pacer_->work(units);
    stopping_ = pacer_->userbreak();
    return stopping_;
}

bool Tz80listassembler::passes(Tstatementlist* list, bool blockediting, int32_t& firsterrorline,
                               Tprogresspacer& pacer)
{
    if (!list)
        return false;
    statements = list;
    pacer_ = &pacer;
    stopping_ = false;
    // A long operand is paced as it is worked out: a token costs about half
    // a short statement.
    calculator->OnWork = [this](int64_t tokens) { return statementwork(tokens / 2); };
    struct Tdetach {
        Tz80listassembler& owner;
        ~Tdetach()
        {
            owner.pacer_ = nullptr;
            owner.calculator->OnWork = nullptr;
        }
    } detach{*this};
    OnGetLabelValue = [this](Tz80assembler& sender, TLabelList* l, Ttoken& token, bool& resolved) {
        return getlabelvalue(sender, l, token, resolved);
    };
    quicklabels_ = true;
    OnEscapeString = [this](Tz80assembler& sender, std::string& text, char delimiter) {
        return unescapestring(sender, text, delimiter);
    };
    OnMarkTarget = [this](Tz80assembler& sender, TLabelList* l, Tmarkkind kind, int32_t& address) {
        if (kind == tm_call || kind == tm_jump) {
            ++markcount_;
            lastmarkkind_ = kind;
            lastmarktarget_ = address;
        }
        // The kinds come from the targets of the last pass alone: an earlier
        // one read a label not yet defined as its own address, and marked
        // the label that stands there.
        if (pass == 2)
            marktarget(sender, l, kind, address);
    };
    valuelabels_.clear();
    labelmode = lm_makelabels;
    strictlabels = true;
    jranswer_ = ja_notasked;
    takenover_ = 0;
    definescans_ = 0;
    warnings_ = 0;
    pendingwarnings_ = 0;
    constantinstructions_.clear();
    expandedconstants_ = 0;
    rerun_ = false;
    executequeue.clear();
    structures->reset(false);
    namesforeseen_ = false;
    firsterrorline = -1;
    pass = 0;
    errorreported = false;
    blockstart = -1;
    this->blockediting = blockediting;

    // The display takes a thousand steps at most: showing one costs more
    // than assembling a statement.
    progressstride_ = std::max<int64_t>(1, 3 * static_cast<int64_t>(list->count()) / 1000);
    nextprogress_ = 0;
    progresswork_ = 0;
    int64_t position = 0;
    stopmessage_.clear();
    while (stopmessage_.empty() && pass <= 2) {
        runpass(firsterrorline, position, pacer);
        if (!stopmessage_.empty())
            break;
        if (restartrequest_) {
            // The pass asked to start over after JR/DJNZ became JP: what its
            // last pass found is void, the new run reports afresh.
            pending_.clear();
            pendingwarnings_ = 0;
            executequeue.clear();
            errorreported = rerunerror_;
            rerun_ = true;
            pass = 0;
        } else {
            for (const std::string& text : pending_)
                if (OnMessage)
                    OnMessage(*this, text);
            pending_.clear();
            warnings_ += pendingwarnings_;
            pendingwarnings_ = 0;
            ++pass;
        }
    }
    if (!stopmessage_.empty()) {
        // What the stopped pass found so far is still told, then the stop.
        for (const std::string& text : pending_)
            if (OnMessage)
                OnMessage(*this, text);
        pending_.clear();
        warnings_ += pendingwarnings_;
        pendingwarnings_ = 0;
        errorreported = true;
        if (OnMessage)
            OnMessage(*this, stopmessage_);
        return false;
    }
    return !errorreported;
}

bool Tz80listassembler::saveoutputs()
{
    // A file that cannot be saved fails the run, with its name.
    bool saved = true;
    // From the bottom of the stack to the top.
    std::vector<Tstructureentry*> outputs;
    for (Tstructureentry* entry = structures->innermost(sk_output); entry; entry = Tstructurelist::belowofkind(entry))
        outputs.push_back(entry);
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        auto* output = static_cast<Toutputentry*>(*it);
        int error = 0;
        if (output->save(&error) != 0) {
            saved = false;
            errorreported = true;
            if (OnMessage)
                OnMessage(*this, format(assemblerrunmessage(am_outputnotsaved),
                                        {filenametext(output->filename), writeerrortext(error)}));
        }
    }
    if (!saved)
        return false;
    // EXECUTE runs only now, after success, so the program sees the saved files.
    std::vector<std::string> queue;
    queue.swap(executequeue);
    if (OnExecute)
        for (const std::string& name : queue)
            OnExecute(name);
    return true;
}

namespace {

// The label kinds that marks give.
void clearmarks(TLabelList& labels)
{
    for (int32_t i = 0; i < labels.count(); ++i) {
        Tlabelentry& entry = *labels.getentry(i);
        if (entry.kind == lk_romcall || entry.kind == lk_romjump || entry.kind == lk_call || entry.kind == lk_jump)
            entry.kind = lk_none;
    }
}

bool asciiletter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool asciidigit(char c)
{
    return c >= '0' && c <= '9';
}

bool asciihexdigit(char c)
{
    return hexdigitvalue(c) >= 0;
}

// A register or condition name (those the encoder reserves), any case.
bool registername(std::string_view word)
{
    if (word.empty() || word.size() > 3)
        return false;
    // Names of up to three characters compare as one number each.
    auto pack = [](std::string_view name, bool fold) {
        uint32_t key = 0;
        for (size_t i = 0; i < name.size(); ++i)
            key |= static_cast<uint32_t>(static_cast<unsigned char>(fold ? name[i] | 0x20 : name[i])) << (8 * i);
        return key;
    };
    static const auto keys = [&] {
        std::array<uint32_t, z80reservednames.size()> k{};
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = pack(z80reservednames[i], false);
        return k;
    }();
    const uint32_t key = pack(word, true);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Whether an instruction makes the same bytes wherever and whenever it is
// assembled: its operands hold only register and condition names, numbers,
// brackets and arithmetic, and it is no jump or call (relative targets
// depend on the address; absolute ones mark the labels they hit).
bool constantinstruction(int32_t mnemonicid, std::string_view text)
{
    if (mnemonicid == mn_jr || mnemonicid == mn_djnz || mnemonicid == mn_jp || mnemonicid == mn_call ||
        mnemonicid == mn_rst)
        return false;
    size_t i = 0;
    while (i < text.size() && asciiletter(text[i]))
        ++i;
    if (i == 0 || (i < text.size() && text[i] != ' '))
        return false;
    while (i < text.size()) {
        const char c = text[i];
        if (asciidigit(c)) {
            // A decimal number, or a hexadecimal one with its "h".
            size_t end = i;
            while (end < text.size() && asciidigit(text[end]))
                ++end;
            if (end < text.size() && (asciihexdigit(text[end]) || text[end] == 'h' || text[end] == 'H')) {
                while (end < text.size() && asciihexdigit(text[end]))
                    ++end;
                if (end == text.size() || (text[end] != 'h' && text[end] != 'H'))
                    return false;
                ++end;
            }
            if (end < text.size() && (asciiletter(text[end]) || asciidigit(text[end]) || text[end] == '_'))
                return false;
            i = end;
        } else if (asciiletter(c)) {
            const size_t start = i;
            while (i < text.size() && (asciiletter(text[i]) || asciidigit(text[i]) || text[i] == '_'))
                ++i;
            if (!registername(text.substr(start, i - start)))
                return false;
        } else if (std::string_view(" ,()+-*/&|^~!<>").find(c) != std::string_view::npos) {
            // Brackets and the operators of numbers alone ("=" and "?" would
            // let in operators that ask the assembler).
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Whether a text names something whose value no label holds and that may
// differ from one pass to the next: the random number or the state of the
// output file. Any case; a name inside a string counts too.
bool namesvolatile(std::string_view text)
{
    static constexpr std::string_view names[] = {"RND", "FSIZE", "FPOS", "FNAME", "FBYTE", "FWORD"};
    const auto namechar = [](char c) { return asciiletter(c) || asciidigit(c) || c == '_'; };
    // Every one starts with R or F: only a word starting so is read. A word
    // runs from the first letter or "_" of a run of name characters to the
    // run's end (digits before it are no part of it).
    static constexpr auto startsname = [] {
        std::array<bool, 256> starts{};
        for (const char c : {'R', 'r', 'F', 'f'})
            starts[static_cast<uint8_t>(c)] = true;
        return starts;
    }();
    for (size_t i = 0; i < text.size(); ++i) {
        if (!startsname[static_cast<uint8_t>(text[i])])
            continue;
        size_t before = i;
        while (before > 0 && asciidigit(text[before - 1]))
            --before;
        size_t end = i + 1;
        while (end < text.size() && namechar(text[end]))
            ++end;
        const size_t length = end - i;
        const size_t start = i;
        i = end - 1;
        if ((before > 0 && namechar(text[before - 1])) || length < 3 || length > 5)
            continue;
        char upper[5];
        for (size_t k = 0; k < length; ++k)
            upper[k] = static_cast<char>(text[start + k] & ~0x20);
        for (const std::string_view name : names)
            if (name == std::string_view(upper, length))
                return true;
    }
    return false;
}

// Whether a statement is a relative jump (JR, JR cc or DJNZ, any case) to a
// label named alone: its target is the label's value, and its bytes depend
// only on how far that lies from the jump.
bool relativejumptoname(std::string_view text)
{
    size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    // The next word, folded to lower case (any longer than four letters
    // reads as none of those asked for).
    auto word = [&] {
        const size_t start = i;
        while (i < text.size() && asciiletter(text[i]))
            ++i;
        char lower[4] = {};
        if (i - start > sizeof lower)
            return std::string_view();
        for (size_t k = start; k < i; ++k)
            lower[k - start] = static_cast<char>(text[k] | 0x20);
        if (std::string_view(lower, i - start) == "jr")
            return std::string_view("jr");
        if (std::string_view(lower, i - start) == "djnz")
            return std::string_view("djnz");
        for (const std::string_view condition : {"nz", "z", "nc", "c"})
            if (std::string_view(lower, i - start) == condition)
                return condition;
        return std::string_view();
    };
    blanks();
    const std::string_view mnemonic = word();
    if ((mnemonic != "jr" && mnemonic != "djnz") || i >= text.size() || text[i] != ' ')
        return false;
    blanks();
    if (const size_t comma = text.find(',', i); comma != std::string_view::npos) {
        if (mnemonic != "jr")
            return false;
        const std::string_view condition = word();
        if (condition.empty() || condition == "jr" || condition == "djnz")
            return false;
        blanks();
        if (i != comma)
            return false;
        ++i;
        blanks();
    }
    // The name: a letter, "_" or "." first, then letters, digits, "_" and ".".
    if (i >= text.size() || !(asciiletter(text[i]) || text[i] == '_' || text[i] == '.'))
        return false;
    while (i < text.size() && (asciiletter(text[i]) || asciidigit(text[i]) || text[i] == '_' || text[i] == '.'))
        ++i;
    blanks();
    return i == text.size();
}

} // namespace

void Tz80listassembler::runpass(int32_t& firsterrorline, int64_t& position, Tprogresspacer& pacer)
{
    // Pass 0 records how the DEFINEs change, the later passes compare.
    structures->setjournal(!(reusebytes && reuseexpansions) ? Tstructurelist::jm_off
                           : pass == 0                      ? Tstructurelist::jm_record
                                                            : Tstructurelist::jm_replay);
    structures->reset(true);
    majorlabel.clear();
    restartrequest_ = false;
    statements->resetcursor();
    definitiondepth = 0;
    setaddress(0);
    endreached = false;
    recordingentry = nullptr;
    blockstart = -1;
    definedlabels_.clear();
    toldstatements_.clear();
    if (pass == 0)
        duplicatelabels_.clear();
    passbytes_ = 0;
    sourcefileindex_ = labels && !sourcefile.empty() ? labels->internsourcefile(sourcefile) : -2;
    if (pass == 0)
        rerunerror_ = errorreported;
    if (pass != 2)
        labelsstable_ = false;
    if (pass == 1 && labels)
        pass1changes_ = labels->changecount();
    if (pass == 1) {
        pass1draws_ = calculator->randomdraws();
        pass1marks_.clear();
        pass1marklayout_ = statements->layoutversion();
    }
    pass1markcursor_ = 0;
    // The last pass marks the jump and call targets and tells the rows what
    // their labels became afresh, also when it starts again (after JR or
    // DJNZ became JP).
    if (pass == 2) {
        if (labels)
            clearmarks(*labels);
        statements->forgetlabelrows();
    }
    if (pass == 0) {
        qualifiednames_.clear();
        cappedwhiles_.clear();
        statements->clearpassnotes();
        expandedtexts_.clear();
        expandedpool_.clear();
        expandedusable_ = true;
        expandedlayout_ = statements->layoutversion();
        qualifiedreads_.clear();
        qualifyingpool_.clear();
        qualifiedlayout_ = statements->layoutversion();
    }
    qualifiedcursor_ = 0;
    guessedlabel_ = false;
    attop_ = false;
    wrappedlines_.clear();
    if (pass >= 1) {
        pass0takeover_ = labels != nullptr;
        for (const std::string& name : qualifiednames_)
            if (labels && labels->indexofname(name) >= 0)
                pass0takeover_ = false;
        qualifiedchecked_ = labels ? labels->count() : 0;
        // The noted statements moved to other places.
        if (!qualifiedreads_.empty() && qualifiedlayout_ != statements->layoutversion())
            pass0takeover_ = false;
    }

    std::string_view text;
    int64_t steps = 0;
    structures->expandedcharacters = 0;
    while (stopmessage_.empty() && !endreached && statements->nextstatement(text)) {
        Tstatement& s = *statements->currentstatement();
        // Loops and macros are bounded one by one, but many of them in a row
        // could still keep a pass going for hours: the pass ends here.
        if (++steps > steplimit) {
            stopmessage_ = format(assemblerrunmessage(am_toomanystatements),
                                  {num(s.line), num(steplimit)});
            markerror(firsterrorline, s.line);
            break;
        }
        const int64_t step = (static_cast<int64_t>(statements->current) + 1) * (pass + 1);
        if (step > position) {
            position = step;
            if (position >= nextprogress_) {
                pacer.set(position);
                nextprogress_ = position + progressstride_;
            }
        }
        const uint64_t expandedbefore = structures->expandedcharacters;
        // The statement's text may change in the step (a relative jump made
        // absolute): its length is taken before.
        const size_t textsize = text.size();
        assembleone(s, text, firsterrorline);
        if (stopping_) {
            stopmessage_ = assemblerrunmessage(am_interrupted);
            break;
        }
        // Inside a loop the position stands still, and a long row costs
        // many short ones: the pacer keeps the display set meanwhile.
        pacer.work(1 + static_cast<int64_t>(textsize >> 6) +
                   static_cast<int64_t>((structures->expandedcharacters - expandedbefore) >> 6) + progresswork_);
        progresswork_ = 0;
        if (const int64_t allowed = expansionlimit + expansionshare * steps;
            structures->expandedcharacters > static_cast<uint64_t>(allowed)) {
            stopmessage_ = format(assemblerrunmessage(am_toomanyreplaced),
                                  {num(s.line), num(allowed)});
            markerror(firsterrorline, s.line);
            break;
        }
        if (pacer.userbreak()) {
            stopping_ = true;
            stopmessage_ = assemblerrunmessage(am_interrupted);
        }
    }

    if (pass == 1) {
        labelsstable_ = labels && labels->changecount() == pass1changes_ &&
                        calculator->randomdraws() == pass1draws_ && stopmessage_.empty() && !restartrequest_;
        if (labels)
            labels->keepvalues();
    }

    if (pass == 2) {
        bool opendefinition = false, openloop = false;
        structures->checkincomplete(opendefinition, openloop);
        if (opendefinition)
            reportmessage(assemblerrunmessage(am_incompletemacros), lastpass);
        if (openloop)
            reportmessage(assemblerrunmessage(am_incompleteloops), lastpass);
        // A run that failed has told why; a label moved by its errors (a
        // loop stopped at the step limit) would only add to it.
        if (stopmessage_.empty() && !restartrequest_ && !errorreported)
            comparelabelvalues();
    }
}

void Tz80listassembler::comparelabelvalues()
{
    if (!labels)
        return;
    auto value = [](int32_t v) {
        return std::to_string(v) + " (" + inttohex(static_cast<uint32_t>(v), 4) + "h)";
    };
    // A label that moved in the last pass leaves wrong bytes only where a
    // statement read it before it was set in that pass: such a read took
    // the value of the pass before. Read only after (a structure instance
    // that makes no bytes in the first pass moves the labels after it, and
    // an EQU of one of them is set before it is used), it is right.
    for (const TLabelList::Tkeptvalue& kept : labels->changedsincekept()) {
        const Tlabelentry* entry = labels->getentry(kept.place);
        if (entry && kept.readbeforeset && entry->value() != kept.value)
            reportwarning(format(assemblerwarning(aw_labelvalue).c_str(),
                                 {std::string(entry->name()), value(entry->value()), value(kept.value)}));
    }
    labels->forgetkeptvalues();
}

// One statement of a pass, in six steps: its label, its DEFINE expansion, its
// bytes (taken over from an earlier pass or made now), what it keeps (with
// the relative-jump fix), where its bytes go, and the address after it.
void Tz80listassembler::assembleone(Tstatement& s, std::string_view normalized, int32_t& firsterrorline)
{
    Tstep step(s, normalized, writtentext_, expandedtext_, label_);
    step.index = statements->current;
    statements->noteassembled(step.index);
    recordingentry = structures->findrecordingat(*statements, step.index);
    step.mode = contextmode(recordingentry);
    // The label handling makes no DEFINE, macro or structure: whether any is
    // known is asked once for the label and the text.
    step.expansions = expansionsdefined();
    s.errorflag = false;
    unknownlabel_.clear();

    bindlabel(step, firsterrorline);
    if (pass == 0)
        strictlabels = false;
    expandstatement(step);
    reuseorencode(step);
    limitrunbytes(step);
    if (!keepresult(step, firsterrorline))
        return; // a JR or DJNZ became JP: the passes start over
    if (pass < 2)
        strictlabels = true;
    notereuse(step);
    const size_t n = s.bytes.size();
    progresswork_ += static_cast<int64_t>(n >> 12);
    const bool inloop = routebytes(step, firsterrorline);
    advance(step, n, inloop);
}

void Tz80listassembler::bindlabel(Tstep& step, int32_t& firsterrorline)
{
    Tstatement& s = step.s;
    if (s.label().empty())
        return;
    std::string& label = step.label;
    label = s.label();
    bool changed = false;
    if (step.expansions || textmayexpand(label))
        expandtext(*structures, label, changed, runningmacro());
    bool local = false;
    const uint8_t id = s.directiveid;
    // A name the label table would not keep (one starting with a digit) is
    // refused here, on its row, rather than dropped without a word.
    if (!checklabel(majorlabel, label, local, true) || !TLabelList::acceptsname(label)) {
        reportmessage(format(assemblerrunmessage(am_invalidlabel), {std::string(s.label()), num(s.line)}), lastpass);
        markerror(firsterrorline, s.line);
        s.errorflag = true;
        label.clear();
    } else if (!labels) {
        // No table to keep it in.
    } else if (id == di_endmacro || id == di_endstruct || id == di_endwhile || id == di_endrepeat) {
        reportmessage(format(assemblerrunmessage(am_labelbeforeend),
                             {num(s.line)}),
                      firstpass);
        markerror(firsterrorline, s.line);
        if (labels->indexofname(label) < 0)
            labels->addlabel(lk_none, label, 0, false, false, sourcefile);
    } else if (id == di_equ || id == di_var) {
        int32_t n = labelentryindex(s, label);
        if (n < 0 && labels->addlabel(lk_none, label, 0, false, id == di_var, sourcefile))
            n = labels->count() - 1;
        s.setlabelindex(n);
        notevaluelabel(n);
        // A later plain definition of the same name is still a clash.
        if (pass == 0)
            marklabeldefined(n);
    } else {
        const int32_t n = labelentryindex(s, label);
        Tlabelentry* entry = labels->getentry(n);
        s.setlabelindex(n);
        if (pass == 0) {
            // A clash is a second definition in this pass from this file:
            // a label left from an earlier pass of the same run is none.
            bool seen = false;
            if (entry && !local && id != di_macrocall)
                seen = n < static_cast<int32_t>(definedlabels_.size()) && definedlabels_[n];
            if (!entry) {
                if (labels->addlabel(lk_none, label, address, false, false, sourcefile))
                    s.setlabelindex(labels->count() - 1);
                marklabeldefined(s.labelindex());
            } else if (seen && entry->getsourcefile() == sourcefile) {
                reportmessage(format(assemblerrunmessage(am_duplicatelabelname), {std::string(s.label()), num(s.line)}), firstpass);
                markerror(firsterrorline, s.line);
                s.errorflag = true;
                duplicatelabels_.insert(&s);
            } else {
                setlabel(*entry, address, false);
                marklabeldefined(n);
            }
        } else if (!entry) {
            labels->addlabel(lk_none, label, address, true, false, sourcefile);
        } else {
            setlabel(*entry, address, true);
            // The clash was told in the first pass; its row stays marked.
            if (duplicatelabels_.contains(&s))
                s.errorflag = true;
        }
        // A map's field is given the map's counter, not the row's address.
        if (id == di_field || id == di_hash)
            notevaluelabel(labelentryindex(s, label));
    }
    // The rows learn what their labels became in the last pass.
    if (pass == 2 && labels && !label.empty() && statements->OnPutLabel)
        statements->notelabelofrow(step.index, labelentryindex(s, label), id == di_equ || id == di_var);
}

void Tz80listassembler::notevaluelabel(int32_t index)
{
    if (index < 0)
        return;
    const auto at = static_cast<size_t>(index);
    if (valuelabels_.size() <= at)
        valuelabels_.resize(std::max(at + 1, valuelabels_.size() * 2));
    valuelabels_[at] = 1;
}

bool Tz80listassembler::rowaddresslabel(int32_t index) const
{
    const auto at = static_cast<size_t>(index);
    return index >= romlabelcount_ && (at >= valuelabels_.size() || valuelabels_[at] == 0);
}

void Tz80listassembler::expandstatement(Tstep& step)
{
    // A row refused when it was read is not looked into.
    if (step.s.readresult != ae_ok && step.s.directiveid != di_include) {
        step.error = step.s.readresult;
        return;
    }
    // The text is copied only when it may change.
    if ((directiveflags(step.s.directiveid) & df_unexpanded) ||
        !(step.expansions || textmayexpand(step.normalized)))
        return;
    // Skipping a scan is a shortcut as taking bytes over is: the same switch.
    Tmacroentry* macro = runningmacro();
    const bool skippable = reusebytes && !macro;
    if (skippable && knownunexpandable(step.index)) {
        // The bound on the replacement text a pass looks at counts the text
        // as the scan would have: a run stops where it stops without the
        // shortcut.
        structures->expandedcharacters += step.normalized.size();
        return;
    }
    if (skippable && reuseexpansions && pass > 0 && takeexpansion(step))
        return;
    const bool bodyskippable = reusebytes && reusebodies && macro;
    if (bodyskippable && knownbodyunexpandable(step.index, *macro)) {
        structures->expandedcharacters += step.normalized.size();
        return;
    }
    bool changed = false, knownname = false;
    ++definescans_;
    const uint64_t characters = structures->expandedcharacters;
    step.expandedtext.assign(step.normalized);
    if (!expandtext(*structures, step.expandedtext, changed, macro, &knownname))
        step.error = ae_recursion;
    else if (changed && countstatements(step.expandedtext) >= 2)
        step.error = ae_replacesplits;
    else if (!changed && !knownname && skippable)
        noteunexpandable(step.index);
    else if (!changed && !knownname && bodyskippable && step.index >= 0)
        bodyverdicts_[step.index] = bodyverdict(*macro);
    // Pass 0 notes where the DEFINEs stood for a text they changed.
    if (changed && step.error == ae_ok && skippable && reuseexpansions && pass == 0 &&
        structures->definitionsinstep() && structures->expandedcharacters - characters <= UINT32_MAX) {
        step.scanchanges = structures->definitionchanges();
        step.scancharacters = static_cast<uint32_t>(structures->expandedcharacters - characters);
    }
    // A text no DEFINE changed is assembled as written.
    if (changed)
        step.setexpanded();
}

bool Tz80listassembler::verdictshold(Tverdictstamp& stamp) const
{
    // Asked for nearly every statement: the list's own layout version,
    // without a virtual call.
    const uint64_t names = structures->definitionnames();
    const uint64_t layout = statements->Tstatementlist::layoutversion();
    if (stamp.names == names && stamp.layout == layout)
        return true;
    stamp = {names, layout};
    return false;
}

bool Tz80listassembler::knownunexpandable(int32_t index)
{
    if (!verdictshold(unexpandablestamp_)) {
        std::fill(unexpandable_.begin(), unexpandable_.end(), 0);
        return false;
    }
    if (index < 0)
        return false;
    const size_t i = static_cast<size_t>(index);
    return i / 64 < unexpandable_.size() && ((unexpandable_[i / 64] >> (i % 64)) & 1) != 0;
}

Tz80listassembler::Tbodyverdict Tz80listassembler::bodyverdict(const Tmacroentry& macro)
{
    return macro.nested ? Tbodyverdict{macro.nested->identity(), macro.nested->definitionnames()} : Tbodyverdict{0, 0};
}

bool Tz80listassembler::knownbodyunexpandable(int32_t index, const Tmacroentry& macro)
{
    // Whatever the arguments, a text that names no parameter and no DEFINE
    // reads as written.
    if (!verdictshold(bodystamp_)) {
        bodyverdicts_.clear();
        return false;
    }
    if (bodyverdicts_.empty())
        return false;
    const auto found = bodyverdicts_.find(index);
    if (found == bodyverdicts_.end())
        return false;
    const Tbodyverdict now = bodyverdict(macro);
    return found->second.parameters == now.parameters && found->second.names == now.names;
}

void Tz80listassembler::noteunexpandable(int32_t index)
{
    // Asked just before, in the same step: the bits are those of the names
    // and the list as they are.
    if (index < 0 || index >= statements->count())
        return;
    const size_t i = static_cast<size_t>(index);
    if (i / 64 >= unexpandable_.size())
        unexpandable_.resize(static_cast<size_t>(statements->count()) / 64 + 1, 0);
    unexpandable_[i / 64] |= uint64_t{1} << (i % 64);
}

void Tz80listassembler::reuseorencode(Tstep& step)
{
    Tstatement& s = step.s;
    // A statement of the source itself (no macro body, loop or changed text,
    // no stored bytes, no call of a macro or structure) may take over the
    // bytes of an earlier pass: those of pass 0 when they cannot change,
    // those of pass 1 when pass 1 changed no label (pass 2 then repeats it
    // step by step). Its text read the same in every pass (DEFINEs are
    // made again as each pass walks the source), but a macro defined later
    // in pass 0 may take its first word in the passes after.
    // A text a DEFINE changed counts as the statement's own while it
    // expands to what it expanded to in pass 0 (reuseexpanded).
    step.plain = step.error == ae_ok && step.mode == cm_normal && !recordingentry &&
                 !(blockediting && !s.storedbytes().empty()) && !structures->findloop() &&
                 (!step.expansions || !stepmaycall(step));
    // A text a DEFINE changed in pass 0 but not now (or the other way
    // round) is another statement than pass 0 made.
    if (pass == 0)
        s.pass0expanded = step.isexpanded();
    if (step.plain && step.isexpanded()) {
        if (!reusebytes || !reuseexpanded)
            step.plain = false;
        else if (pass == 0)
            noteexpandedtext(step);
        else
            step.plain = s.pass0expanded && sameexpandedtext(step);
    } else if (step.plain && pass > 0 && s.pass0expanded && reusebytes && reuseexpanded) {
        step.plain = false;
    }
    // Made inside a loop or a macro, the statement keeps other bytes than it
    // made on its own: a later plain visit in this pass (an unclosed loop
    // that a stray end let go) has nothing of an earlier pass to take over.
    if (!step.plain) {
        s.pass0bytes = false;
        s.pass1bytes = false;
    }
    // Passes 1 and 2 take over what pass 0 made when no label it read has
    // changed since, and the statement reads no address or stands where it
    // stood; pass 2 only when pass 1 made no error of it either.
    checkqualifiednames();
    bool takeover = reusebytes && step.plain && (pass == 1 || (pass == 2 && s.pass1bytes)) && pass0takeover_ &&
                    s.pass0bytes && (!s.pass0address || s.address == address);
    for (int k = 0; takeover && k < s.labelsread(); ++k)
        if (const int32_t index = s.labelref(k); index >= 0)
            if (const Tlabelentry* entry = labels->getentry(index); !entry || entry->changedafterread())
                takeover = false;
    if (takeover && !qualifiesalike(step.index))
        takeover = false;
    // A relative jump whose target moved with it encodes the same offset.
    bool shifted = false;
    if (!takeover && pass > 0 && s.pass0markkind == tm_jump && shiftedjump(step))
        takeover = shifted = true;
    // In pass 2 the target met in pass 1 is the one to mark, also where the
    // bytes are pass 0's: pass 1 may have made them again at another
    // address (a label before them not yet defined in pass 0), which pass
    // 2 keeps. A jump that moved with its target marks where it aims now.
    const Tpass1mark* pass1mark = pass == 2 && s.pass1marks ? findpass1mark(step.index) : nullptr;
    if (pass == 2 && s.pass1marks && !pass1mark && !shifted)
        takeover = false;
    step.takeover = takeover;
    const bool reuse = reusebytes && step.plain &&
                       (takeover || (pass == 2 && labelsstable_ && s.pass1bytes && (!s.pass1marks || pass1mark)));
    // A constant instruction takes the bytes the run made of its text before.
    // A text a DEFINE or a macro parameter changed is looked up as it reads
    // now (the table holds constant texts only), unless the statement was a
    // directive last time; so is the text of a statement not yet made, whose
    // row names no directive (the same text, made elsewhere, was judged
    // constant with the mnemonic it names, and so would this one be).
    const Tconstantinstruction* constant = nullptr;
    const bool unjudged = step.isexpanded() || !s.constantknown;
    if (!reuse && reusebytes && step.error == ae_ok && (unjudged ? s.directiveid == 0 : s.constanttext) &&
        constantcontext(step))
        if (const Tconstantinstruction* found = constantinstructions_.find(step.text)) {
            constant = found;
            if (!step.isexpanded()) {
                s.constanttext = true;
                s.constantknown = true;
            }
        }
    step.marksbefore = markcount_;
    readlabels_[0] = readlabels_[1] = -1;
    readsother_ = false;
    readqualified_ = false;
    addressread = false;
    if (pass == 0)
        s.pass0bytes = false;
    if (pass < 2) {
        s.pass1bytes = false;
        s.pass1marks = false;
    }
    if (reuse) {
        ++takenover_;
        codebytes.assign(s.bytes.data(), s.bytes.size());
        tstates = statements->tstates(s);
        // The labels the bytes were made of count as read now, as made
        // again they would be (the last pass's check of stale reads).
        if (takeover)
            for (int k = 0; k < s.labelsread(); ++k)
                if (Tlabelentry* entry = labels->getentry(s.labelref(k)))
                    entry->markread();
        // The jump or call target is marked as encoding it would.
        if (pass == 2 && !shifted) {
            if (pass1mark && OnMarkTarget) {
                int32_t target = pass1mark->target;
                takenmarklabel_ = pass1mark->label;
                OnMarkTarget(*this, labels, pass1mark->kind, target);
            }
        } else if (takeover && s.pass0markkind != tm_none && OnMarkTarget) {
            int32_t target = s.labelref(1);
            takenmarklabel_ = s.labelref(0);
            OnMarkTarget(*this, labels, s.pass0markkind, target);
        }
        takenmarklabel_ = -1;
    } else if (constant) {
        ++takenover_;
        step.constant = true;
        codebytes.assign(constant->bytes);
        tstates = constant->tstates;
        step.mnemonicid = constant->mnemonicid;
    } else if (step.error == ae_ok) {
        // The directive found last time names the text as it read then: a
        // text that a DEFINE or a macro parameter changed is looked up anew
        // (a body line that was DB in one call may be NOP in the next),
        // unless the row names its directive itself.
        uint8_t id = step.isexpanded() && !s.writtendirective ? 0 : s.directiveid;
        const std::string& text = step.textstring();
        if (step.maycall >= 0) {
            calltext_ = &text;
            calltextmaycall_ = step.maycall != 0;
        }
        step.error = assemblestatement(text, blockediting ? std::string(s.storedbytes()) : std::string(), step.label,
                                       step.mnemonicid, id);
        calltext_ = nullptr;
        if (step.error == ae_ok && recordingentry && recordingentry->kind() == sk_struct && step.mnemonicid != 0)
            step.error = ae_structillegal;
        statements->setdirectiveid(s, id);
    } else {
        codebytes.clear();
        tstates = {};
    }
}

void Tz80listassembler::checkqualifiednames()
{
    // A name pass 0 read only in its qualified form, defined as written in
    // this pass before the statement, is read as written now: pass 0's
    // bytes (and the target it marked) name the other label. Only labels
    // added since the last look are looked at; the table only grows in a run.
    if (!pass0takeover_ || !labels || pass == 0 || qualifiednames_.empty()) {
        if (labels)
            qualifiedchecked_ = labels->count();
        return;
    }
    const int32_t count = labels->count();
    for (int32_t i = qualifiedchecked_; i < count && pass0takeover_; ++i)
        if (const Tlabelentry* entry = labels->getentry(i);
            entry && qualifiednames_.contains(std::string(entry->name())))
            pass0takeover_ = false;
    qualifiedchecked_ = count;
}

bool Tz80listassembler::shiftedjump(Tstep& step)
{
    // Pass 0 noted the jump's bytes with its address, the label (labelref 0)
    // and the target that label gave (labelref 1); each later visit keeps
    // the target of the bytes the statement holds, at the address it stood.
    Tstatement& s = step.s;
    if (!reusebytes || !reuseshifted || !step.plain || !(pass == 1 || (pass == 2 && s.pass1bytes)) ||
        !pass0takeover_ || !s.pass0bytes)
        return false;
    if (!s.pass0address || s.pass0markkind != tm_jump || s.labelref(0) < 0 || s.address < 0 || !labels)
        return false;
    const Tlabelentry* entry = labels->getentry(s.labelref(0));
    if (!entry)
        return false;
    const int64_t value = entry->value();
    // A target the jump cannot name is an error now.
    if (value < -32768 || value > 65535)
        return false;
    if (value - address != static_cast<int64_t>(s.labelref(1)) - s.address)
        return false;
    if (!relativejumptoname(step.text) || !qualifiesalike(step.index))
        return false;
    // The target is marked as encoding the jump would; pass 2 compares with it.
    return s.setlabelrefs(s.labelref(0), static_cast<int32_t>(value));
}

void Tz80listassembler::noteexpandedtext(const Tstep& step)
{
    // A statement met twice in pass 0 as one of the source (after a stray
    // loop end) may have read otherwise each time: none is taken over then.
    const int32_t index = step.index;
    if (index < 0 || (!expandedtexts_.empty() && expandedtexts_.back().index >= index) ||
        expandedpool_.size() + step.text.size() > UINT32_MAX) {
        expandedusable_ = false;
        return;
    }
    expandedtexts_.push_back(
        {index, static_cast<uint32_t>(expandedpool_.size()), step.scanchanges, step.scancharacters});
    expandedpool_ += step.text;
}

const Tz80listassembler::Texpandedtext* Tz80listassembler::findexpandedtext(int32_t index) const
{
    if (!expandedusable_ || expandedlayout_ != statements->layoutversion())
        return nullptr;
    // Asked again for the same step, the cursor stands on it already.
    const size_t i = seekindex(expandedtexts_, expandedcursor_, index);
    return i < expandedtexts_.size() && expandedtexts_[i].index == index ? &expandedtexts_[i] : nullptr;
}

bool Tz80listassembler::sameexpandedtext(const Tstep& step) const
{
    const Texpandedtext* found = findexpandedtext(step.index);
    return found && expandedtextof(found) == step.text;
}

bool Tz80listassembler::takeexpansion(Tstep& step)
{
    // The same statement text, expanded where the DEFINEs find for every
    // name what they found in pass 0: the same expansion, counted alike.
    if (!structures->definitionsinstep())
        return false;
    const Texpandedtext* found = findexpandedtext(step.index);
    if (!found || found->changes == nochanges || found->changes != structures->definitionchanges())
        return false;
    step.expandedtext.assign(expandedtextof(found));
    step.setexpanded();
    structures->expandedcharacters += found->characters;
    return true;
}

std::string Tz80listassembler::qualifyingcontext() const
{
    // All that qualifylabel reads besides the name, for a statement of the
    // source itself: it runs in no loop and no macro instance, so its names
    // qualify by the major label and the module alone.
    std::string context = majorlabel;
    context += '\n';
    context += structures->modulename();
    return context;
}

bool Tz80listassembler::qualifiesnow(std::string_view context) const
{
    const std::string_view module = structures->modulename();
    return context.size() == majorlabel.size() + 1 + module.size() && context.starts_with(majorlabel) &&
           context[majorlabel.size()] == '\n' && context.ends_with(module);
}

bool Tz80listassembler::notequalifiedread(int32_t index)
{
    // A statement met again in pass 0 as one of the source (after a stray
    // loop end) may have qualified its names otherwise each time: it is
    // not taken over then.
    if (index < 0 || (!qualifiedreads_.empty() && qualifiedreads_.back().index >= index))
        return false;
    // The context of the read before, while it still holds.
    Tqualifiedread read = qualifiedreads_.empty() ? Tqualifiedread{} : qualifiedreads_.back();
    read.index = index;
    if (qualifiedreads_.empty() || !qualifiesnow(qualifyingcontextat(read))) {
        const std::string context = qualifyingcontext();
        if (qualifyingpool_.size() + context.size() > UINT32_MAX)
            return false;
        read.context = static_cast<uint32_t>(qualifyingpool_.size());
        read.size = static_cast<uint32_t>(context.size());
        qualifyingpool_ += context;
    }
    qualifiedreads_.push_back(read);
    return true;
}

bool Tz80listassembler::qualifiesalike(int32_t index)
{
    if (qualifiedreads_.empty())
        return true;
    const size_t i = seekindex(qualifiedreads_, qualifiedcursor_, index);
    if (i == qualifiedreads_.size() || qualifiedreads_[i].index != index)
        return true;
    return qualifiesnow(qualifyingcontextat(qualifiedreads_[i]));
}

void Tz80listassembler::limitrunbytes(Tstep& step)
{
    // A source that asks for more bytes than any Spectrum could hold (a
    // million rows of DS 65535) is stopped before it exhausts memory.
    // Bytes that go into a loop or a macro body are counted when the loop or
    // the call hands them out (their own limits apply meanwhile).
    if (step.error != ae_ok || step.mode != cm_normal || structures->findloop())
        return;
    if (passbytes_ + codebytes.size() > passbytelimit) {
        step.error = ae_filetoobig;
        codebytes.clear();
        tstates = {};
    }
    passbytes_ += codebytes.size();
}

bool Tz80listassembler::keepresult(Tstep& step, int32_t& firsterrorline)
{
    Tstatement& s = step.s;
    // Stopped in the middle of its work, the statement has no result and
    // no error: the run ends after it.
    if (stopping_) {
        s.bytes.clear();
        statements->settstates(s, {});
        return true;
    }
    switch (step.error) {
    case ae_ok:
        s.bytes = codebytes;
        statements->settstates(s, tstates);
        break;
    case ae_relativejump:
        s.bytes.assign(2, '\0');
        statements->settstates(s, {});
        if (pass == 2) {
            if (jranswer_ == ja_notasked)
                jranswer_ = askquestion(assemblerrunmessage(am_replacejumps),
                                        qb_yesnocancel, qa_no) == qa_yes ? ja_replace : ja_keep;
            if (jranswer_ == ja_replace && (step.mnemonicid == mn_djnz || step.mnemonicid == mn_jr)) {
                replacerelativejump(s, step.mnemonicid);
                return false;
            }
            s.errorflag = true;
            if (toldstatements_.insert(&s).second)
                reportmessage(format(assemblerrunmessage(am_relativejump), {num(s.line)}), lastpass);
            markerror(firsterrorline, s.line);
        }
        break;
    case ae_duplicatelabel:
        s.bytes = codebytes;
        statements->settstates(s, tstates);
        reportmessage(format(assemblerrunmessage(am_duplicatelabel), {num(s.line)}), firstpass);
        break;
    default:
        if (pass < 2) {
            s.bytes = codebytes;
            statements->settstates(s, tstates);
        } else {
            s.bytes.clear();
            statements->settstates(s, {});
            const bool dropped = step.mode == cm_drop && !(recordingentry && recordingentry->kind() == sk_struct);
            if (!dropped) {
                s.errorflag = true;
                // A statement in a loop or a macro body runs again and again:
                // its error is told once per pass, not once per run through.
                if (!toldstatements_.insert(&s).second)
                    break;
                if (step.error == ae_assertion)
                    reportmessage(format(assemblerrunmessage(am_assertion),
                                         {num(s.line), num(s.statementnumber), assertiontext}),
                                  lastpass);
                else if (step.error == ae_unheldname)
                    reportmessage(format(assemblerrunmessage(am_unheldname),
                                         {num(s.line), num(s.statementnumber), std::string(trimview(s.normalizedtext()))}),
                                  lastpass);
                else
                    reportmessage(format(assemblerrunmessage(am_statementerror),
                                         {num(s.line), num(s.statementnumber), errortext(step.error)}),
                                  lastpass);
                markerror(firsterrorline, s.line);
            }
        }
        break;
    }
    return true;
}

std::string Tz80listassembler::errortext(Tasmerror code) const
{
    if (code == ae_labelnotfound && !unknownlabel_.empty())
        return format(assemblerrunmessage(am_labelnotfound), {unknownlabel_});
    return assemblermessage(code);
}

void Tz80listassembler::replacerelativejump(Tstatement& s, int32_t mnemonicid)
{
    // DJNZ becomes DEC B and JP NZ, JR becomes JP; the passes start over.
    // The normalised text: a tab after the mnemonic reads as a blank there.
    std::string replaced(s.normalizedtext());
    setfield(replaced, 1, ' ', mnemonicid == mn_djnz ? "JP NZ," : "JP");
    s.settext(replaced);
    s.bytes.clear();
    if (mnemonicid == mn_djnz) {
        auto dec = std::make_unique<Tstatement>(statements, s.label(), "DEC b", "", s.line,
                                                 static_cast<int32_t>(s.statementnumber), 0);
        statements->insertstatement(&s, std::move(dec), true);
        s.clearlabel();
        // The list keeps its own copy: the new statement stands just before S.
        statements->restart = statements->getstatement(statements->indexof(&s) - 1);
    } else {
        statements->restart = &s;
    }
    restartrequest_ = true;
    s.errorflag = false;
}

void Tz80listassembler::notereuse(const Tstep& step)
{
    Tstatement& s = step.s;
    const bool makesbytes = step.mnemonicid != 0 || (s.directiveid >= di_byte && s.directiveid <= di_dword);
    // An instruction made now: whether its text is constant is judged once,
    // as written, with the mnemonic it names itself; a constant one is kept
    // (again, when the statement list outlived the run that kept it first).
    // A changed text is judged each time it is made (it may read otherwise
    // next time); so many of them are kept at most.
    if (reusebytes && !step.constant && step.error == ae_ok && step.mnemonicid != 0) {
        if (!s.constantknown && !step.isexpanded()) {
            s.constanttext = constantinstruction(step.mnemonicid, step.normalized);
            s.constantknown = true;
        }
        const bool constant = step.isexpanded() ? expandedconstants_ < maxexpandedconstants &&
                                                      constantinstruction(step.mnemonicid, step.text)
                                                : s.constanttext;
        if (constant && constantcontext(step) &&
            constantinstructions_.add(step.text, Tconstantinstruction{codebytes, tstates, step.mnemonicid}) &&
            step.isexpanded())
            ++expandedconstants_;
    }
    // Bytes that only the address and the labels read can change; the one
    // jump or call target an instruction marked is kept to be marked again.
    const bool marked = markcount_ != step.marksbefore;
    if (pass == 0 && step.plain && step.error == ae_ok && !readsother_ && markcount_ - step.marksbefore <= 1 &&
        (!marked || readlabels_[1] < 0) && makesbytes && !namesvolatile(step.normalized) &&
        !(step.isexpanded() && namesvolatile(step.text))) {
        s.pass0bytes = s.setlabelrefs(readlabels_[0], marked ? lastmarktarget_ : readlabels_[1]);
        s.pass0address = addressread;
        s.pass0markkind = marked ? lastmarkkind_ : tm_none;
        if (s.pass0bytes && readqualified_)
            s.pass0bytes = notequalifiedread(step.index);
    }
    // The data directives (DEFB to DEFD) only make bytes. An EQU, "=" or
    // ":=" runs in every pass: a label set more than once holds, at each
    // statement, the value of its last assignment before it, which no value
    // of an earlier pass's end can stand for. A statement that draws a
    // random number or reads the output file is made again too: taken over,
    // it would leave the numbers after it drawn in another order.
    // A relative jump to a label made again in pass 1 keeps the target of
    // its new bytes, for pass 2 to compare (reuseshifted).
    if (pass == 1 && reuseshifted && step.plain && !step.takeover && s.pass0bytes && s.pass0address &&
        s.pass0markkind == tm_jump && relativejumptoname(step.text)) {
        if (step.error == ae_ok && !readsother_ && markcount_ - step.marksbefore == 1 && lastmarkkind_ == tm_jump &&
            readlabels_[0] == s.labelref(0) && readlabels_[1] < 0)
            s.pass0bytes = s.setlabelrefs(s.labelref(0), lastmarktarget_);
        else
            s.pass0bytes = false;
    }
    if (pass == 1) {
        s.pass1bytes = step.plain && step.error == ae_ok &&
                       (step.takeover || (makesbytes && !namesvolatile(step.normalized) &&
                                          !(step.isexpanded() && namesvolatile(step.text))));
        s.pass1marks = markcount_ != step.marksbefore;
        if (s.pass1marks && s.pass1bytes) {
            if (markcount_ - step.marksbefore == 1 &&
                (pass1marks_.empty() || pass1marks_.back().index < step.index))
                pass1marks_.push_back({step.index, lastmarktarget_, lastmarkkind_,
                                       step.takeover ? s.labelref(0) : namedtarget(lastmarktarget_)});
            else
                s.pass1bytes = false;
        }
    }
}

const Tz80listassembler::Tpass1mark* Tz80listassembler::findpass1mark(int32_t index)
{
    if (pass1marklayout_ != statements->layoutversion())
        return nullptr;
    const size_t i = seekindex(pass1marks_, pass1markcursor_, index);
    return i < pass1marks_.size() && pass1marks_[i].index == index ? &pass1marks_[i] : nullptr;
}

namespace {

// A loop or a call collects the bytes of its body. Its end refuses a
// collection past the largest file, but one pass through a body may hand in
// many: loops and calls within loops multiplied them until memory ran out.
// Past the bound a collection keeps only its size, one byte over, so that
// the end refuses it as before.
void collectbytes(std::string& collection, const Tcompactstring& bytes, size_t limit)
{
    if (collection.size() > limit)
        return;
    if (bytes.size() > limit - collection.size()) {
        collection.resize(limit + 1);
        return;
    }
    collection.append(bytes.data(), bytes.size());
}

} // namespace

bool Tz80listassembler::routebytes(Tstep& step, int32_t& firsterrorline)
{
    Tstatement& s = step.s;
    const uint8_t id = s.directiveid;
    // The bytes a loop end or a call hands out were written to the file
    // statement by statement already.
    if (!s.bytes.empty() && step.mode != cm_drop && id != di_endwhile && id != di_endrepeat && id != di_macrocall &&
        id != di_structcall)
        if (Toutputentry* output = structures->findoutput())
            if (!output->write(s.bytes.data(), s.bytes.size()) && pass == 2) {
                // The file would outgrow the largest file the run may write.
                s.errorflag = true;
                reportmessage(format(assemblerrunmessage(am_statementerror),
                                     {num(s.line), num(s.statementnumber), assemblermessage(ae_filetoobig)}),
                              lastpass);
                markerror(firsterrorline, s.line);
            }
    if (step.mode == cm_collect && recordingentry) {
        collectbytes(recordingentry->collectedbytes, s.bytes, collectlimit);
        addtstates(recordingentry->tstates, statements->tstates(s));
        if ((id == di_endmacro || id == di_endstruct) && recordingentry->callerstatement)
            recordingentry->callerstatement->address = recordingentry->startaddress;
        s.bytes.clear();
        statements->settstates(s, {});
    } else if (step.mode == cm_drop) {
        s.bytes.clear();
        statements->settstates(s, {});
    }
    Tloopentry* loop = structures->findloop();
    if (loop && !s.bytes.empty()) {
        collectbytes(loop->collectedbytes, s.bytes, collectlimit);
        addtstates(loop->tstates, statements->tstates(s));
        s.bytes.clear();
        statements->settstates(s, {});
    }
    return loop != nullptr;
}

void Tz80listassembler::advance(const Tstep& step, size_t n, bool inloop)
{
    Tstatement& s = step.s;
    const uint8_t id = s.directiveid;
    // A loop end or a macro call holds the bytes of the whole loop or
    // instance, which started n bytes back (below 0000h when they wrapped);
    // those bytes were placed statement by statement already.
    if (id == di_endwhile || id == di_endrepeat || id == di_macrocall) {
        setaddress(static_cast<int32_t>(((static_cast<int64_t>(address) - static_cast<int64_t>(n)) % 65536 + 65536) %
                                        65536));
        if (!step.label.empty() && labels)
            labels->setlabelvalue(step.label, address, pass != 0, sourcefile);
    } else if (n > 0 && step.mode != cm_drop) {
        notewrap(step, n);
    }
    s.address = !s.text.empty() && step.mode == cm_normal && !inloop ? address : -1;
    setaddress(static_cast<int32_t>((static_cast<int64_t>(address) + static_cast<int64_t>(n)) % 65536));
}

void Tz80listassembler::notewrap(const Tstep& step, size_t n)
{
    const int64_t end = static_cast<int64_t>(address) + static_cast<int64_t>(n);
    if (pass == 2 && (end > 65536 || (attop_ && address == 0))) {
        // A statement of a macro body is told at the call.
        const Tstatement* where = &step.s;
        if (step.mode == cm_collect && recordingentry && recordingentry->callerstatement)
            where = recordingentry->callerstatement;
        if (wrappedlines_.insert(where->line).second)
            reportwarning(format(assemblerwarning(aw_addresswrap).c_str(), {num(where->line)}));
    }
    attop_ = end == 65536;
}

Tmacroentry* Tz80listassembler::runningmacro() const
{
    return recordingentry && recordingentry->kind() == sk_macro ? static_cast<Tmacroentry*>(recordingentry) : nullptr;
}

int32_t Tz80listassembler::labelentryindex(const Tstatement& s, const std::string& label) const
{
    // The entry of an earlier pass saves a look-up when its name still fits:
    // entries are only appended, so it is still the first of that name.
    const Tlabelentry* cached = labels->getentry(s.labelindex());
    return cached && cached->name() == label ? s.labelindex() : labels->indexofname(label);
}

void Tz80listassembler::marklabeldefined(int32_t index)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= definedlabels_.size())
        definedlabels_.resize(static_cast<size_t>(index) + 1, 0);
    definedlabels_[static_cast<size_t>(index)] = 1;
}

void Tz80listassembler::setlabel(Tlabelentry& entry, int32_t value, bool passflag)
{
    entry.setvalue(value);
    entry.passflag = passflag;
    // Interning the file name for every label would cost a hash look-up each.
    if (sourcefileindex_ == -2 || entry.owner() != labels)
        entry.setsourcefile(sourcefile);
    else if (entry.sourcefileindex() != sourcefileindex_)
        entry.setsourcefile(sourcefile);
}

bool Tz80listassembler::constantcontext(const Tstep& step) const
{
    // Inside a STRUCT body a word that is no directive is a field; stored
    // bytes under block editing are kept as they are; a macro defined after
    // the statement was first assembled may have taken the mnemonic's name.
    return !(recordingentry && recordingentry->kind() == sk_struct) &&
           !(blockediting && !step.s.storedbytes().empty()) && !stepmaycall(step);
}

bool Tz80listassembler::stepmaycall(const Tstep& step) const
{
    if (step.maycall < 0)
        step.maycall = maycalldefinition(step.text) ? 1 : 0;
    return step.maycall != 0;
}

bool Tz80listassembler::mayexpand(const std::string& text) const
{
    return expansionsdefined() || textmayexpand(text);
}

bool Tz80listassembler::expansionsdefined() const
{
    // With nothing defined but the predefined _TAMSEL, and no macro running,
    // a text without that name and without "@" cannot change: the scan,
    // a good part of a run's time, is skipped.
    if (recordingentry || structures->kindcount(sk_macro) > 0 || structures->kindcount(sk_struct) > 0)
        return true;
    return structures->kindcount(sk_definition) > structures->predefinedcount();
}

bool Tz80listassembler::textmayexpand(std::string_view text)
{
    return text.find('@') != std::string::npos || text.find(predefinedname) != std::string::npos;
}

// ---------------------------------------------------------------- label values

uint8_t Tz80listassembler::getlabelvalue(Tz80assembler& sender, TLabelList* table, Ttoken& token, bool& resolved)
{
    resolved = false;
    if (&sender != this && !dynamic_cast<Tz80listassembler*>(&sender))
        return ce_internal;
    // The neighbours are found once: each look-up walks the token list.
    const Ttoken* before = token.previous();
    if (isoperator(before, ".") || isoperator(before, "@") || isoperator(token.next(), "."))
        return ce_ok;
    if (!table)
        return ce_unknownidentifier;
    int64_t value = 0;
    const uint8_t code = findlabelvalue(table, token.gettext(), value, resolved, true);
    if (resolved)
        token.setinteger(value);
    return code;
}

bool Tz80listassembler::quicklabelvalue(const std::string& name, int64_t& value)
{
    bool resolved = false;
    return labels && findlabelvalue(labels, name, value, resolved, false) == ce_ok && resolved;
}

uint8_t Tz80listassembler::findlabelvalue(TLabelList* table, const std::string& name, int64_t& value,
                                          bool& resolved, bool keepunknown)
{
    resolved = false;
    // A local name (".loop") is looked for as written only while some label
    // is kept with a "." in front.
    int32_t n = name.empty() || name[0] != '.' || table->dotnames() ? table->indexofname(name) : -1;
    if (n < 0) {
        std::string qualified;
        qualifylabel(majorlabel, name, qualified);
        if (qualified.empty())
            return ce_unknownidentifier;
        if (qualified != name)
            n = table->indexofname(qualified);
        if (n >= 0)
            readqualified_ = true;
        if (n >= 0 && pass == 0)
            qualifiednames_.insert(name);
    }
    if (n >= 0) {
        Tlabelentry* entry = table->getentry(n);
        value = entry->value();
        resolved = true;
        if (table == labels) {
            entry->markread();
            notelabelread(n);
        } else {
            readsother_ = true;
        }
        return ce_ok;
    }
    if (!strictlabels) {
        value = address;
        resolved = true;
        readsother_ = true;
        guessedlabel_ = true;
        return ce_ok;
    }
    if (keepunknown)
        unknownlabel_ = name;
    return ce_unknownidentifier;
}

bool Tz80listassembler::whilecapped(const Tstatement* endstatement) const
{
    const auto found = cappedwhiles_.find(endstatement);
    if (found == cappedwhiles_.end() || found->second >= pass)
        return false;
    return found->second == 0 || labelsstable_;
}

void Tz80listassembler::notewhilecapped(const Tstatement* endstatement)
{
    if (!guessedlabel_ && (pass == 0 || pass == 1))
        cappedwhiles_.try_emplace(endstatement, pass);
}

void Tz80listassembler::notelabelread(int32_t index)
{
    if (readlabels_[0] == index || readlabels_[1] == index)
        return;
    if (readlabels_[0] < 0)
        readlabels_[0] = index;
    else if (readlabels_[1] < 0)
        readlabels_[1] = index;
    else
        readsother_ = true;
}

Tasmerror Tz80listassembler::evaluatesingle(const std::string& expression, const Ttoken*& token)
{
    const uint8_t calculated = calculator->calculate(*operators, expression);
    if (calculated == ce_unknownidentifier)
        return ae_labelnotfound;
    if (calculated != 0 || calculator->count() != 1)
        return ae_calculation;
    token = calculator->gettoken(0);
    return ae_ok;
}

Tasmerror Tz80listassembler::evaluateaddress(const std::string& expression, int32_t& value, Tmarkkind kind)
{
    const Ttoken* token = nullptr;
    if (const Tasmerror e = evaluatesingle(expression, token))
        return e;
    int64_t v = 0;
    if (const Tasmerror e = wordvalue(*token, v))
        return e;
    value = static_cast<int32_t>(v);
    if (OnMarkTarget)
        OnMarkTarget(*this, labels, kind, value);
    return ae_ok;
}

Tasmerror Tz80listassembler::evaluatedword(const std::string& expression, int32_t& value)
{
    const Ttoken* token = nullptr;
    if (const Tasmerror e = evaluatesingle(expression, token))
        return e;
    int64_t v = 0;
    if (const Tasmerror e = dwordvalue(*token, v))
        return e;
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return ae_ok;
}

Tasmerror Tz80listassembler::evaluateinteger(const std::string& text, int32_t& value)
{
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    if (calculator->count() != 1 || calculator->gettoken(0)->kind() != tk_integer)
        return ae_syntax;
    value = static_cast<int32_t>(static_cast<uint32_t>(calculator->gettoken(0)->getinteger()));
    return ae_ok;
}

// ---------------------------------------------------------------- dispatch through the directive table

Tasmerror Tz80listassembler::executedirective(const std::string& statement, const std::string& keyword,
                                              uint8_t& directiveid, const std::string& label,
                                              const std::string& operands)
{
    codebytes.clear();
    tstates = {};
    if (directiveid == di_none)
        directiveid = finddirective(keyword);
    const Tdirectiverow* row = directiverow(directiveid);
    if (!row)
        return ae_nodirective;
    const Tdirectivecall call{*row, statement, label, operands, directiveid};
    // A STRUCT body admits only the structure's fields.
    if (recordingentry && recordingentry->kind() == sk_struct)
        return row->field ? (this->*row->field)(call) : ae_structillegal;
    return (this->*row->handler)(call);
}

Tasmerror Tz80listassembler::doinclude(const Tdirectivecall& call)
{
    // The file itself was read into the statement list when it was built.
    if (countparameters(call.operands) != 1)
        return ae_syntax;
    const Tstatement* s = statements ? statements->currentstatement() : nullptr;
    return s ? s->readresult : ae_ok;
}

// ---------------------------------------------------------------- ROM labels

std::string findromlabelsfile()
{
    std::error_code error;
    const std::string beside = programfolder() + romlabelsfilename;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    const std::string installed = programfolder() + "../share/tamsel/" + romlabelsfilename;
    if (std::filesystem::is_regular_file(installed, error))
        return std::filesystem::weakly_canonical(installed, error).string();
    return {};
}

void loadromlabels(TLabelList* labels, const std::string& filename)
{
    std::error_code error;
    if (filename.empty() || !std::filesystem::is_regular_file(filename, error))
        return;
    Tz80listassembler assembler(labels, false, 0, nullptr);
    assembler.sourcefile = filename;
    TStringList lines;
    Ttextformat format;
    readtextfile(filename, lines, format);
    Tstatementlist list(&assembler);
    list.loadfromstrings(lines);
    int32_t firsterrorline = -1;
    if (!assembler.runpasses(&list, false, firsterrorline))
        showmessage(::format(assemblerrunmessage(am_romlabelserror), {filename, num(firsterrorline)}),
                    mk_error);
}
