// A settings file in the INI form that QSettings reads and writes (sections,
// keys escaped as it escapes them, values quoted and escaped as it does), so
// that a settings file written before reads as it did and one written here
// reads in QSettings. It is read line by line: a line that cannot be read
// (no "=", a quote left open, a backslash that escapes the line's end, a
// section name not closed) is left out with its number noted, and costs no
// other line; a line that is not UTF-8 is read as Windows-1252. What is
// written holds only what was read and set, never a line left out. The file
// is written whole through the one safe save (writewholefile), so it keeps
// its hard links, owner, mode, ACL and attributes.
//
// Keys are UTF-8 paths with "/" between their groups ("Software/Vorrekhaus/x"),
// as QSettings names them; values are texts (UTF-8). Paths of files are the
// system's bytes as they stand.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What a read of the file's bytes found: the values by key, as the file
// writes them (escaped and quoted: a value no one changes is written back
// as it came), and the numbers (from 1) of the lines left out.
struct Tsettingstext {
    std::map<std::string, std::string> values;
    std::vector<int32_t> damagedlines;
};
Tsettingstext readsettingstext(std::string_view bytes);
// The file's bytes for the values: one section per first group ("[General]"
// for keys without one), sections and keys in order.
std::string writesettingstext(const std::map<std::string, std::string>& values);
// A value's text as the file writes it, and back. A value the file writes
// as a list ("a, b") reads as its items joined by ", "; one of a kind other
// than text ("@Variant(...)") reads as false.
std::string settingsvaluetext(std::string_view value);
bool settingsvalue(std::string_view text, std::string& value);

// One settings file: what it held when it was last read, with the changes
// made since. Changes reach the file at sync; those that could not be
// written stay and are written with the next. One object stands for a file
// in the whole program (settingsfileof), so that what one user of the file
// changed the others see, written or not. Its calls may come from any thread.
class Tsettingsfile {
public:
    explicit Tsettingsfile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // Takes in the file again when it changed since it was last read or
    // written (another program wrote it), keeping the changes not yet
    // written, then writes those (unless writes is false). The file is read
    // again only when its inode, size or time differ. False when the
    // changes could not be written (writeerror says why).
    bool sync(bool writes = true);
    // Why the last read found nothing: 0 (read, or no file there), else the
    // errno value (EACCES for a file the user may not read, EISDIR for a
    // folder, ENODEV for a pipe or a device, EFBIG past the size taken).
    int readerror() const;
    // The numbers of the lines of the last read that were left out (none
    // once the program has written the file).
    std::vector<int32_t> damagedlines() const;
    // Why the last write failed (as writewholefile gives it); 0 when it did not.
    int writeerror() const;
    // Whether changes wait to be written.
    bool pending() const;

    // The names of the groups and of the keys right below group ("" is the
    // top), each once, in order.
    std::vector<std::string> childgroups(const std::string& group) const;
    std::vector<std::string> childkeys(const std::string& group) const;
    bool value(const std::string& key, std::string& value) const;
    void setvalue(const std::string& key, std::string_view value);
    // Removes the key and every key below it, as of a group of that name.
    void remove(const std::string& key);

private:
    struct Tchange {
        bool removal;
        std::string key;
        std::string text;
    };
    struct Tstamp {
        bool present = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const Tstamp&) const = default;
    };
    static Tstamp stampof(const std::string& path);
    void apply(const Tchange& change);
    void load();

    mutable std::mutex guard_;
    std::string path_;
    std::map<std::string, std::string> values_;  // as written, escaped
    std::vector<Tchange> changes_;
    std::vector<int32_t> damaged_;
    Tstamp stamp_;
    bool loaded_ = false;
    int readerror_ = 0;
    int writeerror_ = 0;
};

// The one object of the settings file at path, for the whole run.
std::shared_ptr<Tsettingsfile> settingsfileof(const std::string& path);
