// The composer's builders for blocks that describe tape signals and tape-file
// metadata rather than Spectrum memory: TZX tones, pulses, turbo and pure
// data additions, direct recordings, generalized data and its symbol lists,
// C64 data, CSW recordings, PZX pauses and data streams, the TZX control
// blocks and information blocks (texts, messages, archive, hardware and
// emulation info, custom info, POKE trainers) and the plain description.
// Most carry no bytes: their content is the parameter list that the block
// type's description template shows and the TZX 1.20, PZX 1.0 and CSW 2.00
// writers read back.
#include "blockwindows/composer/composerbuild.h"

#include "common/messages.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/tzxnames.h"

#include <iterator>

namespace {

// The lines of a text, split at CR; an empty text has none.
TStringList crlines(std::string_view text)
{
    // Returns the text cut at each CR, with every CR dropped. "AB\rC" gives "AB" and "C", "AB\r"
    // gives "AB" and an empty last line, and a text with no CR gives one line. The LF of a CR LF
    // pair lands at the start of the following line, before removelinefeeds runs on each line.
    TStringList lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    for (;;) {
        const size_t cr = text.find('\r', start);
        // When no CR is left, npos as the length takes the rest of the text.
        lines.emplace_back(text.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start));
        if (cr == std::string_view::npos)
            break;
        start = cr + 1;
    }
    for (std::string& line : lines)
        removelinefeeds(line);
    return lines;
}

// A code row as an index into a table of names, held inside the table.
std::string nameof(const std::string_view* names, int count, int32_t value)
{
    // Out-of-range codes are clamped, not refused: with count 2, a value of 7 gives names[1] and
    // -3 gives names[0]. count must be at least 1, or the clamp bounds are reversed.
    return std::string(names[std::clamp(value, 0, count - 1)]);
}
// Both tables have two rows, so any value other than 0 or 1 falls to the nearer row.
std::string signallevelname(int32_t value) { return nameof(signalleveltexts, 2, value); }
std::string bitordername(int32_t value) { return nameof(tzxbitordernames, 2, value); }

// ---------------------------------------------------------------- control and simple information blocks

bool composepause(Tbuild& b, int type)
{
    // Serves both the pause block and the loop start (see rows below): one value, 0 when the row
    // is empty. The last argument is false for a block's first record and true for each record
    // joined to it.
    b.file.addinfoblock(type, {int64_t(b.number(cnf_value, 0))}, false);
    return true;
}

// Blocks without parameters, such as stop, group end, loop end, return and stop at 48k, add a
// block with no values.
bool composeempty(Tbuild& b, int type)
{
    b.file.addemptyblock(type, false);
    return true;
}

// Group start and text: one line of 30 characters.
bool composeshorttext(Tbuild& b, int type)
{
    // One line of at most 30 characters. A longer text asks the user, and a "no" aborts the block.
    // The text is cut to 255 characters either way.
    std::string text = b.text(txf_text);
    if (!checktextlimits(text, 1, 30, true, 255))
        return false;
    // The limits are checked before this step, so the CR that would fail the one-line rule is seen
    // first.
    removelinefeeds(text);
    b.file.addinfoblock(type, {text}, false);
    return true;
}

bool composejump(Tbuild& b, int type)
{
    // Defaults to 1 when the target row is empty.
    b.file.addinfoblock(type, {int64_t(b.number(jmf_target, 1))}, false);
    return true;
}

bool composecall(Tbuild& b, int type)
{
    // The count row says how many groups of rows follow. A count of 0 adds nothing and still
    // succeeds. Each entry becomes one record, and each record after the first is joined to it.
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i)
        b.file.addinfoblock(type, {int64_t(b.number(grouprow(i, onevaluerows, jmf_target), 0))}, i > 0);
    return true;
}

bool composeselection(Tbuild& b, int type)
{
    // Titles are checked with ask=false so that one question covers every entry rather than one
    // question per title.
    const int count = b.number(countrow, 0);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        std::string title = b.text(grouprow(i, selectionrows, slf_title));
        // checktextlimits cuts only this local copy. The second pass rereads each title and
        // shortens it through tzxtext.
        if (!checktextlimits(title, 1, 30, false, 255))
            ok = false;
    }
    if (!ok && askquestion("You should not use more than 1 line and 30 characters for each title. "
                           "Create block anyway?") != qa_yes)
        return false;
    // Each entry records its jump target and its title as a single joined record, keyed by the
    // title field.
    for (int i = 0; i < count; ++i)
        b.file.addinfoblock(type,
                            Tfieldvalues(slf_title,
                                         {{slf_target, int64_t(b.number(grouprow(i, selectionrows, slf_target), 0))},
                                          {slf_title, tzxtext(b.text(grouprow(i, selectionrows, slf_title)))}}),
                            i > 0);
    return true;
}

bool composemessage(Tbuild& b, int type)
{
    std::string text = b.text(msg_text);
    // Up to 8 lines of 30 characters each, with the same ask-and-abort behaviour and the
    // 255-character cut as composeshorttext.
    if (!checktextlimits(text, 8, 30, true, 255))
        return false;
    removelinefeeds(text);
    // The time row defaults to 0 seconds.
    b.file.addinfoblock(type, Tfieldvalues(msg_time, {{msg_text, text}, {msg_time, int64_t(b.number(msg_time, 0))}}),
                        false);
    return true;
}

bool composearchive(Tbuild& b, int type)
{
    // One record per archive entry, each joined after the first.
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i) {
        // The kind is chosen by its row of the archive table.
        const int row = std::clamp(b.number(grouprow(i, archiverows, arf_kind), 0), 0, tzxarchiveinfocount - 1);
        b.file.addinfoblock(type,
                            Tfieldvalues(arf_text, {{arf_kind, std::string(tzxarchiveinfoids[row].name)},
                                                    {arf_text, tzxtext(b.text(grouprow(i, archiverows, arf_text)))}}),
                            i > 0);
    }
    return true;
}

bool composehardware(Tbuild& b, int type)
{
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i) {
        std::string typetext, idtext;
        // hardwareinfotexts turns the TZX 1.20 type and ID numbers into their texts and writes
        // them into typetext and idtext.
        hardwareinfotexts(tzxhw_120, b.number(grouprow(i, hardwarerows, hwf_type), 0),
                          b.number(grouprow(i, hardwarerows, hwf_id), 0), typetext, idtext);
        const std::string usage =
            nameof(tzxhardwareusagenames, 4, b.number(grouprow(i, hardwarerows, hwf_usage), 1) - 1);
        b.file.addinfoblock(type, Tfieldvalues(hwf_usage, {{hwf_type, typetext}, {hwf_id, idtext}, {hwf_usage, usage}}),
                            i > 0);
    }
    return true;
}

// One emulation record: a setting's name and its value.
Tfieldvalues emulationvalues(std::string_view name, const std::string& value)
{
    // Keyed by the value field, holding a name/value pair.
    return Tfieldvalues(emf_value, {{emf_name, std::string(name)}, {emf_value, value}});
}

bool composeemulation(Tbuild& b, int type)
{
    // Counts the records added so far, so that only the first one starts the block and every later
    // one is joined.
    int added = 0;
    // Rows 1 to tzxemulationflagcount hold the flags in the order of tzxemulationflags. Flag n is
    // in row n.
    for (int row = 1; row <= tzxemulationflagcount; ++row) {
        // A missing row gives -1, and the flag is then left out entirely rather than written as
        // "no".
        const int32_t value = b.number(row, -1);
        if (value < 0)
            continue;
        // The video sync row has four named values, clamped by nameof. Every other flag is "yes"
        // only for exactly 1, so 2 or 5 reads as "no".
        const std::string text = row == tzxvideosyncrow ? nameof(videosynctexts, 4, value)
                                                        : std::string(noyestexts[value == 1 ? 1 : 0]);
        b.file.addinfoblock(type, emulationvalues(tzxemulationflags[row - 1].name, text), added++ > 0);
    }
    // The two values behind the flags' rows.
    b.file.addinfoblock(type, emulationvalues("Screen refresh delay", std::to_string(b.number(emulationdelayrow, 1))),
                        added++ > 0);
    // Always joined, because the delay record before it was just added.
    b.file.addinfoblock(type, emulationvalues("Interrupt frequency", std::to_string(b.number(emulationfrequencyrow, 50))),
                        true);
    return true;
}

bool composedescription(Tbuild& b, int type)
{
    // Stored as entered: line breaks are kept and no length is checked, unlike the browse point
    // below.
    b.file.addinfoblock(type, {b.text(txf_text)}, false);
    return true;
}

bool composebrowsepoint(Tbuild& b, int type)
{
    // Line feeds are removed, but there is no line or length limit.
    std::string text = b.text(txf_text);
    removelinefeeds(text);
    b.file.addinfoblock(type, {text}, false);
    return true;
}

bool composesignallevel(Tbuild& b, int type)
{
    // The level is read as a number from the text row and stored as its name: 0 and 1 give the two
    // level names, and other values are clamped.
    b.file.addinfoblock(type, {signallevelname(b.number(txf_text, 0))}, false);
    return true;
}

bool composepzxpause(Tbuild& b, int type)
{
    // The delay is read as 64 bits. The level defaults to 0.
    b.file.addinfoblock(type,
                        Tfieldvalues(ppf_level, {{ppf_delay, int64_t(b.number64(ppf_delay, 0))},
                                                 {ppf_level, signallevelname(b.number(ppf_level, 0))}}),
                        false);
    return true;
}

// ---------------------------------------------------------------- signal blocks

bool composepuretone(Tbuild& b, int type)
{
    // Pulse count as int, pulse length as 64 bits. Both default to 0.
    b.file.addinfoblock(type,
                        Tfieldvalues(ptf_length, {{ptf_pulses, int64_t(b.number(ptf_pulses, 0))},
                                                  {ptf_length, b.number64(ptf_length, 0)}}),
                        false);
    return true;
}

bool composepulsesequence(Tbuild& b, int type)
{
    // Each pulse length is one record, and records after the first are joined, so a count of 3
    // gives one block of three lengths.
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i)
        b.file.addinfoblock(type, {b.number64(grouprow(i, onevaluerows, plsf_length), 0)}, i > 0);
    return true;
}

// A pulse sequence text: durations, each alone or as "duration*repeats",
// separated by commas (a blank after a comma is allowed).
bool checkpulsesequence(std::string_view text)
{
    // Sums the repeats of every entry. For "100*2, 50" the first entry gives duration 100 with 2
    // repeats, then " 50" loses its blank and gives 50 with 1 repeat, so the total is 3. The total
    // is int64, so many large repeats cannot overflow it.
    int64_t pulses = 0;
    size_t start = 0;
    // The loop runs once more when the text ends in a comma, so that empty last entry is checked
    // like any other.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view entry = text.substr(start, comma - start);
        // Only a single blank, and only after a comma, is dropped.
        if (start > 0 && !entry.empty() && entry.front() == ' ')
            entry.remove_prefix(1);
        const size_t star = entry.find('*');
        const int32_t duration = texttointeger(entry.substr(0, star), -1);
        // Without a star the entry counts as one pulse.
        const int32_t repeats = star == std::string_view::npos ? 1 : texttointeger(entry.substr(star + 1), -1);
        // An empty text still passes through the parse once, and breaking here sends it to the "at
        // least one pulse" message.
        if (text.empty())
            break;
        // Repeats must lie in 1 to 65535, and the duration must not be negative.
        if (duration < 0 || repeats < 1 || repeats > 65535) {
            showmessage("Invalid durations and/or repeat value found!", mk_warning);
            return false;
        }
        pulses += repeats;
        // Moves past the comma. After the last entry this passes text.size() and ends the loop.
        start = comma + 1;
    }
    if (pulses == 0) {
        showmessage("At least one pulse entry needed!", mk_warning);
        return false;
    }
    return true;
}

bool composegenericpulses(Tbuild& b, int type)
{
    const std::string sequence = b.text(txf_text);
    if (!checkpulsesequence(sequence))
        return false;
    // The validated text is stored unchanged as the only value. It is not re-formatted.
    b.file.addinfoblock(type, {sequence}, false);
    return true;
}

bool composepuredata(Tbuild& b, int type)
{
    Tfieldvalues values(pdf_lastbits);
    // Empty rows fall back to the ROM loader's timings, the same defaults the descriptor template
    // shows.
    values[pdf_zero] = int64_t(b.number(pdf_zero, romzeropulse));
    values[pdf_one] = int64_t(b.number(pdf_one, romonepulse));
    values[pdf_lastbits] = int64_t(b.number(pdf_lastbits, fullbyte));
    // The pause comes from the row after "last bits" and defaults to 1000 ms, as in the template.
    b.file.addinfoblockpause(type, values, b.number(rowafter(pdf_lastbits), 1000), false);
    return true;
}

bool composeturbodata(Tbuild& b, int type)
{
    Tfieldvalues values(tdf_lastbits);
    // Each of the seven values defaults to its ROM timing when its row is empty. The pause row
    // follows "last bits".
    values[tdf_pilot] = int64_t(b.number(tdf_pilot, rompilotpulse));
    values[tdf_sync1] = int64_t(b.number(tdf_sync1, romsync1pulse));
    values[tdf_sync2] = int64_t(b.number(tdf_sync2, romsync2pulse));
    values[tdf_zero] = int64_t(b.number(tdf_zero, romzeropulse));
    values[tdf_one] = int64_t(b.number(tdf_one, romonepulse));
    values[tdf_pilotpulses] = int64_t(b.number(tdf_pilotpulses, romheaderpilots));
    values[tdf_lastbits] = int64_t(b.number(tdf_lastbits, fullbyte));
    b.file.addinfoblockpause(type, values, b.number(rowafter(tdf_lastbits), 1000), false);
    return true;
}

// The blocks that carry the memory editor's bytes: the length row must agree.
bool adddata(Tbuild& b, int type, const Ttemplatevalues& values, int32_t pause)
{
    // The data length row must agree with the memory editor's bytes. The size must also fit the
    // int32 length passed below. Either failure returns false without a message here.
    if (!b.lengthmatches(datalengthrow) || b.bytes().size() > size_t(INT32_MAX))
        return false;
    const std::string& bytes = b.bytes();
    // Empty bytes are passed as an empty Tblockdata rather than built from an empty string.
    b.file.addblockparams(type, values, bytes.empty() ? Tblockdata() : Tblockdata(bytes), int32_t(bytes.size()),
                          pause, false);
    return true;
}

bool composedirectrecording(Tbuild& b, int type)
{
    // Sample time and last bits both default to 0 here. The pause is in the row after "last bits".
    return adddata(b, type,
                   {int64_t(b.number(datafieldrow(drf_sample), 0)), int64_t(b.number(datafieldrow(drf_lastbits), 0))},
                   b.number(rowafter(datafieldrow(drf_lastbits)), 0));
}

bool composec64rom(Tbuild& b, int type)
{
    // The defaults of the numbers in field order, the XOR bit's place unused.
    constexpr int32_t defaults[] = {616, 0, 1176, 896, 616, 896, 896, 616, 0, 1176, 896, 1176, 616, 616, 0, 8};
    // Keeps the array in step with the field enumeration: adding a field without a default fails
    // to compile.
    static_assert(std::size(defaults) == c64f_lastbits);
    Tfieldvalues values(c64f_endianess);
    for (int field = c64f_pilotpulses; field <= c64f_lastbits; ++field) {
        // The XOR bit is stored as text. A blank row becomes "none", anything else is kept
        // trimmed.
        if (field == c64f_xorbit) {
            const std::string xorbit = trim(b.text(datafieldrow(c64f_xorbit)));
            values[field] = xorbit.empty() ? std::string("none") : xorbit;
        } else {
            values[field] = int64_t(b.number(datafieldrow(field), defaults[field - 1]));
        }
    }
    // Endianness defaults to 1, the second bit-order name.
    values[c64f_endianess] = bitordername(b.number(datafieldrow(c64f_endianess), 1));
    // The pause row follows the endianness row, the last one in the template.
    return adddata(b, type, values, b.number(rowafter(datafieldrow(c64f_endianess)), 0));
}

bool composec64turbo(Tbuild& b, int type)
{
    // A BYTE row, but two bits of the block count the additional bits.
    if (!b.fitsfield(datafieldrow(c64t_additionalbits), 0, 3))
        return false;
    Tfieldvalues values(c64t_trailingbyte);
    for (int field : {c64t_zero, c64t_one, c64t_additionalbits, c64t_bitsvalue, c64t_leadincount, c64t_leadinbyte,
                      c64t_trailingcount, c64t_trailingbyte})
        values[field] = int64_t(b.number(datafieldrow(field), 0));
    values[c64t_bitsplaying] = nameof(tzxbytepositionnames, 2, b.number(datafieldrow(c64t_bitsplaying), 0));
    values[c64t_lastbits] = int64_t(b.number(datafieldrow(c64t_lastbits), fullbyte));
    values[c64t_endianess] = bitordername(b.number(datafieldrow(c64t_endianess), 1));
    // The pause row follows the trailing byte row, the last before it in the template.
    return adddata(b, type, values, b.number(rowafter(datafieldrow(c64t_trailingbyte)), 0));
}

// The bytes are CSW run-length pulses, stored as typed; packing them checks
// them and counts the pulses.
bool composecswrecording(Tbuild& b, int type)
{
    const std::string& bytes = b.bytes();
    // The length row must agree with the bytes, and an empty or oversized recording is refused
    // with a message.
    if (!b.lengthmatches(datalengthrow) || bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        showmessage("Empty CSW datablock is not allowed!", mk_warning);
        return false;
    }
    int compression = 0;
    int64_t pulses = 0;
    std::string packed;
    // Packing validates the bytes and returns the pulse count in pulses. Anything other than
    // csw_ok aborts.
    const int code = packcswdata(bytes, compression, pulses, packed);
    if (code != csw_ok) {
        // Only codes that index cswresultmessages get a message, so an unexpected code fails
        // silently.
        if (code >= 0 && code < int(std::size(cswresultmessages)))
            showmessage(std::string(cswresultmessages[code]), mk_warning);
        return false;
    }
    constexpr int raterow = readfieldrow(csf_rate);
    // The unpacked bytes are what the block keeps. From the packing only the pulse count is
    // stored, beside the sampling rate.
    b.file.addblockparams(type, Tfieldvalues(csf_pulses, {{csf_rate, b.number64(raterow, 0)}, {csf_pulses, pulses}}),
                          bytes, int32_t(bytes.size()),
                          b.number(rowafter(raterow), -1), false);
    return true;
}

bool composepzxdata(Tbuild& b, int type)
{
    const std::string zero = b.text(datafieldrow(pdd_zero)), one = b.text(datafieldrow(pdd_one));
    // Each bit needs a non-blank pulse list, and both texts are stored untrimmed.
    if (trim(zero).empty() || trim(one).empty()) {
        showmessage("At least one pulse needed for bit 0 and bit 1!", mk_warning);
        return false;
    }
    // Values in field order: last bits (default fullbyte), extra pulses, bit-0 pulses, bit-1
    // pulses, and initial level (default 1). The pause is -1.
    return adddata(b, type,
                   {int64_t(b.number(datafieldrow(pdd_lastbits), fullbyte)),
                    int64_t(b.number(datafieldrow(pdd_extrapulses), 0)), zero, one,
                    signallevelname(b.number(datafieldrow(pdd_level), 1))},
                   -1);
}

bool composesymbollist(Tbuild& b, int type)
{
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i) {
        // Rows are addressed by their offset from the symbol number field within each group.
        const int32_t polarity = b.number(grouprow(i, symbolrows, syf_polarity - syf_number), -1);
        // Four polarities are named (0 to 3). Any other value, or a missing row, stops with false.
        if (polarity < 0 || polarity > 3)
            return false;
        b.file.addinfoblock(type,
                            Tfieldvalues(syf_pulses,
                                         {{syf_number, int64_t(i)},
                                          {syf_polarity, std::string(tzxpolaritynames[polarity])},
                                          {syf_pulses, b.text(grouprow(i, symbolrows, syf_pulses - syf_number))}}),
                            i > 0);
    }
    return true;
}

// One block of joined records: the pilot/sync head (243), its symbols (244)
// and stream (245), the data head (246), its symbols (247) and the stream of
// the memory editor's bytes (248). The heads are appended after their
// symbols were read, which tells their largest pulse count.

bool composegeneralizeddata(Tbuild& b, int)
{
    // One pause serves both heads.
    const int32_t pause = b.number(gdr_pause, 0);
    const std::string stream = trim(b.text(gdr_pilotstream));
    // The number of comma-separated entries in the pilot/sync stream. A blank stream has none and
    // skips the pilot part.
    const int entries = stream.empty() ? 0 : getfieldcount(stream, ',');
    int64_t total = 0;
    {
        std::string values;
        // Reads the number from the "{N total symbols}" text. The template's default "{0 total
        // symbols}" gives 0, which means "use all the bytes".
        if (parsetemplate("{%d total symbols}", trim(b.text(gdr_datastream)), values))
            total = texttointeger(values, 0);
    }
    bool pilotpart = false, datapart = false;
    if (entries > 0) {
        TSpectrumFile symbols;
        int largest = 0, count = 0;
        // The symbols go into a scratch file first so that their count and largest pulse count are
        // known before the head is written.
        addsymbolblocks(tzxpilotsyncsymbols, symbols, largest, count, b.text(gdr_pilotsymbols));
        if (count == 0) {
            showmessage("At least 1 pilot/sync symbol needed!", mk_warning);
        } else {
            // The pilot head starts the block, so it is not joined. Its symbols and stream follow
            // joined to it.
            b.file.addinfoblockpause(
                tzxgeneralizedsync,
                Tfieldvalues(gsf_maxpulses, {{gsf_symbols, int64_t(entries)}, {gsf_maxpulses, int64_t(largest)}}),
                pause, false);
            for (int i = 0; i < symbols.getblockcount(); ++i)
                symbols.copyblock(b.file, i, false, true);
            b.file.addinfoblock(tzxpilotsyncdatastream, {b.text(gdr_pilotstream)}, true);
            pilotpart = true;
        }
    }
    const std::string& bytes = b.bytes();
    // Empty bytes skip the data part without a message. The size cap keeps the bytes' bit count,
    // size times 8, within INT32_MAX.
    if (!bytes.empty() && bytes.size() <= size_t(INT32_MAX / 8)) {
        TSpectrumFile symbols;
        int largest = 0, count = 0;
        addsymbolblocks(tzxdatasymbols, symbols, largest, count, b.text(gdr_datasymbols));
        // The bits each symbol needs: 2 symbols give 1 bit, 4 give 2, 5 give 3.
        const int bits = bitspersymbol(count);
        // One symbol alone takes no bit; it is refused below, not divided by.
        int64_t symbolcount = int64_t(bytes.size()) * 8 / std::max(bits, 1);
        // A total from the stream text shortens the count only when it fits: 300 of those 400 is
        // used, while 500 is ignored.
        if (total > 0 && total <= symbolcount)
            symbolcount = total;
        if (symbolcount == 0) {
            showmessage("Missing data symbols!", mk_warning);
        } else if (count < 2) {
            showmessage("At least 2 data symbols needed!", mk_warning);
        } else {
            // The data head joins the pilot part when one was written, and otherwise starts the
            // block.
            b.file.addinfoblockpause(tzxgeneralizeddata,
                                     Tfieldvalues(gdf_bitspersymbol, {{gdf_symbols, symbolcount},
                                                                      {gdf_maxpulses, int64_t(largest)},
                                                                      {gdf_totalbits, symbolcount * bits},
                                                                      {gdf_bitspersymbol, int64_t(bits)}}),
                                     pause, pilotpart);
            for (int i = 0; i < symbols.getblockcount(); ++i)
                symbols.copyblock(b.file, i, false, true);
            // The stream record carries the memory editor's bytes, with -1 as its pause, joined to
            // the data head.
            b.file.addblock(tzxdatastream, bytes, int32_t(bytes.size()), -1, true);
            datapart = true;
        }
    }
    // Either part alone is enough. A pilot part that failed with its message still allows a
    // data-only block.
    if (!pilotpart && !datapart) {
        showmessage("At least a pilot/sync or data definition needed!", mk_warning);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- POKE trainers and custom information

bool composepoketrainerlist(Tbuild& b, int type)
{
    std::string general = b.text(tlr_general);
    const int count = b.number(tlr_count, 0);
    // The general description may be any number of lines of 30 characters, cut to 255.
    // Descriptions are only checked for line width and are not cut here.
    bool ok = checktextlimits(general, -1, 30, false, 255);
    for (int c = 0; c < count; ++c) {
        std::string description = b.text(trainerrow(c, tlr_description));
        if (!checktextlimits(description, -1, 30, false, -1))
            ok = false;
    }
    if (!ok) {
        if (askquestion("You should not use more than 30 characters for each description. "
                        "Create block anyway?") != qa_yes)
            return false;
    }
    // After the question, a zero or negative count refuses the block without a message.
    if (count <= 0)
        return false;
    removelinefeeds(general);
    // The general description starts the block. Each trainer's title record and its POKEs follow,
    // all joined.
    b.file.addinfoblock(type, {general}, false);
    for (int c = 0; c < count; ++c) {
        b.file.addinfoblock(tzxtrainerblock,
                            Tfieldvalues(trf_title, {{trf_number, int64_t(c)},
                                                     {trf_title, tzxtext(b.text(trainerrow(c, tlr_description)))}}),
                            true);
        addpokeblocks(b.file, b.text(trainerrow(c, tlr_pokes)));
    }
    return true;
}

bool composepokes(Tbuild& b, int type)
{
    // A blank value, page or old value is written as "?", and any other text is kept as typed,
    // blanks included.
    const auto orunknown = [](std::string text) { return trim(text).empty() ? std::string("?") : text; };
    const int count = b.number(countrow, 0);
    for (int i = 0; i < count; ++i)
        b.file.addinfoblock(type,
                            Tfieldvalues(pkf_old,
                                         {{pkf_address, int64_t(b.number(grouprow(i, pokerows, pkf_address), 0))},
                                          {pkf_value, orunknown(b.text(grouprow(i, pokerows, pkf_value)))},
                                          {pkf_page, orunknown(b.text(grouprow(i, pokerows, pkf_page)))},
                                          {pkf_old, orunknown(b.text(grouprow(i, pokerows, pkf_old)))}}),
                            i > 0);
    return true;
}

bool composecustominfo(Tbuild& b, int)
{
    // The length row is read as 64 bits so that values beyond int32 are caught here. An empty row
    // gives -1 and is refused.
    const int64_t length = b.number64(datalengthrow, -1);
    if (length < 0 || length > INT32_MAX)
        return false;
    // The result of the append decides success, and no message is shown here.
    return b.file.appendtzxcustominfoblock(int32_t(length), b.text(datafieldrow(txf_text)), b.bytes());
}

// Maps each block type to its builder. Several types share one: pause and loop start both take a
// single value, the empty blocks share composeempty, and both symbol lists share
// composesymbollist.
constexpr Tbuilderrow rows[] = {
    {tzxpauseblock, composepause},
    {tzxstopblock, composeempty},
    {tzxgroupendblock, composeempty},
    {tzxloopendblock, composeempty},
    {tzxreturnblock, composeempty},
    {tzxstoptape48kblock, composeempty},
    {tzxgroupstartblock, composeshorttext},
    {tzxjumpblock, composejump},
    {tzxloopstartblock, composepause},
    {tzxcallblock, composecall},
    {tzxselectionblock, composeselection},
    {tzxtextblock, composeshorttext},
    {tzxmessageblock, composemessage},
    {tzxarchiveblock, composearchive},
    {tzxhardwareblock, composehardware},
    {tzxemulationblock, composeemulation},
    {commondescription, composedescription},
    {browsepoint, composebrowsepoint},
    {cswsetsignallevel, composesignallevel},
    {pzxpauseblock, composepzxpause},
    {tzxpuretone, composepuretone},
    {tzxpulsesequence, composepulsesequence},
    {tzxgenericpulses, composegenericpulses},
    {tzxpuredata, composepuredata},
    {tzxturbodata, composeturbodata},
    {tzxdirectrecording, composedirectrecording},
    {tzxc64block, composec64rom},
    {tzxc64turboblock, composec64turbo},
    {cswrecordingblock, composecswrecording},
    {pzxdatablock, composepzxdata},
    {tzxpilotsyncsymbols, composesymbollist},
    {tzxdatasymbols, composesymbollist},
    {tzxgeneralizeddatablock, composegeneralizeddata},
    {tzxpoketrainerlist, composepoketrainerlist},
    {tzxpokeblock, composepokes},
    {tzxcustominfoblock, composecustominfo},
};

}  // namespace

// Hands the table to the caller as a pointer and count.
Tbuildergroup signalbuilders() { return {rows, std::size(rows)}; }

// Removes line feeds, then keeps at most 255 characters: a 300-character text keeps its first 255.
std::string tzxtext(std::string text)
{
    removelinefeeds(text);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

// Finds the smallest bits with 2^bits >= count. For count 1 it returns 0, for 2 it returns 1, for
// 3 or 4 it returns 2, and for 0 it returns 0. The 64-bit shift keeps the loop from overflowing
// for large counts.
int bitspersymbol(int count)
{
    int bits = 0;
    while ((int64_t(1) << bits) < count)
        ++bits;
    return bits;
}

bool checktextlimits(std::string& text, int maxlines, int maxlinechars, bool ask, int maxlength)
{
    // Lines are counted on the full text, before the cut below, so the cut never changes the
    // verdict.
    const TStringList lines = crlines(text);
    // A negative maxlines or maxlinechars disables that check. Widths are only checked when the
    // line count passed.
    bool ok = maxlines < 0 || int(lines.size()) <= maxlines;
    if (ok && maxlinechars >= 0)
        for (const std::string& line : lines)
            if (int(line.size()) > maxlinechars)
                ok = false;
    // The cut to maxlength happens whether or not the limits passed, and before any question.
    if (maxlength >= 0 && int64_t(text.size()) > maxlength)
        text.resize(size_t(maxlength));
    // Without ask a failure just returns false. With ask the user's answer replaces the verdict.
    if (ask && !ok) {
        std::string question = "You should not use";
        if (maxlinechars >= 0)
            question += " more than " + std::to_string(maxlinechars) + " characters";
        // With 30 characters and 1 line, the question reads "You should not use more than 30
        // characters per line and more than 1 lines. Create block anyway?".
        if (maxlinechars >= 0 && maxlines >= 0)
            question += " per line and";
        if (maxlines >= 0)
            question += " more than " + std::to_string(maxlines) + " lines";
        question += ". Create block anyway?";
        ok = askquestion(question) == qa_yes;
    }
    return ok;
}
