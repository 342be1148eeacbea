// What the program asks of the operating system: its own folder, a private
// temporary folder, the switches and the file given on the command line, file
// sizes and attributes, and the system version. Linux stands in for the
// Windows services here; each routine says what it answers. Nothing here
// needs Qt (the program the desktop associates with a document, which starts
// other programs, is in association.h). The two edit-field routines of the
// dialogs (disableedit, enableedit) are widget routines: see
// controls/editenabling.h.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>

// The folder of the running program's file, ending in "/".
std::string programfolder();

// An environment variable holding an absolute folder, trailing "/" removed;
// empty when unset, relative or the root.
std::string absoluteenvironment(const char* name);

// A folder private to the user (mode 0700, owned by the user), created when
// missing, ending in "/": $XDG_RUNTIME_DIR/tamsel/ when the runtime folder is
// usable, else /tmp/tamsel-<uid>/ (or under $TMPDIR). A folder of that name
// owned by someone else, or open to others, is refused and a fresh private
// folder made instead. Empty when no folder can be made at all.
std::string gettempdirectory();

// The command line the switches are read from: the program's arguments without
// the program name. Until main sets it, it is read from /proc/self/cmdline.
void setcommandline(int argc, const char* const* argv);
void setcommandline(const TStringList& arguments);
const TStringList& commandlinearguments();

// With an empty name: the file given on the command line (the arguments that
// are not switches, joined by one blank, trimmed, surrounding double quotes
// taken off; empty when none) and true. With a name: the value of the switch
// "/NAME=VALUE" or "--name=value" (name without regard to A-Z case, blanks
// around name and value allowed, exactly one "="), or false and an empty value.
// An argument is a switch when it starts with "--", or with "/" followed by a
// known switch name (WRITEPROTECTION, ASDIALOG, INOSTREL or the name asked
// for); any other argument, an absolute path included, is part of the file name.
// A switch the shell split into words ("/ INOSTREL = YES") is joined back.
bool getcommandlineparameter(const std::string& name, std::string& value);
bool getcommandlineparameter(const TStringList& arguments, const std::string& name, std::string& value);

// Linux has no 8.3 names: the path itself when the file exists, else empty.
std::string getshortfilename(const std::string& filename);

// Gives the owner write permission to a file that lacks it (the read-only
// attribute); changes nothing otherwise.
void clearreadonlyattribute(const std::string& filename);

// The size of a regular file that can be opened for reading; false (size 0)
// otherwise. clearreadonly is accepted for the callers' sake but does nothing:
// a file's permissions are never changed in order to read it.
bool getfilesize(const std::string& filename, int64_t& size, bool clearreadonly);

// Why a file cannot be opened for reading, as the system tells it.
enum Tunreadable : uint8_t {
    ur_none = 0,     // it can be opened
    ur_missing = 1,  // no such file (nor folder on its way)
    ur_folder = 2,   // a folder
    ur_notplain = 3, // a device, a pipe or a socket
    ur_denied = 4,   // the user may not read it
    ur_other = 5,    // any other failure
    ur_linkloop = 6, // symbolic links on the way that lead round in a loop
    ur_danglinglink = 7, // a symbolic link to a file that does not exist
    ur_count
};
// The same look as getfilesize's, with the reason when it fails.
Tunreadable whyunreadable(const std::string& filename, int64_t& size);

// The version record the callers know from Windows, filled from uname:
// majorversion.minorversion.buildnumber are the first three numbers of the
// kernel release ("6.1.0-18-amd64" gives 6, 1, 0); platformid is 2 (the
// NT-family value: the modern code paths); csdversion holds the system name
// and kernel version text (at most 127 characters); producttype 1 (a
// workstation); service-pack numbers and suite mask 0.
struct Tosversioninfo {
    uint32_t size = 0;  // 156 when filled, 0 when the query failed
    uint32_t majorversion = 0;
    uint32_t minorversion = 0;
    uint32_t buildnumber = 0;
    uint32_t platformid = 0;
    std::string csdversion;
    uint16_t servicepackmajor = 0;
    uint16_t servicepackminor = 0;
    uint16_t suitemask = 0;
    uint8_t producttype = 0;
    uint8_t reserved = 0;
};

bool getosversioninfo(Tosversioninfo& info);
// The platform id of the version record; 0 when the query fails.
uint32_t getosplatformid();
