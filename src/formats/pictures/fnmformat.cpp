// Paint-program picture maps (".fnm"): reader, writer, parser and renderer.
#include "formats/pictures/fnmformat.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/pictures/scrformat.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <charconv>

const std::string_view fnmresultmessages[fnmresultcount] = {
    "",
    "Transparent base images are not allowed!",
    "Bad base image content!",
    "Base image: Missing FNP identifier!",
    "Base image: Pixels do not match to attributes!",
    "Base image: Pixel width error!",
    "Base image: Invalid pixel definition(s)!",
    "Base image: Invalid attribute definition(s)!",
    "Base image: Invalid transparent area!",
    "Invalid base image picture size!",
    "Base image: Invalid ULAPlus palette!",
    "Base image: Unsupported screen format!",
    "Base image: File writing error!",
    "Base image: File reading error!",
    "Transparent map elements are not allowed!",
    "Bad map element image content!",
    "Map element: Missing FNP identifier!",
    "Map element: Pixels do not match to attributes!",
    "Map element: Pixel width error!",
    "Map element: Invalid pixel definition(s)!",
    "Map element: Invalid attribute definition(s)!",
    "Map element: Invalid transparent area!",
    "Invalid map element picture size!",
    "Map element: Invalid ULAPlus palette!",
    "Map element: Unsupported screen format!",
    "Map element: File writing error!",
    "Map element: File reading error!",
    "Unknown section!",
    "Only one base picture allowed!",
    "No base FNP picture found!",
    "Missing position list!",
    "Invalid position list!",
    "Missing base picture!",
    "Missing map element!",
    "Map element attributes do not match to base picture!",
    "ULA+ palette does not match to base picture!",
    "Bad map element position!",
    "Internal error!",
};
// The table must hold one message for every code from fnm_ok up to fnm_internalerror, because
// report and the writer table index it directly by code.
static_assert(std::size(fnmresultmessages) == fnm_internalerror + 1);
// Element picture codes are the picture codes plus fnm_elementoffset. With fnp_readerror at 13 and
// the offset at 13, they run 14..26, ending just below fnm_unknownsection. Base picture codes
// 1..13 pass through unchanged, so fnp_transparent and fnm_basetransparent are both 1.
static_assert(int(fnm_elementoffset) + int(fnp_readerror) == int(fnm_unknownsection) - 1);

namespace {

// Shows a message only for codes 1..fnmresultcount-1. fnm_ok and any out-of-range value stay
// silent.
void report(int code, bool showmessages)
{
    if (showmessages && code > fnm_ok && code < fnmresultcount)
        showmessage(std::string(fnmresultmessages[code]), mk_error);
}

// ms_none covers the lines before the first header, which finish ignores. ms_end stops parsing.
// ms_unknown stands for any header not in fnmheaders.
enum Tfnmsection { ms_none, ms_base, ms_positions, ms_element, ms_end, ms_unknown };

struct Tfnmheader {
    std::string_view text;
    Tfnmsection section;
};
// Maps each known header text to its section. sectionof compares against these texts with
// sametext.
constexpr Tfnmheader fnmheaders[] = {
    {fnmbaseheader, ms_base},
    {fnmpositionsheader, ms_positions},
    {fnmelementheader, ms_element},
    {fnmendheader, ms_end},
};

// A header line: at least two characters, "[" first and "]" last.
bool isheader(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

Tfnmsection sectionof(std::string_view header)
{
    // The first matching entry wins. A header matching none of them yields ms_unknown, which
    // parsefnmtext refuses.
    for (const Tfnmheader& h : fnmheaders)
        if (sametext(h.text, header))
            return h.section;
    return ms_unknown;
}

// A picture's lines, trimmed, as the bytes of its picture record.
std::string sectiontext(Tfnplines lines)
{
    // Every line is trimmed and ended with CR LF, so the stored record has uniform line ends
    // whatever the map used. For example, lines "  FNP " and "" become "FNP\r\n\r\n".
    std::string text;
    for (std::string_view line : lines) {
        text += trimview(line);
        text += "\r\n";
    }
    return text;
}

void addpicture(TSpectrumFile& file, Tfnplines lines)
{
    std::string text = sectiontext(lines);
    // The record length is 32-bit, so a longer text is recorded with the length INT32_MAX.
    const int32_t length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    // The name and type given here are what isfnppictureblock looks for, so the writer later
    // recognises this record as a kept picture.
    file.addblockparams(tzxpictureblock,
                        {std::string(fnppicturename), std::string(fnppicturetype)},
                        std::move(text), length, -1, false);
}

bool parseinteger(std::string_view text, int32_t& value)
{
    // Surrounding blanks and one leading "+" are dropped, since from_chars does not accept "+".
    // The whole rest must then be a number that fits: " +12 " gives 12, while "12a", "+" and an
    // out-of-range value all fail.
    text = trimview(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

}  // namespace

bool parsefnmposition(std::string_view text, TPoint& position)
{
    // Splits at the first comma only. In "3,4,5" the y part "4,5" fails because parsing stops at
    // the second comma.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    return parseinteger(text.substr(0, comma), position.x) &&
           parseinteger(text.substr(comma + 1), position.y);
}

bool parsefnmpositions(std::string_view text, TPointArray& positions)
{
    positions.clear();
    size_t i = 0;
    // Each "(" is paired with the next ")". Text between groups is ignored, so "(0,8) x (16,0)"
    // yields two points. A text with no "(" gives true and an empty list, which parsefnmtext later
    // refuses.
    while ((i = text.find('(', i)) != std::string_view::npos) {
        const size_t close = text.find(')', i + 1);
        // An unclosed group fails, and the points read before it stay in positions.
        if (close == std::string_view::npos)
            return false;
        TPoint p;
        if (!parsefnmposition(text.substr(i + 1, close - i - 1), p))
            return false;
        positions.push_back(p);
        i = close + 1;
    }
    return true;
}

std::string fnmpositionstotext(const TPointArray& positions)
{
    std::string text;
    for (const TPoint& p : positions) {
        if (!text.empty())
            text += ',';
        // Writes no blanks, so positions {0,8} and {16,0} become "(0,8),(16,0)", which
        // parsefnmpositions reads back.
        text += '(' + std::to_string(p.x) + ',' + std::to_string(p.y) + ')';
    }
    return text;
}

void placefnmelement(TMonoBitmap& base, std::string& baseattributes, int rowheight,
                     const TMonoBitmap& element, std::string_view elementattributes, int x, int y)
{
    for (int row = 0; row < element.height(); ++row)
        for (int column = 0; column < element.width(); ++column)
            base.setblack(x + column, y + row, element.black(column, row));
    // Without a positive row height only the pixels are copied.
    if (rowheight <= 0)
        return;
    // Both grids are in attribute cells 8 pixels wide and rowheight high. A 256x192 base at row
    // height 8 is 32x24 cells. A 16x16 element at (8,16) covers 2x2 cells, and its first cell
    // lands at base index 2*32+1 = 65.
    const int basecolumns = base.width() / 8;
    const int baserows = base.height() / rowheight;
    const int columns = element.width() / 8;
    const int rows = element.height() / rowheight;
    size_t next = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c, ++next) {
            // Element attributes are taken row by row in cell order, and placing stops as soon as
            // they run out.
            if (next >= elementattributes.size())
                return;
            // The cell position is computed in 64 bits so the sums cannot overflow before the
            // range test.
            const int64_t column = int64_t(x / 8) + c, line = int64_t(y / rowheight) + r;
            // A cell outside the base is skipped, but it still uses up its element attribute,
            // because next advances in the loop step.
            if (column < 0 || line < 0 || column >= basecolumns || line >= baserows)
                continue;
            const size_t at = size_t(line * basecolumns + column);
            if (at < baseattributes.size())
                baseattributes[at] = elementattributes[next];
        }
}

// ---------------------------------------------------------------- parsing

Tfnmresult parsefnmtext(Tfnplines lines, TMonoBitmap& base, std::string& baseattributes,
                 TSpectrumFile* file, bool placing, std::string& palette, int& rowheight)
{
    // All outputs are reset first. The row height stays 8 until a base supplies its own.
    base = TMonoBitmap();
    baseattributes.clear();
    palette.clear();
    rowheight = 8;
    // baseknown is set once a base section parsed. pending means a position list has been read and
    // still awaits its element. placed is the running pixel count checked against
    // fnmmaxplacedpixels.
    bool baseknown = false;
    bool pending = false;
    TPointArray positions;
    int64_t placed = 0;
    Tfnmsection section = ms_none;
    size_t first = 0;  // the current section's first body line

    // Finishes the section of lines first..end-1.
    auto finish = [&](size_t end) -> Tfnmresult {
        // The body holds the lines after the section's header and before the next header.
        const Tfnplines body = lines.subspan(first, end - first);
        switch (section) {
        case ms_base: {
            Tfnpcontent content;
            if (const Tfnpresult code = parsefnptext(body, base, content))
                return Tfnmresult(code);  // the base's codes are the picture's
            // A base must be fully coloured. A picture without attributes (monochrome) or with any
            // "*" margin is refused.
            if (content.monochrome || content.top || content.bottom || content.left ||
                content.right)
                return fnm_basetransparent;
            baseknown = true;
            // The base's attributes, palette and row height become the reference that elements
            // must match and that placing writes into.
            baseattributes = content.attributes;
            palette = content.palette;
            rowheight = content.rowheight;
            // Records are added only when a document is given, which happens when reading. Drawing
            // and the writer's check pass none.
            if (file)
                addpicture(*file, body);
            return fnm_ok;
        }
        case ms_positions: {
            // The list lines are trimmed and joined with no separator, so a list may be split
            // anywhere across lines: "(0," followed by "8),(16,0)" reads as "(0,8),(16,0)".
            std::string joined;
            for (std::string_view line : body)
                joined += trimview(line);
            if (!parsefnmpositions(joined, positions))
                return fnm_badpositions;
            // The next element header requires this flag, and an element section clears it.
            pending = true;
            return fnm_ok;
        }
        case ms_element: {
            TMonoBitmap element;
            Tfnpcontent content;
            if (const Tfnpresult code = parsefnptext(body, element, content))
                return Tfnmresult(int(code) + fnm_elementoffset);
            if (content.monochrome || content.top || content.bottom || content.left ||
                content.right)
                return fnm_elementtransparent;
            // A different row height would put the element's attribute cells out of step with the
            // base's.
            if (content.rowheight != rowheight)
                return fnm_rowheightmismatch;
            // An element may leave out the palette. If it gives one, it must equal the base's
            // bytes exactly.
            if (!content.palette.empty() && content.palette != palette)
                return fnm_palettemismatch;
            // The element header was accepted only with a pending list, so this test in practice
            // catches a list that parsed to no points.
            if (!pending || positions.empty())
                return fnm_nopositions;
            // Every position must sit on the cell grid, be non-negative and keep the element
            // inside the base. With a 256x192 base, row height 8 and a 16x8 element, (240,184)
            // passes, while (248,0) fails because 248+16 > 256. All positions are checked before
            // any is placed.
            for (const TPoint& p : positions)
                if (p.x % 8 != 0 || p.y % rowheight != 0 || p.x < 0 || p.y < 0 ||
                    int64_t(p.x) + element.width() > base.width() ||
                    int64_t(p.y) + element.height() > base.height())
                    return fnm_badposition;
            // The total is checked before each placement. A 64x64 element (4096 pixels) reaches
            // the limit of 67,108,864 at exactly 16384 positions, and the 16385th is refused.
            if (placing) {
                const int64_t area = int64_t(element.width()) * element.height();
                for (const TPoint& p : positions) {
                    placed += area;
                    if (placed > fnmmaxplacedpixels)
                        return fnm_badposition;
                    placefnmelement(base, baseattributes, rowheight, element, content.attributes,
                                    p.x, p.y);
                }
            }
            if (file) {
                // Per element, the document receives its position list, rewritten by
                // fnmpositionstotext, and then its picture record. composefnm expects this order.
                file->addinfoblock(mappositiondata, {fnmpositionstotext(positions)}, false);
                addpicture(*file, body);
            }
            // Clearing the list makes the next element need a position list of its own.
            pending = false;
            positions.clear();
            return fnm_ok;
        }
        default:
            return fnm_ok;
        }
    };

    // One line past the end stands for "[End of file]".
    for (size_t i = 0; i <= lines.size(); ++i) {
        const std::string_view line = i < lines.size() ? trimview(lines[i]) : fnmendheader;
        if (!isheader(line))
            continue;
        // The previous section is finished before the new header is judged, so that section's
        // errors are reported first.
        if (Tfnmresult code = finish(i))
            return code;
        const Tfnmsection next = sectionof(line);
        switch (next) {
        // The section order is enforced here: only one base; a position list needs a base and no
        // unused list before it, so two lists in a row give fnm_missingelement; an element needs a
        // base and a pending list.
        case ms_base:
            if (baseknown)
                return fnm_twobases;
            break;
        case ms_positions:
            if (!baseknown)
                return fnm_missingbase;
            if (pending)
                return fnm_missingelement;
            break;
        case ms_element:
            if (!baseknown)
                return fnm_missingbase;
            if (!pending)
                return fnm_nopositions;
            break;
        case ms_end:
            break;
        default:
            return fnm_unknownsection;
        }
        if (next == ms_end)
            break;
        section = next;
        first = i + 1;
    }
    // An empty text passes the loop, because the ms_none section finishes fine, and is then
    // refused here for having no base.
    if (!baseknown)
        return fnm_nobase;
    if (pending)
        return fnm_missingelement;
    return fnm_ok;
}

// ---------------------------------------------------------------- drawing

Tfnmresult drawfnmpicture(Tfnplines lines, TRgbaImage& target, bool showmessages, Tulacolors* colours,
                   int& rowheight)
{
    TMonoBitmap base;
    std::string attributes, palette;
    // Parsed with placing and without a document, so base ends up holding the composed map.
    Tfnmresult code = parsefnmtext(lines, base, attributes, nullptr, true, palette, rowheight);
    Tulacolors table;
    // The colour table starts from the defaults and then has the base's palette text applied.
    TULAColorPalette::getdefaultcolors(table);
    TULAColorPalette::ulaplusstringtocolors(table, palette);
    // Drawing runs only after a clean parse. A drawing failure after a successful parse is
    // reported as fnm_internalerror.
    if (code == fnm_ok && !drawattributedbitmap(base, attributes, rowheight, table, target))
        code = fnm_internalerror;
    // The colour table is handed back even when parsing or drawing failed.
    if (colours)
        *colours = table;
    report(code, showmessages);
    return code;
}

// ---------------------------------------------------------------- reading

Tfnmresult readfnmfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool showmessages)
{
    file.addfiletypeinfo(ft_fnm, crctext, true, size);
    // Everything left in the stream is treated as the map text, and the stream is then moved to
    // its end.
    const std::vector<std::string_view> lines = splitfnplines(stream.remaining());
    stream.seek(stream.size());
    TMonoBitmap base;
    std::string attributes, palette;
    int rowheight;
    // Records are appended while parsing goes on, so after an error the records made before it
    // remain in the document.
    const Tfnmresult code = parsefnmtext(lines, base, attributes, &file, false, palette, rowheight);
    report(code, showmessages);
    return code;
}

// ---------------------------------------------------------------- writing

namespace {

bool isfileinformation(int type)
{
    // File information records are passed over without marking anything skipped.
    return type == commonversioninfo || type == commonfiletypeinfo || type == commonfileinfo;
}

void writeline(TMemoryStream& stream, std::string_view line)
{
    stream.write(line);
    stream.write("\r\n");
}

// A picture's bytes, ending with a line end so that the next header stands
// on a line of its own.
void writepicture(TMemoryStream& stream, std::string_view bytes)
{
    stream.write(bytes);
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
        stream.write("\r\n");
}

bool iskeptpicture(const TSpectrumFile& file, int index)
{
    // Strict check: both the type and the name of the record must match.
    int type;
    std::string params;
    return file.getblockparams(index, type, params) && isfnppictureblock(type, params, true);
}

}  // namespace

namespace {

// The map of the document's records into out; the code of the first record
// that does not fit.
Tfnmresult composefnm(const TSpectrumFile& file, TMemoryStream& out, bool& skipped, std::vector<int>* skippedrecords)
{
    const int count = file.getblockcount();
    // Marks the record as skipped and lists its index when the caller asked for the list.
    auto skip = [&](int index) {
        skipped = true;
        if (skippedrecords)
            skippedrecords->push_back(index);
    };

    // The base is the first kept picture or screen; the position lists
    // follow it, as the reader puts them.
    int base = 0;
    // Records before the base that are not file information are skipped.
    while (base < count) {
        const int type = file.getblocktype(base);
        if (iskeptpicture(file, base) || isblocktypein(uint16_t(type), scrscreenblocktypes) ||
            type == mltscreensblock)
            break;
        if (!isfileinformation(type))
            skip(base);
        ++base;
    }
    writeline(out, fnmbaseheader);
    // next = count means no element pairs follow. It changes only when a screen base or a kept
    // picture record is written.
    int next = count;
    if (base < count && !iskeptpicture(file, base)) {
        // A screen record, with the palette record right after it.
        std::string bytes = file.getblockdatastring(base);
        next = base + 1;
        std::array<uint8_t, 64> data;
        if (file.getulapluspalette(next, data)) {
            bytes.append(data.begin(), data.end());
            ++next;
        }
        TStringList lines;
        // A base needs attributes: a screen of pixels alone gets those it is
        // drawn with.
        if (const Tfnpresult code = screentofnptext(bytes, file.getblocktype(base) == mltscreensblock, lines, true))
            return Tfnmresult(code);
        out.write(fnplinestotext(lines));
    } else {
        TMemoryStream picture;
        int index;
        bool sk = false;
        // Reached with a kept picture, or with no base found at all, in which case writefnpfile
        // searches from the first record and falls back to the document's screen.
        if (const Tfnpresult code = writefnpfile(base < count ? base : 0, file, picture, sk, index, skippedrecords))
            return Tfnmresult(code);
        skipped = skipped || sk;
        writepicture(out, picture.bytes());
        // index is set only when a picture record was written. After a screen fallback, next stays
        // at count and no element pairs are written.
        if (index >= 0)
            next = index + 1;
    }

    for (;;) {
        // Each remaining step must be a position list record followed by a kept picture. Anything
        // else ends the map with an error.
        while (next < count && isfileinformation(file.getblocktype(next)))
            ++next;
        if (next >= count)
            return fnm_ok;
        int type;
        std::string params;
        if (!file.getblockparams(next, type, params) || type != mappositiondata)
            return fnm_nopositions;
        // Writes the header, a blank line and the list, then a blank line and the element header,
        // followed by the picture bytes, so that parsing splits them back into the same sections.
        writeline(out, fnmpositionsheader);
        writeline(out, "");
        writeline(out, params);
        ++next;
        if (next >= count || !iskeptpicture(file, next))
            return fnm_missingelement;
        writeline(out, "");
        writeline(out, fnmelementheader);
        const std::string* data = file.getblockdata(next);
        const int32_t length = file.getblocklength(next);
        // An element with no data gives fnm_elementbadcontent. Otherwise only the recorded length
        // of its data is written.
        if (!data || length <= 0)
            return fnm_elementbadcontent;
        writepicture(out, std::string_view(*data).substr(0, size_t(length)));
        ++next;
    }
}

}  // namespace

Tfnmresult writefnmfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 bool showmessages, std::vector<int>* skippedrecords)
{
    skipped = false;
    // The map is composed in a separate stream, so the caller's stream stays untouched whenever
    // any check fails.
    TMemoryStream out;
    Tfnmresult code = composefnm(file, out, skipped, skippedrecords);
    // The map must open again: the reader's own parser checks it whole, and
    // a map it would refuse is not written (was: a base without attributes
    // was written, and the reader refused it as transparent).
    if (code == fnm_ok) {
        const std::vector<std::string_view> lines = splitfnplines(out.bytes());
        TMonoBitmap bitmap;
        std::string attributes, palette;
        int rowheight;
        code = parsefnmtext(lines, bitmap, attributes, nullptr, false, palette, rowheight);
    }
    report(code, showmessages);
    if (code == fnm_ok)
        stream.write(out.bytes());
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readfnmrow(Treaderarguments& a)
{
    // The read counts as successful only for fnm_ok.
    return readfnmfile(a.file, a.stream, a.crctext, a.size, a.showmessages) == fnm_ok;
}

int writefnmrow(Twriterarguments& a)
{
    // The numeric code is returned, and the table registered with fnmresultmessages turns a
    // nonzero code into its text.
    return writefnmfile(a.file, a.stream, a.skipped, a.showmessages, &a.skippedrecords);
}

}  // namespace

void registerfnmreaders(Treadertable& table)
{
    table.add(ft_fnm, readfnmrow);
}

void registerfnmwriters(Twritertable& table)
{
    table.add(ft_fnm, writefnmrow, fnmresultmessages);
}
