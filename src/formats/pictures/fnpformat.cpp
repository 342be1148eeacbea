// Paint-program pictures (".fnp"): reader, writer, parser and renderer.
#include "formats/pictures/fnpformat.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/pictures/scrformat.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

// Indexed by result code. Each text is also the one that fnmresultmessages repeats with a "Base
// image:" or "Map element:" prefix.
const std::string_view fnpresultmessages[fnpresultcount] = {
    "",
    "Transparent FNP images are not allowed!",
    "Bad FNP image content!",
    "Missing FNP identifier!",
    "Pixels do not match to attributes!",
    "Pixel width error!",
    "Invalid pixel definition(s)!",
    "Invalid attribute definition(s)!",
    "Invalid transparent area!",
    "Invalid picture size!",
    "Invalid ULAPlus palette!",
    "Unsupported screen format!",
    "File writing error!",
    "File reading error!",
};
// One message is needed for every code up to fnp_readerror, because report indexes the table by
// code.
static_assert(std::size(fnpresultmessages) == fnp_readerror + 1);

namespace {

// Only codes 1..fnpresultcount-1 are shown, and only when messages are wanted.
void report(int code, bool showmessages)
{
    if (showmessages && code > fnp_ok && code < fnpresultcount)
        showmessage(std::string(fnpresultmessages[code]), mk_error);
}

// Only space and tab separate hex values; no other character counts as blank.
bool isblankchar(char c) { return c == ' ' || c == '\t'; }

// The sections of a picture text, in order.
enum Tfnpsection { fs_identifier, fs_pixels, fs_attributes, fs_palette, fs_done };

}  // namespace

std::vector<std::string_view> splitfnplines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // Lines are cut by Tlinecutter and kept in order, including empty ones, which mark section
    // boundaries in parsefnptext.
    Tlinecutter cutter(text);
    std::string_view line;
    while (cutter.next(line))
        lines.push_back(line);
    return lines;
}

std::string fnplinestotext(const TStringList& lines)
{
    std::string text;
    // Every line, the last included, gets a CR LF.
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

Tfnpresult splitfnprow(std::string_view row, int& left, int& right, std::string_view& pixels)
{
    // Counts the "*" margin at each end. "**0110*" gives left 2, right 1 and pixels "0110". An
    // all-"*" row fails here, so callers count such rows as margins before calling.
    const size_t first = row.find_first_not_of('*');
    if (first == std::string_view::npos)
        return fnp_badtransparentarea;
    const size_t last = row.find_last_not_of('*');
    const int l = int(first);
    const int r = int(row.size() - 1 - last);
    pixels = row.substr(first, last - first + 1);
    // A "*" inside the pixels is refused: "*0*1*" leaves "0*1" and gives fnp_badpixels.
    for (char c : pixels)
        if (c != '0' && c != '1')
            return fnp_badpixels;
    // -1 means no margin has been seen yet. The first pixel row fixes both margins, and every
    // later row must repeat them, which keeps the transparent area a rectangle.
    if ((left >= 0 && l != left) || (right >= 0 && r != right))
        return fnp_badtransparentarea;
    left = l;
    right = r;
    return fnp_ok;
}

bool fnphexlinetobytes(std::string_view line, std::string& bytes)
{
    bytes.clear();
    size_t i = 0;
    // Values are separated by blanks and each one is hex. "0F 38 7" gives 0x0F, 0x38 and 0x07, and
    // "00FF" gives 0xFF, but "100" fails once the value passes 255. A blank line gives true and no
    // bytes.
    while (i < line.size()) {
        while (i < line.size() && isblankchar(line[i]))
            ++i;
        if (i >= line.size())
            break;
        int value = 0;
        size_t digits = 0;
        while (i < line.size() && !isblankchar(line[i])) {
            const int d = hexdigitvalue(line[i]);
            if (d < 0)
                return false;
            value = value * 16 + d;
            if (value > 255)
                return false;
            ++digits;
            ++i;
        }
        if (digits == 0)
            return false;
        bytes += char(value);
    }
    return true;
}

bool isfnppictureblock(int type, std::string_view params, bool strict)
{
    // The kind field must name the picture type. The strict form also requires the description to
    // be the picture name.
    if (type != tzxpictureblock)
        return false;
    if (!sametext(getfield(params, pcf_kind, templatevalueseparator), fnppicturetype))
        return false;
    return !strict || sametext(getfield(params, pcf_description, templatevalueseparator), fnppicturename);
}

// ---------------------------------------------------------------- parsing

Tfnpresult parsefnptext(Tfnplines lines, TMonoBitmap& bitmap, Tfnpcontent& content)
{
    content = Tfnpcontent();
    bitmap = TMonoBitmap();
    Tfnpsection section = fs_identifier;
    bool identified = false;
    // A run of blank lines moves to the next section only once. Because previousempty starts true,
    // blank lines before the identifier move nothing.
    bool previousempty = true;
    size_t width = 0;
    int rows = 0;
    int left = -1, right = -1;
    int attributerows = 0;
    size_t attributesperrow = 0;
    std::vector<std::string_view> pixelrows;
    std::string bytes;

    for (std::string_view raw : lines) {
        const std::string_view line = trimview(raw);
        if (line.empty()) {
            if (!previousempty) {
                // The sections run identifier, pixels, attributes, palette. A fourth separator
                // ends parsing, and all later lines are ignored.
                section = Tfnpsection(section + 1);
                if (section == fs_done)
                    break;
            }
            previousempty = true;
            continue;
        }
        previousempty = false;
        switch (section) {
        case fs_identifier:
            if (line != fnpidentifier && line != fnpextendedidentifier)
                return fnp_noidentifier;
            identified = true;
            break;
        case fs_pixels: {
            // Every pixel row, margins included, must have the width of the first row.
            if (rows == 0)
                width = line.size();
            else if (line.size() != width)
                return fnp_pixelwidth;
            ++rows;
            // An all-"*" row counts as top margin before the first pixel row and as bottom margin
            // after it.
            if (line.find_first_not_of('*') == std::string_view::npos) {
                if (pixelrows.empty())
                    ++content.top;
                else
                    ++content.bottom;
                break;
            }
            std::string_view pixels;
            if (Tfnpresult code = splitfnprow(line, left, right, pixels))
                return code;
            pixelrows.push_back(pixels);
            break;
        }
        case fs_attributes:
            // Every attribute line must hold as many bytes as the first one.
            if (!fnphexlinetobytes(line, bytes) ||
                (attributerows > 0 && bytes.size() != attributesperrow))
                return fnp_badattributes;
            attributesperrow = bytes.size();
            ++attributerows;
            content.attributes += bytes;
            break;
        case fs_palette:
            // The palette may spread over several lines but may not exceed 64 bytes in all.
            if (!fnphexlinetobytes(line, bytes) || content.palette.size() + bytes.size() > 64)
                return fnp_badpalette;
            content.palette += bytes;
            break;
        case fs_done:
            break;
        }
    }

    if (!identified)
        return fnp_noidentifier;
    if (!content.palette.empty() && content.palette.size() != 64)
        return fnp_badpalette;
    if (attributerows > 0) {
        // A row of attributes must cover the full width, margins included, at 8 pixels a byte, and
        // the rows must divide evenly. A 256x192 picture with 24 lines of 32 bytes gets row height
        // 8, and with 192 such lines it gets 1.
        if (attributesperrow * 8 != width || rows % attributerows != 0)
            return fnp_attributemismatch;
        const int height = rows / attributerows;
        if (height != 1 && height != 2 && height != 4 && height != 8)
            return fnp_attributemismatch;
        content.rowheight = height;
        content.monochrome = false;
    }
    // Margins are 0 when no pixel row fixed them.
    content.left = left < 0 ? 0 : left;
    content.right = right < 0 ? 0 : right;
    // With no pixel rows the picture is accepted with an empty bitmap.
    if (pixelrows.empty())
        return fnp_ok;
    const size_t innerwidth = pixelrows.front().size();
    // Only the inner part, without margins, becomes the bitmap. Its width is capped by the image
    // size limit, and a failed creation gives fnp_badsize.
    if (innerwidth > size_t(TRgbaImage::maxside) ||
        !bitmap.create(int(innerwidth), int(pixelrows.size())))
        return fnp_badsize;
    for (size_t y = 0; y < pixelrows.size(); ++y)
        for (size_t x = 0; x < innerwidth; ++x)
            bitmap.setblack(int(x), int(y), pixelrows[y][x] == '1');
    return fnp_ok;
}

// ---------------------------------------------------------------- drawing

bool drawattributedbitmap(const TMonoBitmap& bitmap, std::string_view attributes, int rowheight,
                          const Tulacolors& colours, TRgbaImage& target)
{
    // Each attribute covers 8 pixels of one row band. A 256x192 bitmap at row height 8 needs 32*24
    // = 768 attributes. On any failure the target is cleared.
    const int columns = bitmap.width() / 8;
    if (bitmap.empty() || rowheight <= 0 ||
        attributes.size() < size_t(columns) * size_t((bitmap.height() + rowheight - 1) / rowheight) ||
        !target.create(bitmap.width(), bitmap.height())) {
        target.clear();
        return false;
    }
    Trgba* out = target.bits();
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            // The cell index is the row band times the columns plus the 8-pixel column. A set
            // pixel takes that cell's ink, any other its paper.
            const Tattributepixels pixels = attributepixels(
                uint8_t(attributes[size_t((y / rowheight) * columns + x / 8)]), colours);
            *out++ = bitmap.black(x, y) ? pixels.ink : pixels.paper;
        }
    return true;
}

Tfnpresult drawfnppicture(Tfnplines lines, TRgbaImage& target, bool& monochrome, Tulacolors* colours,
                   int& rowheight, bool showmessages)
{
    TMonoBitmap bitmap;
    Tfnpcontent content;
    Tfnpresult code = parsefnptext(lines, bitmap, content);
    // Monochrome and row height are handed back even when parsing failed.
    monochrome = content.monochrome;
    rowheight = content.rowheight;
    Tulacolors table;
    TULAColorPalette::getdefaultcolors(table);
    if (code == fnp_ok) {
        TULAColorPalette::ulaplusstringtocolors(table, content.palette);
        // Pictures without attributes or with a transparent margin cannot be drawn in colour and
        // are refused.
        if (content.monochrome || content.top || content.bottom || content.left || content.right)
            code = fnp_transparent;
    }
    if (code == fnp_ok && !drawattributedbitmap(bitmap, content.attributes, rowheight, table, target))
        code = fnp_badcontent;
    if (colours)
        *colours = table;
    report(code, showmessages);
    return code;
}

// ---------------------------------------------------------------- making text

Tfnpresult makefnptext(const TMonoBitmap& bitmap, std::string_view attributes, int left, bool header,
                const Tulacolors* colours, bool showmessages, TStringList& lines, int bottom,
                int right, int top)
{
    lines.clear();
    // Negative margins count as none.
    left = std::max(left, 0);
    right = std::max(right, 0);
    top = std::max(top, 0);
    bottom = std::max(bottom, 0);
    const int fullwidth = bitmap.width() + left + right;
    const int fullheight = bitmap.height() + top + bottom;
    int rowheight = 8;
    if (!attributes.empty()) {
        // The row height is found from the attribute count, trying 8, 4, 2 and 1 in that order.
        // For 256x192, 768 bytes give 8 and 6144 give 1. A count that fits none gives
        // fnp_attributemismatch.
        rowheight = 0;
        for (int h : {8, 4, 2, 1})
            if (attributes.size() == size_t(fullwidth / 8) * size_t(fullheight / h)) {
                rowheight = h;
                break;
            }
        if (rowheight == 0) {
            report(fnp_attributemismatch, showmessages);
            return fnp_attributemismatch;
        }
    }
    // A palette is written only when colours are given and differ from the defaults.
    const bool ownpalette = colours && !TULAColorPalette::isdefaultpalette(*colours);
    // The plain identifier is used only for row height 8 (or no attributes) without a palette of
    // its own. Anything else gets the extended identifier.
    const bool plain = (rowheight == 8 || attributes.empty()) && !ownpalette;
    if (header) {
        lines.emplace_back(plain ? fnpidentifier : fnpextendedidentifier);
        lines.emplace_back();
    }
    const std::string margin(size_t(fullwidth), '*');
    for (int y = 0; y < top; ++y)
        lines.push_back(margin);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::string row(size_t(left), '*');
        for (int x = 0; x < bitmap.width(); ++x)
            row += bitmap.black(x, y) ? '1' : '0';
        row.append(size_t(right), '*');
        lines.push_back(std::move(row));
    }
    for (int y = 0; y < bottom; ++y)
        lines.push_back(margin);
    // Bytes are written as two-digit hex separated by spaces, so fnphexlinetobytes reads them
    // back.
    auto hexline = [](std::string_view bytes) {
        std::string line;
        for (char c : bytes) {
            if (!line.empty())
                line += ' ';
            line += inttohex(uint8_t(c), 2);
        }
        return line;
    };
    if (!attributes.empty()) {
        lines.emplace_back();
        const size_t perrow = size_t(fullwidth / 8);
        // One line is written per attribute row. The perrow test stops the loop when the picture
        // is narrower than 8 pixels.
        for (size_t i = 0; perrow > 0 && i < attributes.size(); i += perrow)
            lines.push_back(hexline(attributes.substr(i, perrow)));
        // The palette section follows the attributes, so without attributes no palette is written.
        if (ownpalette) {
            Tulaplusdata data;
            TULAColorPalette::colorstoulaplusdata(data, *colours);
            lines.emplace_back();
            lines.push_back(hexline(std::string_view(reinterpret_cast<const char*>(data.data()),
                                                     data.size())));
        }
    }
    return fnp_ok;
}

// ---------------------------------------------------------------- reading

Tfnpresult readfnpfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool addinfo,
                bool showmessages, int64_t size)
{
    if (addinfo)
        file.addfiletypeinfo(ft_fnp, crctext, true, size);
    const size_t count = stream.size();
    // A file over INT32_MAX bytes, or a stream not read from its start, is refused.
    if (count > size_t(INT32_MAX) || stream.position() != 0) {
        report(fnp_readerror, showmessages);
        return fnp_readerror;
    }
    // The bytes are stored as they are, without parsing. An empty file gives a record with empty
    // data.
    std::string bytes = stream.bytes();
    stream.seek(count);
    const int32_t length = int32_t(count);
    file.addblockparams(tzxpictureblock,
                        {std::string(fnppicturename), std::string(fnppicturetype)},
                        count ? Tblockdata(std::move(bytes)) : Tblockdata(), length, -1, false);
    return fnp_ok;
}

// ---------------------------------------------------------------- writing

Tfnpresult screentofnptext(std::string_view bytes, bool mlt, TStringList& lines, bool coloured)
{
    lines.clear();
    int kind;
    // The screen format is chosen from the byte count and the MLT flag.
    if (!getscreenformat(int64_t(bytes.size()), mlt, kind))
        return fnp_badcontent;
    TMonoBitmap bitmap;
    std::string attributes;
    bool converted = false;
    switch (kind) {
    case sk_standard:
    case sk_standardpalette:
        converted = screentobitmap(bytes, bitmap, attributes);
        break;
    case sk_hicolour:
    case sk_hicolourpalette:
        converted = hicolortobitmap(bytes, bitmap, attributes);
        break;
    case sk_mlt:
    case sk_mltpalette:
        converted = mlttobitmap(bytes, bitmap, attributes);
        break;
    case sk_pixels:
        converted = pixelstobitmap(bytes, bitmap);
        if (coloured)
            attributes.assign(screenattributesize, char(pixelsattribute));
        break;
    default:
        return fnp_unsupportedscreen;
    }
    if (!converted)
        return fnp_badcontent;
    Tulacolors colours;
    const bool palette = screenformats[size_t(kind)].palette;
    if (palette) {
        // For palette formats, the palette is the last ulaplusdatasize bytes of that format's size
        // and is applied over the default colours.
        const size_t at = size_t(screenformats[size_t(kind)].size - ulaplusdatasize);
        if (bytes.size() < at + ulaplusdatasize)
            return fnp_badpalette;
        TULAColorPalette::getdefaultcolors(colours);
        TULAColorPalette::ulaplusstringtocolors(colours, bytes.substr(at, ulaplusdatasize));
    }
    return makefnptext(bitmap, attributes, 0, true, palette ? &colours : nullptr, false, lines, 0,
                       0, 0);
}


namespace {

// The screen of the document as picture text.
Tfnpresult writescreenaspicture(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                         std::vector<int>* skippedrecords)
{
    const bool mlt = file.ismltscreen();
    TMemoryStream screen;
    // The document's screen is first written in screen form and then converted. Skipped records
    // from that step pass through.
    if (writescreenfile(file, screen, mlt, false, skipped, skippedrecords) != scr_ok)
        return fnp_badcontent;
    TStringList lines;
    if (Tfnpresult code = screentofnptext(screen.bytes(), mlt, lines))
        return code;
    stream.write(fnplinestotext(lines));
    return fnp_ok;
}

}  // namespace

Tfnpresult writefnpfile(int start, const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 int& pictureindex, std::vector<int>* skippedrecords,
                 Trefusedrecord* refused)
{
    skipped = false;
    pictureindex = -1;
    Tfnpresult code = fnp_ok;
    Trefusedrecord named;  // the picture record refused
    int index = -1;
    int type;
    std::string params;
    // Only the first picture record from start is considered. If it is not a strict paint-program
    // picture, the screen is written instead, even when a later record would qualify.
    if (file.findnextblock(start, tzxpictureblock, index) &&
        file.getblockparams(index, type, params) && isfnppictureblock(type, params, true)) {
        const std::string* data = file.getblockdata(index);
        const int32_t length = file.getblocklength(index);
        if (!data || length <= 0) {
            // The refused record's index and reason are kept and handed back through refused.
            code = named.first(fnp_badcontent, index, "data length " + std::to_string(length) + " bytes");
        } else {
            // A kept picture is copied as it is, and its index is handed back.
            stream.write(data->data(), size_t(length));
            pictureindex = index;
        }
    } else {
        code = writescreenaspicture(file, stream, skipped, skippedrecords);
    }
    if (refused)
        *refused = std::move(named);
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readfnprow(Treaderarguments& a)
{
    return readfnpfile(a.file, a.stream, a.crctext, true, a.showmessages, a.size) == fnp_ok;
}

int writefnprow(Twriterarguments& a)
{
    int index;
    const int code =
        writefnpfile(0, a.file, a.stream, a.skipped, index, &a.skippedrecords, &a.refused);
    // A kept picture is written alone: every other record but the file
    // information is passed over.
    if (code == fnp_ok && index >= 0)
        for (int i = 0; i < a.file.getblockcount(); ++i) {
            const int t = a.file.getblocktype(i);
            if (i != index && t != commonversioninfo && t != commonfiletypeinfo &&
                t != commonfileinfo) {
                a.skipped = true;
                a.skippedrecords.push_back(i);
            }
        }
    return code;
}

}  // namespace

void registerfnpreaders(Treadertable& table)
{
    // Registers the reader for the ".fnp" file type.
    table.add(ft_fnp, readfnprow);
}

void registerfnpwriters(Twritertable& table)
{
    // The writer's numeric codes index fnpresultmessages for their texts.
    table.add(ft_fnp, writefnprow, fnpresultmessages);
}
