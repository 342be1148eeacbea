// The file-type table: every file the program opens or saves is classified by
// its extension into one of 88 file types. The table knows each type's
// description, extensions and groups; from it come the type of a file name,
// the filter texts and masks of the open and save dialogs, and the set-up of
// a dialog for the document's current name. The dialog itself belongs to the
// windows; here it is the handful of values handed to it.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFileName;

// The index of a row of filetypetable; 0 is no known type.
using filetype = uint8_t;

constexpr int filetypecount = 88;

// Bit numbers of a row's group set. Bits 0 and 13 never occur in a row; they
// serve only as flags of the dialog operations.
enum filegroup : int {
    fg_allsupported = 0,
    fg_snapshots = 1,
    fg_tapes = 2,
    fg_diskimages = 3,
    fg_microdrives = 4,
    fg_pictures = 5,
    fg_screens = 6,
    fg_charsets = 7,
    fg_basic = 8,
    fg_basin = 9,
    fg_texts = 10,
    fg_archives = 11,
    fg_spectrum = 12,
    fg_allfiles = 13,
};

constexpr uint16_t filegroupbit(int group) { return uint16_t(1u << group); }

extern const std::string_view filegroupnames[14];

struct filetypedescriptor {
    std::string_view description;
    uint16_t groups;
    int32_t extensioncount;          // only the first extensioncount extensions count
    std::string_view extensions[2];  // lower case, without the dot
};

extern const filetypedescriptor filetypetable[filetypecount];

// A set of file types passed to the dialog operations with a group-flag word;
// a type takes part when it is in the set or shares a group with the flags.
using filetypeset = std::bitset<88>;

// The extension of a file name without its dot ("" when it has none); "/" and
// "\" both end a folder.
std::string getfileextension(std::string_view filename);

filetype getfiletype(std::string_view filename);
uint16_t getfilegroups(std::string_view filename);
bool isarchivefile(std::string_view filename);

// The dialog filter: "caption|mask|caption|mask...".
void getfilefilter(const filetypeset& types, uint16_t flags, std::string& filter);
// "*.*" with flag bit 13; else the masks of every taking-part type joined by ";".
void getfilemask(const filetypeset& types, uint16_t flags, std::string& mask);

// What an open or save dialog is given. filterindex counts entries from 1.
struct Tfiledialogsetup {
    std::string filename;
    std::string filter;
    int filterindex = 1;
    std::string defaultext;
};

// Sets the dialog's name and filter; picks the filter entry and default
// extension for the type (the last entry listing one of its extensions wins;
// without a match the dialog's index and extension stay as they were).
void setupfiledialog(Tfiledialogsetup& dialog, std::string_view filename, filetype type,
                     const filetypeset& types, uint16_t flags);
// setupfiledialog with the document's name without its extension (an archive
// member without its folder) and the document's file type.
void preparefiledialog(Tfiledialogsetup& dialog, const TSpectrumFileName& name,
                       const filetypeset& types, uint16_t flags);
