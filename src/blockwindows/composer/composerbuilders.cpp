// The composer's build dispatch and its header, data and snapshot builders:
// the rows of the value grid and the memory editor's bytes turned into block
// records. Every builder reads row k as the value of its template's field k
// and hands the values to the header builders (model/headertables.h) or the
// Spectrum file's append operations, which lay the record bytes out. A build runs into a scratch file that replaces the
// output file only when the whole build succeeded, so values out of range, a
// refusal or a builder failing half way leave the output file as it was.
#include "blockwindows/composer/composerbuild.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "formats/failedread/loadfailure.h"
#include "model/filetypes.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <iterator>

namespace {

// ---------------------------------------------------------------- headers

// The kinds of header types beyond the kinds every system shares
// (headerkinds).
constexpr Theaderkindrow otherheaderkinds[] = {
    {tapebrokenheader, hk_broken, hg_tape},
    {dskbrokenheader, hk_broken, hg_plus3dos},
    {dskheaderless, hk_headerless, hg_plus3dos},
    {mgtbyteautostartheader, hk_bytes, hg_mgt},
    {mgtscreensautostartheader, hk_screen, hg_mgt},
};

const Theaderkindrow* headerkindof(int blocktype)
{
    const auto has = [blocktype](const Theaderkindrow& r) { return r.blocktype == blocktype; };
    const auto* other = std::find_if(std::begin(otherheaderkinds), std::end(otherheaderkinds), has);
    if (other != std::end(otherheaderkinds))
        return other;
    const auto shared = std::find_if(headerkinds.begin(), headerkinds.end(), has);
    return shared != headerkinds.end() ? &*shared : nullptr;
}

// The rows a kind's values stand in (0: the kind has no such value).
struct Tvaluerows {
    int program = 0, variables = 0, line = 0, variable = 0, start = 0, length = 0;
    int type = 0, param1 = 0, param2 = 0, parity = 0, autostart = 0, address = 0, attributes = 0;
};

constexpr Tvaluerows arrayrows{
    .variable = ahf_variable, .length = ahf_length, .address = ahf_address, .attributes = ahf_attributes};

constexpr Tvaluerows valuerows[headerkindcount] = {
    /* hk_program */
    {.program = phf_program, .variables = phf_variables, .address = phf_address, .attributes = phf_attributes},
    /* hk_programline */
    {.program = lhr_program,
     .variables = lhr_variables,
     .line = lhr_line,
     .address = lhr_address,
     .attributes = lhr_attributes},
    /* hk_numarray */ arrayrows,
    /* hk_chararray */ arrayrows,
    /* hk_bytes */
    {.start = bhf_start, .length = bhf_length, .autostart = bhf_autostart, .attributes = bhf_attributes},
    /* hk_screen */ {.autostart = shf_autostart, .attributes = shf_attributes},
    /* hk_custom */
    {.length = chf_length,
     .type = chf_type,
     .param1 = chf_param1,
     .param2 = chf_param2,
     .attributes = chf_attributes},
    /* hk_broken */
    {.length = bkf_length,
     .type = bkf_type,
     .param1 = bkf_param1,
     .param2 = bkf_param2,
     .parity = bkf_parity,
     .attributes = bkf_attributes},
    /* hk_headerless */ {.attributes = nhf_attributes},
    /* hk_print */ {},
};

// A header of the tape, +3DOS, TR-DOS or M.G.T. kinds the header builders
// share, its values read from the rows of its type's fields. Only the rows
// of fields the type has are read: the row after the last field is the
// pause of a tape header and the directory of an M.G.T. one.
bool composeheader(Tbuild& b, int blocktype)
{
    const Theaderkindrow* row = headerkindof(blocktype);
    const Tblockfieldrow* fields = blockfieldsof(blocktype);
    if (!row || !fields || row->kind >= headerkindcount)
        return false;
    const int count = int(fields->fields.size());
    const Tvaluerows& rows = valuerows[row->kind];
    const auto number = [&](int at, int32_t fallback) {
        return at > 0 && at <= count ? b.number(at, fallback) : fallback;
    };
    const auto text = [&](int at) { return at > 0 && at <= count ? b.text(at) : std::string(); };
    const std::string variable = text(rows.variable), attributes = text(rows.attributes);
    const std::string after = b.text(rowafter(count));
    const Theadervalues v{.name = b.name(),
                          .programlength = number(rows.program, 0),
                          .variableslength = number(rows.variables, 0),
                          .line = number(rows.line, 0),
                          .variable = variable,
                          .start = number(rows.start, 0),
                          .length = number(rows.length, 0),
                          .headertype = number(rows.type, 3),
                          .param1 = number(rows.param1, 0),
                          .param2 = number(rows.param2, 0),
                          .parity = number(rows.parity, 0),
                          .autostart = number(rows.autostart, 0),
                          .address = number(rows.address, 0),
                          .attributes = attributes,
                          .path = after};
    const auto kind = Theaderkind(row->kind);
    switch (row->group) {
    case hg_tape: return appendtapeheader(b.file, kind, v, b.number(rowafter(count), -1));
    case hg_plus3dos: return appenddskheader(b.file, kind, v);
    case hg_trdos: return appendtrdheader(b.file, kind, v);
    case hg_mgt: return appendmgtheader(b.file, kind, v);
    default: return false;
    }
}

// ---------------------------------------------------------------- TR-DOS headers

bool composetrdcustomheader(Tbuild& b, int)
{
    const int32_t code = b.number(tcf_type, -1);
    if (code < 0 || code > 255)
        return false;
    return appendtrdheader(b.file, hk_custom,
                           {.name = b.name(),
                            .length = b.number(tcf_length, 0),
                            .headertype = uint8_t(code),
                            .param1 = b.number(tcf_param1, 0),
                            .param2 = b.number64(tcf_param2, -1)});
}
bool composetrdprintheader(Tbuild& b, int)
{
    return appendtrdheader(b.file, hk_print,
                           {.name = b.name(), .length = b.number64(tpf_length, 0), .extent = b.number(tpf_extent, -1)});
}

// ---------------------------------------------------------------- M.G.T. headers

bool composemgtcustomheader(Tbuild& b, int)
{
    // The file type is chosen by its number here and shown by its name.
    const int32_t filetype = b.number(mcf_filetype, 4), headertype = b.number(mcf_datatype, 3);
    if (filetype < 0 || filetype > 31 || headertype < 0 || headertype > 255)
        return false;
    return appendmgtheader(b.file, hk_custom,
                           {.name = b.name(),
                            .length = b.number(mcf_length, 0),
                            .headertype = headertype,
                            .param1 = b.number(mcf_param1, 0),
                            .param2 = b.number(mcf_param2, 0),
                            .param3 = b.number(mcf_param3, 0),
                            .mgtfiletype = filetype,
                            .attributes = b.text(mcf_attributes),
                            .path = b.text(rowafter(mcf_attributes))});
}
bool composemgtopentypeheader(Tbuild& b, int)
{
    return appendmgtfileheader(b.file, mfk_opentype,
                               {.name = b.name(),
                                .length = b.number64(msf_size, 0),
                                .attributes = b.text(msf_attributes),
                                .path = b.text(rowafter(msf_attributes))});
}
bool composemgtexecuteheader(Tbuild& b, int)
{
    return appendmgtfileheader(
        b.file, mfk_execute,
        {.name = b.name(), .attributes = b.text(nhf_attributes), .path = b.text(rowafter(nhf_attributes))});
}
bool composemgtcreateheader(Tbuild& b, int)
{
    return appendmgtfileheader(b.file, mfk_create,
                               {.name = b.name(),
                                .length = b.number(msf_size, 0),
                                .attributes = b.text(msf_attributes),
                                .path = b.text(rowafter(msf_attributes))});
}
bool composemgtunidossubdir(Tbuild& b, int)
{
    return appendmgtfileheader(b.file, mfk_subdirectory,
                               {.name = b.name(),
                                .length = b.number(msf_size, 0),
                                .attributes = b.text(msf_attributes),
                                .path = b.text(rowafter(msf_attributes))});
}

// The rows of the M.G.T. snapshot headers behind the header's own.
constexpr int snapshotsourcerow = rowafter(nhf_attributes), snapshotdirectoryrow = rowafter(snapshotsourcerow);

// The name, attributes and directory of an M.G.T. snapshot header.
Theadervalues snapshotheadervalues(const Tbuild& b)
{
    return {.name = b.name(), .attributes = b.text(nhf_attributes), .path = b.text(snapshotdirectoryrow)};
}

// The header rebuilt on the records of the snapshot the output file holds
// (an M.G.T. snapshot loaded into the rows): it replaces the old header.
bool rebuildloadedsnapshot(Tbuild& b, int blocktype)
{
    TSpectrumFile& file = b.file;
    const int count = file.getblockcount();
    if (count == 0 || file.getblocktype(0) != blocktype) {
        showmessage("Invalid snapshot type!", mk_warning);
        return false;
    }
    std::string memory;
    int first, last;
    if (!file.getmemory48k(0, count - 1, memory, first, last)) {
        showmessage("Source blocks do not contain a valid 48k RAM area!", mk_warning);
        return false;
    }
    Tsnapshotregisters registers;
    if (!file.getregisters(0, count - 1, registers)) {
        showmessage("Source blocks do not contain complete register blocks!", mk_warning);
        return false;
    }
    file.deleteblock(0);
    return appendmgtsnapshotheader(file, blocktype == mgt128ksnapshotheader, snapshotheadervalues(b), registers, 0);
}

// Reads the snapshot file as the file window reads a file: under the
// display from its first byte, with its limits and stop. A read that fails
// names the file and says why, as every window does, a file gone since it was
// chosen among them (a cut SZX file said nothing, and Add did nothing); a
// read the user stopped says nothing. What a read that went well said stays
// held in the run, for the caller to say with its verdict on the snapshot.
bool readsnapshotfile(Tbuild& b, TLoadRun& run, const std::string& filename, TSpectrumFile& loaded)
{
    TMemoryStream stream;
    const Tfilereadresult read =
        readwholefile(filename, stream.bytes(), &b.progress, TSpectrumFile::maxloadfilesize);
    if (read != frr_ok) {
        if (read != frr_stopped)
            run.sayfailure(filename, [read, filename] { return filereadreason(read, filename); });
        return false;
    }
    const auto size = int32_t(stream.size());
    if (loaded.loadfromstream(stream, filename, size, 0, &b.progress, true, false, false, nullptr) != ft_none) {
        run.end();
        return true;
    }
    if (loaded.loadstop() != TSpectrumFile::ls_userbreak)
        run.sayfailure(filename, [&] { return loadfailure(stream, 0, filename, size); });
    return false;
}

// The file's first snapshot, from its own records alone (a disk image or a
// meta file may hold several; those are copied into own): null, with why,
// when where it begins or ends cannot be told.
const TSpectrumFile* firstsnapshot(const TSpectrumFile& loaded, TSpectrumFile& own, std::string& why)
{
    const std::vector<Tsnapshotrange> ranges = findsnapshots(loaded);
    const std::vector<int> strays = ranges.empty() ? straysnapshotrecords(loaded) : std::vector<int>();
    if (ranges.empty() && strays.empty())
        return &loaded;
    if (!strays.empty() || !ranges[0].determined()) {
        why = !strays.empty()     ? straysnapshottext(loaded, strays)
              : ranges[0].mixed   ? mixedsnapshottext(loaded, ranges[0])
              : ranges[0].doubled ? std::string(doubledsnapshottext)
                                  : std::string(undeterminedsnapshottext);
        return nullptr;
    }
    appendsnapshotrecords(loaded, snapshotways(ranges[0]).front(), own);
    return &own;
}

std::string machinename(int model) { return model == 1 ? "128k" : "48k"; }

// Why the snapshot of the file makes no header of the type (empty when it
// makes one): its 48K RAM, its registers, and a machine of the type's. In
// the composer's own words; the caller says them in the one form of a file
// that could not be read, naming it (they named no file).
std::string checksnapshot(const TSpectrumFile& snapshot, int blocktype, Tsnapshotregisters& registers)
{
    const int count = snapshot.getblockcount();
    std::string memory;
    int first, last;
    if (count == 0 || !snapshot.getmemory48k(0, count - 1, memory, first, last))
        return "Snapshot file does not contain a valid 48k RAM block!";
    if (!snapshot.getregisters(0, count - 1, registers))
        return "Snapshot file does not contain valid register values!";
    int model = 0;
    if (!snapshot.getmachinetype(registers.port7ffd >= 0 ? 1 : 0, model) || (model != 0 && model != 1))
        return "Hardware information of snapshot file must be 48k or 128k!";
    const int wanted = blocktype == mgt128ksnapshotheader ? 1 : 0;
    if (model != wanted)
        return "Type of snapshot (" + machinename(model) + ") does not match to block type (" + machinename(wanted) +
               ")!";
    return {};
}

// The header, then the snapshot's registers and memory sections, and for
// 128K its RAM pages but the one paged at C000h.
bool appendmgtsnapshot(Tbuild& b, int blocktype, const TSpectrumFile& snapshot, const Tsnapshotregisters& registers)
{
    const bool is128k = blocktype == mgt128ksnapshotheader;
    TSpectrumFile& file = b.file;
    file.clear();
    if (!appendmgtsnapshotheader(file, is128k, snapshotheadervalues(b), registers, -1))
        return false;
    Tblockarray types = makeblockarray({0, reg1info, reg2info, reg3info, pcinfo, iminfo, iff1info, iff2info,
                                        standardblock, screensblock, sysvarblock, channelblock, programblock,
                                        varsblock, stacksblock, mcodeblock, udgblock});
    if (is128k)
        types.push_back(out7ffdinfo);
    copyblocksoftypes(snapshot, file, types);
    if (is128k) {
        const int paged = registers.port7ffd & 7;
        Tblockarray pages;
        for (int bank : {0, 1, 3, 4, 6, 7})
            if (bank != paged)
                pages.push_back(uint16_t(rampage0block + bank));
        copyblocksoftypes(snapshot, file, pages);
    }
    return true;
}

// The text a snapshot row holds once the snapshot was read into the output file.
constexpr std::string_view loadedsnapshot = "{loaded snapshot}";

// A 48K or 128K snapshot header (265, 266): rebuilt on the snapshot the
// output file holds, or made from the snapshot file the row names. A
// refusal leaves the output file as it was.
bool composemgtsnapshot(Tbuild& b, int blocktype)
{
    const std::string source = b.text(snapshotsourcerow);
    if (trim(source).empty()) {
        showmessage("You must select a snapshot file as data source!", mk_warning);
        return false;
    }
    if (source == loadedsnapshot)
        return rebuildloadedsnapshot(b, blocktype);
    TSpectrumFile loaded, own;
    const std::string filename = b.c.filenameof(source);
    // One message for the file: what its reader said (a cartridge's files
    // left out) goes with the reason the snapshot is refused, not in a box
    // of its own before it.
    TLoadRun run(b.progress);
    if (!readsnapshotfile(b, run, filename, loaded))
        return false;
    std::string why;
    const TSpectrumFile* snapshot = firstsnapshot(loaded, own, why);
    Tsnapshotregisters registers;
    if (snapshot)
        why = checksnapshot(*snapshot, blocktype, registers);
    if (!why.empty()) {
        run.sayrefusal(filename, why);
        return false;
    }
    run.passon();
    return appendmgtsnapshot(b, blocktype, *snapshot, registers);
}

// ---------------------------------------------------------------- data blocks

// Memory sections, standard data, extended data and the screens: the type as
// it stands, with the pause row where the type has one.
bool composeplaindata(Tbuild& b, int blocktype)
{
    const int32_t pause = blocktype == extendeddatablock ? -1 : b.number(rowafter(datalengthrow), -1);
    const int64_t length = b.number64(datalengthrow, 0);
    if (length < 0 || length > INT32_MAX)
        return false;
    return b.file.addblockfromstring(blocktype, int32_t(length), b.bytes(), pause, false);
}
bool composecustomblock(Tbuild& b, int)
{
    return b.file.appendcustomblock(b.number(datalengthrow, 0), b.number(datafieldrow(cbf_flag), 0), b.bytes(),
                                    b.number(rowafter(datafieldrow(cbf_flag)), -1));
}
bool composebrokenblock(Tbuild& b, int)
{
    return b.file.appendbrokenblock(b.number(datalengthrow, 0), b.number(datafieldrow(bbf_parity), 0), b.bytes(),
                                    b.number(rowafter(datafieldrow(bbf_parity)), -1));
}
bool composebrokencustomblock(Tbuild& b, int)
{
    return b.file.appendbrokencustomblock(b.number(datalengthrow, 0), b.number(datafieldrow(bcf_flag), 0),
                                          b.number(datafieldrow(bcf_parity), 0), b.bytes(),
                                          b.number(rowafter(datafieldrow(bcf_parity)), -1));
}
bool composefragmentblock(Tbuild& b, int)
{
    return b.file.appendfragmentblock(b.number(datalengthrow, 0), b.bytes(), b.number(rowafter(datalengthrow), -1));
}
// A damaged disk file body longer than 65535 bytes, made like extended data.
bool composeextendedfragmentblock(Tbuild& b, int)
{
    const int64_t length = b.number64(datalengthrow, 0);
    if (length < 0 || length > INT32_MAX)
        return false;
    return b.file.appendextendedfragmentblock(int32_t(length), b.bytes());
}
// The name part of a file name; both separators count, as names typed on
// other systems may use "\".
std::string_view filenamepart(std::string_view name)
{
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}
bool composefilecontent(Tbuild& b, int)
{
    const int64_t length = b.number64(datalengthrow, 0);
    if (length < 0 || length > INT32_MAX)
        return false;
    const std::string file = b.text(rowafter(datalengthrow));
    return b.file.appendfilecontent(int32_t(length), b.bytes(), filenamepart(file));
}

// ---------------------------------------------------------------- snapshot information

// The register rows in the order of the composer's template, one register each.
constexpr int32_t Tsnapshotregisters::*registerrows[] = {
    &Tsnapshotregisters::a,  &Tsnapshotregisters::f,  &Tsnapshotregisters::bc,  &Tsnapshotregisters::de,
    &Tsnapshotregisters::hl, &Tsnapshotregisters::a_, &Tsnapshotregisters::f_,  &Tsnapshotregisters::bc_,
    &Tsnapshotregisters::de_, &Tsnapshotregisters::hl_, &Tsnapshotregisters::i, &Tsnapshotregisters::r,
    &Tsnapshotregisters::ix, &Tsnapshotregisters::iy, &Tsnapshotregisters::sp,  &Tsnapshotregisters::pc,
    &Tsnapshotregisters::im, &Tsnapshotregisters::iff1, &Tsnapshotregisters::iff2};

bool composereg1info(Tbuild& b, int)
{
    Tsnapshotregisters r;
    for (size_t k = 0; k < std::size(registerrows); ++k)
        r.*registerrows[k] = b.number(int(k) + 1, 0);
    b.file.addregisterblocks(r, false);
    return true;
}
bool composeout7ffdinfo(Tbuild& b, int)
{
    b.file.addinfoblock(out7ffdinfo, {std::to_string(b.number(hxf_value, 0))}, false);
    return true;
}

// ---------------------------------------------------------------- the dispatch

constexpr Tbuilderrow builders[] = {
    {tapeprogramheader, composeheader},
    {tapeprogramlineheader, composeheader},
    {tapenumheader, composeheader},
    {tapealphaheader, composeheader},
    {tapebyteheader, composeheader},
    {tapescreensheader, composeheader},
    {tapecustomheader, composeheader},
    {tapebrokenheader, composeheader},
    {dskprogramheader, composeheader},
    {dskprogramlineheader, composeheader},
    {dsknumheader, composeheader},
    {dskalphaheader, composeheader},
    {dskbyteheader, composeheader},
    {dskscreensheader, composeheader},
    {dskcustomheader, composeheader},
    {dskbrokenheader, composeheader},
    {dskheaderless, composeheader},
    {trdprogramheader, composeheader},
    {trdprogramlineheader, composeheader},
    {trdnumheader, composeheader},
    {trdalphaheader, composeheader},
    {trdbyteheader, composeheader},
    {trdscreensheader, composeheader},
    {trdcustomheader, composetrdcustomheader},
    {trdprintheader, composetrdprintheader},
    {mgtprogramheader, composeheader},
    {mgtprogramlineheader, composeheader},
    {mgtnumheader, composeheader},
    {mgtalphaheader, composeheader},
    {mgtbyteheader, composeheader},
    {mgtbyteautostartheader, composeheader},
    {mgtscreensheader, composeheader},
    {mgtscreensautostartheader, composeheader},
    {mgtcustomheader, composemgtcustomheader},
    {mgtopentypeheader, composemgtopentypeheader},
    {mgtexecuteheader, composemgtexecuteheader},
    {mgtcreateheader, composemgtcreateheader},
    {mgtunidossubdir, composemgtunidossubdir},
    {mgt48ksnapshotheader, composemgtsnapshot},
    {mgt128ksnapshotheader, composemgtsnapshot},
    {reg1info, composereg1info},
    {out7ffdinfo, composeout7ffdinfo},
    {romblock, composeplaindata},
    {screensblock, composeplaindata},
    {sysvarblock, composeplaindata},
    {channelblock, composeplaindata},
    {programblock, composeplaindata},
    {varsblock, composeplaindata},
    {stacksblock, composeplaindata},
    {mcodeblock, composeplaindata},
    {udgblock, composeplaindata},
    {standardblock, composeplaindata},
    {customblock, composecustomblock},
    {brokenblock, composebrokenblock},
    {brokencustomblock, composebrokencustomblock},
    {fragmentblock, composefragmentblock},
    {extendeddatablock, composeplaindata},
    {extendedfragmentblock, composeextendedfragmentblock},
    {timexhicolorscreensblock, composeplaindata},
    {mltscreensblock, composeplaindata},
    {pixelsscreenblock, composeplaindata},
    {filecontent, composefilecontent},
};

const Tbuilderrow* builderof(int blocktype)
{
    const auto row = std::find_if(std::begin(builders), std::end(builders),
                                  [blocktype](const Tbuilderrow& r) { return r.type == blocktype; });
    if (row != std::end(builders))
        return row;
    for (const Tbuildergroup group : {signalbuilders(), programbuilders()})
        for (size_t k = 0; k < group.count; ++k)
            if (group.rows[k].type == blocktype)
                return &group.rows[k];
    return nullptr;
}

// The MGT snapshot headers build on the snapshot the output file holds;
// every other type builds from the values alone.
bool buildsonoutput(int blocktype)
{
    return blocktype == mgt48ksnapshotheader || blocktype == mgt128ksnapshotheader;
}

// Two files hold the same records: type, parameters, pause and bytes.
bool samerecords(const TSpectrumFile& a, const TSpectrumFile& b)
{
    if (a.getblockcount() != b.getblockcount())
        return false;
    for (int i = 0; i < a.getblockcount(); ++i) {
        int typea, typeb;
        std::string paramsa, paramsb;
        const std::string *dataa, *datab;
        int32_t lengtha, lengthb, pausea, pauseb;
        if (!a.getblock(i, typea, paramsa, dataa, lengtha, pausea, 0) ||
            !b.getblock(i, typeb, paramsb, datab, lengthb, pauseb, 0))
            return false;
        const auto bytes = [](const std::string* data, int32_t length) {
            return data ? std::string_view(*data).substr(0, size_t(std::max(length, 0))) : std::string_view();
        };
        if (typea != typeb || paramsa != paramsb || lengtha != lengthb || pausea != pauseb ||
            bytes(dataa, lengtha) != bytes(datab, lengthb))
            return false;
    }
    return true;
}

}  // namespace

bool Tdatablockcomposer::hasbuilder(int blocktype) { return builderof(blocktype) != nullptr; }

bool Tdatablockcomposer::composeblock()
{
    if (!outputfile)
        return false;
    std::string message;
    int row;
    if (!checkvalues(message, row)) {
        showmessage(message, mk_warning);
        return false;
    }
    const Tbuilderrow* builder = builderof(currentblocktype);
    if (!builder)
        return false;
    // The MGT snapshot headers may build on the snapshot the output file holds.
    TSpectrumFile scratch;
    const bool onsnapshot = buildsonoutput(currentblocktype);
    if (onsnapshot && outputfile->getblockcount() > 0)
        scratch.appendblocks(*outputfile, 0, outputfile->getblockcount() - 1);
    Tbuild build{*this, scratch, loadprogress};
    const bool ok = builder->build(build, currentblocktype);
    if (!ok)
        return false;
    outputfile->clear();
    if (scratch.getblockcount() > 0)
        outputfile->appendblocks(scratch, 0, scratch.getblockcount() - 1);
    return true;
}

namespace {

// Keeps the first message of a build that is only tried, and answers every
// question with its default, as the quiet sink does.
class TFirstMessageSink final : public TMessageSink {
public:
    std::string first;
    void showmessage(const std::string& text, Tmessagekind, const std::string&) override
    {
        if (first.empty())
            first = text;
    }
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        return defaultanswer;
    }
};

} // namespace

bool Tdatablockcomposer::rebuildsexactly(std::string* reason)
{
    auto because = [reason](const std::string& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (!outputfile || outputfile->getblockcount() == 0)
        return because("");
    const int type = outputfile->getblocktype(0);
    if (!hasbuilder(type) || !hasloader(type))
        return because("The composer does not build this kind of block.");
    const uint16_t oldtype = currentblocktype, oldsource = sourceblocktype;
    const bool oldedit = editmode;
    currentblocktype = uint16_t(type);
    sourceblocktype = uint16_t(type);
    editmode = true;
    // The values are loaded from the records, which the load only reads.
    selectblocktype();
    // The rebuild goes into a file of its own; only the snapshot headers
    // build on the records they were loaded from, and get a copy of them.
    // (A selection of many records is only read here, never copied.)
    TSpectrumFile rebuilt;
    if (buildsonoutput(type))
        rebuilt.appendblocks(*outputfile, 0, outputfile->getblockcount() - 1);
    TSpectrumFile* const oldoutput = outputfile;
    outputfile = &rebuilt;
    bool built = false, same = false;
    TFirstMessageSink said;
    {
        // A rebuild that is refused shows nothing: its first word is the
        // answer's reason.
        TScopedMessageSink silence(&said);
        built = composeblock();
        same = built && samerecords(*oldoutput, rebuilt);
    }
    outputfile = oldoutput;
    currentblocktype = oldtype;
    sourceblocktype = oldsource;
    editmode = oldedit;
    if (same)
        return true;
    if (!built)
        return because(!said.first.empty() ? said.first : "The composer cannot build this block from its values.");
    return because("The composer would not give this block back byte for byte.");
}
