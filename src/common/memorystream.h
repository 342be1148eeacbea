// The one stream type of the program: a growable byte buffer with a position.
// Every reader and writer of a Spectrum file takes one of these; files are read
// into it whole and written from it whole (see savetofile for the safe write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

class TProgress;

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    // Reads up to count bytes at the position; answers how many were read.
    size_t read(void* buffer, size_t count);
    // Writes count bytes at the position, growing the stream where needed.
    void write(const void* buffer, size_t count);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    size_t size() const { return data_.size(); }
    size_t position() const { return pos_; }
    // Moves the position; a position past the end is clamped to the end.
    void seek(size_t position) { pos_ = position > data_.size() ? data_.size() : position; }
    size_t left() const { return data_.size() - pos_; }
    // Cuts or extends (with zeros) the stream to the given size.
    void setsize(size_t size);
    void truncate() { setsize(pos_); }
    void clear() { data_.clear(); pos_ = 0; }

    const std::string& bytes() const { return data_; }
    std::string& bytes() { return data_; }
    // Hands the bytes over, leaving the stream empty: a reader whose record
    // keeps the rest of a file as it stands moves it there instead of copying
    // it (see loadfromstream).
    std::string takebytes()
    {
        std::string taken = std::move(data_);
        clear();
        return taken;
    }
    std::string_view remaining() const { return std::string_view(data_).substr(pos_); }

    // Reads a whole file; false when it cannot be read. The position is 0 after.
    bool loadfromfile(const std::string& filename);
    // Writes the whole stream to a temporary file beside the target and renames
    // it over the target, so a failed save leaves the old file as it was (see
    // writewholefile; error as there).
    bool savetofile(const std::string& filename, int* error = nullptr) const;

private:
    std::string data_;
    size_t pos_ = 0;
};

// Reads a whole regular file into bytes; false (and empty bytes) when it
// cannot, or when the name is a folder, a pipe or a device.
bool readwholefile(const std::string& filename, std::string& bytes);
// Opens a file for reading only, in the folder open at folder (the current
// folder for -1) when the name is relative: O_RDONLY | O_CLOEXEC, with only
// O_NONBLOCK, O_NOFOLLOW, O_DIRECTORY and O_NOCTTY of the flags given (any
// other is refused with EINVAL). It is the one open of a file outside the
// safe save, which alone opens files to write them. The descriptor, or -1
// with errno set.
int openforreading(const std::string& name, int flags = 0, int folder = -1);
// How a read of a whole file under a progress display ended.
enum Tfilereadresult : uint8_t {
    frr_ok = 0,
    frr_cannotopen = 1,  // no regular file, or it could not be opened or read
    frr_toolarge = 2,    // larger than the caller takes
    frr_stopped = 3,     // the user broke the read off through the display
};
// The same under a progress display (none: at once, as above): a file larger
// than maxsize is refused before a byte of it is read; the display's range is
// started as the file's size and set after every piece read, so that it can
// show and its stop end the read from the first byte on. bytes hold the file
// after frr_ok only. error, when given, holds the errno value of the cause
// (EISDIR for a folder, ENODEV for a pipe or device, EFBIG when too large).
Tfilereadresult readwholefile(const std::string& filename, std::string& bytes, TProgress* progress,
                              int64_t maxsize, int* error = nullptr);
// What a whole-file write is for: a file the user named, or a file of the
// program's own private folders (an extracted archive member, a window's
// description for the family), which only this user may read or write
// (mode 0600), whose name is never followed as a link (one standing there,
// planted, is replaced) and which is not forced to the disk (it lives for a
// run at most).
enum Twritekind : uint8_t { wk_userfile, wk_privatefile };
// Writes bytes through a temporary file beside the target, NAME.tmp-PID-XXXXXXXX,
// renamed over the target (over the file a symbolic link points to, when the
// name is one; a link to no file makes the file it names, in a folder that
// must exist). Only a regular file is ever replaced: a name that is, or leads
// through links to, a named pipe, a device, a socket or a folder is refused
// before anything is made, and nothing there is opened or changed (a pipe
// would block the save, and the program reads none of them back); the name is
// looked at again just before the rename, and the save is refused should it
// have become anything but a file meanwhile. A name that was free is taken
// only while it is free (renameat2's RENAME_NOREPLACE; where the system
// refuses that flag, a hard link, else an empty file made only where none is
// and then renamed over): a file another program made there meanwhile is
// never replaced. The new file keeps the old one's mode, extended attributes
// and POSIX ACL (and SELinux context); one whose attributes cannot be given
// to a new file is written in place. So is a target with other hard links or
// of another owner or group, so that it keeps its links and owner, and a
// target that the user may write in a folder the user may not. Before such a
// file is written into, its old bytes are kept in a copy, beside it where the
// folder takes one (NAME.old-PID-XXXXXXXX), else in the user's private
// folder of kept copies (keptcopiesfolder), removed once the new bytes are
// whole: should the write fail, the old bytes are put back; should the
// program die meanwhile, the copy stays, is named on standard error where
// the program ends by a signal it can catch, and is named by the next save
// of that file (showmessage, once a run). On failure nothing new is left
// beside the target and error (when given) holds the errno value of the
// cause, or one of the causes below (see writeerrortext). Every save first
// removes the temporary files that killed saves left beside the target.
bool writewholefile(const std::string& filename, std::string_view bytes, int* error = nullptr,
                    Twritekind kind = wk_userfile);
// Causes of a failed write that no errno value names (no errno value is
// negative): a symbolic link that points into a folder that does not exist;
// a name that is no file, itself or at the end of its links (a folder named
// itself is EISDIR); a name that became something other than a file while
// the save was written; a free name at which another program made a file
// while the save was written; a file to be written into of whose old bytes
// no copy could be kept.
constexpr int linkfoldermissing = -2;
constexpr int targetisfifo = -3;
constexpr int targetisdevice = -4;
constexpr int targetissocket = -5;
constexpr int linkedfifo = -6;
constexpr int linkeddevice = -7;
constexpr int linkedsocket = -8;
constexpr int linkedfolder = -9;
constexpr int targetchanged = -10;
constexpr int targettaken = -11;
constexpr int nokeptcopy = -12;
// The cause of a failed write in the program's words ("the disk is full").
std::string writeerrortext(int error);
// Removes the temporary files of writewholefile beside filename whose making
// process has ended (no longer running, or the process id now belongs to a
// process that started after the file was written): regular files of this
// user named for that target only. Answers how many went.
size_t removestaletemporaries(const std::string& filename);
// The process id that leads a name made for a process, "PID-SUFFIX", whose
// suffix is suffixlength characters (any number but none when 0) that each
// pass suffixcharacter; -1 for any other name.
int64_t processidinname(std::string_view name, size_t suffixlength, bool (*suffixcharacter)(unsigned char));
// Whether the process that last wrote a file at that time has ended: no
// process has the id, it is a zombie, or the one that has it started after
// the time (the id was given again). False when that cannot be told.
bool processendedsince(long pid, const timespec& written);
// The folder where a file written in place keeps the copy of its old bytes
// when its own folder takes none: $XDG_STATE_HOME/tamsel/kept/ (by default
// ~/.local/state/tamsel/kept/), private to the user (mode 0700), made when
// missing; empty when there is none to be had. A copy there is named for the
// target's whole path (a hash of it), its name and the saving process.
std::string keptcopiesfolder();
// The copies of a file's old bytes that saves of it which died while
// writing it in place left (beside it or in the folder of kept copies): the
// paths. Such a copy is never removed by the program.
std::vector<std::string> keptcopiesof(const std::string& filename);

// Test points of the safe save. A test installs a function that is called
// at each step named here, with the target's name (and, for the piece
// written in place, nothing else), so that it can put a node at the name
// just before it is taken, or end the process between two steps. None is
// installed in the program.
enum Tsavestep : uint8_t {
    ss_beforerename = 0,  // the name looked at again, about to be taken
    ss_copykept = 1,      // a file to be written in place: its old bytes kept whole
    ss_inplacepiece = 2,  // a piece of the new bytes written in place
    ss_inplacewhole = 3,  // the new bytes whole on the disk, the copy not yet removed
};
using Tsavestephook = void (*)(Tsavestep step, const std::string& target);
// Installs a hook (null: none) and answers the one before.
Tsavestephook setsavestephook(Tsavestephook hook);

// A write past the file-size limit (ulimit -f) would end the program with
// SIGXFSZ; ignored, the write fails with EFBIG and the save says so. Called
// at the start and by every save; a handler the program set stays.
void ignorefilesizesignal();
