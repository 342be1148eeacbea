// The help page of every help context (see helppages.h).
#include "uibase/helppages.h"

namespace {

// Several contexts share one page, for example every grid command goes to grid.html. The
// hc_contents row must stay first, because helppageof falls back to pages[0].
constexpr Thelppage pages[] = {
    {hc_contents, "index.html"},
    {hc_mainwindow, "mainwindow.html"},
    {hc_options, "options.html"},
    {hc_contexthelp, "mainwindow.html"},
    {hc_sourcegrid, "grid.html"},
    {hc_copy, "grid.html"},
    {hc_cut, "grid.html"},
    {hc_paste, "grid.html"},
    {hc_insertline, "grid.html"},
    {hc_deleteline, "grid.html"},
    {hc_insertfile, "disassembly.html"},
    {hc_separatecommands, "grid.html"},
    {hc_connectcommands, "grid.html"},
    {hc_newfile, "mainwindow.html"},
    {hc_openfile, "mainwindow.html"},
    {hc_savefile, "mainwindow.html"},
    {hc_savefileas, "mainwindow.html"},
    {hc_assemble, "assembling.html"},
    {hc_showfile, "filewindow.html"},
    {hc_applications, "options.html"},
    {hc_errorwindow, "assembling.html"},
    {hc_displaywindow, "assembling.html"},
    {hc_foundlabels, "labels.html"},
    {hc_dropbox, "dropbox.html"},
    {hc_hexview, "grid.html"},
    {hc_charview, "grid.html"},
    {hc_columns, "grid.html"},
    {hc_importfile, "dropbox.html"},
    {hc_deletedropboxfile, "dropbox.html"},
    {hc_exportfile, "dropbox.html"},
    {hc_filewindow, "filewindow.html"},
    {hc_insertbuffer, "editors.html"},
    {hc_byteeditor, "byteeditor.html"},
    {hc_optionsdialog, "options.html"},
    {hc_fileattributes, "editors.html"},
    {hc_selectblock, "selectblock.html"},
    {hc_headerchanger, "editors.html"},
    {hc_paletteeditor, "paletteeditor.html"},
    {hc_pulseeditor, "pulseeditor.html"},
    {hc_editbytes, "editors.html"},
};

} // namespace

std::span<const Thelppage> helppagetable() { return pages; }

const char* helppageof(int context)
{
    // This is a linear search in which the first matching row wins, so a later row repeating a
    // context is never reached.
    for (const Thelppage& row : pages)
        if (row.context == context)
            return row.page;
    // A context with no row gets the contents page rather than null, so callers always get a file
    // name.
    return pages[0].page;
}
