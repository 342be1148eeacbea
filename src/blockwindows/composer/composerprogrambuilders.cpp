// The composer's builders for blocks it generates whole: the BASIC loaders
// for tape, machine code wrapped in a BASIC program (one REM line, or DATA
// lines written as text and tokenised), the ULAplus palette, tiles and
// character maps, the TZX 1.1 blocks that carry a whole file (picture,
// screen, snapshot, Drovan document, instructions), the meta block, the
// image-format description and the disk-format blocks that open a disk image.
#include "blockwindows/composer/composerbuild.h"

#include "common/messages.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/loadergenerators.h"

#include <iterator>

namespace {

// The ceiling for both the typed data length and the tokenised program in the BASIC-line builders:
// 49152 bytes, which the messages give as 1..49152 and as 48k.
constexpr int32_t maxcodelength = 49152;

// Tape names are taken from a row's text with the surrounding blanks trimmed.
std::string identname(const Tbuild& b, int row) { return trim(b.text(row)); }

// Adds the editor's bytes as one block with the given values. The length travels as an int32_t, so
// anything over INT32_MAX is refused before the cast. No bytes give an empty Tblockdata rather
// than one built from an empty string.
bool addbytes(Tbuild& b, int type, const Ttemplatevalues& values)
{
    const std::string& bytes = b.bytes();
    if (bytes.size() > size_t(INT32_MAX))
        return false;
    b.file.addblockparams(type, values, bytes.empty() ? Tblockdata() : Tblockdata(bytes), int32_t(bytes.size()), -1,
                          false);
    return true;
}

// ---------------------------------------------------------------- loaders

// The rows of the loaders' templates: the loading colour, then the names of
// the programs (and the screen) in the order they load.
enum Tloaderrow : int { ldr_colour = 1, ldr_loadername, ldr_programname };
// The screen loaders put the screen's name between the loader's name and the program's name, the
// order in which they load.
enum Tscreenloaderrow : int { slr_colour = 1, slr_loadername, slr_screenname, slr_programname };
enum Tbetabasicloaderrow : int { blr_version = 1, blr_programname };

// The colour and the two names go straight to the loader generator, whose result becomes the
// builder's result.
bool composestandardloader(Tbuild& b, int)
{
    return addstandardloader(b.file, b.number(ldr_colour, 0), identname(b, ldr_loadername),
                             identname(b, ldr_programname));
}
bool composestandardscreenloader(Tbuild& b, int)
{
    return addstandardscreenloader(b.file, b.number(slr_colour, 0), identname(b, slr_loadername),
                                   identname(b, slr_screenname), identname(b, slr_programname));
}
// The turbo loaders read the same row layout as the standard ones: Tloaderrow without a screen,
// Tscreenloaderrow with one.
bool composeturboloader(Tbuild& b, int)
{
    return addturboloader(b.file, b.number(ldr_colour, 0), identname(b, ldr_loadername),
                          identname(b, ldr_programname));
}
bool composeturboscreenloader(Tbuild& b, int)
{
    return addturboscreenloader(b.file, b.number(slr_colour, 0), identname(b, slr_loadername),
                                identname(b, slr_screenname), identname(b, slr_programname));
}

// The interpreter versions 0..4 of the grid and the loader variants they ask for.
constexpr Tbetabasicvariant gridbetabasicvariants[] = {bbv_30, bbv_31, bbv_40, bbv_40dtape, bbv_40ddisk};

bool composebetabasicloader(Tbuild& b, int)
{
    // The -1 passed to number fails the range check below whenever it comes back.
    const int32_t version = b.number(blr_version, -1);
    // Only the grid's versions 0..4 are accepted, each naming one variant. For example, 3 picks
    // bbv_40dtape and 5 is refused.
    if (version < 0 || version >= int(std::size(gridbetabasicvariants)))
        return false;
    // The interpreter's file is read as the file window reads a file.
    TLoadRun run(b.progress);
    return addbetabasicloader(b.file, gridbetabasicvariants[version], identname(b, blr_programname), &b.progress);
}

// ---------------------------------------------------------------- code in BASIC lines

// The rows of the two templates behind the data length.
enum Tremlinerow : int { rlr_line = datalengthrow + 1, rlr_header, rlr_name };
enum Tdatalinesrow : int { dlr_output = datalengthrow + 1, dlr_start, dlr_step, dlr_perline, dlr_header, dlr_name };

// Both the length typed in the data-length row and the bytes actually held must lie in 1..49152.
// Empty bytes or a length of 0 are refused with the warning.
bool checkcodelength(const Tbuild& b)
{
    const int32_t length = b.number(datalengthrow, 0);
    const size_t size = b.bytes().size();
    if (length < 1 || length > maxcodelength || size < 1 || size > size_t(maxcodelength)) {
        showmessage("Datablock length must be in range 1..49152!", mk_warning);
        return false;
    }
    return true;
}

// The program, with its tape header when one is wanted; no data block when
// the header is refused.
bool addprogram(Tbuild& b, int headerrow, int namerow, const std::string& program)
{
    // A tape header is written only when the header row holds 1. Its program length is the
    // program's size and it has no variables. If the header is refused, the function returns
    // before any data block is added.
    if (b.number(headerrow, 0) == 1 &&
        !appendtapeheader(
            b.file, hk_program,
            {.name = identname(b, namerow), .programlength = int32_t(program.size()), .variableslength = 0}, -1))
        return false;
    return b.file.addblockfromstring(programblock, int32_t(program.size()), program, -1, false);
}

bool composeremline(Tbuild& b, int)
{
    if (!checkcodelength(b))
        return false;
    // Each byte of code follows the REM token directly, and the ENTER closes the line.
    const std::string linebytes = char(0xEA) + b.bytes() + char(lineend);  // REM, the code, ENTER
    // The row's line number is clamped into 0..maxbasiclinenumber, so out-of-range input is
    // silently moved to the nearer end.
    const int32_t line = std::clamp(b.number(rlr_line, 0), 0, maxbasiclinenumber);
    const size_t size = linebytes.size();
    std::string program;
    program += char(line >> 8);
    program += char(line & 0xFF);
    // Two bytes always hold the length, because checkcodelength caps the code at 49152, so
    // linebytes is at most 49154.
    program += char(size & 0xFF);
    program += char((size >> 8) & 0xFF);
    program += linebytes;
    return addprogram(b, rlr_header, rlr_name, program);
}

// How the DATA lines write a byte.
enum Tdataoutput : int {
    do_numbers = 0,     // 1,2,3
    do_valnumbers = 1,  // VAL"1",VAL"2"
    do_smallest = 2,    // PI-PI, SGN PI, INT PI for 0, 1, 3; VAL"n" else
    do_hexstring = 3,   // "010203"
};

// Writes one DATA line's bytes as text.
std::string databytes(std::string_view bytes, int output)
{
    static constexpr char hexdigits[] = "0123456789ABCDEF";
    std::string text;
    // In hex-string mode each byte becomes two upper-case hex digits inside one pair of quotes,
    // with no commas. For example, 0x01 0xAB gives "01AB".
    if (output == do_hexstring) {
        text.push_back('"');
        for (char c : bytes) {
            text.push_back(hexdigits[uint8_t(c) >> 4]);
            text.push_back(hexdigits[uint8_t(c) & 15]);
        }
        text.push_back('"');
        return text;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int value = uint8_t(bytes[i]);
        if (i > 0)
            text.push_back(',');
        // In the other modes the items are separated by commas, and do_valnumbers falls through to
        // the VAL form. For example, the bytes 0, 2, 3 in do_smallest give PI-PI,VAL"2",INT PI.
        if (output == do_numbers)
            text += std::to_string(value);
        else if (output == do_smallest && value == 0)
            text += "PI-PI";
        else if (output == do_smallest && value == 1)
            text += "SGN PI";
        else if (output == do_smallest && value == 3)
            text += "INT PI";
        else
            text += "VAL\"" + std::to_string(value) + "\"";
    }
    return text;
}

bool composedatalines(Tbuild& b, int)
{
    if (!checkcodelength(b))
        return false;
    const int32_t start = b.number(dlr_start, 0), step = b.number(dlr_step, 0), perline = b.number(dlr_perline, 0);
    if (step <= 0) {
        showmessage("Step value must be greater than 0!", mk_warning);
        return false;
    }
    // A count of 0 bytes a line would divide by zero.
    if (perline <= 0) {
        showmessage("Bytes per line must be greater than 0!", mk_warning);
        return false;
    }
    const std::string& bytes = b.bytes();
    // This is a ceiling division. For example, 100 bytes at 16 a line need 7 lines.
    const int64_t lines = (int64_t(bytes.size()) + perline - 1) / perline;
    // This is the last line's number, worked in 64 bits. With start 10 and step 10, 7 lines end at
    // 70. Any result above maxbasiclinenumber is refused before tokenising.
    if ((lines - 1) * step + start > maxbasiclinenumber) {
        showmessage("End line number exceeds 9999!", mk_warning);
        return false;
    }
    // Output modes outside 0..3 are clamped onto the nearest one.
    const int output = std::clamp(b.number(dlr_output, 0), 0, 3);
    TStringList text;
    for (int64_t k = 0; k < lines; ++k) {
        // The offset k*perline never passes the end, so substr does not throw. The last part is
        // shortened to what is left: 4 bytes at offset 96 in the example above.
        const std::string_view part = std::string_view(bytes).substr(size_t(k * perline), size_t(perline));
        text.push_back(std::to_string(start + k * step) + " DATA " + databytes(part, output));
    }
    std::string program;
    if (!tokenisebasictostring(text, program, dl_basic48))
        return false;
    // The text forms can expand each byte to several characters and tokens, so the finished
    // program is checked against the 48k limit again.
    if (program.size() > size_t(maxcodelength)) {
        showmessage("Basic program must be smaller than 48k!", mk_warning);
        return false;
    }
    return addprogram(b, dlr_header, dlr_name, program);
}

// ---------------------------------------------------------------- graphics and palette

bool composepalette(Tbuild& b, int type)
{
    // A palette needs both the typed length and the bytes held to be exactly 64.
    if (b.number(datalengthrow, 0) != 64 || b.bytes().size() != 64) {
        showmessage("Palette data must have 64 bytes!", mk_warning);
        return false;
    }
    return addbytes(b, type, {});
}

bool composectile(Tbuild& b, int type)
{
    // Tiles are checked only by the bytes held, not by the data-length row.
    if (b.bytes().size() != 64) {
        showmessage("Bifrost*ColorTiles must have 64 bytes!", mk_warning);
        return false;
    }
    return addbytes(b, type, {});
}

bool composebtile(Tbuild& b, int type)
{
    if (b.bytes().size() != 48) {
        showmessage("NIRVANA tiles must have 48 bytes!", mk_warning);
        return false;
    }
    return addbytes(b, type, {});
}

bool composecharmap(Tbuild& b, int type)
{
    // The expected size is columns times rows times 8 bytes, or 9 for the coloured map. For
    // example, a coloured 32 by 24 map needs 6912 bytes. A mismatch returns false with no message.
    const int64_t x = b.number(datafieldrow(cmf_columns), 1), y = b.number(datafieldrow(cmf_rows), 1);
    const int64_t size = type == colouredcharmap ? 9 : 8;
    if (x * y * size != int64_t(b.bytes().size()))
        return false;
    return addbytes(b, type,
                    Tfieldvalues(cmf_rows, {{cmf_id, b.text(datafieldrow(cmf_id))}, {cmf_columns, x}, {cmf_rows, y}}));
}

bool composeimageformat(Tbuild& b, int type)
{
    // The image-format description carries only the two sizes, written as an info block without
    // bytes. Zero or negative sizes are refused.
    const int32_t x = b.number(iff_width, 256), y = b.number(iff_height, 192);
    if (x <= 0 || y <= 0) {
        showmessage("X and Y pixel size must be >0!", mk_warning);
        return false;
    }
    b.file.addinfoblock(type, Tfieldvalues(iff_height, {{iff_width, int64_t(x)}, {iff_height, int64_t(y)}}), false);
    return true;
}

// ---------------------------------------------------------------- blocks that carry a whole file

bool composepicture(Tbuild& b, int)
{
    // A negative length, including the -1 passed to number64, or one beyond int32_t is treated as
    // a missing file.
    const int64_t length = b.number64(datalengthrow, -1);
    if (length < 0 || length > INT32_MAX) {
        showmessage("Missing picture file content!", mk_error);
        return false;
    }
    return b.file.appendtzxpictureblock(int32_t(length), b.text(readrow), b.text(readfieldrow(pcf_description)),
                                        b.bytes());
}

bool composeseparatescreen(Tbuild& b, int type)
{
    const std::string description = tzxtext(b.text(datafieldrow(sbf_description)));
    // Both the data-length row and the bytes held must agree, at exactly 6912 bytes.
    if (!b.lengthmatches(datalengthrow) || b.bytes().size() != 6912) {
        showmessage("Block length must be 6912 bytes!", mk_warning);
        return false;
    }
    return addbytes(b, type,
                    Tfieldvalues(sbf_border, {{sbf_description, description},
                                              {sbf_border, int64_t(b.number(datafieldrow(sbf_border), 0))}}));
}

// The extension of the name part of a file name, upper-cased, with its dot.
std::string upperextension(std::string_view name)
{
    // The folder part is dropped first, with either kind of slash, so a dot in a folder name is
    // not taken. For example, games/v1.2/jet.sna gives .SNA, while readme gives an empty string.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : uppercase(name.substr(dot));
}

bool composesnapshot(Tbuild& b, int type)
{
    const std::string file = trim(b.text(readrow));
    const std::string extension = upperextension(file);
    // The check compares the upper-cased extension, so .sna and .Z80 are both accepted.
    if (!b.lengthmatches(datalengthrow) || file.empty() || (extension != ".Z80" && extension != ".SNA")) {
        showmessage("Missing *.Z80 or *.SNA snapshot file!", mk_warning);
        return false;
    }
    // The block's value is the extension without its dot, for example Z80.
    return addbytes(b, type, {extension.substr(1)});
}

bool composedrovan(Tbuild& b, int type)
{
    const std::string description = tzxtext(b.text(readfieldrow(txf_text)));
    // A Drovan block needs a file named in the READ row and a length that matches.
    if (!b.lengthmatches(datalengthrow) || trim(b.text(readrow)).empty()) {
        showmessage("Missing *.DVO file content!", mk_warning);
        return false;
    }
    return addbytes(b, type, {description});
}

bool composeinstructions(Tbuild& b, int type)
{
    if (!b.lengthmatches(datalengthrow))
        return false;
    std::string text = b.bytes();
    // checktextlimits may refuse the text, and then no block is added. Line feeds are removed only
    // after it passes, and the block's length is taken from the text as it is left.
    if (!checktextlimits(text, -1, 80, true, -1))
        return false;
    removelinefeeds(text);
    b.file.addblock(type, text.empty() ? Tblockdata() : Tblockdata(text), int32_t(text.size()), -1, false);
    return true;
}

bool composemetablock(Tbuild& b, int type)
{
    // A meta block needs at least one byte and a matching length. Its value is the text of the
    // READ row's field.
    if (!b.lengthmatches(datalengthrow) || b.bytes().empty()) {
        showmessage("Empty VRM datablock is not allowed!", mk_warning);
        return false;
    }
    return addbytes(b, type, {b.text(readfieldrow(txf_text))});
}

// ---------------------------------------------------------------- disk formats

// The DSK formats' first row: the image file's layout (1 standard, 2
// extended), before the fixed geometry rows.
constexpr int dskimageformatrow = 1;

// Returns the 1-based position of type in types, or 0 when it is absent. For example,
// dskformat_720k_plus3 in the DSK list gives 2.
int formatvariant(int type, std::initializer_list<int> types)
{
    int variant = 1;
    for (int t : types) {
        if (t == type)
            return variant;
        ++variant;
    }
    return 0;
}

bool composedskformat(Tbuild& b, int type)
{
    // Row 1 selects 1 for the standard image file or 2 for the extended one, and the append call
    // takes it counted from 0.
    const int32_t imageformat = b.number(dskimageformatrow, 1);
    if (imageformat != 1 && imageformat != 2) {
        showmessage("Please select an image format!", mk_warning);
        return false;
    }
    return b.file.appenddskformat(
        formatvariant(type, {dskformat_180k_plus3, dskformat_720k_plus3, dskformat_180k_CPCdata,
                             dskformat_180k_CPCsystem}),
        imageformat - 1);
}

bool composetrdformat(Tbuild& b, int type)
{
    return b.file.appendtrdformat(formatvariant(
        type, {trdformat_ds80tracks, trdformat_ds40tracks, trdformat_ss80tracks, trdformat_ss40tracks}));
}

bool composemgtformat(Tbuild& b, int type)
{
    return b.file.appendmgtformat(formatvariant(type, {mgtformat, imgformat}));
}

// Maps each block type to its builder. Types sharing a builder are told apart inside it by the
// type argument, as with the coloured and transparent character maps.
constexpr Tbuilderrow rows[] = {
    {standardloader, composestandardloader},
    {standardscreenloader, composestandardscreenloader},
    {turboloader, composeturboloader},
    {turboscreenloader, composeturboscreenloader},
    {betabasicloader, composebetabasicloader},
    {remlinecode, composeremline},
    {datalinecode, composedatalines},
    {ulapluspalette, composepalette},
    {ctileblock, composectile},
    {btileblock, composebtile},
    {colouredcharmap, composecharmap},
    {transparentcharmap, composecharmap},
    {imageformatdescription, composeimageformat},
    {tzxpictureblock, composepicture},
    {tzxseparatescreensblock, composeseparatescreen},
    {tzxsnapshotblock, composesnapshot},
    {tzxdrovanblock, composedrovan},
    {tzxasciiblock, composeinstructions},
    {metablock, composemetablock},
    {dskformat_180k_plus3, composedskformat},
    {dskformat_720k_plus3, composedskformat},
    {dskformat_180k_CPCdata, composedskformat},
    {dskformat_180k_CPCsystem, composedskformat},
    {trdformat_ds80tracks, composetrdformat},
    {trdformat_ds40tracks, composetrdformat},
    {trdformat_ss80tracks, composetrdformat},
    {trdformat_ss40tracks, composetrdformat},
    {mgtformat, composemgtformat},
    {imgformat, composemgtformat},
};

}  // namespace

// The group hands out the table's start and its entry count.
Tbuildergroup programbuilders() { return {rows, std::size(rows)}; }
