// The save dispatch's table of writers, the mirror of the load dispatch's
// table of readers: every file type that can be written has one row, filled
// by its format module through registerformatwriters (which lists all writers
// in one place under src/formats/). A row holds the writer and the texts of
// its result codes. A caller picks the row by the target file's type; a type
// without a row cannot be saved.
//
// Every save either writes what it says or refuses with a text: the writer
// runs on a stream of its own, and only a save that succeeded reaches the
// caller's stream; a save that would hold none of the document's data
// records is refused, naming the formats that can hold them.
#pragma once

#include "model/filetypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;

// A record a writer refuses for one of its values: its index in the list
// written, and the value as the user knows it from the block ("pulse length
// 70000 T-states"; may be empty when the reason says it all).
struct Trefusedrecord {
    int index = -1;
    std::string value;

    bool any() const { return index >= 0; }
    void set(int i, std::string v)
    {
        index = i;
        value = std::move(v);
    }
    // The one bookkeeping of every writer: the first refusal of a run names
    // its record, and a later one (a refusal passed up through the block
    // around it) leaves it. A code of 0 refuses nothing, nor does the silent
    // one (a question the user declined). Gives the code back.
    template <typename Tcode>
    Tcode first(Tcode code, int i, std::string v, Tcode silent = Tcode(0))
    {
        if (int(code) != 0 && code != silent && !any())
            set(i, std::move(v));
        return code;
    }
};

// The one way a save that refuses a record names it, whatever the format:
// the writer's reason, then the block by its number and name and the value,
// "Invalid block length!\r\nBlock 0003: Custom data (data length 65535 bytes)".
// Without a record (or one outside the list) the reason alone.
std::string refusedblocktext(const TSpectrumFile& file, std::string_view reason, const Trefusedrecord& refused);

// The one argument record every writer gets.
struct Twriterarguments {
    Twriterarguments(const TSpectrumFile& f, TMemoryStream& s) : file(f), stream(s) {}

    const TSpectrumFile& file;
    TMemoryStream& stream;
    bool showmessages = false;
    TProgress* progress = nullptr;
    filetype type = ft_none;           // the target's type: picks a layout (MGT or IMG, SCR or MLT)
    // Out: set when a record the format cannot carry was passed over, with
    // the index of each such record, so a caller can name them.
    bool skipped = false;
    std::vector<int> skippedrecords;
    // Out: the text of a failure. A writer may give its own; the dispatch
    // gives the text of the code otherwise, naming the refused record.
    std::string message;
    // Out: the record a failure refused, when it was one record's value.
    Trefusedrecord refused;
    // Out: on success, what the file holds that the skipped records do not
    // tell (which one of several snapshots was written).
    std::string note;
};

// A writer answers its module's result code: 0 is success.
using Twriterfunction = int (*)(Twriterarguments& arguments);

// The texts of a writer's result codes: code n (1..count - 1) shows table[n],
// or text(n) where a text takes values. The silent code, when not 0, has no
// text: the user declined a question and knows why nothing was written.
struct Tresulttexts {
    Tresulttexts() = default;
    Tresulttexts(std::span<const std::string_view> table_, int silent_ = 0)
        : table(table_), count(int(table_.size())), silent(silent_)
    {
    }
    template <size_t N>
    Tresulttexts(const std::string_view (&table_)[N], int silent_ = 0)
        : Tresulttexts(std::span<const std::string_view>(table_), silent_)
    {
    }
    Tresulttexts(std::string (*text_)(int code), int count_, int silent_ = 0)
        : text(text_), count(count_), silent(silent_)
    {
    }

    std::span<const std::string_view> table;
    std::string (*text)(int code) = nullptr;
    int count = 0;
    int silent = 0;

    // The text of a code; empty for 0, the silent code and codes outside 1..count - 1.
    std::string of(int code) const;
};

struct Twriterrow {
    Twriterfunction writer = nullptr;
    Tresulttexts texts;
};

class Twritertable {
public:
    // A second row for a type replaces the first.
    void add(filetype type, Twriterfunction writer, Tresulttexts texts);
    Twriterfunction find(int type) const;
    // The row of a type; an empty row when it has none.
    const Twriterrow& row(int type) const;
    int count() const;

private:
    std::array<Twriterrow, filetypecount> rows_{};
};

// The dispatch's own results, beside the codes of the writers (which are 0
// and up): negative, so that no writer's code means one of them.
enum Tsaveresult : int {
    save_ok = 0,
    save_failed = -1,       // the writer ran out of memory on a hostile size
    save_unsupported = -2,  // no writer serves the type
    save_nothingkept = -3,  // the format holds none of the document's data records
};
constexpr int saveresultcount = 4;
// The text of the dispatch's result -n is saveresultmessages[n].
extern const std::string_view saveresultmessages[saveresultcount];

// Runs one writer; an allocation failure is a failed write.
int runwriter(Twriterfunction writer, Twriterarguments& arguments);

// Fills the table with every format module's rows; defined under src/formats/.
void registerformatwriters(Twritertable& table);
// The table, filled on first use.
const Twritertable& writertable();

// Writes the whole document in the format of the file name's type and gives
// the writer's code or one of the dispatch's results. On success the bytes
// are written to the stream at its position; on any failure the stream is
// left alone and the message holds the text (shown too with showmessages,
// where the writer has not shown its own).
int savetostream(Twriterarguments& arguments, std::string_view filename);

// Whether a record is the document's content (data, a signal, a text, a
// POKE), as against the file information that describes the file it was
// read from.
bool isdatarecord(const TSpectrumFile& file, int index);
