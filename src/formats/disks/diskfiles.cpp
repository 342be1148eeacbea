#include "formats/disks/diskfiles.h"

#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "model/savedispatch.h"
#include "model/disks/commondisk.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <array>
#include <new>

void adddiskdatarecord(TSpectrumFile& file, std::string body, bool intact)
{
    const auto length = static_cast<int32_t>(body.size());
    const bool big = body.size() > 65535;
    const int type = intact ? (big ? extendeddatablock : standardblock) : (big ? extendedfragmentblock : fragmentblock);
    Tblockdata data;
    if (!body.empty())
        data = std::move(body);
    file.addblock(type, std::move(data), length, -1, false);
}

void showdiskresult(bool showmessages, Tdiskresult code)
{
    if (showmessages && code > dr_cancelled)
        showmessage(diskimagemessage(code), mk_error);
}

Tdiskdescription describediskimage(Tcommondiskimage& image, uint8_t reservedkind)
{
    Tdiskdescription d;
    int32_t pieces = 0, piecesize = 0;
    d.sides = image.getsides();
    d.tracks = image.gettracks();
    d.sectors = image.getsectors();
    d.sectorsize = image.getsectorsize();
    d.blocksize = image.getblocksize();
    d.maxblocks = image.getmaxblocks();
    d.reservedsize = image.getreservedsize(reservedkind);
    d.reservedtracks = image.getreservedtracks();
    d.fatsize = image.getdirectorysize(pieces, piecesize);
    d.maxfatentries = image.getmaxentries();
    return d;
}

Tdiskrecordrole diskrecordrole(int type)
{
    if ((type >= romblock && type <= fragmentblock) || type == extendeddatablock || type == extendedfragmentblock)
        return drr_headless;
    if (type == volumelabel || type == commonversioninfo || type == commonfiletypeinfo || type == commonfileinfo ||
        (type >= commondiskcreatorinfo && type <= commondiskfatinfo))
        return drr_passover;
    return drr_other;
}

const Tblockarray& diskdatatypes(Tdiskdatakind kind)
{
    static const std::array<Tblockarray, 7> tables = {
        makeblockarray({standardblock, fragmentblock, programblock, varsblock}),
        makeblockarray({standardblock, fragmentblock}),
        makeblockarray({standardblock, fragmentblock, romblock, screensblock, sysvarblock, channelblock, programblock,
                        varsblock, stacksblock, mcodeblock, udgblock}),
        makeblockarray({standardblock, fragmentblock, screensblock}),
        makeblockarray({standardblock, fragmentblock, extendeddatablock, extendedfragmentblock, romblock, screensblock,
                        sysvarblock, channelblock, programblock, varsblock, stacksblock, mcodeblock, udgblock}),
        makeblockarray({standardblock}),
        makeblockarray({romblock, screensblock, sysvarblock, channelblock, programblock, varsblock, stacksblock,
                        mcodeblock, udgblock, standardblock, fragmentblock, extendeddatablock, extendedfragmentblock}),
    };
    static_assert(ddk_headerless + 1 == 7);
    return tables[kind];
}

Tdiskwriteresult collectdiskrecords(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
                                    TProgress* progress, const Tdiskcollector& collect)
{
    Tdiskwriteresult result;
    const int last = file.getblockcount() - 1;
    if (progress)
        progress->start("", last, false);
    for (int i = 0; i <= last && result.ok(); ++i) {
        const int start = i;
        int type = 0;
        if (!file.readblocktype(i, type)) {
            result.fail(dr_internalerror, i);
            break;
        }
        const std::optional<Tdiskresult> code = collect(type, i, last);
        if (code && *code != dr_ok)
            result.fail(*code, start);
        else if (!code && diskrecordrole(type) == drr_headless)
            result.fail(dr_bodywithoutheader, i);
        else if (!code && diskrecordrole(type) == drr_other)
            skipdiskrecord(skipped, skippedrecords, i);
        if (progress)
            progress->set(i);
    }
    if (progress)
        progress->stop();
    return result;
}

namespace {

std::string recorddata(const TSpectrumFile& file, int index)
{
    const std::string* data = file.getblockdata(index);
    if (!data)
        return {};
    const int32_t length = file.getblocklength(index);
    return data->substr(0, static_cast<size_t>(std::max(length, 0)));
}

bool isfragment(int type)
{
    return type == fragmentblock || type == extendedfragmentblock;
}

}  // namespace

Tdiskresult takediskfiledata(const TSpectrumFile& file, int& index, int last, const Tblockarray& allowed,
                             int64_t expected, Tfragmentrule rule, Tcollecteddata& data)
{
    data = Tcollecteddata();
    const int next = index + 1;
    int first = 0, runlast = 0;
    bool addition = false;
    if (next <= last && file.getsectionrun(next, first, runlast, addition) && first == next) {
        runlast = std::min(runlast, last);
        for (int i = next; i <= runlast; ++i)
            data.bytes += recorddata(file, i);
        if (expected >= 0 && static_cast<int64_t>(data.bytes.size()) != expected)
            return dr_lengthmismatch;
        data.fromrun = true;
        index = runlast;
        return dr_ok;
    }
    if (next > last || !isblocktypein(uint16_t(file.getblocktype(next)), allowed))
        return dr_headerwithoutbody;
    const int type = file.getblocktype(next);
    data.bytes = recorddata(file, next);
    data.intact = !isfragment(type);
    const bool anylength = !data.intact && rule == fr_anylength;
    if (!anylength && expected >= 0 && static_cast<int64_t>(data.bytes.size()) != expected)
        return dr_lengthmismatch;
    index = next;
    return dr_ok;
}

Tdiskresult takediskfile(const TSpectrumFile& file, int& index, int last, size_t recordsize,
                         const Tblockarray& allowed, int64_t expected, Tfragmentrule rule, Tcollecteddata& data)
{
    const std::string* record = file.getblockdata(index);
    if (!record || record->size() != recordsize)
        return dr_lengthmismatch;
    std::string header = *record;
    const int at = index;
    if (const Tdiskresult code = takediskfiledata(file, index, last, allowed, expected, rule, data))
        return code;
    data.record = std::move(header);
    data.header = at;
    return dr_ok;
}

std::optional<int64_t> checkdiskprogram(const std::string& params, int64_t)
{
    const int32_t program = diskheadervalue(params, phf_program), variables = diskheadervalue(params, phf_variables);
    if (!isdiskword(program) || !isdiskword(variables) || program + variables > 65535)
        return std::nullopt;
    return program + variables;
}

std::optional<int64_t> checkdiskprogramline(const std::string& params, int64_t)
{
    const int32_t program = diskheadervalue(params, plf_program), variables = diskheadervalue(params, plf_variables);
    if (!isdiskword(diskheadervalue(params, plf_line)) || !isdiskword(program) || !isdiskword(variables) ||
        program + variables > 65535)
        return std::nullopt;
    return program + variables;
}

namespace {

std::optional<int64_t> checkdiskarray(const std::string& params, bool characters)
{
    const int32_t length = diskheadervalue(params, ahf_length);
    if (!isdiskarrayname(diskheadertext(params, ahf_variable), characters) || !isdiskword(length))
        return std::nullopt;
    return length;
}

}  // namespace

std::optional<int64_t> checkdisknumarray(const std::string& params, int64_t)
{
    return checkdiskarray(params, false);
}

std::optional<int64_t> checkdiskalphaarray(const std::string& params, int64_t)
{
    return checkdiskarray(params, true);
}

std::optional<int64_t> checkdiskbytes(const std::string& params, int64_t)
{
    const int32_t length = diskheadervalue(params, bhf_length);
    if (!isdiskword(diskheadervalue(params, bhf_start)) || !isdiskword(length))
        return std::nullopt;
    return length;
}

std::optional<int64_t> checkdiskscreen(const std::string&, int64_t)
{
    return 6912;
}

std::optional<int64_t> checkdiskanylength(const std::string&, int64_t)
{
    return -1;
}

std::vector<Tdiskheaderrow> diskheaderrows(const Tdiskstandardtypes& types, bool addressed,
                                           std::initializer_list<Tdiskheaderrow> own)
{
    const auto address = [addressed](int field) { return uint8_t(addressed ? field : 0); };
    std::vector<Tdiskheaderrow> rows = {
        {types.program, dr_badprogramheader, ddk_program, checkdiskprogram, address(phf_address)},
        {types.programline, dr_badprogramheader, ddk_program, checkdiskprogramline, address(plf_address)},
        {types.numarray, dr_badnumarrayheader, ddk_array, checkdisknumarray, address(ahf_address)},
        {types.alphaarray, dr_badalphaarrayheader, ddk_array, checkdiskalphaarray, address(ahf_address)},
        {types.bytes, dr_badbyteheader, ddk_code, checkdiskbytes, 0},
        {types.screen, dr_badbyteheader, ddk_screen, checkdiskscreen, 0},
    };
    rows.insert(rows.end(), own);
    return rows;
}

Tdiskwriteresult collectdiskfiles(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
                                  TProgress* progress, std::span<const Tdiskheaderrow> rows, int64_t limit,
                                  const Tdisktakefile& take)
{
    return collectdiskrecords(file, skipped, skippedrecords, progress,
                              [&](int type, int& index, int last) -> std::optional<Tdiskresult> {
                                  const auto row = std::find_if(rows.begin(), rows.end(), [type](const auto& r) {
                                      return r.type == type;
                                  });
                                  if (row == rows.end())
                                      return std::nullopt;
                                  if (!row->check)
                                      return row->bad;
                                  std::string params;
                                  if (const Tdiskresult code = diskheaderparams(file, index, last, type, params))
                                      return code;
                                  const std::optional<int64_t> expected = row->check(params, limit);
                                  if (!expected ||
                                      (row->wordfield != 0 && !isdiskword(diskheadervalue(params, row->wordfield))))
                                      return row->bad;
                                  return take(*row, params, *expected, index, last);
                              });
}

Tdiskresult diskheaderparams(const TSpectrumFile& file, int index, int last, int type, std::string& params)
{
    params.clear();
    if (index > last)
        return dr_headerwithoutbody;
    int found = 0;
    if (!file.getblockparams(index, found, params) || found != type)
        return dr_internalerror;
    return dr_ok;
}

int32_t diskheadervalue(const std::string& params, int n)
{
    return texttointeger(getfield(params, n, templatevalueseparator), -1);
}

std::string diskheadertext(const std::string& params, int n)
{
    return getfield(params, n, templatevalueseparator);
}

std::string diskheaderlast(const std::string& params)
{
    return getfield(params, getfieldcount(params, templatevalueseparator), templatevalueseparator);
}

Tdiskwriteresult& Tdiskwriteresult::fail(Tdiskresult c, int index, int32_t a, int32_t b)
{
    code = c;
    record = index;
    first = a;
    second = b;
    return *this;
}

std::string diskwritemessage(const TSpectrumFile& file, const Tdiskwriteresult& result)
{
    Trefusedrecord refused;
    refused.index = result.record;
    return refusedblocktext(file, diskimagemessage(result.code, result.first, result.second), refused);
}

Tdiskresult rundiskwrite(const TSpectrumFile& file, bool& skipped, bool showmessages, std::string* message,
                         const std::function<Tdiskwriteresult()>& write)
{
    skipped = false;
    Tdiskwriteresult result;
    try {
        result = write();
    } catch (const std::bad_alloc&) {
        result.fail(dr_writeerror);
    }
    if (result.code >= dr_internalerror) {
        const std::string text = diskwritemessage(file, result);
        if (message)
            *message = text;
        if (showmessages)
            showmessage(text, mk_error);
    }
    return result.code;
}

Tdiskresult rundiskread(TSpectrumFile& file, bool showmessages, const std::function<Tdiskresult()>& read)
{
    Tdiskresult result = dr_ok;
    try {
        result = read();
    } catch (const std::bad_alloc&) {
        result = dr_readerror;
    }
    if (result != dr_ok)
        file.freediskimage();
    showdiskresult(showmessages, result);
    return result;
}

namespace {

std::string diskwritertext(int code)
{
    return diskimagemessage(code);
}

}  // namespace

Tresulttexts diskwritertexts()
{
    return {diskwritertext, int(dr_count), dr_cancelled};
}

bool diskmatchesdescription(Tcommondiskimage& image, const Tdiskdescription& d, uint8_t reservedkind)
{
    int32_t pieces = 0, piecesize = 0;
    return image.getsides() == d.sides && image.gettracks() == d.tracks && image.getsectors() == d.sectors &&
           image.getsectorsize() == d.sectorsize && image.getblocksize() == d.blocksize &&
           image.getreservedsize(reservedkind) == d.reservedsize && image.getreservedtracks() == d.reservedtracks &&
           image.getdirectorysize(pieces, piecesize) == d.fatsize;
}

Tdiskwriteresult rundiskwriter(const Tdiskwritersteps& steps)
{
    Tdiskwriteresult result;
    for (const auto* step : {&steps.prepare, &steps.collect, &steps.check, &steps.place, &steps.directory, &steps.save})
        if (*step && !(result = (*step)()).ok())
            break;
    return result;
}

Tdiskwriteresult rebuilddiskdirectory(Tcommondiskdirectory& directory, std::string& data, size_t entrysize,
                                      char erased, int32_t files, int32_t needed, const Tdirectoryentries& entriesof)
{
    Tdiskwriteresult result;
    const int32_t entries = directory.getmaxentries();
    int32_t available = 0;
    for (int32_t e = 0; e < entries; ++e) {
        const Tcommondirentrystatus s = directory.getentrystatus(e);
        available += s == de_fileok || s == de_filebroken || s == de_free;
    }
    if (available < needed || data.size() < size_t(entries) * entrysize)
        return result.fail(dr_noentries, -1, available, needed);
    for (int32_t e = 0; e < entries; ++e) {
        const Tcommondirentrystatus s = directory.getentrystatus(e);
        if (s == de_fileok || s == de_filebroken) {
            data[size_t(e) * entrysize] = erased;
            directory.setentrystatus(e, de_free);
        }
    }
    int32_t next = 0;
    for (int32_t f = 0; f < files; ++f) {
        std::string made;
        int record = -1;
        result = entriesof(f, available, made, record);
        if (!result.ok())
            return result;
        for (size_t at = 0; at < made.size(); at += entrysize) {
            while (next < entries && directory.getentrystatus(next) != de_free)
                ++next;
            if (next >= entries)
                return result.fail(dr_internalerror, record);
            data.replace(size_t(next) * entrysize, entrysize, made, at, entrysize);
            directory.setentrystatus(next, de_fileok);
        }
    }
    return result;
}

bool askreplacediskimage()
{
    return askquestion("There is already an image loaded that does not match to the\r\nnew disk parameters in the "
                       "blocks list. Proceeding will erase the loaded image\r\nstructure. Do you want to continue?",
                       qb_yesnocancel, qa_no) == qa_yes;
}

void skipdiskrecord(bool& skipped, std::vector<int>* skippedrecords, int index)
{
    skipped = true;
    if (skippedrecords)
        skippedrecords->push_back(index);
}

bool isdiskarrayname(std::string_view text, bool characters)
{
    const std::string_view tail = characters ? "$()" : "()";
    if (text.size() != tail.size() + 1 || text.substr(1) != tail)
        return false;
    const char letter = upcasechar(text[0]);
    return letter >= 'A' && letter <= 'Z';
}
