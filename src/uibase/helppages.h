// Which help page shows which help context. The help is a folder of HTML
// pages beside the contents page (index.html); every help context a window,
// a control or an action carries has its row here, so F1 and the context
// help always find a page written for what the user is looking at.
#pragma once

#include <span>

// Help contexts of the main window's own parts; the actions and the dialogs
// carry theirs where they are made.
enum Thelpcontext : int {
    hc_contents = 0,
    hc_mainwindow = 1,
    hc_options = 11,
    hc_contexthelp = 12,
    hc_sourcegrid = 20,
    hc_copy = 21,
    hc_cut = 22,
    hc_paste = 23,
    hc_insertline = 25,
    hc_deleteline = 26,
    hc_insertfile = 28,
    hc_separatecommands = 31,
    hc_connectcommands = 32,
    hc_newfile = 51,
    hc_openfile = 52,
    hc_savefile = 53,
    hc_savefileas = 54,
    hc_assemble = 55,
    hc_showfile = 56,
    hc_applications = 60,
    hc_errorwindow = 61,
    hc_displaywindow = 62,
    hc_foundlabels = 63,
    hc_dropbox = 64,
    hc_hexview = 71,
    hc_charview = 72,
    hc_columns = 75,
    hc_importfile = 81,
    hc_deletedropboxfile = 82,
    hc_exportfile = 83,
    hc_filewindow = 100,
    hc_insertbuffer = 110,
    hc_byteeditor = 111,
    hc_optionsdialog = 160,
    hc_fileattributes = 242,
    hc_selectblock = 245,
    hc_headerchanger = 260,
    hc_paletteeditor = 270,
    hc_pulseeditor = 280,
    hc_editbytes = 350,
};

struct Thelppage {
    Thelpcontext context;
    const char* page; // a file name in the help folder
};

// One row per help context, in the order of the contexts.
std::span<const Thelppage> helppagetable();
// The page of a help context; "index.html" for 0 and for a context that has
// no row.
const char* helppageof(int context);
