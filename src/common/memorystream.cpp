#include "common/memorystream.h"

#include "common/largepages.h"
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
#include <signal.h>
#include <sys/stat.h>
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
    int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
        bytes.reserve(size);
        largepages::advise(bytes.data(), size);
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
// The random part of a temporary name: eight hexadecimal digits.
constexpr size_t tempsaltdigits = 8;
// The longest file name a folder takes (NAME_MAX of the file systems here).
constexpr size_t longestname = 255;

// What the names of a target's temporary files begin with: the target's
// name, or as much of it as leaves room for the mark, a process id and the
// random part within the longest file name, so that a target of a long name
// can be saved as well.
std::string_view tempstem(std::string_view base)
{
    constexpr size_t room = longestname - tempmark.size() - 20 - 1 - tempsaltdigits;
    return base.substr(0, std::min(base.size(), room));
}

// Creates a new file with a name no other file has, beside filename, with the
// mode given (0666 for a user's file, so that the kernel applies the umask
// and a folder's default ACL as it does to any new file; the umask itself is
// never changed, which other threads would see). The name carries this
// process's id, so that a later save can tell a file left by a killed save
// from one still being written. Answers the open descriptor, or -1 with errno
// set.
int createbeside(const std::string& filename, std::string& temp, mode_t mode)
{
    // The name need not be secret: O_EXCL refuses one that exists (or a link
    // planted there), and another name is tried.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint32_t salt = uint32_t(now.tv_nsec) * 2654435761u ^ uint32_t(now.tv_sec) ^ (counter++ << 20);
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%.*s%ld-%08x", int(tempmark.size()), tempmark.data(),
                      static_cast<long>(::getpid()), static_cast<unsigned>(salt));
        const size_t slash = filename.rfind('/');
        const size_t at = slash == std::string::npos ? 0 : slash + 1;
        temp = filename.substr(0, at);
        temp += tempstem(std::string_view(filename).substr(at));
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of bytes at offset; false with errno set on a failure.
bool writeall(int fd, std::string_view bytes, off_t offset)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, offset);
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

// Replaces the contents of the file itself (its inode keeps its owner, group
// and links). The old bytes are read first: when the new ones cannot all be
// written they are put back, so a failure leaves the file as it was. It must
// still be the file looked at before (was): anything else put at the name
// meanwhile is closed untouched (opened without blocking, so a pipe cannot
// hold the save).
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
    if (writeall(fd, bytes, 0) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0) {
        if (::close(fd) == 0)
            return true;
        cause = errno;
        return false;
    }
    cause = errno;
    // The old bytes fit where they were: putting them back needs no new room.
    writeall(fd, old, 0);
    ::ftruncate(fd, off_t(old.size()));
    ::fsync(fd);
    ::close(fd);
    return false;
}

// The process id in a temporary name made for base ("base.tmp-PID-XXXXXXXX",
// base cut as tempstem cuts it); -1 for any other name.
long temporaryowner(std::string_view name, std::string_view base)
{
    base = tempstem(base);
    if (name.size() <= base.size() + tempmark.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), tempmark.size()) != tempmark)
        return -1;
    return long(processidinname(name.substr(base.size() + tempmark.size()), tempsaltdigits,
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
    case EIO: return "the disk reported an error";
    default: return std::strerror(error);
    }
}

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
    removestaletemporaries(filename);
    std::string temp;
    const int fd = createbeside(filename, temp, userfile ? 0666 : 0600);
    if (fd < 0) {
        const int code = errno;
        // A folder the user may not write in takes no file beside the target,
        // but a file there that the user may write is written into, its old
        // bytes put back should that fail.
        if (userfile && (code == EACCES || code == EPERM) && replacing && ::access(filename.c_str(), W_OK) == 0) {
            int cause = 0;
            return writeinplace(filename, bytes, before, cause) || fail(cause);
        }
        return fail(code);
    }
    // The new file was created 0666 less the umask, as any new file is; one
    // that replaces a file keeps that file's permissions. A private file is
    // its owner's alone, whatever the umask.
    if (!userfile)
        ::fchmod(fd, 0600);
    else if (replacing)
        ::fchmod(fd, before.st_mode & 07777);  // a file system without modes keeps its own
    struct stat made {};
    if (!writeall(fd, bytes, 0) || (userfile && ::fsync(fd) != 0) || ::fstat(fd, &made) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(code);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return fail(code);
    }
    // Renaming over a file that has other links would part it from them, and
    // over another's file would make it ours: such a file is written into,
    // now that the whole of it was written once and so has room.
    if (userfile && replacing &&
        (before.st_nlink > 1 || before.st_uid != made.st_uid || before.st_gid != made.st_gid)) {
        int code = 0;
        const bool written = writeinplace(filename, bytes, before, code);
        ::unlink(temp.c_str());
        return written || fail(code);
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
    if (!there) {
        // A free name is taken only while it is free: whatever another
        // program put there since is never replaced. A file system that
        // cannot tell (EINVAL) is renamed over as ever.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, filename.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        const int code = errno;
        if (code == EEXIST) {
            if (::lstat(filename.c_str(), &now) != 0 || notafilecause(now.st_mode, throughlink, kind) != 0)
                return refused(targetchanged);
        } else if (code != EINVAL && code != ENOSYS) {
            return refused(code);
        }
    }
    if (::rename(temp.c_str(), filename.c_str()) != 0)
        return refused(errno);
    return true;
}
