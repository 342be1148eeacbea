// The save dispatch on the document of any file: the first byte picks the
// file's type as fuzz_load does, the second a row of the writer table, the
// rest is the file. Every save either writes what it says or refuses: a save
// that succeeds leaves the caller's stream as it was with the written bytes
// after it, and they read back with our own reader of the row's type; a save
// that fails leaves the stream as it was and a text in the arguments (but
// for a question the user declined). A document that holds bytes of data
// is never saved as a file that reads back to none of its content. Saved as
// SNA, it gives the same file after a meta file, or a refusal; saved as a
// disk file, it gives the same file after one and two meta files, the block
// clipboard, or with its file type records deleted, or the same refusal.
//
// A first byte of no file type makes the rest the choices of the document
// generator of tests/formats/snapshots/snapshotdocuments.h: snapshots,
// tapes of headerless blocks of any flag, screens, disks and BASIC in the
// order and count the bytes pick, snapshot files edited as a user would
// (machine, memory, border or a RAM page deleted), any file without its file
// type record, a snapshot file without one of its register records or
// both, and split into areas, each saved as SNA with every record current,
// read one after another, through a meta file and through an older meta
// file that does not say where its files began. A save that is not the
// current record's snapshot (another file's, or one file's registers with
// another's memory or registers), or is refused for what its file alone is
// not, or names other records as not written than the other files' data,
// aborts; and so does a refusal where no record could change what is
// written, but where the records cannot tell (an older meta file).
//
// A first byte of 255 makes the rest the choices of such a document whose
// records are then moved over the files' starts and pasted between its
// files (tests/formats/snapshots/snapshotmoves.h; see checkmovedsnapshots).
// A first byte of 254 makes it a document taken along the roads on which
// records leave their files: bodies pasted without their file, a file's
// start cut and pasted back, whole files pasted inside others, meta blocks
// of files exploded inside files, and its meta file's place bytes damaged
// (tests/formats/snapshots/snapshotroads.h; see checkroads).
#include "fuzzsupport.h"
#include "formats/snapshots/snapshotdocuments.h"
#include "formats/snapshots/snapshotmoves.h"
#include "formats/snapshots/snapshotroads.h"
#include "model/targetdocuments.h"
#include "tapefuzz.h"

#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/blockclipboardformat.h"
#include "model/blocktypes.h"
#include "model/diskimagecarrier.h"
#include "model/disks/commondisk.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <vector>

namespace {

struct Tsnasave {
    int code;
    std::string bytes;
};

Tsnasave saveassna(TSpectrumFile& file, int focus)
{
    file.selection().setfocus(focus);
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    const int code = savetostream(arguments, "fuzz.sna");
    return {code, code == save_ok ? out.bytes() : std::string()};
}

// A document saved as a meta file keeps the file type records by which its
// files began; opened again and saved as SNA with the same record current
// (none, or one of each of the first few snapshots), it gives the file it
// gave before, or it is refused: never another snapshot or a mix of two.
void samesnathroughmeta(TSpectrumFile& file)
{
    TMemoryStream meta;
    Twriterarguments metaarguments(file, meta);
    if (savetostream(metaarguments, "fuzz.vrm") != save_ok)
        return;
    std::vector<int> kept;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (keptinmetafile(file, i))
            kept.push_back(i);
    TSpectrumFile& back = fuzzdocument(2);
    TMemoryStream in{meta.bytes()};
    // The meta file's own type, information and version records come first.
    constexpr int metarecords = 3;
    if (!back.loadfromstream(in, "fuzz.vrm", 0, 0, nullptr, false, true, false, nullptr) ||
        back.getblockcount() != metarecords + int(kept.size()))
        return;
    std::vector<std::pair<int, int>> foci = {{-1, -1}};
    for (const Tsnapshotrange& range : findsnapshots(file)) {
        const auto inside = std::lower_bound(kept.begin(), kept.end(), range.first);
        if (inside != kept.end() && *inside <= range.last)
            foci.emplace_back(*inside, metarecords + int(inside - kept.begin()));
        if (foci.size() > 4)
            break;
    }
    for (const auto& [before, after] : foci) {
        const Tsnasave read = saveassna(back, after);
        if (read.code != save_ok)
            continue;
        const Tsnasave written = saveassna(file, before);
        if (written.code != save_ok || written.bytes != read.bytes)
            __builtin_trap();
    }
    file.selection().setfocus(-1);
}

// A disk's document saved as a disk file gives the file of its direct save,
// or the same refusal, through one and two meta files and through the block
// clipboard (its image goes with it); with its file type records deleted,
// directly and through a meta file alike. A save the user's no ended (a
// loaded image of no recorded format) is not compared.
struct Tdisksave {
    int code;
    std::string bytes;
};

Tdisksave savedisk(const TSpectrumFile& file, const std::string& name)
{
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    const int code = savetostream(arguments, name);
    return {code, code == save_ok ? out.bytes() : std::string()};
}

bool readmeta(const TSpectrumFile& file, TSpectrumFile& back)
{
    TMemoryStream meta;
    Twriterarguments arguments(file, meta);
    if (savetostream(arguments, "fuzz.vrm") != save_ok)
        __builtin_trap();
    TMemoryStream in{meta.bytes()};
    return back.loadfromstream(in, "fuzz.vrm", 0, 0, nullptr, false, true, false, nullptr);
}

void readclipboard(const TSpectrumFile& file, TSpectrumFile& target)
{
    TSpectrumFile records, pasted;
    records.appendblocks(file, 0, -1);
    copydiskimagewith(file, records);
    std::string block;
    int metacode = 0;
    if (encodeclipboardblock(records, block) != 0 || decodeclipboardblock(block, target, pasted, metacode) != cb_ok)
        __builtin_trap();
    target.appendblocks(pasted, 0, -1);
    if (takepasteddiskimage(target, pasted) == pim_kept)
        __builtin_trap();
}

void samediskthroughmeta(const TSpectrumFile& file, std::string_view input, const std::string& inputname,
                         const std::string& name)
{
    const Tdisksave direct = savedisk(file, name);
    if (direct.code == dr_cancelled)
        return;
    auto same = [&direct](const Tdisksave& other) {
        if (other.code != direct.code || other.bytes != direct.bytes)
            __builtin_trap();
    };
    TSpectrumFile once, twice, pasted;
    if (!readmeta(file, once) || !readmeta(once, twice))
        __builtin_trap();
    same(savedisk(once, name));
    same(savedisk(twice, name));
    readclipboard(file, pasted);
    same(savedisk(pasted, name));

    TSpectrumFile deleted, deletedback;
    TMemoryStream in{std::string(input)};
    if (!deleted.loadfromstream(in, inputname, 0, 0, nullptr, false, true, false, nullptr))
        __builtin_trap();
    for (int i = deleted.getblockcount() - 1; i >= 0; --i)
        if (deleted.getblocktype(i) == commonfiletypeinfo || deleted.getblocktype(i) == commonfileinfo)
            deleted.deleteblock(i);
    const Tdisksave withoutfiletypes = savedisk(deleted, name);
    if (!readmeta(deleted, deletedback))
        __builtin_trap();
    const Tdisksave back = savedisk(deletedback, name);
    if (withoutfiletypes.code != dr_cancelled &&
        (back.code != withoutfiletypes.code || back.bytes != withoutfiletypes.bytes))
        __builtin_trap();
}

// How many records of a generated document are made current for its saves
// (each save costs as much as the document holds): every record of a small
// document, of a large one its files' edges and records spread between,
// so that every input runs in a second or two.
constexpr size_t checkedsaves = 24;

// The generated document's check, both ways.
void checkgenerated(std::string_view choices)
{
    snapshotdocuments::Tbytechoices bytes(choices);
    snapshotdocuments::Tcounts before, after, older;
    if (!snapshotdocuments::checkdocument(snapshotdocuments::generatedocument(bytes, 1), before, after, nullptr,
                                          &older, checkedsaves))
        __builtin_trap();
    if (before.wrong + after.wrong + older.wrong != 0 || before.misnamed + after.misnamed + older.misnamed != 0 ||
        before.needless + after.needless != 0)
        __builtin_trap();
}

// A first byte of this value makes the rest the choices of a tape of jumps,
// calls and selections (tests/model/targetdocuments.h), leading ahead, back,
// to their own block (a call sequence that calls itself) and out of the
// tape: saved after other files around it are deleted, after a copy to
// another document and through meta files, it gives the tape's own TZX and
// PZX; a part of it copied alone is refused where a target stayed behind,
// else saved as those blocks; a block deleted that a target leads to is
// refused, never saved with the target elsewhere, also after a meta file or
// a whole copy; a target of 11 digits in its meta file is refused when read,
// naming it, one of 10 refused at save by name.
constexpr uint8_t targettapes = 2 * filetypecount;
static_assert(targettapes % filetypecount == ft_none && targettapes != ft_none);

void checktargettape(std::string_view choices)
{
    targetdocuments::pzxsavelimits = tapefuzz::pzxfuzzlimits;
    targetdocuments::Tfaults faults;
    targetdocuments::checktape(choices, faults, true);
    if (faults.total() != 0)
        __builtin_trap();
}

// ---------------------------------------------------------------- moved snapshot files

// A first byte of this value makes the rest the choices of a generated
// document whose records are then moved up and down over the files' starts
// and whose file type, information and version records are pasted between
// its files (tests/formats/snapshots/snapshotmoves.h): every save as SNA is
// that of the file the current record stands in, as that file alone gives
// it, or its refusal, never "cannot tell" where the file alone saves; the
// files begin where the rule says; through a meta file each save is the
// document's, through an older one the document's, a file's as read, or a
// refusal, never a mix.
constexpr uint8_t movedsnapshots = snapshotmoves::fuzzbyte;
static_assert(movedsnapshots % filetypecount != ft_none && movedsnapshots != targettapes);

void checkmovedsnapshots(std::string_view choices)
{
    snapshotdocuments::Tbytechoices bytes(choices);
    snapshotmoves::Tmovecounts counts;
    snapshotmoves::checkmoved(snapshotmoves::generatemoved(bytes, 1), counts, nullptr, nullptr, checkedsaves);
    if (counts.faults() != 0)
        __builtin_trap();
}

// ---------------------------------------------------------------- the roads out of files

// A first byte of this value makes the rest the choices of a generated
// document taken along the roads on which records leave their files
// (tests/formats/snapshots/snapshotroads.h): every snapshot a save writes,
// read by the SNA layout itself, holds the registers and the memory pages
// of one generated file as it was made; every refusal has its message; each
// save through a meta file is the document's; a start cut and pasted back
// stands where it stood; the damaged meta file is refused or saves one
// file's snapshots.
constexpr uint8_t roadsoutoffiles = snapshotroads::fuzzbyte;
static_assert(roadsoutoffiles % filetypecount != ft_none && roadsoutoffiles != targettapes &&
              roadsoutoffiles != movedsnapshots);

void checkroads(std::string_view choices)
{
    snapshotdocuments::Tbytechoices bytes(choices);
    snapshotroads::Troadcounts counts;
    snapshotroads::checkroads(snapshotroads::generateroads(bytes, 1), counts, nullptr, checkedsaves);
    if (counts.faults() != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    quietmessages();
    if (data[0] == targettapes) {
        checktargettape(fuzzbytes(data + 1, size - 1));
        return 0;
    }
    if (data[0] == movedsnapshots) {
        checkmovedsnapshots(fuzzbytes(data + 1, size - 1));
        return 0;
    }
    if (data[0] == roadsoutoffiles) {
        checkroads(fuzzbytes(data + 1, size - 1));
        return 0;
    }
    if (data[0] % filetypecount == ft_none) {
        checkgenerated(fuzzbytes(data + 1, size - 1));
        return 0;
    }
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream in{std::string(fuzzbytes(data + 2, size - 2))};
    if (!file.loadfromstream(in, fuzzfilename(data[0]), 0, 0, nullptr, false, true, false, nullptr))
        return 0;
    const int type = fuzzwriterrows()[data[1] % fuzzwriterrows().size()];
    const std::string name = fuzzfilename(uint8_t(type));
    const std::string before = "old";
    TMemoryStream out{before};
    out.seek(before.size());
    Twriterarguments arguments(file, out);
    const int code = savetostream(arguments, name);
    if (out.bytes().compare(0, before.size(), before) != 0)
        __builtin_trap();
    if (code != save_ok) {
        if (out.size() != before.size())
            __builtin_trap();
        if (arguments.message.empty() && code != writertable().row(type).texts.silent)
            __builtin_trap();
        return 0;
    }
    TSpectrumFile& back = fuzzdocument(1);
    TMemoryStream written{out.bytes().substr(before.size())};
    if (!back.loadfromstream(written, name, 0, 0, nullptr, false, true, false, nullptr))
        __builtin_trap();
    walkrecords(back);
    bool bytes = false, kept = false;
    for (int i = 0; i < file.getblockcount() && !bytes; ++i)
        bytes = file.getblockdata(i) != nullptr;
    for (int i = 0; i < back.getblockcount() && !kept; ++i)
        kept = isdatarecord(back, i);
    if (bytes && !kept)
        __builtin_trap();
    if (type == ft_sna)
        samesnathroughmeta(file);
    if (isdiskimagetype(type) || (type >= ft_hobetabasic && type <= ft_hobetadata))
        samediskthroughmeta(file, fuzzbytes(data + 2, size - 2), fuzzfilename(data[0]), name);
    return 0;
}
