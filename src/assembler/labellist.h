// The label table: every label the assembler defines and every address the
// disassembler names, in the order they were made, with the source file each
// came from. The assembler fills it, the disassembler consults and extends it,
// and the found-labels view shows and sorts it. Look-ups by name and by value
// go through hash indexes that answer the first entry in table order, so large
// sources stay fast while "first match wins" holds as in a plain scan.
#pragma once


#include "common/largepages.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the assembler or the disassembler met a label's address.
enum labelkind : uint8_t {
    lk_none = 0,    // an ordinary label defined in source
    lk_romcall = 1, // target of a CALL, in ROM
    lk_romjump = 2, // target of a jump, in ROM
    lk_romdata = 3, // data in ROM
    lk_call = 4,    // target of a CALL, in RAM
    lk_jump = 5,    // target of a jump, in RAM
    lk_data = 6     // data (structure fields)
};

// The text the found-labels view shows for a kind ("none", "romcall", ...).
std::string labelkindtext(labelkind kind);

// Sort keys of TLabelList::sortlabels.
enum Tlabelsortkey : uint8_t { lsk_value = 0, lsk_name = 1, lsk_kind = 2, lsk_sourcefile = 3 };

class TLabelList;

class Tlabelentry {
public:
    // Fills the fields, keeps the name (and the owner) in a block of its own,
    // enters the source file into the owner's pool and takes the owner's
    // current count as creation index; does not add itself (addlabel makes
    // the table's own entries). An entry with an owner lives no longer than
    // its owner.
    Tlabelentry(TLabelList* owner, labelkind kind, std::string_view name, int32_t value, bool passflag,
                bool varflag, bool instanceflag, const std::string& sourcefile);
    Tlabelentry(const Tlabelentry&) = delete;
    Tlabelentry& operator=(const Tlabelentry&) = delete;
    ~Tlabelentry();

    labelkind kind;
    bool passflag : 1;     // value last set in pass 1 or 2 (or made by the disassembler)
    bool varflag : 1;      // may be reassigned (":=" labels, structure fields)
    bool instanceflag : 1; // stored as "<instance id>>name"

    std::string_view name() const { return {name_, namesize_ != longname ? namesize_ : longnamesize()}; }
    int32_t value() const { return value_; }
    // Changes the value and keeps the owner's value index in step.
    void setvalue(int32_t value);
    // The assembler notes every label an expression reads; a value that
    // changes after it was read makes whoever read it assemble again.
    inline void markread();
    bool changedafterread() const { return changedafterread_; }
    TLabelList* owner() const;
    int32_t creationindex() const { return creationindex_; }
    int32_t sourcefileindex() const { return sourcefileindex_; }

    // An empty name gives no source file (-1).
    void setsourcefile(const std::string& filename);
    // Empty when the entry has none.
    std::string getsourcefile() const;

private:
    friend class TLabelList;
    // An entry of the table's blocks (inblock).
    Tlabelentry(TLabelList* owner, bool inblock, labelkind kind, std::string_view name, int32_t value,
                bool passflag, bool varflag, bool instanceflag, const std::string& sourcefile);
    // A long source makes a label of every other row: an entry is kept to 24
    // bytes, its name in pages the table owns rather than a string of its
    // own. A name of 64K or more keeps its length in the 8 bytes before it.
    // The entry's place in the table follows from its creation index
    // (TLabelList::positionof). An entry of the table's blocks finds its
    // owner before its block (TLabelList::blockowner); any other keeps its
    // name in a block of its own that starts with the owner.
    bool read_ : 1 = false;
    bool changedafterread_ : 1 = false;
    bool intable_ : 1 = false; // added to the owner's table
    bool kept_ : 1 = false;    // its value before a change is kept (TLabelList::keepvalues)
    bool inblock_ : 1 = false; // one of the owner's blocks holds it
    uint16_t namesize_;
    int32_t value_;
    const char* name_;
    int32_t sourcefileindex_ = -1;
    int32_t creationindex_;
    static constexpr uint16_t longname = 0xFFFF;
    // The start of the block of an entry's own name.
    const char* ownblock() const
    {
        return name_ - (nameblocksize(name().size()) - name().size()) - sizeof(TLabelList*);
    }
    size_t longnamesize() const
    {
        uint64_t size;
        std::memcpy(&size, name_ - sizeof size, sizeof size);
        return static_cast<size_t>(size);
    }
    // Where a name of that length goes in a block of its own (its length
    // before it when it is long), the block's size.
    static size_t nameblocksize(size_t size) { return size + (size >= longname ? sizeof(uint64_t) : 0); }
    static const char* placename(char* block, std::string_view name);
};

static_assert(sizeof(Tlabelentry) == 24 || sizeof(void*) != 8);

class TLabelList {
public:
    TLabelList() = default;
    ~TLabelList();
    TLabelList(const TLabelList&) = delete;
    TLabelList& operator=(const TLabelList&) = delete;

    std::function<void(TLabelList&)> OnChange;

    int32_t count() const { return count_; }
    // Null outside 0..count-1.
    Tlabelentry* getentry(int32_t n) const;
    // Frees the entries; the source-file pool stays.
    void clear();
    // Makes room in the name and value indexes for that many entries in all,
    // so a table filled from a long source does not grow step by step.
    void reserve(size_t entries);

    // First entry (in table order) of exactly that name, letter case
    // significant; -1 when none.
    int32_t indexofname(const std::string& name) const;
    // Whether any entry's name starts with "." (a local label's name is
    // kept qualified, so mostly none does).
    bool dotnames() const { return dotnames_ != 0; }
    // First entry with that value; -1 when none.
    int32_t indexofvalue(int32_t value) const;
    // First entry with that value at the place from or after it; -1 when none.
    int32_t indexofvalue(int32_t value, int32_t from) const;
    // The same, of the entries that accept takes (asked in table order).
    int32_t indexofvalue(int32_t value, int32_t from, const std::function<bool(int32_t)>& accept) const;

    // Whether addlabel takes the name: it starts with a letter, ".", "@" or
    // "_" (an instance name after its "<id>>" prefix).
    static bool acceptsname(const std::string& name);
    // Adds without looking for an existing entry of the name; false when the
    // name is no valid label name (nothing is added then).
    bool addlabel(labelkind kind, const std::string& name, int32_t value, bool passflag, bool varflag,
                  const std::string& sourcefile);
    // False when no entry has that name. Does not fire OnChange.
    bool setlabelvalue(const std::string& name, int32_t value, bool passflag, const std::string& sourcefile);
    // base + "_" + the smallest n >= 1 that gives a name no entry has.
    std::string uniquename(const std::string& base);

    // The name of a label for an address, made when missing (disassembler).
    std::string getsublabel(int32_t value, bool rom, const std::string& sourcefile);
    std::string getjumplabel(int32_t value, bool rom, const std::string& sourcefile);
    std::string geterrorlabel(int32_t value, bool rom, const std::string& sourcefile);

    void beginupdate() { ++updatecounter_; }
    void endupdate(bool fire);
    // Fires OnChange when no update is open.
    void changed();

    // Equal keys keep creation order; descending reverses the whole order.
    void sortlabels(Tlabelsortkey key, bool ascending);

    // Keeps the values the entries have now, to be compared later: from now
    // on the first change of an entry's value notes the value before it
    // (entries added later are left out). Values for the entries that
    // change only, where a copy of every value would take 4 bytes a label.
    // Whether an entry was read (markread) before it was first set
    // (setvalue, with its own value or another) is noted too, in a byte a
    // label: such a read took the value kept.
    void keepvalues();
    struct Tkeptvalue {
        int32_t place;      // the entry's place in the table now
        int32_t value;      // its value at keepvalues
        bool readbeforeset; // read since keepvalues before it was set
        bool operator==(const Tkeptvalue&) const = default;
    };
    // The entries whose values changed since keepvalues (whether or not
    // they changed back), by place in the table.
    std::vector<Tkeptvalue> changedsincekept() const;
    void forgetkeptvalues();

    // Counts every label added, every value changed and every clearing: the
    // assembler learns from it whether a pass left the table as it found it.
    uint32_t changecount() const { return changes_; }

    // The source-file pool (file names compare case-sensitively, as on Linux).
    int32_t sourcefilecount() const { return static_cast<int32_t>(sourcefiles_.size()); }
    std::string sourcefile(int32_t index) const;
    int32_t internsourcefile(const std::string& filename);

private:
    // The name as the table keeps it (blanks as "_") and whether it names a
    // loop or macro instance's label; false for a name it refuses.
    static bool storedname(const std::string& name, std::string& stored, bool& instance);
    friend class Tlabelentry;
    std::string makelabel(int32_t value, bool rom, const std::string& sourcefile, const char* base,
                          labelkind plain, labelkind inrom, bool subkind);
    void append(Tlabelentry* entry);
    // The entry's place in the table, -1 while not in it.
    int32_t positionof(const Tlabelentry* entry) const
    {
        if (!entry->intable_)
            return -1;
        return sorted_ ? positions_[static_cast<size_t>(entry->creationindex_)] : entry->creationindex_;
    }
    void rebuildindexes();
    void valuechanged(Tlabelentry* entry, int32_t oldvalue);
    // While values are kept: an entry read or set (by creation index).
    void noteread(const Tlabelentry* entry)
    {
        if (keeping_ && entry->creationindex_ < keptcount_) {
            uint8_t& state = keptstates_[static_cast<size_t>(entry->creationindex_)];
            if (!(state & ks_set))
                state |= ks_readfirst;
        }
    }
    void noteset(const Tlabelentry* entry)
    {
        if (keeping_ && entry->creationindex_ < keptcount_)
            keptstates_[static_cast<size_t>(entry->creationindex_)] |= ks_set;
    }
    bool keeping_ = false;
    int32_t keptcount_ = 0; // the entries there were at keepvalues
    std::vector<std::pair<int32_t, int32_t>> kept_; // (creation index, value then)
    enum : uint8_t { ks_set = 1, ks_readfirst = 2 };
    std::vector<uint8_t> keptstates_; // by creation index, the entries there were at keepvalues

    // The entries live in blocks of a fixed size that never move (a heap
    // block each cost memory and time on long sources); entries_ gives their
    // order by creation index once sortlabels has changed it (until then the
    // order is the creation order and entries_ is empty). An entry's place in
    // the blocks is its creation index. Their names are kept one after the
    // other in pages (a long name in a block of its own), freed with the
    // entries.
    // A block starts with its owner (Tlabelentry::owner), then the entries.
    static constexpr size_t blockbits = 10;
    static constexpr size_t blocksize = size_t(1) << blockbits;
    static constexpr size_t blockheader = sizeof(TLabelList*);
    static_assert(blockheader % alignof(Tlabelentry) == 0);
    struct Tblockfree {
        void operator()(Tlabelentry* block) const;
    };
    static TLabelList* blockowner(const Tlabelentry* entry)
    {
        const char* block = reinterpret_cast<const char*>(entry - (static_cast<size_t>(entry->creationindex_) &
                                                                    (blocksize - 1)));
        TLabelList* owner;
        std::memcpy(&owner, block - blockheader, sizeof owner);
        return owner;
    }
    std::vector<std::unique_ptr<Tlabelentry, Tblockfree>> storage_;
    size_t lastblockused_ = 0;
    Tlabelentry* entryat(int32_t creation) const
    {
        return storage_[static_cast<size_t>(creation) >> blockbits].get() +
               (static_cast<size_t>(creation) & (blocksize - 1));
    }
    int32_t count_ = 0;
    std::vector<int32_t> entries_;
    std::vector<int32_t> positions_; // creation index -> place, once sorted
    bool sorted_ = false;
    int32_t creationat(int32_t position) const
    {
        return sorted_ ? entries_[static_cast<size_t>(position)] : position;
    }
    largepages::Tblocks namepages_;
    char* namefree_ = nullptr;
    size_t nameleft_ = 0;
    const char* keepname(std::string_view name);
    void freeentries();
    int32_t updatecounter_ = 0;
    // name -> the first entry (in table order) of that name: an open-addressing
    // table of (tag, creation index) slots, at most 70% full, its length a
    // multiple of 64 (not a power of two: a table twice the size it needs
    // would be most of a long source's label memory), a name's hash mapped
    // onto it by multiplying. Large sources look names up hundreds of
    // thousands of times; a probe reads one small slot, and a name that is
    // not there (the first try of every local label) mostly costs no visit
    // to an entry: the slot keeps 8 bits of the hash other than those that
    // place it. 5 bytes a slot; growing the table hashes the names again.
    struct Tnameslot {
        uint8_t tag = 0;
        uint8_t creation_[4] = {0xFF, 0xFF, 0xFF, 0xFF}; // the creation index, -1: free
        Tnameslot() = default;
        Tnameslot(uint32_t hash, int32_t creation) : tag(static_cast<uint8_t>(hash))
        {
            std::memcpy(creation_, &creation, sizeof creation);
        }
        int32_t creation() const
        {
            int32_t c;
            std::memcpy(&c, creation_, sizeof c);
            return c;
        }
        bool isfree() const { return creation() < 0; }
        bool tagof(uint32_t hash) const { return tag == static_cast<uint8_t>(hash); }
    };
    static_assert(sizeof(Tnameslot) == 5);
    std::vector<Tnameslot, largepages::Tallocator<Tnameslot>> nameslots_;
    size_t namecount_ = 0;
    size_t dotnames_ = 0; // entries whose names start with "."
    void indexname(int32_t position);
    void growslots(size_t wanted);
    // value -> the first position of that value: an array for the values of
    // the Z80 address space (nearly all labels), a hash table for the rest.
    // The positions of one value form a ring through valuenext_ and
    // valueprev_ (plain arrays: a walk through pages cost a long source
    // several times as much). A new position joins at the ring's end, so
    // adding or moving an entry costs no walk. The head is the first
    // position while exact; the ring runs in ascending order from it while
    // ordered (entries mostly come in order: appended, or moved by a pass
    // walking the source forward). When the first leaves an ordered ring the
    // next is first; from any other ring the next question finds the first
    // and puts the ring in order again. Without the order, a long source
    // (every value shared by the labels of each ORG section, moved by each
    // pass) walked its rings once for each label that moved.
    // 4 bytes for each of the 64K addresses (a table of 2^29 entries would
    // take 16 GiB, so positions fit in 30 bits), in pages of 256 addresses
    // made as labels come into them: a short source's few labels take a page
    // or two, not the whole quarter MiB of the range (the fuzz target made
    // it for each of its inputs).
    struct Tvaluehead {
        int32_t position : 30 = -1; // -1: no entry has the value
        bool exact : 1 = true;
        bool ordered : 1 = true;   // ascending from the head (so exact)
    };
    static_assert(sizeof(Tvaluehead) == 4);
    static constexpr int32_t directvalues = 65536;
    static constexpr int32_t valuepagebits = 8;
    using Tvaluepage = std::array<Tvaluehead, size_t{1} << valuepagebits>;
    mutable std::vector<std::unique_ptr<Tvaluepage>> valuepages_;
    mutable std::unordered_map<int32_t, Tvaluehead> othervalueheads_;
    // Rings are put in order by questions (const), so they may change there.
    mutable std::vector<int32_t, largepages::Tallocator<int32_t>> valuenext_;
    mutable std::vector<int32_t, largepages::Tallocator<int32_t>> valueprev_;
    mutable std::vector<int32_t> ringscratch_;
    int32_t& nextof(int32_t position) const { return valuenext_[static_cast<size_t>(position)]; }
    int32_t& previousof(int32_t position) const { return valueprev_[static_cast<size_t>(position)]; }
    Tvaluehead* findvaluehead(int32_t value) const;
    // Puts a value's ring in ascending order from its first position.
    void orderring(Tvaluehead& head) const;
    void addvalueposition(int32_t value, int32_t position);
    void removevalueposition(int32_t value, int32_t position);
    // base -> the last number uniquename gave for it (names only grow)
    std::unordered_map<std::string, int32_t> uniquehint_;
    uint32_t changes_ = 0;
    std::vector<std::string> sourcefiles_;
    std::unordered_map<std::string, int32_t> sourcefileindex_;
    int32_t lastsourcefile_ = -1;
};

inline void Tlabelentry::markread()
{
    read_ = true;
    if (intable_)
        TLabelList::blockowner(this)->noteread(this);
}

inline TLabelList* Tlabelentry::owner() const
{
    if (inblock_)
        return TLabelList::blockowner(this);
    if (!name_)
        return nullptr;
    TLabelList* owner;
    std::memcpy(&owner, ownblock(), sizeof owner);
    return owner;
}
