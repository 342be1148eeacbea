// Archives: a Spectrum file opened from inside an archive (ZIP, RAR, LHA/LZH,
// CAB, TAR with or without gzip, bzip2 or xz, as ".tgz" or ".tar.gz" and the
// like, and a file compressed whole with gzip, bzip2, xz, compress or
// uuencode, whose member takes the name of its "begin" line) through
// libarchive. The member list has one line per member with seven fields
// separated by TAB: the name as the archive stores it, the size in bytes, the
// system's type name for the extension, the date and time, four attribute
// letters ("R" read-only, "H" hidden, "S" system, "A" archive, "." where not
// set), the CRC-32 of the member's bytes as eight hexadecimal digits, and the
// member's place in the archive. A member is extracted by its place, so that
// two members of one name each give their own bytes.
//
// An archive comes from outside, so only regular files whose names are safe
// are members: absolute names, names with a ".." part or a control
// character, names that cannot be read, links, devices and folders are never
// listed nor extracted, and every such entry (but a folder) is named in the
// listing's notes with the reason. A file compressed whole must hold what its
// name says (gzip data for ".gz", a "begin" line and an "end" line for
// ".uue"): one that does not is refused with the reason, never listed as a
// member of its own bytes. A member is extracted into memory first, up to a
// size cap checked against the size the archive gives and again while the
// bytes come, and then written by its base name alone into a fresh private
// folder (mode 0700) below "unzip" of the private temporary folder, never
// over a link. Reading is capped as a whole as well, so a small archive that
// unpacks to a huge stream ends with a failure, not a hang. Every refusal and
// failure says why; member names in the texts are shortened and their
// control characters shown as "[n]".
//
// ACE, ARC, ARJ, ZOO, Black Hole, PAK, ZAP, ZTV, MBF, MIM, ENC and XXE files
// are of kinds libarchive does not read: they answer arl_unreadable.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class TMemoryStream;

// Results of listing. 0, 2 and 3 are the archive kit's; 1 says that the kind
// of archive cannot be read at all.
enum Tarchivelistresult : uint8_t {
    arl_listed = 0,
    arl_unreadable = 1,
    arl_password = 2,
    arl_nomember = 3,
    archivelistresultcount
};
extern const char* const archivelistmessages[archivelistresultcount];

// Results of extracting. 3 says that the member was refused (an unsafe name
// or a link, or larger than the cap); its reason is in lasterror().
enum Tarchiveextractresult : uint8_t {
    are_extracted = 0,
    are_password = 1,
    are_failed = 2,
    are_refused = 3,
    archiveextractresultcount
};
extern const char* const archiveextractmessages[archiveextractresultcount];

// How much an archive may make us read.
struct Tarchivelimits {
    int64_t membersize = 64 * 1024 * 1024;   // one member's bytes
    int64_t totalsize = 512 * 1024 * 1024;   // all bytes unpacked while reading one archive
    int32_t entries = 65536;                 // entries looked at
};

// Member-line fields.
enum Tmemberfield : int { mf_name = 1, mf_size, mf_type, mf_time, mf_attributes, mf_crc, mf_place };
constexpr int memberfieldcount = mf_place;
constexpr char memberfieldseparator = '\t';

// A member as the listing gives it: its name as the archive stores it, and
// its place, the number of its entry in the archive counted from 0 (every
// entry counts, listed or not). A place of -1 finds the first entry of the
// name.
struct Tarchivemember {
    Tarchivemember() = default;
    Tarchivemember(std::string membername, int32_t memberplace = -1)
        : name(std::move(membername)), place(memberplace)
    {
    }
    Tarchivemember(const char* membername) : name(membername) {}
    std::string name;
    int32_t place = -1;
};
// The member of a line of the member list.
Tarchivemember memberofline(const std::string& line);

// Why an entry of an archive is not listed (beside a password, which the
// listing names apart). A folder is not a member and is passed over unsaid.
enum Tleftoutreason : uint8_t {
    lo_outside,     // a name with a ".." part, which leads out of its folder
    lo_absolute,    // a name that begins at the root or with a drive letter
    lo_control,     // a name that holds a control character (TAB, CR, LF, ...)
    lo_noname,      // an empty name, or one that ends in a folder separator
    lo_unreadable,  // a name that libarchive cannot give (not valid UTF-8)
    lo_link,        // a symbolic or hard link
    lo_special,     // a device, a named pipe or a socket
    leftoutreasoncount
};
extern const char* const leftoutreasontexts[leftoutreasoncount];

class Tcompressedfile {
public:
    // Fills the member list with the members whose base name matches one of
    // the masks of filter (split at ";", "*" and "?" as wildcards, letter
    // case ignored; an empty filter takes all), sorted without regard to
    // case when asked. 3 for a missing file, no member, or a listing that
    // failed (the list is then empty, lasterror() says why); 3 for an empty
    // list only when reportempty. Members protected by a password are not
    // listed but named in protectedmembers(); 2 when there are such members
    // and no other. An archive of more entries than the limit is listed up
    // to it, and listcut() says so.
    Tarchivelistresult readdirectory(const std::string& archivename, bool reportempty, const std::string& filter,
                                     bool sorted);
    // The same for an archive held in memory; name gives the extension (and
    // the member name of a file compressed whole).
    Tarchivelistresult readdirectorybytes(std::string_view bytes, const std::string& name, bool reportempty,
                                          const std::string& filter, bool sorted);

    // Extracts the member into its own fresh folder below "unzip" of the
    // temporary folder; filename gets the file's path. A name the folder
    // cannot take (longer than a file name may be) fails with the reason.
    Tarchiveextractresult extracttotemp(const std::string& archivename, const Tarchivemember& member,
                                        bool computecrc, std::string& filename, uint32_t& crc, int64_t& size);
    // Extracts the member into the stream (at its start afterwards): the
    // entry at its place, which must bear its name (else the archive changed
    // since it was listed, a failure). A member of no bytes is a failure. crc
    // is 0 unless computecrc.
    Tarchiveextractresult extractfile(const std::string& archivename, const Tarchivemember& member, bool computecrc,
                                      uint32_t& crc, int64_t& size, TMemoryStream& target);
    Tarchiveextractresult extractbytes(std::string_view bytes, const std::string& name, const Tarchivemember& member,
                                       bool computecrc, uint32_t& crc, int64_t& size, TMemoryStream& target);

    int count() const { return int(members_.size()); }
    const TStringList& members() const { return members_; }
    bool passwordasked() const { return passwordasked_; }
    // The names of the members the last listing passed over because a
    // password protects them.
    const TStringList& protectedmembers() const { return protectedmembers_; }
    // The number of entries the last listing stopped at because the archive
    // holds more; 0 when it read them all.
    int32_t listcut() const { return listcut_; }
    // How many entries the last listing left out for the reason (only those
    // that the filter would have taken, had they been safe; an entry whose
    // name cannot be read is counted whatever the filter).
    int32_t leftoutcount(Tleftoutreason reason) const { return leftout_[reason].count; }
    // What the listing has to tell beside its members, one sentence a line:
    // the members protected by a password, the entries left out with their
    // reasons, and a list cut short. The first few names of each are given,
    // shortened; the text is the program's (Windows-1252, names as
    // filenametext writes them).
    std::string listingnotes() const;
    // The reason of the last refusal or failure, in the program's words.
    const std::string& lasterror() const { return lasterror_; }

    void setlimits(const Tarchivelimits& limits) { limits_ = limits; }
    const Tarchivelimits& limits() const { return limits_; }

private:
    struct Tsource;
    // The entries left out for one reason: how many, and the first few names.
    struct Tleftout {
        int32_t count = 0;
        TStringList names;
    };
    Tarchivelistresult list(const Tsource& source, bool reportempty, const std::string& filter, bool sorted);
    Tarchiveextractresult extract(const Tsource& source, const Tarchivemember& member, bool computecrc,
                                  uint32_t& crc, int64_t& size, TMemoryStream& target);
    void leaveout(Tleftoutreason reason, const std::string& name);

    TStringList members_;
    TStringList protectedmembers_;
    Tleftout leftout_[leftoutreasoncount];
    int32_t listcut_ = 0;
    bool passwordasked_ = false;
    std::string lasterror_;
    Tarchivelimits limits_;
};

// Why a name may not be a member's, or leftoutreasoncount for a name that
// may: empty or ending in "/" or "\" (lo_noname), absolute (a leading "/" or
// "\", a drive letter), a ".." part, a control character. A "." part ("./"
// of a tar made of a folder) is harmless: only the base name is ever written.
Tleftoutreason membernamefault(std::string_view name);
// True for a member name that may be extracted (no fault above).
bool issafemembername(std::string_view name);
// A member's name as the program's texts show it, in double quotes: control
// characters as "[n]", a name longer than a line cut in its middle ("..."),
// characters outside Windows-1252 kept whole (filenametext).
std::string membernametext(std::string_view name);
// The part after the last "/" or "\".
std::string memberbasename(std::string_view name);
// The name a member opened from its extracted copy is shown by: the
// archive's path, "/" and the member's name in the archive
// ("/home/me/games.zip/cut.tap"), never the copy's.
std::string archivemembername(const std::string& archivename, std::string_view member);
// The file name the first "begin" line of uuencoded text gives ("begin 644
// game.tap"), reduced to its base name; empty when there is no such line or
// the name is not one a member may have.
std::string uubeginname(std::string_view head);
// Whether a name matches a mask with "*" and "?", letter case ignored.
bool matchesfilemask(std::string_view name, std::string_view mask);
// Whether archives with this extension (without the dot, any letter case)
// can be read: false for the kinds libarchive does not read, named above.
bool isreadablearchiveextension(std::string_view extension);

// The folder "unzip" of the temporary folder, ending in "/"; empty when the
// system gives no private temporary folder.
std::string archivetempfolder();
// At the program's start: makes the folder when it is missing, and removes
// the extraction folders that copies of this program left when they ended
// without clearing them (killed, crashed): only folders under an
// extraction's name ("<process id>-" and six characters), owned by this
// user, whose process no longer runs this program; links are never
// followed. Failures are ignored.
void createtempfolder();
// At the program's end: empties the folder but for the extraction folders of
// other copies of this program that still run. The folder itself stays.
void cleartempfolder();
// Deletes every entry of the folder (sub-folders emptied and removed); links
// are removed, never followed. The folder itself stays; failures are ignored.
void deletefoldercontents(const std::string& folder);
