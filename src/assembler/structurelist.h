// The assembler's context stack. While a pass walks the statements, every
// block structure open at the current statement is one entry here: macro and
// structure definitions, loops, conditionals, modules, phases, maps, OUTPUT
// files and DEFINEs. The directive handlers push, find and pop entries; the
// pass driver asks which definition records the current statement and how
// DEFINEs expand; the statement code takes loop counters, instance ids and
// module names from it for local labels. The stack is rebuilt in every pass;
// only complete macro and structure definitions survive from one pass to the
// next.
#pragma once

#include "common/namehash.h"

#include "assembler/directives.h"
#include "assembler/filedropbox.h"
#include "assembler/sourcelexing.h"
#include "assembler/z80assembler.h"

#include <bitset>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Tstatement; // one statement of the statement list (not owned here)

// What the stack needs of the statement list: where a statement stands.
class Tstatementindex {
public:
    virtual ~Tstatementindex() = default;
    // The statement's index in the list, -1 when it is not in it.
    virtual int32_t indexofstatement(const Tstatement* statement) const = 0;
    // Changes whenever statements already in the list move to other indices
    // (appending moves none).
    virtual uint64_t layoutversion() const { return 0; }
};

// The entry classes, for exact-class questions (depth ids, finding).
enum Tstructurekind : uint8_t {
    sk_definition,
    sk_repeater,
    sk_while,
    sk_if,
    sk_module,
    sk_output,
    sk_phase,
    sk_map,
    sk_macro,
    sk_struct,
    sk_count
};

using Tdirectiveset = std::bitset<96>; // directive ids 0..95

// The most arguments a macro header counts with: no row holds more (a call
// passes at most one argument for every two characters of its row).
constexpr int32_t maxmacroarguments = 1 << 20;

// The argument counts a macro accepts: runs of counts, as many and as high
// as its header says, each run held by its ends.
class Tacceptedcounts {
public:
    struct Trun {
        int32_t low, high;
    };
    // Adds low..high (both taken within 0..maxmacroarguments).
    void set(int64_t low, int64_t high);
    void set(int64_t count) { set(count, count); }
    void reset() { runs_.clear(); }
    bool test(int64_t count) const;
    bool none() const { return runs_.empty(); }
    // Some count in both.
    bool overlaps(const Tacceptedcounts& other) const;
    // In ascending order, apart and not touching.
    const std::vector<Trun>& runs() const { return runs_; }

private:
    std::vector<Trun> runs_;
};

inline Tdirectiveset directiveset(std::initializer_list<Tdirectiveid> ids)
{
    Tdirectiveset set;
    for (Tdirectiveid id : ids)
        set.set(id);
    return set;
}

inline Tdirectiveset directiverange(Tdirectiveid first, Tdirectiveid last)
{
    Tdirectiveset set;
    for (int id = first; id <= last; ++id)
        set.set(static_cast<size_t>(id));
    return set;
}

// Limits that keep a hostile source from exhausting memory or time.
constexpr int32_t maxstructureentries = 1 << 20;
// Open IF, loop, module, OUTPUT, PHASE and MAP entries together: a loop whose
// body opens one of them without closing it would otherwise pile up entries
// that every statement searches.
constexpr int32_t maxnestingentries = 256;
constexpr int32_t maxexpansiondepth = 100;
constexpr size_t maxexpansionlength = 65536;  // characters of one expanded text
constexpr int32_t maxexpansionsteps = 100000; // replacements in one expandtext
// The DEFINE every reset leaves on the list: the assembler's own name.
constexpr std::string_view predefinedname = "_TAMSEL";
constexpr std::string_view predefinedvalue = "1";
// Names of DEFINEs that are gone, kept so that a text found without any
// stays known as such (Tstructurelist::finddefinition).
constexpr size_t maxemptydefinitionnames = 65536;
// Characters of the changes to the DEFINEs one pass records for the next
// to compare with (Tstructurelist::setjournal); past them a pass is out of
// step from there on.
constexpr size_t maxjournalcharacters = size_t{4} << 20;

class Tstructurelist;

class Tstructureentry {
public:
    virtual ~Tstructureentry() = default;
    Tstructurekind kind() const { return kind_; }
    int32_t depthid = 0; // entries of exactly this class the owner held when this one was made
    Tstructurelist* owner = nullptr;
    // When the entry was pushed: of two entries on one list, the later one
    // (the higher number) stands above, more inner.
    uint64_t order() const { return order_; }

protected:
    explicit Tstructureentry(Tstructurekind kind) : kind_(kind) {}

private:
    friend class Tstructurelist;
    Tstructurekind kind_;
    uint64_t order_ = 0;
    // The neighbours on the list, and among the entries of the same kind
    // (null at the ends): an entry is found, taken out and passed over
    // without a walk past the entries of other kinds.
    Tstructureentry* below_ = nullptr;
    Tstructureentry* above_ = nullptr;
    Tstructureentry* belowkind_ = nullptr;
    Tstructureentry* abovekind_ = nullptr;
};

class Tcollectorstructureentry : public Tstructureentry {
public:
    std::string collectedbytes; // the code of the body, over all passes through it
    int32_t startaddress = 0;
    Ttstatepair tstates;

protected:
    using Tstructureentry::Tstructureentry;
};

class Tstackedstructureentry : public Tcollectorstructureentry {
public:
    // Definitions local to this entry: the parameters of a running macro
    // expansion, the arguments of a parameterised DEFINE being expanded.
    // Made when first needed (most DEFINEs never need one); null before.
    std::unique_ptr<Tstructurelist> nested;

protected:
    explicit Tstackedstructureentry(Tstructurekind kind);
};

class Tdefinitionentry : public Tstackedstructureentry {
public:
    Tdefinitionentry(const std::string& name, const std::string& replacement, bool caseinsensitive);
    std::string name;
    std::string replacement;
    bool caseinsensitive;
    std::vector<std::string> arguments;  // emptied before each expansion
    std::vector<std::string> parameters; // parameter names, in order
    int32_t expansioncounter = 0;        // above 0 while being expanded

    void enter() { ++expansioncounter; }
    void leave() { --expansioncounter; }
    bool isexpanding() const { return expansioncounter > 0; }
    // Compares a name as this definition does (exactly, or ignoring case).
    bool namematches(std::string_view other) const;
};

class Tloopentry : public Tcollectorstructureentry {
public:
    int32_t counter = 1;    // the number of the current pass through the body
    bool breakflag = false; // no further pass through the body
    Tdirectiveid loopkind = di_none; // the statement that opened the loop: WHILE, REPEAT or a line repeater
    int32_t loopid = 0;     // the instance counter when pushed
    Tstatement* startstatement = nullptr;
    Tstatement* endstatement = nullptr;

protected:
    using Tcollectorstructureentry::Tcollectorstructureentry;
};

class Trepeaterentry : public Tloopentry {
public:
    Trepeaterentry() : Tloopentry(sk_repeater) {}
    int32_t repeatcount = 0;
};

class Twhileentry : public Tloopentry {
public:
    Twhileentry() : Tloopentry(sk_while) {}
    std::string condition;
    // The loop ran into its step limit in an earlier pass that met the same
    // state: it stops with that error after one pass through its body.
    bool capped = false;
};

class Tifentry : public Tstructureentry {
public:
    Tifentry() : Tstructureentry(sk_if) {}
    Tstatement* ifstatement = nullptr;
    Tstatement* endifstatement = nullptr;
    Tstatement* nextbranch = nullptr; // the following ELSE or ELSEIF
    bool taken = false;
};

class Tmoduleentry : public Tstructureentry {
public:
    explicit Tmoduleentry(const std::string& name) : Tstructureentry(sk_module), name(name) {}
    std::string name;
};

// How OUTPUT opens its file (the second operand T, R or A).
enum Toutputmode : uint8_t {
    om_truncate, // emptied
    om_rewrite,  // kept, written from its start
    om_append,   // kept, written after its end
};

class Toutputentry : public Tstructureentry {
public:
    Toutputentry(const std::string& filename, Toutputmode mode, Tfiledropbox* dropbox);
    std::string filename;
    Toutputmode mode;
    std::unique_ptr<TFileItem> file;

    // The size-changing operations answer false when the file would grow
    // beyond maxfileitemsize; nothing changes then.
    bool write(const void* bytes, size_t count);
    int64_t getposition() const { return static_cast<int64_t>(file->position()); }
    int64_t getsize() const { return static_cast<int64_t>(file->size()); }
    // A negative position does nothing; beyond the end the file grows with zeros.
    bool seek(int64_t position);
    // Appends zeros up to size; the position stays.
    bool extend(int64_t size);
    // -1 outside the file; the position does not move.
    int32_t readbyte(int64_t position) const;
    int32_t readword(int64_t position) const;
    uint8_t save(int* error = nullptr) { return file->save(error); }
};

class Tphaseentry : public Tstructureentry {
public:
    Tphaseentry(int32_t saved, int32_t phase) : Tstructureentry(sk_phase), savedaddress(saved), phaseaddress(phase) {}
    int32_t savedaddress; // the real address when PHASE was met
    int32_t phaseaddress; // the address PHASE set
};

class Tmapentry : public Tstructureentry {
public:
    explicit Tmapentry(int32_t start) : Tstructureentry(sk_map), counter(start) {}
    int32_t counter; // the next field address
};

class Tcommonmacroentry : public Tstackedstructureentry {
public:
    std::string name;
    Tstatement* startstatement = nullptr;  // MACRO or STRUCT
    Tstatement* endstatement = nullptr;    // ENDMACRO or ENDSTRUCT, once known
    Tstatement* callerstatement = nullptr; // where the running expansion returns to
    bool active = false;                   // an expansion is running
    std::vector<std::string> arguments;    // the arguments beyond the named parameters
    int32_t instanceid = 0;

    // Both the start and the end statement are known.
    bool complete() const { return startstatement && endstatement; }

protected:
    using Tstackedstructureentry::Tstackedstructureentry;

private:
    friend class Tstructurelist;
    const Tstatement* indexedend_ = nullptr; // the end it is found by (findending)
};

class Tmacroentry : public Tcommonmacroentry {
public:
    Tmacroentry() : Tcommonmacroentry(sk_macro) {}
    std::vector<std::string> parameters; // name, char 1, default value
    Tacceptedcounts acceptedcounts;
    int32_t greedy = 0;   // the parameter taking all remaining arguments, 0 for none
    int32_t rotation = 0; // the ROTATE offset

    // Accepted counts with the greedy extension.
    bool accepts(int32_t count) const;
    // Argument n: 0 gives the count; the arguments turn like a ring by the
    // rotation. With beyond set, n above the count gives an empty text.
    bool getargument(int32_t n, std::string& text, bool beyond) const;
    // A parameter of the running expansion by name, else "@n" by number.
    bool findargument(const std::string& name, std::string& text, bool beyond) const;
};

class Tstructentry : public Tcommonmacroentry {
public:
    Tstructentry() : Tcommonmacroentry(sk_struct) {}
    int32_t baseoffset = 0; // below 0 the field labels take the plain offset
    int32_t defaultalignment = 0;
    int32_t currentalignment = 0;
    int32_t fieldcount = 0;
    int32_t fillposition = 0;  // bytes of default data so far
    int32_t currentoffset = 0; // the size so far
    std::string instanceprefix;

    void setalignment(int32_t value) { defaultalignment = currentalignment = value; }
};

// The entries are kept in the order they were pushed (the stack), each also
// in the order of its own kind: the innermost entry of a kind, the loops, the
// IFs above a loop are found and taken out without a walk over the entries
// of other kinds (the DEFINEs and macros a loop body defines were passed
// over by every statement of the body).
class Tstructurelist {
public:
    Tstructurelist() = default;
    ~Tstructurelist();
    Tstructurelist(const Tstructurelist&) = delete;
    Tstructurelist& operator=(const Tstructurelist&) = delete;

    // Characters the DEFINE expansion has looked at (the texts given to it
    // and the replacements it expanded), for the owner to bound.
    uint64_t expandedcharacters = 0;

    int32_t count() const { return count_; }
    // How many entries of a kind are open.
    int32_t kindcount(Tstructurekind kind) const { return classcount_[kind]; }
    // How many of the definitions are the predefined one (_TAMSEL).
    int32_t predefinedcount() const { return predefinedcount_; }
    // Entry n from the bottom (walked to); null outside the list.
    Tstructureentry* getentry(int32_t n) const;
    // The innermost entry of a kind, and the next one of the same kind
    // below an entry; null when there is none.
    Tstructureentry* innermost(Tstructurekind kind) const { return kindtop_[kind]; }
    static Tstructureentry* belowofkind(const Tstructureentry* entry) { return entry->belowkind_; }
    int32_t instancecounter() const { return instancecounter_; }
    // Hands out the next instance id (a macro expansion starting).
    int32_t drawinstance() { return instancecounter_++; }

    // Removes every entry (keeping complete macro and structure definitions
    // when keep is set), restarts the instance counter and defines _TAMSEL.
    void reset(bool keep);

    // Each appends an entry and answers it; null when the list is full.
    Tdefinitionentry* pushdefinition(const std::string& name, const std::string& replacement, bool caseinsensitive);
    Tmacroentry* pushmacro(Tstatement* start, const std::string& name, int32_t greedy, const Tacceptedcounts& counts,
                           const std::vector<std::string>& parameters);
    Tstructentry* pushstruct(Tstatement* start, const std::string& name, int32_t alignment, int32_t baseoffset);
    Trepeaterentry* pushrepeater(int32_t repeatcount, Tstatement* start, Tdirectiveid kind, Tstatement* end);
    Twhileentry* pushwhile(Tstatement* start, Tstatement* end, const std::string& condition);
    Tifentry* pushif(Tstatement* ifstatement, Tstatement* nextbranch, bool taken, Tstatement* endif);
    Tmoduleentry* pushmodule(const std::string& name);
    Tphaseentry* pushphase(int32_t savedaddress, int32_t phaseaddress);
    // Takes out an OUTPUT entry of exactly the same file name first.
    Toutputentry* pushoutput(const std::string& filename, Toutputmode mode, Tfiledropbox* dropbox);
    Tmapentry* pushmap(int32_t start);

    // The innermost entry of a class; null when none.
    Tloopentry* findloop() const;
    Trepeaterentry* findrepeater() const;
    Twhileentry* findwhile() const;
    Tifentry* findif() const;
    Toutputentry* findoutput() const;
    Tmapentry* findmap() const;
    Tphaseentry* findphase() const;

    bool popphase(int32_t& savedaddress, int32_t& phaseaddress);
    bool popmap();
    // Empty name: the innermost module. Else the lowest module of that name
    // together with every module entry above it.
    bool popmodule(const std::string& name);
    // Takes the entry out (nothing happens for one of another list).
    void removeentry(Tstructureentry* entry);
    // Takes out every entry of a kind that stands above the floor entry.
    void removeabove(Tstructurekind kind, const Tstructureentry* floor);
    void removedefinitions();
    // Makes the list hold the arguments of a parameterised DEFINE, as a
    // reset without keeping and a definition a parameter would (false when
    // one cannot be pushed); a list holding just those names, the last
    // call's, only takes the new replacements.
    bool setarguments(const std::vector<std::string>& parameters, const std::vector<std::string>& arguments);
    // Makes the definitions of the list these names with these replacements,
    // as removing every definition and pushing one a name would (false when
    // one cannot be pushed); a list holding just those names, the last
    // call's, only takes the new replacements.
    bool setdefinitions(const std::vector<std::string>& names, const std::vector<std::string>& replacements);
    Tmacroentry* closemacro(Tstatement* end);
    Tstructentry* closestruct(Tstatement* end);

    // parametercount below 0 accepts any count.
    // known, when given, is set when the name has been a DEFINE's (one
    // undefined since too) and definitionnames() has not grown since.
    // Most words a text names (mnemonics, registers, labels) have the shape
    // of no DEFINE's name: they are turned away here, without a call.
    Tdefinitionentry* finddefinition(std::string_view name, int32_t parametercount, bool* known = nullptr) const
    {
        return definitionshapes_.may(name) ? lookupdefinition(name, parametercount, known) : nullptr;
    }
    // Grows whenever a DEFINE takes a name the list does not know, and when
    // the list is reset without keeping.
    uint64_t definitionnames() const { return definitionnames_; }
    // A number no other list of the program run has had.
    uint64_t identity() const { return identity_; }
    // Takes a name a DEFINE is yet to give as one whose definitions went
    // (finddefinition finds none and tells it known), so that the DEFINE
    // adds no new name when it comes. Names are taken while the list keeps
    // fewer than maxemptydefinitionnames without a definition.
    void foreseedefinitionname(std::string_view name);
    // The journal of the DEFINEs: with it on, every change to them (a
    // definition pushed, taken out, or given another replacement or other
    // parameters in place) is counted from the last reset. A recording list
    // keeps each change; a replaying one compares each change with the one
    // recorded at the same count. While every change since the reset was
    // the recorded one (definitionsinstep), the list finds for every name
    // what the recording list found after as many changes: both started
    // from the same reset and changed alike. Recording starts anew.
    enum Tjournalmode : uint8_t { jm_off, jm_record, jm_replay };
    void setjournal(Tjournalmode mode);
    uint32_t definitionchanges() const { return changes_; }
    bool definitionsinstep() const { return instep_; }
    // To be called when a definition's replacement or parameters were
    // changed in place.
    void definitionedited(const Tdefinitionentry* entry)
    {
        if (journalmode_ != jm_off)
            journaledit(entry);
    }
    Tmacroentry* findmacro(const std::string& name, int32_t argumentcount) const;
    // Whether any macro has that name, whatever its arguments.
    bool namesmacro(std::string_view name) const { return macros_.contains(name); }
    Tmacroentry* findmacrooverlap(const std::string& name, const Tacceptedcounts& counts, int32_t greedy) const;
    Tstructentry* findstruct(std::string_view name) const;
    // False when no macro and no structure has that name: a test on its
    // first and last characters and its length, so that the words of most
    // statements (mnemonics) are turned away without a look-up. True may
    // still mean none (a name that went, or one of the same shape).
    bool maynamecall(std::string_view name) const { return callnames_.may(name); }
    // The innermost complete definition whose body holds the statement.
    Tcommonmacroentry* findrecording(const Tstatementindex& statements, const Tstatement* statement) const;
    // The same for the statement at that index (-1: none).
    Tcommonmacroentry* findrecordingat(const Tstatementindex& statements, int32_t at) const;
    // To be called when the start or end statement of a macro or structure
    // entry is set other than by closemacro/closestruct: findrecording keeps
    // the bodies sorted until the entries change.
    void recordingschanged() { ++recordingsversion_; }
    // The same when the entry just got its end statement: a body completed
    // above every other complete one is added to the sorted bodies rather
    // than making findrecording sort them all again (a long source defines
    // thousands of structures, one after the other).
    void recordingcompleted(Tcommonmacroentry* entry);
    // The complete entries of a kind (macro or structure) whose end
    // statement that is, the outermost first.
    std::vector<Tcommonmacroentry*> findending(Tstructurekind kind, const Tstatement* end) const;

    // True when the product of all loop counters and the new count stays
    // below 65536, or when no loop is open.
    bool checkloopsteps(int32_t newcount) const;
    // The innermost loop's id (-1 when none) and all counters, innermost first.
    void getloopcounters(int32_t& loopid, std::vector<int32_t>& counters) const;
    // The counter of loop n (1 = innermost) when its kind is in the set; else 0.
    int32_t getloopcounter(int32_t n, const Tdirectiveset& kinds) const;
    // How many loops (REPEAT, WHILE and line repeaters) are open: no loop n
    // past it.
    int32_t openloops() const { return classcount_[sk_repeater] + classcount_[sk_while]; }
    // The innermost module's name, empty outside any; valid until the module ends.
    std::string_view modulename() const;
    // A macro or structure without start or end statement, or a REPEAT loop
    // still open (WHILE loops do not count).
    bool checkincomplete(bool& opendefinition, bool& openloop) const;

private:
    // Entries of one kind by name, each name's entries in the order they were
    // pushed: a lookup walks only the entries of its own name, newest first.
    // Transparent: a name is looked up as a view into the statement text.
    struct Tfoldhash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const;
    };
    struct Tfoldequal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // DEFINEs are keyed with ASCII case folded, so one bucket holds both
    // the exact and the case-ignoring definitions a name can match.
    template <class T>
    using Tfoldedindex = std::unordered_map<std::string, std::vector<T*>, Tfoldhash, Tfoldequal>;
    template <class T>
    using Tnameindex = std::unordered_map<std::string, std::vector<T*>, Ttexthash, std::equal_to<>>;
    template <class T>
    T* add(std::unique_ptr<T> entry);
    // Gives the innermost entry of the kind (macro or structure) still
    // without an end that end; null when there is none.
    Tcommonmacroentry* closerecording(Tstructurekind kind, Tstatement* end);
    // Adds the entry to its kind's index (present) or takes it out.
    void indexentry(Tstructureentry* entry, bool present);
    // The innermost loop (WHILE or REPEAT) below an entry of either kind,
    // from the two kinds' own orders; null when none.
    static Tloopentry* nextloopbelow(const Tstructureentry* repeater, const Tstructureentry* whileentry);
    // finddefinition for a name of a DEFINE's shape.
    Tdefinitionentry* lookupdefinition(std::string_view name, int32_t parametercount, bool* known) const;
    template <class T>
    T* findinnermost(Tstructurekind kind) const;
    // When the entries from first on are plain definitions of just these
    // names, in order, they take these replacements (true); else nothing
    // changes.
    bool replacedefinitions(size_t first, const std::vector<std::string>& names,
                            const std::vector<std::string>& replacements);
    // Pushes a definition a name, in order (false when one cannot be pushed).
    bool pushdefinitions(const std::vector<std::string>& names, const std::vector<std::string>& replacements);
    void erase(Tstructureentry* entry);
    // The complete entries by end statement (findending), each under the
    // end it had when it was completed.
    void indexending(Tcommonmacroentry* entry, bool present);
    // Counts a change to a definition (kind '+' pushed, '-' taken out, '='
    // edited) at its place among the definitions of its name, and records
    // or compares it.
    void journal(char kind, const Tdefinitionentry* entry, size_t place);
    void journaledit(const Tdefinitionentry* entry);

    // The entries, owned: the top of the list and of each kind, each entry
    // linked to the one below it. (A macro's parameters get a list of their
    // own at its first call: the list is kept small.)
    Tstructureentry* top_ = nullptr;
    Tstructureentry* kindtop_[sk_count] = {};
    int32_t count_ = 0;
    int32_t predefinedcount_ = 0;
    uint64_t pushes_ = 0; // the order the next entry gets
    using Tendings = std::unordered_map<const Tstatement*, std::vector<Tcommonmacroentry*>>;
    std::unique_ptr<Tendings> endings_; // made at the first complete entry
    Tjournalmode journalmode_ = jm_off;
    uint32_t changes_ = 0;
    bool instep_ = false;
    std::string journalpool_;            // the recorded changes, one after the other
    std::vector<size_t> journalends_;    // where each recorded change ends in journalpool_
    std::string journalchange_;          // the change being compared
    Tfoldedindex<Tdefinitionentry> definitions_;
    uint64_t definitionnames_ = 0;
    uint64_t identity_ = nextidentity();
    static uint64_t nextidentity();
    size_t emptynames_ = 0; // names in definitions_ without a definition
    Tnameindex<Tmacroentry> macros_;
    Tnameindex<Tstructentry> structs_;
    // The bodies of the complete macro and structure entries by their first
    // statement, for findrecording; rebuilt when the entries or the
    // statements' indices change.
    struct Tbodyspan {
        int32_t first;
        int32_t last;
        uint64_t order; // the entry's order: the higher, the more inner
        int32_t reach;  // the highest last of this and every earlier span
        Tcommonmacroentry* entry;
    };
    void rebuildbodies(const Tstatementindex& statements) const;
    void addcompleted(const Tstatementindex& statements) const;
    uint64_t recordingsversion_ = 0;
    mutable std::vector<Tbodyspan> bodies_;
    // Entries completed above every body since the bodies were sorted, in
    // the order they were completed.
    mutable std::vector<Tcommonmacroentry*> completed_;
    mutable size_t lastafter_ = 0; // findrecording's last place in bodies_
    // The run of statements between two bodies that findrecording last
    // found in none, and the run of one body, shared with no other, that it
    // last found in that body (empty: none known); good while bodies_ stays
    // as it is.
    mutable int32_t gapfirst_ = 0;
    mutable int32_t gaplast_ = -1;
    mutable int32_t heldfirst_ = 0;
    mutable int32_t heldlast_ = -1;
    mutable Tcommonmacroentry* heldby_ = nullptr;
    mutable uint64_t bodiesversion_ = ~uint64_t{0};
    mutable uint64_t bodieslayout_ = 0;
    mutable const Tstatementindex* bodiesindex_ = nullptr;
    int32_t classcount_[sk_count] = {};
    int32_t instancecounter_ = 0;
    // The shapes of the macro and structure names (as written) and of the
    // DEFINE names (letter case folded); set when a name comes, forgotten
    // only when the list is reset without keeping.
    Tnameshapes callnames_{false};
    Tnameshapes definitionshapes_{true};
};

// Expands the DEFINEs of a statement text in place; changed tells whether
// anything was replaced. macro is the running macro expansion, if any. False
// when the expansion nests too deep, grows too long or takes too many steps;
// the text is then unchanged.
// knownname, when given, is set when the text names anything the list's
// DEFINEs or the running macro's parameters have been called (see
// finddefinition) or holds "@".
bool expandtext(Tstructurelist& list, std::string& text, bool& changed, Tmacroentry* macro,
                bool* knownname = nullptr);
