// The field lists of the named block kinds, one list per template shape, and
// the table that gives each kind its list.
#include "model/blockfields.h"

#include <algorithm>
#include <array>

namespace {

// These single-letter aliases keep the field rows short. A field's kind follows the conversion
// that prints its value in the block's description template: %s gives t, %d gives d and %x gives
// x. For example, out7ffdinfo's "%2.2x" value is x.
constexpr Tfieldkind t = fk_text, d = fk_decimal, x = fk_hex;

// A shape's fields in the order of its enum; the static_asserts hold the
// last enum value to the list's length.
constexpr Tblockfield programheaderfields[] = {
    {"name", t}, {"program", d}, {"variables", d}, {"attributes", t}, {"address", d}};
// A prefix of this list serves several formats. Tape, mdr and trd program headers take 3 fields
// (name, program, variables), matching "PROGR \"%s\"" plus Prog and Vars. dsk adds attributes for
// 4, and the mgt header takes all 5, adding the memory address, as rows 1, 133 and 257 of the
// description table show.
static_assert(std::size(programheaderfields) == phf_address);
constexpr Tblockfield programlineheaderfields[] = {
    {"name", t}, {"line", d}, {"program", d}, {"variables", d}, {"attributes", t}, {"address", d}};
// line sits at index 1 because the template prints it in the name part, "PROGR \"%s\" LINE %d",
// before Prog and Vars in the information part.
static_assert(std::size(programlineheaderfields) == plf_address);
constexpr Tblockfield arrayheaderfields[] = {
    {"name", t}, {"variable", t}, {"length", d}, {"attributes", t}, {"address", d}};
// variable is text because the numeric and string array templates print it with %s ahead of Len,
// as in "%s;  Len:%d".
static_assert(std::size(arrayheaderfields) == ahf_address);
constexpr Tblockfield byteheaderfields[] = {
    {"name", t}, {"start", d}, {"length", d}, {"attributes", t}, {"autostart", d}};
// autostart comes last so that mgtbyteheader can take the first 4 fields and
// mgtbyteautostartheader all 5. The matching templates differ only by the trailing "Autostart
// addr:%d".
static_assert(std::size(byteheaderfields) == bhf_autostart);
constexpr Tblockfield screenheaderfields[] = {{"name", t}, {"attributes", t}, {"autostart", d}};
// Tape, mdr and trd screen headers print only the name, so they take 1 field. dsk and plain mgt
// headers add attributes for 2, and mgtscreensautostartheader takes all 3.
static_assert(std::size(screenheaderfields) == shf_autostart);
constexpr Tblockfield customheaderfields[] = {{"name", t},   {"type", d},   {"length", d},
                                        {"param1", d}, {"param2", d}, {"attributes", t}};
// attributes comes last so that tapecustomheader takes the first 5 fields, matching its Type, Len,
// Param1 and Param2 after the name, while dskcustomheader adds Attr and takes all 6.
static_assert(std::size(customheaderfields) == chf_attributes);
constexpr Tblockfield brokenheaderfields[] = {{"name", t},   {"type", d},   {"length", d},     {"param1", d},
                                        {"param2", d}, {"parity", d}, {"attributes", t}};
// parity precedes attributes, matching "Parity:%d;  Attr" in row 140, so tapebrokenheader can stop
// after 6 fields.
static_assert(std::size(brokenheaderfields) == bkf_attributes);
constexpr Tblockfield printheaderfields[] = {{"name", t}};
// Only mdrprintheader uses this list. trdprintheader has its own list because its template adds an
// extent and a length.
static_assert(std::size(printheaderfields) == prf_name);
constexpr Tblockfield namedheaderfields[] = {{"name", t}, {"attributes", t}};
static_assert(std::size(namedheaderfields) == nhf_attributes);
constexpr Tblockfield trdcustomheaderfields[] = {
    {"name", t}, {"type", t}, {"length", d}, {"param1", d}, {"param2", t}};
// type and param2 are text because row 166 prints them with %s, where the other custom header
// shapes print type as %d.
static_assert(std::size(trdcustomheaderfields) == tcf_param2);
constexpr Tblockfield trdprintheaderfields[] = {{"name", t}, {"extent", t}, {"length", d}};
static_assert(std::size(trdprintheaderfields) == tpf_length);
constexpr Tblockfield mgtcustomheaderfields[] = {{"name", t},   {"file type", t}, {"data type", d}, {"length", d},
                                           {"param1", d}, {"param2", d},    {"param3", d},    {"attributes", t}};
static_assert(std::size(mgtcustomheaderfields) == mcf_attributes);
constexpr Tblockfield mgtsizedheaderfields[] = {{"name", t}, {"size", d}, {"attributes", t}};
// size stands for Len in the OPENT and CREAT templates and for Capacity in the DIR template, so
// three mgt kinds share one list.
static_assert(std::size(mgtsizedheaderfields) == msf_attributes);
constexpr Tblockfield mgtsamfilefields[] = {{"name", t}, {"file type", t}, {"length", d}, {"attributes", t}};
static_assert(std::size(mgtsamfilefields) == mff_attributes);

constexpr Tblockfield customblockfields[] = {{"flag", d}};
static_assert(std::size(customblockfields) == cbf_flag);
constexpr Tblockfield brokenblockfields[] = {{"parity", d}};
static_assert(std::size(brokenblockfields) == bbf_parity);
constexpr Tblockfield brokencustomblockfields[] = {{"flag", d}, {"parity", d}};
// flag precedes parity, matching "Flag:%d;  Parity:%d" in row 21.
static_assert(std::size(brokencustomblockfields) == bcf_parity);
constexpr Tblockfield puredatafields[] = {{"0-bit pulse", d}, {"1-bit pulse", d}, {"last bits", d}};
static_assert(std::size(puredatafields) == pdf_lastbits);
constexpr Tblockfield turbodatafields[] = {{"pilot pulse", d}, {"1st sync pulse", d}, {"2nd sync pulse", d},
                                     {"0-bit pulse", d}, {"1-bit pulse", d},    {"pilot pulses", d},
                                     {"last bits", d}};
// pilot pulses comes after the bit pulse lengths because row 66 prints "Pilot tone pulses" there,
// not beside "Pilot pulse length".
static_assert(std::size(turbodatafields) == tdf_lastbits);
constexpr Tblockfield puretonefields[] = {{"pulses", d}, {"pulse length", d}};
static_assert(std::size(puretonefields) == ptf_length);
constexpr Tblockfield pulsefields[] = {{"pulse length", d}};
static_assert(std::size(pulsefields) == plsf_length);
constexpr Tblockfield directrecordingfields[] = {{"sample length", d}, {"last bits", d}};
static_assert(std::size(directrecordingfields) == drf_lastbits);
constexpr Tblockfield c64romfields[] = {
    {"pilot pulses", d},        {"pilot waves", d},         {"1st sync", d},          {"2nd sync", d},
    {"1st 0-bit", d},           {"2nd 0-bit", d},           {"1st 1-bit", d},         {"2nd 1-bit", d},
    {"XOR bit", t},             {"1st finish byte", d},     {"2nd finish byte", d},   {"1st finish data", d},
    {"2nd finish data", d},     {"trailing pulses", d},     {"trailing waves", d},    {"last bits", d},
    {"endianess", t}};
// 17 fields, one for each conversion in row 40. XOR bit and endianess are text because that row
// prints them with %s.
static_assert(std::size(c64romfields) == c64f_endianess);
constexpr Tblockfield c64turbofields[] = {{"0-bit pulses", d},  {"1-bit pulses", d},   {"additional bits", d},
                                    {"bits playing", t},  {"bits value", d},     {"lead-in bytes", d},
                                    {"lead-in byte", d},  {"last bits", d},      {"endianess", t},
                                    {"trailing bytes", d}, {"trailing byte", d}};
// 11 fields follow row 41's order; bits playing and endianess are its two %s conversions.
static_assert(std::size(c64turbofields) == c64t_trailingbyte);
constexpr Tblockfield cswrecordingfields[] = {{"sampling rate", d}, {"pulses", d}};
static_assert(std::size(cswrecordingfields) == csf_pulses);
constexpr Tblockfield generalizedsyncfields[] = {{"symbols", d}, {"max pulses", d}};
static_assert(std::size(generalizedsyncfields) == gsf_maxpulses);
constexpr Tblockfield generalizeddatafields[] = {{"symbols", d}, {"max pulses", d}, {"total bits", d}, {"bits per symbol", d}};
static_assert(std::size(generalizeddatafields) == gdf_bitspersymbol);
constexpr Tblockfield symbolfields[] = {{"number", d}, {"polarity", t}, {"pulses", t}};
// number comes from the name part's "#%d"; polarity and pulses are printed with %s in the
// information part. Both pilot/sync and data symbols use this list.
static_assert(std::size(symbolfields) == syf_pulses);
constexpr Tblockfield textfields[] = {{"text", t}};
static_assert(std::size(textfields) == txf_text);
constexpr Tblockfield pzxpausefields[] = {{"delay", d}, {"level", t}};
static_assert(std::size(pzxpausefields) == ppf_level);
constexpr Tblockfield pzxdatafields[] = {
    {"last bits", d}, {"extra pulses", d}, {"0-bit pulses", t}, {"1-bit pulses", t}, {"level", t}};
// The first two fields come from the name part, "(Last bits:%d;  Extra pulse:%d)", and the three
// %s values follow from the information part.
static_assert(std::size(pzxdatafields) == pdd_level);
constexpr Tblockfield warajevotonefields[] = {{"frequency", d}, {"last bits", d}};
static_assert(std::size(warajevotonefields) == wtf_lastbits);

constexpr Tblockfield countfields[] = {{"value", d}};
// Shared by tzxpauseblock's "Delay in ms:%d" and tzxloopstartblock's "Loop %d times", each of
// which has one number.
static_assert(std::size(countfields) == cnf_value);
constexpr Tblockfield jumpfields[] = {{"target", d}};
static_assert(std::size(jumpfields) == jmf_target);
constexpr Tblockfield selectionfields[] = {{"target", d}, {"title", t}};
static_assert(std::size(selectionfields) == slf_title);
constexpr Tblockfield messagefields[] = {{"text", t}, {"time", d}};
static_assert(std::size(messagefields) == msg_time);
constexpr Tblockfield archivefields[] = {{"kind", t}, {"text", t}};
static_assert(std::size(archivefields) == arf_text);
constexpr Tblockfield hardwarefields[] = {{"type", t}, {"id", t}, {"usage", t}};
static_assert(std::size(hardwarefields) == hwf_usage);
constexpr Tblockfield emulationfields[] = {{"name", t}, {"value", t}};
static_assert(std::size(emulationfields) == emf_value);
constexpr Tblockfield trainerfields[] = {{"number", d}, {"title", t}};
static_assert(std::size(trainerfields) == trf_title);
constexpr Tblockfield pokefields[] = {{"address", d}, {"value", t}, {"page", t}, {"old value", t}};
// address and value come from the name part "POKE %d,%s", so value is text. page and old value are
// also printed with %s.
static_assert(std::size(pokefields) == pkf_old);
constexpr Tblockfield picturefields[] = {{"description", t}, {"kind", t}};
static_assert(std::size(picturefields) == pcf_kind);
constexpr Tblockfield screenblockfields[] = {{"description", t}, {"border", d}};
static_assert(std::size(screenblockfields) == sbf_border);
constexpr Tblockfield charmapfields[] = {{"id", t}, {"columns", d}, {"rows", d}};
static_assert(std::size(charmapfields) == cmf_rows);
constexpr Tblockfield imageformatfields[] = {{"width", d}, {"height", d}};
static_assert(std::size(imageformatfields) == iff_height);
constexpr Tblockfield textswitchfields[] = {{"name", t}, {"value", t}};
static_assert(std::size(textswitchfields) == swf_value);
constexpr Tblockfield numberswitchfields[] = {{"name", t}, {"value", d}};
// This list shares swf_value with textswitchfields, so both lists must keep the same length. They
// differ only in the value's kind, because semswitch's template prints its value with %d where the
// other switches use %s.
static_assert(std::size(numberswitchfields) == swf_value);
constexpr Tblockfield hexvaluefields[] = {{"value", x}};
static_assert(std::size(hexvaluefields) == hxf_value);

// Returns the first count entries of a list, for formats whose template carries only a prefix of a
// shared shape. count must not exceed N, since the span is built from count as given.
template <size_t N>
constexpr std::span<const Tblockfield> first(const Tblockfield (&list)[N], size_t count)
{
    // The span refers to the constexpr array itself, so it lives as long as the program.
    return std::span<const Tblockfield>(list, count);
}
// Takes N from the array type, so the span grows with the list when a field is added.
template <size_t N>
constexpr std::span<const Tblockfield> all(const Tblockfield (&list)[N])
{
    return std::span<const Tblockfield>(list, N);
}

// Maps each block kind that has named fields to its list. Kinds absent here, such as romblock,
// have no field list. Lookup is a linear scan that stops at the first match, so the order of
// entries does not affect results unless a type appears twice, in which case the later entry is
// never found.
constexpr Tblockfieldrow rows[] = {
    {tapeprogramheader, first(programheaderfields, 3)},
    {tapeprogramlineheader, first(programlineheaderfields, 4)},
    {tapenumheader, first(arrayheaderfields, 3)},
    {tapealphaheader, first(arrayheaderfields, 3)},
    {tapebyteheader, first(byteheaderfields, 3)},
    {tapescreensheader, first(screenheaderfields, 1)},
    {mdrprintheader, all(printheaderfields)},
    {tapebrokenheader, first(brokenheaderfields, 6)},
    {tapecustomheader, first(customheaderfields, 5)},
    {mdrprogramheader, first(programheaderfields, 3)},
    {mdrprogramlineheader, first(programlineheaderfields, 4)},
    {mdrnumheader, first(arrayheaderfields, 3)},
    {mdralphaheader, first(arrayheaderfields, 3)},
    {mdrbyteheader, first(byteheaderfields, 3)},
    {mdrscreensheader, first(screenheaderfields, 1)},
    {dskprogramheader, first(programheaderfields, 4)},
    {dskprogramlineheader, first(programlineheaderfields, 5)},
    {dsknumheader, first(arrayheaderfields, 4)},
    {dskalphaheader, first(arrayheaderfields, 4)},
    {dskbyteheader, first(byteheaderfields, 4)},
    {dskscreensheader, first(screenheaderfields, 2)},
    {dskcustomheader, all(customheaderfields)},
    {dskbrokenheader, all(brokenheaderfields)},
    {dskheaderless, all(namedheaderfields)},
    {trdprogramheader, first(programheaderfields, 3)},
    {trdprogramlineheader, first(programlineheaderfields, 4)},
    {trdnumheader, first(arrayheaderfields, 3)},
    {trdalphaheader, first(arrayheaderfields, 3)},
    {trdbyteheader, first(byteheaderfields, 3)},
    {trdscreensheader, first(screenheaderfields, 1)},
    {trdcustomheader, all(trdcustomheaderfields)},
    {trdprintheader, all(trdprintheaderfields)},
    {mgtprogramheader, all(programheaderfields)},
    {mgtprogramlineheader, all(programlineheaderfields)},
    {mgtnumheader, all(arrayheaderfields)},
    {mgtalphaheader, all(arrayheaderfields)},
    {mgtbyteheader, first(byteheaderfields, 4)},
    {mgtbyteautostartheader, all(byteheaderfields)},
    {mgtscreensheader, first(screenheaderfields, 2)},
    {mgtscreensautostartheader, all(screenheaderfields)},
    {mgtcustomheader, all(mgtcustomheaderfields)},
    {mgt48ksnapshotheader, all(namedheaderfields)},
    {mgt128ksnapshotheader, all(namedheaderfields)},
    {mgtopentypeheader, all(mgtsizedheaderfields)},
    {mgtexecuteheader, all(namedheaderfields)},
    {mgtunidossubdir, all(mgtsizedheaderfields)},
    {mgtcreateheader, all(mgtsizedheaderfields)},
    {mgtsamfile, all(mgtsamfilefields)},

    {customblock, all(customblockfields)},
    {brokenblock, all(brokenblockfields)},
    {brokencustomblock, all(brokencustomblockfields)},
    {tzxpuredata, all(puredatafields)},
    {tzxturbodata, all(turbodatafields)},
    {tzxpuretone, all(puretonefields)},
    {tzxpulsesequence, all(pulsefields)},
    {tzxdirectrecording, all(directrecordingfields)},
    {tzxc64block, all(c64romfields)},
    {tzxc64turboblock, all(c64turbofields)},
    {cswrecordingblock, all(cswrecordingfields)},
    {tzxgeneralizedsync, all(generalizedsyncfields)},
    {tzxpilotsyncsymbols, all(symbolfields)},
    {tzxpilotsyncdatastream, all(textfields)},
    {tzxgeneralizeddata, all(generalizeddatafields)},
    {tzxdatasymbols, all(symbolfields)},
    {cswsetsignallevel, all(textfields)},
    {tzxgenericpulses, all(textfields)},
    {pzxpauseblock, all(pzxpausefields)},
    {pzxdatablock, all(pzxdatafields)},
    {warajevotonesampleblock, all(warajevotonefields)},

    {tzxpauseblock, all(countfields)},
    {tzxloopstartblock, all(countfields)},
    {tzxjumpblock, all(jumpfields)},
    {tzxcallblock, all(jumpfields)},
    {tzxselectionblock, all(selectionfields)},
    {tzxgroupstartblock, all(textfields)},
    {tzxtextblock, all(textfields)},
    {tzxmessageblock, all(messagefields)},
    {tzxarchiveblock, all(archivefields)},
    {tzxhardwareblock, all(hardwarefields)},
    {tzxemulationblock, all(emulationfields)},
    {tzxcustominfoblock, all(textfields)},
    {tzxsnapshotblock, all(textfields)},
    {tzxpoketrainerlist, all(textfields)},
    {tzxtrainerblock, all(trainerfields)},
    {tzxpokeblock, all(pokefields)},
    {tzxdrovanblock, all(textfields)},
    {drovandocument, all(textfields)},
    {commondescription, all(textfields)},
    {browsepoint, all(textfields)},
    {metablock, all(textfields)},
    {commonfiletypeinfo, all(textfields)},
    {tzxpictureblock, all(picturefields)},
    {tzxseparatescreensblock, all(screenblockfields)},
    {colouredcharmap, all(charmapfields)},
    {transparentcharmap, all(charmapfields)},
    {imageformatdescription, all(imageformatfields)},
    {z80switch, all(textswitchfields)},
    {snaswitch, all(textswitchfields)},
    {spswitch, all(textswitchfields)},
    {zxswitch, all(textswitchfields)},
    {rawswitch, all(textswitchfields)},
    {szxswitch, all(textswitchfields)},
    {semswitch, all(numberswitchfields)},
    {out7ffdinfo, all(hexvaluefields)},
};

}  // namespace

// Exposes the same rows that blockfieldsof searches, for callers that walk every kind with fields.
const std::span<const Tblockfieldrow> blockfieldtable(rows);

// Returns a pointer into the static rows, or nullptr when the type has no entry. Any int is
// accepted, including negative or out-of-range values, because the scan compares types and never
// indexes by them.
const Tblockfieldrow* blockfieldsof(int type)
{
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [type](const Tblockfieldrow& r) { return r.type == type; });
    // find_if returns the end iterator when no row matches, and that case is turned into nullptr
    // here.
    return row == std::end(rows) ? nullptr : row;
}
