// Documents of several files read one after another (the generated ones of
// snapshotdocuments.h) whose records are then moved and pasted as the file
// window offers: a record near a file's start moved down or up until it
// stands on the start's other side, a file's start moved up over the end of
// the file before (every kind of record: registers, machine, border, RAM
// pages, memory, file type, information and version records, a tape's or a
// disk's blocks), and a file's type, information or version record copied
// through the block clipboard and pasted at another file's start, inside it
// or at the end. Which file each record stands in after the edits follows
// the rule of model/fileplaces.h, worked out here apart from the document:
// a file begins where the record that began it stands, wherever it was
// moved; a pasted file type record that began a file begins one; records
// pasted in front of a file's start join that file. Each save as SNA, with
// every record current and with none, gives the SNA of the file the record
// stands in saved alone (the first snapshot file's, where it stands in a
// file of no snapshot), or the refusal that file alone gets: never another
// file's snapshot or a mix of two, and never "cannot tell" where the file
// alone saves. Through a meta file every save is the save of the document
// it was written from. Through an older meta file, which tells no files
// apart, a save is that, a file's snapshot as it was before the edits, or
// refused, but where a tape's or disk's block was moved into a snapshot's
// file, which it cannot tell: those are counted. For the tests, the save
// fuzz target and the snapshot document bench.
#pragma once

#include "snapshotdocuments.h"
#include "../../model/recordingview.h"

#include "model/blockclipboardformat.h"
#include "model/fileplaces.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace snapshotmoves {

using namespace snapshotdocuments;

// The first byte of a save fuzz input that makes the rest the choices of
// a moved document (tests/fuzz/fuzz_save.cpp, and its seeds).
constexpr uint8_t fuzzbyte = 255;

enum Teditkind { ek_down, ek_up, ek_paste, ek_count };

// One edit, as the choices give it; each number is taken modulo what the
// document holds when the edit is made.
struct Tedit {
    int kind = ek_down;
    int file = 0;    // the file whose start a record crosses, or whose record is pasted
    int record = 0;  // which record near the start; which of the file's records is pasted
    int place = 0;   // where it is pasted: the start of the other file, inside it, its end, the list's end
    int target = 0;  // the file it is pasted into
};

struct Tmoveddocument {
    Tgenerated generated;
    std::vector<Tedit> edits;
};

// A generated document and one to four edits (choices of their own, after
// the document's).
inline Tmoveddocument generatemoved(Tchoices& choices, int seed)
{
    Tmoveddocument moved{generatedocument(choices, seed), {}};
    const int count = 1 + choices.pick(4);
    for (int k = 0; k < count; ++k)
        moved.edits.push_back({choices.pick(ek_count), choices.pick(8), choices.pick(12), choices.pick(4),
                               choices.pick(8)});
    return moved;
}

struct Tmovecounts {
    long documents = 0;
    long edits = 0;        // moves and pastes made
    long crossings = 0;    // records an edit put into another file (as the file window says)
    long saves = 0;        // one after another
    long right = 0;        // the current record's file's SNA, as the file alone gives it
    long refusedalone = 0; // refused as the file alone is
    long cannottell = 0;   // refused: which records make up the snapshot cannot be told
    long needless = 0;     // ...where the file alone saves: a fault
    long wrong = 0;        // another file's snapshot, a mix, or refused where the file alone is not
    long mixed = 0;        // ...of those, written as no file's snapshot
    long misnamed = 0;     // right, but other records named as not written than other files' data
    long misplaced = 0;    // records the document puts in another file than the rule: a fault
    long metasaves = 0, metacannottell = 0, metadiffers = 0;    // through a meta file
    // Through an older meta file: a save that is no file's snapshot, before
    // the edits or after them. Counted, not held against: an older meta file
    // keeps nothing of where a record was moved from, and a tape's or disk's
    // block moved into a snapshot's file reads there as the snapshot's.
    long oldersaves = 0, oldercannottell = 0, olderdiffers = 0;

    void add(const Tmovecounts& o)
    {
        documents += o.documents, edits += o.edits, crossings += o.crossings, saves += o.saves;
        right += o.right, refusedalone += o.refusedalone, cannottell += o.cannottell, needless += o.needless;
        wrong += o.wrong, mixed += o.mixed, misnamed += o.misnamed, misplaced += o.misplaced;
        metasaves += o.metasaves, metacannottell += o.metacannottell, metadiffers += o.metadiffers;
        oldersaves += o.oldersaves, oldercannottell += o.oldercannottell, olderdiffers += o.olderdiffers;
    }
    // What the checks hold against: nothing wrong, needless or misplaced,
    // and a meta file of today is the document.
    long faults() const { return wrong + needless + misnamed + misplaced + metadiffers; }
};

inline bool cannottell(const Tsaved& saved)
{
    return saved.code != 0 &&
           (saved.message == undeterminedsnapshottext || saved.message == doubledsnapshottext);
}

// The files of a document by the rule: each file's runs of records, from a
// start to the next, in order (a file that a file was put into the middle
// of begins again after it).
struct Tfileruns {
    std::vector<std::vector<std::pair<int, int>>> runs;

    int fileof(int record) const
    {
        for (size_t f = 0; f < runs.size(); ++f)
            if (holds(f, record))
                return int(f);
        return -1;
    }
    bool holds(size_t f, int record) const
    {
        return std::any_of(runs[f].begin(), runs[f].end(),
                           [record](const auto& run) { return record >= run.first && record <= run.second; });
    }
    // From the first record of its first run to the last of its last.
    std::pair<int, int> whole(size_t f) const { return {runs[f].front().first, runs[f].back().second}; }
    // Every run as a span of its own, in record order.
    Tspans spans() const
    {
        Tspans all;
        for (const auto& file : runs)
            all.span.insert(all.span.end(), file.begin(), file.end());
        std::sort(all.span.begin(), all.span.end());
        return all;
    }
    // The file's records alone, in order, as a document of their own.
    void copy(const TSpectrumFile& document, size_t f, TSpectrumFile& records) const
    {
        for (const auto& [first, last] : runs[f])
            records.appendblocks(document, first, last);
    }
};

// The document under its edits, and where its files begin by the rule: the
// records (by identity) that begin a file, each with the file it begins.
struct Tmovedstate {
    TRecordingView view;
    TSpectrumFile document;
    std::unordered_map<uint64_t, int> starts;
    int filesmade = 0;

    Tmovedstate() { document.setlistview(&view); }
    ~Tmovedstate() { document.setlistview(nullptr); }
    Tmovedstate(const Tmovedstate&) = delete;
    Tmovedstate& operator=(const Tmovedstate&) = delete;

    // The record begins a file of its own.
    void addstart(uint64_t id) { starts[id] = filesmade++; }
    bool isstart(int index) const { return starts.contains(document.getrecordid(index)); }
    std::vector<int> startindices() const
    {
        std::vector<int> at;
        for (int i = 0; i < document.getblockcount(); ++i)
            if (isstart(i))
                at.push_back(i);
        return at;
    }
    // The file the record stands in (the one its nearest start begins), -1
    // for none.
    int filekey(int index) const
    {
        for (int i = index; i >= 0; --i)
            if (isstart(i))
                return starts.at(document.getrecordid(i));
        return -1;
    }
    // Each file's runs, the files in the order they first begin.
    Tfileruns files() const
    {
        Tfileruns files;
        std::unordered_map<int, size_t> of;
        const std::vector<int> at = startindices();
        for (size_t k = 0; k < at.size(); ++k) {
            const int key = starts.at(document.getrecordid(at[k]));
            const auto [file, made] = of.try_emplace(key, files.runs.size());
            if (made)
                files.runs.emplace_back();
            files.runs[file->second].emplace_back(at[k],
                                                 k + 1 < at.size() ? at[k + 1] - 1 : document.getblockcount() - 1);
        }
        return files;
    }
    void select(int row)
    {
        document.selection().clear();
        document.selection().setselected(row, true);
        document.selection().setfocus(row);
    }
};

// Moves the record with the identity once; false when it did not move.
inline bool moveonce(Tmovedstate& s, uint64_t id, bool down)
{
    s.select(s.document.findrecordid(id));
    int oldfirst, newindex, moved;
    return (down ? s.document.moveselectiondown(oldfirst, newindex, moved)
                 : s.document.moveselectionup(oldfirst, newindex, moved)) > 0;
}

inline void applyedit(Tmovedstate& s, const Tedit& edit)
{
    TSpectrumFile& d = s.document;
    const std::vector<int> starts = s.startindices();
    const int count = d.getblockcount();
    if (starts.empty() || count == 0)
        return;
    if (edit.kind != ek_paste) {
        if (starts.size() < 2)
            return;
        // A record before the start of a file other than the first moved
        // down past it, or one after it moved up past it; the start itself
        // moved up over the end of the file before.
        const int startat = starts[1 + size_t(edit.file) % (starts.size() - 1)];
        const uint64_t start = d.getrecordid(startat);
        const bool down = edit.kind == ek_down;
        const int record = down ? startat - 1 - edit.record % 6 : startat + edit.record % 8;
        if (record < 0 || record >= count)
            return;
        const uint64_t id = d.getrecordid(record);
        const int steps = id == start ? 1 + edit.record % 3 : 12;
        for (int step = 0; step < steps; ++step) {
            const int at = d.findrecordid(id), startnow = d.findrecordid(start);
            if (id != start && (down ? at > startnow : at < startnow))
                break;
            if (!moveonce(s, id, down))
                break;
        }
        return;
    }
    // A file type, information or version record of one file copied through
    // the block clipboard, as Copy puts a selection there.
    const Tfileruns files = s.files();
    const int nfiles = int(files.runs.size());
    const int from = edit.file % nfiles;
    const int types[] = {commonfiletypeinfo, commonfileinfo, commonversioninfo};
    int source = -1;
    for (int k = 0; k < 3 && source < 0; ++k)
        for (const auto& [runfirst, runlast] : files.runs[size_t(from)])
            for (int i = runfirst; i <= runlast && source < 0; ++i)
                if (d.getblocktype(i) == types[(edit.record + k) % 3])
                    source = i;
    if (source < 0)
        return;
    const bool began = s.isstart(source);
    s.select(source);
    TSpectrumFile records, pasted;
    d.copyselection(records, true, true);
    std::string block;
    int metacode = 0;
    if (encodeclipboardblock(records, block) != 0 || decodeclipboardblock(block, d, pasted, metacode) != cb_ok)
        return;
    const int to = nfiles > 1 ? (from + 1 + edit.target % (nfiles - 1)) % nfiles : from;
    const auto [first, last] = files.whole(size_t(to));
    int index = -1;
    switch (edit.place) {
    case 0: index = first; break;                                          // at its start
    case 1: index = std::min(first + 1 + edit.record % 5, last); break;    // inside it
    case 2: index = last + 1 < count ? last + 1 : -1; break;               // right after it
    default: index = -1; break;                                            // at the list's end
    }
    std::unordered_set<uint64_t> before;
    for (int i = 0; i < count; ++i)
        before.insert(d.getrecordid(i));
    if (!d.insertblocks(pasted, index, true, true, true))
        return;
    for (int p = 0; p < d.getblockcount(); ++p) {
        const uint64_t id = d.getrecordid(p);
        if (before.contains(id))
            continue;
        // A record that began its file begins one here (put into the middle
        // of a file, that file begins again after it); one that did not,
        // put in front of a file's start, joins that file.
        const bool next = p + 1 < d.getblockcount();
        if (began) {
            const int around = p > 0 && next && !s.isstart(p + 1) ? s.filekey(p - 1) : -1;
            s.addstart(id);
            if (around >= 0)
                s.starts[d.getrecordid(p + 1)] = around;
        } else if (next && s.isstart(p + 1)) {
            const uint64_t start = d.getrecordid(p + 1);
            s.starts[id] = s.starts.at(start);
            s.starts.erase(start);
        }
        break;
    }
}

// Whether the records named as not written are the data records outside
// the file, and besides them only data records (of the file's, those its
// snapshot does not take).
inline bool namedright(const TSpectrumFile& document, const Tfileruns& files, size_t own,
                       const std::vector<int>& named)
{
    std::vector<int> others;
    for (int i = 0; i < document.getblockcount(); ++i)
        if (!files.holds(own, i) && isdatarecord(document, i))
            others.push_back(i);
    return std::includes(named.begin(), named.end(), others.begin(), others.end()) &&
           std::all_of(named.begin(), named.end(), [&](int i) { return isdatarecord(document, i); });
}

// Makes the document and its edits, then checks every save one after
// another, through a meta file and through an older meta file; false when
// a file would not read or no file holds a snapshot.
// (tamper, for the check's own test, does something to the document after
// the edits that the rule does not say; bound: as checkedfoci, for the
// fuzz target, 0 every record.)
inline bool checkmoved(const Tmoveddocument& moved, Tmovecounts& counts, std::vector<std::string>* faults = nullptr,
                       const std::function<void(TSpectrumFile&)>& tamper = nullptr, size_t bound = 0)
{
    Tmovedstate s;
    Tspans read;
    if (!loadgenerated(moved.generated, s.document, read, faults))
        return false;
    // What an older meta file, which tells no files apart, may give besides
    // the document's own saves: a file's snapshot as read, before the edits.
    std::vector<Tsaved> asread;
    for (const auto& [first, last] : read.span) {
        if (first <= last)
            s.addstart(s.document.getrecordid(first));
        asread.push_back(savespan(s.document, first, last));
    }
    auto fault = [&](const std::string& what) {
        if (!faults)
            return;
        std::string names;
        for (const Tfile& file : moved.generated.files)
            names += (names.empty() ? "" : " ") + file.name;
        faults->push_back(names + ": " + what);
    };
    for (const Tedit& edit : moved.edits) {
        const Trecordfiles before(s.document);
        applyedit(s, edit);
        ++counts.edits;
        counts.crossings += long(before.changed(s.document).size());
    }
    TSpectrumFile& document = s.document;
    if (tamper)
        tamper(document);
    std::unordered_map<int, uint64_t> identityof;
    std::unordered_map<uint64_t, int> keyof;
    for (int i = 0; i < document.getblockcount(); ++i) {
        if (beginstoldfile(document, i) != s.isstart(i)) {
            ++counts.misplaced;
            fault("record " + std::to_string(i) + " begins a file where the rule says " +
                  (s.isstart(i) ? "it does" : "it does not"));
        } else if (s.isstart(i)) {
            // Starts of one file by the rule begin one file of the document.
            const int key = s.starts.at(document.getrecordid(i));
            const uint64_t identity = document.blocks().place(i).begins;
            if (identityof.try_emplace(key, identity).first->second != identity ||
                keyof.try_emplace(identity, key).first->second != key) {
                ++counts.misplaced;
                fault("record " + std::to_string(i) + " begins another file than the rule says");
            }
        }
    }

    // Each file alone; the first that holds a snapshot.
    const Tfileruns files = s.files();
    std::vector<Tsaved> alone;
    std::vector<bool> snapshot;
    int firstsnapshot = -1;
    for (size_t f = 0; f < files.runs.size(); ++f) {
        TSpectrumFile records;
        files.copy(document, f, records);
        alone.push_back(saveassna(records, -1));
        snapshot.push_back(!findsnapshots(records).empty());
        if (firstsnapshot < 0 && snapshot.back())
            firstsnapshot = int(f);
    }
    if (firstsnapshot < 0)
        return false;
    ++counts.documents;
    auto fileofrecord = [&](int focus) {
        const int f = focus < 0 ? -1 : files.fileof(focus);
        return f < 0 || !snapshot[size_t(f)] ? firstsnapshot : f;
    };
    // The saves one after another (by focus + 1), made for the records
    // checked; through a meta file, the one its record stands for is made
    // where it was not.
    std::vector<std::optional<Tsaved>> direct(size_t(document.getblockcount()) + 1);
    const auto directsave = [&](int focus) -> const Tsaved& {
        std::optional<Tsaved>& saved = direct[size_t(focus + 1)];
        if (!saved)
            saved = saveassna(document, focus);
        return *saved;
    };
    for (const int focus : checkedfoci(document.getblockcount(), files.spans(), bound)) {
        const Tsaved saved = directsave(focus);
        ++counts.saves;
        const int f = fileofrecord(focus);
        const Tsaved& own = alone[size_t(f)];
        counts.cannottell += cannottell(saved);
        if (samesave(saved, own)) {
            ++(saved.code == 0 ? counts.right : counts.refusedalone);
            if (saved.code == 0 && !namedright(document, files, size_t(f), saved.skippedrecords)) {
                ++counts.misnamed;
                fault("current " + std::to_string(focus) + ": other records named as not written");
            }
            continue;
        }
        if (cannottell(saved)) {
            ++counts.needless;
            fault("current " + std::to_string(focus) + ": refused where its file alone is not: " + saved.message);
            continue;
        }
        ++counts.wrong;
        counts.mixed += saved.code == 0 && std::none_of(alone.begin(), alone.end(), [&](const Tsaved& other) {
                            return other.code == 0 && other.bytes == saved.bytes;
                        });
        fault("current " + std::to_string(focus) + ": not the SNA of file " + std::to_string(f) + " (" +
              saved.message + ")");
    }

    // Through a meta file, the same saves; through an older one, the same
    // or refused.
    auto throughmeta = [&](const Tsaved& meta, bool older) {
        TSpectrumFile back;
        if (meta.code != 0 || loaddocument(back, meta.bytes, "document.vrm") == 0) {
            fault("the meta file would not save or read");
            return false;
        }
        const std::vector<int> origin = alignrecords(document, back, 3);
        if (origin.empty()) {
            fault("a record read back is none of the document's");
            return false;
        }
        for (const int focus : checkedfoci(back.getblockcount(), alignedspans(files.spans(), origin), bound)) {
            const Tsaved saved = saveassna(back, focus);
            const int was = focus < 0 ? -1 : origin[size_t(focus)];
            const Tsaved& expected = directsave(was);
            ++(older ? counts.oldersaves : counts.metasaves);
            if (cannottell(saved))
                ++(older ? counts.oldercannottell : counts.metacannottell);
            // The same save: the same bytes, or the same refusal (a message
            // that names records numbers them as each document does).
            auto head = [](const std::string& message) { return message.substr(0, message.find('\r')); };
            if ((saved.code == expected.code && head(saved.message) == head(expected.message) &&
                 saved.bytes == expected.bytes) ||
                (older && saved.code != 0))
                continue;
            // An older meta file cannot tell where a record was moved: it
            // may give a file's snapshot with it, or as read, never a mix.
            auto same = [&](const Tsaved& other) { return other.code == 0 && other.bytes == saved.bytes; };
            auto some = [&](const std::vector<Tsaved>& saves) { return std::any_of(saves.begin(), saves.end(), same); };
            const bool somedirect = std::any_of(direct.begin(), direct.end(),
                                                [&](const std::optional<Tsaved>& d) { return d && same(*d); });
            if (older && (somedirect || some(alone) || some(asread)))
                continue;
            ++(older ? counts.olderdiffers : counts.metadiffers);
            fault(std::string(older ? "through an older meta file" : "through a meta file") + ", current " +
                  std::to_string(focus) + ": not the document's save (" + saved.message + ")");
        }
        return true;
    };
    document.selection().setfocus(-1);
    const Tsaved meta = savedocument(document, "document.vrm");
    const Tsaved oldermeta = oldermetafile(document);
    return throughmeta(meta, false) && throughmeta(oldermeta, true);
}

}  // namespace snapshotmoves
