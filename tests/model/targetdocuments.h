// Tapes of jumps, calls, selections and loops made from choice bytes, and the
// check that what is done around them changes nothing they play: other
// files before and after them deleted, the tape copied to another document
// through the block clipboard, meta files on the way; and that deleting a
// block that a jump leads to is refused by the writers that play it, never
// saved with the jump sent elsewhere. The save fuzz target and the table
// tests run it.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/blockclipboardformat.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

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

// A TZX tape of 2..25 blocks: tones, texts, loops, and jumps, calls and
// selections that lead forward inside the tape (so that it plays to its
// end). named: the blocks some target leads to.
inline std::string maketape(Tchoices& c, std::set<int>& named)
{
    const int count = 2 + c.next() % 24;
    std::string tape("ZXTape!\x1A\x01\x14", 10);
    for (int i = 0; i < count; ++i) {
        const int room = count - 1 - i;  // blocks after this one
        const int kind = room == 0 ? 0 : c.next() % 9;
        const auto target = [&] {
            const int distance = 1 + c.next() % room;
            named.insert(i + distance);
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
            const int n = 1 + c.next() % 3;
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
    std::string bytes;
};

inline Tsaved save(const TSpectrumFile& file, const char* name)
{
    TMemoryStream out;
    Twriterarguments a(file, out);
    Tsaved saved;
    saved.code = savetostream(a, name);
    saved.bytes = out.bytes();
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

// The tape's records copied through the block clipboard into the document at
// its start or its end.
inline bool paste(Tdocument& from, Tdocument& to, bool atstart)
{
    int first, last;
    if (!taperecords(from.file, first, last))
        return false;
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
    int index = atstart ? 0 : -1;
    return to.file.insertblocks(records, index, true, true, false, nullptr);
}

// What a run found wrong: saves that differ from the tape's own, refusals
// where nothing was lost, lost jumps saved anyway.
struct Tfaults {
    int differ = 0, refused = 0, saved = 0, runs = 0;
    int total() const { return differ + refused + saved; }
};

inline void checktape(std::string_view choices, Tfaults& faults)
{
    Tchoices c(choices);
    std::set<int> named;
    const std::string tape = maketape(c, named);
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
    compare("x.pzx", pzx);

    // One block deleted: refused when a jump led to it, else saved.
    int first, last;
    if (!taperecords(doc.file, first, last))
        return;
    const int block = c.next() % (last - first + 1);
    int record = first, k = 0;
    for (int i = first; i <= last; ++i) {
        if (i > first && doc.file.getblocknumber(i) == doc.file.getblocknumber(i - 1))
            continue;
        if (k++ == block) {
            record = i;
            break;
        }
    }
    const bool leadsthere = named.count(block) != 0;
    deleterecords(doc.file, record, record);
    const Tsaved after = save(doc.file, "x.tzx");
    if (leadsthere && after.code != tzx_losttarget)
        ++faults.saved;
    if (!leadsthere && after.code == tzx_losttarget)
        ++faults.refused;
    const Tsaved afterpzx = save(doc.file, "x.pzx");
    if (leadsthere && afterpzx.code != pzx_losttarget)
        ++faults.saved;
}

}  // namespace targetdocuments
