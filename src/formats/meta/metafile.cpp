// The family meta file: reader and writer side by side.
#include "formats/meta/metafile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/diskimagecarrier.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/metapacking.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

const std::string_view metaresultmessages[7] = {
    "",
    "File write error!",
    "Unexpected end of file!",
    "File read error!",
    "Bad VRM signature!",
    "Unknown block or newer VRM version!",
    "Internal error!",
};

namespace {

constexpr std::string_view signature = "Vorrekhaus Meta File";
constexpr char signatureend = 0x1A;

std::string inttotext(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A decimal integer field of the extra text, or none.
std::optional<int32_t> integerfield(std::string_view text, int n)
{
    const std::string field = trim(getfield(text, n, templatevalueseparator));
    int32_t value;
    auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The filled template of a type for stored values; one empty text value has
// no separator to show it, so a template with a single %s takes it as such.
bool filledtemplate(int type, std::string_view params, std::string& text)
{
    const std::string_view templ = getblockdescription(type);
    if (filltemplate(templ, params, text))
        return true;
    return params.empty() && formattemplate(templ, {std::string()}, text);
}

// Jumps, calls and selections lead to a block by its number. A meta file
// numbers its records from 0 (the first record written), and from version
// 1.05 on a target counts in those numbers too, so that the records read
// back, numbered on from the document's own, lead where they led. Files of
// an older version hold the numbers of the document they were written from,
// which began at 1 with the file type record of the file it was read from;
// where that record was left out (as writers did before they kept it), the
// first record written was number 2.
constexpr uint32_t ownnumbersversion = 105;

// A target in the numbers of the records written.
void writtentarget(const TSpectrumFile& file, int index, int32_t firstnumber, std::string& params)
{
    int64_t target;
    if (file.gettargetnumber(index, target))
        setfield(params, 1, templatevalueseparator, inttotext(target - firstnumber));
}

struct Treadtarget {
    int record;          // the record read that names a block
    int64_t target;      // the block it names, in the numbers of the file
};

// Gives the records read that name a block the number, in the document, of
// the record they lead to: a number the file gives no record leads to the
// record after it (what was left out, file information, wrote no block),
// and one before the first or after the last counts on from there.
void placereadtargets(TSpectrumFile& file, uint32_t version, const std::vector<std::pair<int32_t, int>>& numbers,
                      const std::vector<Treadtarget>& targets)
{
    if (targets.empty() || numbers.empty())
        return;
    int64_t base = 0;
    if (version < ownnumbersversion)
        base = file.getblocktype(numbers.front().second) == commonfiletypeinfo ? 1 : 2;
    // The document's number of each number of the file, in the file's order.
    std::vector<std::pair<int64_t, int>> placed;
    for (const auto& [stored, index] : numbers)
        if (placed.empty() || placed.back().first != stored)
            placed.emplace_back(stored, file.getblocknumber(index));
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const Treadtarget& t : targets) {
        const int64_t stored = t.target - base;
        const auto next = std::lower_bound(placed.begin(), placed.end(), stored,
                                           [](const auto& a, int64_t v) { return a.first < v; });
        int64_t number;
        if (next == placed.end())
            number = placed.back().second + (stored - placed.back().first);
        else if (next == placed.begin())
            number = next->second - (next->first - stored);
        else
            number = next->second;
        file.settargetnumber(t.record, number);
    }
}

}  // namespace

std::string versiontotext(int32_t version)
{
    // Two decimals, done in integers so no locale or rounding gets in.
    const int64_t value = version;
    const int64_t magnitude = value < 0 ? -value : value;
    std::string text = value < 0 ? "-" : "";
    text += inttotext(magnitude / 100);
    text += '.';
    text += char('0' + (magnitude % 100) / 10);
    text += char('0' + magnitude % 10);
    return text;
}

int32_t texttoversion(std::string_view text)
{
    const std::string trimmed = trim(text);
    double value;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value,
                                  std::chars_format::fixed);
    if (trimmed.empty() || result.ec != std::errc() ||
        result.ptr != trimmed.data() + trimmed.size())
        return -1;
    const double scaled = std::round(value * 100.0);
    if (!(scaled >= double(INT32_MIN) && scaled <= double(INT32_MAX)))
        return -1;
    return int32_t(scaled);
}

// ---------------------------------------------------------------- reading

Tmetaresult readmetafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                 bool withfileinfo, TProgress* progress)
{
    if (withfileinfo)
        file.addfiletypeinfo(ft_vrm, crctext, true, size);
    TByteReader reader(stream.remaining());
    const size_t base = stream.position();
    uint32_t version = 0;
    std::vector<std::pair<int32_t, int>> numbers;  // each record's number in the file, and its index
    std::vector<Treadtarget> targets;
    // The records read before an error stay, their targets placed.
    auto finish = [&](Tmetaresult code) {
        placereadtargets(file, version, numbers, targets);
        stream.seek(base + reader.position());
        if (progress)
            progress->stop();
        return code;
    };
    if (progress)
        progress->start("", int64_t(stream.size()), false);

    if (reader.left() < size_t(metaheadersize))
        return finish(meta_endoffile);
    std::string_view sig;
    uint8_t end;
    if (!reader.view(signature.size(), sig) || !reader.u8(end) || !reader.u32le(version) ||
        !reader.skip(16))
        return finish(meta_readerror);
    if (sig != signature || end != signatureend)
        return finish(meta_badsignature);
    if (withfileinfo)
        file.addinfoblock(commonversioninfo, {versiontotext(int32_t(version))}, true);

    std::optional<int32_t> previous;
    // A load that makes too many records, or that the user breaks off, stops
    // at the next record: the load dispatch tells why.
    while (!reader.atend() && !file.loadhalted()) {
        if (reader.left() < size_t(metarecordsize))
            return finish(meta_endoffile);
        uint16_t type;
        uint32_t datalength, pause, paramlength, number;
        uint8_t extralength;
        if (!reader.u16le(type) || !reader.u32le(datalength) || !reader.u32le(pause) ||
            !reader.u32le(paramlength) || !reader.u32le(number) || !reader.u8(extralength) ||
            !reader.skip(15))
            return finish(meta_readerror);
        const int32_t storedlength = int32_t(datalength);
        if (int32_t(paramlength) < 0 || reader.left() < paramlength)
            return finish(meta_endoffile);
        std::string params;
        if (!reader.bytes(paramlength, params))
            return finish(meta_readerror);
        const size_t d = storedlength > 0 ? size_t(storedlength) : 0;
        if (reader.left() < d)
            return finish(meta_endoffile);
        Tblockdata data;
        if (d > 0) {
            std::string bytes;
            if (!reader.bytes(d, bytes))
                return finish(meta_readerror);
            data = std::move(bytes);
        }
        if (reader.left() < extralength)
            return finish(meta_endoffile);
        std::string extra;
        if (!reader.bytes(extralength, extra))
            return finish(meta_readerror);

        // Control characters in a stored text would split the record (a NUL
        // ends the name field); they read as "?", as in every new record.
        for (char& c : params)
            if (uint8_t(c) < 32 && c != '\r' && c != templatevalueseparator)
                c = '?';
        std::string filled;
        if (!isvalidblocktype(type) || !filledtemplate(type, params, filled))
            return finish(meta_unknownblock);
        int32_t length = storedlength;
        // The disk image the document held comes back as the document's.
        if (data) {
            if (auto image = carrieddiskimage(type, params, *data)) {
                file.freediskimage();
                file.setdiskimage(std::move(image));
                data.reset();
                length = -1;
            }
        }
        file.insertblockrecord(-1, noblock, {}, int32_t(pause), std::move(data), length, false);
        const int index = file.getblockcount() - 1;
        file.setblocktype(index, type);
        file.setblockname(index, getfield(filled, 1, '\0'));
        file.setblockinfo(index, getfield(filled, 2, '\0'));
        if (!extra.empty()) {
            if (auto address = integerfield(extra, 1); address && *address >= 0)
                file.setblockaddress(index, *address);
            if (auto skip = integerfield(extra, 2);
                skip && *skip >= -metamaxexpand && *skip <= metamaxexpand)
                file.setblockskip(index, *skip);
            if (auto expand = integerfield(extra, 3); expand && *expand <= metamaxexpand)
                file.setblockexpand(index, *expand);
        }
        // Continuations join the record before; the first record read never
        // joins what the document held before the file.
        if (previous && *previous == int32_t(number))
            file.joinlastblock();
        else
            previous = int32_t(number);
        numbers.emplace_back(int32_t(number), index);
        if (int64_t target; file.gettargetnumber(index, target))
            targets.push_back({index, target});
        if (progress)
            progress->set(int64_t(base + reader.position()));
    }
    return finish(meta_ok);
}

// ---------------------------------------------------------------- writing

namespace {

// Without write all: the version and file information records describe the
// file a document was read from and are left out. A file type record stays:
// it marks where each file of the document began (a DSK image's also keeps
// the image's kind), so that a document read back holds its files, and
// their snapshots, within the bounds they were read with.
bool keptinmetafile(int type)
{
    return type != commonversioninfo && type != commonfileinfo;
}

}  // namespace

bool keptinmetafile(const TSpectrumFile& file, int index)
{
    return keptinmetafile(file.getblocktype(index));
}

Tmetaresult writemetablock(TMemoryStream& stream, int type, int32_t length, int32_t pause, int32_t number,
                   std::string_view params, const std::string* data, std::string_view extra)
{
    if (params.size() > size_t(INT32_MAX) || extra.size() > 255)
        return meta_internalerror;
    std::string out;
    TByteWriter writer(out);
    if (!writer.u16le(uint16_t(type)) || !writer.u32le(uint32_t(length)) ||
        !writer.u32le(uint32_t(pause)) || !writer.u32le(uint32_t(params.size())) ||
        !writer.u32le(uint32_t(number)) || !writer.u8(extra.size()))
        return meta_writeerror;
    out.append(15, '\0');
    out.append(params);
    if (length > 0) {
        if (!data || data->size() < size_t(length))
            return meta_internalerror;
        out.append(*data, 0, size_t(length));
    }
    out.append(extra);
    stream.write(out);
    return meta_ok;
}

Tmetaresult writemetafile(const TSpectrumFile& file, TMemoryStream& stream, bool writeall,
                  TProgress* progress)
{
    std::string header(signature);
    header.push_back(signatureend);
    TByteWriter(header).u32le(ownnumbersversion);
    header.append(16, '\0');
    stream.write(header);

    const int count = file.getblockcount();
    if (progress)
        progress->start("", count > 0 ? count - 1 : 0, false);
    std::optional<int32_t> firstnumber;
    Tmetaresult code = meta_ok;
    // The disk image the document holds goes as the data of its carrier.
    const int imagerecord = diskimagecarrier(file);
    std::string image;
    for (int i = 0; i < count && code == meta_ok; ++i) {
        int type;
        std::string params;
        const std::string* data;
        int32_t length, pause;
        if (!file.getblock(i, type, params, data, length, pause, -1)) {
            code = meta_internalerror;
            break;
        }
        if (i == imagerecord && diskimagefile(file, image)) {
            data = &image;
            length = int32_t(image.size());
        }
        if (writeall || keptinmetafile(type)) {
            const int32_t address = file.getblockaddress(i, false);
            const int32_t skip = file.getblockskip(i);
            const int32_t expand = file.getblockexpand(i);
            std::string extra;
            if (address >= 0 || skip != 0 || expand >= 0) {
                extra = inttotext(address);
                extra += templatevalueseparator;
                extra += inttotext(skip);
                extra += templatevalueseparator;
                extra += inttotext(expand);
            }
            const int32_t number = file.getblocknumber(i);
            if (!firstnumber)
                firstnumber = number;
            if (TSpectrumFile::namesblock(type))
                writtentarget(file, i, *firstnumber, params);
            code = writemetablock(stream, type, length, pause, int32_t(int64_t(number) - *firstnumber),
                                  params, data, extra);
        }
        if (progress)
            progress->set(i + 1);
    }
    if (progress)
        progress->stop();
    return code;
}

// ---------------------------------------------------------------- load dispatch row

namespace {

bool readmetarow(Treaderarguments& a)
{
    return readmetafile(a.file, a.stream, a.crctext, a.size, true, a.progress) == meta_ok;
}

// Saving a document as a meta file leaves out its version and file
// information records: they describe the file it was read from.
int writemetarow(Twriterarguments& a)
{
    return writemetafile(a.file, a.stream, false, a.progress);
}

}  // namespace

// ---------------------------------------------------------------- the model's packing

namespace {

int packmeta(const TSpectrumFile& file, std::string& bytes)
{
    TMemoryStream stream;
    const Tmetaresult code = writemetafile(file, stream, true, nullptr);
    if (code != meta_ok)
        return code;
    if (stream.size() > size_t(INT32_MAX))
        return meta_writeerror;
    bytes = stream.takebytes();
    return meta_ok;
}

int unpackmeta(std::string bytes, TSpectrumFile& file, TProgress* progress)
{
    TMemoryStream stream{std::move(bytes)};
    return readmetafile(file, stream, "", 0, false, progress);
}

}  // namespace

void registermetapacking(Tmetapacking& packing)
{
    packing.pack = packmeta;
    packing.unpack = unpackmeta;
}

void registermetareaders(Treadertable& table)
{
    table.add(ft_vrm, readmetarow);
}

void registermetawriters(Twritertable& table)
{
    table.add(ft_vrm, writemetarow, metaresultmessages);
}
