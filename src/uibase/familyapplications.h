// The members of the Vorrekhaus family: the table of the eleven programs with
// their display names and registry keys, the hosting modes (by itself, as
// another member's dialog, inside the launcher), where a member publishes
// its program path (the "Path" value of its application key, read by the
// others through the settings store), and what a block that arrives from
// another member must fit before it replaces anything. How messages travel
// is platform/familytransport.h's business.
#pragma once

#include <cstdint>
#include <string>

enum Tapplicationmode : uint8_t { am_normal, am_asdialog, am_inlauncher };

// Index of this program in the family table; of the siblings that edit a
// block for it (the paint program, the text editor); the number of members.
constexpr int tamselapplication = 7;
constexpr int fennickapplication = 3;
constexpr int drovanapplication = 4;
constexpr int familyapplicationcount = 11;

// The display name without blanks ("Tamsel" for 7); empty outside the table.
std::string getapplicationname(int index);
// The display name as stored, with its four trailing blanks (the caption).
std::string getapplicationtitle(int index);
// "Software\Vorrekhaus\" + identifier of the key name, then "\AsDialog" for
// mode 1 or "\InOstrel" for mode 2.
std::string getapplicationkey(int index, int mode);
// The application key, then "\Settings" for kind 1 or "\Settings\Bars" for kind 2.
std::string getsettingskey(int index, int kind, int mode);

// Why the file cannot be run as a program: it is missing or cannot be
// read (unreadablereason), it is a folder, or the user may not run it;
// empty when it may be run.
std::string unrunnablereason(const std::string& program);

// Where member index is installed: the "Path" value of its application key
// under HKEY_CURRENT_USER, or under HKEY_LOCAL_MACHINE only when the user's
// key does not exist. True when a path was read and names a program the
// user may run (unrunnablereason); path holds what was read either way.
bool findapplicationpath(int index, std::string& path);

// The program that edits a block for member index: this program itself for
// Tamsel (started again as a dialog), the others where findapplicationpath
// finds them. True when there is a program that may be run; path holds what
// was found either way.
bool findfamilyprogram(int index, std::string& path);

// The block a calling member handed over: its record text and its type.
struct Tremotedatablock {
    std::string descriptor;
    uint16_t blocktype = 0;
};

// Whether a block from another program may replace one: the record text is
// a block record of a known type, and its length and CRC, where it gives
// them, are those of the bytes. type gets the record's block type.
bool isvalidremotedatablock(const std::string& descriptor, const std::string& bytes, int& type);
