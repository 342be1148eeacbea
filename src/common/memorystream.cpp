#include "common/memorystream.h"

#include "common/cp1252.h"
#include "common/largepages.h"
#include "common/messages.h"
#include "common/progress.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

size_t TMemoryStream::read(void* buffer, size_t count)
{
    size_t n = count < left() ? count : left();
    if (n > 0) {
        std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += n;
    }
    return n;
}

void TMemoryStream::write(const void* buffer, size_t count)
{
    if (count == 0)
        return;
    if (pos_ + count > data_.size())
        data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
}

void TMemoryStream::setsize(size_t size)
{
    data_.resize(size);
    if (pos_ > size)
        pos_ = size;
}

bool TMemoryStream::loadfromfile(const std::string& filename)
{
    pos_ = 0;
    return readwholefile(filename, data_);
}

bool TMemoryStream::savetofile(const std::string& filename, int* error) const
{
    return writewholefile(filename, data_, error);
}

namespace {

// The piece a read under a progress display takes between two looks at
// the display: a few milliseconds of a slow disk.
constexpr size_t readpiece = size_t(1) << 20;

// Reads until want bytes are in or the file ends: how many came, -1 on an error.
// The file may have been opened without blocking: the reads of a regular
// file do not heed that, and one whose file system does says so with EAGAIN
// once, after which the file is made blocking and the read goes on.
ssize_t readfully(int fd, char* at, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, at + got, want - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && (::fcntl(fd, F_GETFL) & O_NONBLOCK) &&
                ::fcntl(fd, F_SETFL, 0) == 0)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Reads the last piece of a file of known size, want bytes, where there is
// room for one more, asking for that one as well: a regular file reads short
// only at its end, so a file that gives just the bytes its size said has
// ended (no read more is made to find that out), and one that gives the byte
// more has grown. How many came, -1 on an error.
ssize_t readlast(int fd, char* at, size_t want, bool& ended)
{
    ended = false;
    ssize_t n;
    do
        n = ::read(fd, at, want + 1);
    while (n < 0 && errno == EINTR);
    if (n < 0)  // again, as readfully reads (a file that must be made blocking)
        return readfully(fd, at, want + 1);
    if (static_cast<size_t>(n) == want)
        ended = true;
    if (static_cast<size_t>(n) >= want || n == 0)
        return n;
    const ssize_t more = readfully(fd, at + n, want + 1 - static_cast<size_t>(n));
    return more < 0 ? -1 : n + more;
}

}  // namespace

int openforreading(const std::string& name, int flags, int folder)
{
    constexpr int taken = O_NONBLOCK | O_NOFOLLOW | O_DIRECTORY | O_NOCTTY;
    if ((flags & ~taken) != 0) {
        errno = EINVAL;
        return -1;
    }
    return ::openat(folder < 0 ? AT_FDCWD : folder, name.c_str(), O_RDONLY | O_CLOEXEC | flags);
}

bool readwholefile(const std::string& filename, std::string& bytes)
{
    return readwholefile(filename, bytes, nullptr, INT64_MAX) == frr_ok;
}

Tfilereadresult readwholefile(const std::string& filename, std::string& bytes, TProgress* progress,
                              int64_t maxsize, int* error)
{
    bytes.clear();
    if (error)
        *error = 0;
    const auto fail = [&](int fd, int cause, Tfilereadresult result) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = cause;
        std::string().swap(bytes);
        return result;
    };
    // Opened without blocking and refused unless it is a regular file: a named
    // pipe would hang the open, a device such as /dev/zero would never end.
    int fd = openforreading(filename, O_NONBLOCK);
    if (fd < 0)
        return fail(-1, errno, frr_cannotopen);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(fd, errno, frr_cannotopen);
    if (!S_ISREG(st.st_mode))
        return fail(fd, S_ISDIR(st.st_mode) ? EISDIR : ENODEV, frr_cannotopen);
    if (st.st_size > maxsize)
        return fail(fd, EFBIG, frr_toolarge);
    // The reads block as ever (see readfully): no call to make the file
    // blocking again first.
    // Under a display the file comes a piece at a time, each piece followed
    // by the display's set and a look at its stop.
    const auto stopped = [&] {
        if (!progress)
            return false;
        progress->set(int64_t(bytes.size()));
        return progress->userbreak();
    };
    if (progress)
        progress->start("Reading file...", std::max<int64_t>(st.st_size, 0), true);
    char buffer[65536];
    if (st.st_size > 0) {
        // Room for as many bytes as the file says it has, filled a piece at
        // a time through the buffer: a string made as long first would be
        // cleared only to be written over.
        const size_t size = static_cast<size_t>(st.st_size);
        // A big file's room reaches a large page past its end, so that the
        // large page its last bytes fall in lies wholly inside it and is
        // advised too (the room beyond is never touched).
        bytes.reserve(size >= largepages::adviceminimum ? size + largepages::pagesize : size);
        largepages::advise(bytes.data(), bytes.capacity());
        size_t look = progress ? readpiece : size;
        while (bytes.size() < size) {
            // Within the room reserved: the string moves only for a file
            // that grew.
            const size_t want = std::min(sizeof buffer, size - bytes.size());
            bool ended = false;
            const ssize_t got = want < sizeof buffer ? readlast(fd, buffer, want, ended) : readfully(fd, buffer, want);
            if (got < 0)
                return fail(fd, errno, frr_cannotopen);
            bytes.append(buffer, static_cast<size_t>(got));
            if (bytes.size() >= look || bytes.size() >= size || static_cast<size_t>(got) < want) {
                if (stopped())
                    return fail(fd, 0, frr_stopped);
                look = bytes.size() + readpiece;
            }
            if (ended || static_cast<size_t>(got) < want) {  // as long as it said, or shorter: what is there
                ::close(fd);
                return frr_ok;
            }
        }
    }
    // The rest of a file that grew, or one whose size says nothing.
    for (;;) {
        const ssize_t n = readfully(fd, buffer, sizeof buffer);
        if (n < 0)
            return fail(fd, errno, frr_cannotopen);
        bytes.append(buffer, static_cast<size_t>(n));
        if (int64_t(bytes.size()) > maxsize)
            return fail(fd, EFBIG, frr_toolarge);
        if (n > 0 && stopped())
            return fail(fd, 0, frr_stopped);
        if (static_cast<size_t>(n) < sizeof buffer)
            break;
    }
    ::close(fd);
    return frr_ok;
}

namespace {

constexpr std::string_view tempmark = ".tmp-";
// What the name of a copy of a file's old bytes holds in place of the mark.
constexpr std::string_view keptmark = ".old-";
static_assert(keptmark.size() == tempmark.size());
// The random part of a temporary name: eight hexadecimal digits.
constexpr size_t tempsaltdigits = 8;
// The longest file name a folder takes (NAME_MAX of the file systems here).
constexpr size_t longestname = 255;
// What a name in the folder of kept copies begins with: the hash of the
// target's path, sixteen hexadecimal digits, and "-".
constexpr size_t keptprefix = 17;

std::atomic<Tsavestephook> savestephook{nullptr};

void savestep(Tsavestep step, const std::string& target)
{
    if (const Tsavestephook hook = savestephook.load())
        hook(step, target);
}

// What the names of a target's temporary files begin with: the target's
// name, or as much of it as leaves room for what goes before it (reserve),
// the mark, a process id and the random part within the longest file name,
// so that a target of a long name can be saved as well.
std::string_view tempstem(std::string_view base, size_t reserve = 0)
{
    constexpr size_t room = longestname - tempmark.size() - 20 - 1 - tempsaltdigits;
    return base.substr(0, std::min(base.size(), room - reserve));
}

std::string_view basenameof(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderof(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new file with a name no other file has, head + stem + mark +
// PID-XXXXXXXX, with the mode given (0666 for a user's file, so that the
// kernel applies the umask and a folder's default ACL as it does to any new
// file; the umask itself is never changed, which other threads would see).
// The name carries this process's id, so that a later save can tell a file
// left by a killed save from one still being written. Answers the open
// descriptor, or -1 with errno set.
int createnamed(const std::string& head, std::string_view stem, std::string_view mark, mode_t mode,
                std::string& made)
{
    // The name need not be secret: O_EXCL refuses one that exists (or a link
    // planted there), and another name is tried.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint32_t salt = uint32_t(now.tv_nsec) * 2654435761u ^ uint32_t(now.tv_sec) ^ (counter++ << 20);
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%.*s%ld-%08x", int(mark.size()), mark.data(),
                      static_cast<long>(::getpid()), static_cast<unsigned>(salt));
        made = head;
        made += stem;
        made += suffix;
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A new file beside filename, named for it with the mark.
int createbeside(const std::string& filename, std::string& temp, mode_t mode, std::string_view mark = tempmark)
{
    return createnamed(folderof(filename), tempstem(basenameof(filename)), mark, mode, temp);
}

// The hash a kept copy's name carries of its target's path (FNV-1a, 64 bits),
// as sixteen hexadecimal digits and "-".
std::string pathhash(std::string_view path)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    char text[keptprefix + 1];
    std::snprintf(text, sizeof text, "%016llx-", static_cast<unsigned long long>(hash));
    return std::string(text, keptprefix);
}

// The path from the root of a name that may be relative (the folders on its
// way are not resolved).
std::string wholepath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string whole = std::string(here) + "/" + path;
    std::free(here);
    return whole;
}

// Writes all of bytes at offset; false with errno set on a failure. With a
// target, a piece at a time, the test point after each.
bool writeall(int fd, std::string_view bytes, off_t offset, const std::string* target = nullptr)
{
    constexpr size_t piece = size_t(1) << 20;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, target ? std::min(left, piece) : left, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= size_t(n);
        offset += n;
        if (target)
            savestep(ss_inplacepiece, *target);
    }
    return true;
}

// Reads the whole file open at fd from its start; false with errno set.
bool readall(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, size_t(n));
        offset += n;
    }
}

// Why a node found at a name a file is to be written to is left alone: 0 for
// a regular file (and, for a private file, a link standing at its name,
// which is replaced); else what it is, named as itself or as what the
// user's link leads to.
int notafilecause(mode_t mode, bool throughlink, Twritekind kind)
{
    if (S_ISREG(mode) || (S_ISLNK(mode) && kind == wk_privatefile))
        return 0;
    if (S_ISDIR(mode))
        return throughlink ? linkedfolder : EISDIR;
    if (S_ISFIFO(mode))
        return throughlink ? linkedfifo : targetisfifo;
    if (S_ISSOCK(mode))
        return throughlink ? linkedsocket : targetissocket;
    if (S_ISLNK(mode))  // a link put where the links' chain ended, meanwhile
        return targetchanged;
    return throughlink ? linkeddevice : targetisdevice;
}

// ---- Copies of the old bytes of a file written in place -----------------------

// What a process that dies while it writes a file in place says on standard
// error: one line per copy it keeps, prepared before the write, so that a
// signal handler need only write it out.
struct Tpendingcopy {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    size_t length = 0;
    char text[2 * PATH_MAX + 128];
};
constexpr int pendingslots = 8;
Tpendingcopy pendingcopies[pendingslots];

extern "C" void namekeptcopiesondeath(int signal)
{
    for (Tpendingcopy& copy : pendingcopies)
        if (copy.ready.load()) {
            const ssize_t ignored = ::write(STDERR_FILENO, copy.text, copy.length);
            (void)ignored;
        }
    // SA_RESETHAND put the default back: the signal ends the program as it would have.
    ::raise(signal);
}

// Catches the signals that end a program by default, where the program
// does not handle them itself, so that the copies are named first.
void catchendingsignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction said {};
            said.sa_handler = namekeptcopiesondeath;
            said.sa_flags = SA_RESETHAND;
            sigemptyset(&said.sa_mask);
            ::sigaction(signal, &said, nullptr);
        }
    });
}

// Holds a slot of the pending copies while a file is written in place.
class Tsaidcopy {
public:
    Tsaidcopy(const std::string& target, const std::string& copy)
    {
        catchendingsignals();
        const std::string line = "tamsel: the save of \"" + target +
                                 "\" was cut short while the file was written; its old bytes are kept in \"" +
                                 copy + "\"\n";
        for (Tpendingcopy& slot : pendingcopies) {
            bool expected = false;
            if (line.size() > sizeof slot.text || !slot.claimed.compare_exchange_strong(expected, true))
                continue;
            // Filled before the handler may read it.
            std::memcpy(slot.text, line.data(), line.size());
            slot.length = line.size();
            slot.ready.store(true);
            slot_ = &slot;
            break;
        }
    }
    ~Tsaidcopy()
    {
        if (slot_) {
            slot_->ready.store(false);
            slot_->claimed.store(false);
        }
    }
    Tsaidcopy(const Tsaidcopy&) = delete;
    Tsaidcopy& operator=(const Tsaidcopy&) = delete;

private:
    Tpendingcopy* slot_ = nullptr;
};

// The folder of kept copies as it would be, without making it; empty when
// there is no home to put it in.
std::string keptfolderpath()
{
    std::string state;
    if (const char* v = std::getenv("XDG_STATE_HOME"); v && v[0] == '/')
        state = v;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        state = std::string(home) + "/.local/state";
    else
        return {};
    while (state.size() > 1 && state.back() == '/')
        state.pop_back();
    return state + "/tamsel/kept/";
}

// Writes the old bytes into a new copy, beside the target or in the folder
// of kept copies, forced to the disk with its name; the copy's path, or
// empty with errno set.
std::string keepcopy(const std::string& target, std::string_view old)
{
    std::string copy;
    int fd = createbeside(target, copy, 0600, keptmark);
    if (fd < 0) {
        const std::string folder = keptcopiesfolder();
        if (folder.empty())
            return {};
        fd = createnamed(folder + pathhash(wholepath(target)), tempstem(basenameof(target), keptprefix), keptmark, 0600, copy);
        if (fd < 0)
            return {};
    }
    bool kept = writeall(fd, old, 0) && ::fsync(fd) == 0;
    int code = kept ? 0 : errno;
    kept = ::close(fd) == 0 && kept;
    if (kept) {
        // The copy's name, too, must outlast a crash.
        const int folder = openforreading(folderof(copy).empty() ? "." : folderof(copy), O_DIRECTORY);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return copy;
    }
    if (code == 0)
        code = errno;
    ::unlink(copy.c_str());
    errno = code;
    return {};
}

// Replaces the contents of the file itself (its inode keeps its owner, group,
// links and attributes). The old bytes are read first and kept in a copy
// until the new ones are whole on the disk: when the new ones cannot all be
// written they are put back, and should the program die meanwhile the copy
// holds them (see writewholefile). No copy, no write: the cause is then
// nokeptcopy. It must still be the file looked at before (was): anything else
// put at the name meanwhile is closed untouched (opened without blocking, so
// a pipe cannot hold the save).
bool writeinplace(const std::string& filename, std::string_view bytes, const struct stat& was, int& cause)
{
    const int fd = ::open(filename.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        cause = errno == ELOOP ? targetchanged : errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != was.st_dev || st.st_ino != was.st_ino) {
        cause = S_ISREG(st.st_mode) || st.st_ino != 0 ? targetchanged : errno;
        ::close(fd);
        return false;
    }
    std::string old;
    if (!readall(fd, old)) {
        cause = errno;
        ::close(fd);
        return false;
    }
    const std::string copy = keepcopy(filename, old);
    if (copy.empty()) {
        const int code = errno;
        cause = code == ENOSPC || code == EDQUOT || code == EFBIG || code == EIO ? code : nokeptcopy;
        ::close(fd);
        return false;
    }
    const Tsaidcopy said(filename, copy);
    savestep(ss_copykept, filename);
    if (writeall(fd, bytes, 0, &filename) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0) {
        savestep(ss_inplacewhole, filename);
        const bool closed = ::close(fd) == 0;
        cause = closed ? 0 : errno;
        ::unlink(copy.c_str());
        return closed;
    }
    cause = errno;
    // The old bytes fit where they were: putting them back needs no new room.
    const bool restored = writeall(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (restored)
        ::unlink(copy.c_str());
    else
        showmessage("\"" + filenametext(filename) + "\" could not be saved, nor its old bytes put back: they are kept in \"" +
                        filenametext(copy) + "\".",
                    mk_error);
    return false;
}

// Gives the new file (open at to) the extended attributes of the file it
// replaces (from): its POSIX ACL (system.posix_acl_access, which also sets
// the group's permissions), its SELinux context, the user's own attributes;
// an ACL the new file took from its folder goes when the old file had none.
// File capabilities stay behind: they were granted to the old bytes, and the
// kernel drops them from a file written. False when one of them cannot be
// given to the new file.
bool carryattributes(const std::string& from, int to)
{
    static const char* const acl = "system.posix_acl_access";
    std::string names;
    for (;;) {
        const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        names.resize(size_t(size));
        const ssize_t listed = size == 0 ? 0 : ::llistxattr(from.c_str(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(size_t(listed));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    bool carried = true, hadacl = false;
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty() || name == "security.capability")
            continue;
        hadacl = hadacl || name == acl;
        std::string value;
        for (;;) {
            const ssize_t size = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size_t(size));
            const ssize_t got = size == 0 ? 0 : ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(size_t(got));
                if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
                    carried = false;
                break;
            }
            if (errno != ERANGE) {
                carried = false;
                break;
            }
        }
    }
    if (!hadacl && ::fremovexattr(to, acl) != 0 && errno != ENODATA && errno != ENOTSUP)
        carried = false;
    return carried;
}

// The process id in a temporary name made for base ("base.tmp-PID-XXXXXXXX",
// or with another mark, base cut as tempstem cuts it); -1 for any other name.
long temporaryowner(std::string_view name, std::string_view base, std::string_view mark = tempmark,
                    size_t reserve = 0)
{
    base = tempstem(base, reserve);
    if (name.size() <= base.size() + mark.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), mark.size()) != mark)
        return -1;
    return long(processidinname(name.substr(base.size() + mark.size()), tempsaltdigits,
                                [](unsigned char c) { return std::isxdigit(c) != 0; }));
}

// The file a symbolic link leads to, through every link of a chain. A link
// that leads nowhere names the file to be made, in a folder that must exist:
// when it does not, the cause is linkfoldermissing.
bool linktarget(const std::string& name, std::string& target, int& cause)
{
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
        return true;
    }
    if (errno != ENOENT) {
        cause = errno;
        return false;
    }
    // The chain is followed by hand to its last name; the kernel's bound on
    // links in a row is kept.
    std::string path = name;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (links >= 40) {
            cause = ELOOP;
            return false;
        }
        std::string next(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
        if (n < 0 || size_t(n) >= next.size()) {
            cause = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        next.resize(size_t(n));
        const size_t slash = path.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        cause = EISDIR;
        return false;
    }
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) {
        cause = errno == ENOENT ? linkfoldermissing : errno;
        return false;
    }
    target = std::string(resolved) + "/" + base;
    std::free(resolved);
    return true;
}

}  // namespace

int64_t processidinname(std::string_view name, size_t suffixlength, bool (*suffixcharacter)(unsigned char))
{
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() ||
        (suffixlength > 0 && name.size() - dash - 1 != suffixlength))
        return -1;
    for (char c : name.substr(dash + 1))
        if (!suffixcharacter(static_cast<unsigned char>(c)))
            return -1;
    int64_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    return error == std::errc() && end == name.data() + dash && pid > 0 ? pid : -1;
}

bool processendedsince(long pid, const timespec& written)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    std::string stat;
    if (!readwholefile("/proc/" + std::to_string(pid) + "/stat", stat))
        return false;
    // "pid (name) state ppid ...": the name may hold ")", the fields follow the last one.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(stat).substr(close + 1);
    while (!rest.empty()) {
        const size_t skip = rest.find_first_not_of(' ');
        if (skip == std::string_view::npos)
            break;
        rest.remove_prefix(skip);
        const size_t end = std::min(rest.find(' '), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // fields[0] is the state (field 3 of proc(5)), fields[19] the start time (field 22).
    if (fields.size() < 20)
        return false;
    if (fields[0] == "Z" || fields[0] == "X")
        return true;
    unsigned long long ticks = 0;
    if (std::from_chars(fields[19].data(), fields[19].data() + fields[19].size(), ticks).ec != std::errc())
        return false;
    std::string boot;
    if (!readwholefile("/proc/stat", boot))
        return false;
    const size_t at = boot.find("\nbtime ");
    if (at == std::string::npos)
        return false;
    long long boottime = 0;
    const char* first = boot.data() + at + 7;
    if (std::from_chars(first, boot.data() + boot.size(), boottime).ec != std::errc())
        return false;
    const long hertz = ::sysconf(_SC_CLK_TCK);
    if (hertz <= 0)
        return false;
    const long long started = boottime + static_cast<long long>(ticks / static_cast<unsigned long long>(hertz));
    // The boot time is given in whole seconds and drifts a little: two
    // seconds of doubt keep a file of the running process.
    return static_cast<long long>(written.tv_sec) + 2 < started;
}

void ignorefilesizesignal()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        ::signal(SIGXFSZ, SIG_IGN);
}

size_t removestaletemporaries(const std::string& filename)
{
    const size_t slash = filename.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : filename.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    if (base.empty())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    size_t removed = 0;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const long owner = temporaryowner(entry->d_name, base);
        if (owner < 0)
            continue;
        // Only a plain file of this user: never a link, a folder or another's file.
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (processendedsince(owner, st.st_mtim) && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string writeerrortext(int error)
{
    switch (error) {
    case 0: return "the cause is not known";
    case EFBIG: return "the file would be larger than the file-size limit allows";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the disk is read-only";
    case ENOENT: return "the folder does not exist";
    case linkfoldermissing: return "the folder the symbolic link points into does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "the name is a folder";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "the name is a chain of symbolic links that goes round in a loop, or is too long to follow";
    case targetisfifo: return "the name is a named pipe (FIFO), not a file";
    case targetisdevice: return "the name is a device, not a file";
    case targetissocket: return "the name is a socket, not a file";
    case linkedfifo: return "the name is a symbolic link to a named pipe (FIFO), not to a file";
    case linkeddevice: return "the name is a symbolic link to a device, not to a file";
    case linkedsocket: return "the name is a symbolic link to a socket, not to a file";
    case linkedfolder: return "the name is a symbolic link to a folder, not to a file";
    case targetchanged: return "another program put something other than a file at the name while it was saved";
    case targettaken: return "another program made a file of that name while it was saved";
    case nokeptcopy: return "no copy of the file's old bytes could be kept while it was written";
    case EIO: return "the disk reported an error";
    default: return std::strerror(error);
    }
}

Tsavestephook setsavestephook(Tsavestephook hook)
{
    return savestephook.exchange(hook);
}

std::string keptcopiesfolder()
{
    const std::string folder = keptfolderpath();
    if (folder.empty())
        return {};
    // Each missing folder on the way is made the user's alone.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (::mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

std::vector<std::string> keptcopiesof(const std::string& filename)
{
    std::vector<std::string> copies;
    const std::string_view base = basenameof(filename);
    if (base.empty())
        return copies;
    const auto look = [&](const std::string& folder, const std::string& prefix, size_t reserve) {
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return;
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.substr(0, prefix.size()) != prefix)
                continue;
            const long owner = temporaryowner(name.substr(prefix.size()), base, keptmark, reserve);
            struct stat st {};
            if (owner < 0 || ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid() || !processendedsince(owner, st.st_mtim))
                continue;
            copies.push_back(folder + entry->d_name);
        }
        ::closedir(dir);
    };
    look(folderof(filename), std::string(), 0);
    if (const std::string kept = keptfolderpath(); !kept.empty())
        look(kept, pathhash(wholepath(filename)), keptprefix);
    std::sort(copies.begin(), copies.end());
    return copies;
}

namespace {

// Names the copies that saves of the file which died left, once a run each.
void tellkeptcopies(const std::string& filename)
{
    static std::mutex guard;
    static std::set<std::string> said;
    for (const std::string& copy : keptcopiesof(filename)) {
        {
            const std::lock_guard<std::mutex> lock(guard);
            if (!said.insert(copy).second)
                continue;
        }
        showmessage("A save of \"" + filenametext(filename) +
                        "\" was cut short while the file was written: its bytes from before that save are kept in \"" +
                        filenametext(copy) + "\".",
                    mk_warning);
    }
}

// Takes a free name for the temporary file, only while it is free. Where
// the system refuses renameat2's flag (EINVAL, ENOSYS; EOPNOTSUPP, EPERM or
// EACCES in some sandboxes and file systems) a hard link takes it, as only a
// free name can be linked; where there are no hard links either, an empty
// file made only where none is claims the name, and is renamed over while it
// is still ours. A name taken meanwhile is refused: targettaken for a file,
// targetchanged for anything else.
bool takefreename(const std::string& temp, const std::string& filename, bool throughlink, Twritekind kind,
                  int& cause)
{
    const auto taken = [&] {
        struct stat now {};
        cause = ::lstat(filename.c_str(), &now) == 0 && notafilecause(now.st_mode, throughlink, kind) == 0
                    ? targettaken
                    : targetchanged;
        return false;
    };
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, filename.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return taken();
    if (::link(temp.c_str(), filename.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (errno == EEXIST)
        return taken();
    const int claim = ::open(filename.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) {
        if (errno == EEXIST)
            return taken();
        cause = errno;
        return false;
    }
    struct stat claimed {};
    const bool stated = ::fstat(claim, &claimed) == 0;
    ::close(claim);
    struct stat now {};
    if (!stated || ::lstat(filename.c_str(), &now) != 0 || now.st_dev != claimed.st_dev ||
        now.st_ino != claimed.st_ino)
        return taken();
    if (::rename(temp.c_str(), filename.c_str()) == 0)
        return true;
    cause = errno;
    ::unlink(filename.c_str());
    return false;
}

}  // namespace

bool writewholefile(const std::string& name, std::string_view bytes, int* error, Twritekind kind)
{
    int ignored = 0;
    int& cause = error ? *error : ignored;
    cause = 0;
    auto fail = [&cause](int code) {
        cause = code ? code : EIO;
        return false;
    };
    ignorefilesizesignal();
    const bool userfile = kind == wk_userfile;
    // Through a symbolic link the file it points to is replaced; renaming over
    // the link itself would turn it into a separate copy.
    std::string filename = name;
    bool throughlink = false;
    struct stat link {};
    if (userfile && ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        int code = 0;
        if (!linktarget(name, filename, code))
            return fail(code);
        throughlink = true;
    }
    // Only a regular file is replaced. What is there is only looked at, never
    // opened: a pipe would hold the save until another program read it.
    struct stat before {};
    const bool existed = ::lstat(filename.c_str(), &before) == 0;
    if (existed)
        if (const int code = notafilecause(before.st_mode, throughlink, kind))
            return fail(code);
    const bool replacing = existed && S_ISREG(before.st_mode);
    if (userfile)
        tellkeptcopies(filename);
    removestaletemporaries(filename);
    const auto inplace = [&] {
        int code = 0;
        return writeinplace(filename, bytes, before, code) || fail(code);
    };
    std::string temp;
    const int fd = createbeside(filename, temp, userfile ? 0666 : 0600);
    if (fd < 0) {
        const int code = errno;
        // A folder the user may not write in takes no file beside the target,
        // but a file there that the user may write is written into.
        if (userfile && (code == EACCES || code == EPERM) && replacing && ::access(filename.c_str(), W_OK) == 0)
            return inplace();
        return fail(code);
    }
    const auto dropped = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return code;
    };
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return fail(dropped(errno));
    // Renaming over a file that has other links would part it from them, and
    // over another's file would make it ours: such a file is written into.
    if (userfile && replacing &&
        (before.st_nlink > 1 || before.st_uid != made.st_uid || before.st_gid != made.st_gid)) {
        dropped(0);
        return inplace();
    }
    // The new file was created 0666 less the umask, as any new file is; one
    // that replaces a file keeps that file's permissions and attributes (a
    // file system without modes keeps its own). One whose attributes a new
    // file cannot take is written into, where the user may. A private file
    // is its owner's alone, whatever the umask.
    if (!userfile) {
        ::fchmod(fd, 0600);
    } else if (replacing) {
        ::fchmod(fd, before.st_mode & 07777);
        if (!carryattributes(filename, fd) && ::access(filename.c_str(), W_OK) == 0) {
            dropped(0);
            return inplace();
        }
    }
    if (!writeall(fd, bytes, 0) || (userfile && ::fsync(fd) != 0))
        return fail(dropped(errno));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return fail(code);
    }
    // The name once more, right before it is taken: the save may have taken
    // long, and what stands there now is what the rename would remove.
    const auto refused = [&](int code) {
        ::unlink(temp.c_str());
        return fail(code);
    };
    struct stat now {};
    const bool there = ::lstat(filename.c_str(), &now) == 0;
    if (there && notafilecause(now.st_mode, throughlink, kind) != 0)
        return refused(targetchanged);
    savestep(ss_beforerename, filename);
    if (!there) {
        // A free name is taken only while it is free: whatever another
        // program put there since is never replaced.
        int code = 0;
        return takefreename(temp, filename, throughlink, kind, code) || refused(code);
    }
    if (::rename(temp.c_str(), filename.c_str()) != 0)
        return refused(errno);
    return true;
}
