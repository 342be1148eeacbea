// The source-level assembler: Tz80listassembler takes the host's rows through
// line events, cuts them into a statement list, runs up to three passes over
// it (pass 0 collects labels, most errors are reported in pass 2), and writes
// address, lengths, T-states, command text and bytes back into every row. It
// owns the pass driver, the label bookkeeping between passes, the routing of
// bytes into loops, instances and OUTPUT files, the messages, the directive
// dispatch and the data, origin and symbol directives.
#pragma once

#include "assembler/asmerrors.h"
#include "assembler/directives.h"
#include "assembler/progresspacing.h"
#include "assembler/statementlist.h"
#include "assembler/z80assembler.h"

#include <bitset>
#include <unordered_map>
#include <unordered_set>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tcommonmacroentry;
class Tmacroentry;
class Tstructentry;
class Tloopentry;
class Toutputentry;
class TFileItem;
class TMemoryStream;
class Tfiledropbox;
class TLabelList;
class Tlabelentry;
class Toperatorlist;
class Ttoken;
class TProgress;
enum Ttokenkind : uint8_t;

// Passes in which a message is due, one bit per pass.
using Tpassset = std::bitset<8>;
inline const Tpassset firstpass(1); // pass 0, where labels are collected
inline const Tpassset lastpass(4);  // pass 2, where most errors are told

// How a statement takes part in a pass.
enum Tcontextmode : uint8_t {
    cm_normal,  // its bytes are its own
    cm_collect, // in the body of a running macro or structure instance: its bytes go to the instance
    cm_drop,    // in a definition being read (or after a MACRO without end): its bytes go nowhere and
                // its errors are not told
};

// The bytes one pass may generate in all.
constexpr size_t maxrunbytes = 16u * 1024 * 1024;
// What an expansion or loop may collect before it is stopped.
constexpr size_t maxcollectedbytes = 16u * 1024u * 1024u;
// The statements one pass may take, repeated ones counted each time: far
// beyond any real source (a 64K table made in a loop takes a few hundred
// thousand), a few seconds of work.
constexpr int64_t maxpasssteps = int64_t(1) << 24;
// The DEFINE replacement text one pass may look at: each expansion is
// bounded on its own, but a loop can grow a kept ASSIGN text to that bound
// and expand it at every turn, seconds of work for a few lines. A real
// source looks at a few dozen characters a statement; a pass may take this
// much and a generous share for each statement it assembles.
constexpr int64_t maxpassexpansion = int64_t(4) << 20;
constexpr int64_t expansionperstatement = 1024;

// The name of the ROM labels file.
inline constexpr const char* romlabelsfilename = "ZX-Spectrum ROM labels.asm";
// Where the program finds it: beside its executable, else in the installed
// data folder; empty when neither holds it.
std::string findromlabelsfile();
// Assembles a ROM labels file into the label table. A missing file is no
// error; an error inside it is shown once and does not stop the caller.
void loadromlabels(TLabelList* labels, const std::string& filename);

// How the disassembler names the numbers it meets (Tz80listassembler::labelmode).
enum Tlabelmode : uint8_t {
    lm_makelabels = 0, // known labels, and new ones made for jump and call targets
    lm_numbered = 1,   // "<value>" for targets, with their labels made
    lm_knownlabels = 2, // known labels only; a relative target without one as an offset from "$"
    // Rows that go where their address is not known yet (the bytes of a row
    // edited, a binary inserted): a relative target always as an offset
    // from "$", so that it gives its bytes back wherever the row stands;
    // absolute targets by known labels, as lm_knownlabels.
    lm_placeless = 3,
};

// How a data directive makes its elements.
struct Tdataform {
    enum Tterminator : uint8_t { none, zero, lastbit } terminator = none; // after a string
    bool offset = false;     // the first value is added to every byte
    uint8_t elementsize = 1; // bytes per element: 1, 2, 3 or 4
    // The form a data row's flags give.
    static Tdataform ofdirective(uint16_t flags);
};

// The gap from an address up to the next multiple of the alignment.
int32_t alignmentgap(int32_t address, int32_t alignment);

class Tz80listassembler : public Tz80assembler {
public:
    Tz80listassembler(TLabelList* labels, bool hexmode, int32_t startaddress, Tfiledropbox* dropbox);
    ~Tz80listassembler() override;

    int32_t blockstart = -1;
    bool blockediting = false;
    bool errorreported = false;
    std::function<void(Tz80listassembler& sender, const std::string& text)> OnMessage;
    Tlinecountevent OnLineCount;
    Tgetlineevent OnGetLine;
    Tputlineevent OnPutLine;
    Tputlabelevent OnPutLabel;
    bool strictlabels = true;
    uint8_t labelmode = 0;
    Tcommonmacroentry* recordingentry = nullptr;
    std::string majorlabel;
    bool endreached = false;
    Tstatementlist* statements = nullptr;
    int32_t definitiondepth = 0;
    Tfiledropbox* dropbox;
    bool escapesenabled = true;
    // Where the run shows its progress and learns of a stop request, as the
    // file readers take it; none: nothing is shown and nothing stops the run.
    // The display is set as the run moves on, and at least every
    // Tprogresspacer::interval of work, inside loops and macros too.
    TProgress* progress = nullptr;
    // The clock that interval is measured by (microseconds); none: the
    // steady clock. A test sets one that counts the looks instead.
    Tprogresspacer::Tclock progressclock = nullptr;
    // A pass that takes more statements than this stops the run with a message.
    int64_t steplimit = maxpasssteps;
    // So does one that looks at more DEFINE replacement text than
    // expansionlimit characters and expansionshare more for each statement
    // it took.
    int64_t expansionlimit = maxpassexpansion;
    int64_t expansionshare = expansionperstatement;
    // The bytes a pass may generate outside loops and instances, and those
    // one loop or instance may collect: past them the statement fails (the
    // fuzz target sets them low, as it sets the bounds above).
    size_t passbytelimit = maxrunbytes;
    size_t collectlimit = maxcollectedbytes;
    // Whether a pass takes over the bytes an earlier one made where nothing
    // they depend on has changed (an editor assembles the same source again
    // and again), and skips the DEFINE scan of a text known to name none;
    // off, every statement is assembled and scanned in every pass, with the
    // same results.
    bool reusebytes = true;
    // With reusebytes: the takeover extends to statements of the source
    // whose text a DEFINE changed, in a pass where it reads as it read in
    // pass 0 (their expansion is made in every pass, the assembly of it
    // only while what it reads changes). Off, such statements are made in
    // every pass, with the same results.
    bool reuseexpanded = true;
    // With reusebytes: a relative jump to a label (JR or DJNZ and the
    // label's name alone) takes over its bytes where it and its target moved
    // by the same distance since they were made (a structure instance, which
    // makes its bytes from pass 1 on, moves both), as the offset they encode
    // is the same. Off, such jumps are made again wherever they moved.
    bool reuseshifted = true;
    // With reusebytes: at its first DEFINE a run takes the names all DEFINEs
    // of the source give as known (read from the statements), so that a
    // text found to name no DEFINE keeps that verdict past the DEFINEs that
    // follow it instead of being scanned again in the next pass. Off, each
    // new name makes every text be scanned again, with the same results.
    bool reuseforeseen = true;
    // With reusebytes: a text of the source that a DEFINE changed in pass 0
    // takes the expansion pass 0 made of it, without a scan, where the DEFINEs
    // changed alike since the pass began (Tstructurelist::setjournal) and as
    // often as before the text in pass 0. Off, such texts are expanded in
    // every pass, with the same results.
    bool reuseexpansions = true;
    // With reusebytes: a text of a macro's body found to name no DEFINE and
    // no parameter of the macro, past or present, is not scanned again in
    // the calls after while neither takes a new name. Off, such texts are
    // scanned in every call, with the same results.
    bool reusebodies = true;
    // How many statements the last run took over from an earlier pass.
    size_t takenover() const { return takenover_; }
    // How many statement texts the last run scanned for DEFINEs.
    size_t definescans() const { return definescans_; }
    // How many warnings the last run told (they leave its result alone).
    size_t warningcount() const { return warnings_; }
    // Every shortcut of a run on or off at once: the takeovers above and the
    // calculator's quick way. A run without any gives the same rows, bytes,
    // messages and labels, only slower; the checks compare both ways, so a
    // new shortcut is switched here too.
    void setshortcuts(bool on);

    // A run over the host's rows; false when a line event is missing or the
    // run reported an error.
    bool assemble(bool blockediting, int32_t& firsterrorline, const std::string& romlabelsfile);
    // Whether the user stopped the last run (while the rows were read, in a
    // pass, or while the results were written back). A run that ended
    // otherwise (an error, a pass over its step limit) was not stopped.
    bool stopped() const { return stopping_; }
    // The pass driver over a list the caller built.
    bool runpasses(Tstatementlist* statements, bool blockediting, int32_t& firsterrorline);
    // Work a directive did that its statement's text does not show (a file
    // it read), in the pacer's units.
    void addprogresswork(int64_t units) { progresswork_ += units; }
    void reportmessage(const std::string& text, Tpassset passes);
    // A warning of the last pass: told with its messages, failing nothing.
    void reportwarning(const std::string& text);
    Tcontextmode contextmode(const Tcommonmacroentry* entry) const;

    // Event handlers.
    uint8_t getlabelvalue(Tz80assembler& sender, TLabelList* labels, Ttoken& token, bool& resolved);
    // The calculator's quick way to the same values, once the passes have
    // set the handler above.
    bool quicklabels() const override { return quicklabels_; }
    bool quicklabelvalue(const std::string& name, int64_t& value) override;
    void namelabel(Tz80assembler& sender, TLabelList* labels, uint8_t kind, int32_t instructionaddress,
                   int32_t value, std::string& text);
    void marktarget(Tz80assembler& sender, TLabelList* labels, Tmarkkind kind, int32_t& address);
    uint8_t unescapestring(Tz80assembler& sender, std::string& text, char delimiter);
    // Runs the statement as a directive: the row of its id in the directive
    // table names the handler; ae_nodirective when it is none.
    Tasmerror executedirective(const std::string& statement, const std::string& keyword, uint8_t& directiveid,
                               const std::string& label, const std::string& operands);

    // Shared evaluation routines of the directives.
    // An expression that must give one value: its token, or the error.
    Tasmerror evaluatesingle(const std::string& expression, const Ttoken*& token);
    // A word that is an address of the given kind (OnMarkTarget learns of it).
    Tasmerror evaluateaddress(const std::string& expression, int32_t& value, Tmarkkind kind);
    Tasmerror evaluatedword(const std::string& expression, int32_t& value);
    Tasmerror evaluateinteger(const std::string& text, int32_t& value);
    // The calculator's tokens as data elements of the form, appended to
    // data; at most maximumcount of them (-1: any number).
    Tasmerror encodedata(std::string& data, const Tdataform& form, int32_t maximumcount);
    // A data directive's operand text into codebytes.
    Tasmerror encodedatatext(const std::string& text, const Tdataform& form, int32_t maximumcount);

    // The handlers of the directive table (directives.h), grouped by file.
    // Data, origin and symbol directives (datadirectives.cpp).
    Tasmerror doorg(const Tdirectivecall& call);
    Tasmerror doequ(const Tdirectivecall& call);
    Tasmerror dovar(const Tdirectivecall& call);
    Tasmerror dodata(const Tdirectivecall& call);
    Tasmerror doblock(const Tdirectivecall& call);
    Tasmerror doassert(const Tdirectivecall& call);
    Tasmerror doalign(const Tdirectivecall& call);
    Tasmerror dodisplay(const Tdirectivecall& call);
    Tasmerror dodisplayclear(const Tdirectivecall& call);
    Tasmerror doinclude(const Tdirectivecall& call);
    // DEFPAGE, PAGE and CODE.
    Tasmerror dounsupported(const Tdirectivecall&) { return ae_notsupported; }
    // LENGTH outside a STRUCT body is no directive.
    Tasmerror nodirective(const Tdirectivecall&) { return ae_nodirective; }

    // Reads the file an INCLUDE operand names (dropbox or disk; a relative
    // disk name is taken in folder); 0 and the bytes, else an error code.
    Tasmerror openincludefile(const std::string& operands, const std::string& folder, std::string& content,
                              std::string& resolvedname);
    // The folder of the main source file ("" when it has none).
    std::string sourcefolder() const;

    bool runninginstance(int32_t& id) const override;

    // Macros and structures (macrodirectives.cpp).
    Tasmerror domacro(const Tdirectivecall& call);
    Tasmerror doendmacro(const Tdirectivecall& call);
    Tasmerror dostruct(const Tdirectivecall& call);
    Tasmerror doendstruct(const Tdirectivecall& call);
    Tasmerror dorotate(const Tdirectivecall& call);
    // A statement without a directive: a macro call, else a structure call,
    // else ae_nodirective (an instruction, most likely).
    Tasmerror callmacroorstruct(const Tdirectivecall& call);
    Tasmerror callmacro(const Tdirectivecall& call);
    Tasmerror callstruct(const Tdirectivecall& call);
    Tasmerror parsestructheader(const std::string& text, int32_t& offset, int32_t& alignment);
    // The field handlers of a STRUCT body.
    Tasmerror datafield(const Tdirectivecall& call);
    Tasmerror blockfield(const Tdirectivecall& call);
    Tasmerror alignfield(const Tdirectivecall& call);
    Tasmerror lengthfield(const Tdirectivecall& call);
    // A statement without a directive in a STRUCT body: a field of its label alone.
    Tasmerror namefield(const Tdirectivecall& call);
    std::string alignmentfill(Tstructentry& entry);
    // The structure a field belongs to and its integer operand, within low..high.
    Tasmerror fieldvalue(const std::string& text, int32_t low, int32_t high, Tstructentry*& entry, int32_t& value);
    Tasmerror definefield(Tstructentry& entry, const std::string& label, int32_t datalength);

    // Conditional and repeated assembly (conditionaldirectives.cpp).
    using Ttest = Tasmerror (Tz80listassembler::*)(const std::string& text, bool& condition);
    Tasmerror doif(const Tdirectivecall& call);
    Tasmerror doelse(const Tdirectivecall& call);
    Tasmerror doendif(const Tdirectivecall& call);
    Tasmerror dowhile(const Tdirectivecall& call);
    Tasmerror doendwhile(const Tdirectivecall& call);
    Tasmerror dorepeat(const Tdirectivecall& call);
    Tasmerror doendrepeat(const Tdirectivecall& call);
    Tasmerror dobreak(const Tdirectivecall& call);
    Tasmerror evaluatestring(const std::string& text, std::string& value, bool rawallowed);
    Tasmerror testvalue(const std::string& text, bool& condition);
    Tasmerror testdefined(const std::string& text, bool& condition);
    Tasmerror testnotdefined(const std::string& text, bool& condition);
    Tasmerror testblank(const std::string& text, bool& condition);
    Tasmerror testnotblank(const std::string& text, bool& condition);
    Tasmerror testdifferent(const std::string& text, bool& condition);
    Tasmerror testdifferenti(const std::string& text, bool& condition);
    Tasmerror testidentical(const std::string& text, bool& condition);
    Tasmerror testidenticali(const std::string& text, bool& condition);
    Tasmerror testmacroargument(const std::string& text, Ttokenkind kind, bool& condition);
    Tasmerror testnumeric(const std::string& text, bool& condition);
    Tasmerror testnotnumeric(const std::string& text, bool& condition);
    Tasmerror teststring(const std::string& text, bool& condition);
    Tasmerror testnotstring(const std::string& text, bool& condition);
    Tasmerror testexists(const std::string& text, bool& condition);
    Tasmerror testnotexists(const std::string& text, bool& condition);
    // The test of an IF or ELSEIF id; none for others.
    static Ttest testofdirective(uint8_t id);

    // Modules, phases, maps and DEFINEs (moduledirectives.cpp).
    Tasmerror domodule(const Tdirectivecall& call);
    Tasmerror doendmodule(const Tdirectivecall& call);
    Tasmerror doexport(const Tdirectivecall& call);
    Tasmerror dophase(const Tdirectivecall& call);
    Tasmerror dodephase(const Tdirectivecall& call);
    Tasmerror domap(const Tdirectivecall& call);
    Tasmerror doendmap(const Tdirectivecall& call);
    Tasmerror dofield(const Tdirectivecall& call);
    Tasmerror domapalign(const Tdirectivecall& call);
    Tasmerror readdefinition(const std::string& text, bool expand, std::string& rest, std::string& name,
                             std::string& parameters, int& n, Tdefinitionentry*& existing);
    Tasmerror dodefine(const Tdirectivecall& call);
    Tasmerror doundefine(const Tdirectivecall& call);
    Tasmerror doblockstart(const Tdirectivecall& call);

    // File directives (filedirectives.cpp).
    void evaluatefilename(std::string& name);
    // Null without a dropbox or when the file is not there. A disk file comes
    // back in owned (the caller's); a dropbox entry stays the dropbox's.
    const TMemoryStream* openfileitem(const std::string& name, bool mustexist, std::unique_ptr<TFileItem>& owned);
    Tasmerror doincbin(const Tdirectivecall& call);
    Tasmerror dofpos(const Tdirectivecall& call);
    Tasmerror dooutput(const Tdirectivecall& call);
    Tasmerror doexecute(const Tdirectivecall& call);
    Tasmerror dosize(const Tdirectivecall& call);
    Tasmerror doend(const Tdirectivecall& call);
    // The files EXECUTE named in pass 2, handed to OnExecute after a
    // successful run once the OUTPUT files are saved.
    std::vector<std::string> executequeue;

private:
    Tasmerror setsymbol(const std::string& text, const std::string& label);
    Tasmerror setorigin(const std::string& text);
    Tasmerror openbranch(bool condition);
    // A macro or structure instance: its state made fresh, its body entered,
    // and its return to the call with the bytes it collected.
    void startinstance(Tcommonmacroentry& entry, bool keepdefinitions = false);
    Tasmerror runinstance(Tcommonmacroentry& entry, Tstatement* caller);
    Tasmerror endinstance(Tcommonmacroentry& entry);
    Tasmerror endloop(Tloopentry* entry, Tasmerror error);
    // The output file's position (FPOS) or size (SIZE) set from the operand.
    Tasmerror setoutput(const std::string& text, bool (Toutputentry::*set)(int64_t));
    bool mayexpand(const std::string& text) const;
    // Whether any DEFINE but _TAMSEL, macro or structure is known, or a body is recorded.
    bool expansionsdefined() const;
    // Whether a text names _TAMSEL or holds "@".
    static bool textmayexpand(std::string_view text);
    // Statements (by index) whose text a scan outside any macro found to
    // name no DEFINE, past or present: later scans of it are skipped until a
    // DEFINE takes a new name (Tstructurelist::definitionnames) or the
    // statement list changes.
    // Verdicts hold for the DEFINE names and the list's layout they were
    // found with: verdictshold tells whether both stayed, and when not
    // takes the new ones (the caller drops its verdicts).
    struct Tverdictstamp {
        uint64_t names = 0;
        uint64_t layout = 0;
    };
    bool verdictshold(Tverdictstamp& stamp) const;
    std::vector<uint64_t> unexpandable_;
    Tverdictstamp unexpandablestamp_;
    bool knownunexpandable(int32_t index);
    // The same for statements of macro bodies, by index: the parameters'
    // list (Tstructurelist::identity, 0 for none) and its definitionnames()
    // when a scan in a call of the macro found the text to name none of
    // them and no DEFINE. Dropped as unexpandable_ is.
    struct Tbodyverdict {
        uint64_t parameters;
        uint64_t names;
    };
    std::unordered_map<int32_t, Tbodyverdict> bodyverdicts_;
    Tverdictstamp bodystamp_;
    static Tbodyverdict bodyverdict(const Tmacroentry& macro);
    bool knownbodyunexpandable(int32_t index, const Tmacroentry& macro);
    // The names the DEFINEs of the statement list give, taken as known
    // (Tstructurelist::foreseedefinitionname) once a run (namesforeseen_).
    void foreseedefinitionnames();
    bool namesforeseen_ = false;
    size_t definescans_ = 0;
    void noteunexpandable(int32_t index);
    // The texts that pass 0 made of statements of the source a DEFINE
    // changed (reuseexpanded), by statement index, in the order pass 0 met
    // them: a later pass takes such a statement for one of the source
    // itself only when its expansion reads the same again.
    // With the expansion, the DEFINE changes pass 0 had made when it
    // scanned the text (nochanges: none to compare with) and the characters
    // the scan counted (expandedcharacters).
    struct Texpandedtext {
        int32_t index;
        uint32_t offset; // the text ends where the next one starts
        uint32_t changes;
        uint32_t characters;
    };
    static constexpr uint32_t nochanges = UINT32_MAX;
    mutable size_t expandedcursor_ = 0; // where findexpandedtext last stopped (seekindex)
    const Texpandedtext* findexpandedtext(int32_t index) const;
    std::string_view expandedtextof(const Texpandedtext* found) const
    {
        const size_t end = found + 1 != expandedtexts_.data() + expandedtexts_.size() ? found[1].offset
                                                                                      : expandedpool_.size();
        return std::string_view(expandedpool_).substr(found->offset, end - found->offset);
    }
    std::vector<Texpandedtext> expandedtexts_;
    std::string expandedpool_;
    bool expandedusable_ = false;   // every statement met once, in order, with a list that kept its layout
    uint64_t expandedlayout_ = 0;
    // Whether a statement may call a macro or a structure: one is defined
    // and the text starts with its name, or with no name at all.
    bool maycalldefinition(std::string_view text) const;
    void marklabeldefined(int32_t index);
    // The table entry of a statement's (qualified) label, -1 when none.
    int32_t labelentryindex(const Tstatement& statement, const std::string& label) const;
    void setlabel(Tlabelentry& entry, int32_t value, bool passflag);
    // The passes under a display the caller opened (assemble, which reads
    // the rows under it first): true when they went through without an
    // error or a stop; the OUTPUT files are not saved yet (saveoutputs).
    bool passes(Tstatementlist* statements, bool blockediting, int32_t& firsterrorline, Tprogresspacer& pacer);
    void runpass(int32_t& firsterrorline, int64_t& progressposition, Tprogresspacer& pacer);
    // After passes that went through: the OUTPUT files saved, then the
    // programs EXECUTE named started; false when a file was not saved.
    bool saveoutputs();
    int64_t progresswork_ = 0;
    // The display of the passes under way, for work inside one statement
    // (a row of thousands of values): statementwork tells it, and is true
    // once the user stopped the run, which then ends after the statement,
    // its result dropped (stopping_).
    Tprogresspacer* pacer_ = nullptr;
    // Set once the user stopped the run, wherever it was; the one record of
    // that (stopmessage_ then says so, but is not read for it).
    bool stopping_ = false;
    bool statementwork(int64_t units);
    // What the steps of one statement share.
    struct Tstep {
        // The texts live in the assembler between statements, so that
        // their room is not asked for anew at each.
        Tstep(Tstatement& s, std::string_view normalized, std::string& writtentext, std::string& expandedtext,
              std::string& label)
            : s(s), normalized(normalized), writtentext(writtentext), expandedtext(expandedtext), label(label)
        {
            label.clear();
        }
        Tstatement& s;
        int32_t index = -1;              // s's in the list (the list's current one)
        std::string_view normalized;     // the statement as written, normalised (a view of its text)
        std::string_view text = normalized; // as assembled: expandedtext where DEFINEs changed it
        // The text as assembled, as a string: a statement whose bytes are
        // taken over never needs one, so the written text is copied only
        // when asked for.
        const std::string& textstring()
        {
            if (expanded)
                return expandedtext;
            writtentext.assign(normalized);
            return writtentext;
        }
        void setexpanded()
        {
            expanded = true;
            text = expandedtext;
        }
        std::string& writtentext;
        std::string& expandedtext;
        std::string& label;                    // qualified; empty when none or invalid
        Tcontextmode mode = cm_normal;
        bool expansions = false;               // a DEFINE, macro or structure is known
        bool plain = false;                    // a statement of the source itself: may take bytes over
        bool takeover = false;                 // passes 1 and 2 take over the bytes of pass 0
        bool constant = false;                 // a constant instruction's kept bytes were taken
        Tasmerror error = ae_ok;
        int32_t mnemonicid = 0;                // the instruction's, 0 for a directive
        uint32_t marksbefore = 0;              // jump and call targets marked before it
        mutable int8_t maycall = -1;           // stepmaycall's answer, -1 until asked
        // The DEFINE changes of the pass when a scan changed the text (see
        // Texpandedtext), and the characters it counted.
        uint32_t scanchanges = nochanges;
        uint32_t scancharacters = 0;
        bool isexpanded() const { return expanded; }

    private:
        bool expanded = false;
    };
    void assembleone(Tstatement& statement, std::string_view text, int32_t& firsterrorline);
    void noteexpandedtext(const Tstep& step);
    bool sameexpandedtext(const Tstep& step) const;
    // The expansion pass 0 made of the step's text, when the DEFINEs are as
    // they were then (reuseexpansions).
    bool takeexpansion(Tstep& step);
    // The steps: the label gets its value; DEFINEs are expanded; the bytes
    // are taken over or made; the run's byte limit is kept; the statement
    // keeps its result (false: a relative jump was replaced and the passes
    // start over); what later passes may take over is noted; the bytes go
    // to the file, the instance or the loop (true: a loop is open); the
    // address moves past them.
    void bindlabel(Tstep& step, int32_t& firsterrorline);
    void expandstatement(Tstep& step);
    void reuseorencode(Tstep& step);
    void limitrunbytes(Tstep& step);
    bool keepresult(Tstep& step, int32_t& firsterrorline);
    void replacerelativejump(Tstatement& statement, int32_t mnemonicid);
    void notereuse(const Tstep& step);
    // Whether the step is a relative jump whose earlier bytes still hold
    // where the jump and its target moved alike (reuseshifted); if so, the
    // target it reaches now is kept as the one its bytes encode.
    bool shiftedjump(Tstep& step);
    bool routebytes(Tstep& step, int32_t& firsterrorline);
    void advance(const Tstep& step, size_t bytecount, bool inloop);
    // The macro whose expansion is running at the statement, else null.
    Tmacroentry* runningmacro() const;
    void markerror(int32_t& firsterrorline, int32_t line);

    bool restartrequest_ = false;
    std::string writtentext_, expandedtext_, label_; // a statement's, while it is assembled (Tstep)
    bool quicklabels_ = false;
    // A label's value by name from the table, noting what the takeover of
    // bytes in later passes must know; the unknown name is kept for the
    // message only when told.
    uint8_t findlabelvalue(TLabelList* table, const std::string& name, int64_t& value, bool& resolved,
                           bool keepunknown);
    size_t takenover_ = 0;
    // The bytes, T-states and mnemonic of every constant instruction text
    // (Tstatement::constanttext) assembled in this run.
    struct Tconstantinstruction {
        std::string bytes;
        Ttstatepair tstates;
        int32_t mnemonicid = 0;
    };
    Ttextmap<Tconstantinstruction> constantinstructions_;
    // Texts that DEFINEs or macro parameters made are not bounded by the
    // statements of the source (a loop can make a new one each time): the
    // table keeps so many of them, the rest are assembled each time.
    static constexpr size_t maxexpandedconstants = 16384;
    size_t expandedconstants_ = 0;
    // A macro call's parameter names and arguments (kept from call to call,
    // so that a call reuses their strings).
    std::vector<std::string> parameternames_, parametervalues_;
    // Whether the statement may take its bytes from constantinstructions_:
    // its text (as expanded) runs as an instruction here.
    bool constantcontext(const Tstep& step) const;
    // maycalldefinition of the step's text (as assembled), asked once.
    bool stepmaycall(const Tstep& step) const;
    // The text a step hands to the assembler when it asked stepmaycall
    // already, with the answer, for callmacroorstruct; null otherwise.
    const std::string* calltext_ = nullptr;
    bool calltextmaycall_ = false;
    // Why the run stopped before its last pass ended (the user's break, a
    // pass over its step limit); empty while it runs.
    std::string stopmessage_;
    // Pass 1 added no label, changed no value and drew no random number:
    // pass 2 meets the same state at every statement as pass 1 did (a
    // number drawn anew may set a label otherwise than in pass 1).
    bool labelsstable_ = false;
    uint32_t pass1changes_ = 0;
    uint64_t pass1draws_ = 0;
    // Jump and call targets met so far (they are marked in the last pass
    // only).
    uint32_t markcount_ = 0;
    // The one target each statement of the source that pass 1 made (or
    // took over) met, by statement index in the order pass 1 met them: pass
    // 2, taking its bytes over from pass 1, marks that target, as it would
    // making them again. A statement that met more is made again.
    struct Tpass1mark {
        int32_t index;
        int32_t target;
        Tmarkkind kind;
        int32_t label; // the label the target names (namedtarget), -1 none
    };
    std::vector<Tpass1mark> pass1marks_;
    size_t pass1markcursor_ = 0;
    uint64_t pass1marklayout_ = 0;
    const Tpass1mark* findpass1mark(int32_t index);
    // The answer to the question whether relative jumps out of range become
    // absolute ones: asked once per run.
    enum Tjranswer : uint8_t { ja_notasked, ja_replace, ja_keep } jranswer_ = ja_notasked;
    bool rerun_ = false;        // the passes run again after a JR/DJNZ replacement
    bool rerunerror_ = false;   // errors told before the current pass 0
    std::vector<std::string> pending_;             // messages of pass 2, told when it ends
    std::unordered_set<const Tstatement*> toldstatements_; // those that told their error in this pass
    std::unordered_set<const Tstatement*> duplicatelabels_; // rows whose label clashed in the first pass
    std::string unknownlabel_; // the label the statement asked for and no table holds
    // The message text of a statement's error; a missing label is named.
    std::string errortext(Tasmerror code) const;
    std::vector<uint8_t> definedlabels_; // by label index: defined in this pass
    int32_t sourcefileindex_ = -2;       // the source file in the label table's pool
    size_t passbytes_ = 0;               // bytes generated in this pass so far
    int64_t progressstride_ = 1;         // progress positions between two shown
    int64_t nextprogress_ = 0;
    // The labels the statement being assembled read (at most two kept), and
    // whether it read anything else that may differ in the next pass: a
    // label not yet defined, or more labels than are kept.
    int32_t readlabels_[2] = {-1, -1};
    bool readsother_ = false;
    // The last jump or call target marked.
    Tmarkkind lastmarkkind_ = tm_none;
    int32_t lastmarktarget_ = 0;
    // The label that a target names: the one the statement read whose value
    // is the target (a row's label, one of EQU or "=", a ROM label); -1 for
    // a number or an expression whose labels read hold other values.
    // Bytes taken over from an earlier pass read nothing now: the label
    // that pass found stands in takenmarklabel_ while they mark their target.
    int32_t namedtarget(int32_t target) const;
    int32_t takenmarklabel_ = -1;
    // The ROM labels lead the table (assemble loads them first): a jump or
    // call target the source names itself is marked rather than the ROM's.
    int32_t romlabelcount_ = 0;
    // By label index: the label was made by EQU, "=", VAR, ":=" or FIELD,
    // so its value is no row's address. A jump or call target given as a
    // number marks the label of the row that stands there before such a
    // label of its value.
    std::vector<uint8_t> valuelabels_;
    void notevaluelabel(int32_t index);
    // A label of the source that holds the address of its row.
    bool rowaddresslabel(int32_t index) const;
    // Names that pass 0 found only in their qualified form ("name" read as
    // "module.name" or ".loop" as "sub.loop"): when one of them is defined
    // by the end of pass 0, pass 1 would read another label, and takes over
    // nothing.
    std::unordered_set<std::string> qualifiednames_;
    // A name read in its qualified form names another label where the
    // major label, the module or the macro instance differ: the statements
    // pass 0 noted after such a read, in order, with what qualified the
    // name then. A later pass takes one over only where its names qualify
    // alike.
    struct Tqualifiedread {
        int32_t index;    // the statement's
        uint32_t context; // into qualifyingpool_
        uint32_t size;    // the context's length
    };
    std::vector<Tqualifiedread> qualifiedreads_;
    // Each context once in a row, one after the other.
    std::string qualifyingpool_;
    std::string_view qualifyingcontextat(const Tqualifiedread& read) const
    {
        return std::string_view(qualifyingpool_).substr(read.context, read.size);
    }
    size_t qualifiedcursor_ = 0; // where qualifiesalike last stopped (seekindex)
    uint64_t qualifiedlayout_ = 0;
    bool readqualified_ = false; // the statement read a name in its qualified form
    std::string qualifyingcontext() const;
    bool qualifiesnow(std::string_view context) const;
    bool notequalifiedread(int32_t index);
    bool qualifiesalike(int32_t index);
    // A label not yet defined was read as the address in this pass: what
    // the pass found from then on may differ in the next one.
    bool guessedlabel_ = false;
    // The WHILE loops (by their ENDW) that ran into the step limit, and the
    // pass that found it, for the next passes: a pass 0 that read no
    // undefined label up to there is repeated alike by every later pass, a
    // pass 1 by pass 2 when it changed no label. Cleared when pass 0 starts.
    std::unordered_map<const Tstatement*, int32_t> cappedwhiles_;
    // Whether the WHILE loop ending at endstatement is known to run into the
    // step limit in this pass, from an earlier pass that met the same state.
    bool whilecapped(const Tstatement* endstatement) const;
    // The WHILE loop ending there ran into the step limit in this pass.
    void notewhilecapped(const Tstatement* endstatement);
    bool pass0takeover_ = false;
    // The labels the table held when qualifiednames_ was last looked up in
    // it: one of those names defined later in the pass (a label added since)
    // ends the taking over from there on, as it would have at the pass's start.
    int32_t qualifiedchecked_ = 0;
    void checkqualifiednames();
    void notelabelread(int32_t index);
    // Warnings: how many the run told, how many wait with the last pass's
    // messages.
    size_t warnings_ = 0;
    size_t pendingwarnings_ = 0;
    // The warning on a label whose value the last pass changed (the label
    // table keeps the values of the end of pass 1): a statement before the
    // change read the old one.
    void comparelabelvalues();
    // The address wrap: the statement placing n bytes runs past FFFFh, or
    // places bytes at 0000h right after bytes that ended at FFFFh (attop_:
    // the last bytes placed ended there, and no ORG or PHASE came since).
    // Told once a line in the last pass.
    bool attop_ = false;
    std::unordered_set<int32_t> wrappedlines_;
    void notewrap(const Tstep& step, size_t n);
};
