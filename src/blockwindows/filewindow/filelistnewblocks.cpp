// The file window's new blocks: empty program and variables blocks, screens
// of every layout (with a ULAplus palette record where the layout carries
// one), char maps and colour tiles, each appended with the pause the file's
// format gives it. Headers are never made up here: the user composes them in
// the data-block composer, offered only the header types of the file's
// medium.
#include "blockwindows/filewindow/filelistform.h"

#include "blockwindows/composer/composerentries.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "common/utility.h"
#include "controls/flowtoolbar.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/ulapalette.h"
#include "model/blockfields.h"
#include "model/filetypes.h"

#include <QAction>

#include <array>

namespace {

// The attribute byte of empty screens and tiles: white paper, black ink.
constexpr char emptyattribute = 56;
constexpr int screenpixelsize = 6144;

// The header types a file type's medium offers: SCREEN$ headers, then program headers.
struct Theadertypes {
    int firstfiletype, lastfiletype;
    Tblockarray screens;
    Tblockarray programs;
};
const std::array<Theadertypes, 5> headertypetable = {{
    {ft_dsk, ft_dsk, {dskscreensheader}, {dskprogramheader, dskprogramlineheader}},
    {ft_trd, ft_scl, {trdscreensheader}, {trdprogramheader, trdprogramlineheader}},
    {ft_mgt, ft_img, {mgtscreensheader, mgtscreensautostartheader}, {mgtprogramheader, mgtprogramlineheader}},
    {ft_hobetabasic, ft_hobetabasic, {tapescreensheader}, {trdprogramheader, trdprogramlineheader}},
    {ft_hobetacode, ft_hobetacode, {trdscreensheader}, {tapeprogramheader, tapeprogramlineheader}},
}};
const Theadertypes tapeheadertypes{ft_none, ft_none, {tapescreensheader}, {tapeprogramheader, tapeprogramlineheader}};

const Theadertypes& headertypes(int filetype)
{
    for (const Theadertypes& row : headertypetable)
        if (filetype >= row.firstfiletype && filetype <= row.lastfiletype)
            return row;
    return tapeheadertypes;
}

// The file types whose new screens and programs carry no pause (disk images,
// and Hobeta files of the kind that holds them).
bool screenwithoutpause(int filetype) { return isdiskimagetype(filetype) || filetype == ft_hobetacode; }
bool programwithoutpause(int filetype) { return isdiskimagetype(filetype) || filetype == ft_hobetabasic; }

bool screenkindhaspalette(int kind) { return kind == 2 || kind == 4 || kind == 8; }

} // namespace

int Tfilelistform::resolvefiletype(int filetype) const
{
    if (filetype == ft_none && OnGetFileType)
        return OnGetFileType();
    return filetype;
}

void Tfilelistform::composeheader(const Tblockarray& types, const char* caption, bool notifyhost)
{
    int index, count;
    if (composedatablock(this, iconscaling_, *spectrumfile_, 1, types, index, count, true, caption) && notifyhost)
        notify();
}

void Tfilelistform::addscreenblock(bool clear, Tnewblockmode mode, bool notifyhost, int screenkind, int filetype,
                                   bool palettefromglobal)
{
    if (clear)
        clearfile();
    filetype = resolvefiletype(filetype);
    if (mode != nb_data)
        composeheader(headertypes(filetype).screens, "Add screen header...", notifyhost);
    if (mode == nb_header)
        return;
    TSpectrumFile& file = *spectrumfile_;
    std::string screen(screenpixelsize, '\0');
    int type;
    int32_t pause = 0;
    if (screenkind == 1 || screenkind == 2) {
        type = screensblock;
        screen.append(768, emptyattribute);
        pause = screenwithoutpause(filetype) ? -1 : 0;
    } else if (screenkind == 7 || screenkind == 8) {
        type = mltscreensblock;
        screen.append(screenpixelsize, emptyattribute);
    } else if (screenkind == 9) {
        type = pixelsscreenblock;
    } else {
        type = timexhicolorscreensblock;
        screen.append(screenpixelsize, emptyattribute);
    }
    file.addblockfromstring(type, int32_t(screen.size()), screen, pause, false);
    const int screenrow = file.getblockcount() - 1;
    if (screenkindhaspalette(screenkind)) {
        Tulaplusdata palette;
        if (palettefromglobal)
            ulacolorpalette.getulaplusdata(palette);
        else
            TULAColorPalette::getdefaultulaplusdata(palette);
        const std::string bytes(reinterpret_cast<const char*>(palette.data()), palette.size());
        file.addblockfromstring(ulapluspalette, int32_t(bytes.size()), bytes, -1, false);
    }
    if (notifyhost)
        notify();
    setcurrentblock(screenrow);
}

void Tfilelistform::addprogramorvariables(bool clear, Tnewblockmode mode, bool notifyhost, int filetype, int type)
{
    if (clear)
        clearfile();
    filetype = resolvefiletype(filetype);
    if (mode != nb_data)
        composeheader(headertypes(filetype).programs, "Add program header...", notifyhost);
    if (mode == nb_header)
        return;
    TSpectrumFile& file = *spectrumfile_;
    const int count = file.getblockcount();
    const int lasttype = count > 0 ? file.getblocktype(count - 1) : 0;
    // Program and variables form one group.
    const bool join = (type == programblock && lasttype == varsblock) || (type == varsblock && lasttype == programblock);
    file.addblock(type, std::nullopt, 0, programwithoutpause(filetype) ? -1 : 0, join);
    if (notifyhost)
        notify();
    setcurrentblock(file.getblockcount() - 1);
}

void Tfilelistform::addprogramblock(bool clear, Tnewblockmode mode, bool notifyhost, int filetype)
{
    addprogramorvariables(clear, mode, notifyhost, filetype, programblock);
}

void Tfilelistform::addvariablesblock(bool clear, Tnewblockmode mode, bool notifyhost, int filetype)
{
    addprogramorvariables(clear, mode, notifyhost, filetype, varsblock);
}

void Tfilelistform::addcharmapblock(bool clear, Tnewblockmode mode, bool transparent, bool notifyhost,
                                    int32_t xpixels, int32_t ypixels, std::string id)
{
    if (clear)
        clearfile();
    TSpectrumFile& file = *spectrumfile_;
    if (mode != nb_data) {
        if (xpixels > 0 && ypixels > 0) {
            file.addblockparams(imageformatdescription, {int64_t(xpixels), int64_t(ypixels)}, std::nullopt, 0, -1,
                                false);
            if (notifyhost)
                notify();
        } else
            composeheader({imageformatdescription}, "Add image format descriptor...", notifyhost);
    }
    if (mode == nb_header)
        return;
    const int count = file.getblockcount();
    std::string params;
    const int lasttype = count > 0 ? file.getblocktype(count - 1) : 0;
    if (id.empty() && (lasttype == colouredcharmap || lasttype == transparentcharmap) && file.getparams(count - 1, params)) {
        const int last = chxtexttoid(getfield(params, cmf_id, templatevalueseparator));
        if (last >= 0)
            id = chxidtotext(last + 1);
    }
    int format;
    int32_t x = -1, y = -1;
    if (file.findnextblock(0, imageformatdescription, format) && file.getparams(format, params)) {
        x = texttointeger(getfield(params, iff_width, templatevalueseparator), -1);
        y = texttointeger(getfield(params, iff_height, templatevalueseparator), -1);
    }
    if (x >= 0 && y >= 0)
        file.appendcharmap(transparent, id, (x + 7) / 8, (y + 7) / 8);
    else
        composeheader({uint16_t(transparent ? transparentcharmap : colouredcharmap)}, "Add character map...", false);
    if (notifyhost)
        notify();
    if (file.getblockcount() > count)
        setcurrentblock(file.getblockcount() - 1);
}

void Tfilelistform::addtileblocks(bool clear, bool notifyhost, int count, int type, int attributebytes,
                                  uint8_t attribute)
{
    if (clear)
        clearfile();
    TSpectrumFile& file = *spectrumfile_;
    const std::string tile = std::string(32, '\0') + std::string(size_t(attributebytes), char(attribute));
    file.beginupdate();
    for (int i = 0; i < count; ++i)
        file.addblock(type, tile, int32_t(tile.size()), -1, false);
    file.endupdate();
    if (notifyhost)
        notify();
    setcurrentblock(file.getblockcount() - 1);
}

void Tfilelistform::addctileblocks(bool clear, bool notifyhost, int count, uint8_t attribute)
{
    addtileblocks(clear, notifyhost, count, ctileblock, 32, attribute);
}

void Tfilelistform::addbtileblocks(bool clear, bool notifyhost, int count, uint8_t attribute)
{
    addtileblocks(clear, notifyhost, count, btileblock, 16, attribute);
}

void Tfilelistform::createnewblockactions()
{
    auto make = [this](const char* name, const char* caption, const char* hint, std::function<void()> run,
                       bool thencurrent) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, [this, run, thencurrent] {
            run();
            if (thencurrent && currentblock() >= 0)
                gotoblock(currentblock());
        });
        addAction(action);
        toolbar_->addAction(action);
        return action;
    };
    toolbar_->addSeparator();
    CreateProgramHeaderAction = make("CreateProgramHeaderAction", "Program header",
                                     "adds a new program header at the end of the list",
                                     [this] { addprogramblock(false, nb_header, true, ft_none); }, false);
    CreateScreensHeaderAction = make("CreateScreensHeaderAction", "SCREEN$ header",
                                     "adds a new SCREEN$ header at the end of the list",
                                     [this] { addscreenblock(false, nb_header, true, 1, ft_none, false); }, false);
    CreateProgramBlockAction = make("CreateProgramBlockAction", "Program block",
                                    "adds a new, empty program datablock at the end of the list",
                                    [this] { addprogramblock(false, nb_data, true, ft_none); }, true);
    CreateVariablesBlockAction = make("CreateVariablesBlockAction", "Variables block",
                                      "adds a new, empty variables datablock at the end of the list",
                                      [this] { addvariablesblock(false, nb_data, true, 0); }, true);
    CreateScreensBlockAction = make("CreateScreensBlockAction", "SCREEN$ block",
                                    "adds a new, empty SCREEN$ datablock at the end of the list",
                                    [this] { addscreenblock(false, nb_data, true, 1, ft_none, false); }, true);
    CreateTimexScreensBlockAction = make(
        "CreateTimexScreensBlockAction", "Timex screen block",
        "adds a new, empty Timex screen datablock at the end of the list",
        [this] {
            const int kind = OnGetFileType && OnGetFileType() == ft_mlt ? 7 : 3;
            addscreenblock(false, nb_data, true, kind, ft_none, false);
        },
        true);
    CreateCharMapHeaderAction = make("CreateCharMapHeaderAction", "Image format header", "adds a new image format header",
                                     [this] { addcharmapblock(false, nb_header, false, true, 0, 0, {}); }, false);
    CreateColouredCharMapAction = make("CreateColouredCharMapAction", "Coloured image",
                                       "adds a new, empty coloured image",
                                       [this] { addcharmapblock(false, nb_data, false, true, 0, 0, {}); }, true);
    CreateTransparentCharMapAction = make("CreateTransparentCharMapAction", "Transparent image",
                                          "adds a new, transparent image",
                                          [this] { addcharmapblock(false, nb_data, true, true, 0, 0, {}); }, true);
    CreateCtileBlockAction = make("CreateCtileBlockAction", "Colour tile",
                                  "adds a new, empty Bifrost*ColorTile datablock at the end of the list",
                                  [this] { addctileblocks(false, true, 1, emptyattribute); }, true);
    CreateBtileBlockAction = make("CreateBtileBlockAction", "Nirvana tile",
                                  "adds a new, empty Nirvana color tile datablock at the end of the list",
                                  [this] { addbtileblocks(false, true, 1, emptyattribute); }, true);
}
