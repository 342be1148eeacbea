// Archives through libarchive (see archives.h).
#include "platform/archives.h"

#include "common/cp1252.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "platform/processlist.h"
#include "platform/system.h"

#include <ctime>
#include <QDir>
#include <QMimeDatabase>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const archivelistmessages[archivelistresultcount] = {
    "Members listed.",
    "This kind of archive cannot be read.",
    "The archive is protected by a password.",
    "No compressed file found!",
};
static_assert(sizeof archivelistmessages / sizeof archivelistmessages[0] == archivelistresultcount);

const char* const archiveextractmessages[archiveextractresultcount] = {
    "Member extracted.",
    "The member is protected by a password.",
    "The member could not be extracted.",
    "The member was refused.",
};
static_assert(sizeof archiveextractmessages / sizeof archiveextractmessages[0] == archiveextractresultcount);

const char* const leftoutreasontexts[leftoutreasoncount] = {
    "the name leads out of its folder (\"..\")",
    "the name is absolute",
    "the name holds a control character",
    "the name is no file name",
    "the name is not valid UTF-8 text",
    "it is a link, not a file",
    "it is a device, a pipe or a socket, not a file",
};
static_assert(sizeof leftoutreasontexts / sizeof leftoutreasontexts[0] == leftoutreasoncount);

// Where an archive is read from: a file, or bytes in memory under a name.
struct Tcompressedfile::Tsource {
    std::string filename;
    std::string_view bytes;
    std::string name;
    bool inmemory = false;
};

namespace {

// Extensions of files compressed whole, read with libarchive's raw format:
// the one member is the archive's name without that extension, or for a
// uuencoded file the name its "begin" line gives.
// Each with what its data must be, as the refusal of data that is not names it.
struct Twholefilekind {
    std::string_view extension;
    const char* data;
};
constexpr Twholefilekind wholefilekinds[] = {
    {"gz", "gzip-compressed data"},  {"bz", "bzip2-compressed data"}, {"bz2", "bzip2-compressed data"},
    {"z", "compressed data"},        {"xz", "xz-compressed data"},    {"uu", "uuencoded data"},
    {"uue", "uuencoded data"},
};
// A tar archive compressed whole keeps ".tar" before the compression's
// extension ("game.tar.gz"): it is read as the archive it holds.
constexpr std::string_view compressedtarsuffix = ".tar";
constexpr std::string_view uuextensions[] = {"uu", "uue"};
// Archive kinds of the file-type table that libarchive does not read.
constexpr std::string_view unreadableextensions[] = {"ace", "arc", "arj", "zoo", "bh",  "pak",
                                                     "zap", "ztv", "mbf", "mim", "enc", "xxe"};
// How far into a uuencoded file its "begin" line is looked for.
constexpr size_t uubeginsearch = 64 * 1024;
// A member's name in the program's texts: at most so many characters, the
// first and the last half of them around "...".
constexpr size_t shownnamelength = 60;
// Names of each reason of the notes: the first few say what it is.
constexpr size_t notednames = 8;
// The longest file name a folder takes (NAME_MAX of the file systems here).
constexpr size_t longestfilename = 255;

// The chunk in which member bytes are read.
constexpr size_t readchunk = 64 * 1024;

struct Tarchivedeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Tarchiveptr = std::unique_ptr<archive, Tarchivedeleter>;

// The extension of a name's base, in lower case; empty when it has none.
std::string baseextension(const std::string& name)
{
    const std::string base = memberbasename(name);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : lowercase(base.substr(dot + 1));
}

template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The kind of a file compressed whole by its name; null for any other name.
const Twholefilekind* wholefilekind(const std::string& extension)
{
    for (const Twholefilekind& kind : wholefilekinds)
        if (kind.extension == extension)
            return &kind;
    return nullptr;
}

bool iswholefilename(const std::string& name)
{
    const std::string extension = baseextension(name);
    if (extension.empty() || !wholefilekind(extension))
        return false;
    const std::string base = lowercase(memberbasename(name));
    const std::string inner = base.substr(0, base.size() - extension.size() - 1);
    return !(inner.size() > compressedtarsuffix.size() && inner.ends_with(compressedtarsuffix));
}

// The line of text that begins at start, without its line end; start moves
// past it.
std::string_view nextline(std::string_view text, size_t& start)
{
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    start = end + 1;
    return line;
}

// Whether the line begins uuencoded data, "begin <mode> <name>" (base64:
// "begin-base64 <mode> <name>", the mode octal): name is then the rest of
// the line as it stands.
bool isbeginline(std::string_view line, std::string_view& name, bool& base64)
{
    for (std::string_view keyword : {std::string_view("begin "), std::string_view("begin-base64 ")}) {
        if (!line.starts_with(keyword))
            continue;
        const std::string_view rest = line.substr(keyword.size());
        const size_t blank = rest.find(' ');
        if (blank == 0 || blank == std::string_view::npos ||
            rest.substr(0, blank).find_first_not_of("01234567") != std::string_view::npos)
            return false;
        name = rest.substr(blank + 1);
        base64 = keyword.size() > 6;
        return true;
    }
    return false;
}

// The name of the one member of a file compressed whole: the archive's name
// without its extension.
std::string strippedmembername(const std::string& name)
{
    const std::string base = memberbasename(name);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

} // namespace

bool isreadablearchiveextension(std::string_view extension)
{
    return !listed(unreadableextensions, lowercase(std::string(extension)));
}

std::string uubeginname(std::string_view head)
{
    size_t start = 0;
    while (start < head.size()) {
        std::string_view name;
        bool base64 = false;
        if (isbeginline(nextline(head, start), name, base64)) {
            // The name is a file name here, never a path to follow.
            const std::string base = memberbasename(name);
            return issafemembername(base) ? base : std::string();
        }
    }
    return std::string();
}

namespace {

// The member name of a file compressed whole; a uuencoded file (held in
// memory whole) names its member in its "begin" line.
std::string wholefilemembername(const std::string& name, std::string_view bytes)
{
    if (listed(uuextensions, baseextension(name))) {
        const std::string begin = uubeginname(bytes.substr(0, uubeginsearch));
        if (!begin.empty())
            return begin;
    }
    return strippedmembername(name);
}

bool iscontrolcharacter(char c)
{
    return uint8_t(c) < 32 || c == 127;
}

// Why uuencoded text cannot be decoded whole, as Python's uu and the
// uudecode of sharutils refuse it; empty when it can: a "begin" line (in the
// first 64 KB) with an octal mode and a name of no control characters,
// encoded bytes, and the "end" line ("====" after "begin-base64").
std::string uutextfault(std::string_view text)
{
    bool inbody = false, base64 = false, bytes = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t at = start;
        std::string_view line = nextline(text, start);
        if (!inbody) {
            if (at >= uubeginsearch)
                break;
            std::string_view name;
            if (!isbeginline(line, name, base64))
                continue;
            if (std::any_of(name.begin(), name.end(), iscontrolcharacter))
                return "its \"begin\" line holds a control character";
            if (name.find_first_not_of(' ') == std::string_view::npos)
                return "its \"begin\" line names no file";
            inbody = true;
            continue;
        }
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        if (base64 ? line.starts_with("====") : line == "end")
            return bytes ? std::string() : std::string("it holds no encoded bytes");
        // A uuencoded line begins with its count of bytes: "`" and " " say none.
        if (!line.empty() && (base64 || ((uint8_t(line[0]) - 32) & 63) != 0))
            bytes = true;
    }
    if (!inbody)
        return "it has no \"begin\" line";
    return base64 ? "it has no \"====\" line: it is cut short" : "it has no \"end\" line: it is cut short";
}

std::string bytecount(int64_t value)
{
    char text[24];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, error == std::errc() ? end : text);
}

// A cap as the user would say it: "64 MB", or in bytes when not whole megabytes.
std::string capbytestext(int64_t cap)
{
    return cap % (1024 * 1024) == 0 ? bytecount(cap / (1024 * 1024)) + " MB" : bytecount(cap) + " bytes";
}

std::string toolargetext(const std::string& member, int64_t cap)
{
    return membernametext(member) + " is larger than " + capbytestext(cap) + " and is not extracted.";
}

// The system's description of the name's type ("ZIP archive"); empty when it has none.
std::string membertypename(const std::string& name)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(memberbasename(name)),
                                                    QMimeDatabase::MatchExtension);
    return type.isDefault() ? std::string() : trim(type.comment().toStdString());
}

std::string memberattributes(archive_entry* entry, const std::string& base)
{
    const char* flagtext = archive_entry_fflags_text(entry);
    const std::string flags = flagtext ? lowercase(flagtext) : std::string();
    auto hasflag = [&flags](std::string_view name) {
        for (const std::string& flag : splitstrings(flags, ','))
            if (trim(flag) == name)
                return true;
        return false;
    };
    std::string attributes = "....";
    if ((archive_entry_perm(entry) & 0222) == 0)
        attributes[0] = 'R';
    // A name with a leading dot is what a hidden file is here.
    if (hasflag("hidden") || (!base.empty() && base[0] == '.'))
        attributes[1] = 'H';
    if (hasflag("system"))
        attributes[2] = 'S';
    if (hasflag("archive") || hasflag("arch"))
        attributes[3] = 'A';
    return attributes;
}

std::string twodigits(int value)
{
    return std::string{char('0' + value / 10 % 10), char('0' + value % 10)};
}

// The member's time in local time, "yyyy-MM-dd hh:mm". The time zone is
// read once per listing (tzset): localtime_r does not look at it again,
// where a look-up per member cost most of the time of a long listing.
std::string membertime(archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry))
        return std::string();
    const time_t seconds = archive_entry_mtime(entry);
    tm local{};
    if (!localtime_r(&seconds, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > 9999)
        return std::string();
    std::string text = bytecount(local.tm_year + 1900);
    text.insert(0, 4 - std::min<size_t>(4, text.size()), '0');
    return text + "-" + twodigits(local.tm_mon + 1) + "-" + twodigits(local.tm_mday) + " " +
           twodigits(local.tm_hour) + ":" + twodigits(local.tm_min);
}

std::string toolargearchivetext(int64_t cap)
{
    return "The archive unpacks to more than " + capbytestext(cap) + ": it is not read.";
}

// libarchive's reason for its last failure. It gives none where a
// compressed stream ends inside its trailer (gzip's eight bytes of CRC and
// size): the data was cut short there.
std::string archiveerror(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text && *text ? std::string(text) : std::string("unexpected end of file");
}

// One pass over an archive with every read counted against the limits.
class Tarchivewalk {
public:
    Tarchivewalk(const std::string& filename, std::string_view bytes, bool inmemory, bool wholefile,
                 const Tarchivelimits& limits)
        : limits_(limits)
    {
        handle_.reset(archive_read_new());
        if (!handle_)
            return;
        archive_read_support_filter_all(handle_.get());
        if (wholefile)
            archive_read_support_format_raw(handle_.get());
        else
            archive_read_support_format_all(handle_.get());
        const int opened = inmemory ? archive_read_open_memory(handle_.get(), bytes.data(), bytes.size())
                                    : archive_read_open_filename(handle_.get(), filename.c_str(), 64 * 1024);
        opened_ = opened == ARCHIVE_OK;
        if (!opened_) {
            // Opening already asks every reader whether it knows the bytes.
            failed_ = true;
            unrecognised_ = unknownkind();
            error_ = archiveerror(handle_.get());
        }
    }

    bool opened() const { return opened_; }
    archive* handle() const { return handle_.get(); }
    // Whether libarchive knew no reader for the bytes: it says so with
    // EILSEQ (its file-format error here). Any other failure before a
    // format was found, a compressed stream cut short, is damage.
    bool unknownkind() const
    {
        return archive_format(handle_.get()) == 0 && archive_errno(handle_.get()) == EILSEQ;
    }

    // The next entry; false at the end, on damage, or past a limit.
    bool next(archive_entry*& entry)
    {
        if (!opened_ || failed_ || cut_)
            return false;
        const int result = archive_read_next_header(handle_.get(), &entry);
        if (result == ARCHIVE_EOF)
            return false;
        if (++entries_ > limits_.entries && (result == ARCHIVE_OK || result == ARCHIVE_WARN)) {
            // One entry more than the limit is there: the walk stops short.
            cut_ = true;
            return false;
        }
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
            failed_ = true;
            unrecognised_ = entries_ == 1 && unknownkind();
            error_ = archiveerror(handle_.get());
            return false;
        }
        return true;
    }

    // Reads the entry's bytes, every one counted against the whole
    // archive's cap: into out (when given) and into the CRC while there are
    // no more than keep of them; over tells that there were more. Reading
    // goes on to the entry's end unless stopwhenover, so that nothing is
    // left for the library to skip unseen. False on damage or past the cap.
    bool readdata(int64_t keep, std::string* out, bool stopwhenover, uint32_t& crc, int64_t& size, bool& over)
    {
        crc = 0xFFFFFFFFu;
        size = 0;
        over = false;
        char buffer[readchunk];
        for (;;) {
            const la_ssize_t n = archive_read_data(handle_.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0) {
                failed_ = true;
                error_ = archiveerror(handle_.get());
                return false;
            }
            total_ += n;
            if (total_ > limits_.totalsize) {
                failed_ = true;
                toolarge_ = true;
                return false;
            }
            size += n;
            if (over || size > keep) {
                if (!over && out)
                    std::string().swap(*out);
                over = true;
                if (stopwhenover)
                    return true;
                continue;
            }
            crc32update(buffer, size_t(n), crc);
            if (out)
                out->append(buffer, size_t(n));
        }
        crc = ~crc;
        return true;
    }

    bool failed() const { return failed_; }
    // The place of the entry last read: its number in the archive from 0.
    int32_t place() const { return entries_ - 1; }
    // Whether a decoder of libarchive took the bytes (a compression or
    // uuencoding): raw bytes are no file compressed whole.
    bool decoded() const { return opened_ && archive_filter_count(handle_.get()) > 1; }
    // Whether the archive held more entries than the limit lets us look at.
    bool cut() const { return cut_; }
    bool unrecognised() const { return unrecognised_; }
    bool toolarge() const { return toolarge_; }
    // Why it failed, in libarchive's words; never empty after a failure.
    const std::string& error() const { return error_; }

private:
    Tarchiveptr handle_;
    const Tarchivelimits& limits_;
    bool opened_ = false;
    bool failed_ = false;
    bool unrecognised_ = false;
    bool toolarge_ = false;
    bool cut_ = false;
    int32_t entries_ = 0;
    int64_t total_ = 0;
    std::string error_;
};

// The entry's name as the archive stores it, or the name of a file
// compressed whole; empty when it has none that can be given (readable
// tells which).
std::string entryname(archive_entry* entry, bool wholefile, const std::string& wholename, bool& readable)
{
    readable = true;
    if (wholefile)
        return wholename;
    const char* name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    readable = name != nullptr;
    return name ? std::string(name) : std::string();
}

// Why the entry is no member (leftoutreasoncount for a regular file under a
// safe name); a folder is lo_special here, its callers pass it over unsaid.
Tleftoutreason leftoutreason(archive_entry* entry, const std::string& name, bool readable)
{
    if (!readable)
        return lo_unreadable;
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
        return lo_link;
    if (archive_entry_filetype(entry) != AE_IFREG)
        return lo_special;
    return membernamefault(name);
}

bool isfolder(archive_entry* entry)
{
    return archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry);
}

// A file compressed whole must hold what its name says, or it would be
// listed as a member of its own bytes: a decoder of libarchive must take it,
// and uuencoded text must be whole (libarchive takes text cut short, and
// refuses text without saying why).
std::string wholefilerefusal(const std::string& name, std::string_view bytes, const Tarchivewalk& walk)
{
    const Twholefilekind* kind = wholefilekind(baseextension(name));
    std::string why = listed(uuextensions, kind->extension) ? uutextfault(bytes) : std::string();
    const bool taken = walk.opened() ? walk.decoded() : !walk.unrecognised();
    if (why.empty() && taken)
        return std::string();
    if (why.empty() && listed(uuextensions, kind->extension))
        why = "its encoded lines cannot be read";
    return membernametext(memberbasename(name)) + " holds no " + kind->data + (why.empty() ? "" : ": " + why) + ".";
}

// libarchive's gzip reader takes a member whose CRC-32 or length in its
// trailer does not match its data as good: each gzip layer of the walk's
// filters is read once more with zlib, which checks both, from the bytes
// the layers beneath it give (none: the file itself). Empty when every one
// matches, else why one does not. Only a mismatch is said here: a stream cut
// short or damaged otherwise is the walk's to find, in its own words. A gzip
// layer inside another is read whole by the one around it and is left to
// the walk.
std::string gzipfault(const std::string& filename, std::string_view bytes, bool inmemory, const Tarchivewalk& walk,
                      const Tarchivelimits& limits)
{
    archive* handle = walk.handle();
    const int count = walk.opened() ? archive_filter_count(handle) : 0;
    // Filter 0 is the one closest to the archive's format, the last the file itself.
    for (int layer = 0; layer + 1 < count; ++layer) {
        if (archive_filter_code(handle, layer) != ARCHIVE_FILTER_GZIP)
            continue;
        std::vector<int> beneath;
        for (int below = layer + 1; below + 1 < count; ++below)
            beneath.push_back(archive_filter_code(handle, below));
        if (std::find(beneath.begin(), beneath.end(), ARCHIVE_FILTER_GZIP) != beneath.end())
            continue;
        Tarchiveptr raw(archive_read_new());
        if (!raw)
            return {};
        for (const int code : beneath)
            archive_read_support_filter_by_code(raw.get(), code);
        archive_read_support_format_raw(raw.get());
        archive_entry* entry = nullptr;
        if ((inmemory ? archive_read_open_memory(raw.get(), bytes.data(), bytes.size())
                      : archive_read_open_filename(raw.get(), filename.c_str(), 64 * 1024)) != ARCHIVE_OK ||
            archive_read_next_header(raw.get(), &entry) != ARCHIVE_OK)
            continue;
        z_stream stream {};
        if (inflateInit2(&stream, 15 + 16) != Z_OK)
            return {};
        std::string fault;
        std::vector<unsigned char> out(readchunk);
        int64_t unpacked = 0;
        bool ended = false;  // the stream ended: only another member may follow
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (fault.empty() && archive_read_data_block(raw.get(), &block, &size, &offset) == ARCHIVE_OK) {
            stream.next_in = static_cast<Bytef*>(const_cast<void*>(block));
            stream.avail_in = uInt(size);
            // Until the block is used up and zlib holds no more output for it.
            bool more = true;
            while (more && fault.empty()) {
                if (ended) {
                    // Another member only where its header begins; the rest is
                    // passed over, as libarchive passes it over.
                    if (stream.avail_in == 0 || stream.next_in[0] != 0x1F || inflateReset(&stream) != Z_OK) {
                        stream.avail_in = 0;
                        break;
                    }
                    ended = false;
                }
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                const int result = inflate(&stream, Z_NO_FLUSH);
                unpacked += int64_t(out.size() - stream.avail_out);
                more = stream.avail_in > 0 || stream.avail_out == 0;
                if (result == Z_STREAM_END) {
                    ended = true;
                    more = stream.avail_in > 0;
                } else if (result == Z_DATA_ERROR && stream.msg &&
                           (std::strcmp(stream.msg, "incorrect data check") == 0 ||
                            std::strcmp(stream.msg, "incorrect length check") == 0)) {
                    fault = std::strcmp(stream.msg, "incorrect data check") == 0
                                ? "the gzip member's CRC-32 does not match its data (crc error)"
                                : "the gzip member's length does not match its data (length error)";
                } else if (result == Z_BUF_ERROR) {
                    more = false;  // wants the next block
                } else if (result != Z_OK || unpacked > limits.totalsize) {
                    // Damage of another kind, or past the cap: the walk says it.
                    unpacked = limits.totalsize + 1;
                    more = false;
                }
            }
            if (unpacked > limits.totalsize)
                break;
        }
        inflateEnd(&stream);
        if (!fault.empty())
            return fault;
    }
    return {};
}

// An archive opened for one walk, by the rules every walk keeps. It stays
// where it was made: the walk reads the bytes it holds.
struct Topenedarchive {
    Topenedarchive(const std::string& filename, std::string_view bytes, bool inmemory, const std::string& name,
                   const Tarchivelimits& limits);
    Topenedarchive(const Topenedarchive&) = delete;
    Topenedarchive& operator=(const Topenedarchive&) = delete;

    std::string held;       // a uuencoded file read from disk whole
    bool wholefile = false;
    std::string wholename;  // the one member's name of a file compressed whole
    std::unique_ptr<Tarchivewalk> walk;
    std::string failure;    // why it cannot be walked; empty when it can
    bool unreadablekind = false;
};

Topenedarchive::Topenedarchive(const std::string& filename, std::string_view bytes, bool inmemory,
                               const std::string& name, const Tarchivelimits& limits)
    : wholefile(iswholefilename(name))
{
    if (wholefile && listed(uuextensions, baseextension(name)) && !inmemory) {
        int error = 0;
        const Tfilereadresult read = readwholefile(filename, held, nullptr, limits.totalsize, &error);
        if (read != frr_ok) {
            failure = read == frr_toolarge ? toolargearchivetext(limits.totalsize)
                                           : "The archive cannot be read: " + std::string(std::strerror(error ? error : EIO));
            return;
        }
        bytes = held;
        inmemory = true;
    }
    if (wholefile)
        wholename = wholefilemembername(name, bytes);
    walk = std::make_unique<Tarchivewalk>(filename, bytes, inmemory, wholefile, limits);
    if (wholefile)
        failure = wholefilerefusal(name, bytes, *walk);
    if (!failure.empty())
        return;
    if (const std::string fault = gzipfault(filename, bytes, inmemory, *walk, limits); !fault.empty()) {
        failure = "The archive is damaged: " + fault + ".";
        return;
    }
    if (walk->unrecognised()) {
        unreadablekind = true;
        failure = membernametext(memberbasename(name)) + " is of a kind of archive that cannot be read.";
    } else if (!walk->opened()) {
        failure = "The archive cannot be opened: " + walk->error();
    }
}

bool isprivatefolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

// ---- Names ---------------------------------------------------------------------------

Tleftoutreason membernamefault(std::string_view name)
{
    if (name.empty())
        return lo_noname;
    if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return lo_absolute;
    if (std::any_of(name.begin(), name.end(), iscontrolcharacter))
        return lo_control;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                        : end - start);
        if (part == "..")
            return lo_outside;
        if (end == std::string_view::npos)
            return part.empty() || part == "." ? lo_noname : leftoutreasoncount;
        start = end + 1;
    }
}

bool issafemembername(std::string_view name)
{
    return membernamefault(name) == leftoutreasoncount;
}

std::string membernametext(std::string_view name)
{
    std::string shown;
    shown.reserve(std::min(name.size(), shownnamelength * 4) + 2);
    // Where each character begins: a byte that does not continue a UTF-8
    // form (a name of other bytes is cut between any two of them).
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((uint8_t(name[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    auto append = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (iscontrolcharacter(name[i]))
                shown += "[" + bytecount(uint8_t(name[i])) + "]";
            else
                shown += name[i];
        }
    };
    if (starts.size() <= shownnamelength) {
        append(0, name.size());
    } else {
        append(0, starts[shownnamelength / 2]);
        shown += "...";
        append(starts[starts.size() - shownnamelength / 2], name.size());
    }
    return "\"" + filenametext(shown) + "\"";
}

Tarchivemember memberofline(const std::string& line)
{
    int32_t place = -1;
    const std::string field = getfield(line, mf_place, memberfieldseparator);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), place);
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        place = -1;
    return Tarchivemember(getfield(line, mf_name, memberfieldseparator), place);
}

std::string memberbasename(std::string_view name)
{
    const size_t slash = name.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string archivemembername(const std::string& archivename, std::string_view member)
{
    std::string name = archivename;
    name += '/';
    // Folders in the archive are shown with "/" whatever the archive used.
    for (const char c : member)
        name += c == '\\' ? '/' : c;
    return name;
}

bool matchesfilemask(std::string_view name, std::string_view mask)
{
    // Iterative wildcard match with one point to go back to after "*".
    size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || lowcasechar(mask[m]) == lowcasechar(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// ---- Listing -----------------------------------------------------------------------

Tarchivelistresult Tcompressedfile::readdirectory(const std::string& archivename, bool reportempty,
                                                  const std::string& filter, bool sorted)
{
    Tsource source;
    source.filename = archivename;
    source.name = archivename;
    struct stat st;
    if (stat(archivename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        members_.clear();
        passwordasked_ = false;
        lasterror_ = "The archive does not exist.";
        return arl_nomember;
    }
    return list(source, reportempty, filter, sorted);
}

Tarchivelistresult Tcompressedfile::readdirectorybytes(std::string_view bytes, const std::string& name,
                                                       bool reportempty, const std::string& filter, bool sorted)
{
    Tsource source;
    source.bytes = bytes;
    source.name = name;
    source.inmemory = true;
    return list(source, reportempty, filter, sorted);
}

Tarchivelistresult Tcompressedfile::list(const Tsource& source, bool reportempty, const std::string& filter,
                                         bool sorted)
{
    members_.clear();
    protectedmembers_.clear();
    for (Tleftout& leftout : leftout_)
        leftout = Tleftout();
    listcut_ = 0;
    passwordasked_ = false;
    lasterror_.clear();
    // The time zone, read once for the member times.
    tzset();
    Topenedarchive opened(source.filename, source.bytes, source.inmemory, source.name, limits_);
    if (!opened.failure.empty()) {
        lasterror_ = opened.failure;
        return opened.unreadablekind ? arl_unreadable : arl_nomember;
    }
    Tarchivewalk& walk = *opened.walk;
    TStringList masks;
    for (const std::string& mask : splitstrings(filter, ';'))
        if (!trim(mask).empty())
            masks.push_back(trim(mask));
    const auto matches = [&masks](const std::string& base) {
        return masks.empty() ||
               std::any_of(masks.begin(), masks.end(), [&base](const std::string& mask) { return matchesfilemask(base, mask); });
    };

    archive_entry* entry = nullptr;
    while (walk.next(entry)) {
        bool readable = true;
        const std::string name = entryname(entry, opened.wholefile, opened.wholename, readable);
        const std::string base = memberbasename(name);
        const Tleftoutreason reason = leftoutreason(entry, name, readable);
        if (archive_entry_is_encrypted(entry)) {
            // No password is ever given: such a member is named, not listed.
            if (reason == leftoutreasoncount) {
                passwordasked_ = true;
                protectedmembers_.push_back(name);
                continue;
            }
        }
        uint32_t crc = 0;
        int64_t size = 0;
        bool over = false;
        const bool wanted = reason == leftoutreasoncount && matches(base);
        // What the filter would have taken but for its kind or its name is
        // said; a folder is no file anyone looks for, and a name that cannot
        // be read cannot be matched.
        if (reason != leftoutreasoncount && !isfolder(entry) && (reason == lo_unreadable || matches(base)))
            leaveout(reason, name);
        // Every entry's bytes are read, so that the cap bounds the work. The
        // CRC is that of the bytes; a member over the cap shows none.
        if (!archive_entry_is_encrypted(entry) &&
            !walk.readdata(wanted ? limits_.membersize : 0, nullptr, false, crc, size, over))
            break;
        if (!wanted)
            continue;
        std::string line = name;
        for (const std::string& field : {bytecount(size), membertypename(name), membertime(entry),
                                         memberattributes(entry, base), over ? std::string() : inttohex(crc, 8),
                                         bytecount(walk.place())}) {
            line.push_back(memberfieldseparator);
            line.append(field);
        }
        members_.push_back(std::move(line));
    }
    if (walk.unrecognised()) {
        members_.clear();
        lasterror_ = membernametext(memberbasename(source.name)) + " is of a kind of archive that cannot be read.";
        return arl_unreadable;
    }
    if (walk.failed()) {
        // A listing that failed shows nothing: what was read may be damaged.
        // Encrypted data that cannot be told from damage without the
        // password is named as protected.
        members_.clear();
        if (archive_read_has_encrypted_entries(walk.handle()) > 0) {
            passwordasked_ = true;
            lasterror_ = "The archive is protected by a password.";
            return arl_password;
        }
        protectedmembers_.clear();
        passwordasked_ = false;
        lasterror_ = walk.toolarge() ? toolargearchivetext(limits_.totalsize) : "The archive is damaged: " + walk.error();
        return arl_nomember;
    }
    if (walk.cut())
        listcut_ = limits_.entries;
    const bool leftany = std::any_of(std::begin(leftout_), std::end(leftout_),
                                     [](const Tleftout& leftout) { return leftout.count > 0; });
    if (members_.empty() && !protectedmembers_.empty() && !leftany) {
        lasterror_ = protectedmembers_.size() == 1 ? "The archive's member " + membernametext(protectedmembers_[0]) +
                                                         " is protected by a password."
                                                   : "The archive is protected by a password.";
        return arl_password;
    }
    if (sorted)
        std::stable_sort(members_.begin(), members_.end(),
                         [](const std::string& a, const std::string& b) { return lowercase(a) < lowercase(b); });
    if (reportempty && members_.empty()) {
        // Entries left out, protected or beyond the cut: the notes say why
        // there is nothing to open.
        lasterror_ = listingnotes();
        return arl_nomember;
    }
    return arl_listed;
}

void Tcompressedfile::leaveout(Tleftoutreason reason, const std::string& name)
{
    Tleftout& leftout = leftout_[reason];
    ++leftout.count;
    if (reason != lo_unreadable && leftout.names.size() < notednames)
        leftout.names.push_back(name);
}

namespace {

// "one entry", "3 entries".
std::string entrycount(int64_t count)
{
    return count == 1 ? std::string("one entry") : bytecount(count) + " entries";
}

// The first few names as the notes give them, and how many more there are.
std::string notednamelist(const TStringList& names, int64_t count)
{
    std::string list;
    for (size_t i = 0; i < names.size() && i < notednames; ++i)
        list += (i ? ", " : "") + membernametext(names[i]);
    if (count > int64_t(std::min(names.size(), notednames)))
        list += " and " + bytecount(count - int64_t(std::min(names.size(), notednames))) + " more";
    return list;
}

} // namespace

std::string Tcompressedfile::listingnotes() const
{
    TStringList lines;
    if (!protectedmembers_.empty())
        lines.push_back(std::string(protectedmembers_.size() == 1
                                        ? "Protected by a password, not listed: "
                                        : "Protected by a password, not listed (" +
                                              bytecount(int64_t(protectedmembers_.size())) + "): ") +
                        notednamelist(protectedmembers_, int64_t(protectedmembers_.size())) + ".");
    for (int reason = 0; reason < leftoutreasoncount; ++reason) {
        const Tleftout& leftout = leftout_[reason];
        if (leftout.count == 0)
            continue;
        std::string line = entrycount(leftout.count) + " not listed, as " + leftoutreasontexts[reason];
        line[0] = upcasechar(line[0]);
        lines.push_back(line + (leftout.names.empty() ? "" : ": " + notednamelist(leftout.names, leftout.count)) + ".");
    }
    if (listcut_ > 0)
        lines.push_back("The archive holds more than " + bytecount(listcut_) + " entries: only the first " +
                        bytecount(listcut_) + " are looked at.");
    return joinstrings(lines, "\n");
}

// ---- Extracting --------------------------------------------------------------------

Tarchiveextractresult Tcompressedfile::extractfile(const std::string& archivename, const Tarchivemember& member,
                                                  bool computecrc, uint32_t& crc, int64_t& size,
                                                  TMemoryStream& target)
{
    crc = 0;
    size = 0;
    struct stat st;
    if (stat(archivename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lasterror_ = "The archive does not exist.";
        return are_failed;
    }
    Tsource source;
    source.filename = archivename;
    source.name = archivename;
    return extract(source, member, computecrc, crc, size, target);
}

Tarchiveextractresult Tcompressedfile::extractbytes(std::string_view bytes, const std::string& name,
                                                   const Tarchivemember& member, bool computecrc, uint32_t& crc,
                                                   int64_t& size, TMemoryStream& target)
{
    Tsource source;
    source.bytes = bytes;
    source.name = name;
    source.inmemory = true;
    return extract(source, member, computecrc, crc, size, target);
}

Tarchiveextractresult Tcompressedfile::extract(const Tsource& source, const Tarchivemember& member,
                                               bool computecrc, uint32_t& crc, int64_t& size, TMemoryStream& target)
{
    crc = 0;
    size = 0;
    passwordasked_ = false;
    lasterror_.clear();
    const std::string shown = membernametext(member.name);
    if (const Tleftoutreason fault = membernamefault(member.name); fault != leftoutreasoncount) {
        lasterror_ = shown + " is not extracted: " + leftoutreasontexts[fault] + ".";
        return are_refused;
    }
    Topenedarchive opened(source.filename, source.bytes, source.inmemory, source.name, limits_);
    if (!opened.failure.empty()) {
        lasterror_ = opened.failure;
        return are_failed;
    }
    Tarchivewalk& walk = *opened.walk;
    archive_entry* entry = nullptr;
    while (walk.next(entry)) {
        bool readable = true;
        const std::string name = entryname(entry, opened.wholefile, opened.wholename, readable);
        uint32_t ignoredcrc = 0;
        int64_t ignoredsize = 0;
        bool over = false;
        // The member is the entry at its place; one without a place is the
        // first of its name.
        if (member.place >= 0 ? walk.place() != member.place : !readable || name != member.name) {
            // Read through, so that its bytes count against the cap; the
            // bytes of a protected member cannot be read and are passed over.
            if (archive_entry_is_encrypted(entry))
                continue;
            if (!walk.readdata(0, nullptr, false, ignoredcrc, ignoredsize, over))
                break;
            continue;
        }
        if (!readable || name != member.name) {
            lasterror_ = "The archive has changed since it was listed: " + shown + " is no longer where it was.";
            return are_failed;
        }
        if (const Tleftoutreason reason = leftoutreason(entry, name, readable); reason != leftoutreasoncount) {
            lasterror_ = shown + " is not extracted: " +
                         (isfolder(entry) ? std::string("it is a folder, not a file") : leftoutreasontexts[reason]) +
                         ".";
            return are_refused;
        }
        if (archive_entry_is_encrypted(entry)) {
            passwordasked_ = true;
            lasterror_ = shown + " is protected by a password.";
            return are_password;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits_.membersize) {
            lasterror_ = toolargetext(member.name, limits_.membersize);
            return are_refused;
        }
        std::string bytes;
        uint32_t sum = 0;
        int64_t length = 0;
        if (!walk.readdata(limits_.membersize, &bytes, true, sum, length, over)) {
            lasterror_ = walk.toolarge() ? toolargearchivetext(limits_.totalsize)
                                         : "The member is damaged: " + walk.error();
            return are_failed;
        }
        if (over) {
            lasterror_ = toolargetext(member.name, limits_.membersize);
            return are_refused;
        }
        if (bytes.empty()) {
            lasterror_ = shown + " holds no bytes.";
            return are_failed;
        }
        size = length;
        crc = computecrc ? sum : 0;
        target.clear();
        target.write(bytes);
        target.seek(0);
        return are_extracted;
    }
    lasterror_ = walk.toolarge() ? toolargearchivetext(limits_.totalsize)
                 : walk.cut() ? shown + " is not among the first " + bytecount(limits_.entries) +
                                    " entries of the archive, which are all that are looked at."
                 : !walk.failed() ? shown + " is not in the archive."
                                  : "The archive is damaged: " + walk.error();
    return are_failed;
}

Tarchiveextractresult Tcompressedfile::extracttotemp(const std::string& archivename, const Tarchivemember& member,
                                                    bool computecrc, std::string& filename, uint32_t& crc,
                                                    int64_t& size)
{
    filename.clear();
    const std::string folder = archivetempfolder();
    if (folder.empty()) {
        lasterror_ = "Temporary files folder not present!";
        return are_failed;
    }
    // A name no folder takes is refused before a byte is read.
    const std::string base = memberbasename(member.name);
    if (base.size() > longestfilename) {
        lasterror_ = membernametext(member.name) + " cannot be extracted: " + writeerrortext(ENAMETOOLONG) + ".";
        return are_failed;
    }
    TMemoryStream stream;
    const Tarchiveextractresult result = extractfile(archivename, member, computecrc, crc, size, stream);
    if (result != are_extracted)
        return result;
    // A fresh folder of its own: nothing there can be a link planted
    // beforehand, and two members of one name never meet.
    std::string pattern = folder + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        lasterror_ = "Temporary files folder not present!";
        return are_failed;
    }
    const std::string path = pattern + "/" + base;
    int error = 0;
    if (!writewholefile(path, stream.bytes(), &error, wk_privatefile)) {
        lasterror_ = membernametext(member.name) + " cannot be extracted: " + writeerrortext(error) + ".";
        rmdir(pattern.c_str());
        return are_failed;
    }
    filename = path;
    return are_extracted;
}

// ---- The temporary folder ------------------------------------------------------------

std::string archivetempfolder()
{
    const std::string temp = gettempdirectory();
    if (temp.empty())
        return std::string();
    const std::string folder = temp + "unzip";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return isprivatefolder(folder) ? folder + "/" : std::string();
}

namespace {

// Folders nested deeper than this are left: nothing of ours nests so deep.
constexpr int maxfolderdepth = 32;

// The names in an open folder but "." and ".."; the descriptor stays open.
TStringList foldernames(int folder)
{
    TStringList names;
    const int copy = dup(folder);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Opens a folder by name below an open one (or by path with AT_FDCWD); -1
// when it is no folder, or a link.
int openfolder(int parent, const std::string& name)
{
    return openforreading(name, O_DIRECTORY | O_NOFOLLOW, parent == AT_FDCWD ? -1 : parent);
}

void deleteentry(int parent, const std::string& name, int depth);

void deleteentries(int folder, int depth)
{
    for (const std::string& name : foldernames(folder))
        deleteentry(folder, name, depth);
}

// A sub-folder is emptied and removed; anything else, a link included, is
// unlinked: a link is never followed.
void deleteentry(int parent, const std::string& name, int depth)
{
    struct stat st;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    if (depth >= maxfolderdepth)
        return;
    const int folder = openfolder(parent, name);
    if (folder < 0)
        return;
    deleteentries(folder, depth + 1);
    close(folder);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The process that made a folder of extracttotemp's ("1234-Ab9xQz": the
// process id, "-" and the six characters of mkdtemp); -1 for any other name.
int64_t extractionowner(std::string_view name)
{
    return processidinname(name, 6, [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Whether another copy of this program runs as the process: running, and
// under the name this program runs under (a process id used again by
// another program does not keep a folder alive).
bool ownprogramruns(int64_t pid)
{
    Tprocessentry self, other;
    return processrunning(pid) && readprocess(pid, other) && readprocess(getpid(), self) && other.name == self.name;
}

// Walks the folder "unzip": at the program's start the extraction folders
// of copies of this program that no longer run go; at its end everything
// but the extraction folders of other running copies.
void cleanextractions(bool atend)
{
    const std::string temp = gettempdirectory();
    if (temp.empty())
        return;
    const std::string path = temp + "unzip";
    if (!isprivatefolder(path))
        return;
    const int folder = openfolder(AT_FDCWD, path);
    if (folder < 0)
        return;
    const int64_t self = getpid();
    for (const std::string& name : foldernames(folder)) {
        const int64_t owner = extractionowner(name);
        const bool other = owner > 0 && owner != self && ownprogramruns(owner);
        if (atend) {
            if (!other)
                deleteentry(folder, name, 0);
            continue;
        }
        // At the start only a folder that is plainly one of ours goes: a
        // folder of our own user under the extraction name of a copy that
        // has ended, never a link.
        struct stat st;
        if (owner > 0 && owner != self && !other && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            deleteentry(folder, name, 0);
    }
    close(folder);
}

} // namespace

void createtempfolder()
{
    if (!archivetempfolder().empty())
        cleanextractions(false);
}

void cleartempfolder()
{
    cleanextractions(true);
}

void deletefoldercontents(const std::string& folder)
{
    const int fd = openfolder(AT_FDCWD, removetrailingbackslashes(folder));
    if (fd < 0)
        return;
    deleteentries(fd, 0);
    close(fd);
}
