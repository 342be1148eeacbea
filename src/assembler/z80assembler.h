// The assembler object of one run. It holds what the encoder, the statement
// level, the directives and the disassembler share: the address counter, the
// bytes and T-states of the last statement or instruction, a calculator
// extended with the assembler's own operators and symbols, the context stack,
// the owner's label table, the number format, the pass and the source file.
// It talks to its owner only through the events below.
#pragma once

#include "assembler/asmerrors.h"
#include "common/memorystream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Tcalculator;
class Tz80calculator;
class Toperatorlist;
class Ttoken;
class TLabelList;
class Tstructurelist;

using Tz80encoder = void (Tz80calculator::*)(int32_t& form);

// T-states of a statement: the normal count and the count of the other outcome
// of a conditional jump, call, return or repeating block instruction.
struct Ttstatepair {
    int32_t normal = 0;
    int32_t alternative = 0;
    bool operator==(const Ttstatepair&) const = default;
};

// What an address operand is to the label it hits (OnMarkTarget).
enum Tmarkkind : uint8_t {
    tm_none = 0,
    tm_dataword = 1, // a data word (LD HL,nn, ORG)
    tm_call = 2,     // a CALL target
    tm_jump = 3,     // a JP, JR or DJNZ target
};

// What _apppath and _appfile ask of the application of a file.
enum Tapppathpart : uint8_t { ap_folder, ap_file };
// The assembler's marks on its own operators (Toperator::tag): the "." that
// makes a local label name (".loop") and the one that joins qualified names
// ("module.label").
enum Toperatortag : uint8_t { ot_none = 0, ot_localprefix = 1, ot_qualifier = 2 };

// Adds addend to sum; a missing alternative (0) stands for the normal count
// on its side as soon as either side has one.
void addtstates(Ttstatepair& sum, const Ttstatepair& addend);

class Tz80assembler {
public:
    Tz80assembler(TLabelList* labels, bool hexmode, int32_t startaddress);
    virtual ~Tz80assembler();
    Tz80assembler(const Tz80assembler&) = delete;
    Tz80assembler& operator=(const Tz80assembler&) = delete;

    // Placeholders of the disassembly where the data ended before an operand.
    std::string byteplaceholder = "N";
    std::string wordplaceholder = "NN";
    std::string relativeplaceholder = "DIS";

    int32_t address = 0;
    // Set when an expression read the address counter ("$") or a relative
    // jump measured its distance from it; cleared by whoever asks.
    bool addressread = false;
    int32_t y = 0, z = 0, p = 0, q = 0; // fields of the opcode being disassembled
    bool incomplete = false;            // the disassembly data ended inside an instruction
    TMemoryStream disassemblydata;
    std::string codebytes;
    Ttstatepair tstates;
    bool uselabels = false;

    // kind: 1 call target, 2 jump target, 3 relative target, 4 byte, 5 data word.
    std::function<void(Tz80assembler& sender, TLabelList* labels, uint8_t kind, int32_t address, int32_t value,
                       std::string& text)>
        OnGetLabelName;

    std::unique_ptr<Tz80calculator> calculator;
    std::unique_ptr<Toperatorlist> operators;
    std::string assertiontext;

    // Replaces an identifier token by the label's value and sets resolved, or
    // answers a calculator error code.
    std::function<uint8_t(Tz80assembler& sender, TLabelList* labels, Ttoken& token, bool& resolved)> OnGetLabelValue;
    std::function<uint8_t(Tz80assembler& sender, std::string& text, char delimiter)> OnEscapeString;
    std::function<void(Tz80assembler& sender, TLabelList* labels, Tmarkkind kind, int32_t& address)> OnMarkTarget;
    // Executes a statement as a directive; ae_nodirective when it is none.
    std::function<Tasmerror(const std::string& statement, const std::string& keyword, uint8_t& directiveid,
                          const std::string& label, const std::string& operands)>
        OnDirective;
    std::function<void(const std::string& path)> OnExecute;
    // The application's folder or file name; empty when none is known.
    std::function<void(const std::string& application, Tapppathpart part, std::string& text)> OnGetAppPath;
    std::function<void(const std::string& text)> OnDisplay;
    std::function<void()> OnDisplayClear;

    TLabelList* labels; // the owner's, not owned
    bool hexmode;
    std::unique_ptr<Tstructurelist> structures;
    uint8_t pass = 0;
    std::string sourcefile;

    // Stores the address; values above 65535 wrap, negative ones stay.
    void setaddress(int32_t value);
    void advanceaddress();
    void setdisassemblydata(const std::string& bytes);
    std::string getdisassemblydata() const;

    // ---- Statement level (statementassembly.cpp) --------------------------
    // Assembles one normalised statement into codebytes and tstates: block
    // editing's stored bytes, the directive dispatch, then the encoder.
    Tasmerror assemblestatement(const std::string& statement, const std::string& storedbytes,
                              const std::string& label, int32_t& mnemonicid, uint8_t& directiveid);
    // The register and condition names as symbols while one instruction is encoded.
    void reserveregisters();
    void releaseregisters();
    // Validates and qualifies the label of a statement; false when invalid.
    bool checklabel(std::string& majorlabel, std::string& label, bool& instancelocal, bool updatemajor);
    // Qualifies a label reference that was not found as written.
    void qualifylabel(const std::string& majorlabel, const std::string& name, std::string& qualified);
    // The innermost loop's instance id and counters ("_2_1"), else a running
    // macro or structure instance's id; false outside any instance.
    bool instancesuffix(int32_t& id, std::string& suffix) const;
    bool instanceid(int32_t& id) const;
    // The id of the macro or structure instance whose body is being
    // executed; the list assembler answers it, a bare assembler has none.
    virtual bool runninginstance(int32_t& id) const { (void)id; return false; }
    // The calculator's quick way asks label values by name: whether it may
    // (the list assembler answers names so while it assembles), and the value
    // of one, false when the name must be asked the full way (an unknown
    // label's message names it); nothing is noted then.
    virtual bool quicklabels() const { return false; }
    virtual bool quicklabelvalue(const std::string& /*name*/, int64_t& /*value*/) { return false; }
    // The operator table with the register names, kept between instructions
    // (adding and removing 37 names per instruction would dominate a run),
    // and the plain table while it is parked.
    std::unique_ptr<Toperatorlist> reservedoperators;
    std::unique_ptr<Toperatorlist> parkedoperators;
    int32_t reservedbasecount = -1;
    // ---- end of the statement level ----------------------------------------

    // Instruction encoder.
    Tasmerror encodeinstruction(const std::string& operands, Tz80encoder encoder);
    Tasmerror emitform(int32_t form);
    // Bracket hook while an instruction is encoded: keeps (nn) an indirection.
    uint8_t keepbrackets(Tcalculator& calculator, int32_t opening, bool& remove, int32_t closing);

    // Disassembler. table: 0 main, 1 DD/FD, 2 CB, 3 DDCB/FDCB, 4 ED.
    bool disassemble(std::string& text, Ttstatepair& tstates, bool defbfallback, bool keepmarks, bool uselabels);
    bool decodeopcode(uint8_t indexkind, int table, uint8_t opcode, int32_t displacement, uint8_t prefixkind,
                      bool defbfallback, Ttstatepair& tstates, std::string& text);
    void formatoperand(uint8_t indexkind, uint8_t operandkind, std::string& text, bool& undocumented,
                       int32_t displacement);
    // Readers of the disassembly data; each appends what it read to codebytes
    // and consumes nothing when too few bytes are left.
    bool readbyte(uint8_t& value);
    bool readsignedbyte(int32_t& value);
    bool readword(int32_t& value);

    // Values of the OUTPUT file symbols that the list assembler registers:
    // fsize, fpos and fname of the innermost OUTPUT (-1, -1 and "" without
    // one), and the byte or word at an offset of it (-1 outside the file).
    uint8_t fsizesymbol(Ttoken& token, bool& repeat);
    uint8_t fpossymbol(Ttoken& token, bool& repeat);
    uint8_t fnamesymbol(Ttoken& token, bool& repeat);
    uint8_t fbyteoperator(Ttoken& operand);
    uint8_t fwordoperator(Ttoken& operand);

private:
    std::string keyword_, operands_; // assemblestatement's parts of the statement
    void addassembleroperators();
    // Single-quoted literals of 1 to 4 characters become numbers.
    void charconstant(Ttoken& token);
    uint8_t localprefix(Ttoken& operand);
    uint8_t qualifiedinfix(Ttoken& left, Ttoken& right);
    uint8_t addresssymbol(Ttoken& token, bool& repeat);
    uint8_t atsymbol(Ttoken& token, bool& repeat);
    uint8_t percentsymbol(Ttoken& token, bool& repeat);
    uint8_t minmaxinfix(Ttoken& left, Ttoken& right, bool greater);
    uint8_t highlowprefix(Ttoken& operand, bool high);
    uint8_t joininfix(Ttoken& left, Ttoken& right);
    uint8_t apppathprefix(Ttoken& operand, Tapppathpart part);
};

// The program version as "major.minor[.release[.build]]", leaving out a
// trailing release and build of 0 as the version resource texts did.
std::string versiontext(const std::string& version);
