// Windows-1252 <-> Unicode by our own table, and text files in either encoding.
#include "common/cp1252.h"

#include "common/memorystream.h"

#include <bit>
#include <cstring>

namespace {

// Code points of the bytes 80h..9Fh; the undefined ones keep their C1 value.
constexpr uint16_t high32[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendutf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one well-formed UTF-8 sequence at i; its length, or 0 when the bytes
// there are not one.
size_t decodeutf8(std::string_view s, size_t i, uint32_t& cp)
{
    unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length;
    uint32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

uint32_t cp1252tounicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return high32[byte - 0x80];
    return byte;
}

bool unicodetocp1252(uint32_t codepoint, unsigned char& byte)
{
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF)) {
        byte = static_cast<unsigned char>(codepoint);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (high32[i] == codepoint) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string cp1252toutf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        appendutf8(out, cp1252tounicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8tocp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        size_t n = decodeutf8(text, i, cp);
        unsigned char b;
        if (n == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(unicodetocp1252(cp, b) ? static_cast<char>(b) : '?');
        i += n;
    }
    return out;
}

bool isvalidutf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t cp;
        size_t n = decodeutf8(bytes, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

namespace {

// Leads a character of a file name that has no Windows-1252 form.
constexpr char namemark = '\x1B';

} // namespace

std::string filenametext(const std::string& filename)
{
    if (!isvalidutf8(filename))
        return filename;
    std::string out;
    out.reserve(filename.size());
    size_t i = 0;
    while (i < filename.size()) {
        uint32_t cp = 0;
        const size_t n = decodeutf8(filename, i, cp);
        unsigned char b;
        if (unicodetocp1252(cp, b)) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(namemark);
            out.append(filename, i, n);
        }
        i += n;
    }
    return out;
}

std::string filenamecp1252(const std::string& filename)
{
    return isvalidutf8(filename) ? utf8tocp1252(filename) : filename;
}

std::string messagetoutf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        // Only what filenametext writes is read back: the mark, then one
        // character that Windows-1252 lacks. A mark with anything else after
        // it is the byte it is.
        uint32_t cp = 0;
        unsigned char b;
        if (text[i] == namemark && i + 1 < text.size()) {
            const size_t n = decodeutf8(text, i + 1, cp);
            if (n > 1 && !unicodetocp1252(cp, b)) {
                out.append(text.substr(i + 1, n));
                i += 1 + n;
                continue;
            }
        }
        appendutf8(out, cp1252tounicode(static_cast<unsigned char>(text[i])));
        ++i;
    }
    return out;
}

namespace {

// Most sources are plain ASCII: they are the same in every encoding and
// need neither validation nor conversion.
bool isplainascii(std::string_view bytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    unsigned char any = 0;
    for (; i < n; ++i)
        any |= p[i];
    return (any & 0x80) == 0;
}

// The UTF-8 of text from position from on, as Windows-1252 from position 0:
// every sequence gives one byte, so the writing never overtakes the reading.
void utf8tocp1252inplace(std::string& text, size_t from)
{
    size_t out = 0;
    size_t i = from;
    while (i < text.size()) {
        uint32_t cp = 0;
        const size_t n = decodeutf8(text, i, cp);
        unsigned char b;
        if (n == 0) {
            text[out++] = '?';
            ++i;
            continue;
        }
        text[out++] = unicodetocp1252(cp, b) ? static_cast<char>(b) : '?';
        i += n;
    }
    text.resize(out);
}

// The position of the first CR or LF at or after from, else the size. Eight
// bytes at a time: a line holds some twenty characters.
size_t findlineend(std::string_view text, size_t from)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr uint64_t lf = ones * '\n', cr = ones * '\r';
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = from;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        const uint64_t a = w ^ lf, b = w ^ cr;
        // A zero byte of a or b: exact for the lowest one, which is the one taken.
        const uint64_t hits = ((a - ones) & ~a & highs) | ((b - ones) & ~b & highs);
        if (hits)
            return i + static_cast<size_t>(std::countr_zero(hits) / 8);
    }
    for (; i < size; ++i)
        if (data[i] == '\n' || data[i] == '\r')
            return i;
    return size;
}

// The line ends of a decoded text: its first one and whether the last line has one.
void readlineformat(std::string_view text, Ttextformat& format)
{
    const size_t end = findlineend(text, 0);
    if (end < text.size())
        format.lineending = text[end] == '\n'                                 ? le_lf
                            : end + 1 < text.size() && text[end + 1] == '\n' ? le_crlf
                                                                              : le_cr;
    format.finalnewline = text.empty() || text.back() == '\n' || text.back() == '\r';
}

} // namespace

bool Tlinecutter::next(std::string_view& line)
{
    if (rest_.empty())
        return false;
    const size_t end = findlineend(rest_, 0);
    line = rest_.substr(0, end);
    size_t next = end;
    if (end < rest_.size())
        next += rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n' ? 2 : 1;
    rest_.remove_prefix(next);
    return true;
}

size_t countlines(std::string_view text)
{
    // Eight bytes at a time while the text holds no CR: then every LF ends
    // a line. Counted exactly (no borrow between bytes), CRs detected.
    constexpr uint64_t ones = 0x0101010101010101ull, lows = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t lf = ones * '\n', cr = ones * '\r';
    const char* data = text.data();
    const size_t size = text.size();
    size_t lfs = 0, i = 0;
    bool anycr = false;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        const uint64_t a = w ^ lf, b = w ^ cr;
        // The high bit of each byte that is zero in a (resp. b).
        const uint64_t zeroa = ~(((a & lows) + lows) | a | lows);
        const uint64_t zerob = ~(((b & lows) + lows) | b | lows);
        // One bit per byte at most: a multiplication adds them up.
        lfs += static_cast<size_t>(((zeroa >> 7) * ones) >> 56);
        anycr |= zerob != 0;
    }
    if (!anycr) {
        for (; i < size; ++i) {
            if (data[i] == '\r') {
                anycr = true;
                break;
            }
            lfs += data[i] == '\n';
        }
        if (!anycr)
            return lfs + (!text.empty() && text.back() != '\n');
    }
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        count += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return count + (!text.empty() && text.back() != '\n' && text.back() != '\r');
}

Ttextformat decodetextinplace(std::string& text)
{
    Ttextformat format;
    if (!isplainascii(text)) {
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 &&
            isvalidutf8(std::string_view(text).substr(3))) {
            format.bom = true;
            utf8tocp1252inplace(text, 3);
        } else if (isvalidutf8(text)) {
            utf8tocp1252inplace(text, 0);
        } else {
            format.encoding = te_cp1252;
        }
    }
    readlineformat(text, format);
    return format;
}

std::string_view decodetextview(std::string_view bytes, std::string& storage)
{
    if (isplainascii(bytes))
        return bytes;
    storage.assign(bytes);
    decodetextinplace(storage);
    return storage;
}

Ttextformat decodetext(std::string_view bytes, TStringList& lines)
{
    lines.clear();
    std::string decoded;
    std::string_view text = bytes;
    Ttextformat format;
    if (isplainascii(bytes)) {
        readlineformat(bytes, format);
    } else {
        decoded.assign(bytes);
        format = decodetextinplace(decoded);
        text = decoded;
    }
    lines.reserve(countlines(text));
    Tlinecutter cutter(text);
    std::string_view line;
    while (cutter.next(line))
        lines.emplace_back(line);
    return format;
}

std::string encodetext(const TStringList& lines, const Ttextformat& format)
{
    const char* ending = format.lineending == le_crlf ? "\r\n" : format.lineending == le_cr ? "\r" : "\n";
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text.append(lines[i]);
        if (i + 1 < lines.size() || format.finalnewline)
            text.append(ending);
    }
    if (format.encoding == te_cp1252)
        return text;
    std::string out = format.bom ? "\xEF\xBB\xBF" : "";
    out.append(cp1252toutf8(text));
    return out;
}

bool readtextfile(const std::string& filename, TStringList& lines, Ttextformat& format)
{
    lines.clear();
    format = Ttextformat();
    std::string bytes;
    if (!readwholefile(filename, bytes))
        return false;
    format = decodetext(bytes, lines);
    return true;
}

bool readtextfile(const std::string& filename, std::string& text, Ttextformat& format)
{
    format = Ttextformat();
    if (!readwholefile(filename, text))
        return false;
    format = decodetextinplace(text);
    return true;
}

bool writetextfile(const std::string& filename, const TStringList& lines, const Ttextformat& format, int* error)
{
    return writewholefile(filename, encodetext(lines, format), error);
}

std::string cp1252tohtml(std::string_view text)
{
    std::string out;
    for (char c : cp1252toutf8(text)) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "<br>"; break;
        default: out += c;
        }
    }
    return out;
}
