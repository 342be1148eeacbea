// Windows-1252 <-> Unicode by our own table, and text files in either encoding.
#include "common/cp1252.h"

#include "common/memorystream.h"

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

Ttextformat decodetext(std::string_view bytes, TStringList& lines)
{
    Ttextformat format;
    lines.clear();
    std::string text;
    std::string_view view;
    // Most sources are plain ASCII: they are the same in every encoding and
    // need neither validation nor conversion.
    bool ascii = true;
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        size_t i = 0;
        unsigned char any = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ull) {
                any = 0x80;
                break;
            }
        }
        for (; i < n && !any; ++i)
            any |= p[i] & 0x80;
        ascii = any == 0;
    }
    if (ascii) {
        view = bytes;
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF" && isvalidutf8(bytes.substr(3))) {
        format.bom = true;
        text = utf8tocp1252(bytes.substr(3));
    } else if (isvalidutf8(bytes)) {
        text = utf8tocp1252(bytes);
    } else {
        format.encoding = te_cp1252;
        text.assign(bytes);
    }
    if (!ascii)
        view = text;
    bool seenend = false;
    size_t start = 0;
    size_t i = 0;
    const size_t size = view.size();
    const char* data = view.data();
    while (i < size) {
        char c = data[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        Tlineending ending = c == '\n' ? le_lf : le_cr;
        size_t next = i + 1;
        if (c == '\r' && next < size && data[next] == '\n') {
            ending = le_crlf;
            ++next;
        }
        if (!seenend) {
            format.lineending = ending;
            seenend = true;
        }
        lines.emplace_back(data + start, i - start);
        start = i = next;
    }
    format.finalnewline = size == 0 || start == size;
    if (start < size)
        lines.emplace_back(data + start, size - start);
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

bool writetextfile(const std::string& filename, const TStringList& lines, const Ttextformat& format)
{
    return writewholefile(filename, encodetext(lines, format));
}
