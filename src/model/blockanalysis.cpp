// Block analysis: exploding a record into its meaningful parts (a meta block
// into its records, BASIC data into program and variables, code into the
// memory areas it covers), the header values read from and written into both
// a header's description and its bytes, the char-map conversion and the view
// of a record's data through its skip and expand fields.
#include "model/blockfields.h"
#include "model/fileplaces.h"
#include "model/metapacking.h"
#include "model/spectrumfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"

#include <algorithm>
#include <cctype>

namespace {

// The kinds of a template's placeholders in order: 'd', 'x' or 's'.
std::string placeholderkinds(std::string_view templ)
{
    std::string kinds;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < templ.size() && (std::isdigit(uint8_t(templ[j])) || templ[j] == '.'))
            ++j;
        if (j < templ.size() && (templ[j] == 'd' || templ[j] == 'x' || templ[j] == 's')) {
            kinds.push_back(templ[j]);
            i = j;
        }
    }
    return kinds;
}

// The values of a record's template as typed values, ready to format again.
bool typedvalues(int type, std::string_view params, Ttemplatevalues& values)
{
    values.clear();
    const std::string kinds = placeholderkinds(getblockdescription(type));
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string text = ::getfield(params, int(i) + 1, templatevalueseparator);
        if (kinds[i] == 's')
            values.emplace_back(text);
        else if (kinds[i] == 'x')
            values.emplace_back(std::max<int64_t>(0, hextovalue(trim(text))));
        else
            values.emplace_back(int64_t(texttointeger(text, 0)));
    }
    return true;
}

bool put16(std::string& data, size_t offset, uint32_t value)
{
    if (offset + 2 > data.size())
        return false;
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char((value >> 8) & 0xFF);
    return true;
}

bool put32(std::string& data, size_t offset, uint32_t value)
{
    return put16(data, offset, value & 0xFFFF) && put16(data, offset + 2, value >> 16);
}

// The +3DOS header starts after the 12-byte name; its checksum is byte 127.
constexpr size_t plus3offset = 12;
bool setplus3checksum(std::string& data)
{
    if (data.size() < plus3offset + 128)
        return false;
    uint32_t sum = 0;
    for (size_t i = plus3offset; i < plus3offset + 127; ++i)
        sum += uint8_t(data[i]);
    data[plus3offset + 127] = char(sum & 0xFF);
    return true;
}

constexpr int32_t sysvarstart = 23296;
constexpr int32_t sysvarend = 23734;
constexpr int32_t sysprog = 23635, sysvars = 23627, syseline = 23641, sysramtop = 23730,
                  sysudg = 23675, sysp_ramt = 23732;

// Writing a view of data never grows beyond this, whatever the fields say.
constexpr int32_t maxviewsize = 16 * 1024 * 1024;

}  // namespace

// ---------------------------------------------------------------- headers

int TSpectrumFile::findheaderbefore(int index, int& headerindex, const Tblockarray* additions) const
{
    headerindex = -1;
    const Tblockarray& skip = additions ? *additions : additionblocktypes;
    for (int i = std::min(index, getblockcount()) - 1; i >= 0; --i) {
        const int type = getblocktype(i);
        if (isblocktypein(uint16_t(type), skip))
            continue;
        if (isblocktypein(uint16_t(type), headerblocktypes)) {
            headerindex = i;
            return type;
        }
        return 0;
    }
    return 0;
}

bool TSpectrumFile::getprogramheaderlengths(int header, int32_t& program, int32_t& variables) const
{
    program = variables = 0;
    const int type = getblocktype(header);
    int first;
    if (isblocktypein(uint16_t(type), programheadertypes))
        first = 2;
    else if (isblocktypein(uint16_t(type), programlineheadertypes))
        first = 3;
    else
        return false;
    std::string params;
    if (!getparams(header, params))
        return false;
    program = texttointeger(::getfield(params, first, templatevalueseparator), -1);
    variables = texttointeger(::getfield(params, first + 1, templatevalueseparator), -1);
    return true;
}

bool TSpectrumFile::getcodeheaderparams(int header, int32_t& start, int32_t& length) const
{
    start = length = 0;
    if (!isblocktypein(uint16_t(getblocktype(header)), bytesheadertypes))
        return false;
    std::string params;
    if (!getparams(header, params))
        return false;
    start = texttointeger(::getfield(params, bhf_start, templatevalueseparator), -1);
    length = texttointeger(::getfield(params, bhf_length, templatevalueseparator), -1);
    return true;
}

bool TSpectrumFile::setprogramheaderlengths(int header, int32_t program, int32_t variables)
{
    const int type = getblocktype(header);
    std::string params;
    if (!blocks_.validindex(header) || !getparams(header, params))
        return false;
    size_t first;
    if (isblocktypein(uint16_t(type), programheadertypes))
        first = 1;
    else if (isblocktypein(uint16_t(type), programlineheadertypes))
        first = 2;
    else
        return false;
    if (program < 0 || variables < 0 || int64_t(program) + variables > 65535)
        return false;
    const uint32_t total = uint32_t(program + variables);
    std::string data = getblockdatastring(header);
    bool ok;
    switch (type) {
    case tapeprogramheader:
    case tapeprogramlineheader:
        ok = put16(data, 11, total) && put16(data, 15, uint32_t(program));
        break;
    case mdrprogramheader:
    case mdrprogramlineheader:
        ok = put16(data, 1, total) && put16(data, 5, uint32_t(program));
        break;
    case dskprogramheader:
    case dskprogramlineheader:
        ok = put16(data, 28, total) && put16(data, 32, uint32_t(program)) &&
             put32(data, 23, total + 128) && setplus3checksum(data);
        break;
    case trdprogramheader:
    case trdprogramlineheader:
        ok = put16(data, 9, total) && put16(data, 11, uint32_t(program));
        break;
    default:  // M.G.T.
        ok = put16(data, 15, total) && put16(data, 19, uint32_t(program));
        break;
    }
    if (!ok)
        return false;  // a header too short for its fields stays as it is
    Ttemplatevalues values;
    typedvalues(type, params, values);
    if (values.size() < first + 2)
        return false;
    values[first] = int64_t(program);
    values[first + 1] = int64_t(variables);
    std::string description;
    if (!formattemplate(getblockdescription(type), values, description))
        return false;
    const int32_t length = int32_t(data.size());
    beginupdate();
    setblockdata(header, length, std::move(data));
    setblockinfo(header, gettemplateinfopart(description));
    endupdate();
    setmodified(true);
    return true;
}

bool TSpectrumFile::setcodeheaderparams(int header, int32_t start, int32_t length)
{
    const int type = getblocktype(header);
    std::string params;
    if (!isblocktypein(uint16_t(type), bytesheadertypes) || !getparams(header, params))
        return false;
    if (length < 0 || length > 65535 || start < 0)
        return false;
    std::string data = getblockdatastring(header);
    const uint32_t s = uint32_t(start) & 0xFFFF;
    const uint32_t n = uint32_t(length);
    bool ok;
    switch (type) {
    case tapebyteheader: ok = put16(data, 11, n) && put16(data, 13, s); break;
    case mdrbyteheader: ok = put16(data, 1, n) && put16(data, 3, s); break;
    case dskbyteheader:
        ok = put16(data, 28, n) && put16(data, 30, s) && put32(data, 23, n + 128) &&
             setplus3checksum(data);
        break;
    case trdbyteheader: ok = put16(data, 11, n) && put16(data, 9, s); break;
    default: ok = put16(data, 15, n) && put16(data, 17, s); break;  // M.G.T.
    }
    if (!ok)
        return false;
    Ttemplatevalues values;
    typedvalues(type, params, values);
    if (values.size() < 3)
        return false;
    values[1] = int64_t(start);
    values[2] = int64_t(length);
    std::string description;
    if (!formattemplate(getblockdescription(type), values, description))
        return false;
    const int32_t size = int32_t(data.size());
    beginupdate();
    setblockdata(header, size, std::move(data));
    setblockname(header, gettemplatenamepart(description));
    endupdate();
    setmodified(true);
    return true;
}

// ---------------------------------------------------------------- char maps

void TSpectrumFile::setcharmapsize(int index, int32_t xchars, int32_t ychars)
{
    const int type = getblocktype(index);
    std::string params;
    if ((type != colouredcharmap && type != transparentcharmap) || !getparams(index, params))
        return;
    std::string description;
    if (!formattemplate(getblockdescription(type),
                        {::getfield(params, cmf_id, templatevalueseparator), int64_t(xchars),
                         int64_t(ychars)},
                        description))
        return;
    setblockinfo(index, gettemplateinfopart(description));
}

void TSpectrumFile::togglecharmap(int index)
{
    const int type = getblocktype(index);
    if (type != colouredcharmap && type != transparentcharmap)
        return;
    const std::string data = getblockdatastring(index);
    std::string converted;
    int newtype;
    if (type == colouredcharmap) {
        if (data.empty() || data.size() % 9 != 0)
            return;
        for (size_t i = 0; i < data.size(); ++i)
            if (i % 9 != 8)
                converted.push_back(data[i]);
        if (converted.empty() || converted.size() % 8 != 0)
            return;
        newtype = transparentcharmap;
    } else {
        if (data.empty() || data.size() % 8 != 0)
            return;
        for (size_t i = 0; i < data.size(); ++i) {
            converted.push_back(data[i]);
            if (i % 8 == 7)
                converted.push_back(char(56));
        }
        if (converted.size() % 9 != 0 || converted.size() > size_t(INT32_MAX))
            return;
        newtype = colouredcharmap;
    }
    beginupdate();
    setblocktype(index, newtype);
    resetblockname(index);
    const int32_t length = int32_t(converted.size());
    setblockdata(index, length, std::move(converted));
    endupdate();
    setmodified(true);
}

// ---------------------------------------------------------------- exploding

bool TSpectrumFile::insertsections(int index, const std::vector<int32_t>& lengths,
                                   const std::vector<int>& types, const std::string* data,
                                   int32_t total, int32_t address, std::string_view pause,
                                   bool keepempty, bool norenumber)
{
    int64_t sum = 0;
    for (int32_t length : lengths)
        sum += std::max(length, 0);
    if (sum != total || types.size() < lengths.size())
        return false;
    // The parts are copied out first: inserting records moves the buffers.
    const std::string source = data ? data->substr(0, size_t(std::max(total, 0))) : std::string();
    beginupdate();
    size_t position = 0;
    int k = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const int32_t length = std::max(lengths[i], 0);
        if (length > 0 || keepempty) {
            Tblockdata part;
            if (length > 0 && position < source.size())
                part = source.substr(position, size_t(length));
            insertblock(index + k, types[i], std::move(part), length, -1);
            if (!norenumber && k > 0)
                renumberblocks(index + k, -1);
            ++k;
        }
        position += size_t(length);
    }
    if (k > 0) {
        setblockaddress(index, address);
        setpause(index + k - 1, pause);
    }
    endupdate();
    setmodified(true);
    // Nothing inserted is no split: the caller must not delete the record.
    return k > 0;
}

bool TSpectrumFile::splitprogramdata(int index, int header, bool addition, int& count)
{
    count = 1;
    int32_t program, variables;
    if (!blocks_.validindex(index) || !getprogramheaderlengths(header, program, variables) ||
        program < 0 || variables < 0)
        return false;
    const std::string data = getblockdatastring(index);
    const int32_t length = getblocklength(index);
    std::vector<int32_t> lengths;
    std::vector<int> types;
    bool keepempty = false;
    if (int64_t(program) + variables != 0) {
        lengths = {program, variables};
        types = {programblock, varsblock};
    } else {
        lengths = {0};
        types = {programblock};
        keepempty = true;
    }
    beginupdate();
    const int before = getblockcount();
    const bool ok = insertsections(index + 1, lengths, types, &data, length,
                                   getblockaddress(index, false), getpause(index), keepempty,
                                   addition);
    if (ok) {
        count = getblockcount() - before;
        deleteblock(index);
    }
    endupdate();
    setmodified(true);
    return ok;
}

bool TSpectrumFile::getmemoryareas(int index, int32_t& start, int header,
                                   std::array<int32_t, 11>& from,
                                   std::array<int32_t, 11>& upto) const
{
    from.fill(0);
    upto.fill(0);
    if (!blocks_.validindex(index))
        return false;
    if (start < 0) {
        const int type = getblocktype(header);
        int32_t s, n;
        if (isblocktypein(uint16_t(type), bytesheadertypes) && getcodeheaderparams(header, s, n))
            start = s;
        else if (isblocktypein(uint16_t(type), screenheadertypes))
            start = 16384;
    }
    if (start < 0)
        return false;
    const std::string* data = getblockdata(index);
    const int64_t length = getblocklength(index);
    // A system variable counts only when both its bytes lie in the block.
    auto sysvar = [&](int32_t address) -> int32_t {
        const int64_t offset = int64_t(address) - start;
        if (!data || offset < 0 || offset + 2 > length)
            return 0;
        TByteReader reader(*data);
        uint16_t value;
        if (!reader.seek(size_t(offset)) || !reader.u16le(value))
            return 0;
        return value;
    };
    const int32_t prog = sysvar(sysprog), vars = sysvar(sysvars), eline = sysvar(syseline),
                  ramtop = sysvar(sysramtop), udg = sysvar(sysudg), pramt = sysvar(sysp_ramt);
    from[0] = 0, upto[0] = 16384;
    from[1] = 16384, upto[1] = sysvarstart;
    from[2] = sysvarstart, upto[2] = sysvarend;
    from[3] = sysvarend, upto[3] = prog;
    from[4] = prog, upto[4] = vars;
    from[5] = vars, upto[5] = eline ? eline - 1 : 0;
    from[6] = upto[5], upto[6] = ramtop ? ramtop + 1 : 0;
    from[7] = upto[6], upto[7] = udg;
    from[8] = udg, upto[8] = udg ? udg + 168 : 0;
    from[9] = upto[8], upto[9] = pramt ? pramt + 1 : 0;
    from[10] = upto[9], upto[10] = pramt ? 65536 : 0;
    return true;
}

bool TSpectrumFile::splitcodedata(int index, int32_t start, int header, bool addition, int& count)
{
    count = 1;
    std::array<int32_t, 11> from, upto;
    if (!getmemoryareas(index, start, header, from, upto))
        return false;
    static const int areatypes[11] = {romblock,    screensblock, sysvarblock, channelblock,
                                      programblock, varsblock,    stacksblock, mcodeblock,
                                      udgblock,     standardblock, standardblock};
    const std::string data = getblockdatastring(index);
    const int32_t length = getblocklength(index);
    const int64_t blockend = int64_t(start) + length;
    std::vector<int32_t> lengths;
    std::vector<int> types;
    for (int a = 0; a < 11; ++a) {
        const int64_t size = std::max<int64_t>(0, int64_t(upto[a]) - from[a]);
        const int64_t covered =
            std::max<int64_t>(0, std::min<int64_t>(upto[a], blockend) - std::max<int64_t>(from[a], start));
        if (covered > 0) {
            lengths.push_back(int32_t(covered));
            types.push_back(covered == size ? areatypes[a] : standardblock);
        }
    }
    beginupdate();
    const int before = getblockcount();
    const bool ok = insertsections(index + 1, lengths, types, &data, length, start, getpause(index),
                                   false, addition);
    if (ok) {
        count = getblockcount() - before;
        deleteblock(index);
    } else {
        setblockaddress(index, start);
    }
    endupdate();
    setmodified(true);
    return ok;
}

namespace {

// The records first.. (count of them) that took the place of one record are
// of the file it was read with, and the first begins what it began.
void takeplace(TSpectrumBlockList& blocks, const Tfileplace& place, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        Tfileplace held = blocks.place(i);
        held.origin = place.origin;
        if (i == first && place.begins != 0)
            held.takestart(place);
        blocks.setplace(i, held);
    }
}

}  // namespace

int TSpectrumFile::unpackrecords(std::string bytes, TSpectrumFile& records, int leaving, TProgress* progress,
                                 std::string* why)
{
    records.clear();
    // The room the limit leaves besides the records already here, or, while
    // a load is under way, besides the records that load made.
    records.loadrecordlimit_ =
        std::max(0, loadrecordlimit_ - (getblockcount() - std::max(leaving, 0) - std::max(loadfirst_, 0)));
    records.beginload(progress ? progress : loadprogress_, int64_t(bytes.size()));
    const int code = metapacking().unpack(std::move(bytes), records, progress, why);
    loadstop_ = records.endload();
    return code;
}

bool TSpectrumFile::explodeblock(int index, int& count, TProgress* progress, const std::function<void()>& recordsread)
{
    count = 1;
    loadstop_ = ls_none;
    if (!blocks_.validindex(index))
        return false;
    const int type = getblocktype(index);
    if (type == metablock) {
        if (getblocklength(index) <= 0 || !getblockdata(index))
            return false;
        // The records are read as a load reads them: a block of a million
        // one-byte records would otherwise make them all, with no way to
        // stop it. The meta block's own place is theirs.
        TSpectrumFile unpacked;
        const int code = unpackrecords(getblockdatastring(index), unpacked, 1, progress);
        if (code != 0 || loadstop_ != ls_none)
            return false;
        // The records' targets come as the meta file kept them (a record
        // among them, lost, or out of the tape by a distance): the copies
        // keep them, numbered where they stand.
        if (recordsread)
            recordsread();
        // The records go in first; the meta block goes only once they are in.
        beginupdate();
        int at = index;
        const int n = unpacked.getblockcount();
        const uint64_t origin = blocks_.place(index).origin;
        if (!insertrecords(unpacked, at, true, false, progress)) {
            loadstop_ = ls_userbreak;
            endupdate();
            return false;
        }
        // Records read with no file of their own are of the file the meta
        // block was read with; they go in as pasted records do, the files
        // the block holds apart from the file around it, and the block's
        // start (when it began a file) goes on to them or past them.
        for (int i = at; i < at + n; ++i)
            if (Tfileplace held = blocks_.place(i); held.origin == 0) {
                held.origin = origin;
                blocks_.setplace(i, held);
            }
        placeputrecords(*this, at, n);
        deleteblock(index + n);
        if (listview_ && n > 0)
            selectlistrange(at, at + n - 1);
        count = n;
        endupdate();
        setmodified(true);
        return true;
    }
    if ((type != standardblock && type != customblock) || issectionrun(index))
        return false;
    int header = -1;
    const int headertype = index > 0 ? findheaderbefore(index, header, nullptr) : 0;
    const int number = getblocknumber(index);
    const bool addition = index + 1 < getblockcount() && getblocknumber(index + 1) == number &&
                          isblocktypein(uint16_t(getblocktype(index + 1)), additionblocktypes);
    const int32_t address = getblockaddress(index, false);
    const Tfileplace place = blocks_.place(index);
    bool split = false;
    if (address >= 0)
        split = splitcodedata(index, address, -1, addition, count);
    else if (isblocktypeineither(uint16_t(headertype), programheadertypes, programlineheadertypes))
        split = splitprogramdata(index, header, addition, count);
    else if (isblocktypeineither(uint16_t(headertype), bytesheadertypes, screenheadertypes))
        split = splitcodedata(index, -1, header, addition, count);
    // The pieces are the record's: of its file, and beginning it where it did.
    if (split)
        takeplace(blocks_, place, index, count);
    return split;
}

int TSpectrumFile::explodeall(bool metablocks, TProgress* progress)
{
    int last = -1;
    loadstop_ = ls_none;
    const int first = std::max(loadfirst_, 0);
    beginupdate();
    if (progress)
        progress->start("", getblockcount(), false);
    // The first record of every group, in one walk over the list: looking
    // each number up from the start made a file of thousands of blocks cost
    // the square of its length. What an exploded record leaves in its place
    // is walked over too (a meta block's records are groups of their own).
    int previous = -1;
    for (int index = 0; index < getblockcount(); ++index) {
        if (progress) {
            progress->set(index);
            if (progress->userbreak()) {
                loadstop_ = ls_userbreak;
                break;
            }
        }
        const int number = getblocknumber(index);
        if (index > 0 && number == previous)
            continue;
        previous = number;
        const int type = getblocktype(index);
        if (type == metablock && !metablocks)
            continue;
        int count;
        if (explodeblock(index, count, progress)) {
            last = index;
            if (progress && type == metablock)
                progress->start("", getblockcount(), false);
        }
        // A split makes a dozen records at most: the limit is looked at
        // after each.
        if (loadstop_ == ls_none && getblockcount() - first > loadrecordlimit_)
            loadstop_ = ls_records;
        if (loadstop_ != ls_none)
            break;
    }
    endupdate();
    setmodified(true);
    return last;
}

// ---------------------------------------------------------------- viewed data

void writedatatostream(const std::string* data, int32_t length, int32_t skip, int32_t expand,
                       TMemoryStream& stream)
{
    stream.clear();
    if (!data)
        return;
    const std::string_view bytes =
        std::string_view(*data).substr(0, size_t(std::clamp<int64_t>(length, 0, int64_t(data->size()))));
    std::string view;
    if (skip < 0)
        view.assign(size_t(std::min<int64_t>(-int64_t(skip), maxviewsize)), '\0');
    const size_t dropped = skip > 0 ? std::min<size_t>(size_t(skip), bytes.size()) : 0;
    view.append(bytes.substr(dropped));
    if (expand != -1 && expand >= 0)
        view.resize(size_t(std::min(expand, maxviewsize)), '\0');
    stream.write(view);
    stream.seek(0);
}
