// The source-level assembler: Tz80listassembler takes the host's rows through
// line events, cuts them into a statement list, runs up to three passes over
// it (pass 0 collects labels, most errors are reported in pass 2), and writes
// address, lengths, T-states, command text and bytes back into every row. It
// owns the pass driver, the label bookkeeping between passes, the routing of
// bytes into loops, instances and OUTPUT files, the messages, the directive
// dispatch and the data, origin and symbol directives.
#pragma once

#include "assembler/statementlist.h"
#include "assembler/z80assembler.h"

#include <bitset>
#include <unordered_set>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tcommonmacroentry;
class Tfiledropbox;
class TLabelList;
class Tlabelentry;
class Toperatorlist;
class Ttoken;
class TProgressRun;

// Passes in which a message is due, one bit per pass.
using Tpassset = std::bitset<8>;

// The text of an assembler error code (encoder and directive codes alike);
// empty for codes without a text.
std::string assemblermessage(uint8_t code);

// Directive error codes used here.
enum : uint8_t {
    ae_sequence = 19,
    ae_assertion = 20,
    ae_structillegal = 50,
    ae_duplicatelabel = 53,
    ae_notsupported = 64,
    ae_runtoobig = 44, // "File too big!": a pass generated more than maxrunbytes
};

// The bytes one pass may generate in all.
constexpr size_t maxrunbytes = 16u * 1024 * 1024;

// The name of the ROM labels file.
inline constexpr const char* romlabelsfilename = "ZX-Spectrum ROM labels.asm";
// Where the program finds it: beside its executable, else in the installed
// data folder; empty when neither holds it.
std::string findromlabelsfile();
// Assembles a ROM labels file into the label table. A missing file is no
// error; an error inside it is shown once and does not stop the caller.
void loadromlabels(TLabelList* labels, const std::string& filename);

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
    bool strictlabels = true;
    uint8_t labelmode = 0;
    Tcommonmacroentry* recordingentry = nullptr;
    std::string majorlabel;
    bool endreached = false;
    Tstatementlist* statements = nullptr;
    int32_t definitiondepth = 0;
    Tfiledropbox* dropbox;
    bool escapesenabled = true;

    // A run over the host's rows; false when a line event is missing or the
    // run reported an error.
    bool assemble(bool blockediting, int32_t& firsterrorline, const std::string& romlabelsfile);
    // The pass driver over a list the caller built.
    bool runpasses(Tstatementlist* statements, bool blockediting, int32_t& firsterrorline);
    void reportmessage(const std::string& text, Tpassset passes);
    uint8_t contextmode(const Tcommonmacroentry* entry) const;

    // Event handlers.
    uint8_t getlabelvalue(Tz80assembler& sender, TLabelList* labels, Ttoken& token, bool& resolved);
    void namelabel(Tz80assembler& sender, TLabelList* labels, uint8_t kind, int32_t instructionaddress,
                   int32_t value, std::string& text);
    void marktarget(Tz80assembler& sender, TLabelList* labels, uint8_t kind, int32_t& address);
    uint8_t unescapestring(Tz80assembler& sender, std::string& text, char delimiter);
    uint8_t executedirective(const std::string& statement, const std::string& keyword, uint8_t& directiveid,
                             const std::string& label, const std::string& operands);

    // Shared evaluation routines of the directives.
    uint8_t evaluateaddress(const std::string& expression, int32_t& value, uint8_t kind);
    uint8_t evaluateinteger(const std::string& text, int32_t& value);
    uint8_t encodedata(std::vector<std::string>& list, bool offset, uint8_t terminator, uint8_t elementsize,
                       int32_t maximumcount);

    // Data, origin and symbol directives.
    uint8_t doorg(const std::string& text);
    uint8_t doequ(const std::string& text, const std::string& label);
    uint8_t dovar(const std::string& text, const std::string& label);
    uint8_t dodata(const std::string& text, bool offset, uint8_t terminator, uint8_t elementsize,
                   int32_t maximumcount);
    uint8_t doblock(const std::string& text);
    uint8_t doassert(const std::string& text);
    uint8_t doalign(const std::string& text);
    uint8_t dodisplay(const std::string& text);
    uint8_t dodisplayclear(const std::string& text);
    uint8_t dounsupported() { return ae_notsupported; }

    // Reads the file an INCLUDE operand names (dropbox or disk; a relative
    // disk name is taken in folder); 0 and the bytes, else an error code.
    uint8_t openincludefile(const std::string& operands, const std::string& folder, std::string& content,
                            std::string& resolvedname);
    // The folder of the main source file ("" when it has none).
    std::string sourcefolder() const;

    bool runninginstance(int32_t& id) const override;

private:
    uint8_t setsymbol(const std::string& text, const std::string& label);
    bool mayexpand(const std::string& text) const;
    void marklabeldefined(int32_t index);
    void setlabel(Tlabelentry& entry, int32_t value, bool passflag);
    void runpass(int32_t& firsterrorline, bool& userbreak, int64_t& progressposition, TProgressRun& run);
    void assembleone(Tstatement& statement, const std::string& text, int32_t& firsterrorline);
    void markerror(int32_t& firsterrorline, int32_t line);

    bool restartrequest_ = false;
    int jranswer_ = 0;          // 0 not asked, 1 yes, 2 no
    bool rerun_ = false;        // the passes run again after a JR/DJNZ replacement
    bool rerunerror_ = false;   // errors told before the current pass 0
    std::vector<std::string> pending_;             // messages of pass 2, told when it ends
    std::vector<uint8_t> definedlabels_; // by label index: defined in this pass
    int32_t sourcefileindex_ = -2;       // the source file in the label table's pool
    size_t passbytes_ = 0;               // bytes generated in this pass so far
};
