// The data-block composer without its window: the value grid that lays the
// parameters of a block type out as typed rows (with a repeatable group
// whose count row sets how many groups are shown), normalises every value
// entered and reads the values back; the build dispatch whose builders turn
// the rows and the memory editor's bytes into block records; and the loaders
// that take existing records apart into the rows of a type. The rows live in
// a TDatabaseGridModel (the composer window shows that model in its grid;
// tests drive a model of their own), the bytes in a Tcomposermemory (the
// window's byte editor, or a plain buffer).
//
// Every value is text in a cell, as the user sees it. Numbers are checked
// against the range of their row's kind before anything is built: a value
// out of range is named in a message and the build leaves the output file
// as it was. A build goes into a scratch file first, so a builder that fails
// half way leaves nothing behind either.
#pragma once

#include "blockwindows/composer/composertable.h"
#include "controls/loadprogress.h"
#include "controls/valueentry.h"
#include "model/blocktypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDatabaseGridModel;
class TSpectrumFile;

// The memory editor as the composer sees it: a byte string it reads, replaces
// and resizes (new bytes are zeros).
class Tcomposermemory {
public:
    virtual ~Tcomposermemory() = default;
    virtual const std::string& bytes() const = 0;
    virtual void setbytes(const std::string& bytes) = 0;
    virtual void setsize(int64_t size) = 0;
};

// A memory editor that is a plain buffer (tests, composing without a window).
class Tcomposerbuffer final : public Tcomposermemory {
public:
    const std::string& bytes() const override { return data_; }
    void setbytes(const std::string& bytes) override { data_ = bytes; }
    void setsize(int64_t size) override { data_.resize(size_t(size < 0 ? 0 : size), '\0'); }

private:
    std::string data_;
};

// A cell colour of the value grid.
struct Tcomposercolour {
    uint8_t red, green, blue;
    bool operator==(const Tcomposercolour&) const = default;
};
constexpr Tcomposercolour sequencerowcolour{255, 192, 192};
constexpr Tcomposercolour oddgroupcolour{255, 255, 192};
constexpr Tcomposercolour evengroupcolour{192, 255, 255};

// The value range of a numeric parameter kind: what the normalisation limits a
// value to and what a build accepts.
struct Tparameterrange {
    int64_t minimum = 0;
    int64_t maximum = 0;
    bool emptyallowed = false;  // an empty cell means "none"
};
// False for a kind whose value is no number (texts, names, lists).
bool parameterrange(int parametertype, Tparameterrange& range);

// A number in a value cell is read one way, the same for the check of what is
// typed, for the cell and for the builders: readnumbercell (valueentry.h),
// decimal digits only.

// Name fitting of the name rows: tape and MGT names are 10 characters, TR-DOS
// names 8 (cut or filled with blanks); a +3DOS name is the upper-case 8.3 form
// of 12 characters.
std::string formattapename(std::string_view text);
std::string formattrdname(std::string_view text);
std::string formatmgtname(std::string_view text);
std::string formatdskname(std::string_view text);
// A +3DOS 8.3 name as a name of another family, width characters at most
// when it can be: "ALPHA   .BAS" gives "ALPHA.BAS", "ALPHA   .   " "ALPHA".
std::string plainplus3name(std::string_view name, size_t width);
// An edit mask that accepts exactly the text: every character after "\".
std::string literaleditmask(std::string_view text);
// The height of a row showing a text of CR-separated lines: the default below
// two lines, else min(lines, 8.5) text lines and 4 pixels.
int textrowheight(std::string_view text, int textheight, int defaultheight);

class Tdatablockcomposer {
public:
    // The grid's captions; the two columns are named as they are captioned.
    static constexpr const char* parametercolumn = "Parameter:";
    static constexpr const char* valuecolumn = "Value:";
    static constexpr int defaultrowheight = 22;

    // The rows live in the model given (the window's grid model), or in one
    // of the composer's own; the bytes in the memory given, or a buffer.
    explicit Tdatablockcomposer(TDatabaseGridModel* values = nullptr, Tcomposermemory* memory = nullptr);
    ~Tdatablockcomposer();
    Tdatablockcomposer(const Tdatablockcomposer&) = delete;
    Tdatablockcomposer& operator=(const Tdatablockcomposer&) = delete;

    TDatabaseGridModel& values() const { return *values_; }
    Tcomposermemory& memory() const { return *memory_; }

    // ---- State the window sets
    uint16_t currentblocktype = 0;
    // The type of the block being edited; the header loaders convert from it.
    uint16_t sourceblocktype = 0;
    bool editmode = false;
    // Receives the composed records; in edit mode it holds the edited ones.
    TSpectrumFile* outputfile = nullptr;
    // The document the blocks are composed for, when there is one: a jump,
    // call or selection may name only its blocks.
    const TSpectrumFile* targetdocument = nullptr;

    // The display under which a file the composer reads (a snapshot, the
    // Beta BASIC interpreter, a palette loader's tape, a CSW recording) is
    // read as a load reads it, from its first byte: the window's bar and
    // stop button after the delay (the program's display without them).
    TLoadProgress loadprogress;

    // Row heights follow multi-line texts; the window says how tall a line of
    // its font is and hears of every height set.
    int textheight = 16;
    std::function<void(int row, int height)> OnRowHeightChanged;

    // ---- Layout (rows numbered from 1)
    int rowcount() const { return rowcount_; }
    int fixedrowcount() const { return fixedrowcount_; }
    int rowgroupsize() const { return rowgroupsize_; }
    int groupcount() const { return groupcount_; }
    // Lays the rows out for currentblocktype: empties the memory editor, one
    // row per template field with its label and default, and in edit mode
    // the rows filled from outputfile. False (no rows) for a type the table
    // does not have.
    bool selectblocktype();
    void initvaluerow(int row);
    // Adds or removes group rows after the group count changed.
    void updategrouprows();
    int templatefieldofrow(int row) const;
    int groupofrow(int row) const;
    // The template field of a row, null outside the rows.
    const Ttemplatefield* fieldofrow(int row) const;
    int parametertypeofrow(int row) const;
    // The label as the grid shows it ("name:" or "name #2:").
    std::string labelofrow(int row) const { return cell(0, row); }
    std::string valueofrow(int row) const { return cell(1, row); }
    int rowheight(int row) const;

    // ---- Values
    // Normalises a value entered into a row and stores it; answers the row's
    // parameter kind, 0 for column 0, a row outside, or an unknown type or keyword.
    int setparametervalue(int column, int row, const std::string& text);
    // The values of rows first..last joined by code 1 (field k of it is row
    // k for first = 1); empty when first is past the last row.
    std::string getvalues(int first) const;
    bool getvaluebytype(int parametertype, std::string& value) const;
    bool findrowbytype(int parametertype, int& row, std::string& value) const;
    // The first row whose template label equals the text (letter case ignored).
    bool findrowbylabel(std::string_view label, int& row, std::string& value) const;
    // The value of the nearest hardware-type row at or above the row.
    bool findhardwaretype(int row, int& hardwaretype) const;
    // The edit mask of a value cell ("" where none applies).
    std::string editmask(int column, int row) const;
    // The colour of a cell; false where it keeps the grid's own.
    bool cellcolour(int column, int row, Tcomposercolour& colour) const;
    // Every number against its kind's range, and every block number against
    // the blocks of the target document: false with the message of the
    // first row that fails (row 0 when all pass).
    bool checkvalues(std::string& message, int& row) const;
    // Why a text typed into a value cell is refused, quoting it with what
    // the row takes: for a number row any text that is not one of its
    // numbers (readnumbercell) within its range, and for a data length that
    // a READ row's file sets any other length. Empty for a text the row
    // takes; the grid's model asks this before a typed text reaches a cell,
    // so nothing the row or the memory editor holds changes for a refused one.
    std::string valueerror(int column, int row, const std::string& text) const;

    // ---- File names in rows
    // A row shows a file's name as text, while the system names a file by
    // bytes: UTF-8, which may hold letters Windows-1252 has not, or no text
    // at all. The names the open dialogs gave are kept with the texts their
    // rows show, so that a row names its file exactly.
    // The text a row shows for a name the system gave; the name is kept.
    std::string filenamecell(const std::string& filename);
    // The file a row's text names: the name kept for that text, else the
    // text spelt as the system spells names.
    std::string filenameof(const std::string& text) const;

    // ---- The memory editor
    // Replaces or resizes the bytes, then follows the change.
    void setmemory(const std::string& bytes);
    void setmemorysize(int64_t size);
    // The rows that follow the bytes: the data-length row gets the byte
    // count, a data-stream row the number of symbols the bytes hold. The
    // window calls this when the user changed the bytes.
    void memorychanged();

    // ---- Building
    // Builds currentblocktype's records from the rows and the memory editor
    // into outputfile, which it replaces (the MGT snapshot headers build on
    // the snapshot it holds). Values out of range, a builder's refusal and
    // any failure leave outputfile as it was; the reason has been said. A
    // type without a builder is refused.
    bool composeblock();
    // Whether the dispatch has a builder for the type, and a loader.
    static bool hasbuilder(int blocktype);
    static bool hasloader(int blocktype);

    // ---- Loading
    // Fills the rows of the type from outputfile's records (edit mode).
    void decomposeblock(int blocktype);
    // Writes a row (a row outside is ignored): with addlf a LF follows every
    // CR not followed by one; nothing is written when onlyifnotempty is set
    // and the text is empty; with normalise the text then goes through the
    // row's normalisation, written or not. Answers the row's kind (0 without
    // normalising).
    int setrowvalue(int row, std::string text, bool onlyifnotempty, bool addlf, bool normalise);
    // The number in decimal, or for a negative one an empty text normalised
    // (a pause row becomes empty, a number row its lowest value).
    void setintegervalue(int row, int64_t number);
    // Sets the first row of that label to the number in decimal.
    void setvaluebylabel(std::string_view label, int64_t number);
    // Loads outputfile into the rows of its own type and builds it again into
    // a scratch file: true when that gives back every record as it was (the
    // composer may then offer to modify the block). Leaves the rows loaded.
    // False with why in reason, when given: the build's own refusal (a value
    // loaded beyond its row's range, named by the row), or that the build
    // gives other records.
    bool rebuildsexactly(std::string* reason = nullptr);

private:
    std::string cell(int column, int row) const;
    void setcell(int column, int row, const std::string& text);
    void setrowheight(int row, int height);
    void applysequencerule(int row, int count);
    void resizecharmap();
    int64_t firstnumberoftype(int parametertype, int64_t defaultvalue) const;

    TDatabaseGridModel* values_;
    std::unique_ptr<TDatabaseGridModel> ownvalues_;
    Tcomposermemory* memory_;
    std::unique_ptr<Tcomposerbuffer> ownmemory_;
    std::vector<Ttemplatefield> fields_;
    std::vector<int> rowheights_;
    std::map<std::string, std::string> filenames_;  // by the text shown
    int rowcount_ = 0;
    int fixedrowcount_ = -1;
    int rowgroupsize_ = -1;
    int groupcount_ = -1;
};

// ---- Lists held in one cell, and record runs

// The text of a POKES row: one "POKE %d,%s; RAM:%s; Old:%s" line per POKE record.
extern const std::string_view pokelinetemplate;
// The text of a symbol-list row: one "#%d: Pol.:%s; Pulses:%s" line per symbol.
extern const std::string_view symbollinetemplate;

// Appends one POKE record (61) per line of the text, each joined to the one before.
void addpokeblocks(TSpectrumFile& file, std::string_view pokes);
// Appends one symbol record of the type (244 or 247) per line, joined; gives
// the number of lines and the largest number of comma-separated pulses.
void addsymbolblocks(int type, TSpectrumFile& file, int& largestpulses, int& symbolcount,
                     std::string_view symbols);
// The POKE list text of records first..last (bounded to the file).
void getpokeslist(const TSpectrumFile& file, int first, int last, std::string& text);
void getallpokeslist(const TSpectrumFile& file, std::string& text);
// The symbol list text of the type's records first..last, numbered from 0.
void getsymbollist(int type, const TSpectrumFile& file, int first, int last, std::string& text);
void getallsymbollist(int type, const TSpectrumFile& file, std::string& text);
// The run of records of the type that starts at start.
bool findblockrun(int type, const TSpectrumFile& file, int start, int count, int& first, int& last);
// Appends the source's records of the types, in order, a record joined to the
// one copied before it when both shared a block number in the source.
void copyblocksoftypes(const TSpectrumFile& source, TSpectrumFile& target, const Tblockarray& types);
