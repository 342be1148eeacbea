// The composer's block loaders: the records of the output file taken apart
// into the rows of a block type, so an existing block can be edited or turned
// into another type. The header loaders read the fields of the header kind the
// block has (the source type) and place them into the rows of the composing
// type, so a header moves between tape, +3DOS, TR-DOS and M.G.T.; every other
// loader reads records of its own type. Loaders only fill rows and the memory
// editor; the output file is left as it is.
#include "blockwindows/composer/composer.h"
#include "blockwindows/composer/composerbuild.h"

#include "common/utility.h"
#include "formats/tape/tzxnames.h"
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include <algorithm>

namespace {

constexpr char valueseparator = templatevalueseparator;

// What a loader works with: the composer, the output file and its record 0.
// Fields are named as model/blockfields.h names them, rows as
// composerbuild.h lays them out.
struct Tload {
    Tdatablockcomposer& c;
    const TSpectrumFile& file;
    int count;
    bool ok = false;
    int type = 0;
    std::string params;
    const std::string* data = nullptr;
    int32_t length = 0;
    int32_t pause = -1;

    Tload(Tdatablockcomposer& composer, const TSpectrumFile& f) : c(composer), file(f), count(f.getblockcount())
    {
        ok = file.getblock(0, type, params, data, length, pause, 0);
    }
    std::string param(int field) const { return getfield(params, field, valueseparator); }
    int paramcount() const { return getfieldcount(params, valueseparator); }
    // set: written always, normalised.
    void set(int row, const std::string& text, bool addlf = false) { c.setrowvalue(row, text, false, addlf, true); }
    // set if any: written when not empty, normalised in both cases.
    void setifany(int row, const std::string& text, bool addlf = false) { c.setrowvalue(row, text, true, addlf, true); }
    void setpause(int row) { c.setintegervalue(row, pause); }
    // The memory editor gets record 0's data, the data-length row its length.
    void setdata()
    {
        std::string bytes;
        if (data && length > 0)
            bytes = data->substr(0, size_t(length));
        c.setmemory(bytes);
        set(datalengthrow, std::to_string(length));
    }
};

std::string field(std::string_view values, int n) { return getfield(values, n, valueseparator); }

// ---------------------------------------------------------------- code lookups

void setendiannessvalue(Tload& l, int row, std::string_view text)
{
    const int index = bitorderindex(text);
    if (index >= 0)
        l.set(row, std::to_string(index));
}

void setbitplayingvalue(Tload& l, int row, std::string_view text)
{
    const int index = bytepositionindex(text);
    if (index >= 0)
        l.set(row, std::to_string(index));
}

void setarchiveclassvalue(Tload& l, int row, std::string_view text)
{
    // A class the list has no entry for stays as the record names it
    // ("(20)"), for the build to refuse by that name rather than as -1.
    int index;
    uint8_t id;
    archiveinfoid(text, index, id);
    l.set(row, index >= 0 ? std::to_string(index) : std::string(text));
}

// The type and id rows of a hardware group.
void sethardwarevalues(Tload& l, int group, std::string_view type, std::string_view id)
{
    uint8_t typebyte, idbyte;
    hardwareinfoid(tzxhw_120, type, id, typebyte, idbyte);
    l.set(grouprow(group, hardwarerows, hwf_type), std::to_string(typebyte));
    l.set(grouprow(group, hardwarerows, hwf_id), std::to_string(idbyte));
}

void setrunabilityvalue(Tload& l, int row, std::string_view text)
{
    l.set(row, std::to_string(hardwareusageindex(text) + 1));
}

void setpolarityvalue(Tload& l, int row, std::string_view text) { l.set(row, std::to_string(polarityindex(text))); }

void setsignallevelvalue(Tload& l, int row, std::string_view text)
{
    l.set(row, std::to_string(signallevelindex(text)));
}

void setpokevalue(Tload& l, int row, const std::string& text) { l.setifany(row, text == "?" ? std::string() : text); }

// ---------------------------------------------------------------- headers

struct Theaderlayout {
    int32_t length;        // the record length that carries the name bytes
    size_t offset, width;  // the name bytes
};
constexpr Theaderlayout tapelayout{17, 1, 10};
constexpr Theaderlayout plus3layout{140, 0, 12};
constexpr Theaderlayout trdoslayout{15, 0, 8};
constexpr Theaderlayout mgtlayout{59, 0, 10};

bool istapeheader(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) || type == tapebrokenheader ||
           type == tapecustomheader;
}
bool isplus3header(int type) { return type >= dskprogramheader && type <= dskheaderless; }
bool istrdosheader(int type) { return type >= trdprogramheader && type <= trdprintheader; }
bool ismgtheader(int type)
{
    return (type >= mgtprogramheader && type <= mgtopentypeheader) ||
           (type >= mgtscreensautostartheader && type <= mgtcreateheader);
}

std::string namebytes(const Tload& l, const Theaderlayout& layout)
{
    if (l.length != layout.length || !l.data || l.data->size() < layout.offset + layout.width)
        return {};
    return l.data->substr(layout.offset, layout.width);
}

// Step A: the name into the name row and the memory editor (which the
// builders take as the name); an M.G.T. name carries its directory in front
// of a "/".
bool headername(Tload& l)
{
    if (!l.ok)
        return false;
    std::string name, bytes;
    bool hasbytes = false;
    if (istapeheader(l.type) || isplus3header(l.type) || istrdosheader(l.type)) {
        const Theaderlayout& layout =
            istapeheader(l.type) ? tapelayout : isplus3header(l.type) ? plus3layout : trdoslayout;
        bytes = namebytes(l, layout);
        hasbytes = !bytes.empty();
        if (hasbytes)
            name = l.param(phf_name);
    } else if (ismgtheader(l.type)) {
        bytes = namebytes(l, mgtlayout);
        hasbytes = !bytes.empty();
        name = l.param(phf_name);
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos && slash + 1 < name.size()) {
            const std::string directory = name.substr(0, slash);
            name = name.substr(slash + 1);
            setfield(l.params, phf_name, valueseparator, name);
            int row;
            std::string value;
            if (l.c.findrowbytype(pt_mgtdir, row, value))
                l.setifany(row, directory);
        }
    }
    if (!name.empty())
        l.set(namerow, name);
    // The name's own bytes, not the name as shown: a name with characters the
    // description cannot show, or none, is built back as it was.
    std::string source = hasbytes ? bytes : name;
    if (hasbytes || !name.empty()) {
        // A +3DOS name given to another family loses its padding and dot.
        const int target = l.c.parametertypeofrow(namerow);
        if (isplus3header(l.type) && target != pt_dskname) {
            source = plainplus3name(source, target == pt_trdname ? trdoslayout.width : tapelayout.width);
            l.set(namerow, source);
        }
        switch (target) {
        case pt_name: l.c.setmemory(formattapename(source)); break;
        case pt_dskname: l.c.setmemory(formatdskname(source)); break;
        case pt_trdname: l.c.setmemory(formattrdname(source)); break;
        case pt_mgtname: l.c.setmemory(formatmgtname(source)); break;
        default: break;
        }
    }
    return true;
}

// Steps B to E: the lengths and addresses by the header kind of the source;
// field is the source's next field not used (its attributes where it has
// them), row the composing type's next row (its attributes or its pause).
// False when the source is of no kind the step knows.
bool programfields(Tload& l, int& field, int& row)
{
    if (!headername(l))
        return false;
    const uint16_t source = l.c.sourceblocktype;
    row = rowafter(phf_variables);
    if (isblocktypein(source, programheadertypes)) {
        l.set(phf_program, l.param(phf_program)), l.set(phf_variables, l.param(phf_variables));
        field = phf_attributes;
        return true;
    }
    if (isblocktypein(source, programlineheadertypes)) {
        l.set(phf_program, l.param(plf_program)), l.set(phf_variables, l.param(plf_variables));
        field = plf_attributes;
        return true;
    }
    return false;
}

bool programlinefields(Tload& l, int& field, int& row)
{
    if (!headername(l))
        return false;
    const uint16_t source = l.c.sourceblocktype;
    row = rowafter(lhr_line);
    if (isblocktypein(source, programlineheadertypes)) {
        l.set(lhr_program, l.param(plf_program)), l.set(lhr_variables, l.param(plf_variables));
        l.set(lhr_line, l.param(plf_line));
        field = plf_attributes;
        return true;
    }
    if (isblocktypein(source, programheadertypes)) {
        l.set(lhr_program, l.param(phf_program)), l.set(lhr_variables, l.param(phf_variables));
        field = phf_attributes;
        return true;
    }
    return false;
}

// A screen header as a byte header: the screen's place and length.
constexpr std::string_view screenstart = "16384", screenlength = "6912";

bool codefields(Tload& l, int& field, int& row)
{
    if (!headername(l))
        return false;
    const uint16_t source = l.c.sourceblocktype;
    row = rowafter(bhf_length);
    if (isblocktypein(source, bytesheadertypes)) {
        l.set(bhf_start, l.param(bhf_start)), l.set(bhf_length, l.param(bhf_length));
        field = bhf_attributes;
        return true;
    }
    if (isblocktypein(source, screenheadertypes)) {
        l.set(bhf_start, std::string(screenstart)), l.set(bhf_length, std::string(screenlength));
        field = shf_attributes;
        return true;
    }
    return false;
}

bool screenfields(Tload& l, int& field, int& row)
{
    if (!headername(l))
        return false;
    const uint16_t source = l.c.sourceblocktype;
    row = rowafter(shf_name);
    if (isblocktypein(source, screenheadertypes)) {
        field = shf_attributes;
        return true;
    }
    if (isblocktypein(source, bytesheadertypes)) {
        field = bhf_attributes;
        return true;
    }
    return false;
}

using Theaderstep = bool (*)(Tload&, int&, int&);

// The row of the first row of a kind, or the row past the last.
int rowoftype(const Tload& l, int parametertype)
{
    int row;
    std::string value;
    return l.c.findrowbytype(parametertype, row, value) ? row : rowafter(l.c.rowcount());
}

// Tape headers: the pause into the pause row.
template <Theaderstep step>
void tapeheader(Tload& l)
{
    int field, row;
    if (step(l, field, row))
        l.setpause(row);
}

// The fields after the name into the rows of the same fields, up to a row
// (not included); the headers of these kinds lay their rows out as their
// fields.
void fieldsafterthename(Tload& l, int endrow)
{
    for (int field = rowafter(namerow); field <= l.paramcount() && field < endrow; ++field)
        l.set(field, l.param(field));
}

// The other tape headers: their fields up to the pause row, which takes the
// pause (a broken header's parity never lands there when it becomes a
// custom one).
void othertapeheader(Tload& l)
{
    if (!headername(l))
        return;
    const int pauserow = rowoftype(l, pt_pause);
    fieldsafterthename(l, pauserow);
    l.setpause(pauserow);
}

// +3DOS headers: the attributes after the fields of the step.
template <Theaderstep step>
void plus3header(Tload& l)
{
    int field, row;
    if (step(l, field, row))
        l.set(row, l.param(field));
}

template <Theaderstep step>
void trdosheader(Tload& l)
{
    int field, row;
    step(l, field, row);
}

// The headers whose rows follow their fields one by one.
void otherheader(Tload& l)
{
    if (headername(l))
        fieldsafterthename(l, INT_MAX);
}

// M.G.T. headers: the remaining fields into the rows after the step's, up
// to the directory row (which the name's path fills).
template <Theaderstep step>
void mgtheader(Tload& l)
{
    int field, row;
    if (!step(l, field, row))
        return;
    const int directoryrow = rowoftype(l, pt_mgtdir);
    for (; field <= l.paramcount() && row < directoryrow; ++field, ++row)
        l.set(row, l.param(field));
}

void othermgtheader(Tload& l)
{
    if (headername(l))
        fieldsafterthename(l, rowoftype(l, pt_mgtdir));
}

void mgtsnapshotheader(Tload& l)
{
    if (!l.ok || (l.type != mgt48ksnapshotheader && l.type != mgt128ksnapshotheader))
        return;
    othermgtheader(l);
    int row;
    std::string value;
    if (l.c.findrowbytype(pt_z80sna, row, value))
        l.set(row, "{loaded snapshot}");
}

void plus3headerless(Tload& l)
{
    if (!l.ok || l.length != int32_t(plus3layout.width) || !l.data || l.data->size() < plus3layout.width)
        return;
    l.set(namerow, l.param(nhf_name));
    l.c.setmemory(l.data->substr(0, plus3layout.width));
    fieldsafterthename(l, INT_MAX);
}

// ---------------------------------------------------------------- data blocks

void plaindata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.setpause(rowafter(datalengthrow));
}

// Custom and broken data: the flag or the parity.
void flaggeddata(Tload& l)
{
    static_assert(int(cbf_flag) == int(bbf_parity), "both kinds hold their one value in the first field");
    if (!l.ok)
        return;
    l.setdata();
    l.set(datafieldrow(cbf_flag), l.param(cbf_flag));
    l.setpause(rowafter(datafieldrow(cbf_flag)));
}

// Broken custom data (flag and parity), direct recording (sample length and
// last bits).
void twoparameterdata(Tload& l)
{
    static_assert(int(bcf_flag) == int(drf_sample) && int(bcf_parity) == int(drf_lastbits),
                  "both kinds hold two numbers in the same fields");
    if (!l.ok)
        return;
    l.setdata();
    l.set(datafieldrow(bcf_flag), l.param(bcf_flag));
    l.set(datafieldrow(bcf_parity), l.param(bcf_parity));
    l.setpause(rowafter(datafieldrow(bcf_parity)));
}

// File content: the file name, its one text.
void filecontentdata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(datafieldrow(txf_text), l.param(txf_text));
}

void dataonly(Tload& l)
{
    if (l.ok)
        l.setdata();
}

// A character map's first row is its character size, which follows the bytes.
void charmap(Tload& l)
{
    if (!l.ok)
        return;
    l.c.setmemory(l.data && l.length > 0 ? l.data->substr(0, size_t(l.length)) : std::string());
    l.setifany(datafieldrow(cmf_id), l.param(cmf_id));
    l.c.setrowvalue(datafieldrow(cmf_columns), l.param(cmf_columns), false, false, false);
    l.set(datafieldrow(cmf_rows), l.param(cmf_rows));
}

void pzxdata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    for (int field : {pdd_lastbits, pdd_extrapulses, pdd_zero, pdd_one})
        l.set(datafieldrow(field), l.param(field));
    setsignallevelvalue(l, datafieldrow(pdd_level), l.param(pdd_level));
}

void c64data(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    // A block without the XOR checksum bit shows "none": the row stays empty.
    for (int field = c64f_pilotpulses; field <= c64f_lastbits; ++field)
        l.set(datafieldrow(field),
              field == c64f_xorbit && sametext(l.param(field), "none") ? std::string() : l.param(field));
    setendiannessvalue(l, datafieldrow(c64f_endianess), l.param(c64f_endianess));
    l.setpause(rowafter(datafieldrow(c64f_endianess)));
}

void c64turbodata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    for (int field = c64t_zero; field <= c64t_trailingbyte; ++field)
        if (field != c64t_bitsplaying && field != c64t_endianess)
            l.set(datafieldrow(field), l.param(field));
    setbitplayingvalue(l, datafieldrow(c64t_bitsplaying), l.param(c64t_bitsplaying));
    setendiannessvalue(l, datafieldrow(c64t_endianess), l.param(c64t_endianess));
    l.setpause(rowafter(datafieldrow(c64t_trailingbyte)));
}

// The blocks whose data were read from a file: the read row says so.
void cswrecording(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(readrow, "{loaded CSW data}");
    l.set(readfieldrow(csf_rate), l.param(csf_rate));
    l.setpause(rowafter(readfieldrow(csf_rate)));
}

void metadata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(readrow, "{loaded VRM data}");
    l.setifany(readfieldrow(txf_text), l.params);
}

void snapshotdata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(readrow, "{loaded file}." + l.param(txf_text));
}

void drovandata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(readrow, "{loaded file}");
    l.setifany(readfieldrow(txf_text), l.params, true);
}

void picturedata(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.set(readrow, "{loaded file}." + l.param(pcf_kind));
    l.setifany(readfieldrow(pcf_description), l.param(pcf_description), true);
}

void separatescreen(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.setifany(datafieldrow(sbf_description), l.param(sbf_description), true);
    l.set(datafieldrow(sbf_border), l.param(sbf_border));
}

void custominfo(Tload& l)
{
    if (!l.ok)
        return;
    l.setdata();
    l.setifany(datafieldrow(txf_text), l.params, true);
}

// ---------------------------------------------------------------- signal and information blocks

// Turbo and pure data: the timings first..last in their rows, then the pause.
template <int first, int last>
void timingfields(Tload& l)
{
    if (!l.ok)
        return;
    for (int field = first; field <= last; ++field)
        l.setifany(field, l.param(field));
    l.setpause(rowafter(last));
}

// The kinds whose rows are their fields: one or two numbers, one or two texts.
template <int field>
void oneparameter(Tload& l)
{
    if (l.ok)
        l.setifany(field, l.param(field));
}

template <int first, int second>
void twoparameters(Tload& l)
{
    if (!l.ok)
        return;
    l.setifany(first, l.param(first));
    l.setifany(second, l.param(second));
}

void onetext(Tload& l)
{
    if (l.ok)
        l.setifany(txf_text, l.param(txf_text), true);
}

void message(Tload& l)
{
    if (!l.ok)
        return;
    l.setifany(msg_text, l.param(msg_text), true);
    l.setifany(msg_time, l.param(msg_time), true);
}

void alltext(Tload& l)
{
    if (l.ok)
        l.setifany(txf_text, l.params, true);
}

void signallevel(Tload& l)
{
    if (l.ok)
        setsignallevelvalue(l, txf_text, l.params);
}

void pzxpause(Tload& l)
{
    if (!l.ok)
        return;
    l.setifany(ppf_delay, l.param(ppf_delay));
    setsignallevelvalue(l, ppf_level, l.param(ppf_level));
}

// The lists of one record per entry: the count, then each record's values.
std::string recordparams(const Tload& l, int index)
{
    std::string params;
    l.file.getparams(index, params);
    return params;
}

void onevalueperrecord(Tload& l)  // pulse sequence, call
{
    static_assert(int(plsf_length) == int(jmf_target), "both kinds hold their one value in the first field");
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i)
        l.set(grouprow(i, onevaluerows, plsf_length), field(recordparams(l, i), plsf_length));
}

void selection(Tload& l)
{
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i) {
        const std::string params = recordparams(l, i);
        l.set(grouprow(i, selectionrows, slf_target), field(params, slf_target), true);
        l.set(grouprow(i, selectionrows, slf_title), field(params, slf_title), true);
    }
}

void archiveinfo(Tload& l)
{
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i) {
        const std::string params = recordparams(l, i);
        setarchiveclassvalue(l, grouprow(i, archiverows, arf_kind), field(params, arf_kind));
        l.setifany(grouprow(i, archiverows, arf_text), field(params, arf_text), true);
    }
}

void hardwareinfo(Tload& l)
{
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i) {
        const std::string params = recordparams(l, i);
        sethardwarevalues(l, i, field(params, hwf_type), field(params, hwf_id));
        setrunabilityvalue(l, grouprow(i, hardwarerows, hwf_usage), field(params, hwf_usage));
    }
}

void pokelist(Tload& l)
{
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i) {
        const std::string params = recordparams(l, i);
        l.set(grouprow(i, pokerows, pkf_address), field(params, pkf_address));
        setpokevalue(l, grouprow(i, pokerows, pkf_value), field(params, pkf_value));
        setpokevalue(l, grouprow(i, pokerows, pkf_page), field(params, pkf_page));
        setpokevalue(l, grouprow(i, pokerows, pkf_old), field(params, pkf_old));
    }
}

void symbollist(Tload& l)
{
    if (!l.ok)
        return;
    l.set(countrow, std::to_string(l.count));
    for (int i = 0; i < l.count; ++i) {
        const std::string params = recordparams(l, i);
        setpolarityvalue(l, grouprow(i, symbolrows, syf_polarity - syf_number), field(params, syf_polarity));
        l.set(grouprow(i, symbolrows, syf_pulses - syf_number), field(params, syf_pulses));
    }
}

void emulationinfo(Tload& l)
{
    if (!l.ok)
        return;
    for (int i = 0; i < l.count; ++i) {
        if (l.file.getblocktype(i) != tzxemulationblock)
            continue;
        const std::string params = recordparams(l, i);
        const std::string name = field(params, emf_name), value = field(params, emf_value);
        int row;
        if (emulationflagindex(name, row)) {
            const int code = row == tzxvideosyncrow ? indexoftext(videosynctexts, 3, value)
                                                    : indexoftext(noyestexts, 1, value);
            l.set(row, std::to_string(code));
        } else if (sametext(name, "Screen refresh delay")) {
            l.set(emulationdelayrow, value);
        } else if (sametext(name, "Interrupt frequency")) {
            l.set(emulationfrequencyrow, value);
        }
    }
}

void poketrainerlist(Tload& l)
{
    if (!l.ok)
        return;
    l.setifany(tlr_general, l.params, true);
    int trainers = 0;
    for (int i = 1; i < l.count; ++i)
        if (l.file.getblocktype(i) == tzxtrainerblock)
            ++trainers;
    l.set(tlr_count, std::to_string(trainers));
    int trainer = 0;
    for (int t = 1; t < l.count; ++t) {
        if (l.file.getblocktype(t) != tzxtrainerblock)
            continue;
        l.setifany(trainerrow(trainer, tlr_description), field(recordparams(l, t), trf_title), true);
        int first, last;
        if (findblockrun(tzxpokeblock, l.file, t + 1, l.count, first, last)) {
            std::string pokes;
            getpokeslist(l.file, first, last, pokes);
            l.setifany(trainerrow(trainer, tlr_pokes), pokes);
        }
        ++trainer;
    }
}

void generalizeddata(Tload& l)
{
    if (!l.ok)
        return;
    int i = 0;
    int32_t pause = 0;
    int first, last;
    if (l.type == tzxgeneralizedsync) {
        pause = l.pause;
        i = 1;
        if (findblockrun(tzxpilotsyncsymbols, l.file, i, l.count, first, last)) {
            std::string symbols;
            getsymbollist(tzxpilotsyncsymbols, l.file, first, last, symbols);
            l.setifany(gdr_pilotsymbols, symbols);
            i = last + 1;
            if (i < l.count && l.file.getblocktype(i) == tzxpilotsyncdatastream) {
                l.setifany(gdr_pilotstream, recordparams(l, i));
                ++i;
            }
        }
    }
    int type;
    std::string params;
    int32_t datapause;
    if (l.file.getblockpauseparams(i, type, params, datapause) && type == tzxgeneralizeddata) {
        pause = datapause;
        const int64_t total = texttointeger(field(params, gdf_symbols), 0);
        ++i;
        if (findblockrun(tzxdatasymbols, l.file, i, l.count, first, last)) {
            std::string symbols;
            getsymbollist(tzxdatasymbols, l.file, first, last, symbols);
            l.setifany(gdr_datasymbols, symbols);
            i = last + 1;
            if (i < l.count && l.file.getblocktype(i) == tzxdatastream) {
                const std::string* stream = l.file.getblockdata(i);
                const int32_t length = l.file.getblocklength(i);
                l.c.setmemory(stream && length > 0 ? stream->substr(0, size_t(length)) : std::string());
                l.setifany(gdr_datastream, "{" + std::to_string(total) + " total symbols}");
            }
        }
    }
    l.set(gdr_pause, std::to_string(std::max(pause, 0)));
}

void registervalues(Tload& l)
{
    Tsnapshotregisters r;
    if (!l.file.getregisters(0, l.count - 1, r))
        return;
    Tdatablockcomposer& c = l.c;
    c.setvaluebylabel("a register", r.a);
    c.setvaluebylabel("f register", r.f);
    c.setvaluebylabel("bc register", r.bc);
    c.setvaluebylabel("de register", r.de);
    c.setvaluebylabel("hl register", r.hl);
    c.setvaluebylabel("a\xB4 register", r.a_);
    c.setvaluebylabel("f\xB4 register", r.f_);
    c.setvaluebylabel("bc\xB4 register", r.bc_);
    c.setvaluebylabel("de\xB4 register", r.de_);
    c.setvaluebylabel("hl\xB4 register", r.hl_);
    c.setvaluebylabel("i register", r.i);
    c.setvaluebylabel("r register", r.r);
    c.setvaluebylabel("ix register", r.ix);
    c.setvaluebylabel("iy register", r.iy);
    c.setvaluebylabel("sp register", r.sp);
    if (r.pc >= 0)
        c.setvaluebylabel("pc register", r.pc);
    if (r.im >= 0)
        c.setvaluebylabel("interrupt mode", r.im);
    if (r.iff1 >= 0)
        c.setvaluebylabel("iff1", r.iff1 & 1);
    if (r.iff2 >= 0)
        c.setvaluebylabel("iff2", r.iff2 & 1);
}

void out7ffdvalue(Tload& l)
{
    if (l.ok)
        l.c.setvaluebylabel("OUT 7FFDh value", hextovalue(l.params));
}

// ---------------------------------------------------------------- the loader table

using Tloader = void (*)(Tload&);
struct Tloaderrow {
    uint16_t type;
    Tloader load;
};

// One row per composing type. Not listed, so their rows keep the defaults:
// the empty templates, the generated programs (loaders, REM and DATA code),
// the extended fragment and the disk formats.
constexpr Tloaderrow loaders[] = {
    {tapeprogramheader, tapeheader<programfields>},
    {tapeprogramlineheader, tapeheader<programlinefields>},
    {tapebyteheader, tapeheader<codefields>},
    {tapescreensheader, tapeheader<screenfields>},
    {tapenumheader, othertapeheader},
    {tapealphaheader, othertapeheader},
    {tapebrokenheader, othertapeheader},
    {tapecustomheader, othertapeheader},
    {dskprogramheader, plus3header<programfields>},
    {dskprogramlineheader, plus3header<programlinefields>},
    {dskbyteheader, plus3header<codefields>},
    {dskscreensheader, plus3header<screenfields>},
    {dsknumheader, otherheader},
    {dskalphaheader, otherheader},
    {dskcustomheader, otherheader},
    {dskbrokenheader, otherheader},
    {dskheaderless, plus3headerless},
    {trdprogramheader, trdosheader<programfields>},
    {trdprogramlineheader, trdosheader<programlinefields>},
    {trdbyteheader, trdosheader<codefields>},
    {trdscreensheader, trdosheader<screenfields>},
    {trdnumheader, otherheader},
    {trdalphaheader, otherheader},
    {trdcustomheader, otherheader},
    {trdprintheader, otherheader},
    {mgtprogramheader, mgtheader<programfields>},
    {mgtprogramlineheader, mgtheader<programlinefields>},
    {mgtbyteheader, mgtheader<codefields>},
    {mgtbyteautostartheader, mgtheader<codefields>},
    {mgtscreensheader, mgtheader<screenfields>},
    {mgtscreensautostartheader, mgtheader<screenfields>},
    {mgtnumheader, othermgtheader},
    {mgtalphaheader, othermgtheader},
    {mgtcustomheader, othermgtheader},
    {mgtopentypeheader, othermgtheader},
    {mgtexecuteheader, othermgtheader},
    {mgtunidossubdir, othermgtheader},
    {mgtcreateheader, othermgtheader},
    {mgt48ksnapshotheader, mgtsnapshotheader},
    {mgt128ksnapshotheader, mgtsnapshotheader},
    {romblock, plaindata},
    {screensblock, plaindata},
    {sysvarblock, plaindata},
    {channelblock, plaindata},
    {programblock, plaindata},
    {varsblock, plaindata},
    {stacksblock, plaindata},
    {mcodeblock, plaindata},
    {udgblock, plaindata},
    {standardblock, plaindata},
    {fragmentblock, plaindata},
    {extendeddatablock, plaindata},
    {extendedfragmentblock, plaindata},
    {pixelsscreenblock, plaindata},
    // The Timex screens load as the data blocks they are built as, so their
    // bytes come back when they are built again.
    {timexhicolorscreensblock, plaindata},
    {mltscreensblock, plaindata},
    {customblock, flaggeddata},
    {brokenblock, flaggeddata},
    {brokencustomblock, twoparameterdata},
    {tzxdirectrecording, twoparameterdata},
    {filecontent, filecontentdata},
    {ulapluspalette, dataonly},
    {ctileblock, dataonly},
    {btileblock, dataonly},
    // The instructions text keeps its bytes in the memory editor.
    {tzxasciiblock, dataonly},
    {colouredcharmap, charmap},
    {transparentcharmap, charmap},
    {pzxdatablock, pzxdata},
    {tzxc64block, c64data},
    {tzxc64turboblock, c64turbodata},
    {cswrecordingblock, cswrecording},
    {metablock, metadata},
    {tzxsnapshotblock, snapshotdata},
    {tzxdrovanblock, drovandata},
    {tzxpictureblock, picturedata},
    {tzxseparatescreensblock, separatescreen},
    {tzxcustominfoblock, custominfo},
    {tzxturbodata, timingfields<tdf_pilot, tdf_lastbits>},
    {tzxpuredata, timingfields<pdf_zero, pdf_lastbits>},
    {tzxpauseblock, oneparameter<cnf_value>},
    {tzxjumpblock, oneparameter<jmf_target>},
    {tzxloopstartblock, oneparameter<cnf_value>},
    {commondescription, oneparameter<txf_text>},
    {tzxgenericpulses, oneparameter<txf_text>},
    {tzxpuretone, twoparameters<ptf_pulses, ptf_length>},
    {imageformatdescription, twoparameters<iff_width, iff_height>},
    {tzxgroupstartblock, onetext},
    {tzxtextblock, onetext},
    {tzxmessageblock, message},
    {browsepoint, alltext},
    {cswsetsignallevel, signallevel},
    {pzxpauseblock, pzxpause},
    {tzxpulsesequence, onevalueperrecord},
    {tzxcallblock, onevalueperrecord},
    {tzxselectionblock, selection},
    {tzxarchiveblock, archiveinfo},
    {tzxhardwareblock, hardwareinfo},
    {tzxpokeblock, pokelist},
    {tzxpilotsyncsymbols, symbollist},
    {tzxdatasymbols, symbollist},
    {tzxemulationblock, emulationinfo},
    {tzxpoketrainerlist, poketrainerlist},
    {tzxgeneralizeddatablock, generalizeddata},
    {reg1info, registervalues},
    {out7ffdinfo, out7ffdvalue},
};

}  // namespace

bool Tdatablockcomposer::hasloader(int blocktype)
{
    return std::any_of(std::begin(loaders), std::end(loaders),
                       [blocktype](const Tloaderrow& row) { return row.type == blocktype; });
}

void Tdatablockcomposer::decomposeblock(int blocktype)
{
    if (!outputfile || outputfile->getblockcount() == 0)
        return;
    for (const Tloaderrow& row : loaders)
        if (row.type == blocktype) {
            Tload load(*this, *outputfile);
            row.load(load);
            return;
        }
}

int Tdatablockcomposer::setrowvalue(int row, std::string text, bool onlyifnotempty, bool addlf, bool normalise)
{
    if (row < 1 || row > rowcount_)
        return 0;
    if (addlf)
        addlinefeeds(text);
    if (!(onlyifnotempty && text.empty()))
        setcell(1, row, text);
    return normalise ? setparametervalue(1, row, text) : 0;
}

void Tdatablockcomposer::setintegervalue(int row, int64_t number)
{
    setrowvalue(row, number >= 0 ? std::to_string(number) : std::string(), true, false, true);
}

void Tdatablockcomposer::setvaluebylabel(std::string_view label, int64_t number)
{
    int row;
    std::string value;
    if (findrowbylabel(label, row, value))
        setrowvalue(row, std::to_string(number), false, false, true);
}
