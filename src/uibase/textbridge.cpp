// Conversions at the widget boundary (see textbridge.h).
#include "uibase/textbridge.h"

#include "common/cp1252.h"
#include "common/utility.h"

#include <charconv>

QString toqstring(const std::string& text) { return QString::fromStdString(cp1252toutf8(text)); }

std::string fromqstring(const QString& text) { return utf8tocp1252(text.toStdString()); }

QString messagetoqstring(const std::string& text) { return QString::fromStdString(messagetoutf8(text)); }

QString pathtoqstring(const std::string& path)
{
    // A path that is valid UTF-8 is passed through as is; any other path is read as Windows-1252
    // bytes by toqstring.
    return isvalidutf8(path) ? QString::fromStdString(path) : toqstring(path);
}

std::string inttotext(int64_t value)
{
    // 24 characters hold any int64_t in decimal: the longest, the minimum with its sign, takes 20.
    // So to_chars cannot run out of room, and r.ptr marks the end.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string hextext(uint32_t value, int digits) { return inttohex(value, digits); }

bool texttoint(const std::string& text, int32_t& value)
{
    std::string t = trimtext(text);
    if (t.empty())
        return false;
    const char* first = t.data();
    // std::from_chars takes a leading '-' but not a '+', so a plus sign is stepped over here.
    if (*first == '+')
        ++first;
    int32_t v = 0;
    auto r = std::from_chars(first, t.data() + t.size(), v);
    // A number out of int32 range sets ec, and trailing text such as the 'x' of " 12x" stops ptr
    // short. Either way the result is false and value keeps its old content.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

std::string trimtext(const std::string& text) { return trim(text); }

std::string trimlefttext(const std::string& text) { return trimleft(text); }

std::string filltext(const char* pattern, std::initializer_list<std::string> values)
{
    std::string text;
    auto value = values.begin();
    for (const char* p = pattern; *p; ++p) {
        // Each "%s" takes the next value, and ++p steps over the 's'. Once the values run out,
        // "%s" is copied as it stands: filltext("%s of %s", {"3"}) gives "3 of %s".
        if (p[0] == '%' && p[1] == 's' && value != values.end()) {
            text += *value++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

std::string bytestoviewtext(const std::string& bytes, int viewmode)
{
    if (viewmode == 1)
        return bytestohexstring(bytes);
    if (viewmode == 2)
        return bytestoquotedstring(bytes);
    return bytestodecimalstring(bytes);
}

bool viewtexttobytes(const std::string& text, int viewmode, std::string& bytes, std::string* baditem)
{
    if (viewmode == 2) {
        // The quoted form has no items to refuse, so it always succeeds.
        bytes = quotedstringtobytes(text);
        return true;
    }
    // Items are separated by blanks, commas or semicolons; each one must give
    // exactly one byte, and a doubled separator adds none.
    std::string result, item;
    auto takeitem = [&] {
        if (item.empty())
            return true;
        const std::string one = viewmode == 1 ? hexstringtobytes(item) : decimalstringtobytes(item);
        if (one.size() != 1) {
            if (baditem)
                *baditem = item;
            return false;
        }
        item.clear();
        result += one;
        return true;
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == ';' || c == '\t') {
            if (!takeitem())
                return false;
        } else {
            item.push_back(c);
        }
    }
    // The last item has no separator after it, so it is taken here; on any refusal bytes is left
    // unchanged.
    if (!takeitem())
        return false;
    bytes = result;
    return true;
}
