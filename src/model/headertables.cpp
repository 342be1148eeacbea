// The header builders of the tape and the disk systems: a row per header
// kind gives the block type, the header type (or TR-DOS letter, or M.G.T.
// file type) and where each word of the record comes from; the description
// fills the kind's named fields.
#include "model/headertables.h"

#include "common/bytereader.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/plus3header.h"
#include "model/disks/trdimage.h"
#include "model/headerbuilders.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// Where a record word comes from.
enum Twordsource : uint8_t {
    ws_zero,
    ws_total,  // program + variables
    ws_program,
    ws_line,
    ws_length,
    ws_start,
    ws_param1,
    ws_param2,
    ws_param3,
    ws_address,
    ws_autostart,
    ws_arrayletter,     // the array's letter in the high byte
    ws_mgtarrayletter,  // the array's letter in the low byte, FFh in the high one
    ws_screenstart,     // 16384
    ws_screenlength,    // 6912
    ws_noautostart,     // 32768
    ws_mgtnoautostart,  // 65535
};

constexpr int32_t screenstart = 16384, screenlength = 6912;

// The header type (or letter, or file type) of a row that takes it from the values.
constexpr int16_t giventype = -1;

// Up to four words; the tape, +3DOS and TR-DOS records have three.
using Twordsources = std::array<Twordsource, 4>;

int64_t wordof(Twordsource source, const Theadervalues& v, uint8_t letter)
{
    switch (source) {
    case ws_zero: return 0;
    case ws_total: return int64_t(v.programlength) + v.variableslength;
    case ws_program: return v.programlength;
    case ws_line: return v.line;
    case ws_length: return v.length;
    case ws_start: return v.start;
    case ws_param1: return v.param1;
    case ws_param2: return v.param2;
    case ws_param3: return v.param3;
    case ws_address: return v.address;
    case ws_autostart: return v.autostart;
    case ws_arrayletter: return int64_t(letter) << 8;
    case ws_mgtarrayletter: return 0xFF00 | letter;
    case ws_screenstart: return screenstart;
    case ws_screenlength: return screenlength;
    case ws_noautostart: return noautostart;
    case ws_mgtnoautostart: return mgtnoautostart;
    }
    return 0;
}

// Every builder takes the low 16 bits of a word it is given.
void putword(std::string& record, size_t offset, int64_t value)
{
    record[offset] = char(value & 0xFF);
    record[offset + 1] = char((value >> 8) & 0xFF);
}

// Program and variables together must fit the 16-bit length of a header.
bool programfits(const Theadervalues& v)
{
    if (int64_t(v.programlength) + v.variableslength <= 65535)
        return true;
    showmessage("Program + variables length exceeds 65535 bytes!", mk_error);
    return false;
}

bool isprogram(Theaderkind kind) { return kind == hk_program || kind == hk_programline; }
bool isarray(Theaderkind kind) { return kind == hk_numarray || kind == hk_chararray; }

// What the checks every system makes have found: an array's letter and how
// its variable is shown (the letter and "()" or "$()", as the tape and disk
// readers show it and the disk writers take it back).
struct Tchecked {
    uint8_t letter = 0;
    std::string shownvariable;
};

bool checkvalues(Theaderkind kind, const Theadervalues& v, Tchecked& checked)
{
    if (isprogram(kind))
        return programfits(v);
    if (!isarray(kind))
        return true;
    const bool characterarray = kind == hk_chararray;
    if (!arrayvariableletter(v.variable, characterarray, checked.letter))
        return false;
    checked.shownvariable = std::string(1, lowcasechar(v.variable.front())) + (characterarray ? "$()" : "()");
    return true;
}

// The row of a kind in a system's table once the values passed the checks;
// null when the system lacks the kind (its type is noblock) or refuses them.
template <typename Trow>
const Trow* checkedrow(const Trow (&rows)[headerkindcount], uint16_t Trow::*type, Theaderkind kind,
                       const Theadervalues& v, Tchecked& checked)
{
    if (kind >= headerkindcount || rows[kind].*type == noblock || !checkvalues(kind, v, checked))
        return nullptr;
    return &rows[kind];
}

// The header type (TR-DOS: letter, M.G.T.: file type) of a row.
uint8_t typeofrow(int16_t rowtype, int32_t given)
{
    return uint8_t((rowtype == giventype ? given : rowtype) & 0xFF);
}

// The record's words from the row's sources, at the layout's offsets.
template <size_t N>
void putwords(std::string& record, const std::array<size_t, N>& offsets, const Twordsources& words,
              const Theadervalues& v, const Tchecked& checked)
{
    for (size_t i = 0; i < N; ++i)
        putword(record, offsets[i], wordof(words[i], v, checked.letter));
}

bool appendrecord(TSpectrumFile& file, int type, const Ttemplatevalues& values, std::string record, int32_t pause,
                  int index = -1)
{
    const auto length = int32_t(record.size());
    if (file.blocks().validindex(index))
        file.insertblockparams(index, type, values, std::move(record), length, pause);
    else
        file.addblockparams(type, values, std::move(record), length, pause, false);
    return true;
}

// A header of the kinds every system shares, described by describeheader
// with the name shown.
bool appenddescribed(TSpectrumFile& file, int type, Theaderkind kind, const Theadervalues& v, std::string_view shown,
                     const Tchecked& checked, std::string record, int32_t pause)
{
    Theadervalues values = v;
    values.name = shown;
    return appendrecord(file, type, describeheader(type, kind, values, checked.shownvariable), std::move(record),
                        pause);
}

// ---------------------------------------------------------------- tape and +3DOS

// The tape header's words: its type, the length and the two parameters.
// +3DOS headers keep the same words in their BASIC header.
struct Ttaperow {
    uint16_t tapetype;
    uint16_t dsktype;
    int16_t headertype;
    Twordsources words;  // length, parameter 1, parameter 2
};

constexpr Ttaperow taperows[headerkindcount] = {
    /* hk_program */ {tapeprogramheader, dskprogramheader, tht_program, {ws_total, ws_noautostart, ws_program}},
    /* hk_programline */ {tapeprogramlineheader, dskprogramlineheader, tht_program, {ws_total, ws_line, ws_program}},
    /* hk_numarray */ {tapenumheader, dsknumheader, tht_numarray, {ws_length, ws_arrayletter, ws_noautostart}},
    /* hk_chararray */ {tapealphaheader, dskalphaheader, tht_chararray, {ws_length, ws_arrayletter, ws_noautostart}},
    /* hk_bytes */ {tapebyteheader, dskbyteheader, tht_bytes, {ws_length, ws_start, ws_noautostart}},
    /* hk_screen */
    {tapescreensheader, dskscreensheader, tht_bytes, {ws_screenlength, ws_screenstart, ws_noautostart}},
    /* hk_custom */ {tapecustomheader, dskcustomheader, giventype, {ws_length, ws_param1, ws_param2}},
    /* hk_broken */ {tapebrokenheader, dskbrokenheader, giventype, {ws_length, ws_param1, ws_param2}},
    /* hk_headerless */ {noblock, dskheaderless, 0, {}},
    /* hk_print */ {noblock, noblock, 0, {}},
};

// ---------------------------------------------------------------- TR-DOS

// The TR-DOS record's words: start, length and the extra word.
struct Ttrdrow {
    uint16_t type;
    int16_t letter;
    Twordsources words;  // start, length, extra
};

constexpr Ttrdrow trdrows[headerkindcount] = {
    /* hk_program */ {trdprogramheader, 'B', {ws_total, ws_program, ws_zero}},
    /* hk_programline */ {trdprogramlineheader, 'B', {ws_total, ws_program, ws_line}},
    /* hk_numarray */ {trdnumheader, 'D', {ws_zero, ws_length, ws_arrayletter}},
    /* hk_chararray */ {trdalphaheader, 'D', {ws_zero, ws_length, ws_arrayletter}},
    /* hk_bytes */ {trdbyteheader, 'C', {ws_start, ws_length, ws_zero}},
    /* hk_screen */ {trdscreensheader, 'C', {ws_screenstart, ws_screenlength, ws_zero}},
    /* hk_custom */ {trdcustomheader, giventype, {ws_param1, ws_length, ws_param2}},
    /* hk_broken */ {noblock, 0, {}},
    /* hk_headerless */ {noblock, 0, {}},
    /* hk_print */ {trdprintheader, '#', {ws_zero, ws_zero, ws_zero}},
};

std::string trdtypetext(uint8_t letter)
{
    if ((letter >= '0' && letter <= '9') || (letter >= 'A' && letter <= 'Z'))
        return std::string("\"") + char(letter) + "\"";
    return "#" + std::to_string(letter);
}

// ---------------------------------------------------------------- M.G.T.

// The M.G.T. record's file type, its header type and words: length, start,
// parameter and autostart. Bytes and screens with an autostart address other
// than 0 are the autostart kind.
struct Tmgtrow {
    uint16_t type;
    uint16_t autostarttype;
    int16_t filetype;
    int16_t headertype;
    Twordsources words;  // length, start, parameter, autostart
};

constexpr Tmgtrow mgtrows[headerkindcount] = {
    /* hk_program */
    {mgtprogramheader, noblock, mft_basic, tht_program, {ws_total, ws_address, ws_program, ws_mgtnoautostart}},
    /* hk_programline */
    {mgtprogramlineheader, noblock, mft_basic, tht_program, {ws_total, ws_address, ws_program, ws_line}},
    /* hk_numarray */
    {mgtnumheader, noblock, mft_numarray, tht_numarray,
     {ws_length, ws_address, ws_mgtarrayletter, ws_mgtnoautostart}},
    /* hk_chararray */
    {mgtalphaheader, noblock, mft_stringarray, tht_chararray,
     {ws_length, ws_address, ws_mgtarrayletter, ws_mgtnoautostart}},
    /* hk_bytes */
    {mgtbyteheader, mgtbyteautostartheader, mft_code, tht_bytes,
     {ws_length, ws_start, ws_noautostart, ws_autostart}},
    /* hk_screen */
    {mgtscreensheader, mgtscreensautostartheader, mft_screen, tht_bytes,
     {ws_screenlength, ws_screenstart, ws_noautostart, ws_autostart}},
    /* hk_custom */ {mgtcustomheader, noblock, giventype, giventype, {ws_length, ws_param1, ws_param2, ws_param3}},
    /* hk_broken */ {noblock, noblock, 0, 0, {}},
    /* hk_headerless */ {noblock, noblock, 0, 0, {}},
    /* hk_print */ {noblock, noblock, 0, 0, {}},
};

// The record of an M.G.T. file: name, type and the flags the attributes set
// (capital R protected, capital H hidden); the rest zeros.
std::string mgtrecord(uint8_t filetype, const Theadervalues& v)
{
    using R = Tmgtheaderrecord;
    std::string record(R::size, '\0');
    record.replace(0, R::namesize, fitheadername(v.name, R::namesize));
    record[R::filetypeoffset] = char(filetype);
    record[R::protectedoffset] = char(v.attributes.find('R') != std::string_view::npos ? 1 : 0);
    record[R::hiddenoffset] = char(v.attributes.find('H') != std::string_view::npos ? 1 : 0);
    return record;
}

// The name an M.G.T. header shows: the path in front when there is one.
std::string mgtshownname(const Theadervalues& v)
{
    const std::string shown = shownheadername(fitheadername(v.name, Tmgtheaderrecord::namesize));
    return v.path.empty() ? shown : std::string(v.path) + "/" + shown;
}

// ---------------------------------------------------------------- descriptions

// What a description field shows.
enum Tdescribed : uint8_t {
    dv_none,
    dv_name,  // the name as the system shows it
    dv_program,
    dv_variables,
    dv_line,
    dv_variable,  // the array's variable as shown
    dv_start,
    dv_length,
    dv_type,
    dv_param1,
    dv_param2,
    dv_parity,
    dv_attributes,
    dv_address,
    dv_autostart,
};

// The fields of a kind's shape, longest form: field f shows sources[f - 1].
struct Tdescription {
    std::array<Tdescribed, 7> sources{};
    int count = 0;
};

struct Tdescribedfield {
    int field;
    Tdescribed source;
};

// A description placed by the shape's field names.
constexpr Tdescription describedas(std::initializer_list<Tdescribedfield> fields)
{
    Tdescription description;
    for (const Tdescribedfield& f : fields) {
        description.sources[size_t(f.field - 1)] = f.source;
        description.count = std::max(description.count, f.field);
    }
    return description;
}

constexpr Tdescription arraydescription = describedas({{ahf_name, dv_name},
                                                        {ahf_variable, dv_variable},
                                                        {ahf_length, dv_length},
                                                        {ahf_attributes, dv_attributes},
                                                        {ahf_address, dv_address}});

// The TR-DOS print file is described by its builder.
constexpr Tdescription descriptions[headerkindcount] = {
    /* hk_program */
    describedas({{phf_name, dv_name},
                 {phf_program, dv_program},
                 {phf_variables, dv_variables},
                 {phf_attributes, dv_attributes},
                 {phf_address, dv_address}}),
    /* hk_programline */
    describedas({{plf_name, dv_name},
                 {plf_line, dv_line},
                 {plf_program, dv_program},
                 {plf_variables, dv_variables},
                 {plf_attributes, dv_attributes},
                 {plf_address, dv_address}}),
    /* hk_numarray */ arraydescription,
    /* hk_chararray */ arraydescription,
    /* hk_bytes */
    describedas({{bhf_name, dv_name},
                 {bhf_start, dv_start},
                 {bhf_length, dv_length},
                 {bhf_attributes, dv_attributes},
                 {bhf_autostart, dv_autostart}}),
    /* hk_screen */ describedas({{shf_name, dv_name}, {shf_attributes, dv_attributes}, {shf_autostart, dv_autostart}}),
    /* hk_custom */
    describedas({{chf_name, dv_name},
                 {chf_type, dv_type},
                 {chf_length, dv_length},
                 {chf_param1, dv_param1},
                 {chf_param2, dv_param2},
                 {chf_attributes, dv_attributes}}),
    /* hk_broken */
    describedas({{bkf_name, dv_name},
                 {bkf_type, dv_type},
                 {bkf_length, dv_length},
                 {bkf_param1, dv_param1},
                 {bkf_param2, dv_param2},
                 {bkf_parity, dv_parity},
                 {bkf_attributes, dv_attributes}}),
    /* hk_headerless */ describedas({{nhf_name, dv_name}, {nhf_attributes, dv_attributes}}),
    /* hk_print */ {},
};

Ttemplatevalue describedvalue(Tdescribed source, const Theadervalues& v, const std::string& shownvariable)
{
    switch (source) {
    case dv_none: break;
    case dv_name: return std::string(v.name);
    case dv_program: return int64_t(v.programlength);
    case dv_variables: return int64_t(v.variableslength);
    case dv_line: return int64_t(v.line);
    case dv_variable: return shownvariable;
    case dv_start: return int64_t(v.start);
    case dv_length: return v.length;
    case dv_type: return int64_t(v.headertype);
    case dv_param1: return int64_t(v.param1);
    case dv_param2: return v.param2;
    case dv_parity: return int64_t(v.parity);
    case dv_attributes: return std::string(v.attributes);
    case dv_address: return int64_t(v.address);
    case dv_autostart: return int64_t(v.autostart);
    }
    return int64_t(0);
}

}  // namespace

Ttemplatevalues describeheader(int type, Theaderkind kind, const Theadervalues& v, const std::string& shownvariable)
{
    Ttemplatevalues values;
    if (kind >= headerkindcount)
        return values;
    const Tdescription& description = descriptions[kind];
    for (int field = 0; field < description.count; ++field)
        values.push_back(describedvalue(description.sources[size_t(field)], v, shownvariable));
    const Tblockfieldrow* fields = blockfieldsof(type);
    if (fields && fields->fields.size() < values.size())
        values.resize(fields->fields.size());
    return values;
}

bool appendtapeheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& v, int32_t pause)
{
    using R = Ttapeheaderrecord;
    Tchecked checked;
    const Ttaperow* row = checkedrow(taperows, &Ttaperow::tapetype, kind, v, checked);
    if (!row)
        return false;
    std::string record(R::size, '\0');
    record[R::typeoffset] = char(typeofrow(row->headertype, v.headertype));
    record.replace(R::nameoffset, R::namesize, fitheadername(v.name, R::namesize));
    putwords(record, std::array{R::lengthoffset, R::param1offset, R::param2offset}, row->words, v, checked);
    return appenddescribed(file, row->tapetype, kind, v, shownheadername(fitheadername(v.name, R::namesize)),
                           checked, std::move(record), pause);
}

bool appenddskheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& v)
{
    using R = Tplus3headerrecord;
    Tchecked checked;
    const Ttaperow* row = checkedrow(taperows, &Ttaperow::dsktype, kind, v, checked);
    if (!row)
        return false;
    std::string dotted = filenametodotted(std::string(v.name));
    std::string record;
    if (kind == hk_headerless) {
        dotted.resize(R::headerlessize, ' ');
        record = dotted;
    } else {
        TByteWriter w(record);
        w.fixed(dotted, R::dottednamesize);
        w.bytes(Tplus3header::signature);
        w.u8(Tplus3header::softeof);
        w.u8(1);  // issue
        w.u8(0);  // version
        w.u32le((wordof(row->words[0], v, checked.letter) + int64_t(Tplus3header::size)) & 0xFFFFFFFF);
        w.padto(R::size);
        record[R::typeoffset] = char(typeofrow(row->headertype, v.headertype));
        putwords(record, std::array{R::lengthoffset, R::param1offset, R::param2offset}, row->words, v, checked);
        record[R::checksumoffset] = char(kind == hk_broken ? uint8_t(v.parity & 0xFF) : plus3recordchecksum(record));
    }
    return appenddescribed(file, row->dsktype, kind, v, dottedtotext(dotted), checked, std::move(record), -1);
}

bool appendtrdheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& v)
{
    using R = Ttrdosrecord;
    Tchecked checked;
    const Ttrdrow* row = checkedrow(trdrows, &Ttrdrow::type, kind, v, checked);
    if (!row)
        return false;
    // A custom header's parameter 2 outside 0..65535 is stored as 0 and shown as "none".
    Theadervalues values = v;
    const bool hasparam2 = v.param2 >= 0 && v.param2 <= 65535;
    if (kind == hk_custom && !hasparam2)
        values.param2 = 0;
    const uint8_t typeletter = typeofrow(row->letter, v.headertype);
    std::string record(R::size, '\0');
    record.replace(0, R::namesize, fitheadername(v.name, R::namesize));
    record[R::typeoffset] = char(typeletter);
    putwords(record, std::array{R::startoffset, R::lengthoffset, R::extraoffset}, row->words, values, checked);
    const std::string shown = shownheadername(fitheadername(v.name, R::namesize));
    if (kind == hk_custom) {
        Tfieldvalues f(tcf_param2);
        f[tcf_name] = shown;
        f[tcf_type] = trdtypetext(typeletter);
        f[tcf_length] = v.length;
        f[tcf_param1] = int64_t(v.param1);
        f[tcf_param2] = hasparam2 ? std::to_string(v.param2) : std::string("none");
        return appendrecord(file, row->type, f, std::move(record), -1);
    }
    if (kind == hk_print) {
        // An extent below 256 stands in the start word with a blank behind
        // it; a connected print file has its 32-bit length in the length
        // and extra words.
        Tfieldvalues f(tpf_length);
        f[tpf_name] = shown;
        f[tpf_length] = v.length;
        putword(record, R::lengthoffset, v.length);
        if (v.extent < 256) {
            record[R::startoffset] = char(v.extent & 0xFF);
            record[R::startoffset + 1] = ' ';
            f[tpf_extent] = std::to_string(v.extent);
        } else {
            putword(record, R::extraoffset, v.length >> 16);
            f[tpf_extent] = std::string("Connected");
        }
        return appendrecord(file, row->type, f, std::move(record), -1);
    }
    return appenddescribed(file, row->type, kind, v, shown, checked, std::move(record), -1);
}

bool appendmgtheader(TSpectrumFile& file, Theaderkind kind, const Theadervalues& v)
{
    using R = Tmgtheaderrecord;
    Tchecked checked;
    const Tmgtrow* row = checkedrow(mgtrows, &Tmgtrow::type, kind, v, checked);
    if (!row)
        return false;
    const uint8_t filetype = typeofrow(row->filetype, v.mgtfiletype & 0x1F);
    std::string record = mgtrecord(filetype, v);
    record[R::typeoffset] = char(typeofrow(row->headertype, v.headertype));
    putwords(record, std::array{R::lengthoffset, R::startoffset, R::paramoffset, R::autostartoffset}, row->words, v,
             checked);
    const std::string shown = mgtshownname(v);
    if (kind == hk_custom) {
        // The file type is shown by its name.
        Tfieldvalues f(mcf_attributes);
        f[mcf_name] = shown;
        f[mcf_filetype] = std::string(mgtfiletypenames[filetype]);
        f[mcf_datatype] = int64_t(v.headertype);
        f[mcf_length] = v.length;
        f[mcf_param1] = int64_t(v.param1);
        f[mcf_param2] = v.param2;
        f[mcf_param3] = int64_t(v.param3);
        f[mcf_attributes] = std::string(v.attributes);
        return appendrecord(file, row->type, f, std::move(record), -1);
    }
    const uint16_t type = row->autostarttype != noblock && v.autostart != 0 ? row->autostarttype : row->type;
    return appenddescribed(file, type, kind, v, shown, checked, std::move(record), -1);
}

bool appendmgtfileheader(TSpectrumFile& file, Tmgtfilekind kind, const Theadervalues& v)
{
    using R = Tmgtheaderrecord;
    struct Tfilerow {
        uint16_t type;
        uint8_t filetype;
    };
    static constexpr Tfilerow rows[] = {
        /* mfk_opentype */ {mgtopentypeheader, mft_opentype},
        /* mfk_execute */ {mgtexecuteheader, mft_execute},
        /* mfk_subdirectory */ {mgtunidossubdir, mft_subdirectory},
        /* mfk_create */ {mgtcreateheader, mft_create},
    };
    if (kind >= std::size(rows))
        return false;
    std::string record = mgtrecord(rows[kind].filetype, v);
    Tfieldvalues f(msf_attributes);
    f[msf_name] = mgtshownname(v);
    f[msf_size] = v.length;
    f[msf_attributes] = std::string(v.attributes);
    switch (kind) {
    case mfk_opentype:
        // The length in 64K units and the rest; the header type is 9.
        record[R::lengthhighoffset] = char((v.length >> 16) & 0xFF);
        record[R::typeoffset] = 9;
        putword(record, R::lengthoffset, v.length);
        break;
    case mfk_execute: {
        Tfieldvalues named(nhf_attributes);
        named[nhf_name] = mgtshownname(v);
        named[nhf_attributes] = std::string(v.attributes);
        return appendrecord(file, rows[kind].type, named, std::move(record), -1);
    }
    case mfk_subdirectory:
        // The capacity in the length's high byte.
        record[R::lengthoffset + 1] = char(v.length & 0xFF);
        break;
    case mfk_create: putword(record, R::lengthoffset, v.length); break;
    }
    return appendrecord(file, rows[kind].type, f, std::move(record), -1);
}

bool appendmgtsnapshotheader(TSpectrumFile& file, bool snapshot128k, const Theadervalues& v,
                             const Tsnapshotregisters& r, int index)
{
    using R = Tmgtheaderrecord;
    std::string record = mgtrecord(snapshot128k ? mft_snapshot128k : mft_snapshot48k, v);
    const int64_t af_ = (int64_t(r.a_ & 0xFF) << 8) | (r.f_ & 0xFF);
    const int64_t words[] = {r.iy, r.ix, r.de_, r.bc_, r.hl_, af_, r.de, r.bc, r.hl};
    size_t offset = R::registersoffset;
    for (int64_t word : words) {
        putword(record, offset, word);
        offset += 2;
    }
    record[R::ioffset] = char(r.i & 0xFF);
    putword(record, R::spoffset, r.sp);
    Tfieldvalues f(nhf_attributes);
    f[nhf_name] = mgtshownname(v);
    f[nhf_attributes] = std::string(v.attributes);
    return appendrecord(file, snapshot128k ? mgt128ksnapshotheader : mgt48ksnapshotheader, f, std::move(record), -1,
                        index);
}
