// Big character files (reader and writer side by side).
#include "formats/pictures/chxformat.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <array>

const std::string_view chxresultmessages[12] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Missing Space character (ID=32)!",
    "Invalid character header!",
    "Wrong CHX version number!",
    "Missing CHX header!",
    "Illegal character size!",
    "Duplicate character definition!",
    "Illegal character ID!",
    "File write error!",
    "Internal error!",
};
static_assert(std::size(chxresultmessages) == chx_internalerror + 1);

namespace {

constexpr std::string_view chxmagic{"CHX\0", 4};
constexpr int spaceid = 32;
constexpr int maxcells = 4;

void report(int code, bool showmessages)
{
    if (showmessages && code != chx_ok)
        showmessage(std::string(chxresultmessages[code]), mk_error);
}

// Bytes per cell of a character of the kind: 0 coloured, 1 transparent.
int cellsize(int kind) { return kind == 1 ? 8 : 9; }

bool goodcells(int32_t n) { return n >= 1 && n <= maxcells; }

}  // namespace

std::string chxidtotext(int id)
{
    if (id >= 33 && id <= 126)
        return std::string(1, char(id));
    if (id >= 0 && id <= 255)
        return "[" + std::to_string(id) + "]";
    return {};
}

int chxtexttoid(std::string_view text)
{
    if (text.size() >= 3 && text.front() == '[' && text.back() == ']')
        return texttointeger(text.substr(1, text.size() - 2), -1);
    if (text.size() == 1)
        return uint8_t(text[0]);
    return -1;
}

// ---------------------------------------------------------------- reading

Tchxresult readchxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_chx, crctext, true, size);
    TByteReader reader(stream.remaining());
    auto finish = [&](Tchxresult code) {
        stream.seek(stream.position() + reader.position());
        report(code, showmessages);
        return code;
    };
    if (reader.left() < chxheadersize)
        return finish(chx_endoffile);
    std::string_view magic;
    uint8_t version;
    std::array<uint16_t, 256> offsets;
    if (!reader.view(4, magic) || !reader.u8(version))
        return finish(chx_readerror);
    for (uint16_t& offset : offsets)
        if (!reader.u16le(offset))
            return finish(chx_readerror);
    if (magic != chxmagic)
        return finish(chx_noheader);
    if (version != 0)
        return finish(chx_badversion);
    if (offsets[spaceid] == 0)
        return finish(chx_nospace);

    // The definitions follow one another in ascending code order; the
    // offsets only say which codes are defined.
    for (int id = 0; id < 256; ++id) {
        if (offsets[size_t(id)] == 0)
            continue;
        uint8_t kind, width, height;
        if (reader.left() < 3)
            return finish(chx_endoffile);
        if (!reader.u8(kind) || !reader.u8(width) || !reader.u8(height))
            return finish(chx_readerror);
        if (kind > 1 || !goodcells(width) || !goodcells(height))
            return finish(chx_badcharacterheader);
        const size_t length = size_t(width) * height * size_t(cellsize(kind));
        std::string cells;
        if (reader.left() < length)
            return finish(chx_endoffile);
        if (!reader.bytes(length, cells))
            return finish(chx_readerror);
        file.addblockparams(kind == 1 ? transparentcharmap : colouredcharmap,
                            {chxidtotext(id), int64_t(width), int64_t(height)}, std::move(cells),
                            int32_t(length), -1, false);
    }
    return finish(chx_ok);
}

// ---------------------------------------------------------------- writing

namespace {

struct Tchxcharacter {
    int id = -1;
    int32_t width = 0, height = 0;
    int type = noblock;
};

// A character-map record's code and size; a code of the result.
Tchxresult readcharacter(const TSpectrumFile& file, int index, Tchxcharacter& c)
{
    std::string params;
    if (!file.getblockparams(index, c.type, params))
        return chx_internalerror;
    c.id = chxtexttoid(getfield(params, cmf_id, templatevalueseparator));
    c.width = texttointeger(getfield(params, cmf_columns, templatevalueseparator), -1);
    c.height = texttointeger(getfield(params, cmf_rows, templatevalueseparator), -1);
    if (c.id < 0 || c.id > 255)
        return chx_badid;
    if (!goodcells(c.width) || !goodcells(c.height))
        return chx_badsize;
    return chx_ok;
}

}  // namespace

Tchxresult writechxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 std::vector<int>* skippedrecords, Trefusedrecord* refused)
{
    skipped = false;
    Tchxresult code = chx_ok;
    // The record a refusal names, with the value the user changes.
    Trefusedrecord named;
    const auto name = [&](int index, const Tchxcharacter& c) {
        if (code == chx_badsize)
            named.first(code, index, std::to_string(c.width) + " x " + std::to_string(c.height) + " characters");
        else
            named.first(code, index, code == chx_badid || code == chx_duplicate ? "ID " + std::to_string(c.id) : "");
    };
    std::array<int, 256> records;
    records.fill(-1);

    // Collect: every character map under its code.
    for (int i = 0; code == chx_ok && i < file.getblockcount(); ++i) {
        int type;
        if (!file.readblocktype(i, type)) {
            code = chx_internalerror;
            break;
        }
        if (type == commonversioninfo || type == commonfiletypeinfo || type == commonfileinfo ||
            type == imageformatdescription)
            continue;
        if (type != colouredcharmap && type != transparentcharmap) {
            skipped = true;
            if (skippedrecords)
                skippedrecords->push_back(i);
            continue;
        }
        Tchxcharacter c;
        code = readcharacter(file, i, c);
        if (code == chx_ok && records[size_t(c.id)] >= 0)
            code = chx_duplicate;
        if (code == chx_ok)
            records[size_t(c.id)] = i;
        name(i, c);
    }

    // Emit the definitions in ascending code order.
    std::array<uint16_t, 256> offsets{};
    std::string definitions;
    for (int id = 0; code == chx_ok && id < 256; ++id) {
        const int index = records[size_t(id)];
        if (index < 0)
            continue;
        Tchxcharacter c;
        code = readcharacter(file, index, c);
        if (code == chx_ok && c.id != id)
            code = chx_badid;
        if (code != chx_ok) {
            name(index, c);
            break;
        }
        const int kind = c.type == transparentcharmap ? 1 : 0;
        const std::string* data = file.getblockdata(index);
        const int32_t length = file.getblocklength(index);
        // The cells must be exactly the character's size: the reader finds
        // each definition right after the one before.
        const size_t needed = size_t(c.width) * size_t(c.height) * size_t(cellsize(kind));
        if (!data || length <= 0) {
            code = chx_writeerror;
            name(index, c);
            break;
        }
        if (size_t(length) != needed) {
            code = named.first(chx_badsize, index,
                               "data length " + std::to_string(length) + " bytes, not " + std::to_string(needed));
            break;
        }
        offsets[size_t(id)] = uint16_t(chxheadersize + definitions.size());
        definitions += char(kind);
        definitions += char(c.width);
        definitions += char(c.height);
        definitions.append(*data, 0, needed);
    }
    if (code == chx_ok && records[spaceid] < 0)
        code = chx_nospace;
    if (code == chx_ok) {
        std::string out;
        TByteWriter writer(out);
        writer.bytes(chxmagic);
        writer.u8(0);
        for (uint16_t offset : offsets)
            writer.u16le(offset);
        writer.bytes(definitions);
        stream.write(out);
    }
    if (refused)
        *refused = std::move(named);
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readchxrow(Treaderarguments& a)
{
    return readchxfile(a.file, a.stream, a.crctext, a.showmessages, a.size) == chx_ok;
}

int writechxrow(Twriterarguments& a)
{
    return writechxfile(a.file, a.stream, a.skipped, &a.skippedrecords, &a.refused);
}

}  // namespace

void registerchxreaders(Treadertable& table)
{
    table.add(ft_chx, readchxrow);
}

void registerchxwriters(Twritertable& table)
{
    table.add(ft_chx, writechxrow, chxresultmessages);
}
