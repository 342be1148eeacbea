/*
 * Parses and writes the INI text that QSettings uses, and keeps one shared in-memory copy of each
 * settings file. readsettingstext splits the bytes into lines, turns escaped section and key names
 * into "/"-separated paths, and keeps each value's escaped text untouched; settingsvalue and
 * settingsvaluetext convert between that text and plain UTF-8 only when a value is read or set. A
 * Tsettingsfile holds those texts in values_ and keeps a log of changes_: load rebuilds values_
 * from disk and then replays the log, and sync writes the whole map back through
 * writesettingstext, clearing the log only when the write succeeds. The members that read or
 * change this state take guard_; load and apply run under the lock their callers already hold.
 */
#include "platform/settingsfile.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/utility.h"

#include <cerrno>
#include <set>
#include <sys/stat.h>

namespace {

// A settings file larger than this is no settings file: it is not read.
constexpr int64_t largestsettingsfile = 16 * 1024 * 1024;

// ---- UTF-8 and UTF-16 ---------------------------------------------------------------

// The code points of valid UTF-8.
std::u32string codepoints(std::string_view utf8)
{
    // The lead byte picks the sequence length (below 80h one byte, below E0h two, below F0h three,
    // otherwise four), its payload bits are masked, and each continuation byte adds six bits; for
    // "é", C3 A9 gives n=2, c=03h, then (03h<<6)|29h = E9h.
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        // The bound stops a sequence cut short at the input's end from reading past it; i += n
        // then ends the loop.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Chooses one to four bytes by range; U+FFFD, used for lone surrogates, takes the three-byte
// branch and becomes EF BF BD.
void appendutf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 units, as QSettings unescapes them, as UTF-8: a pair of surrogates
// is one character, a lone one U+FFFD.
std::string utf16toutf8(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate directly followed by a low one joins into one code point: D83D DE00
        // gives (3Dh<<10) + 200h + 10000h = 1F600h.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendutf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendutf8(out, 0xFFFD);
        } else {
            appendutf8(out, u);
        }
    }
    return out;
}

// The reverse of utf16toutf8: code points from 10000h up become a surrogate pair, all others one
// unit. The result is appended to out, not written over it.
void appendunits(std::u16string& out, std::string_view utf8)
{
    for (const char32_t c : codepoints(utf8)) {
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
}

// Upper-case digits go into the %XX escapes of keys, lower-case ones into the \x escapes of
// values.
const char* const upperhex = "0123456789ABCDEF";
const char* const lowerhex = "0123456789abcdef";

// ---- Keys ---------------------------------------------------------------------------

// A key (or a section's name) as QSettings escapes it: "/" as "\", letters,
// digits, "_", "-" and "." as they are, any other UTF-16 unit up to FFh as
// "%XX" and above as "%UXXXX".
std::string escapedkey(std::string_view key)
{
    // Works on UTF-16 units, so a character above FFFFh becomes two %UXXXX escapes, one for each
    // surrogate; "a b" becomes "a%20b", "é" (E9h) "%E9" and "€" (20ACh) "%U20AC".
    std::u16string units;
    appendunits(units, key);
    std::string out;
    for (const char16_t u : units) {
        if (u == '/') {
            out += '\\';
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                   u == '-' || u == '.') {
            out += char(u);
        } else if (u <= 0xFF) {
            out += '%';
            out += upperhex[u >> 4];
            out += upperhex[u & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += upperhex[(u >> shift) & 15];
        }
    }
    return out;
}

std::string unescapedkey(std::string_view text)
{
    // Undoes escapedkey: "\" turns back into "/", and "%XX" or "%UXXXX" into one UTF-16 unit, so
    // the two %U escapes of a surrogate pair rejoin in utf16toutf8.
    std::u16string decoded, out;
    appendunits(decoded, text);
    for (size_t i = 0; i < decoded.size();) {
        const char16_t u = decoded[i];
        if (u == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        // A "%" in last place stays a literal "%".
        if (u != '%' || i + 1 == decoded.size()) {
            out += u;
            ++i;
            continue;
        }
        size_t first = i + 1, digits = 2;
        // A "U" after the "%" calls for four hex digits, otherwise two: "%41" gives "A", "%U00E9"
        // gives "é".
        if (decoded[first] == 'U') {
            ++first;
            digits = 4;
        }
        char16_t value = 0;
        bool ok = first + digits <= decoded.size();
        for (size_t k = 0; ok && k < digits; ++k) {
            const char16_t d = decoded[first + k];
            // Units above 7Fh never count as hex digits; the check comes first so the char cast
            // cannot make them look like ASCII.
            const int v = d < 0x80 ? hexdigitvalue(char(d)) : -1;
            ok = v >= 0;
            value = char16_t(value * 16 + (ok ? v : 0));
        }
        // A "%" without enough valid digits is kept as a literal, and scanning goes on with the
        // character after it.
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += value;
        i = first + digits;
    }
    return utf16toutf8(out);
}

std::string normalizedkey(std::string_view key)
{
    // Drops leading "/", collapses runs of "/" into one and, below, drops a trailing one:
    // "//a//b/" becomes "a/b". A key made only of slashes comes out empty, and readsettingstext
    // counts that line as damaged.
    std::string out;
    for (const char c : key)
        if (c != '/' || (!out.empty() && out.back() != '/'))
            out += c;
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

// ---- Values -------------------------------------------------------------------------

void chopspaces(std::u16string& text, size_t limit)
{
    // Trims trailing spaces and tabs, but never below limit. In `ab\t  `, the escape sets
    // choplimit to 3, so the two plain spaces go and the escaped tab stays.
    while (text.size() > limit && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

// A value's text read as QSettings reads it: quotes, escapes (\a \b \f \n \r
// \t \v \" \? \' \\, \x with hexadecimal digits, \ with octal ones), a list
// at commas outside quotes, spaces around unquoted items taken off.
std::u16string unescapedvalue(std::string_view text, bool& islist, std::vector<std::u16string>& items)
{
    // Each pair maps the letter after a backslash to the character it stands for.
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    // islist turns true only at the first comma outside quotes, and items is cleared then, so
    // items is filled only for a list.
    islist = false;
    bool inquotes = false, quoted = false;
    std::u16string current;
    size_t i = 0;
    const auto skipspaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipspaces();
    size_t choplimit = 0;
    while (i < text.size()) {
        const char c = text[i];
        // An escape letter not in the table and not x or an octal digit adds nothing, and a
        // backslash at the very end is dropped.
        if (c == '\\') {
            ++i;
            if (i >= text.size())
                break;
            const char e = text[i++];
            bool named = false;
            for (const auto& escape : escapes)
                if (e == escape[0]) {
                    current += char16_t(escape[1]);
                    named = true;
                    break;
                }
            // \x takes every hex digit that follows, not a fixed count, and keeps the low 16 bits;
            // "\x" with no digit after it adds nothing.
            if (!named && e == 'x') {
                char16_t value = 0;
                if (i < text.size() && hexdigitvalue(text[i]) >= 0) {
                    while (i < text.size() && hexdigitvalue(text[i]) >= 0)
                        value = char16_t(value * 16 + hexdigitvalue(text[i++]));
                    current += value;
                }
            } else if (!named && e >= '0' && e <= '7') {
                char16_t value = char16_t(e - '0');
                while (i < text.size() && text[i] >= '0' && text[i] <= '7')
                    value = char16_t(value * 8 + (text[i++] - '0'));
                current += value;
            }
            // Moving choplimit past the escaped character keeps trailing trimming from removing an
            // escaped space or tab.
            choplimit = current.size();
        } else if (c == '"') {
            ++i;
            // quoted makes the final trim skip this item, so spaces typed inside quotes are kept;
            // after the closing quote, spaces are skipped and choplimit moves past the quoted
            // text.
            quoted = true;
            inquotes = !inquotes;
            if (!inquotes) {
                skipspaces();
                choplimit = current.size();
            }
        } else if (c == ',' && !inquotes) {
            // A comma outside quotes ends an item. `a , "b c" ` gives the items "a" and "b c".
            if (!quoted)
                chopspaces(current, choplimit);
            if (!islist) {
                islist = true;
                items.clear();
            }
            items.push_back(std::move(current));
            current.clear();
            quoted = false;
            ++i;
            skipspaces();
            choplimit = 0;
        } else {
            // A plain run is copied up to the next backslash, quote or comma in one step, turning
            // its UTF-8 into UTF-16 units.
            size_t j = i + 1;
            while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                ++j;
            appendunits(current, text.substr(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopspaces(current, choplimit);
    // The last item joins the list; the caller then uses items rather than the returned text.
    if (islist)
        items.push_back(current);
    return current;
}

} // namespace

std::string settingsvaluetext(std::string_view value)
{
    // A text that holds a zero, or begins with "@", is marked as a text, as
    // QSettings marks it.
    std::u32string points = codepoints(value);
    // settingsvalue undoes both marks: "@String(...)" around a text that holds a zero, and a
    // doubled "@" at the start.
    if (points.find(U'\0') != std::u32string::npos)
        points = U"@String(" + points + U")";
    else if (!points.empty() && points[0] == '@')
        points.insert(points.begin(), U'@');
    std::string out;
    // A text is quoted when it holds ";", "," or "=", or starts or ends with a space, so reading
    // it back neither splits it, cuts a comment out of it, nor trims it.
    bool needsquotes = false, escapenextdigit = false;
    for (const char32_t c : points) {
        if (c == ';' || c == ',' || c == '=')
            needsquotes = true;
        // A digit after a numbered escape would be read as part of it.
        if (escapenextdigit && c < 0x80 && hexdigitvalue(char(c)) >= 0) {
            out += "\\x";
            out += lowerhex[c >> 4];
            out += lowerhex[c & 15];
            continue;
        }
        escapenextdigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapenextdigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // Other control characters get one or two lower-case hex digits: 1Bh becomes "\x1b",
            // 05h "\x5".
            if (c <= 0x1F) {
                out += "\\x";
                if (c >= 16)
                    out += lowerhex[c >> 4];
                out += lowerhex[c & 15];
                escapenextdigit = true;
            } else {
                appendutf8(out, c);
            }
        }
    }
    if (needsquotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = "\"" + out + "\"";
    return out;
}

bool settingsvalue(std::string_view text, std::string& value)
{
    bool islist = false;
    std::vector<std::u16string> items;
    std::u16string units = unescapedvalue(text, islist, items);
    // A list comes back as its items joined by ", ", so `a,b` reads as "a, b", and the "@" marks
    // are not looked for.
    if (islist) {
        units.clear();
        for (size_t k = 0; k < items.size(); ++k)
            units += (k ? u", " : u"") + items[k];
    }
    value = utf16toutf8(units);
    if (islist)
        return true;
    // The marks QSettings puts before texts of other kinds.
    if (value.starts_with("@@")) {
        value.erase(0, 1);
    } else if (value.starts_with("@String(") && value.ends_with(")")) {
        value = value.substr(8, value.size() - 9);
    } else if (value.starts_with("@")) {
        value.clear();
        return false;
    }
    return true;
}

Tsettingstext readsettingstext(std::string_view bytes)
{
    Tsettingstext result;
    // A UTF-8 byte order mark at the start is skipped.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::string section;  // with "/" after it, empty for the top
    int32_t number = 0;
    std::string converted;
    // number == 0 lets empty input run the loop once, on an empty line that is skipped; a final
    // line break adds no extra line.
    while (!bytes.empty() || number == 0) {
        ++number;
        // A line ends at "\r\n", "\r" or "\n"; "\r\n" counts as one end, so the numbers match what
        // an editor shows.
        const size_t end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        if (end == std::string_view::npos)
            bytes = {};
        else
            bytes.remove_prefix(end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1));
        // A line of other bytes than UTF-8 (edited by hand in another
        // encoding) is read as Windows-1252, as text files are.
        if (!isvalidutf8(line)) {
            // converted holds the bytes that line now points to, so it must not change before this
            // line is done.
            converted = cp1252toutf8(line);
            line = converted;
        }
        size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        // Blank lines and lines that start with ";" are skipped and not counted as damaged.
        if (start == line.size() || line[start] == ';')
            continue;
        // Where the line's content ends (a ";" outside quotes begins a
        // comment) and where its "=" is.
        bool inquotes = false, escapedend = false;
        size_t equals = std::string_view::npos, stop = line.size();
        for (size_t i = start; i < line.size(); ++i) {
            const char c = line[i];
            // A backslash skips the character after it, so "\"" and "\;" neither toggle quoting
            // nor end the content; only the first "=" outside quotes divides key from value.
            if (c == '\\') {
                if (++i == line.size())
                    escapedend = true;
            } else if (c == '"') {
                inquotes = !inquotes;
            } else if (c == '=' && !inquotes && equals == std::string_view::npos) {
                equals = i;
            } else if (c == ';' && !inquotes) {
                stop = i;
                break;
            }
        }
        const std::string_view content = line.substr(start, stop - start);
        if (content.empty())
            continue;
        const auto damaged = [&] { result.damagedlines.push_back(number); };
        if (inquotes || escapedend) {
            damaged();
            continue;
        }
        if (content[0] == '[') {
            const size_t close = content.find(']');
            if (close == std::string_view::npos) {
                damaged();
                continue;
            }
            // The name in brackets is trimmed, and anything after "]" is ignored. "[]" and
            // "[General]" in any case mean the top, "[%General]" a group named "General", and any
            // other name is unescaped.
            std::string_view name = content.substr(1, close - 1);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
                name.remove_prefix(1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            if (name.empty() || sametext(name, "general"))
                section.clear();
            else if (sametext(name, "%general"))
                section = std::string(name.substr(1)) + "/";
            else
                section = unescapedkey(name) + "/";
            continue;
        }
        if (equals == std::string_view::npos || equals >= stop) {
            damaged();
            continue;
        }
        // The key is trimmed at its end only (start is already past the leading spaces). The value
        // is trimmed at its start only; its trailing spaces stay for unescapedvalue to handle.
        std::string_view key = line.substr(start, equals - start);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        if (key.empty()) {
            damaged();
            continue;
        }
        std::string_view value = line.substr(equals + 1, stop - equals - 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        // As QSettings names keys: no "/" at either end, none twice in a row.
        const std::string path = normalizedkey(section + unescapedkey(key));
        if (path.empty()) {
            damaged();
            continue;
        }
        // When a key appears twice, the later line wins.
        result.values[path] = std::string(value);
    }
    return result;
}

std::string writesettingstext(const std::map<std::string, std::string>& values)
{
    // Sections by the first group of their keys, in order.
    std::map<std::string, std::map<std::string, const std::string*>> sections;
    // Each key is split at its first "/": "a/b/c" goes to section "a" as key "b/c", written "b\c";
    // keys without a "/" go under "[General]". The maps point at the texts in values instead of
    // copying them.
    for (const auto& [key, text] : values) {
        const size_t slash = key.find('/');
        if (slash == std::string::npos)
            sections[std::string()][key] = &text;
        else
            sections[key.substr(0, slash)][key.substr(slash + 1)] = &text;
    }
    std::string out;
    for (const auto& [name, keys] : sections) {
        if (!out.empty())
            out += '\n';
        const std::string escaped = escapedkey(name);
        // A group of the top's name is marked, as QSettings marks it.
        out += escaped.empty() ? "[General]" : sametext(escaped, "general") ? "[%" + escaped + "]" : "[" + escaped + "]";
        out += '\n';
        for (const auto& [key, text] : keys) {
            out += escapedkey(key);
            out += '=';
            out += *text;
            out += '\n';
        }
    }
    return out;
}

// ---- The file -----------------------------------------------------------------------

Tsettingsfile::Tstamp Tsettingsfile::stampof(const std::string& path)
{
    Tstamp stamp;
    struct stat st {};
    // A file that cannot be stat'ed gives present false and all zeros, so two such stamps compare
    // equal and sync does not reload each time.
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.present = true;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = int64_t(st.st_size);
    stamp.seconds = int64_t(st.st_mtim.tv_sec);
    stamp.nanoseconds = int64_t(st.st_mtim.tv_nsec);
    return stamp;
}

void Tsettingsfile::apply(const Tchange& change)
{
    if (!change.removal) {
        values_[change.key] = change.text;
        return;
    }
    values_.erase(change.key);
    // Removal also erases every key that starts with key + "/", found from lower_bound in the
    // sorted map: removing "a" erases "a", "a/b" and "a/b/c" but not "ab". An empty key erases
    // everything.
    const std::string below = change.key.empty() ? std::string() : change.key + "/";
    for (auto it = values_.lower_bound(below); it != values_.end() && it->first.starts_with(below);)
        it = values_.erase(it);
}

void Tsettingsfile::load()
{
    values_.clear();
    damaged_.clear();
    readerror_ = 0;
    // The stamp is taken before the read, and loaded_ is set even when the read fails, so sync
    // reloads only when the stamp changes.
    stamp_ = stampof(path_);
    loaded_ = true;
    std::string bytes;
    int error = 0;
    if (readwholefile(path_, bytes, nullptr, largestsettingsfile, &error) == frr_ok) {
        Tsettingstext text = readsettingstext(bytes);
        values_ = std::move(text.values);
        damaged_ = std::move(text.damagedlines);
    } else if (error != ENOENT) {
        readerror_ = error ? error : EIO;
    }
    // Replaying the change log keeps edits not yet written on top of what another program wrote.
    for (const Tchange& change : changes_)
        apply(change);
}

int Tsettingsfile::readerror() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return readerror_;
}

std::vector<int32_t> Tsettingsfile::damagedlines() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return damaged_;
}

int Tsettingsfile::writeerror() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return writeerror_;
}

bool Tsettingsfile::pending() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return !changes_.empty();
}

bool Tsettingsfile::sync(bool writes)
{
    const std::lock_guard<std::mutex> lock(guard_);
    // The file is read again when it was never loaded or when its device, inode, size or time
    // changed; with writes false, sync stops after that.
    if (!loaded_ || stampof(path_) != stamp_)
        load();
    if (!writes || changes_.empty())
        return true;
    // A file that could not be read is never written over.
    if (readerror_ != 0) {
        writeerror_ = readerror_;
        return false;
    }
    // The folders on the way, made as any program makes them.
    for (size_t slash = path_.find('/', 1); slash != std::string::npos; slash = path_.find('/', slash + 1))
        ::mkdir(path_.substr(0, slash).c_str(), 0777);
    int error = 0;
    // The whole map is written, including what the reload just took in. On failure changes_ stays,
    // so the next sync tries again, and writeerror_ keeps the errno until a write succeeds.
    if (!writewholefile(path_, writesettingstext(values_), &error)) {
        writeerror_ = error;
        return false;
    }
    writeerror_ = 0;
    changes_.clear();
    damaged_.clear(); // the file written holds every line read whole
    // Taking the stamp again means the program's own write does not trigger a reload at the next
    // sync.
    stamp_ = stampof(path_);
    return true;
}

std::vector<std::string> Tsettingsfile::childgroups(const std::string& group) const
{
    const std::lock_guard<std::mutex> lock(guard_);
    const std::string prefix = group.empty() ? std::string() : group + "/";
    std::set<std::string> names;
    // Keys below prefix with another "/" further on give their next segment, and the set removes
    // repeats and sorts them: with "a/b/x", "a/b/y" and "a/c", the groups of "a" are {"b"}.
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it) {
        const size_t slash = it->first.find('/', prefix.size());
        if (slash != std::string::npos)
            names.insert(it->first.substr(prefix.size(), slash - prefix.size()));
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> Tsettingsfile::childkeys(const std::string& group) const
{
    const std::lock_guard<std::mutex> lock(guard_);
    const std::string prefix = group.empty() ? std::string() : group + "/";
    std::vector<std::string> names;
    // Only keys with no further "/" count; the map's order makes them sorted and unique, so for
    // the example above the keys of "a" are {"c"}.
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos)
            names.push_back(it->first.substr(prefix.size()));
    return names;
}

bool Tsettingsfile::value(const std::string& key, std::string& value) const
{
    const std::lock_guard<std::mutex> lock(guard_);
    // The stored escaped text is decoded on every read, with no sync first; a missing key or a
    // value of another kind answers false.
    const auto found = values_.find(key);
    return found != values_.end() && settingsvalue(found->second, value);
}

void Tsettingsfile::setvalue(const std::string& key, std::string_view value)
{
    const std::lock_guard<std::mutex> lock(guard_);
    // The value is stored already escaped, and the logged change is replayed by each load until a
    // sync writes it.
    changes_.push_back({false, key, settingsvaluetext(value)});
    apply(changes_.back());
}

void Tsettingsfile::remove(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(guard_);
    changes_.push_back({true, key, {}});
    apply(changes_.back());
}

std::shared_ptr<Tsettingsfile> settingsfileof(const std::string& path)
{
    // Kept for the whole run: changes not yet written live as long.
    static std::mutex guard;
    // Keyed by the path text exactly as given; entries are never removed.
    static std::map<std::string, std::shared_ptr<Tsettingsfile>> files;
    const std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<Tsettingsfile>& file = files[path];
    if (!file)
        file = std::make_shared<Tsettingsfile>(path);
    return file;
}
