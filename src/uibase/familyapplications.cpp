// Names and registry keys of the family members (see familyapplications.h).
#include "uibase/familyapplications.h"

#include "common/crc32.h"
#include "common/utility.h"
#include "model/loadmessagesink.h"
#include "model/spectrumfile.h"
#include "platform/saferegistry.h"
#include "uibase/apphelpers.h"

#include <QFileInfo>

namespace {

// One row of the family table: the caption text, and the name that makeidentifier turns into the
// member's registry key part.
struct Tfamilymember {
    const char* title; // display name with four trailing blanks
    const char* keyname;
};

// A member's index is its position in this table, so tamselapplication 7 picks "Tamsel",
// fennickapplication 3 picks "Fennick" and drovanapplication 4 picks "Drovan". Inserting or
// reordering rows changes those indexes. The title and key name can differ: "Drovan" is keyed as
// "Drovan Second Edition".
const Tfamilymember familyapplications[] = {
    {"Wendrith    ", "Wendrith"}, {"Sorbel    ", "Sorbel"},   {"Clavey    ", "Clavey"},
    {"Fennick    ", "Fennick"},   {"Drovan    ", "Drovan Second Edition"},
    {"Gallosk    ", "Gallosk"},   {"Hurnet    ", "Hurnet"},   {"Tamsel    ", "Tamsel"},
    {"Vorrekhaus Ostrel    ", "Ostrel"}, {"Harlune    ", "Harlune"}, {"Belliot    ", "Belliot"},
};

constexpr int familysize = static_cast<int>(sizeof familyapplications / sizeof familyapplications[0]);
// Adding or removing a row without changing familyapplicationcount stops the build.
static_assert(familysize == familyapplicationcount);

} // namespace

std::string getapplicationname(int index)
{
    // Only trim strips the trailing blanks; getapplicationtitle keeps them.
    return index >= 0 && index < familysize ? trim(familyapplications[index].title) : std::string();
}

std::string getapplicationtitle(int index)
{
    return index >= 0 && index < familysize ? std::string(familyapplications[index].title) : std::string();
}

std::string getapplicationkey(int index, int mode)
{
    std::string key = "Software\\Vorrekhaus\\";
    // An index outside the table still gives the bare "Software\Vorrekhaus\" prefix, and the mode
    // suffix is still appended to it.
    if (index >= 0 && index < familysize)
        key += makeidentifier(familyapplications[index].keyname);
    if (mode == am_asdialog)
        key += "\\AsDialog";
    else if (mode == am_inlauncher)
        key += "\\InOstrel";
    return key;
}

std::string getsettingskey(int index, int kind, int mode)
{
    std::string key = getapplicationkey(index, mode);
    // Any kind other than 1 or 2, such as 0 in findapplicationpath, leaves the application key as
    // it is.
    if (kind == 1)
        key += "\\Settings";
    else if (kind == 2)
        key += "\\Settings\\Bars";
    return key;
}

std::string unrunnablereason(const std::string& program)
{
    const QFileInfo info(QString::fromStdString(program));
    // A missing file is reported through unreadablereason before the folder and permission checks
    // are made.
    if (!info.exists())
        return unreadablereason(program);
    if (info.isDir())
        return loadfailuremessage(lfm_folder);
    if (!info.isExecutable())
        return "you may not run it: it lacks the permission to run (chmod +x).";
    return {};
}

bool findapplicationpath(int index, std::string& path)
{
    path.clear();
    const std::string key = getsettingskey(index, 0, am_normal);
    // The user's root is tried first. The first root whose key opens decides the result, so a user
    // key with an empty or unrunnable Path returns false without trying the machine key.
    for (Tregistryroot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TSafeRegistry registry;
        registry.setrootkey(root);
        if (!registry.openkeyreadonly(key))
            continue;
        path = registry.readstringdefault("Path", "");
        return !path.empty() && unrunnablereason(path).empty();
    }
    return false;
}

bool findfamilyprogram(int index, std::string& path)
{
    if (index != tamselapplication)
        return findapplicationpath(index, path);
    // Tamsel edits its own blocks, so its path is the running program's own, which is empty before
    // the application object exists.
    path = programfilename();
    return !path.empty() && unrunnablereason(path).empty();
}

bool isvalidremotedatablock(const std::string& descriptor, const std::string& bytes, int& type)
{
    std::string params;
    if (!parseblockrecord(descriptor, type, params))
        return false;
    const std::string length = getfield(descriptor, brf_length, blockrecordseparator);
    // A length that does not parse becomes -1, which never equals a size, so such a record is
    // rejected. A length of "12" with 10 bytes also fails.
    if (!length.empty() && texttointeger(length, -1) != int64_t(bytes.size()))
        return false;
    const std::string crc = getfield(descriptor, brf_crc, blockrecordseparator);
    // An empty CRC field is accepted; otherwise it is compared with sametext against the CRC-32 of
    // the bytes written as 8 hex digits.
    return crc.empty() || sametext(crc, inttohex(calculatecrc32(bytes.data(), int64_t(bytes.size())), 8));
}
