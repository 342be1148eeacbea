// The icons of the main window's actions, drawn by the program at any size:
// each is a small figure on a 16-unit grid (a page, a folder, a disk, a
// clipboard ...) in one consistent style, scaled to the size asked for, so
// the toolbars and menus look the same at 16, 24 and 32 pixels. The main
// window keeps them in a TStaticImageList, which draws them again when the
// layout size changes.
#pragma once

#include <QImage>

#include <string>

class QWidget;
class TStaticImageList;

enum Tactionicon : int {
    ai_filenew, ai_fileopen, ai_filesave, ai_filesaveas, ai_assemble, ai_showfile, ai_fileexit,
    ai_copy, ai_cut, ai_paste, ai_selectall, ai_insertline, ai_deleteline, ai_insertfile,
    ai_separatecommands, ai_connectcommands, ai_hex, ai_char, ai_togglecolumns,
    ai_errorwindow, ai_displaywindow, ai_foundlabelswindow, ai_dropboxwindow,
    ai_importfile, ai_deletedropboxfile, ai_exportfile, ai_editfile,
    ai_options, ai_helpcontext, ai_about,
    ai_count
};

// The object name of the action each icon belongs to.
extern const char* const actioniconactions[ai_count];

QImage drawactionicon(int index, int size);
// One character per icon: "x" for the actions that keep a checked state.
std::string checkableactionicons();
// Fills the list with the icons and gives each action of the form its icon,
// again whenever the list changes (a new size).
void useactionicons(QWidget* form, TStaticImageList& list);
