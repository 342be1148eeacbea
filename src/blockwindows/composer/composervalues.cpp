// The composer's value grid: rows laid out from a block type's template, the
// repeatable group a count row controls, the normalisation of every value
// entered, the masks and colours of the cells, the reading of the values for
// the builders, the range check before a build, and the rows that follow the
// memory editor's bytes.
#include "blockwindows/composer/composerbuild.h"

#include "common/cp1252.h"
#include "common/utility.h"
#include "controls/databasegridmodel.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "model/disks/mgtimage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char valueseparator = '\x01';

// The range and the edit mask of each numeric kind, one row a kind.
struct Tnumberrow {
    int parametertype;
    int64_t minimum;
    int64_t maximum;
    bool emptyallowed;
};
constexpr Tnumberrow numberrows[] = {
    {pt_adr, 0, 65535, false},
    {pt_word, 0, 65535, false},
    {pt_quad, 0, 2147483647, false},
    {pt_triple, 0, 16777215, false},
    {pt_line, 0, 9999, false},
    {pt_byte, 0, 255, false},
    {pt_dataword, 0, 65535, false},
    {pt_datatriple, 0, 16777215, false},
    {pt_dataquad, 0, 99999999, false},
    {pt_pause, 0, 65535, true},
    {pt_optword, 0, 65535, true},
    {pt_headtype, 0, 255, false},
    {pt_finalbits, 1, 8, false},
    {pt_bit, 0, 1, false},
    {pt_yesno, 0, 1, false},
    {pt_xorbit, 0, 1, true},
    {pt_dataendianess, 0, 1, false},
    {pt_bitplaying, 0, 1, false},
    {pt_archiveclass, 0, 11, false},
    {pt_hardwaretype, 0, 16, false},
    {pt_hardwareid, 0, 99, false},
    {pt_runability, 1, 4, false},
    {pt_polarity, 0, 3, false},
    {pt_videosync, 0, 3, false},
    {pt_colour, 0, 7, false},
    {pt_block, 1, 9999, false},
    {pt_sequence255, 1, 255, false},
    {pt_sequence256, 1, 256, false},
    {pt_intfreq, 0, 999, false},
    {pt_screenrefresh, 1, 255, false},
    {pt_pokebyte, 0, 255, true},
    {pt_rampage, 0, 7, true},
    {pt_betabasic, 0, 4, false},
    {pt_xchars, 1, 256, false},
    {pt_ychars, 1, 256, false},
    {pt_dskimageformat, 0, 2, false},
    {pt_trdheadtype, 0, 255, false},
    {pt_trdextent, -1, 255, false},
    {pt_signallevel, 0, 1, false},
    {pt_intdiv3500, 0, 613566, false},
    {pt_mgtfiletype, 0, 31, false},
    {pt_imode, 0, 2, false},
    {pt_ulabytes, 64, 64, false},
    {pt_mcodetype, 0, 3, false},
};

struct Tmaskrow {
    int parametertype;
    const char* mask;
};
constexpr Tmaskrow maskrows[] = {
    {pt_name, "CCCCCCCCCC"},   {pt_identname, "CCCCCCCCCC"}, {pt_dskname, ">CCCCCCCC.CCC"},
    {pt_adr, "99999"},         {pt_word, "99999"},           {pt_quad, "9999999999"},
    {pt_triple, "99999999"},   {pt_numvar, ">L<()"},         {pt_alphavar, ">L<$()"},
    {pt_line, "9999"},         {pt_byte, "999"},             {pt_dataword, "99999"},
    {pt_datatriple, "99999999"}, {pt_dataquad, "9999999999"}, {pt_pause, "99999"},
    {pt_optword, "99999"},     {pt_headtype, "999"},         {pt_finalbits, "0"},
    {pt_bit, "0"},             {pt_yesno, "0"},              {pt_xorbit, "0"},
    {pt_dataendianess, "99"},  {pt_bitplaying, "99"},        {pt_archiveclass, "99"},
    {pt_hardwaretype, "99"},   {pt_hardwareid, "99"},        {pt_runability, "99"},
    {pt_polarity, "9"},        {pt_videosync, "0"},          {pt_colour, "0"},
    {pt_block, "9999"},        {pt_sequence255, "999"},      {pt_sequence256, "999"},
    {pt_intfreq, "999"},       {pt_screenrefresh, "999"},    {pt_pokebyte, "999"},
    {pt_rampage, "9"},         {pt_betabasic, "0"},          {pt_dskattr, "CCC"},
    {pt_xchars, "999"},        {pt_ychars, "999"},           {pt_dskimageformat, "9"},
    {pt_trdname, "CCCCCCCC"},  {pt_trdheadtype, "999"},      {pt_trdextent, "9"},
    {pt_signallevel, "0"},     {pt_intdiv3500, "999999"},    {pt_mgtname, "CCCCCCCCCC"},
    {pt_mgtattr, "CC"},        {pt_mgtfiletype, "99"},       {pt_imode, "9"},
    {pt_ulabytes, "99"},       {pt_mcodetype, "99"},
};

// A block number as a BLOCK row shows it.
std::string blocknumbertext(int64_t number) { return fittedstring(std::to_string(number), 4, '0', fit_right); }

// A number row's value as the cell shows it.
std::string numbertext(int parametertype, int64_t number)
{
    return parametertype == pt_block ? blocknumbertext(number) : std::to_string(number);
}

// The number a row's text holds within the row's range; false for an empty
// text, a text that is no number and a number outside the range.
bool numberinrange(std::string_view text, const Tparameterrange& range, int64_t& value)
{
    return readnumbercell(text, value) && value >= range.minimum && value <= range.maximum;
}

// An empty text, or one of blanks only: no value at all.
bool isblanktext(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

int linecount(std::string_view text)
{
    return text.empty() ? 0 : int(std::count(text.begin(), text.end(), '\r')) + 1;
}

// Attribute texts read and written back in the disk modules' own form; a
// +3DOS text with a user area outside 0..15 stays as typed, for the disk
// writer to refuse by name.
std::string normaliseplus3attributes(std::string_view text)
{
    bool readonly, system, archive;
    uint8_t user;
    if (!parseplus3attributes(text, readonly, system, archive, user))
        return std::string(text);
    return plus3attributetext(readonly, system, archive, user);
}
std::string normalisemgtattributes(std::string_view text)
{
    bool protectedflag, hidden;
    parsemgtattributes(text, protectedflag, hidden);
    return mgtattributetext(protectedflag, hidden);
}

}  // namespace

bool parameterrange(int parametertype, Tparameterrange& range)
{
    for (const Tnumberrow& row : numberrows)
        if (row.parametertype == parametertype) {
            range = {row.minimum, row.maximum, row.emptyallowed};
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- texts

std::string formattapename(std::string_view text) { return fittedstring(text, 10, ' ', fit_left); }
std::string formattrdname(std::string_view text) { return fittedstring(text, 8, ' ', fit_left); }
std::string formatmgtname(std::string_view text) { return fittedstring(text, 10, ' ', fit_left); }

std::string plainplus3name(std::string_view name, size_t width)
{
    const size_t dot = name.find('.');
    const std::string base = trim(name.substr(0, dot));
    const std::string extension = dot == std::string_view::npos ? std::string() : trim(name.substr(dot + 1));
    if (extension.empty())
        return base;
    // A name and extension that do not fit with their dot run together, so
    // that a ten-letter tape name comes back whole.
    return base.size() + 1 + extension.size() <= width ? base + "." + extension : base + extension;
}

std::string formatdskname(std::string_view text)
{
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        // A name without a dot (a tape name of ten letters) runs on into
        // the extension rather than losing a letter to the dot.
        const std::string_view base = text.substr(0, std::min<size_t>(text.size(), 8));
        const std::string_view extension = text.substr(base.size());
        return uppercase(fittedstring(base, 8, ' ', fit_left) + "." + fittedstring(extension, 3, ' ', fit_left));
    }
    std::string extension;
    for (char c : text.substr(dot + 1))
        if (c != '.')
            extension.push_back(c);
    return uppercase(fittedstring(text.substr(0, dot), 8, ' ', fit_left) + "." +
                     fittedstring(extension, 3, ' ', fit_left));
}

std::string literaleditmask(std::string_view text)
{
    std::string mask;
    mask.reserve(text.size() * 2);
    for (char c : text) {
        mask.push_back('\\');
        mask.push_back(c);
    }
    return mask;
}

int textrowheight(std::string_view text, int textheight, int defaultheight)
{
    const int lines = linecount(text);
    if (lines < 2)
        return defaultheight;
    return int(std::lround(std::min(double(lines), 8.5) * textheight)) + 4;
}

// ---------------------------------------------------------------- the composer

Tdatablockcomposer::Tdatablockcomposer(TDatabaseGridModel* values, Tcomposermemory* memory)
{
    if (!values) {
        ownvalues_ = std::make_unique<TDatabaseGridModel>();
        values = ownvalues_.get();
    }
    if (!memory) {
        ownmemory_ = std::make_unique<Tcomposerbuffer>();
        memory = ownmemory_.get();
    }
    values_ = values;
    memory_ = memory;
    values_->setcolumncount(2);
    values_->setcolumnname(0, parametercolumn);
    values_->setcolumnname(1, valuecolumn);
    values_->setcolumntype(0, ct_text);
    values_->setcolumntype(1, ct_text);
    // What is typed into a value cell is checked before it reaches the cell.
    values_->OnValidate = [this](int column, int row, const std::string& text, std::string& message) {
        message = valueerror(column, row, text);
        return message.empty();
    };
}

Tdatablockcomposer::~Tdatablockcomposer() = default;

std::string Tdatablockcomposer::cell(int column, int row) const
{
    if (row < 1 || row > rowcount_)
        return {};
    return values_->cell(column, row);
}

void Tdatablockcomposer::setcell(int column, int row, const std::string& text)
{
    if (row >= 1 && row <= rowcount_)
        values_->setcell(column, row, text);
}

std::string Tdatablockcomposer::filenamecell(const std::string& filename)
{
    std::string text = filenamecp1252(filename);
    filenames_[text] = filename;
    return text;
}

std::string Tdatablockcomposer::filenameof(const std::string& text) const
{
    const auto kept = filenames_.find(text);
    return kept != filenames_.end() ? kept->second : cp1252toutf8(text);
}

int Tdatablockcomposer::rowheight(int row) const
{
    return row >= 1 && row <= rowcount_ ? rowheights_[size_t(row - 1)] : defaultrowheight;
}

void Tdatablockcomposer::setrowheight(int row, int height)
{
    if (row < 1 || row > rowcount_)
        return;
    rowheights_[size_t(row - 1)] = height;
    if (OnRowHeightChanged)
        OnRowHeightChanged(row, height);
}

int Tdatablockcomposer::templatefieldofrow(int row) const
{
    if (row <= fixedrowcount_ || rowgroupsize_ <= 0)
        return row;
    return fixedrowcount_ + (row - fixedrowcount_ - 1) % rowgroupsize_ + 1;
}

int Tdatablockcomposer::groupofrow(int row) const
{
    if (row <= fixedrowcount_ || rowgroupsize_ <= 0)
        return -1;
    return (row - fixedrowcount_ - 1) / rowgroupsize_ + 1;
}

const Ttemplatefield* Tdatablockcomposer::fieldofrow(int row) const
{
    if (row < 1 || row > rowcount_)
        return nullptr;
    const int field = templatefieldofrow(row);
    return field >= 1 && field <= int(fields_.size()) ? &fields_[size_t(field - 1)] : nullptr;
}

int Tdatablockcomposer::parametertypeofrow(int row) const
{
    const Ttemplatefield* field = fieldofrow(row);
    return field ? field->parametertype : -1;
}

bool Tdatablockcomposer::selectblocktype()
{
    memory_->setbytes({});
    fields_.clear();
    rowcount_ = 0;
    rowheights_.clear();
    fixedrowcount_ = rowgroupsize_ = groupcount_ = -1;
    const blockdescriptortype* descriptor = blockdescriptorof(currentblocktype);
    if (!descriptor) {
        values_->setrecordcount(1);
        values_->clearrecordcells(1);
        return false;
    }
    fields_ = templatefields(descriptor->templ);
    const int fieldcount = int(fields_.size());
    fixedrowcount_ = fieldcount - descriptor->groupsize;
    groupcount_ = 1;
    rowgroupsize_ = descriptor->groupsize;
    rowcount_ = fixedrowcount_ + rowgroupsize_;
    values_->setrecordcount(std::max(rowcount_, 1));
    values_->clearrecordcells(1);
    rowheights_.assign(size_t(rowcount_), defaultrowheight);
    for (int row = 1; row <= rowcount_; ++row)
        values_->clearrecordcells(row);
    // A count row met while initialising may lay out the group again and
    // grow the rows; the loop follows the row count as it stands.
    for (int row = 1; row <= rowcount_; ++row)
        initvaluerow(row);
    if (editmode)
        decomposeblock(currentblocktype);
    return true;
}

void Tdatablockcomposer::initvaluerow(int row)
{
    const Ttemplatefield* field = fieldofrow(row);
    if (!field)
        return;
    const int group = groupofrow(row);
    setcell(0, row, group < 0 ? field->label + ":" : field->label + " #" + std::to_string(group) + ":");
    setrowheight(row, defaultrowheight);
    const std::string value = initialvalue(*field);
    setcell(1, row, value);
    setparametervalue(1, row, value);
}

void Tdatablockcomposer::updategrouprows()
{
    const int wanted = groupcount_ * rowgroupsize_ + fixedrowcount_;
    if (wanted == rowcount_ || wanted < 0)
        return;
    const int old = rowcount_;
    rowcount_ = wanted;
    values_->setrecordcount(std::max(rowcount_, 1));
    rowheights_.resize(size_t(rowcount_), defaultrowheight);
    for (int row = old + 1; row <= rowcount_; ++row) {
        values_->clearrecordcells(row);
        initvaluerow(row);
    }
}

void Tdatablockcomposer::applysequencerule(int row, int count)
{
    groupcount_ = count;
    fixedrowcount_ = row;
    rowgroupsize_ = int(fields_.size()) - row;
    updategrouprows();
}

// The number of the first row of that type where it lies in the row's range
// (a kind without one, the character size: 0 to 256), else the default: a
// value loaded out of range stays in its cell for the build to refuse by
// name and sizes nothing.
int64_t Tdatablockcomposer::firstnumberoftype(int parametertype, int64_t defaultvalue) const
{
    int row;
    std::string value;
    int64_t number;
    Tparameterrange range{0, 256, false};
    parameterrange(parametertype, range);
    if (!findrowbytype(parametertype, row, value) || !numberinrange(value, range, number))
        return defaultvalue;
    return number;
}

void Tdatablockcomposer::resizecharmap()
{
    const int64_t x = firstnumberoftype(pt_xchars, 1);
    const int64_t y = firstnumberoftype(pt_ychars, 1);
    const int64_t size = firstnumberoftype(pt_fixedcharsize, 8);
    setmemorysize(std::max<int64_t>(x * y * size, 0));
}

int Tdatablockcomposer::setparametervalue(int column, int row, const std::string& text)
{
    if (column != 1 || row < 1 || row > rowcount_ || !blockdescriptorof(currentblocktype))
        return 0;
    const Ttemplatefield* field = fieldofrow(row);
    if (!field || field->parametertype < 0)
        return 0;
    const int type = field->parametertype;
    Tparameterrange range;
    // A number row keeps one of its numbers in decimal, takes its lowest
    // value for an empty text (nothing where it may stay empty), and keeps
    // any other text as it stands, for the build to refuse by the row's
    // name: no digit is dropped to make a value fit. True with the number
    // when the row holds one.
    int64_t number = 0;
    auto setnumber = [&]() {
        parameterrange(type, range);
        if (isblanktext(text)) {
            number = range.minimum;
            setcell(1, row, range.emptyallowed ? std::string() : numbertext(type, number));
            return !range.emptyallowed;
        }
        if (!numberinrange(text, range, number)) {
            setcell(1, row, text);
            return false;
        }
        setcell(1, row, numbertext(type, number));
        return true;
    };
    switch (type) {
    case pt_name:
    case pt_trdname:
    case pt_mgtname: {
        const std::string name = type == pt_trdname ? formattrdname(text) : formattapename(text);
        setcell(1, row, name);
        setmemory(name);
        break;
    }
    case pt_identname:
        setcell(1, row, formattapename(text));
        break;
    case pt_dskname: {
        const std::string name = formatdskname(text);
        setcell(1, row, name);
        setmemory(name);
        break;
    }
    case pt_numvar:
    case pt_alphavar: {
        std::string name = text.empty() ? std::string(parametertypes[size_t(type)].defaultvalue) : text;
        const char first = name[0];
        if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
            name[0] = 'A';
        setcell(1, row, uppercase(name));
        break;
    }
    case pt_dataword:
    case pt_datatriple:
    case pt_dataquad:
        if (setnumber())
            setmemorysize(number);
        break;
    case pt_pause:
    case pt_optword: {
        // None: "-1", or a text that is no number at all (what is typed
        // has been checked: it is one).
        int64_t value;
        if (!readnumbercell(text, value) || value == -1)
            setcell(1, row, "");
        else
            setnumber();
        break;
    }
    case pt_text: {
        std::string shown = text;
        removelinefeeds(shown);
        if (field->maximumlength >= 0 && int(shown.size()) > field->maximumlength)
            shown.resize(size_t(field->maximumlength));
        setrowheight(row, textrowheight(shown, textheight, defaultrowheight));
        break;
    }
    case pt_textblock:
    case pt_pokes:
    case pt_pulsesymbol:
    case pt_datasymbol:
        setrowheight(row, textrowheight(text, textheight, defaultrowheight));
        break;
    case pt_asciiblock:
        if (!text.empty()) {
            std::string bytes = text;
            removelinefeeds(bytes);
            if (bytes.size() > 65535)
                bytes.resize(65535);
            setmemory(bytes);
        }
        setrowheight(row, textrowheight(text, textheight, defaultrowheight));
        break;
    case pt_sequence255:
    case pt_sequence256:
        if (setnumber())
            applysequencerule(row, int(number));
        break;
    case pt_xchars:
    case pt_ychars:
        if (setnumber())
            resizecharmap();
        break;
    case pt_trdheadtype: {
        int64_t code = -1;
        const std::string trimmed = trim(text);
        if (trimmed.size() == 3 && trimmed[0] == '"' && trimmed[2] == '"')
            code = uint8_t(trimmed[1]);
        else if (!readnumbercell(!trimmed.empty() && trimmed[0] == '#' ? trimmed.substr(1) : trimmed, code))
            code = -1;
        if (code >= 256)
            code = 0;
        setcell(1, row, std::to_string(code));
        break;
    }
    case pt_trdextent:
        if (!readnumbercell(text, number))
            number = -1;
        setcell(1, row, std::to_string(number));
        break;
    case pt_mgtfiletype: {
        uint8_t filetype;
        if (findmgtfiletype(trim(text), filetype))
            setcell(1, row, std::to_string(filetype));
        break;
    }
    case pt_dskattr:
        setcell(1, row, normaliseplus3attributes(text));
        break;
    case pt_mgtattr:
        setcell(1, row, normalisemgtattributes(text));
        break;
    case pt_ulabytes:
        setmemorysize(64);
        break;
    case pt_read:
    case pt_fixedvalue:
    case pt_fixedcharsize:
    case pt_pulsesequence:
    case pt_pulsesequence255:
    case pt_pilotsymbolseq:
    case pt_datasymbolseq:
    case pt_z80sna:
    case pt_mgtdir:
    case pt_ulapalette:
    case pt_none:
        break;
    default:
        if (parameterrange(type, range))
            setnumber();
        break;
    }
    return type;
}

std::string Tdatablockcomposer::getvalues(int first) const
{
    TStringList list;
    for (int row = std::max(first, 1); row <= rowcount_; ++row)
        list.push_back(cell(1, row));
    return joinstringswithchar(list, valueseparator);
}

bool Tdatablockcomposer::findrowbytype(int parametertype, int& row, std::string& value) const
{
    for (int r = 1; r <= rowcount_; ++r)
        if (parametertypeofrow(r) == parametertype) {
            row = r;
            value = cell(1, r);
            return true;
        }
    return false;
}

bool Tdatablockcomposer::getvaluebytype(int parametertype, std::string& value) const
{
    int row;
    return findrowbytype(parametertype, row, value);
}

bool Tdatablockcomposer::findrowbylabel(std::string_view label, int& row, std::string& value) const
{
    for (int r = 1; r <= rowcount_; ++r) {
        const Ttemplatefield* field = fieldofrow(r);
        if (field && sametext(field->label, label)) {
            row = r;
            value = cell(1, r);
            return true;
        }
    }
    return false;
}

bool Tdatablockcomposer::findhardwaretype(int row, int& hardwaretype) const
{
    for (int r = std::min(row, rowcount_); r >= 1; --r)
        if (parametertypeofrow(r) == pt_hardwaretype) {
            int64_t number;
            hardwaretype = readnumbercell(cell(1, r), number) && number >= 0 && number <= INT32_MAX ? int(number) : 0;
            return true;
        }
    return false;
}

std::string Tdatablockcomposer::editmask(int column, int row) const
{
    if (column != 1)
        return {};
    const Ttemplatefield* field = fieldofrow(row);
    if (!field)
        return {};
    const int type = field->parametertype;
    if (type == pt_text)
        return field->maximumlength > 0 ? std::string(size_t(field->maximumlength), 'C') : std::string();
    if (type == pt_dataword || type == pt_datatriple || type == pt_dataquad) {
        // A length that comes with the file a READ row names is shown, not typed.
        std::string file;
        if (getvaluebytype(pt_read, file) && !file.empty())
            return literaleditmask(trim(cell(1, row)));
    }
    for (const Tmaskrow& mask : maskrows)
        if (mask.parametertype == type)
            return mask.mask;
    return {};
}

bool Tdatablockcomposer::cellcolour(int column, int row, Tcomposercolour& colour) const
{
    if (row < 1 || row > rowcount_ || !blockdescriptorof(currentblocktype))
        return false;
    const int type = parametertypeofrow(row);
    if (type == pt_sequence255 || type == pt_sequence256) {
        colour = sequencerowcolour;
        return true;
    }
    if (row <= fixedrowcount_)
        return false;
    const int group = groupofrow(row);
    colour = rowgroupsize_ > 0 && group % 2 == 1 ? oddgroupcolour : evengroupcolour;
    return true;
}

bool Tdatablockcomposer::checkvalues(std::string& message, int& row) const
{
    for (int r = 1; r <= rowcount_; ++r) {
        const Ttemplatefield* field = fieldofrow(r);
        Tparameterrange range;
        if (!field || !parameterrange(field->parametertype, range))
            continue;
        const std::string value = trim(cell(1, r));
        int64_t number = 0;
        if (value.empty() && range.emptyallowed)
            continue;
        std::string shown = labelofrow(r);
        if (!shown.empty() && shown.back() == ':')
            shown.pop_back();
        if (numberinrange(value, range, number)) {
            // A jump, call or selection names a block of the document.
            if (field->parametertype != pt_block || !targetdocument || targetdocument->findblocknumber(int(number)) >= 0)
                continue;
            row = r;
            message = "The value of \"" + shown + "\" must name a block of the file";
            int lowest = INT32_MAX, highest = INT32_MIN;
            for (int i = 0; i < targetdocument->getblockcount(); ++i) {
                const int n = targetdocument->getblocknumber(i);
                if (n >= 0) {
                    lowest = std::min(lowest, n);
                    highest = std::max(highest, n);
                }
            }
            if (lowest <= highest)
                message += " (" + blocknumbertext(lowest) + " to " + blocknumbertext(highest) + ")";
            else
                message += ", which has none yet";
            message += ", not \"" + value + "\"!";
            return false;
        }
        row = r;
        message = "The value of \"" + shown + "\" must be a number from " + std::to_string(range.minimum) +
                  " to " + std::to_string(range.maximum) + (range.emptyallowed ? " or empty" : "") + ", not \"" +
                  value + "\"!";
        return false;
    }
    row = 0;
    message.clear();
    return true;
}

std::string Tdatablockcomposer::valueerror(int column, int row, const std::string& text) const
{
    if (column != 1 || row < 1 || row > rowcount_)
        return {};
    const Ttemplatefield* field = fieldofrow(row);
    Tparameterrange range;
    // A value the cell holds already is no change.
    if (!field || !parameterrange(field->parametertype, range) || text == cell(1, row))
        return {};
    const int type = field->parametertype;
    // Rows picked from a list whose texts have a form of their own (a
    // character code, a file type's name) follow their own rule; an extent
    // is a number of its list ("Connected" is -1).
    if (type == pt_trdheadtype || type == pt_mgtfiletype)
        return {};
    std::string shown = labelofrow(row);
    if (!shown.empty() && shown.back() == ':')
        shown.pop_back();
    // The length of the bytes a READ row's file gave is that file's.
    std::string file;
    if ((type == pt_dataword || type == pt_datatriple || type == pt_dataquad) && getvaluebytype(pt_read, file) &&
        !trim(file).empty())
        return "The value " + quotedvalue(text) + " is not taken: \"" + shown + "\" is the length of the file \"" +
               trim(file) + "\", " + trim(cell(1, row)) + ".";
    int64_t value;
    if ((type == pt_pause || type == pt_optword) && readnumbercell(text, value) && value == -1)
        return {};  // none
    return numbertexterror("The value", text, range.minimum, range.maximum, range.emptyallowed,
                           takestext(shown, range.minimum, range.maximum, range.emptyallowed));
}

// ---------------------------------------------------------------- the memory editor

void Tdatablockcomposer::setmemory(const std::string& bytes)
{
    memory_->setbytes(bytes);
    memorychanged();
}

void Tdatablockcomposer::setmemorysize(int64_t size)
{
    memory_->setsize(size);
    memorychanged();
}

void Tdatablockcomposer::memorychanged()
{
    const int64_t size = int64_t(memory_->bytes().size());
    for (int type : {pt_dataword, pt_datatriple, pt_dataquad, pt_ulabytes}) {
        int row;
        std::string value;
        if (findrowbytype(type, row, value)) {
            setcell(1, row, std::to_string(size));
            return;
        }
    }
    int row;
    std::string value;
    if (!findrowbytype(pt_datasymbolseq, row, value))
        return;
    int64_t symbols = 0;
    std::string definitions;
    if (getvaluebytype(pt_datasymbol, definitions)) {
        const int lines = linecount(definitions);
        if (lines >= 2)
            symbols = size * 8 / bitspersymbol(lines);
    }
    setcell(1, row, "{" + std::to_string(symbols) + " total symbols}");
}
