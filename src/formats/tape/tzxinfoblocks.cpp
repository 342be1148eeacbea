// TZX information blocks (TZX 1.20 IDs 30h-35h, 40h, 5Ah): text, message,
// archive information, hardware type, emulation information (1.1x), custom
// information with the five kinds the 1.1x revisions knew ("POKEs",
// "Instructions", "Spectrum Screen", "Drovan document", "Picture"), snapshots
// (1.1x) and the glue block. The numbers of a file become the texts of the
// name tables and back. Reader and writer of each ID side by side.
#include "formats/tape/tzxblocks.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"

#include "common/utility.h"
#include "model/spectrumfile.h"

#include <array>

namespace {

// Width of the identification field of a custom information block. writecustom pads to this width,
// and writetzxcustominfo refuses anything longer.
constexpr size_t identificationsize = 16;
// Number of screen bytes a "Spectrum Screen" body holds after its description and border byte.
// readscreen fails on any other count.
constexpr size_t screensize = 6912;

// Reads a record and its values; false for one that does not read as the type.
bool readrecord(const TSpectrumFile& file, int index, int type, std::string& params)
{
    int found;
    // Returns false both when the record can't be read and when its type differs, so callers
    // handle a wrong type the same way as a missing record.
    return file.getblockparams(index, found, params) && found == type;
}

std::string decimal(int64_t value)
{
    return std::to_string(value);
}

}  // namespace

// ---------------------------------------------------------------- 30h text description

Ttzxresult readtzxtext(Ttzxreader& r)
{
    std::string text;
    // A TZX string is a length byte followed by that many bytes. A short file returns
    // readtzxstring's error and adds no record.
    if (const Ttzxresult code = readtzxstring(r.in, text); code != tzx_ok)
        return code;
    // Raw bytes become escaped record text so control bytes survive as text. writetzxtext undoes
    // this with tzxtextfromrecord.
    r.file.addinfoblock(tzxtextblock, {tzxtexttorecord(text)}, false);
    return tzx_ok;
}

Ttzxresult writetzxtext(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    std::string body;
    // The 255-byte limit applies after unescaping. A longer text is refused with writetzxstring's
    // code and nothing is written.
    if (const Ttzxresult code = writetzxstring(body, tzxtextfromrecord(tzxparam(params, txf_text))); code != tzx_ok)
        return code;
    return writetzxbody(w, id, body);
}

// ---------------------------------------------------------------- 31h message

Ttzxresult readtzxmessage(Ttzxreader& r)
{
    uint8_t time;
    // The block starts with a one-byte display time in seconds, which is kept as the record's
    // second value.
    if (!r.in.u8(time))
        return tzx_endoffile;
    std::string message;
    if (const Ttzxresult code = readtzxstring(r.in, message); code != tzx_ok)
        return code;
    r.file.addinfoblock(tzxmessageblock, {tzxtexttorecord(message), int64_t(time)}, false);
    return tzx_ok;
}

Ttzxresult writetzxmessage(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    // The time field is one byte: a longer time is refused, never cut.
    const int64_t time = tzxparamnumber(params, msg_time, 0);
    if (time < 0 || time > 0xFF)
        return w.refuse(tzx_displaytime, first, "display time " + std::to_string(time) + " seconds");
    // The body is the time byte followed by the message string.
    std::string body(1, char(time));
    if (const Ttzxresult code = writetzxstring(body, tzxtextfromrecord(tzxparam(params, msg_text)));
        code != tzx_ok)
        return code;
    return writetzxbody(w, id, body);
}

// ---------------------------------------------------------------- 32h archive info

Ttzxresult readtzxarchiveinfo(Ttzxreader& r)
{
    uint16_t length;  // the length of the rest: the entries say it again
    uint8_t count;
    if (!r.in.u16le(length) || !r.in.u8(count))
        return tzx_endoffile;
    // Each entry is an ID byte and a string. A count of 0 adds no record at all.
    for (int i = 0; i < count; ++i) {
        uint8_t id;
        if (!r.in.u8(id))
            return tzx_endoffile;
        std::string bytes;
        if (const Ttzxresult code = readtzxstring(r.in, bytes); code != tzx_ok)
            return code;
        const std::string value = tzxtexttorecord(bytes);
        std::string name, listname;
        // Known IDs get their table name. Other IDs get "(hh)" text and an empty list name, e.g.
        // ID 0x12 becomes "(12)".
        archiveinfotexts(id, name, listname);
        // The true flag on every entry after the first joins it to the first entry's group, so one
        // TZX block gives one group of records.
        r.file.addinfoblock(tzxarchiveblock, {name, value}, i > 0);
        // Only IDs with a list name go to the optional info list, pushed as the name and then the
        // value with a 0x01 byte appended.
        if (r.infolist && !listname.empty()) {
            r.infolist->push_back(listname);
            r.infolist->push_back(value + '\x01');
        }
    }
    return tzx_ok;
}

Ttzxresult writetzxarchiveinfo(Ttzxwriter& w, uint8_t id, int first, int count)
{
    if (count < 0 || count > 0xFF)
        return tzx_toomanyarchiveinfo;
    // The count byte leads the entries and is counted in the length. For example, Title "Foo" plus
    // ID 0x12 with "" gives 1 + (1+1+3) + (1+1+0) = 8.
    std::string entries(1, char(count));
    Ttzxresult code = tzx_ok;
    // The loop stops at the first failed string, so the returned code is that failure.
    for (int i = first; i < first + count && code == tzx_ok; ++i) {
        std::string params;
        if (!readrecord(w.file, i, tzxarchiveblock, params)) {
            code = tzx_internalerror;
            break;
        }
        int row;
        uint8_t archiveid;
        // Names from the table map to their ID. Other text such as "(12)" is read as hex, keeping
        // its low byte.
        archiveinfoid(tzxparam(params, arf_kind), row, archiveid);
        entries.push_back(char(archiveid));
        code = writetzxstring(entries, tzxtextfromrecord(tzxparam(params, arf_text)));
    }
    // The length field is 16 bits, so the whole entry list must fit in 0xFFFF bytes.
    if (entries.size() > 0xFFFF)
        return tzx_archivetoobig;
    std::string body;
    // The body is the 16-bit length followed by the count byte and the entries.
    puttzx16(body, int64_t(entries.size()));
    writetzxbody(w, id, body + entries);
    return code;
}

// ---------------------------------------------------------------- 33h hardware type

Ttzxresult readtzxhardwaretype(Ttzxreader& r)
{
    uint8_t count;
    if (!r.in.u8(count))
        return tzx_endoffile;
    // All 3 × count bytes are checked up front, so the unchecked reads below can't fall short.
    if (const Ttzxresult code = tzxneed(r.in, size_t(count) * 3); code != tzx_ok)
        return code;
    // The 1.20 table has more rows and names than the old one, so the same bytes read as names or
    // as "(hh)" depending on the file's version.
    const Ttzxhardwaretable table = tzxhardwaretablefor(r.version);
    for (int i = 0; i < count; ++i) {
        uint8_t type = 0, id = 0, usage = 0;
        r.in.u8(type);
        r.in.u8(id);
        r.in.u8(usage);
        std::string typetext, idtext;
        hardwareinfotexts(table, type, id, typetext, idtext);
        // Usage bytes 0 to 3 index the usage names; any other value gives empty text.
        const std::string usagetext = usage < 4 ? std::string(tzxhardwareusagenames[usage]) : "";
        r.file.addinfoblock(tzxhardwareblock, {typetext, idtext, usagetext}, i > 0);
    }
    return tzx_ok;
}

Ttzxresult writetzxhardwaretype(Ttzxwriter& w, uint8_t id, int first, int count)
{
    if (count < 0 || count > 0xFF)
        return tzx_toomanyhardwareids;
    std::string body(1, char(count));
    Ttzxresult code = tzx_ok;
    for (int i = first; i < first + count; ++i) {
        std::string params;
        if (!readrecord(w.file, i, tzxhardwareblock, params)) {
            code = tzx_internalerror;
            break;
        }
        const std::string type = tzxparam(params, hwf_type), name = tzxparam(params, hwf_id);
        uint8_t typebyte = 0, idbyte = 0;
        // The old table first: only what it lacks makes the file 1.20. Under
        // the 1.13 rules the bytes are written all the same; a 1.13 reader
        // shows them as "(hh)" names, which read back to the same bytes.
        if (!hardwareinfoid(tzxhw_old, type, name, typebyte, idbyte) &&
            hardwareinfoid(tzxhw_120, type, name, typebyte, idbyte) && w.rules != tzxw_113)
            w.flags.needs120 = true;
        body.push_back(char(typebyte));
        body.push_back(char(idbyte));
        // Usage text that isn't a known name is written as 0 by hardwareusageindex.
        body.push_back(char(hardwareusageindex(tzxparam(params, hwf_usage))));
    }
    writetzxbody(w, id, body);
    return code;
}

// ---------------------------------------------------------------- 34h emulation info

Ttzxresult readtzxemulationinfo(Ttzxreader& r)
{
    uint16_t flags = 0, frequency = 0;
    uint8_t delay = 0;
    // Needs 8 bytes: 16-bit flags, a delay byte, 16-bit frequency, and three bytes that are
    // skipped.
    if (tzxneed(r.in, 8) != tzx_ok)
        return tzx_endoffile;
    r.in.u16le(flags);
    r.in.u8(delay);
    r.in.u16le(frequency);
    r.in.skip(3);
    // The same flags word is also stored as three separate records, for R register, LDIR and video
    // sync.
    r.file.addinfoblock(rreginfo, {std::string(noyestexts[flags & 1])}, false);
    r.file.addinfoblock(ldirinfo, {std::string(noyestexts[(flags >> 1) & 1])}, false);
    r.file.addinfoblock(videosyncinfo, {std::string(videosynctexts[(flags >> 3) & 3])}, false);
    for (int row = 1; row <= tzxemulationflagcount; ++row) {
        const bitmaskdescriptor& flag = tzxemulationflags[row - 1];
        // Each row takes its bits from the flags word by start bit and mask. Video sync is two
        // bits wide, e.g. flags 0x0018 give value 3.
        const uint32_t value = (uint32_t(flags) >> flag.firstbit) & flag.mask;
        const std::string_view text =
            row == tzxvideosyncrow ? videosynctexts[value] : noyestexts[value == 1 ? 1 : 0];
        // Rows after the first continue the group opened by row 1, and the delay and frequency
        // rows that follow join it too.
        r.file.addinfoblock(tzxemulationblock, {std::string(flag.name), std::string(text)}, row > 1);
    }
    r.file.addinfoblock(tzxemulationblock, {"Screen refresh delay", decimal(delay)}, true);
    r.file.addinfoblock(tzxemulationblock, {"Interrupt frequency", decimal(frequency)}, true);
    return tzx_ok;
}

Ttzxresult writetzxemulationinfo(Ttzxwriter& w, uint8_t id, int first, int count)
{
    uint16_t flags = 0;
    int64_t delay = 0, frequency = 0;
    for (int i = first; i < first + count; ++i) {
        std::string params;
        // Each record of the group as it stands, in its own place.
        if (!readrecord(w.file, i, tzxemulationblock, params))
            return tzx_internalerror;
        const std::string name = tzxparam(params, emf_name), value = tzxparam(params, emf_value);
        int row;
        // Flag names OR their bits into flags, which starts at 0, so a flag with no record stays
        // 0.
        if (emulationflagindex(name, row)) {
            const int index = row == tzxvideosyncrow ? indexoftext(videosynctexts, 3, value)
                                                     : indexoftext(noyestexts, 1, value);
            setemulationflag(row, index, flags);
        } else if (sametext(name, "Screen refresh delay")) {
            // An unparseable delay falls back to 1 and an unparseable frequency to 50, the
            // defaults passed to tzxparamnumber.
            delay = tzxparamnumber(params, emf_value, 1);
        } else if (sametext(name, "Interrupt frequency")) {
            frequency = tzxparamnumber(params, emf_value, 50);
        } else {
            // Any name that is neither a flag, the delay nor the frequency fails the whole block.
            return tzx_emulationinfo;
        }
    }
    std::string body;
    puttzx16(body, flags);
    // Only the low byte of the delay is written.
    body.push_back(char(delay & 0xFF));
    puttzx16(body, frequency);
    // Three zero bytes fill the body to the 8 bytes readtzxemulationinfo expects.
    body.append(3, '\0');
    return writetzxbody(w, id, body);
}

// ---------------------------------------------------------------- 35h custom info

namespace {

// The known kinds of the 1.1x revisions, by identification in upper case.
enum Tcustomkind { ck_pokes, ck_instructions, ck_screen, ck_drovan, ck_picture, ck_other };
// Compared against the trimmed, upper-cased identification, so matching ignores case and
// surrounding spaces.
constexpr std::array<std::string_view, 5> customkindids = {
    "POKES", "INSTRUCTIONS", "SPECTRUM SCREEN", "DROVAN DOCUMENT", "PICTURE"};
// The identifications written, padded to 16 characters.
constexpr std::array<std::string_view, 5> customkindnames = {
    "POKEs", "Instructions", "Spectrum Screen", "Drovan document", "Picture"};
// The description an empty one stands for (none for POKEs and instructions).
constexpr std::array<std::string_view, 5> defaultdescriptions = {"", "", "Loading Screen",
                                                                 "Instructions", "Inlay Card"};

Tcustomkind customkind(std::string_view identification)
{
    // For example, "Spectrum Screen " becomes "SPECTRUM SCREEN", which is ck_screen. Anything not
    // listed is ck_other.
    const std::string key = uppercase(trim(identification));
    for (size_t k = 0; k < customkindids.size(); ++k)
        if (key == customkindids[k])
            return Tcustomkind(k);
    return ck_other;
}

std::string readdescription(std::string text, Tcustomkind kind)
{
    // An empty description from the file takes the kind's default. For POKEs and instructions the
    // default is empty, so nothing changes for them.
    return text.empty() ? std::string(defaultdescriptions[kind]) : text;
}

std::string writtendescription(const std::string& text, Tcustomkind kind)
{
    // The inverse of readdescription: a description equal to the default is written empty, so
    // reading then writing gives back the same bytes.
    return sametext(text, defaultdescriptions[kind]) ? std::string() : text;
}

// "?" for a field the flags mark as absent, else the number.
std::string pokefield(bool absent, int64_t value)
{
    // For example, an absent field gives "?" and a value of 7 gives "7".
    return absent ? "?" : decimal(value);
}

// The body of a known kind, read from a cursor over its L bytes; a body
// that does not add up to L is a read error.
Ttzxresult readpokes(Ttzxreader& r, TByteReader& body)
{
    std::string description;
    if (readtzxstring(body, description) != tzx_ok)
        return tzx_readerror;
    // The description record opens the trainer list; trainers and POKEs follow it as continuation
    // records.
    r.file.addinfoblock(tzxpoketrainerlist, {description}, false);
    uint8_t trainers;
    if (!body.u8(trainers))
        return tzx_readerror;
    // Trainers are numbered from 1 in their records.
    for (int t = 1; t <= trainers; ++t) {
        std::string name;
        uint8_t pokes;
        if (readtzxstring(body, name) != tzx_ok)
            return tzx_readerror;
        r.file.addinfoblock(tzxtrainerblock, {int64_t(t), name}, true);
        if (!body.u8(pokes))
            return tzx_readerror;
        for (int p = 0; p < pokes; ++p) {
            uint8_t flags = 0, value = 0, old = 0;
            uint16_t address = 0;
            // Each POKE is five bytes: flags, 16-bit address, value and original value.
            if (!body.u8(flags) || !body.u16le(address) || !body.u8(value) || !body.u8(old))
                return tzx_readerror;
            // Flag bit 0x10 marks the value absent, 0x08 the page and 0x20 the original. The page
            // is the low three bits, e.g. flags 0x23 give page "3" and original "?".
            r.file.addinfoblock(tzxpokeblock,
                                {int64_t(address), pokefield(flags & 0x10, value),
                                 pokefield(flags & 0x08, flags & 7), pokefield(flags & 0x20, old)},
                                true);
        }
    }
    // Bytes left over after the last POKE make the block a read error.
    return body.atend() ? tzx_ok : tzx_readerror;
}

Ttzxresult readscreen(Ttzxreader& r, TByteReader& body)
{
    std::string description, screen;
    uint8_t border;
    // Fails unless the body is exactly the description, the border byte and the screen bytes, with
    // nothing after them.
    if (readtzxstring(body, description) != tzx_ok || !body.u8(border) ||
        !body.bytes(screensize, screen) || !body.atend())
        return tzx_readerror;
    r.file.addblockparams(tzxseparatescreensblock,
                          {readdescription(description, ck_screen), int64_t(border)},
                          std::move(screen), int32_t(screensize), -1, false);
    return tzx_ok;
}

Ttzxresult readdrovan(Ttzxreader& r, TByteReader& body)
{
    std::string description, document;
    if (readtzxstring(body, description) != tzx_ok)
        return tzx_readerror;
    // The document is everything after the description, whatever its size, and may be empty.
    const size_t rest = body.left();
    body.bytes(rest, document);
    r.file.addblockparams(tzxdrovanblock, {readdescription(description, ck_drovan)},
                          std::move(document), int32_t(rest), -1, false);
    return tzx_ok;
}

Ttzxresult readpicture(Ttzxreader& r, TByteReader& body)
{
    uint8_t format;
    if (!body.u8(format))
        return tzx_readerror;
    // The format byte indexes tzxpicturekinds. A value past its end is refused before the
    // description is read.
    if (format >= std::size(tzxpicturekinds))
        return tzx_picturetype;
    std::string description, picture;
    if (readtzxstring(body, description) != tzx_ok)
        return tzx_readerror;
    // The picture is everything after the description.
    const size_t rest = body.left();
    body.bytes(rest, picture);
    r.file.addblockparams(tzxpictureblock,
                          {readdescription(description, ck_picture), std::string(tzxpicturekinds[format])},
                          std::move(picture), int32_t(rest), -1, false);
    return tzx_ok;
}

// Writes ID, identification, the length of the body and the body.
Ttzxresult writecustom(Ttzxwriter& w, uint8_t id, std::string_view identification, std::string_view body)
{
    // The body length goes into a 32-bit field.
    if (body.size() > 0xFFFFFFFF)
        return tzx_invalidlength;
    std::string head(1, char(id));
    TByteWriter writer(head);
    // The identification is padded to identificationsize bytes.
    writer.fixed(identification, identificationsize);
    writer.u32le(body.size());
    // The head is the ID byte, the 16-byte identification and the 32-bit body length; the body
    // follows unchanged.
    w.out.write(head);
    w.out.write(body);
    return tzx_ok;
}

// The data of a record of the type with its values.
bool readdatarecord(const TSpectrumFile& file, int index, int type, std::string& params,
                    std::string_view& data)
{
    int found;
    const std::string* buffer;
    int32_t length, pause;
    if (!file.getblock(index, found, params, buffer, length, pause, 0) || found != type)
        return false;
    // The view points into the record's own buffer, cut to the record's length, so it is valid
    // only while that record is unchanged. No buffer, or a length of 0 or less, gives an empty
    // view.
    data = buffer && length > 0 ? std::string_view(*buffer).substr(0, size_t(length))
                                : std::string_view();
    return true;
}

}  // namespace

Ttzxresult readtzxcustominfo(Ttzxreader& r)
{
    std::string_view identification;
    uint32_t length;
    // Twenty bytes are checked for the identification and the length before the body is taken.
    if (tzxneed(r.in, identificationsize + 4) != tzx_ok)
        return tzx_endoffile;
    r.in.view(identificationsize, identification);
    r.in.u32le(length);
    TByteReader body;
    // The body gets its own cursor over exactly L bytes, so each kind's reader sees only this
    // block and can check that it used all of it.
    if (!r.in.sub(length, body))
        return tzx_endoffile;
    // Only the 1.1x revisions give the known kinds a layout of their own.
    const Tcustomkind kind = r.is120() ? ck_other : customkind(identification);
    switch (kind) {
    case ck_pokes: return readpokes(r, body);
    case ck_instructions: {
        // The body is kept byte for byte as an ASCII block.
        std::string text(body.rest());
        r.file.addblock(tzxasciiblock, std::move(text), int32_t(length), -1, false);
        return tzx_ok;
    }
    case ck_screen: return readscreen(r, body);
    case ck_drovan: return readdrovan(r, body);
    case ck_picture: return readpicture(r, body);
    default: {
        std::string data(body.rest());
        // Other kinds keep the trimmed identification and the raw bytes, which writetzxcustominfo
        // writes back.
        r.file.addblockparams(tzxcustominfoblock, {trim(identification)}, std::move(data),
                              int32_t(length), -1, false);
        return tzx_ok;
    }
    }
}

Ttzxresult writetzxcustominfo(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxcustominfoblock, params, data))
        return tzx_internalerror;
    const std::string identification = tzxparam(params, txf_text);
    // A longer identification is refused, not cut.
    if (identification.size() > identificationsize)
        return tzx_customid;
    // A 1.1x reader gives a known identification its own layout; a block
    // read as plain custom information (from a 1.20 file) reads back as
    // itself only from a 1.20 file.
    if (customkind(identification) != ck_other && w.rules != tzxw_113)
        w.flags.needs120 = true;
    return writecustom(w, id, identification, data);
}

Ttzxresult writetzxpokes(Ttzxwriter& w, uint8_t id, int first, int count)
{
    std::string params;
    if (!readrecord(w.file, first, tzxpoketrainerlist, params))
        return tzx_internalerror;
    std::string body;
    if (const Ttzxresult code = writetzxstring(body, tzxparam(params, txf_text)); code != tzx_ok)
        return code;
    // The trainers and their POKEs: each trainer record starts one, each
    // POKE belongs to the trainer before it.
    struct Ttrainer {
        std::string name;
        std::string pokes;
        int count = 0;
    };
    std::vector<Ttrainer> trainers;
    // The records after the trainer list record, up to count, are the trainers and POKEs in file
    // order.
    for (int i = first + 1; i < first + count; ++i) {
        int type;
        if (!w.file.getblockparams(i, type, params))
            return tzx_internalerror;
        if (type == tzxtrainerblock) {
            // The trainer count is one byte, so a 256th trainer is refused.
            if (trainers.size() >= 255)
                return tzx_toomanypokes;
            trainers.push_back({tzxparam(params, trf_title), {}, 0});
        } else if (type == tzxpokeblock) {
            if (trainers.empty())
                return tzx_missingtrainer;
            Ttrainer& trainer = trainers.back();
            if (trainer.count >= 255)
                return tzx_toomanypokes;
            ++trainer.count;
            const std::string value = tzxparam(params, pkf_value), page = tzxparam(params, pkf_page),
                              old = tzxparam(params, pkf_old);
            // Page "?" sets 0x08 with page bits 0; otherwise the page's low three bits are used.
            // For example, page "?", value 255, original "?" gives flags 0x28, then the address,
            // 0xFF and 0.
            uint8_t flags = page == "?" ? 0x08 : uint8_t(tzxparamnumber(params, pkf_page, 0) & 7);
            if (value == "?")
                flags |= 0x10;
            if (old == "?")
                flags |= 0x20;
            trainer.pokes.push_back(char(flags));
            puttzx16(trainer.pokes, tzxparamnumber(params, pkf_address, 0));
            trainer.pokes.push_back(char(value == "?" ? 0 : tzxparamnumber(params, pkf_value, 0) & 0xFF));
            trainer.pokes.push_back(char(old == "?" ? 0 : tzxparamnumber(params, pkf_old, 0) & 0xFF));
        } else {
            return tzx_poketrainermismatch;
        }
    }
    // The trainer count is written only now, once every record has been sorted into its trainer.
    body.push_back(char(trainers.size()));
    for (const Ttrainer& trainer : trainers) {
        // A trainer with no POKEs is refused.
        if (trainer.count == 0)
            return tzx_missingpokes;
        if (const Ttzxresult code = writetzxstring(body, trainer.name); code != tzx_ok)
            return code;
        body.push_back(char(trainer.count));
        body += trainer.pokes;
    }
    return writecustom(w, id, customkindnames[ck_pokes], body);
}

Ttzxresult writetzxinstructions(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxasciiblock, params, data))
        return tzx_internalerror;
    // The text bytes are written unchanged under the "Instructions" identification.
    return writecustom(w, id, customkindnames[ck_instructions], data);
}

Ttzxresult writetzxscreen(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxseparatescreensblock, params, data))
        return tzx_internalerror;
    std::string body;
    if (const Ttzxresult code = writetzxstring(body, writtendescription(tzxparam(params, sbf_description), ck_screen));
        code != tzx_ok)
        return code;
    // The border falls back to 7 when it can't be parsed, and only its low byte is written.
    body.push_back(char(tzxparamnumber(params, sbf_border, 7) & 0xFF));
    // The screen bytes follow the border byte.
    body.append(data);
    return writecustom(w, id, customkindnames[ck_screen], body);
}

Ttzxresult writetzxdrovan(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxdrovanblock, params, data))
        return tzx_internalerror;
    std::string body;
    if (const Ttzxresult code = writetzxstring(body, writtendescription(tzxparam(params, txf_text), ck_drovan));
        code != tzx_ok)
        return code;
    body.append(data);
    return writecustom(w, id, customkindnames[ck_drovan], body);
}

Ttzxresult writetzxpicture(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxpictureblock, params, data))
        return tzx_internalerror;
    int format = 0;
    // findfield gives a 1-based position, so GIF is written as 0 and JPG as 1. Any other text, BMP
    // included, is refused.
    if (!findfield("GIF|JPG", tzxparam(params, pcf_kind), format, false, '|'))
        return tzx_picturetype;
    std::string body(1, char(format - 1));
    if (const Ttzxresult code = writetzxstring(body, writtendescription(tzxparam(params, pcf_description), ck_picture));
        code != tzx_ok)
        return code;
    body.append(data);
    return writecustom(w, id, customkindnames[ck_picture], body);
}

// ---------------------------------------------------------------- 40h snapshot

namespace {
constexpr std::array<std::string_view, 2> snapshottypes = {"Z80", "SNA"};
}

Ttzxresult readtzxsnapshot(Ttzxreader& r)
{
    uint8_t type;
    uint32_t length;
    if (tzxneed(r.in, 4) != tzx_ok)
        return tzx_endoffile;
    r.in.u8(type);
    // The snapshot length is a 24-bit field.
    r.in.u24le(length);
    std::string snapshot;
    if (!r.in.bytes(length, snapshot))
        return tzx_endoffile;
    // Type bytes 0 and 1 give "Z80" and "SNA". Any other byte reads as "unknown", which
    // writetzxsnapshot refuses.
    const std::string typetext = type < snapshottypes.size() ? std::string(snapshottypes[type]) : "unknown";
    r.file.addblockparams(tzxsnapshotblock, {typetext}, std::move(snapshot), int32_t(length), -1,
                          false);
    return tzx_ok;
}

Ttzxresult writetzxsnapshot(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    std::string_view data;
    if (!readdatarecord(w.file, first, tzxsnapshotblock, params, data))
        return tzx_internalerror;
    int type = -1;
    // The type text picks its position in snapshottypes; with no match, type stays -1 and the
    // block is refused.
    for (size_t k = 0; k < snapshottypes.size(); ++k)
        if (sametext(tzxparam(params, txf_text), snapshottypes[k]))
            type = int(k);
    if (type < 0)
        return tzx_snapshottype;
    if (data.size() > 0xFFFFFF)
        return tzx_invalidlength;
    std::string head(1, char(id));
    head.push_back(char(type));
    // The head is the ID byte, the type byte and the 24-bit length; the data follows.
    TByteWriter(head).u24le(data.size());
    w.out.write(head);
    w.out.write(data);
    return tzx_ok;
}

// ---------------------------------------------------------------- 5Ah glue block

Ttzxresult readtzxglue(Ttzxreader& r)
{
    std::string_view glue;
    // Nine bytes are taken, but only the first seven are compared.
    if (!r.in.view(9, glue))
        return tzx_endoffile;
    if (glue.substr(0, 7) != std::string_view("XTape!\x1A", 7))
        return tzx_badsignature;
    // Only an empty skip record is kept; none of the glue bytes are stored.
    r.file.addemptyblock(tzxskipblock, false);
    return tzx_ok;
}
