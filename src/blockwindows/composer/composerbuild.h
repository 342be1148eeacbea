// What the composer's builders share inside the composer: the view a builder
// has of the value grid, the memory editor and the file it appends to, and
// the builder groups the build dispatch (composerbuilders.cpp) lists. Not for
// use outside the composer.
#pragma once

#include "blockwindows/composer/composer.h"
#include "common/messages.h"
#include "common/utility.h"
#include "formats/tape/tzxnames.h"
#include "model/blockfields.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

// What a builder works with: the composer's rows, the memory editor and the
// file it appends to, and the display a file it reads is read under.
struct Tbuild {
    const Tdatablockcomposer& c;
    TSpectrumFile& file;
    TLoadProgress& progress;

    std::string text(int row) const { return c.valueofrow(row); }
    // The number of a row, read as the row's check and its cell read it
    // (readnumbercell); the default for an empty or non-numeric cell.
    int64_t number64(int row, int64_t defaultvalue) const
    {
        int64_t value;
        return readnumbercell(text(row), value) ? value : defaultvalue;
    }
    int32_t number(int row, int32_t defaultvalue) const
    {
        return int32_t(std::clamp<int64_t>(number64(row, defaultvalue), INT32_MIN, INT32_MAX));
    }
    const std::string& bytes() const { return c.memory().bytes(); }
    // Header builders take the memory editor's bytes as the name.
    const std::string& name() const { return bytes(); }
    // Whether a data-length row agrees with the memory editor's byte count.
    bool lengthmatches(int row) const { return number64(row, -1) == int64_t(bytes().size()); }
    // A row whose file field holds less than its keyword's range: true when
    // its number fits the field, else said with the row named, as a value
    // outside its keyword's range is before any build.
    bool fitsfield(int row, int64_t minimum, int64_t maximum) const
    {
        const int64_t value = number64(row, minimum);
        if (value >= minimum && value <= maximum)
            return true;
        std::string shown = c.labelofrow(row);
        if (!shown.empty() && shown.back() == ':')
            shown.pop_back();
        showmessage("The value of \"" + shown + "\" must be a number from " + std::to_string(minimum) + " to " +
                        std::to_string(maximum) + ", not \"" + trim(text(row)) + "\"!",
                    mk_warning);
        return false;
    }
};

// The rows of the fields of the kind built (model/blockfields.h). A composer
// template lists a kind's fields in the order of its description template:
// field f stands in row f, or in row f + 1 behind a leading row (the data
// length, a character map's character size), or in row f + 2 behind the
// data length and the file the data is read from; in a repeated group of
// size rows behind a count row, group g (from 0) holds field f in row
// 1 + g * size + f. The rows a description has no field for (the pause, the
// directory) follow the row they are named after. The program headers with
// an autostart line are the one exception: their line follows the lengths
// (Tlineheaderrow).
constexpr int datalengthrow = 1;
constexpr int countrow = 1;
constexpr int readrow = 2;
constexpr int datafieldrow(int field) { return field + 1; }
constexpr int readfieldrow(int field) { return field + 2; }
constexpr int grouprow(int group, int size, int field) { return 1 + group * size + field; }
// The sizes of the repeated groups: a group holds every field of its record,
// but a symbol's number, which is its place in the list.
// Pulse sequences and calls hold one value a record.
constexpr int onevaluerows = plsf_length;
static_assert(onevaluerows == jmf_target);
constexpr int selectionrows = slf_title;
constexpr int archiverows = arf_text;
constexpr int hardwarerows = hwf_usage;
constexpr int pokerows = pkf_old;
constexpr int symbolrows = syf_pulses - syf_number;
constexpr int rowafter(int row) { return row + 1; }
enum Tlineheaderrow : int {
    lhr_name = 1, lhr_program, lhr_variables, lhr_line, lhr_attributes, lhr_address, lhr_directory
};
// Every header kind names its file in its first field, so in its first row.
constexpr int namerow = phf_name;
static_assert(namerow == plf_name && namerow == bhf_name && namerow == shf_name && namerow == nhf_name &&
              namerow == lhr_name);
// The rows of kinds made of several kinds of records. Generalized data: its
// two symbol lists and streams and the pause.
enum Tgeneralizedrow : int { gdr_pilotsymbols = 1, gdr_pilotstream, gdr_datasymbols, gdr_datastream, gdr_pause };
// The POKE trainer list: the general description and the count, then a
// description and a POKE list for each trainer (from 0).
enum Ttrainerlistrow : int { tlr_general = 1, tlr_count, tlr_description, tlr_pokes };
constexpr int trainerrow(int trainer, Ttrainerlistrow row) { return row + 2 * trainer; }
// Emulation info: a row per flag (tzxemulationflags), then the screen
// refresh delay and the interrupt frequency.
constexpr int emulationdelayrow = rowafter(tzxemulationflagcount);
constexpr int emulationfrequencyrow = rowafter(emulationdelayrow);

using Tbuilder = bool (*)(Tbuild&, int blocktype);

// One row of a builder group: the type and the builder that makes it.
struct Tbuilderrow {
    uint16_t type;
    Tbuilder build;
};

// The groups beside the header and data builders: tape-signal and TZX
// information blocks (composersignalbuilders.cpp), generated programs,
// graphics, whole-file blocks and disk formats (composerprogrambuilders.cpp).
struct Tbuildergroup {
    const Tbuilderrow* rows;
    size_t count;
};
Tbuildergroup signalbuilders();
Tbuildergroup programbuilders();

// The text checks of the information blocks: counts CR-separated lines (an
// empty text has none) against a line maximum and each line against a
// character maximum (-1: none), cuts the text to a length maximum (-1: none)
// and, when asked and a maximum is broken, asks whether to build anyway.
bool checktextlimits(std::string& text, int maxlines, int maxlinechars, bool ask, int maxlength);

// A text as a TZX string stores it: without LFs, at most 255 characters.
std::string tzxtext(std::string text);

// The bits a symbol of an alphabet takes: ceil(log2(count)), 0 for fewer than two.
int bitspersymbol(int count);
