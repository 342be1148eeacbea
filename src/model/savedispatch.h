// The save dispatch's table of writers, the mirror of the load dispatch's
// table of readers: every file type that can be written has one row, filled
// by its format module through registerformatwriters (which lists all writers
// in one place under src/formats/). A caller picks the row by the target
// file's type; a type without a row cannot be saved.
#pragma once

#include "model/filetypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;

// The one argument record every writer gets.
struct Twriterarguments {
    Twriterarguments(const TSpectrumFile& f, TMemoryStream& s) : file(f), stream(s) {}

    const TSpectrumFile& file;
    TMemoryStream& stream;
    bool showmessages = false;
    TProgress* progress = nullptr;
    filetype type = 0;                 // the target's type: picks a layout (MGT or IMG, SCR or MLT)
    // Out: set when a record the format cannot carry was passed over, with
    // the index of each such record, so a caller can name them.
    bool skipped = false;
    std::vector<int> skippedrecords;
    // Out: the writer's own message for a failure, when it has one.
    std::string message;
};

// A writer answers its module's result code: 0 is success.
using Twriterfunction = int (*)(Twriterarguments& arguments);

class Twritertable {
public:
    // A second row for a type replaces the first.
    void add(filetype type, Twriterfunction writer);
    Twriterfunction find(int type) const;
    int count() const;

private:
    std::array<Twriterfunction, filetypecount> rows_{};
};

// A result no module uses: the writer failed in a way it could not name
// (it ran out of memory on a hostile size).
constexpr int writerfailed = -1;

// Runs one writer; an allocation failure is a failed write.
int runwriter(Twriterfunction writer, Twriterarguments& arguments);

// Fills the table with every format module's rows; defined under src/formats/.
void registerformatwriters(Twritertable& table);
// The table, filled on first use.
const Twritertable& writertable();

// Writes the whole document in the format of the file name's type. Gives the
// writer's code; unsupportedsave when no writer serves that type.
constexpr int unsupportedsave = -2;
int savetostream(Twriterarguments& arguments, std::string_view filename);
