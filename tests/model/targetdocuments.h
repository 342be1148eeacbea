// Tapes of jumps, calls, selections and loops made from choice bytes (targets
// ahead, back, to the block itself, and out of the tape before its first
// block or past its last), and the check that what is done around them
// changes nothing they play: other files before and after them deleted, the
// tape copied to another document through the block clipboard, meta files
// on the way; that deleting a block that a jump leads to is refused by the
// writers that play it, never saved with the jump sent elsewhere, also after
// a meta file or a copy of the whole document; that a part of the tape
// copied alone is refused where a target stayed behind and otherwise saved
// as those blocks of the tape; and that a meta file whose target holds more
// digits than a number has is refused, naming it, and one of ten digits read
// and refused at save by name. The save fuzz target and the table tests run
// it.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/blockclipboardformat.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include "formats/meta/metafile.h"
#include "formats/tape/tzxblocks.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace targetdocuments {

class Tchoices {
public:
    explicit Tchoices(std::string_view bytes) : bytes_(bytes) {}
    uint8_t next() { return at_ < bytes_.size() ? uint8_t(bytes_[at_++]) : 0; }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

class Tview final : public TSpectrumFileView {
public:
    void beginupdate() override {}
    void endupdate() override {}
    void setitemcount(int) override {}
    void refresh() override {}
};

struct Tdocument {
    Tdocument() { file.setlistview(&view); }
    ~Tdocument() { file.setlistview(nullptr); }
    Tview view;
    TSpectrumFile file;
};

inline std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// What a tape's targets lead to: named[k] holds the blocks a target of block
// k leads to inside the tape.
using Tnamed = std::vector<std::set<int>>;

// Whether some target of the tape leads back or to its own block: a PZX of it
// replays what it played, perhaps up to the writer's limits.
inline bool replays(const Tnamed& named)
{
    for (size_t k = 0; k < named.size(); ++k)
        if (!named[k].empty() && *named[k].begin() <= int(k))
            return true;
    return false;
}

// A TZX tape of 2..25 blocks: tones, texts, loops, and jumps, calls and
// selections. Mostly their targets lead forward inside the tape (so that it
// plays to its end); with wide, one may lead back, to its own block (a call
// sequence that calls itself, also a thousand times), or out of the tape
// before its first block or past its last. named: the blocks some target
// leads to, by the block that holds it.
inline std::string maketape(Tchoices& c, Tnamed& named, bool wide = false)
{
    const int count = 2 + c.next() % 24;
    named.assign(size_t(count), {});
    std::string tape("ZXTape!\x1A\x01\x14", 10);
    for (int i = 0; i < count; ++i) {
        const int room = count - 1 - i;  // blocks after this one
        const int kind = room == 0 && !wide ? 0 : c.next() % 9;
        const auto target = [&] {
            const uint8_t way = wide ? c.next() : 0;
            int distance;
            if (way % 8 == 1)
                distance = -i - 1 - c.next() % 3;  // before the first block
            else if (way % 8 == 2)
                distance = room + 1 + c.next() % 3;  // past the last block
            else if (way % 8 == 3)
                distance = 0;  // its own block
            else if (way % 8 == 4 && i > 0)
                distance = -1 - c.next() % i;  // back
            else
                distance = room == 0 ? 0 : 1 + c.next() % room;
            if (i + distance >= 0 && i + distance < count)
                named[size_t(i)].insert(i + distance);
            return le16(unsigned(distance));
        };
        switch (kind) {
        case 0:
        case 1:
        case 2:
            tape += "\x12" + le16(200 + 10 * unsigned(i)) + le16(1 + c.next() % 4);
            break;
        case 3:
            tape += "\x30\x01" + std::string(1, char('a' + i));
            break;
        case 4:
            tape += "\x23" + target();
            break;
        case 5: {
            // (With wide, a choice of 255 makes a thousand calls of the
            // sequence's own block, which played out grow past every limit.)
            const uint8_t calls = c.next();
            if (wide && calls == 255) {
                tape += "\x26" + le16(1000);
                for (int k = 0; k < 1000; ++k)
                    tape += le16(0);
                named[size_t(i)].insert(i);
                break;
            }
            const int n = 1 + calls % 3;
            tape += "\x26" + le16(unsigned(n));
            for (int k = 0; k < n; ++k)
                tape += target();
            break;
        }
        case 6: {
            const int n = 1 + c.next() % 3;
            std::string body(1, char(n));
            for (int k = 0; k < n; ++k)
                body += target() + "\x01" + char('A' + k);
            tape += "\x28" + le16(unsigned(body.size())) + body;
            break;
        }
        case 7:
            tape += (c.next() & 1) ? "\x24" + le16(1 + c.next() % 3) : std::string("\x25");
            break;
        default:
            tape += "\x27";
            break;
        }
    }
    return tape;
}

inline std::string tapfile(char fill)
{
    const std::string body = std::string("\xFF", 1) + std::string(3, fill);
    char sum = 0;
    for (char ch : body)
        sum ^= ch;
    return le16(unsigned(body.size() + 1)) + body + sum;
}

inline bool load(TSpectrumFile& file, const std::string& bytes, const char* name)
{
    TMemoryStream stream{bytes};
    return file.loadfromstream(stream, name, int32_t(bytes.size()), 0, nullptr, false, false, false, nullptr) != 0;
}

struct Tsaved {
    int code = -1;
    std::string bytes, message;
};

// Where set (the fuzz target), PZX saves play loops, calls and jumps only up
// to these smaller limits, so that a tape replaying to the program's own
// takes a fraction of a second in an instrumented build; the lost-target
// refusal of the PZX save comes first, as in the save dispatch.
inline std::optional<Tpzxlimits> pzxsavelimits;

inline Tsaved save(const TSpectrumFile& file, const char* name)
{
    TMemoryStream out;
    Twriterarguments a(file, out);
    Tsaved saved;
    if (pzxsavelimits && std::string_view(name).ends_with(".pzx")) {
        if (std::string lost = file.losttargetsmessage(); !lost.empty()) {
            saved.code = pzx_losttarget;
            saved.message = std::move(lost);
            return saved;
        }
        bool skipped = false;
        saved.code = writepzxfile(file, out, skipped, false, nullptr, nullptr, nullptr, true, *pzxsavelimits);
        saved.bytes = out.bytes();
        return saved;
    }
    saved.code = savetostream(a, name);
    saved.bytes = out.bytes();
    saved.message = a.message;
    return saved;
}

inline bool throughmeta(TSpectrumFile& file)
{
    const Tsaved meta = save(file, "x.vrm");
    file.clear();
    return meta.code == 0 && load(file, meta.bytes, "x.vrm");
}

inline void deleterecords(TSpectrumFile& f, int first, int last)
{
    if (first > last)
        return;
    f.selection().clear();
    for (int i = first; i <= last; ++i)
        f.selection().setselected(i, true);
    f.deleteselection(false, false);
}

// The records of the tape: from the first that came from its file (after its
// file records) to the last; the tape file's records are told by the tape
// kinds (the TAP's are data).
inline bool taperecords(const TSpectrumFile& f, int& first, int& last)
{
    first = last = -1;
    for (int i = 0; i < f.getblockcount(); ++i) {
        const int type = f.getblocktype(i);
        const bool tzx = type == tzxpuretone || type == tzxtextblock || type == tzxjumpblock ||
                         type == tzxcallblock || type == tzxselectionblock || type == tzxloopstartblock ||
                         type == tzxloopendblock || type == tzxreturnblock;
        if (!tzx)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

// Keeps only the tape's records.
inline void keeptape(TSpectrumFile& f)
{
    int first, last;
    if (!taperecords(f, first, last))
        return;
    deleterecords(f, last + 1, f.getblockcount() - 1);
    deleterecords(f, 0, first - 1);
}

// Records first..last copied through the block clipboard into another
// document, at index at (-1: at its end).
inline bool copyrecords(Tdocument& from, int first, int last, Tdocument& to, int at = -1)
{
    from.file.selectlistrange(first, last);
    TSpectrumFile copied;
    from.file.copyselection(copied, true, true);
    std::string block;
    if (encodeclipboardblock(copied, block) != 0)
        return false;
    TSpectrumFile records;
    int metacode = 0;
    if (decodeclipboardblock(block, to.file, records, metacode, nullptr) != cb_ok)
        return false;
    return to.file.insertblocks(records, at, true, true, false, nullptr);
}

// The tape's records copied into the document at its start or its end.
inline bool paste(Tdocument& from, Tdocument& to, bool atstart)
{
    int first, last;
    return taperecords(from.file, first, last) && copyrecords(from, first, last, to, atstart ? 0 : -1);
}

// What a run found wrong: saves that differ from the tape's own, refusals
// where nothing was lost, lost jumps saved anyway (also after a meta file or
// a whole copy), parts of the tape copied that saved otherwise than those
// blocks or were refused for nothing, numbers of too many digits not refused
// by name (or refused as "Internal error!").
struct Tfaults {
    int differ = 0, refused = 0, saved = 0, partial = 0, digits = 0, runs = 0;
    int total() const { return differ + refused + saved + partial + digits; }
};

// The first record of each of the tape's blocks (from first on).
inline std::vector<int> blockrecords(const TSpectrumFile& f, int first, int last)
{
    std::vector<int> records;
    for (int i = first; i <= last; ++i)
        if (i == first || f.getblocknumber(i) != f.getblocknumber(i - 1))
            records.push_back(i);
    return records;
}

// Blocks first..last of a TZX file (behind its header), or empty.
inline std::string tzxblocks(const std::string& tzx, int first, int last)
{
    std::vector<size_t> starts;
    if (tzx.size() < 10 || !tzxblockstarts(std::string_view(tzx).substr(10), starts) || last >= int(starts.size()))
        return {};
    const size_t end = last + 1 < int(starts.size()) ? starts[size_t(last) + 1] : tzx.size() - 10;
    return tzx.substr(10 + starts[size_t(first)], end - starts[size_t(first)]);
}

// A part of the tape (blocks first..last of it) copied alone into a new
// document: refused where a target inside it leads to a block of the tape
// left behind; otherwise saved as those blocks of the tape's own file.
inline void checkpart(Tdocument& doc, const Tnamed& named, const Tsaved& tzx, Tchoices& c, Tfaults& faults)
{
    int first, last;
    if (!taperecords(doc.file, first, last))
        return;
    const std::vector<int> blocks = blockrecords(doc.file, first, last);
    const int count = int(blocks.size());
    if (count != int(named.size()))
        return;
    const int from = c.next() % count;
    const int to = from + c.next() % (count - from);
    bool leftbehind = false;
    for (int k = from; k <= to; ++k)
        for (int target : named[size_t(k)])
            leftbehind = leftbehind || target < from || target > to;
    Tdocument part;
    const int lastrecord = to + 1 < count ? blocks[size_t(to) + 1] - 1 : last;
    if (!copyrecords(doc, blocks[size_t(from)], lastrecord, part)) {
        ++faults.partial;
        return;
    }
    const Tsaved saved = save(part.file, "x.tzx");
    if (leftbehind) {
        if (saved.code != tzx_losttarget || save(part.file, "x.pzx").code != pzx_losttarget)
            ++faults.partial;
    } else if (tzx.code == 0 && (saved.code != 0 || saved.bytes.substr(10) != tzxblocks(tzx.bytes, from, to))) {
        ++faults.partial;
    }
}

// A meta file with the target text of its first jump record replaced by
// value; empty when it holds no jump.
inline std::string withjumptarget(const std::string& meta, const std::string& value)
{
    const auto u32 = [&](size_t p) {
        return uint32_t(uint8_t(meta[p])) | uint32_t(uint8_t(meta[p + 1])) << 8 |
               uint32_t(uint8_t(meta[p + 2])) << 16 | uint32_t(uint8_t(meta[p + 3])) << 24;
    };
    size_t at = metaheadersize;
    while (at + metarecordsize <= meta.size()) {
        const int type = uint8_t(meta[at]) | uint8_t(meta[at + 1]) << 8;
        const uint32_t length = u32(at + 2), params = u32(at + 10);
        const size_t extra = uint8_t(meta[at + 18]);
        if (type == tzxjumpblock) {
            std::string bytes = meta;
            bytes.replace(at + metarecordsize, params, value);
            bytes.replace(at + 10, 4, le16(unsigned(value.size())) + le16(0));
            return bytes;
        }
        at += metarecordsize + params + (int32_t(length) > 0 ? length : 0) + extra;
    }
    return {};
}

// The meta file as a block of the block clipboard.
inline std::string clipboardblock(const std::string& meta)
{
    return le16(unsigned(meta.size())) + le16(unsigned(meta.size() >> 16)) + meta;
}

// A jump's target in the tape's meta file made a number of 11 digits or more
// (also beyond 64 bits), and of 10: the first is refused when read, naming
// the record, as a meta file and on the clipboard; the second reads, and
// every tape writer saves it or refuses it by name.
inline void checkdigits(const TSpectrumFile& file, Tchoices& c, Tfaults& faults)
{
    const Tsaved meta = save(file, "x.vrm");
    if (meta.code != 0)
        return;
    static const char* const values[] = {"-12345678901", "12345678901", "99999999999999999999", "-2147483649",
                                         "9999999999"};
    const std::string value = values[c.next() % std::size(values)];
    const bool toolong = value.size() - (value[0] == '-') > 10;
    const std::string bytes = withjumptarget(meta.bytes, value);
    if (bytes.empty())
        return;
    Tdocument back;
    const bool read = load(back.file, bytes, "x.vrm");
    TSpectrumFile records;
    int metacode = 0;
    std::string why;
    const Tclipboardblockresult pasted =
        decodeclipboardblock(clipboardblock(bytes), back.file, records, metacode, nullptr, &why);
    if (toolong) {
        if (read || pasted != cb_metafile || metacode != meta_badvalue || why.find(value) == std::string::npos)
            ++faults.digits;
        return;
    }
    if (!read || pasted != cb_ok)
        ++faults.digits;
    for (const char* name : {"x.tzx", "x.pzx", "x.tap", "x.vrm"}) {
        const Tsaved saved = save(back.file, name);
        if (saved.message.find("Internal error!") != std::string::npos)
            ++faults.digits;
    }
}

inline void checktape(std::string_view choices, Tfaults& faults, bool wide = false)
{
    Tchoices c(choices);
    Tnamed named;
    const std::string tape = maketape(c, named, wide);
    Tdocument plain;
    if (!load(plain.file, tape, "t.tzx"))
        return;
    ++faults.runs;
    const Tsaved tzx = save(plain.file, "x.tzx");
    const Tsaved pzx = save(plain.file, "x.pzx");
    const uint8_t edits = c.next();
    Tdocument doc;
    switch (edits % 3) {
    case 0:  // other files before and after
        load(doc.file, tapfile('b'), "b.tap");
        load(doc.file, tape, "t.tzx");
        load(doc.file, tapfile('a'), "a.tap");
        break;
    case 1: {  // copied to another document
        Tdocument other;
        load(other.file, tapfile('o'), "o.tap");
        load(doc.file, tapfile('d'), "d.tap");
        load(doc.file, tape, "t.tzx");
        if (!paste(doc, other, (edits & 8) != 0)) {
            ++faults.differ;
            return;
        }
        doc.file.clear();
        paste(other, doc, false);
        break;
    }
    default:
        load(doc.file, tape, "t.tzx");
        break;
    }
    if ((edits & 16) && !throughmeta(doc.file))
        ++faults.differ;
    keeptape(doc.file);
    if ((edits & 32) && !throughmeta(doc.file))
        ++faults.differ;
    const auto compare = [&](const char* name, const Tsaved& original) {
        const Tsaved saved = save(doc.file, name);
        if (saved.code != original.code || (saved.code == 0 && saved.bytes != original.bytes))
            ++faults.differ;
    };
    compare("x.tzx", tzx);
    // A tape that replays is played out as a PZX once (its limits cost a
    // second at most, under the fuzzer's counters many); it is compared
    // directly.
    const bool replaying = replays(named);
    if (!replaying)
        compare("x.pzx", pzx);

    // One block deleted: refused when a jump led to it, else saved.
    int first, last;
    if (!taperecords(doc.file, first, last))
        return;
    // (Counted in blocks: a count of records named a block past the last,
    // and deleted the first.)
    const std::vector<int> blocks = blockrecords(doc.file, first, last);
    const int block = c.next() % int(blocks.size());
    const int record = blocks[size_t(block)];
    // The whole block: a call sequence or selection of several records with
    // it (one that leads to itself leads to its first record).
    const int recordlast = block + 1 < int(blocks.size()) ? blocks[size_t(block) + 1] - 1 : last;
    if (wide) {
        checkpart(doc, named, tzx, c, faults);
        checkdigits(doc.file, c, faults);
    }
    bool leadsthere = false;
    for (size_t k = 0; k < named.size(); ++k)
        leadsthere = leadsthere || (int(k) != block && named[k].count(block) != 0);
    deleterecords(doc.file, record, recordlast);
    const Tsaved after = save(doc.file, "x.tzx");
    if (leadsthere && after.code != tzx_losttarget)
        ++faults.saved;
    if (!leadsthere && after.code == tzx_losttarget)
        ++faults.refused;
    if (leadsthere && save(doc.file, "x.pzx").code != pzx_losttarget)
        ++faults.saved;
    // Lost it stays through a meta file and a copy of the whole document.
    if (!leadsthere)
        return;
    const uint8_t road = c.next();
    if (road & 1) {
        if (!throughmeta(doc.file))
            ++faults.differ;
    }
    if (road & 2) {
        Tdocument whole;
        if (doc.file.getblockcount() > 0 && !copyrecords(doc, 0, doc.file.getblockcount() - 1, whole))
            ++faults.differ;
        if (save(whole.file, "x.tzx").code != tzx_losttarget || save(whole.file, "x.pzx").code != pzx_losttarget)
            ++faults.saved;
    }
    if (save(doc.file, "x.tzx").code != tzx_losttarget || save(doc.file, "x.pzx").code != pzx_losttarget)
        ++faults.saved;
}

}  // namespace targetdocuments
