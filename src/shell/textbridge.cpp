// Conversions at the widget boundary (see textbridge.h).
#include "shell/textbridge.h"

#include <charconv>

namespace {

// Windows-1252 code points of 80h..9Fh; 0 marks the five unassigned codes,
// which map to the C1 controls of the same value so that no byte is lost.
const char16_t cp1252high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes 80h..9Fh with a table entry become that character. Every other byte, including the five
// unassigned ones, keeps its value as the code point, so 41h stays 'A' and 81h becomes U+0081.
char16_t cp1252tounicode(uint8_t c)
{
    if (c >= 0x80 && c < 0xA0 && cp1252high[c - 0x80] != 0)
        return cp1252high[c - 0x80];
    return c;
}

} // namespace

// Each byte becomes exactly one UTF-16 unit, so the result is as long as the byte count, and
// fromqstring gives the same bytes back.
QString toqstring(const std::string& text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text)
        result.append(QChar(cp1252tounicode(static_cast<uint8_t>(c))));
    return result;
}

std::string fromqstring(const QString& text)
{
    std::string result;
    result.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        // Code points below 80h and A0h..FFh are the same byte in both encodings. Anything else is
        // searched in the table, and a character with no byte, such as U+4E2D, becomes '?'.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            result.push_back(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (int i = 0; i < 32; ++i)
            if (cp1252high[i] == u || (cp1252high[i] == 0 && u == 0x80 + i)) {
                out = static_cast<char>(0x80 + i);
                break;
            }
        result.push_back(out);
    }
    return result;
}

std::string inttotext(int64_t value)
{
    // 24 bytes hold the longest int64 text, a sign and 19 digits.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string hextext(uint32_t value, int digits)
{
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string text(buffer, r.ptr);
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    // Padding only widens: hextext(0xAB, 4) gives "00AB", while hextext(0x12345, 2) keeps all five
    // digits, "12345".
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

bool texttoint(const std::string& text, int32_t& value)
{
    std::string t = trimtext(text);
    if (t.empty())
        return false;
    const char* first = t.data();
    // from_chars takes a minus sign but not a plus, so one leading plus is skipped: " +42 " gives
    // 42. Text after the number, or a value outside int32, makes the call fail and leaves value
    // untouched.
    if (*first == '+')
        ++first;
    int32_t v = 0;
    auto r = std::from_chars(first, t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

std::string trimtext(const std::string& text)
{
    size_t a = 0, b = text.size();
    // Every byte up to 32 counts as blank, control characters included; bytes from 80h up are
    // kept.
    while (a < b && static_cast<uint8_t>(text[a]) <= 32)
        ++a;
    while (b > a && static_cast<uint8_t>(text[b - 1]) <= 32)
        --b;
    return text.substr(a, b - a);
}

std::string trimlefttext(const std::string& text)
{
    size_t a = 0;
    while (a < text.size() && static_cast<uint8_t>(text[a]) <= 32)
        ++a;
    return text.substr(a);
}

std::string bytestoviewtext(const std::string& bytes, int viewmode)
{
    std::string out;
    // Mode 2 example: the bytes H, i, 10 give "Hi" [10]. A double quote byte is never put inside
    // quotes and shows as [34].
    if (viewmode == 2) {
        // Runs of printable characters in quotes, other bytes as [n].
        bool inquote = false;
        for (char ch : bytes) {
            uint8_t c = static_cast<uint8_t>(ch);
            bool printable = c >= 32 && c <= 126 && c != '"';
            if (printable) {
                if (!inquote) {
                    if (!out.empty())
                        out.push_back(' ');
                    out.push_back('"');
                    inquote = true;
                }
                out.push_back(ch);
            } else {
                if (inquote) {
                    out.push_back('"');
                    inquote = false;
                }
                if (!out.empty())
                    out.push_back(' ');
                out += "[" + inttotext(c) + "]";
            }
        }
        if (inquote)
            out.push_back('"');
        return out;
    }
    // Any other mode lists every byte, separated by single spaces: hex with two digits in mode 1
    // (48 69 0A) and decimal otherwise (72 105 10).
    for (char ch : bytes) {
        if (!out.empty())
            out.push_back(' ');
        uint8_t c = static_cast<uint8_t>(ch);
        out += viewmode == 1 ? hextext(c, 2) : inttotext(c);
    }
    return out;
}
