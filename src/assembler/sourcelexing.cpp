#include "assembler/sourcelexing.h"

#include "common/utility.h"

#include <array>

namespace {

// Field n (from 1) of text split at sep where masked holds sep; masked has
// the length of text.
std::string maskedfield(const std::string& text, const std::string& masked, char sep, int n)
{
    if (n < 1 || text.empty())
        return {};
    size_t start = 0;
    for (int field = 1;; ++field) {
        size_t end = masked.find(sep, start);
        if (field == n)
            return trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

// Every field at once, as maskedfield gives them one by one: one pass over
// the text however many fields it has.
std::vector<std::string> maskedfields(const std::string& text, const std::string& masked, char sep)
{
    std::vector<std::string> fields;
    if (text.empty())
        return fields;
    size_t start = 0;
    for (;;) {
        size_t end = masked.find(sep, start);
        fields.push_back(trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

int maskedcount(const std::string& masked, char sep)
{
    if (masked.empty())
        return 0;
    int n = 1;
    for (char c : masked)
        if (c == sep)
            ++n;
    return n;
}

} // namespace

namespace {

// Where a statement part ends: at its first comment sign, "/*", "//" or
// ";", outside quotes (as blanksourcequotes masks them); npos when it runs to
// the end. What follows a ";" or "//" is comment to the end of the line, a
// "/*" or "//" in it too ("; see http://..." is one comment, and "; a /* b"
// opens no block that would take the lines after it), as other Z80
// assemblers read it. One pass over the part, quoted runs stepped over.
size_t statementend(std::string_view text)
{
    // Only quotes, "/" and ";" ask anything of the scan.
    static constexpr auto asks = [] {
        std::array<bool, 256> table{};
        for (const char c : {'"', '\'', '/', ';'})
            table[static_cast<uint8_t>(c)] = true;
        return table;
    }();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!asks[static_cast<uint8_t>(c)]) {
            ++i;
            continue;
        }
        if (opensquote(text, i)) {
            const size_t close = text.find(c, i + 1);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        } else if (c == ';' || (c == '/' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '/'))) {
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

} // namespace

bool splitsourceline(std::string_view line, std::string& label, std::string& statement, bool& blockcomment,
                     uint8_t& positionstate, std::string& comment)
{
    label.clear();
    statement.clear();
    comment.clear();
    // The rest of the line is a view that moves on: every row of a source
    // passes through here, and cutting copies cost more than the scan.
    std::string_view rest = line;
    const auto dropfront = [&rest](size_t n) { rest = n >= rest.size() ? std::string_view() : rest.substr(n); };
    // A part taken into an empty string gets a block of its exact size
    // (appending would reserve twice the inline capacity): an editor keeps
    // these strings for every row of a source.
    const auto take = [](std::string& target, std::string_view part) {
        if (target.empty())
            target = std::string(part);
        else
            target += part;
    };
    std::string maskbuffer;
    // The text with quoted parts blanked; the text itself when it holds no quote.
    const auto masked = [&rest, &maskbuffer]() -> std::string_view {
        bool quoted = false;
        for (const char c : rest)
            quoted |= c == '"' || c == '\'';
        if (!quoted)
            return rest;
        maskbuffer = blanksourcequotes(rest);
        return maskbuffer;
    };
    while (!rest.empty()) {
        if (blockcomment) {
            size_t end = masked().find("*/");
            if (end == std::string_view::npos) {
                comment += rest;
                break;
            }
            comment += rest.substr(0, end);
            blockcomment = false;
            dropfront(end + 2);
            continue;
        }
        char c = rest[0];
        char next = rest.size() > 1 ? rest[1] : '\0';
        if (c == ' ' || c == '\t') {
            size_t n = 1;
            while (n < rest.size() && (rest[n] == ' ' || rest[n] == '\t'))
                ++n;
            dropfront(n);
            positionstate = 1;
            continue;
        }
        if (c == ';') {
            comment += trimview(rest.substr(1));
            positionstate = 0;
            break;
        }
        if (c == '/' && next == '/') {
            comment += trimview(rest.substr(2));
            break;
        }
        if (c == '/' && next == '*') {
            blockcomment = true;
            dropfront(2);
            continue;
        }
        if (c == '/')
            positionstate = 1;
        if (positionstate == 0) {
            size_t end = 1;
            while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '/' &&
                   rest[end] != ':' && rest[end] != ';')
                ++end;
            if (end == rest.size())
                end = std::string_view::npos;
            take(label, rest.substr(0, end));
            if (end == std::string_view::npos)
                rest = {};
            else
                dropfront(rest[end] == ':' ? end + 1 : end);
            positionstate = 1;
            continue;
        }
        // The statement part, up to a comment sign outside quotes.
        const size_t end = statementend(rest);
        if (end != std::string_view::npos) {
            take(statement, rest.substr(0, end));
            if (rest[end] == '/' && rest[end + 1] == '*') {
                blockcomment = true;
                dropfront(end + 2);
            } else {
                dropfront(end);
            }
            continue;
        }
        take(statement, rest);
        positionstate = 0;
        break;
    }
    if (!blockcomment && positionstate == 1)
        positionstate = 0;
    return !label.empty() || !statement.empty() || !comment.empty();
}

std::string blanksourcequotes(std::string_view text)
{
    std::string result(text);
    size_t i = 0;
    while (i < result.size()) {
        if (opensquote(text, i)) {
            const size_t close = text.find(text[i], i + 1);
            if (close != std::string_view::npos) {
                std::fill(result.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          result.begin() + static_cast<std::ptrdiff_t>(close), '\0');
                i = close + 1;
                continue;
            }
        }
        ++i;
    }
    return result;
}

void primestoacute(std::string& text)
{
    if (text.find('\'') == std::string::npos)
        return;
    size_t i = 0;
    while (i < text.size()) {
        if (opensquote(text, i)) {
            const size_t close = text.find(text[i], i + 1);
            if (close == std::string::npos)
                return;
            i = close + 1;
            continue;
        }
        if (text[i] == '\'')
            text[i] = '\xB4';
        ++i;
    }
}

std::string maskassignments(const std::string& text)
{
    std::string masked = text;
    for (size_t i = 0; i + 1 < masked.size(); ++i)
        if (masked[i] == ':' && masked[i + 1] == '=')
            masked[i] = '\0';
    return masked;
}

size_t findclosingbracket(const std::string& text, size_t position)
{
    if (position < 1 || position > text.size())
        return 0;
    char open = text[position - 1];
    char close;
    if (open == '(')
        close = ')';
    else if (open == '{')
        close = '}';
    else
        return 0;
    int level = 0;
    for (size_t i = position - 1; i < text.size(); ++i) {
        if (text[i] == open) {
            ++level;
        } else if (text[i] == close) {
            if (level == 1)
                return i + 1;
            --level;
        }
    }
    return 0;
}

std::string maskgroups(const std::string& text)
{
    std::string masked = text;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        size_t end = std::string::npos;
        if (opensquote(text, i)) {
            end = text.find(c, i + 1);
        } else if (c == '(' || c == '{') {
            size_t close = findclosingbracket(text, i + 1);
            if (close > 0)
                end = close - 1;
        }
        if (end == std::string::npos) {
            ++i;
            continue;
        }
        for (size_t k = i + 1; k < end; ++k)
            masked[k] = '\0';
        i = end + 1;
    }
    return masked;
}

int countstatements(std::string_view line)
{
    // Masking keeps the length and takes colons away only: a line without
    // one is one statement (none when empty), found without the copies.
    if (line.find(':') == std::string_view::npos)
        return line.empty() ? 0 : 1;
    return maskedcount(maskassignments(blanksourcequotes(line)), ':');
}

std::string getstatementtext(const std::string& line, int n)
{
    return maskedfield(line, maskassignments(blanksourcequotes(line)), ':', n);
}

std::vector<std::string> getstatementtexts(const std::string& line)
{
    return maskedfields(line, maskassignments(blanksourcequotes(line)), ':');
}

int countparameters(const std::string& text)
{
    return maskedcount(maskgroups(text), ',');
}

std::string getparameter(const std::string& text, int n)
{
    return maskedfield(text, maskgroups(text), ',', n);
}

std::string readidentifierat(const std::string& text, size_t position)
{
    if (position < 1 || position > text.size())
        return {};
    return std::string(identifierrun(text, position - 1));
}

std::string readdigitsat(const std::string& text, size_t position)
{
    if (position < 1 || position > text.size())
        return {};
    size_t end = position - 1;
    while (end < text.size() && isdigitchar(text[end]))
        ++end;
    return text.substr(position - 1, end - (position - 1));
}

bool isenclosed(const std::string& text, char first, char last)
{
    return text.size() >= 2 && text.front() == first && text.back() == last;
}
