// The statements of one assembly run. Every source row is cut into its
// ":"-separated statements before anything is assembled, together with the
// statements the system adds: the "DUP"/"EDUP" pair of a line repeater, a
// label that must stand apart, the lines of an included file and the final
// END. The pass driver walks the list with its cursor, directives move the
// cursor for loops, conditions and macros, and at the end the list writes
// each row's address, bytes, lengths, T-states and command text back.
#pragma once

#include "assembler/progresspacing.h"
#include "assembler/structurelist.h"
#include "assembler/z80assembler.h"
#include "common/largepages.h"
#include "common/utility.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Tstatementlist;
class Tz80listassembler;

// The byte length of each statement of a row.
using Tlengtharray = std::vector<uint16_t>;

// Reads row line (from 1): label, stored address (-1 none), stored bytes,
// command text and statement lengths; false when the row does not exist.
using Tgetlineevent = std::function<bool(int32_t line, std::string& label, int32_t& address, std::string& bytes,
                                         std::string& commands, Tlengtharray& lengths)>;
using Tputlineevent = std::function<void(int32_t line, int32_t address, const std::string& bytes,
                                         const std::string& commands, const Ttstatepair& tstates,
                                         const Tlengtharray& lengths)>;
using Tlinecountevent = std::function<int32_t()>;
// The labels of row line (from 1) by their full names, as the label table
// holds them: a local label with the name before it, a module's label with
// the module's. name is the row's label as its last run made it (a macro's
// or a loop's body runs many times), empty when the row defines none the
// table holds; names are every label the row's label became in the last
// pass, in table order (one for most rows, one for each run of a body; none
// for a row the pass went by). A label of an included file is its INCLUDE
// row's in neither.
using Tputlabelevent =
    std::function<void(int32_t line, std::string_view name, const std::vector<std::string_view>& names)>;

// Included files nest at most this deep, the main source counting as level 1.
constexpr int32_t maxincludedepth = 20;
// The characters of one row's statements (of the grid or of an included
// file), beyond which the row is refused with an error rather than cut and
// assembled: four times a DEFB line holding all 64K of the address space,
// a few milliseconds of work, where a text of many megabytes would take
// seconds and hundreds of megabytes.
constexpr size_t maxlinelength = 1024 * 1024;

// A statement's bytes. Nearly all are a few bytes long (an instruction four
// at most): they are held inline, a longer run (DEFB lists, DS, INCBIN) in
// a block of its own that starts with its length. 9 bytes where a
// std::string takes 32, on every statement.
class Tcompactstring {
public:
    Tcompactstring() = default;
    explicit Tcompactstring(std::string_view text) { set(text.data(), text.size()); }
    Tcompactstring(const Tcompactstring& other) { set(other.data(), other.size()); }
    Tcompactstring(Tcompactstring&& other) noexcept : size_(other.size_)
    {
        std::memcpy(small_, other.small_, sizeof small_);
        other.size_ = 0;
    }
    Tcompactstring& operator=(const Tcompactstring& other)
    {
        if (this != &other)
            set(other.data(), other.size());
        return *this;
    }
    Tcompactstring& operator=(Tcompactstring&& other) noexcept
    {
        if (this != &other) {
            release();
            size_ = other.size_;
            std::memcpy(small_, other.small_, sizeof small_);
            other.size_ = 0;
        }
        return *this;
    }
    Tcompactstring& operator=(std::string_view text)
    {
        set(text.data(), text.size());
        return *this;
    }
    ~Tcompactstring() { release(); }

    size_t size() const { return size_ != longsize ? size_ : heapsize(); }
    bool empty() const { return size_ == 0; }
    const char* data() const { return size_ != longsize ? small_ : heap() + sizeof(uint64_t); }
    void clear()
    {
        release();
        size_ = 0;
    }
    void assign(size_t count, char c)
    {
        set(nullptr, count);
        std::memset(const_cast<char*>(data()), c, count);
    }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const Tcompactstring& a, std::string_view b) { return a.view() == b; }

private:
    // A long text's block address is kept in the inline bytes, so the
    // holder needs no alignment; the block starts with the length.
    static constexpr uint8_t longsize = 0xFF;
    char* heap() const
    {
        char* block;
        std::memcpy(&block, small_, sizeof block);
        return block;
    }
    size_t heapsize() const
    {
        uint64_t size;
        std::memcpy(&size, heap(), sizeof size);
        return static_cast<size_t>(size);
    }
    void release()
    {
        if (size_ == longsize)
            delete[] heap();
    }
    // The old block may hold the source, so it goes only after the copy.
    void set(const char* source, size_t count)
    {
        char* old = size_ == longsize ? heap() : nullptr;
        if (count > sizeof small_) {
            char* block = new char[sizeof(uint64_t) + count];
            const uint64_t size = count;
            std::memcpy(block, &size, sizeof size);
            if (source)
                std::memcpy(block + sizeof size, source, count);
            std::memcpy(small_, &block, sizeof block);
            size_ = longsize;
        } else {
            if (source && count) {
                char buffer[sizeof small_];
                std::memcpy(buffer, source, count);
                std::memcpy(small_, buffer, count);
            }
            size_ = static_cast<uint8_t>(count);
        }
        delete[] old;
    }
    char small_[8] = {};
    uint8_t size_ = 0;
};
static_assert(sizeof(Tcompactstring) == 9);

// A statement's text and, when it reads differently normalised, its
// normalised form, which follows the text in the same block (a non-empty
// text never normalises to an empty one) after its length in four bytes. A statement with a label or with bytes its row brought
// along for block editing (few have either) keeps them in the same block
// before the text, with a small header: the sizes and the label table
// entry the label went to in an earlier pass. The list packs the blocks of
// the statements it makes into pages of its own, so a statement costs no
// heap block for its texts; texts set or copied later get a block of their
// own. A text of 512 MiB or more (a row too long to be assembled, kept
// to be written back) keeps its length in the eight bytes before the
// text.
class Tstatementtext {
public:
    Tstatementtext() = default;
    Tstatementtext(const Tstatementtext& other) { copy(other); }
    Tstatementtext(Tstatementtext&& other) noexcept
        : size_(other.size_), normal_(other.normal_), owned_(other.owned_), extras_(other.extras_)
    {
        std::memcpy(data_, other.data_, sizeof data_);
        other.forget();
    }
    Tstatementtext& operator=(const Tstatementtext& other)
    {
        if (this != &other)
            copy(other);
        return *this;
    }
    Tstatementtext& operator=(Tstatementtext&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(data_, other.data_, sizeof data_);
            size_ = other.size_;
            normal_ = other.normal_;
            owned_ = other.owned_;
            extras_ = other.extras_;
            other.forget();
        }
        return *this;
    }
    ~Tstatementtext() { release(); }

    size_t size() const { return size_ != longtext ? size_ : longsize(); }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size()}; }
    std::string_view normalized() const { return normal_ ? normalizedpart() : view(); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const Tstatementtext& a, std::string_view b) { return a.view() == b; }

    std::string_view label() const
    {
        if (!extras_)
            return {};
        const Theader h = header();
        return {headerat() - h.longpart - h.storedsize - h.labelspace, h.labelsize};
    }
    std::string_view storedbytes() const
    {
        if (!extras_)
            return {};
        const Theader h = header();
        return {headerat() - h.longpart - h.storedsize, h.storedsize};
    }
    int32_t labelindex() const { return extras_ ? header().labelindex : -1; }
    // Only a statement with a label has an entry to note.
    void setlabelindex(int32_t index)
    {
        if (!extras_)
            return;
        if (index < -1 || header().labelsize == 0)
            return;
        setstoredindex(index);
    }
    void clearlabel()
    {
        if (!extras_)
            return;
        setstoredindex(clearedlabel);
    }

    // The bytes a block for these parts takes.
    static size_t blocksize(std::string_view text, std::string_view normalized, std::string_view label,
                            std::string_view storedbytes)
    {
        size_t size = text.size();
        if (text.size() >= longtext)
            size += sizeof(uint64_t);
        if (!normalized.empty())
            size += normalized.size() + sizeof(uint32_t);
        if (label.empty() && storedbytes.empty())
            return size;
        return size + label.size() + storedbytes.size() + sizeof(Tshortheader) +
               (longheader(label, storedbytes) ? sizeof(Tlongpart) : 0);
    }
    // A block of its own holding the parts (normalized empty: the same as the text).
    void assign(std::string_view text, std::string_view normalized, std::string_view label = {},
                std::string_view storedbytes = {}, int32_t labelindex = -1)
    {
        char* block = new char[blocksize(text, normalized, label, storedbytes) + 1];
        const char* at = layout(block, text, normalized, label, storedbytes, labelindex);
        release();
        setparts(at, text, normalized, label, storedbytes);
        owned_ = true;
    }
    // The same laid out in block (blocksize bytes), storage that outlives this text.
    void refer(char* block, std::string_view text, std::string_view normalized, std::string_view label,
               std::string_view storedbytes)
    {
        const char* at = layout(block, text, normalized, label, storedbytes, -1);
        release();
        setparts(at, text, normalized, label, storedbytes);
        owned_ = false;
    }

private:
    // Before the text (and a long text's length) when the statement has a
    // label or stored bytes: the label table entry (clearedlabel once the
    // label is cleared, which keeps its room in the block) and the sizes of
    // the label and the stored bytes, 8 bytes in all; sizes of 64K or more
    // take 8 more bytes before it (the 16-bit sizes 0xFFFF then).
    struct Tshortheader {
        int32_t labelindex;
        uint16_t labelspace;
        uint16_t storedsize;
    };
    struct Tlongpart {
        uint32_t labelspace;
        uint32_t storedsize;
    };
    static constexpr uint16_t longsizes = 0xFFFF;
    static constexpr int32_t clearedlabel = INT32_MIN;
    static bool longheader(std::string_view label, std::string_view storedbytes)
    {
        return label.size() >= longsizes || storedbytes.size() >= longsizes;
    }
    // What the header tells; longpart: the bytes of its long part.
    struct Theader {
        int32_t labelindex;
        uint32_t labelsize;
        uint32_t labelspace;
        uint32_t storedsize;
        uint32_t longpart;
    };
    // The text's address is kept in bytes, so the holder needs no pointer
    // alignment and takes 12 bytes in a statement.
    const char* data() const
    {
        const char* p;
        std::memcpy(&p, data_, sizeof p);
        return p;
    }
    void setdata(const char* p) { std::memcpy(data_, &p, sizeof p); }
    static constexpr uint32_t longtext = (1u << 29) - 1;
    // Where the block's parts before the text start: the length of a long text.
    const char* prefixat() const { return data() - (size_ == longtext ? sizeof(uint64_t) : 0); }
    const char* headerat() const { return prefixat() - sizeof(Tshortheader); }
    size_t longsize() const
    {
        uint64_t size;
        std::memcpy(&size, prefixat(), sizeof size);
        return static_cast<size_t>(size);
    }
    Theader header() const
    {
        Tshortheader s;
        const char* at = headerat();
        std::memcpy(&s, at, sizeof s);
        Theader h{s.labelindex, s.labelspace, s.labelspace, s.storedsize, 0};
        if (s.labelspace == longsizes || s.storedsize == longsizes) {
            Tlongpart l;
            std::memcpy(&l, at - sizeof l, sizeof l);
            h.labelspace = h.labelsize = l.labelspace;
            h.storedsize = l.storedsize;
            h.longpart = sizeof l;
        }
        if (h.labelindex == clearedlabel) {
            h.labelindex = -1;
            h.labelsize = 0;
        }
        return h;
    }
    void setstoredindex(int32_t index)
    {
        std::memcpy(const_cast<char*>(headerat()) + offsetof(Tshortheader, labelindex), &index, sizeof index);
    }
    static const char* layout(char* block, std::string_view text, std::string_view normalized, std::string_view label,
                              std::string_view storedbytes, int32_t labelindex)
    {
        char* at = block;
        if (!label.empty() || !storedbytes.empty()) {
            if (!label.empty())
                std::memcpy(at, label.data(), label.size());
            at += label.size();
            if (!storedbytes.empty())
                std::memcpy(at, storedbytes.data(), storedbytes.size());
            at += storedbytes.size();
            Tshortheader h{labelindex, static_cast<uint16_t>(label.size()), static_cast<uint16_t>(storedbytes.size())};
            if (longheader(label, storedbytes)) {
                const Tlongpart l{static_cast<uint32_t>(label.size()), static_cast<uint32_t>(storedbytes.size())};
                std::memcpy(at, &l, sizeof l);
                at += sizeof l;
                h.labelspace = h.storedsize = longsizes;
            }
            std::memcpy(at, &h, sizeof h);
            at += sizeof h;
        }
        if (text.size() >= longtext) {
            const uint64_t size = text.size();
            std::memcpy(at, &size, sizeof size);
            at += sizeof size;
        }
        if (!text.empty())
            std::memcpy(at, text.data(), text.size());
        if (!normalized.empty()) {
            const uint32_t normalsize = static_cast<uint32_t>(normalized.size());
            std::memcpy(at + text.size(), &normalsize, sizeof normalsize);
            std::memcpy(at + text.size() + sizeof normalsize, normalized.data(), normalized.size());
        }
        return at;
    }
    void setparts(const char* at, std::string_view text, std::string_view normalized, std::string_view label,
                  std::string_view storedbytes)
    {
        setdata(at);
        size_ = text.size() >= longtext ? longtext : static_cast<uint32_t>(text.size());
        normal_ = !normalized.empty();
        extras_ = !label.empty() || !storedbytes.empty();
    }
    void copy(const Tstatementtext& other)
    {
        assign(other.view(), other.normalizedpart(), other.label(), other.storedbytes(), other.labelindex());
    }
    std::string_view normalizedpart() const
    {
        if (!normal_)
            return {};
        const char* p = data() + size();
        uint32_t normalsize;
        std::memcpy(&normalsize, p, sizeof normalsize);
        return {p + sizeof normalsize, normalsize};
    }
    void release()
    {
        if (!owned_)
            return;
        if (extras_) {
            const Theader h = header();
            delete[] (headerat() - h.longpart - h.storedsize - h.labelspace);
        } else {
            delete[] prefixat();
        }
    }
    void forget()
    {
        setdata(nullptr);
        size_ = 0;
        normal_ = false;
        owned_ = false;
        extras_ = false;
    }
    char data_[sizeof(const char*)] = {};
    uint32_t size_ : 29 = 0;
    uint32_t normal_ : 1 = 0;
    uint32_t owned_ : 1 = 0;
    uint32_t extras_ : 1 = 0;
};
static_assert(sizeof(Tstatementtext) == 12);

class Tstatement {
public:
    // With a list the texts go into the list's text pages.
    Tstatement(Tstatementlist* list, std::string_view label, std::string_view text, std::string_view storedbytes,
               int32_t line, int32_t statementnumber, uint8_t directiveid);

    // The members are ordered so that no padding sits between them: a long
    // source holds hundreds of thousands of statements, 44 bytes each. Its
    // index in the list follows from where it stands in the list's store
    // (Tstatementlist::indexofstatement).
    // The text, and with it the label and the stored bytes (label(),
    // storedbytes()).
    Tstatementtext text;
    int32_t line;
    Tcompactstring bytes;

private:
    // The T-states in 12 bits each (normal, alternative). A pair that does
    // not fit (the sums of a long macro or loop) is kept by the list
    // (Tstatementlist::tstates), the normal field then widetstates.
    uint8_t tstates_[3] = {};

public:
    int32_t address = -1;

private:
    friend class Tstatementlist;
    static constexpr uint32_t widetstates = 0xFFF;
    uint32_t packedtstates() const
    {
        return tstates_[0] | static_cast<uint32_t>(tstates_[1]) << 8 | static_cast<uint32_t>(tstates_[2]) << 16;
    }
    bool haswidetstates() const { return (packedtstates() & 0xFFF) == widetstates; }
    static bool fitststates(const Ttstatepair& t)
    {
        return t.normal >= 0 && static_cast<uint32_t>(t.normal) < widetstates && t.alternative >= 0 &&
               t.alternative <= 0xFFF;
    }
    void packtstates(uint32_t normal, uint32_t alternative)
    {
        const uint32_t raw = normal | alternative << 12;
        tstates_[0] = static_cast<uint8_t>(raw);
        tstates_[1] = static_cast<uint8_t>(raw >> 8);
        tstates_[2] = static_cast<uint8_t>(raw >> 16);
    }

public:
    // The statement's number in its row (from 1), 0 for the statements the
    // system adds and the lines of included files. A row holds at most
    // maxlinelength characters, so at most half as many statements.
    uint32_t statementnumber : 21;
    bool errorflag : 1 = false;
    // An instruction whose operands name nothing but registers and numbers:
    // while no DEFINE changes its text it makes the same bytes wherever and
    // whenever it runs (in a macro body or a loop too), and the list
    // assembler keeps them for the run. Set when it is first assembled.
    bool constanttext : 1 = false;
    // Whether constanttext has been found out (asked once, when the text
    // was assembled as written).
    bool constantknown : 1 = false;
    // An instruction that pass 1 encoded (or took over) without error: when
    // pass 1 changed no label, pass 2 repeats pass 1 step by step and takes
    // its bytes over; else pass 2 may still take pass 0's (pass0bytes).
    bool pass1bytes : 1 = false;
    // Its encoding in pass 1 marked the label kind of a jump or call target.
    bool pass1marks : 1 = false;
    // Pass 0 made its final bytes unless a label it read (labelref) or,
    // with pass0address, its address changes: passes 1 and 2 take them over.
    bool pass0bytes : 1 = false;
    // The kind (a call or a jump) of the target that pass 0 marked.
    Tmarkkind pass0markkind : 2 = tm_none;
    // Pass 0's bytes read the statement's own address: they hold only
    // where it stands at the same address again.
    bool pass0address : 1 = false;
    // The statement as written names its directive (directiveid came from
    // the reader): a text that a DEFINE changes keeps it. Otherwise the
    // directive of a changed text is found anew at each visit.
    bool writtendirective : 1 = false;
    // Pass 0 assembled the text as a DEFINE changed it: a later pass in
    // which it reads as written has nothing of pass 0 to take over.
    bool pass0expanded : 1 = false;

private:
    // The labels whose values pass 0 read for its bytes (-1 none), three
    // bytes each. With a marked target (one label read at most), the second
    // holds the target's address: pass 1 marks it again when it takes the
    // bytes over.
    uint8_t labelrefs_[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

public:
    // In a list, set through Tstatementlist::setdirectiveid.
    uint8_t directiveid;
    // What happened when the statement was read into the list, the error it
    // reports when it runs: an INCLUDE's file could not be read (0: it was
    // included), or the row was too long to be assembled at all.
    Tasmerror readresult = ae_ok;

    // Changes the text and what is cached of it (the label and the stored
    // bytes stay).
    void settext(const std::string& newtext);
    // The text as the assembler takes it (normalised).
    std::string_view normalizedtext() const { return text.normalized(); }
    std::string_view label() const { return text.label(); }
    void clearlabel() { text.clearlabel(); }
    // The bytes the row brought along for block editing (mostly none).
    std::string_view storedbytes() const { return text.storedbytes(); }
    // The label table entry the label went to in an earlier pass (checked
    // by name before it is used), -1 when none; only a statement with a
    // label keeps one.
    int32_t labelindex() const { return text.labelindex(); }
    void setlabelindex(int32_t index) { text.setlabelindex(index); }

    // What pass 0 noted it read (k 0 or 1), -1 none.
    int32_t labelref(int k) const
    {
        const uint8_t* p = labelrefs_ + 3 * k;
        const uint32_t raw = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        return static_cast<int32_t>(raw << 8) >> 8;
    }
    // How many of the two name labels the bytes read: with a target marked
    // (pass0markkind) the second is that target.
    int labelsread() const { return pass0markkind != tm_none ? 1 : 2; }
    // Notes both; false (and nothing noted) when one does not fit in three
    // bytes: the bytes must not be taken over then.
    bool setlabelrefs(int32_t first, int32_t second)
    {
        if (!fitslabelref(first) || !fitslabelref(second))
            return false;
        putlabelref(0, first);
        putlabelref(1, second);
        return true;
    }

private:
    static constexpr int32_t labelreflimit = 1 << 23;
    static bool fitslabelref(int32_t value) { return value >= -labelreflimit && value < labelreflimit; }
    void putlabelref(int k, int32_t value)
    {
        const uint32_t raw = static_cast<uint32_t>(value);
        uint8_t* p = labelrefs_ + 3 * k;
        p[0] = static_cast<uint8_t>(raw);
        p[1] = static_cast<uint8_t>(raw >> 8);
        p[2] = static_cast<uint8_t>(raw >> 16);
    }
};
static_assert(sizeof(Tstatement) == 44);

// The block structures whose ends the statement list finds: the IF family
// (closed by ENDIF, with its ELSE family between), WHILE, REPEAT with the
// line repeaters, MACRO and STRUCT.
enum Tblockfamily : uint8_t { bf_if, bf_while, bf_repeat, bf_macro, bf_struct, bf_count };

// A set of indices from 0 that finds its next member from an index in a
// few steps however far it lies: a bit per index, and above the bits a bit
// per word of the level below that holds any.
class Tindexset {
public:
    static constexpr size_t none = SIZE_MAX;
    size_t size() const { return size_; }
    // Grows to n indices, the new ones members.
    void growfilled(size_t n);
    // Every index below n a member.
    void fill(size_t n);
    bool contains(size_t i) const { return i < size_ && (levels_[0][i >> 6] >> (i & 63) & 1) != 0; }
    void insert(size_t i);
    void erase(size_t i);
    // The first member at or after i; none when there is none.
    size_t next(size_t i) const;

private:
    size_t size_ = 0;
    std::vector<std::vector<uint64_t>> levels_; // the bits first, the one word at the top last
};

// The directive id a statement text implies: "=" 8, ":=" 9, else its first word's.
Tdirectiveid deriveddirectiveid(const std::string& text);
// The statement trimmed and normalised, and its first word.
void splitstatement(const std::string& text, std::string& keyword, std::string& normalized);

class Tstatementlist : public Tstatementindex {
public:
    explicit Tstatementlist(Tz80listassembler* owner);
    Tstatementlist(const Tstatementlist&) = delete;
    Tstatementlist& operator=(const Tstatementlist&) = delete;

    Tz80listassembler* owner;
    Tlinecountevent OnLineCount;
    Tgetlineevent OnGetLine;
    Tputlineevent OnPutLine;
    Tputlabelevent OnPutLabel; // for each row written back, just before OnPutLine
    // The label the statement at the index gave its row's label now
    // (kept for OnPutLabel): a row's label stands on its first statement.
    // A label two rows define is the first's, where its value was set,
    // unless each row sets it (every: EQU, "=", VAR, ":="), which makes it
    // the label of each of them.
    void notelabelofrow(int32_t index, int32_t labelindex, bool every = false);
    void forgetlabelrows()
    {
        labelrows_.clear();
        morelabelrows_.clear();
    }
    int32_t cursor = 0;
    int32_t current = 0;
    Tstatement* restart = nullptr;

    int32_t count() const { return count_; }
    // -1 for a statement that is not one of the list's. The passes ask for
    // the current statement nearly always: it is answered first.
    int32_t indexofstatement(const Tstatement* statement) const override { return indexof(statement); }
    int32_t indexof(const Tstatement* statement) const
    {
        if (current >= 0 && current < count_ && item(current) == statement)
            return current;
        return findindex(statement);
    }
    uint64_t layoutversion() const override { return layoutversion_; }
    void resetcursor();
    Tstatement* getstatement(int32_t index) const;
    Tstatement* currentstatement() const { return getstatement(current); }
    // The normalised text of the statement at the cursor, which becomes the
    // current one; false at the end of the list. The view holds while the
    // statement keeps its text.
    bool nextstatement(std::string_view& text);
    void clearresults(Tstatement* first, Tstatement* last);
    // A statement's T-states (it must be one of this list's).
    Ttstatepair tstates(const Tstatement& s) const
    {
        if (s.haswidetstates())
            return widetstates_.at(&s);
        const uint32_t raw = s.packedtstates();
        return {static_cast<int32_t>(raw & 0xFFF), static_cast<int32_t>(raw >> 12)};
    }
    void settstates(Tstatement& s, const Ttstatepair& t)
    {
        if (Tstatement::fitststates(t)) {
            if (s.haswidetstates())
                widetstates_.erase(&s);
            s.packtstates(static_cast<uint32_t>(t.normal), static_cast<uint32_t>(t.alternative));
        } else {
            widetstates_[&s] = t;
            s.packtstates(Tstatement::widetstates, 0);
        }
    }
    // Forgets what earlier passes noted for later ones to take over: a
    // statement that a new pass 0 passes by (a condition now false) must not
    // hand on bytes from before.
    void clearpassnotes();
    // The statement walk that finds where a block ends, for any sets.
    Tstatement* findmatching(Tstatement* start, const Tdirectiveset& targets, bool forward,
                             const Tdirectiveset& openers, const Tdirectiveset& closers, Tstatement* limit) const;
    // The same for a block of the family, forward without a limit: the
    // first of its closing statements from start on that closes no block
    // of the family opened after start. Found in the list's index of
    // blocks in a few steps, however far it lies (the IFs nested in a loop
    // each walked to their ENDIF in every round).
    Tstatement* findblockend(Tstatement* start, Tblockfamily family) const;
    // The first ELSE-family statement from start on that stands in no IF
    // opened after start, before end (the ENDIF closing start's IF, from
    // findblockend); null when there is none.
    Tstatement* findbranch(Tstatement* start, Tstatement* end) const;
    // A statement's directive id is set here while it is in the list (not
    // in the field itself): the index of blocks follows.
    void setdirectiveid(Tstatement& statement, uint8_t id);
    // The statement at the index was assembled: clearresults looks at it
    // again.
    void noteassembled(int32_t index);
    // The list takes the statement over (into its own store): look it up by
    // index afterwards, not through the pointer handed in.
    bool insertstatement(Tstatement* before, std::unique_ptr<Tstatement> statement, bool renumber);
    bool getlinerange(int32_t line, int32_t& first, int32_t& last) const;
    Tstatement* add(std::unique_ptr<Tstatement> statement);
    // Makes a statement at the end of the list, in place in its store.
    Tstatement* add(std::string_view label, std::string_view text, std::string_view storedbytes, int32_t line,
                    int32_t statementnumber, uint8_t directiveid);

    // Cuts one row into statements, reading INCLUDE files into the list.
    // False when included files nest deeper than maxincludedepth inside
    // it (or the reading was stopped): the row ends where that happened, its
    // remaining statements and the EDUPs of its line repeaters left out, and
    // so do the remaining lines of every file that included it (nothing is
    // added when the row itself is too deep). Whatever the files include,
    // the list then holds a copy of each at most once per level.
    bool addsourceline(int32_t& depth, std::string_view label, std::string_view commands, int32_t line,
                       std::string_view storedbytes, const Tlengtharray& lengths);
    void loadfromstrings(const TStringList& strings);
    // Reads the host's rows; with a pacer, under its display and stop: a
    // stop leaves the list short (stopped()).
    void loadfromeditor();
    // Writes the results back into the host's rows; with a pacer, under its
    // display and stop: a stop ends the writing at a row (stopped()).
    void storeresults();
    Tprogresspacer* pacer = nullptr;
    bool stopped() const { return stopped_; }

private:
    // The table's name of the label of the row whose first statement is first.
    std::string_view labelname(int32_t first) const;
    // By label index: the row whose label became that label (0: none).
    std::vector<int32_t> labelrows_;
    // The further rows that set a label again (line, label index).
    std::vector<std::pair<int32_t, int32_t>> morelabelrows_;
    // Adds the lines of the file an INCLUDE names; false as addsourceline.
    bool addincludedfile(int32_t& depth, Tstatement* include, int32_t line);
    // Work done while the rows are read, for the pacer; true once the user
    // stopped the reading.
    bool pollstop(int64_t units);
    bool stopped_ = false;
    using Tchunk = std::vector<Tstatement, largepages::Tallocator<Tstatement>>;
    // Where the statement just put at the end of the last chunk stands.
    uint32_t placeof(const Tchunk& chunk) const
    {
        return static_cast<uint32_t>((chunks_.size() - 1) << chunkbits | (chunk.size() - 1));
    }
    Tstatement* statementat(uint32_t place) const
    {
        return chunkstarts_[place >> chunkbits] + (place & (chunksize - 1));
    }
    // While no statement was inserted, the statements stand in their chunks
    // in list order: a statement's place follows from its index.
    uint32_t placeat(int32_t index) const
    {
        if (!inorder_)
            return items_[static_cast<size_t>(index)];
        // Chunk c > 0 holds from firstchunksize + (c - 1) * chunksize on.
        const uint32_t i = static_cast<uint32_t>(index);
        return i < firstchunksize ? i : i + (chunksize - firstchunksize);
    }
    Tstatement* item(int32_t index) const { return statementat(placeat(index)); }
    // The index of a statement from its place in the store: the chunk that
    // holds its address (the one found last, mostly), then its place's index.
    int32_t findindex(const Tstatement* statement) const;
    uint32_t store(std::unique_ptr<Tstatement> statement);
    // The chunk with room for one more statement.
    Tchunk& freechunk();
    // Room for a statement's texts (Tstatementtext::blocksize) in the text pages.
    char* keeptext(size_t size);
    // The statements live in chunks of fixed capacity (stable addresses, no
    // heap block each, walked in order by the passes): a small first one for
    // the many short lists (an editor's row, a test), then bigger ones. Once
    // a statement is inserted, items_ gives the order, a statement's place
    // being its chunk and its slot there (4 bytes where a pointer takes 8);
    // until then (inorder_, nearly every run) the order is that of the
    // chunks and items_ stays empty. A chunk stays below the C library's
    // first threshold for a mapping of its own (128 KiB), as a text page
    // does: a long source's chunks then come from the heap as a short one's
    // do, not from hundreds of mappings made, faulted in and unmapped one by
    // one (the heap takes over mappings of a size freed earlier, so a short
    // source mostly got the heap anyway, after its file's text was freed).
    static constexpr uint32_t chunkbits = 11, chunksize = 1u << chunkbits, firstchunksize = 256;
    static_assert(chunksize * sizeof(Tstatement) < 128 * 1024);
    std::vector<Tchunk> chunks_;
    std::vector<Tstatement*> chunkstarts_; // chunks_[i].data(), kept at hand
    std::vector<uint32_t> items_;
    // Once a statement is inserted: the index of the statement at each place.
    std::vector<int32_t> indexes_;
    // Where the chunks after the first lie, to find a statement's chunk from
    // its address: for every granule (64 KiB) of the address space such a
    // chunk overlaps, the chunks that do (two at most: each is bigger than
    // a granule). An open-addressing table keyed by the granule's number
    // plus 1 (0: free), at most half full.
    static constexpr unsigned granulebits = 16;
    static_assert(chunksize * sizeof(Tstatement) > (size_t(1) << granulebits));
    struct Tgranule {
        uintptr_t key = 0;
        uint32_t chunks[2] = {UINT32_MAX, UINT32_MAX};
    };
    std::vector<Tgranule> granules_;
    size_t granulecount_ = 0;
    // The slot holding the key, or the free one where it would go.
    static size_t granuleslot(const std::vector<Tgranule>& table, uintptr_t key)
    {
        const size_t mask = table.size() - 1;
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (table[i].key != 0 && table[i].key != key)
            i = (i + 1) & mask;
        return i;
    }
    void addgranules(uint32_t chunk);
    // The index of blocks: the statements in runs of 1 << blockbits, and
    // for each run and each family the sum of its openers (+1) and closers
    // (-1), the lowest running sum after any of its statements and, for
    // the IF family, before any of its ELSE statements; above the runs a
    // tree of their sums, for finding the first run in which a running sum
    // from a statement on reaches a level. Made when first asked for, again
    // when statements were added or inserted, kept as ids change.
    struct Tblocksums {
        int32_t sum[bf_count];
        int32_t low[bf_count];
        int32_t branchlow;
    };
    static constexpr int32_t blockbits = 5;
    void buildblocks() const;
    void sumrun(int32_t run) const;
    Tblocksums runsums(int32_t run) const;
    static Tblocksums joinsums(const Tblocksums& a, const Tblocksums& b);
    // The first run from `from` on in which the running sum (acc at the
    // run's start, carried over the runs passed) reaches the level: the
    // family's closing (branch false) or an ELSE at depth 0 (branch true);
    // -1 when none.
    int32_t findrun(int32_t from, Tblockfamily family, bool branch, int64_t& acc) const;
    // Scans the statements from..to (excluded) for the family's closing at
    // depth 0 (branch false) or an ELSE there (branch true), acc the depth at from.
    int32_t scanrun(int32_t from, int32_t to, Tblockfamily family, bool branch, int64_t& acc) const;
    mutable std::vector<Tblocksums> blocktree_; // a heap: node 1 the root, the runs from blockleaves_ on
    // Each statement's part in the families, a byte each in list order (a
    // run is scanned in one line of the cache, not 64 statements).
    mutable std::vector<uint8_t> blockroles_;
    mutable int32_t blockleaves_ = 0;
    mutable int32_t blockcount_ = -1; // the statements indexed; -1 none
    mutable uint64_t blocklayout_ = 0;
    // The statements that may hold results from a pass (clearresults
    // empties only those), by index; all of them after a change of layout.
    Tindexset assembled_;
    uint64_t assembledlayout_ = 0;
    void trackassembled();
    int32_t count_ = 0;
    bool inorder_ = true;
    size_t expectedcount_ = 0; // the statements loadfromeditor expects, for items_'s room
    uint64_t layoutversion_ = 0; // raised when statements move to other indices
    // The texts of the statements, packed one after the other into pages: a
    // heap block per text made the first run over a long source 15% slower.
    largepages::Tblocks textpages_;
    char* textfree_ = nullptr;
    size_t textleft_ = 0;
    // The T-states of the statements whose pair does not fit their 24 bits.
    std::unordered_map<const Tstatement*, Ttstatepair> widetstates_;
    std::vector<std::string> includefolders_; // folders of the files being included
    Tstatement* rowinclude_ = nullptr;         // the row's INCLUDE while its files are read
    friend class Tstatement;
};
