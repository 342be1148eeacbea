// The block-type icons, drawn by a small generator. Each icon is a shape in
// the colour of the type's family, with a short label in a 3x5 pixel font:
//   header kinds       a card with a folded corner (P, PL, #, $, C, S ...)
//   data sections      a tile with a dark band below, like a tape label
//   RAM pages          a chip with pins, labelled with the page number
//   signal and control a tag with a notch (TZX, CSW, PZX blocks)
//   information        a tile with cut corners (registers, ports, disk facts)
//   pictures           a frame
//   generated kinds    a hexagon (loaders, disk formats: no record text)
// Shapes are laid out on a 16-unit grid and scaled to the icon size; the
// label's font pixels stay whole pixels so the text is crisp at every size.
#include "model/spectrumblockimages.h"

#include "model/blocktypes.h"
#include "model/blocktyperuns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

enum Tfamily : int {
    fam_none,
    fam_tapeheader,
    fam_tapedata,
    fam_rampage,
    fam_signal,   // TZX, CSW, PZX, Warajevo and SLT blocks
    fam_szx,
    fam_loader,
    fam_machine,
    fam_fileinfo,
    fam_mdr,
    fam_plus3,
    fam_disk,
    fam_picture,
    fam_meta,
    fam_trdos,
    fam_mgt,
    fam_basic,
    fam_ulaplus,
    fam_content,
    fam_count
};

enum Tshape : int { shp_card, shp_tile, shp_chip, shp_tag, shp_info, shp_frame, shp_hexagon };

// How many units of the 16-unit grid a label may take across, per shape.
constexpr int labelroom[] = {11, 12, 9, 11, 12, 8, 11};

// One colour per family, chosen to stay apart from each other.
constexpr Trgba familycolours[fam_count] = {
    makergba(150, 150, 150),  // none
    makergba(40, 90, 200),    // tape headers
    makergba(90, 170, 230),   // tape data
    makergba(40, 150, 70),    // RAM pages
    makergba(150, 60, 180),   // signal and control
    makergba(0, 140, 140),    // SZX
    makergba(170, 40, 40),    // loaders
    makergba(235, 130, 30),   // machine information
    makergba(230, 200, 40),   // file information
    makergba(140, 90, 50),    // microdrive headers
    makergba(215, 50, 50),    // +3DOS headers
    makergba(90, 100, 120),   // disk information and formats
    makergba(150, 200, 50),   // pictures
    makergba(200, 160, 0),    // meta block
    makergba(80, 60, 170),    // TR-DOS headers
    makergba(20, 110, 60),    // M.G.T. headers
    makergba(30, 50, 110),    // BASIC line codes
    makergba(220, 60, 150),   // ULAplus
    makergba(100, 130, 160),  // file content and maps
};

struct Tkind {
    Tfamily family;
    Tshape shape;
};

// The family and shape of every type, in runs of consecutive types.
using Tkindrun = Tblocktyperun<Tkind>;

constexpr Tkindrun kindruns[] = {
    {noblock, noblock, {fam_none, shp_hexagon}},
    {tapeprogramheader, tapescreensheader, {fam_tapeheader, shp_card}},
    {mdrprintheader, mdrprintheader, {fam_mdr, shp_card}},
    {tapebrokenheader, tapebrokenheader, {fam_tapeheader, shp_card}},
    {romblock, fragmentblock, {fam_tapedata, shp_tile}},
    {tzxpuredata, tzxpuredata, {fam_tapedata, shp_tag}},
    {rampage0block, rampage7block, {fam_rampage, shp_chip}},
    {warajevotonesampleblock, tzxseparatescreensblock, {fam_signal, shp_tag}},
    {tzxturbodata, tzxturbodata, {fam_tapedata, shp_tag}},
    {szxcreatorblock, szxlinkedtapeblock, {fam_szx, shp_info}},
    {szxinterface2block, szxinterface2block, {fam_szx, shp_chip}},
    {szxinterface1block, szxlinkeddskblock, {fam_szx, shp_info}},
    {tapecustomheader, tapecustomheader, {fam_tapeheader, shp_card}},
    {standardloader, betabasicloader, {fam_loader, shp_hexagon}},
    {szxbeta128block, szxlinkedbeta128diskblock, {fam_szx, shp_info}},
    {szxgeneralsoundblock, szxgeneralsoundrampage, {fam_szx, shp_chip}},
    {reg1info, rawswitch, {fam_machine, shp_info}},
    {commonversioninfo, commonversioninfo, {fam_fileinfo, shp_info}},
    {szxswitch, szxcovoxinfo, {fam_szx, shp_info}},
    {commonfiletypeinfo, commonfileinfo, {fam_fileinfo, shp_info}},
    {mdrprogramheader, mdrscreensheader, {fam_mdr, shp_card}},
    {dskprogramheader, dskheaderless, {fam_plus3, shp_card}},
    {extendeddatablock, extendedfragmentblock, {fam_tapedata, shp_tile}},
    {commondiskcreatorinfo, commondiskfatinfo, {fam_disk, shp_info}},
    {dskformat_180k_plus3, dskformat_720k_plus3, {fam_disk, shp_hexagon}},
    {imageformatdescription, transparentcharmap, {fam_picture, shp_frame}},
    {dskformat_180k_CPCdata, dskformat_180k_CPCsystem, {fam_disk, shp_hexagon}},
    {metablock, metablock, {fam_meta, shp_card}},
    {trdprogramheader, trdprintheader, {fam_trdos, shp_card}},
    {trdformat_ds80tracks, trdformat_ss40tracks, {fam_disk, shp_hexagon}},
    {out1ffdinfo, outeff7info, {fam_machine, shp_info}},
    {rampage8block, rampage63block, {fam_rampage, shp_chip}},
    {commonrambankinfo, state74ls259info, {fam_machine, shp_info}},
    {szxplusdinfo, szxplusdinfo, {fam_szx, shp_info}},
    {szxplusdromblock, szxplusdromblock, {fam_szx, shp_chip}},
    {szxsimpleideinfo, szxlinkedplusdiskblock, {fam_szx, shp_info}},
    {szxZXATASPrampage, szxZXATASPrampage, {fam_szx, shp_chip}},
    {szxZXATASPblock, szxcompactflash, {fam_szx, shp_info}},
    {szxcompactflashrampage, szxtimexrampage, {fam_szx, shp_chip}},
    {cswrecordingblock, tzxgeneralizeddatablock, {fam_signal, shp_tag}},
    {mgtprogramheader, mgtopentypeheader, {fam_mgt, shp_card}},
    {mgtformat, imgformat, {fam_disk, shp_hexagon}},
    {mgtscreensautostartheader, mgtsamfile, {fam_mgt, shp_card}},
    {remlinecode, datalinecode, {fam_basic, shp_hexagon}},
    {ulapluspalette, ulapluspalette, {fam_ulaplus, shp_frame}},
    {ulaplusreginfo, ulaplusreginfo, {fam_ulaplus, shp_info}},
    {timexhicolorscreensblock, timexhiresscreensblock, {fam_picture, shp_frame}},
    {outffinfo, outffinfo, {fam_machine, shp_info}},
    {ctileblock, pixelsscreenblock, {fam_picture, shp_frame}},
    {filecontent, mappositiondata, {fam_content, shp_card}},
};

constexpr std::array<Tkind, blocktypecount> typekinds = placeblocktyperuns(kindruns, Tkind{fam_count, shp_card});
static_assert(everyblocktypeinonerun(kindruns), "every block type stands in one run of kindruns");

// Labels of at most three characters; RAM pages show their number instead.
constexpr const char* labels[] = {
    "-",   "P",   "PL",  "#",   "$",   "C",   "S",   "PR",  "!",   "ROM",  // 0
    "SCR", "SV",  "CH",  "BAS", "VAR", "STK", "MC",  "UDG", "D",   "CD",   // 10
    "!D",  "!C",  "FR",  "PD",  "",    "",    "",    "",    "",    "",     // 20
    "",    "",    "TS",  "LV",  "BD",  "||",  "ST",  "TN",  "PLS", "DR",   // 30
    "C64", "C64", "G>",  "<G",  "JP",  "L>",  "<L",  "CAL", "RET", "SEL",  // 40
    "48",  "TXT", "MSG", "INF", "HW",  "EMU", "CI",  "SNA", "SKP", "PKL",  // 50
    "TR",  "PK",  "ASC", "DRV", "PIC", "SCR", "TD",  "CRT", "MF",  "TAP",  // 60
    "TAP", "IF2", "IF1", "MDR", "DSK", "?",   "LD",  "LDS", "TL",  "TLS",  // 70
    "BB",  "BET", "BD",  "BD",  "GS",  "GS",  "R1",  "R2",  "R3",  "PC",   // 80
    "IM",  "IF1", "IF2", "BRD", "R",   "LDI", "VS",  "Z80", "JM",  "JOY",  // 90
    "7FD", "FFD", "AY",  "HW",  "WP",  "VOL", "PK",  "SEM", "SNA", "SP",   // 100
    "ZX",  "RAW", "VER", "SZX", "FE",  "MSP", "DRM", "KEY", "JOY", "MOU",  // 110
    "+3",  "TMX", "GSV", "GSO", "COV", "FT",  "FI",  "P",   "PL",  "#",    // 120
    "$",   "C",   "S",   "P",   "PL",  "#",   "$",   "C",   "S",   "?",    // 130
    "!",   "H",   "XD",  "XF",  "CRT", "TYP", "SID", "TRK", "SEC", "BLK",  // 140
    "RES", "FAT", "180", "720", "IMG", "CM",  "TCM", "CPD", "CPS", "MET",  // 150
    "P",   "PL",  "#",   "$",   "C",   "S",   "?",   "PR",  "D80", "D40",  // 160
    "S80", "S40", "1FD", "EF7", "",    "",    "",    "",    "",    "",     // 170
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 180
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 190
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 200
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 210
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 220
    "BNK", "259", "+D",  "+DR", "IDE", "+DD", "+DL", "ATP", "ATA", "CF",   // 230
    "CFP", "TMX", "CSW", "GPS", "SYM", "STR", "GD",  "SYM", "STR", "LVL",  // 240
    "TXT", "DRV", "PLS", "||",  "PD",  "BP",  "GEN", "P",   "PL",  "#",    // 250
    "$",   "C",   "CA",  "S",   "?",   "48",  "128", "OPN", "MGT", "IMG",  // 260
    "SA",  "X",   "DIR", "CR",  "SAM", "REM", "DAT", "PAL", "ULA", "HC",   // 270
    "HR",  "FF",  "CT",  "MLT", "BT",  "PIX", "FC",  "MAP",                // 280
};
static_assert(std::size(labels) == blocktypecount);

// Glyphs are five rows high and three (a few five) columns wide.
struct Tglyph {
    char c;
    const char* rows[5];
    int width() const { return int(std::strlen(rows[0])); }
};

constexpr Tglyph font[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", ".#.", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'#', {".#.#.", "#####", ".#.#.", "#####", ".#.#."}},
    {'$', {".####", "#.#..", ".###.", "..#.#", "####."}},
    {'!', {".#.", ".#.", ".#.", "...", ".#."}}, {'?', {"##.", "..#", ".#.", "...", ".#."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'-', {"...", "...", "###", "...", "..."}},
    {'|', {".#.", ".#.", ".#.", ".#.", ".#."}}, {'<', {"..#", ".#.", "#..", ".#.", "..#"}},
    {'>', {"#..", ".#.", "..#", ".#.", "#.."}},
};

const Tglyph* findglyph(char c)
{
    for (const Tglyph& g : font)
        if (g.c == c)
            return &g;
    return nullptr;
}

Trgba shade(Trgba c, int percent)
{
    auto part = [&](uint8_t v) { return uint8_t(std::clamp(v * percent / 100, 0, 255)); };
    return makergba(part(rgbared(c)), part(rgbagreen(c)), part(rgbablue(c)));
}

Trgba lighten(Trgba c, int percent)
{
    auto part = [&](uint8_t v) { return uint8_t(v + (255 - v) * percent / 100); };
    return makergba(part(rgbared(c)), part(rgbagreen(c)), part(rgbablue(c)));
}

bool islight(Trgba c)
{
    return rgbared(c) * 299 + rgbagreen(c) * 587 + rgbablue(c) * 114 > 165 * 1000;
}

// Draws on the 16-unit grid of an icon of any size.
class Tcanvas {
public:
    Tcanvas(TRgbaImage& image, int size) : image_(image), scale_(size / 16.0) {}

    int px(double unit) const { return int(std::lround(unit * scale_)); }

    void rect(double x, double y, double w, double h, Trgba c)
    {
        int left = px(x), top = px(y);
        image_.fillrect(left, top, px(x + w) - left, px(y + h) - top, c);
    }

    // A filled shape given as one horizontal span per unit row.
    void spans(const double (*span)[2], int rows, double top, Trgba fill, Trgba edge)
    {
        for (int r = 0; r < rows; ++r)
            rect(span[r][0], top + r, span[r][1] - span[r][0], 1, fill);
        // An outline one pixel wide: a pixel of the shape beside a pixel outside it.
        TRgbaImage copy = image_;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x) {
                if (copy.pixel(x, y) != fill)
                    continue;
                if (copy.pixel(x - 1, y) != fill || copy.pixel(x + 1, y) != fill ||
                    copy.pixel(x, y - 1) != fill || copy.pixel(x, y + 1) != fill ||
                    !copy.contains(x - 1, y) || !copy.contains(x + 1, y) ||
                    !copy.contains(x, y - 1) || !copy.contains(x, y + 1))
                    image_.setpixel(x, y, edge);
            }
    }

    TRgbaImage& image() { return image_; }

private:
    TRgbaImage& image_;
    double scale_;
};

void drawshape(Tcanvas& canvas, Tshape shape, Trgba fill, Trgba edge)
{
    double span[16][2];
    int rows = 14;
    double top = 1;
    auto full = [&](double left, double right) {
        for (int r = 0; r < rows; ++r) {
            span[r][0] = left;
            span[r][1] = right;
        }
    };
    switch (shape) {
    case shp_card:  // folded top-right corner
        full(2, 14);
        for (int r = 0; r < 4; ++r)
            span[r][1] = 10 + r;
        break;
    case shp_tile:
        full(1, 15);
        break;
    case shp_chip:
        full(3, 13);
        break;
    case shp_tag:  // a notch on the left, like a label tag
        full(1, 15);
        for (int r = 0; r < rows; ++r) {
            int d = std::abs(2 * r + 1 - rows) / 2;  // 6..0..6
            span[r][0] = 1 + std::max(0, 3 - d);
        }
        break;
    case shp_info:  // corners cut
        full(1, 15);
        for (int r = 0; r < 3; ++r) {
            span[r][0] = span[rows - 1 - r][0] = 4 - r;
            span[r][1] = span[rows - 1 - r][1] = 12 + r;
        }
        break;
    case shp_frame:
        full(1, 15);
        break;
    case shp_hexagon:  // pointed left and right
        for (int r = 0; r < rows; ++r) {
            double d = std::floor(std::abs(r + 0.5 - rows / 2.0));
            span[r][0] = 1 + d / 2;
            span[r][1] = 15 - d / 2;
        }
        break;
    }
    canvas.spans(span, rows, top, fill, edge);

    switch (shape) {
    case shp_card:  // the fold
        for (int r = 0; r < 4; ++r)
            canvas.rect(10 + r, 1 + r, 14 - (10 + r), 1, lighten(fill, 55));
        canvas.rect(10, 1, 1, 4, edge);
        canvas.rect(10, 4, 4, 1, edge);
        break;
    case shp_tile:  // the band below
        canvas.rect(2, 11.5, 12, 2.5, shade(fill, 60));
        break;
    case shp_chip:  // pins
        for (int p = 0; p < 4; ++p) {
            canvas.rect(1, 3 + p * 3, 2, 1, edge);
            canvas.rect(13, 3 + p * 3, 2, 1, edge);
        }
        canvas.rect(6.5, 1, 3, 1, edge);  // the notch of pin 1
        break;
    case shp_frame: {  // an inner frame
        Trgba inner = lighten(fill, 35);
        canvas.rect(3, 3, 10, 1, inner);
        canvas.rect(3, 12, 10, 1, inner);
        canvas.rect(3, 3, 1, 10, inner);
        canvas.rect(12, 3, 1, 10, inner);
        break;
    }
    default:
        break;
    }
}

void drawlabel(TRgbaImage& image, int size, std::string_view label, Tshape shape, Trgba ink,
               Trgba shadow, double centrey)
{
    if (label.empty())
        return;
    std::vector<const Tglyph*> glyphs;
    int units = -1;  // the label's width in font pixels, one between glyphs
    for (char c : label)
        if (const Tglyph* g = findglyph(c)) {
            glyphs.push_back(g);
            units += g->width() + 1;
        }
    if (glyphs.empty())
        return;
    // Font pixels are whole pixels; a label too wide for its shape gets smaller ones.
    int dot = std::max(1, size / 16);
    while (dot > 1 && units * dot > labelroom[shape] * size / 16)
        --dot;
    const int width = units * dot;
    const int height = 5 * dot;
    const int left = (size - width) / 2;
    const int top = int(std::lround(centrey * size / 16.0)) - height / 2;
    for (int pass = 0; pass < 2; ++pass) {
        // A dark shadow one pixel down and right keeps light text readable.
        const int off = pass == 0 ? 1 : 0;
        const Trgba colour = pass == 0 ? shadow : ink;
        if (pass == 0 && shadow == rgbatransparent)
            continue;
        int x = left;
        for (const Tglyph* g : glyphs) {
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < g->width(); ++col)
                    if (g->rows[row][col] == '#')
                        image.fillrect(x + col * dot + off, top + row * dot + off, dot, dot, colour);
            x += (g->width() + 1) * dot;
        }
    }
}

}  // namespace

int TSpectrumBlockImages::count() const
{
    return blocktypecount;
}

const TRgbaImage& TSpectrumBlockImages::image(int type) const
{
    if (!isvalidblocktype(type))
        return none_;
    std::vector<TRgbaImage>& slots = drawn_[scaling_ <= ics_large ? scaling_ : ics_small];
    if (slots.empty())
        slots.resize(blocktypecount);
    TRgbaImage& icon = slots[size_t(type)];
    if (icon.empty())
        icon = drawblockicon(type, iconsize());
    return icon;
}

int TSpectrumBlockImages::drawncount() const
{
    int n = 0;
    for (const auto& slots : drawn_)
        for (const TRgbaImage& icon : slots)
            n += !icon.empty();
    return n;
}

TRgbaImage TSpectrumBlockImages::drawblockicon(int type, int size)
{
    size = std::clamp(size, 8, 256);
    if (!isvalidblocktype(type))
        type = noblock;
    TRgbaImage image(size, size, rgbatransparent);
    const Tkind kind = typekinds[size_t(type)];
    const Trgba fill = familycolours[kind.family];
    const Trgba edge = shade(fill, 50);
    Tcanvas canvas(image, size);
    drawshape(canvas, kind.shape, fill, edge);

    std::string label = labels[type];
    if (label.empty()) {  // a RAM page: its number
        const int page = type <= rampage7block ? type - rampage0block : type - rampage8block + 8;
        label = std::to_string(page);
    }
    const bool light = islight(fill);
    const Trgba ink = light ? makergba(20, 20, 20) : makergba(255, 255, 255);
    const Trgba shadow = light ? rgbatransparent : shade(fill, 35);
    const double centrey = kind.shape == shp_tile ? 7 : kind.shape == shp_card ? 9 : 8;
    drawlabel(image, size, label, kind.shape, ink, shadow, centrey);
    return image;
}
