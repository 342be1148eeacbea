// The members of the Vorrekhaus family as far as this program names them: the
// hosting modes and the registry keys under which a member keeps its settings.
#pragma once

#include <cstdint>
#include <string>

enum Tapplicationmode : uint8_t { am_normal, am_asdialog, am_inlauncher };

// Index of this program in the family table.
constexpr int tamselapplication = 7;

// The display name without blanks ("Tamsel" for 7); empty outside the table.
std::string getapplicationname(int index);
// The display name as stored, with its four trailing blanks (the caption).
std::string getapplicationtitle(int index);
// "Software\Vorrekhaus\" + identifier of the key name, then "\AsDialog" for
// mode 1 or "\InOstrel" for mode 2.
std::string getapplicationkey(int index, int mode);
// The application key, then "\Settings" for kind 1 or "\Settings\Bars" for kind 2.
std::string getsettingskey(int index, int kind, int mode);
