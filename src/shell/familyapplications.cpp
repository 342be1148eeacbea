// Names and registry keys of the family members (see familyapplications.h).
#include "shell/familyapplications.h"

#include "common/utility.h"

namespace {

// The title keeps four trailing blanks while keyname is the separate registry name;
// getapplicationname trims the blanks and getapplicationtitle returns them as stored.
struct Tfamilymember {
    const char* title; // display name with four trailing blanks
    const char* keyname;
};

// The position in this table is the family index used by every function below, so index 7 must
// stay this program's entry to match tamselapplication; rows can only be appended.
const Tfamilymember familyapplications[] = {
    {"Wendrith    ", "Wendrith"}, {"Sorbel    ", "Sorbel"},   {"Clavey    ", "Clavey"},
    {"Fennick    ", "Fennick"},   {"Drovan    ", "Drovan Second Edition"},
    {"Gallosk    ", "Gallosk"},   {"Hurnet    ", "Hurnet"},   {"Tamsel    ", "Tamsel"},
    {"Vorrekhaus Ostrel    ", "Ostrel"}, {"Harlune    ", "Harlune"}, {"Belliot    ", "Belliot"},
};

// Taken from the array size, so a new row extends every bounds check below.
constexpr int familysize = static_cast<int>(sizeof familyapplications / sizeof familyapplications[0]);

} // namespace

std::string getapplicationname(int index)
{
    // An index outside 0..familysize-1, such as -1 or 11, gives an empty string instead of reading
    // past the table.
    return index >= 0 && index < familysize ? trim(familyapplications[index].title) : std::string();
}

std::string getapplicationtitle(int index)
{
    return index >= 0 && index < familysize ? std::string(familyapplications[index].title) : std::string();
}

std::string getapplicationkey(int index, int mode)
{
    std::string key = "Software\\Vorrekhaus\\";
    // An out-of-range index still yields a key: the common prefix alone, plus any mode suffix.
    if (index >= 0 && index < familysize)
        key += makeidentifier(familyapplications[index].keyname);
    // am_normal, and any mode value other than the two named here, adds no suffix.
    if (mode == am_asdialog)
        key += "\\AsDialog";
    else if (mode == am_inlauncher)
        key += "\\InOstrel";
    return key;
}

std::string getsettingskey(int index, int kind, int mode)
{
    std::string key = getapplicationkey(index, mode);
    // Built on the application key, so the mode suffix comes before the settings part; any kind
    // other than 1 or 2 returns the application key unchanged.
    if (kind == 1)
        key += "\\Settings";
    else if (kind == 2)
        key += "\\Settings\\Bars";
    return key;
}
