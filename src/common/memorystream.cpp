#include "common/memorystream.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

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

bool TMemoryStream::savetofile(const std::string& filename) const
{
    return writewholefile(filename, data_);
}

bool readwholefile(const std::string& filename, std::string& bytes)
{
    bytes.clear();
    // Opened without blocking and refused unless it is a regular file: a named
    // pipe would hang the open, a device such as /dev/zero would never end.
    int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

namespace {

// Creates a new file with a name no other file has, beside filename, with mode
// 0666 so that the kernel applies the umask (and a folder's default ACL) as it
// does to any new file; the umask itself is never changed, which other threads
// would see. Answers the open descriptor, or -1.
int createbeside(const std::string& filename, std::string& temp)
{
    // The name need not be secret: O_EXCL refuses one that exists (or a link
    // planted there), and another name is tried.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t salt = (uint64_t(now.tv_nsec) << 24) ^ (uint64_t(::getpid()) << 8) ^ counter++;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFULL));
        temp = filename + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

bool writewholefile(const std::string& name, std::string_view bytes)
{
    // Through a symbolic link the file it points to is replaced; renaming over
    // the link itself would turn it into a separate copy.
    std::string filename = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* target = ::realpath(name.c_str(), nullptr);
        if (!target)
            return false;  // a dangling link: nowhere sound to write
        filename = target;
        std::free(target);
    }
    std::string temp;
    const int fd = createbeside(filename, temp);
    if (fd < 0)
        return false;
    // The new file was created 0666 less the umask, as any new file is; one
    // that replaces a file keeps that file's permissions.
    struct stat st {};
    if (::stat(filename.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);  // a file system without modes keeps its own
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    bool synced = ::fsync(fd) == 0;
    bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), filename.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
