// The family meta file: reader and writer side by side.
#include "formats/meta/metafile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/diskimagecarrier.h"
#include "model/fileplaces.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/metapacking.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

const std::string_view metaresultmessages[8] = {
    "",
    "File write error!",
    "Unexpected end of file!",
    "File read error!",
    "Bad VRM signature!",
    "Unknown block or newer VRM version!",
    "Internal error!",
    "A value of a block does not fit its field (a number has 1 to 10 digits, a hexadecimal one 1 to 4)!",
};
static_assert(std::size(metaresultmessages) == meta_badvalue + 1);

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
// misfit: the value that was no number of its placeholder's kind.
bool filledtemplate(int type, std::string_view params, std::string& text, int& misfit)
{
    const std::string_view templ = getblockdescription(type);
    if (filltemplate(templ, params, text, &misfit))
        return true;
    return params.empty() && formattemplate(templ, {std::string()}, text);
}

// Jumps, calls and selections lead to a block by its number. A meta file
// numbers its records from 0 (the first record written), and from version
// 1.05 on a target counts in those numbers too; from 1.06 on the record says
// besides whether its target is lost or out of the tape (Tmetatarget), so
// that a target comes back as it was: the record it led to, numbered on from
// the document's own numbers, lost, or the distance out of the tape. Files
// of an older version hold the numbers of the document they were written
// from, which began at 1 with the file type record of the file it was read
// from; where that record was left out (as writers did before they kept
// it), the first record written was number 2.

// The target of a record written, in the numbers of the records written, and
// what it is. A record it leads to that is not written (file information,
// left out without write all) leads on to the next one written.
Tmetatarget writtentarget(const TSpectrumFile& file, const Ttargets& targets, int index, int32_t firstnumber,
                          bool writeall, std::string& params)
{
    const Ttarget target = targets.of(index);
    int64_t number = 0;
    Tmetatarget state = mtt_lost;
    if (target.kind == tg_outside) {
        number = int64_t(file.getblocknumber(index)) + target.distance;
        state = mtt_outside;
    } else if (target.kind == tg_record) {
        int to = target.record;
        while (to < file.getblockcount() && !writeall && !keptinmetafile(file, to))
            ++to;
        if (to < file.getblockcount()) {
            number = file.getblocknumber(to);
            state = mtt_record;
        }
    }
    if (state == mtt_lost && !file.gettargetnumber(index, number))
        number = firstnumber;
    setfield(params, 1, templatevalueseparator, inttotext(number - firstnumber));
    return state;
}

struct Treadtarget {
    int record;          // the record read that names a block
    int64_t target;      // the block it names, in the numbers of the file
    int32_t own;         // the record's own number in the file
    uint8_t state;       // Tmetatarget (1.06 on; else mtt_record)
};

// Gives the records read that name a block what they led to: the record
// whose number the file gives (numbered now as the document numbers it), the
// distance out of the tape, or a block that is not there: a number the file
// gives no record is lost, never taken for another record or a distance;
// only in a file older than 1.06, which does not tell, a number past its
// last record is the distance out of the tape it was written as.
void placereadtargets(TSpectrumFile& file, uint32_t version, const std::vector<std::pair<int32_t, int>>& numbers,
                      const std::vector<Treadtarget>& targets)
{
    if (targets.empty() || numbers.empty())
        return;
    int64_t base = 0;
    if (version < metaownnumbersversion)
        base = file.getblocktype(numbers.front().second) == commonfiletypeinfo ? 1 : 2;
    // The first record of each number of the file, and the last number.
    std::unordered_map<int64_t, int> first;
    int64_t laststored = INT64_MIN;
    for (const auto& [stored, index] : numbers) {
        first.emplace(stored, index);
        laststored = std::max<int64_t>(laststored, stored);
    }
    for (const Treadtarget& t : targets) {
        const int64_t stored = t.target - base;
        if (t.state == mtt_outside) {
            file.setoutsidetarget(t.record, t.target - t.own);
            continue;
        }
        if (const auto at = first.find(stored); t.state == mtt_record && at != first.end()) {
            file.settargetrecord(t.record, at->second);
            continue;
        }
        // Before 1.06 a file does not say that a target leads out of the
        // tape: its writers wrote the record's own number plus the distance,
        // which lies past the last record of the file where it leads ahead.
        if (version < uint32_t(metatargetversion) && stored > laststored && stored - t.own <= INT32_MAX) {
            file.setoutsidetarget(t.record, stored - t.own);
            continue;
        }
        // Lost: its number stands where the file put it, from its own.
        file.setlosttarget(t.record);
        file.settargetnumber(t.record, int64_t(file.getblocknumber(t.record)) + (stored - t.own));
    }
}

// Where each record stands among the files of the document (model/
// fileplaces.h), from version 1.06 on, in bytes 19 to 27 of a record's fixed
// part (zero in files of before): byte 19 says whether the record begins a
// file (1), whether what it begins is untold (2) and whether the file began
// before, going on here after files put into its middle (4); bytes 20..23 the
// number of the file it begins, bytes 24..27 the number of the file it was
// read with (0: none), numbered from 1 in the order the records written
// first name them. So a document read back holds its files where they
// began, each record the file's it was and read with the file it was (the
// records pasted apart from their files as well), as the document did. A
// record left out (a file's information or version record) hands the start
// it held on to the next record written.
constexpr uint32_t fileplacesversion = 106;

class Tplacewriter {
public:
    explicit Tplacewriter(const TSpectrumFile& file) : file_(file) {}
    // Record i's place, written or (kept off) left out.
    Tmetaplace place(int i, bool kept)
    {
        const Tfileplace& place = file_.blocks().place(i);
        if (place.begins != 0)
            pending_ = place;
        if (!kept)
            return {};
        Tmetaplace written;
        if (pending_.begins != 0) {
            written.flags =
                uint8_t(mpf_beginsfile | (pending_.untold ? mpf_untold : 0) | (pending_.resumes ? mpf_resumes : 0));
            written.begins = number(pending_.begins);
        }
        pending_ = Tfileplace{};
        written.origin = number(place.origin);
        return written;
    }

private:
    uint32_t number(uint64_t identity)
    {
        if (identity == 0)
            return 0;
        return numbers_.try_emplace(identity, uint32_t(numbers_.size() + 1)).first->second;
    }
    const TSpectrumFile& file_;
    std::unordered_map<uint64_t, uint32_t> numbers_;
    Tfileplace pending_;
};

class Tplacereader {
public:
    // A meta file read as a file of its own begins at its file type record,
    // and what it holds before the first file it tells is untold.
    void beginsown(TSpectrumFile& file, int index)
    {
        file.blocks().setplace(index, {TSpectrumBlockList::newfileidentity(), true, 0});
    }
    void read(TSpectrumFile& file, int index, const Tmetaplace& stored)
    {
        Tfileplace place;
        // A start needs the number of the file it begins.
        if ((stored.flags & mpf_beginsfile) != 0 && stored.begins != 0) {
            place.begins = identity(stored.begins);
            place.untold = (stored.flags & mpf_untold) != 0;
            place.resumes = (stored.flags & mpf_resumes) != 0;
        }
        place.origin = identity(stored.origin);
        file.blocks().setplace(index, place);
    }

private:
    // A file's identity in the document for its number in the meta file: a
    // new one for each number (one for a start of no number).
    uint64_t identity(uint32_t number)
    {
        if (number == 0)
            return 0;
        const auto [at, made] = identities_.try_emplace(number, 0);
        if (made)
            at->second = TSpectrumBlockList::newfileidentity();
        return at->second;
    }
    std::unordered_map<uint32_t, uint64_t> identities_;
};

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

std::string metafailuretext(Tmetaresult code, const Tmetafault& fault)
{
    std::string text(code >= 0 && code < int(std::size(metaresultmessages)) ? metaresultmessages[code] : "");
    if (text.empty() || fault.record <= 0 || code != meta_badvalue || !isvalidblocktype(fault.type))
        return text;
    // The record by its place in the file and the name its type gives it.
    const std::string_view name = gettemplatenamepart(getblockdescription(fault.type));
    text += "\r\nRecord " + inttotext(fault.record) + ": " + trim(std::string(name.substr(0, name.find('%'))));
    if (!fault.values.empty())
        text += " (" + fault.values + ")";
    return text;
}

Tmetaresult readmetafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                 bool withfileinfo, TProgress* progress, Tmetafault* fault)
{
    Tplacereader places;
    if (withfileinfo) {
        const int own = file.getblockcount();
        file.addfiletypeinfo(ft_vrm, crctext, true, size);
        places.beginsown(file, own);
    }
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
        uint8_t extralength, targetstate;
        Tmetaplace stored;
        static_assert(metatargetstateoffset == 28);
        if (!reader.u16le(type) || !reader.u32le(datalength) || !reader.u32le(pause) ||
            !reader.u32le(paramlength) || !reader.u32le(number) || !reader.u8(extralength) ||
            !reader.u8(stored.flags) || !reader.u32le(stored.begins) || !reader.u32le(stored.origin) ||
            !reader.u8(targetstate) || !reader.skip(5))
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
        int misfit = 0;
        if (!isvalidblocktype(type) || !filledtemplate(type, params, filled, misfit)) {
            // A value that is no number its field holds (a number of 11
            // digits) is said as such, naming the record; a record that
            // does not fit its type at all is of a type this reader does
            // not know.
            const std::string value = misfit > 0 ? getfield(params, misfit, templatevalueseparator) : "";
            const bool number = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
                return c == '-' || c == ' ' || std::isxdigit(uint8_t(c));
            });
            if (fault)
                *fault = {int(numbers.size()) + 1, type, number ? trim(value) : ""};
            return finish(number ? meta_badvalue : meta_unknownblock);
        }
        int32_t length = storedlength;
        // The disk image the document held comes back as the document's
        // (the first a file carries: a document holds one disk image).
        if (data) {
            if (auto image = carrieddiskimage(type, params, *data)) {
                if (!file.diskimage())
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
        if (version >= fileplacesversion)
            places.read(file, index, stored);
        numbers.emplace_back(int32_t(number), index);
        if (int64_t target; file.gettargetnumber(index, target))
            targets.push_back({index, target, int32_t(number),
                               version >= uint32_t(metatargetversion) ? targetstate : uint8_t(mtt_record)});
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
    return !describesreadfile(type);
}

}  // namespace

bool keptinmetafile(const TSpectrumFile& file, int index)
{
    return keptinmetafile(file.getblocktype(index));
}

Tmetaresult writemetablock(TMemoryStream& stream, const Tmetarecord& record)
{
    if (record.params.size() > size_t(INT32_MAX) || record.extra.size() > 255)
        return meta_internalerror;
    std::string out;
    TByteWriter writer(out);
    static_assert(metatargetstateoffset == 28);
    if (!writer.u16le(uint16_t(record.type)) || !writer.u32le(uint32_t(record.length)) ||
        !writer.u32le(uint32_t(record.pause)) || !writer.u32le(uint32_t(record.params.size())) ||
        !writer.u32le(uint32_t(record.number)) || !writer.u8(uint8_t(record.extra.size())) ||
        !writer.u8(record.place.flags) || !writer.u32le(record.place.begins) ||
        !writer.u32le(record.place.origin) || !writer.u8(record.target))
        return meta_writeerror;
    out.append(5, '\0');
    out.append(record.params);
    if (record.length > 0) {
        if (!record.data || record.data->size() < size_t(record.length))
            return meta_internalerror;
        out.append(*record.data, 0, size_t(record.length));
    }
    out.append(record.extra);
    stream.write(out);
    return meta_ok;
}

Tmetaresult writemetafile(const TSpectrumFile& file, TMemoryStream& stream, bool writeall,
                  TProgress* progress)
{
    std::string header(signature);
    header.push_back(signatureend);
    TByteWriter(header).u32le(uint32_t(metafileversion));
    header.append(16, '\0');
    stream.write(header);

    const int count = file.getblockcount();
    if (progress)
        progress->start("", count > 0 ? count - 1 : 0, false);
    std::optional<int32_t> firstnumber;
    Tmetaresult code = meta_ok;
    const Ttargets targets = file.targets();
    // The disk image the document holds goes as the data of its carrier.
    const int imagerecord = diskimagecarrier(file);
    std::string image;
    Tplacewriter places(file);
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
        const bool kept = writeall || keptinmetafile(type);
        const Tmetaplace place = places.place(i, kept);
        if (kept) {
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
            Tmetatarget target = mtt_record;
            if (TSpectrumFile::namesblock(type))
                target = writtentarget(file, targets, i, *firstnumber, writeall, params);
            code = writemetablock(stream, {.type = type,
                                           .length = length,
                                           .pause = pause,
                                           .number = int32_t(int64_t(number) - *firstnumber),
                                           .params = params,
                                           .data = data,
                                           .extra = extra,
                                           .place = place,
                                           .target = target});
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

int unpackmeta(std::string bytes, TSpectrumFile& file, TProgress* progress, std::string* why)
{
    TMemoryStream stream{std::move(bytes)};
    Tmetafault fault;
    const Tmetaresult code = readmetafile(file, stream, "", 0, false, progress, &fault);
    if (why)
        *why = metafailuretext(code, fault);
    return code;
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
