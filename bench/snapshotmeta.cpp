// Documents of several snapshot files, saved as SNA before and after a meta
// file: 172 documents of two or three snapshot files (SNA 48K and 128K, Z80
// versions 1, 2 and 3 of both machines, SZX of both), some with a tape or a
// TR-DOS disk of CODE files before, between or after them. Each document is
// saved as SNA with every record current (and with none), then saved as a
// meta file, read back and saved as SNA again with every record current.
// A save is right when it gives the SNA of the current record's file saved
// alone (or the first snapshot's, when the record is of no snapshot);
// otherwise it is refused, or written holding another file's snapshot, or a
// mix (no file's snapshot: registers of one with memory of another).
// Then the same for documents generated at random of snapshots, tapes of
// headerless blocks, tapes of BASIC and CODE files, screens, disks and BASIC
// text, a third of the snapshot files edited, and in half the documents a
// file in three without its file type record, a register record or both
// (tests/formats/snapshots/snapshotdocuments.h), counting the refusals and
// whether a record could change hands and what is written: read one after
// another, through a meta file and through an older meta file, which does
// not say where its files began. The refusals that cannot tell the snapshot
// where no record could change what is written are the needless ones (a
// fault where the files are told apart), and a save that is no file's
// snapshot is a mix.
//
// Then the reported shape over every pair of snapshot kinds, and generated
// documents whose records are moved up and down over the
// files' starts and whose file type, information and version records are
// pasted between the files, as the file window offers
// (tests/formats/snapshots/snapshotmoves.h): the wrong saves (no file's, or
// another file's, or refused where the file alone is not), the needless
// refusals and those that cannot tell which records make up the snapshot,
// one after another, through a meta file and through an older one. Then
// generated documents taken along the roads on which records leave their
// files (tests/formats/snapshots/snapshotroads.h): bodies pasted without
// their file, starts cut and pasted back, whole files pasted inside others,
// meta blocks of files exploded inside files, their meta files' place bytes
// damaged: the snapshots written that hold two files' registers or pages,
// the refusals without a message, the saves through a meta file that are
// not the document's.
//
//   bench_snapshotmeta [-n COUNT] [-m COUNT] [-r COUNT] [-s SEED] [FOLDER]
//       prints the counts of the fixed documents, of COUNT generated ones
//       (default 10,000, from SEED, default 1), of COUNT moved ones (-m,
//       default 2,000) and of COUNT taken along the roads (-r, default
//       1,000); with FOLDER, writes each fixed document's
//       files and their SNA saved alone there, for snapdump or snapconv to
//       compare
#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "../tests/formats/disks/diskformattesting.h"
#include "../tests/formats/snapshots/snapshotcorpus.h"
#include "../tests/formats/snapshots/snapshotdocuments.h"
#include "../tests/formats/snapshots/snapshotmoves.h"
#include "../tests/formats/snapshots/snapshotroads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace snapshotfixtures;
using snapshotdocuments::Tfile;

namespace {

// ---------------------------------------------------------------- documents

Tsaved save(TSpectrumFile& file, int focus, const std::string& name)
{
    file.selection().setfocus(focus);
    return savedocument(file, name);
}

struct Tcounts {
    long right = 0, refused = 0, other = 0, mix = 0;
    long total() const { return right + refused + other + mix; }
};

// Counts one save against the SNA the current record's file gives alone.
void count(Tcounts& counts, const Tsaved& saved, size_t expected, const std::vector<Tsaved>& alone)
{
    if (saved.code != 0) {
        ++counts.refused;
        return;
    }
    if (saved.bytes == alone[expected].bytes) {
        ++counts.right;
        return;
    }
    for (const Tsaved& other : alone)
        if (other.code == 0 && saved.bytes == other.bytes) {
            ++counts.other;
            return;
        }
    ++counts.mix;
}

std::vector<std::vector<Tfile>> corpus()
{
    std::vector<std::vector<Tfile>> documents;
    int seed = 1;
    auto snapshot = [&](int kind) {
        const int s = seed++;
        return Tfile{std::string(snapshotkindname(kind)) + "-" + std::to_string(s) + snapshotkindextension(kind),
                     seededsnapshot(kind, s), true};
    };
    for (int a = 0; a < snapshotkindcount; ++a)
        for (int b = 0; b < snapshotkindcount; ++b)
            documents.push_back({snapshot(a), snapshot(b)});
    // Each kind between others: five neighbours after it, one of them its
    // own kind.
    for (int i = 0; i < 45; ++i) {
        const int middle = i % snapshotkindcount, round = i / snapshotkindcount;
        documents.push_back({snapshot((middle + 4 * round + 2) % snapshotkindcount), snapshot(middle),
                             snapshot((middle + 2 * round + 1) % snapshotkindcount)});
    }
    for (int i = 0; i < 46; ++i) {
        const Tfile code = i % 2 == 0 ? Tfile{"code.tap", codetape(), false} : Tfile{"code.scl", codescl(), false};
        std::vector<Tfile> files = {snapshot(i % snapshotkindcount), snapshot((i * 5 + 3) % snapshotkindcount)};
        files.insert(files.begin() + (i / 2) % 3, code);
        documents.push_back(files);
    }
    return documents;
}

}  // namespace

// Checks count documents, each made from a seed of its own (seed times
// factor, plus its number) so that one can be made again alone, into counts
// of the kind, naming each fault by its document; with the number of
// documents not read and the time taken.
template <class Tcounts>
struct Tdocumentrun {
    Tcounts counts;
    std::vector<std::string> faults;
    long unread = 0;
    double seconds = 0;
};

template <class Tcounts, class Tcheck>
Tdocumentrun<Tcounts> eachdocument(long count, uint32_t seed, uint32_t factor, const std::string& what, Tcheck check)
{
    const auto started = std::chrono::steady_clock::now();
    Tdocumentrun<Tcounts> run;
    for (long d = 0; d < count; ++d) {
        snapshotdocuments::Trandomchoices choices(seed * factor + uint32_t(d));
        const size_t known = run.faults.size();
        run.unread += !check(choices, int(d), run.counts, run.faults);
        for (size_t f = known; f < run.faults.size(); ++f)
            run.faults[f] = what + " " + std::to_string(d) + ": " + run.faults[f];
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

// The first ten faults, and how many there are.
void printfaults(const std::vector<std::string>& faults)
{
    for (size_t f = 0; f < faults.size() && f < 10; ++f)
        std::printf("  %s\n", faults[f].c_str());
    if (faults.size() > 10)
        std::printf("  ... %zu in all\n", faults.size());
}

void printcounts(const char* way, const snapshotdocuments::Tcounts& c)
{
    std::printf("%s %ld saves, %ld right, %ld refused (%ld as the file alone, %ld cannot tell: %ld where a record "
                "could change what is written, %ld where none could, %ld of those where the files are told apart; "
                "%ld where they are not), %ld wrong (%ld of them refused untruly, %ld a mix of files), "
                "%ld naming other records as not written\n",
                way, c.saves, c.right, c.refusals(), c.refusedalone, c.undetermined, c.couldchange, c.unneeded,
                c.needless, c.untold, c.wrong, c.untrue, c.mixed, c.misnamed);
}

// The generated documents; the number of wrong saves and needless refusals.
long generated(long count, uint32_t seed)
{
    using namespace snapshotdocuments;
    const auto started = std::chrono::steady_clock::now();
    snapshotdocuments::Tcounts before, after, older, unedited[3];
    long unread = 0, withtape = 0, exploded = 0, withrecordedits = 0;
    std::vector<std::string> faults;
    for (long d = 0; d < count; ++d) {
        // Each document from a seed of its own, so that one can be made again alone.
        Trandomchoices choices(seed * 1000003u + uint32_t(d));
        const Tgenerated document = generatedocument(choices, int(d));
        const size_t known = faults.size();
        snapshotdocuments::Tcounts one, two, three;
        unread += !checkdocument(document, one, two, &faults, &three);
        for (size_t f = known; f < faults.size(); ++f)
            faults[f] = "document " + std::to_string(d) + ": " + faults[f];
        before.add(one);
        after.add(two);
        older.add(three);
        const bool recordedits = std::any_of(document.recordedits.begin(), document.recordedits.end(),
                                             [](int edit) { return edit != fe_none; });
        withrecordedits += recordedits;
        if (!recordedits &&
            std::all_of(document.edits.begin(), document.edits.end(), [](int edit) { return edit == ed_none; })) {
            unedited[0].add(one);
            unedited[1].add(two);
            unedited[2].add(three);
        }
        withtape += std::any_of(document.files.begin(), document.files.end(),
                                [](const Tfile& f) { return f.name.starts_with("blocks-"); });
        exploded += document.explode;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld generated documents (seed %u), %ld with a tape of headerless blocks, %ld split into areas, "
                "%ld with a file type or register record deleted, %ld not read, %.1f s\n",
                count, seed, withtape, exploded, withrecordedits, unread, seconds);
    printcounts("one after another:", before);
    printcounts("through a meta file:", after);
    printcounts("through an older meta file:", older);
    std::printf("of them %ld documents of files as read, no record edited:\n", unedited[0].documents);
    printcounts("one after another:", unedited[0]);
    printcounts("through a meta file:", unedited[1]);
    printcounts("through an older meta file:", unedited[2]);
    printfaults(faults);
    return unread + before.wrong + after.wrong + older.wrong + before.misnamed + after.misnamed + older.misnamed +
           before.needless + after.needless;
}

// The reported shape over every pair of snapshot kinds: a 128K Z80 v3 file
// C, then A and B of the pair, A's border, interrupt mode, machine, port
// 7FFDh value or first RAM page moved down until it follows B's start, and
// B's file type record, information record and the moved record current:
// the saves that give B as B alone (with the record put there) gives it,
// those refused as that, and those that give C, or anything else. The
// number of saves that are neither.
long pairs()
{
    using namespace snapshotmoves;
    const auto started = std::chrono::steady_clock::now();
    const int types[] = {borderinfo, iminfo, hardwaretype, out7ffdinfo, -1};
    const char* names[] = {"border", "interrupt mode", "machine", "port 7FFDh", "RAM page"};
    long faults = 0;
    for (size_t t = 0; t < std::size(types); ++t) {
        long documents = 0, right = 0, refused = 0, first = 0, other = 0;
        for (int a = 0; a < allsnapshotkinds; ++a)
            for (int b = 0; b < allsnapshotkinds; ++b) {
                Tmovedstate s;
                TSpectrumFile& d = s.document;
                loaddocument(d, seededsnapshot(sk_z80v3_128, 1), "c.z80");
                const int astart = d.getblockcount();
                loaddocument(d, seededsnapshot(a, 2), "a" + snapshotkindextension(a));
                const int bstart = d.getblockcount();
                loaddocument(d, seededsnapshot(b, 3), "b" + snapshotkindextension(b));
                int record = -1;
                for (int i = astart; i < bstart && record < 0; ++i) {
                    const int type = d.getblocktype(i);
                    if (types[t] >= 0 ? type == types[t]
                                      : (type >= rampage0block && type <= rampage7block))
                        record = i;
                }
                if (record < 0)
                    continue;
                ++documents;
                const uint64_t id = d.getrecordid(record), bid = d.getrecordid(bstart);
                while (d.findrecordid(id) < d.findrecordid(bid) + 2 && moveonce(s, id, true)) {
                }
                const int bnow = d.findrecordid(bid);
                TSpectrumFile balone, calone;
                balone.appendblocks(d, bnow, d.getblockcount() - 1);
                calone.appendblocks(d, 0, astart - 1);
                const Tsaved bsave = saveassna(balone, -1), csave = saveassna(calone, -1);
                for (const int focus : {bnow, bnow + 1, d.findrecordid(id)}) {
                    const Tsaved saved = saveassna(d, focus);
                    if (samesave(saved, bsave))
                        ++(saved.code == 0 ? right : refused);
                    else if (saved.code == 0 && csave.code == 0 && saved.bytes == csave.bytes)
                        ++first;
                    else
                        ++other;
                }
            }
        std::printf("%s moved into B: %ld pairs, %ld saves as B alone, %ld refused as B alone, %ld the first file C, "
                    "%ld else\n",
                    names[t], documents, right, refused, first, other);
        faults += first + other;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("pairs of %d snapshot kinds after a 128K Z80 v3 file, %.1f s\n", int(allsnapshotkinds), seconds);
    return faults;
}

// The moved documents; the number of faults.
long moved(long count, uint32_t seed)
{
    using namespace snapshotmoves;
    const auto run = eachdocument<Tmovecounts>(
        count, seed, 1000033u, "moved document",
        [](Tchoices& choices, int d, Tmovecounts& c, std::vector<std::string>& faults) {
            return checkmoved(generatemoved(choices, d), c, &faults);
        });
    const Tmovecounts& c = run.counts;
    std::printf("%ld moved documents (seed %u), %ld edits putting %ld records into another file, %ld not read, "
                "%.1f s\n",
                count, seed, c.edits, c.crossings, run.unread, run.seconds);
    std::printf("one after another: %ld saves, %ld right, %ld refused as the file alone, %ld cannot tell (%ld "
                "needless), %ld wrong (%ld a mix of files), %ld naming other records as not written; %ld records "
                "in another file than the rule says\n",
                c.saves, c.right, c.refusedalone, c.cannottell, c.needless, c.wrong, c.mixed, c.misnamed,
                c.misplaced);
    std::printf("through a meta file: %ld saves, %ld cannot tell, %ld not the document's save\n", c.metasaves,
                c.metacannottell, c.metadiffers);
    std::printf("through an older meta file: %ld saves, %ld cannot tell, %ld no file's snapshot before or after "
                "the edits (a block moved into another file, which it cannot tell)\n",
                c.oldersaves, c.oldercannottell, c.olderdiffers);
    printfaults(run.faults);
    return run.unread + c.faults() + (c.metacannottell > c.cannottell ? 1 : 0);
}

// The documents taken along the roads out of their files; the number of
// faults.
long roads(long count, uint32_t seed)
{
    using namespace snapshotroads;
    const auto run = eachdocument<Troadcounts>(
        count, seed, 1000037u, "document", [](Tchoices& choices, int d, Troadcounts& c, std::vector<std::string>& faults) {
            return checkroads(generateroads(choices, d), c, &faults);
        });
    const Troadcounts& c = run.counts;
    std::printf("%ld documents along the roads out of their files (seed %u), %ld not read, %.1f s: %ld roads taken "
                "(%ld bodies pasted without their file, %ld starts cut and pasted back, %ld whole files pasted inside "
                "others, %ld meta blocks of files exploded inside files)\n",
                count, seed, run.unread, run.seconds, c.roads, c.taken[rd_body], c.taken[rd_cutstart], c.taken[rd_file],
                c.taken[rd_explode]);
    std::printf("one after another: %ld saves, %ld written (%ld saying what records of other files they left), "
                "%ld refused with a message, %ld without; %ld written as no SNA file, %ld holding registers or pages "
                "of two files\n",
                c.saves, c.written, c.leftnamed, c.refused, c.silent, c.unread, c.mixed);
    std::printf("starts cut and pasted back: %ld in their files again, %ld not\n", c.restored, c.notrestored);
    std::printf("through a meta file: %ld saves, %ld not the document's\n", c.metasaves, c.metadiffers);
    std::printf("through a meta file with damaged place bytes: %ld read, %ld refused; %ld saves, %ld not one "
                "file's snapshot\n",
                c.damagedread, c.damagedrefused, c.damagedsaves, c.damagedmixed);
    printfaults(run.faults);
    return run.unread + c.faults();
}

int main(int argc, char** argv)
{
    long generatedcount = 10000, movedcount = 2000, roadcount = 1000;
    uint32_t seed = 1;
    const char* folder = nullptr;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "-n") == 0 && a + 1 < argc)
            generatedcount = std::atol(argv[++a]);
        else if (std::strcmp(argv[a], "-m") == 0 && a + 1 < argc)
            movedcount = std::atol(argv[++a]);
        else if (std::strcmp(argv[a], "-r") == 0 && a + 1 < argc)
            roadcount = std::atol(argv[++a]);
        else if (std::strcmp(argv[a], "-s") == 0 && a + 1 < argc)
            seed = uint32_t(std::strtoul(argv[++a], nullptr, 10));
        else
            folder = argv[a];
    }
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::vector<Tfile>> documents = corpus();
    Tcounts before, after;
    long failedloads = 0;
    for (const std::vector<Tfile>& files : documents) {
        TSpectrumFile joint;
        std::vector<int> firstrecord;  // of each file in the document
        std::vector<Tsaved> alone;
        std::vector<size_t> snapshotfiles;
        for (size_t f = 0; f < files.size(); ++f) {
            firstrecord.push_back(joint.getblockcount());
            failedloads += loaddocument(joint, files[f].bytes, files[f].name) == 0;
            if (!files[f].snapshot)
                continue;
            snapshotfiles.push_back(f);
            TSpectrumFile single;
            failedloads += loaddocument(single, files[f].bytes, files[f].name) == 0;
            alone.push_back(save(single, -1, "alone.sna"));
            if (folder) {
                std::ofstream(std::string(folder) + "/" + files[f].name, std::ios::binary) << files[f].bytes;
                std::ofstream(std::string(folder) + "/" + files[f].name + ".sna", std::ios::binary)
                    << alone.back().bytes;
            }
        }
        // The snapshot (its place among the snapshot files) whose SNA a save
        // with the record current gives.
        auto expected = [&](int record) {
            size_t k = 0;
            for (size_t s = 0; s < snapshotfiles.size(); ++s) {
                const size_t f = snapshotfiles[s];
                const int end = f + 1 < files.size() ? firstrecord[f + 1] : joint.getblockcount();
                if (record >= firstrecord[f] && record < end)
                    k = s;
            }
            return k;
        };
        for (int focus = -1; focus < joint.getblockcount(); ++focus)
            count(before, save(joint, focus, "joint.sna"), expected(focus), alone);

        const Tsaved meta = save(joint, -1, "joint.vrm");
        TSpectrumFile back;
        failedloads += meta.code != 0 || loaddocument(back, meta.bytes, "joint.vrm") == 0;
        // Each record read back stands for a record of the document; the
        // meta file's own file records stand for none.
        std::vector<int> origin(size_t(back.getblockcount()), -1);
        int at = back.getblockcount();
        for (int i = joint.getblockcount() - 1; i >= 0; --i)
            if (keptinmetafile(joint, i) && at > 0)
                origin[size_t(--at)] = i;
        failedloads += at != 3;  // the meta file's type, information and version
        for (int focus = -1; focus < back.getblockcount(); ++focus)
            count(after, save(back, focus, "back.sna"), expected(focus < 0 ? -1 : origin[size_t(focus)]), alone);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu documents, %ld loads failed, %.1f s\n", documents.size(), failedloads, seconds);
    std::printf("before the meta file: %ld saves, %ld right, %ld refused, %ld another snapshot, %ld a mix\n",
                before.total(), before.right, before.refused, before.other, before.mix);
    std::printf("after the meta file:  %ld saves, %ld right, %ld refused, %ld another snapshot, %ld a mix\n",
                after.total(), after.right, after.refused, after.other, after.mix);
    const long faults = (generatedcount > 0 ? generated(generatedcount, seed) : 0) +
                        (movedcount > 0 ? pairs() + moved(movedcount, seed) : 0) +
                        (roadcount > 0 ? roads(roadcount, seed) : 0);
    return failedloads == 0 && faults == 0 ? 0 : 1;
}
