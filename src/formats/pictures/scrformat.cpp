// Screen files (".scr", ".mlt"), the screen renderers and the one-bit
// conversions (reader and writer side by side).
#include "formats/pictures/scrformat.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

const std::string_view scrresultmessages[8] = {
    "",
    "Internal error!",
    "Missing compatible screen block!",
    "File write error!",
    "File read error!",
    "Only one screen block expected!",
    "Unknown screen size!",
    "Palette block expected!",
};
static_assert(std::size(scrresultmessages) == scr_paletteexpected + 1);

const Tblockarray scrscreenblocktypes = makeblockarray(
    {screensblock, standardblock, customblock, brokenblock, brokencustomblock, fragmentblock,
     extendeddatablock, extendedfragmentblock, tzxseparatescreensblock, timexhicolorscreensblock,
     timexhiresscreensblock, pixelsscreenblock});
const Tblockarray mltscreenblocktypes = makeblockarray(
    {screensblock, standardblock, customblock, brokenblock, brokencustomblock, fragmentblock,
     extendeddatablock, extendedfragmentblock, tzxseparatescreensblock, mltscreensblock,
     pixelsscreenblock});

const Tblockarray& screenblocktypes(bool mlt)
{
    return mlt ? mltscreenblocktypes : scrscreenblocktypes;
}

namespace {

void report(int code, bool showmessages)
{
    if (showmessages && code != scr_ok)
        showmessage(std::string(scrresultmessages[code]), mk_error);
}

// The records a screen of each kind becomes: the screen's own bytes, the
// palette bytes (where the kind has them) and the port FFh value (hi-res).
struct Tscreenrecords {
    uint16_t screentype;
    int32_t screenlength;  // the screen record's bytes from offset 0
    bool portff;           // the byte after the 12288 screen bytes
};
constexpr Tscreenrecords screenrecords[screenformatcount + 1] = {
    {noblock, 0, false},
    {screensblock, 6912, false},
    {screensblock, 6912, false},
    {timexhicolorscreensblock, 12288, false},
    {timexhicolorscreensblock, 12288, false},
    {timexhiresscreensblock, 12289, true},
    {timexhiresscreensblock, 12289, true},
    {mltscreensblock, 12288, false},
    {mltscreensblock, 12288, false},
    {pixelsscreenblock, 6144, false},
};

}  // namespace

// ---------------------------------------------------------------- reading

Tscrresult readscreenfile(TSpectrumFile& file, TMemoryStream& stream, bool mlt, std::string_view crctext,
                   int64_t size, bool addinfo, bool showmessages, int& screenkind)
{
    if (addinfo)
        file.addfiletypeinfo(mlt ? ft_mlt : ft_scr, crctext, true, size);
    Tscrresult code = scr_ok;
    int kind = sk_none;
    if (!getscreenformat(size, mlt, kind)) {
        code = scr_unknownsize;
    } else {
        const Tscreenformat& format = screenformats[size_t(kind)];
        const Tscreenrecords& records = screenrecords[size_t(kind)];
        TByteReader reader(stream.remaining());
        std::string bytes;
        if (size - int64_t(stream.position()) != format.size ||
            !reader.bytes(size_t(format.size), bytes)) {
            code = scr_readerror;
        } else {
            stream.seek(stream.position() + reader.position());
            const std::string_view all(bytes);
            file.addblock(records.screentype, std::string(all.substr(0, size_t(records.screenlength))),
                          records.screenlength, -1, false);
            if (format.palette)
                file.addblock(ulapluspalette,
                              std::string(all.substr(size_t(records.screenlength), ulaplusdatasize)),
                              ulaplusdatasize, -1, true);
            if (records.portff)
                file.addinfoblock(outffinfo, {int64_t(uint8_t(all[2 * screenpixelsize]))}, true);
        }
    }
    screenkind = kind;
    report(code, showmessages);
    return code;
}

// ---------------------------------------------------------------- writing

Tscrresult writescreenfile(const TSpectrumFile& file, TMemoryStream& stream, bool mlt, bool showmessages,
                    bool& skipped, std::vector<int>* skippedrecords)
{
    const Tblockarray& types = screenblocktypes(mlt);
    // Records that are no screen: the file information, the palette (written
    // after the screen) and the port FFh value a hi-res screen is read with,
    // which shows the screen record's last byte and is written with it.
    // Anything else is passed over.
    auto besidescreen = [](int t) {
        return t == commonversioninfo || t == commonfiletypeinfo || t == commonfileinfo || t == ulapluspalette ||
               t == outffinfo;
    };
    skipped = false;
    int last = -1;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int t = file.getblocktype(i);
        if (t != outffinfo)
            last = i;
        if (!isblocktypein(uint16_t(t), types) && !besidescreen(t)) {
            skipped = true;
            if (skippedrecords)
                skippedrecords->push_back(i);
        }
    }

    // The screen's bytes when it can be read and its size is a known layout.
    auto writescreen = [&](int index) -> Tscrresult {
        int type;
        std::string params;
        const std::string* data;
        int32_t length, pause;
        if (!file.getblock(index, type, params, data, length, pause, 0))
            return scr_internalerror;
        int kind;
        if (!data || length <= 0 || !getscreenformat(length, mlt, kind))
            return scr_noscreen;
        // A hi-res screen without its port byte would read back as hi-colour.
        if (type == timexhiresscreensblock && kind != sk_hires)
            return scr_noscreen;
        stream.write(data->data(), size_t(length));
        return scr_ok;
    };

    Tscrresult code = scr_ok;
    int screen = -1, palette = -1;
    if (!file.findnextblockof(0, types, screen)) {
        code = scr_noscreen;
    } else {
        file.findnextblock(0, ulapluspalette, palette);
        if (screen == last && palette < 0) {
            code = writescreen(screen);
        } else if (screen != last - 1 || palette != last) {
            code = scr_onlyonescreen;
        } else {
            code = writescreen(screen);
            if (code == scr_ok) {
                int type;
                std::string params;
                const std::string* data;
                int32_t length, pause;
                if (!file.getblock(palette, type, params, data, length, pause, 0))
                    code = scr_internalerror;
                else if (!data || length != ulaplusdatasize || type != ulapluspalette)
                    code = scr_paletteexpected;
                else
                    stream.write(data->data(), ulaplusdatasize);
            }
        }
    }
    report(code, showmessages);
    return code;
}

// ---------------------------------------------------------------- drawing

namespace {

// Draws 192 lines of 32 pixel bytes; attributeof gives the attribute byte of
// a line and column.
template <typename Tattributeof>
void drawscreenlines(std::string_view pixels, TRgbaImage& bitmap, const Tulacolors& colours,
                     Tattributeof attributeof)
{
    bitmap.create(screenwidth, screenheight);
    Trgba* out = bitmap.bits();
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 32; ++column) {
            out = drawpixelbyte(out, uint8_t(pixels[size_t(screenpixeloffset(y, column))]),
                                attributepixels(attributeof(y, column), colours));
        }
}

}  // namespace

bool drawstandardscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                        const Tulacolors& colours)
{
    if (pixels.size() < screenpixelsize || attributes.size() < screenattributesize)
        return false;
    drawscreenlines(pixels, bitmap, colours, [&](int y, int column) {
        return uint8_t(attributes[size_t((y >> 3) * 32 + column)]);
    });
    return true;
}

bool drawhicolorscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                       const Tulacolors& colours)
{
    if (pixels.size() < screenpixelsize || attributes.size() < screenpixelsize)
        return false;
    drawscreenlines(pixels, bitmap, colours, [&](int y, int column) {
        return uint8_t(attributes[size_t(screenpixeloffset(y, column))]);
    });
    return true;
}

bool drawmltscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                   const Tulacolors& colours)
{
    if (pixels.size() < screenpixelsize || attributes.size() < screenpixelsize)
        return false;
    drawscreenlines(pixels, bitmap, colours, [&](int y, int column) {
        return uint8_t(attributes[size_t(y * 32 + column)]);
    });
    return true;
}

bool drawpixelsscreen(std::string_view pixels, TRgbaImage& bitmap, const Tulacolors& colours)
{
    if (pixels.size() < screenpixelsize)
        return false;
    drawscreenlines(pixels, bitmap, colours, [](int, int) { return pixelsattribute; });
    return true;
}

uint8_t hiresattribute(uint8_t portff)
{
    const uint8_t ink = uint8_t((portff >> 3) & 7);
    return uint8_t(0x40 | ((7 - ink) << 3) | ink);
}

bool drawhiresscreen(std::string_view screen, uint8_t portff, TRgbaImage& bitmap,
                     const Tulacolors& colours)
{
    if (screen.size() < 2 * screenpixelsize)
        return false;
    const Tattributepixels pixels = attributepixels(hiresattribute(portff), colours);
    bitmap.create(hireswidth, screenheight);
    Trgba* out = bitmap.bits();
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 64; ++column) {
            const size_t offset =
                size_t((column & 1) * screenpixelsize + screenpixeloffset(y, column >> 1));
            out = drawpixelbyte(out, uint8_t(screen[offset]), pixels);
        }
    return true;
}

// ---------------------------------------------------------------- one-bit conversions

namespace {

void pixelbytestobitmap(std::string_view screen, TMonoBitmap& bitmap)
{
    bitmap.create(screenwidth, screenheight);
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 32; ++column) {
            const uint8_t bits = uint8_t(screen[size_t(screenpixeloffset(y, column))]);
            for (int bit = 0; bit < 8; ++bit)
                bitmap.setblack(column * 8 + bit, y, (bits & (0x80 >> bit)) != 0);
        }
}

}  // namespace

bool pixelstobitmap(std::string_view screen, TMonoBitmap& bitmap)
{
    if (screen.size() < screenpixelsize)
        return false;
    pixelbytestobitmap(screen, bitmap);
    return true;
}

bool screentobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes)
{
    if (screen.size() < standardscreensize)
        return false;
    pixelbytestobitmap(screen, bitmap);
    attributes.assign(screen.substr(screenpixelsize, screenattributesize));
    return true;
}

bool hicolortobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes)
{
    if (screen.size() < 2 * screenpixelsize)
        return false;
    pixelbytestobitmap(screen, bitmap);
    attributes.assign(screenpixelsize, '\0');
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 32; ++column)
            attributes[size_t(y * 32 + column)] =
                screen[size_t(screenpixelsize + screenpixeloffset(y, column))];
    return true;
}

bool mlttobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes)
{
    if (screen.size() < 2 * screenpixelsize)
        return false;
    pixelbytestobitmap(screen, bitmap);
    attributes.assign(screen.substr(screenpixelsize, screenpixelsize));
    return true;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readscreenrow(Treaderarguments& a)
{
    int kind;
    return readscreenfile(a.file, a.stream, a.type == ft_mlt, a.crctext, a.size, true,
                          a.showmessages, kind) == scr_ok;
}

int writescreenrow(Twriterarguments& a)
{
    return writescreenfile(a.file, a.stream, a.type == ft_mlt, a.showmessages, a.skipped,
                           &a.skippedrecords);
}

}  // namespace

void registerscreenreaders(Treadertable& table)
{
    table.add(ft_scr, readscreenrow);
    table.add(ft_mlt, readscreenrow);
}

void registerscreenwriters(Twritertable& table)
{
    table.add(ft_scr, writescreenrow, scrresultmessages);
    table.add(ft_mlt, writescreenrow, scrresultmessages);
}
