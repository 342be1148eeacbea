// The BASIC tokeniser.
#include "formats/basic/basictokeniser.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/spectrumnumber.h"
#include "model/blocktypes.h"

#include <algorithm>

const std::string_view tokeniseresultmessages[5] = {
    "",
    "Line %d uses %d bytes. Max. 48152 bytes allowed!",
    "Line number (%d) must be between 0 and 9999!",
    "Text line %d holds statements before the first line number!",
    "Number too big (%s) in line %d!",
};
static_assert(std::size(tokeniseresultmessages) == bt_numbertoobig + 1);

namespace {

// The states a program line carries from statement to statement.
struct Tlinestate {
    bool instring = false;
    bool inrem = false;
    int deffn = 0;  // 1 after DEF FN, 2 inside its parameter list
};

std::string resultmessage(Ttokeniseresult code, const Ttemplatevalues& values)
{
    std::string text;
    formattemplate(tokeniseresultmessages[code], values, text);
    return text;
}

bool insideprogramtext(const Tlinestate& state)
{
    return !state.instring && !state.inrem;
}

// Whether a hidden number follows already: past blanks and control codes
// (but not a line end or a printable character) a marker with its five
// bytes.
bool findhiddennumber(std::string_view text, size_t position)
{
    for (size_t j = position; j < text.size(); ++j) {
        const uint8_t c = uint8_t(text[j]);
        if (c == numbermarker)
            return j + hiddennumbersize <= text.size();
        if (c == lineend || c >= 33)
            return false;
    }
    return false;
}

void appendhiddennumber(std::string& out, std::string_view fivebytes)
{
    out += char(numbermarker);
    out += fivebytes;
}

// The line number at the start of a line: blanks and control codes, then
// digits, with at least one more character after them (a line of a number
// alone is a continuation). The number, what came before it and one blank
// after it are removed: the editor keeps no blank there, and one left would
// become a byte of the line wherever no keyword follows to take it.
bool parselinenumber(std::string& line, int64_t& number)
{
    size_t i = 0;
    while (i < line.size() && uint8_t(line[i]) <= 32)
        ++i;
    const size_t start = i;
    number = 0;
    while (i < line.size() && isasciidigit(uint8_t(line[i]))) {
        // Kept from growing without end; anything this big is refused anyway.
        if (number < 1000000000)
            number = number * 10 + (line[i] - '0');
        ++i;
    }
    if (i == start || i >= line.size())
        return false;
    line.erase(0, line[i] == ' ' ? i + 1 : i);
    return true;
}

bool isblankline(std::string_view line)
{
    for (char c : line)
        if (uint8_t(c) > 32)
            return false;
    return true;
}

// One statement text of a program line, appended to the line's bytes.
Ttokeniseresult tokenisebasicline(std::string_view text, std::string& out, Tlinestate& state,
                                  int64_t linenumber, std::string& message)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const uint8_t c = uint8_t(text[i]);
        if (c == numbermarker) {
            // A hidden number stays; a marker without its five bytes goes
            // with what is left of the line.
            if (i + hiddennumbersize <= n)
                out.append(text.substr(i, hiddennumbersize));
            i = i + hiddennumbersize <= n ? i + hiddennumbersize : n;
        } else if (c == literalprefix) {
            if (i + 1 < n)
                out += text[i + 1];
            i += 2;
        } else if (c >= 16 && c <= 21) {
            if (i + 1 < n)
                out.append(text.substr(i, 2));
            i += 2;
        } else if (c == '"') {
            if (!state.inrem)
                state.instring = !state.instring;
            out += char(c);
            ++i;
        } else if (c == '%' && insideprogramtext(state) && i + 1 < n &&
                   isasciiletter(uint8_t(text[i + 1])) &&
                   iskeywordat(text, i + 1, dl_betabasic128)) {
            ++i;  // the letters after it follow as letters, not as a keyword
        } else if (c == '(') {
            if (state.deffn == 1)
                state.deffn = 2;
            out += char(c);
            ++i;
        } else if (c == ')') {
            state.deffn = 0;
            out += char(c);
            ++i;
        } else if ((c == '.' || isasciidigit(c)) && insideprogramtext(state)) {
            const size_t end = scannumberliteral(text, i);
            const std::string_view literal = text.substr(i, end - i);
            out += literal;
            i = end;
            double value;
            if (numberliteralvalue(literal, value) && !findhiddennumber(text, i)) {
                const std::string bytes = encodespectrumfloat(value);
                if (bytes.empty()) {
                    message = resultmessage(bt_numbertoobig, {std::string(literal), linenumber});
                    return bt_numbertoobig;
                }
                appendhiddennumber(out, bytes);
            }
        } else if (isasciiletter(c) && insideprogramtext(state)) {
            const size_t start = i;
            while (i < n && (isasciiletter(uint8_t(text[i])) || isasciidigit(uint8_t(text[i]))))
                ++i;
            out.append(text.substr(start, i - start));
            if (state.deffn == 2) {
                // A parameter of DEF FN gets the room for its value.
                if (i < n && text[i] == '$')
                    out += text[i++];
                const bool given =
                    (i < n && uint8_t(text[i]) == numbermarker) ||
                    (i + 1 < n && uint8_t(text[i]) == literalprefix &&
                     uint8_t(text[i + 1]) == numbermarker);
                if (!given)
                    appendhiddennumber(out, std::string(spectrumnumbersize, '\0'));
            }
        } else if (c == bintoken && insideprogramtext(state)) {
            out += char(c);
            ++i;
            while (i < n && text[i] == ' ')
                out += text[i++];
            const size_t start = i;
            uint32_t value = 0;
            bool binary = true;
            while (i < n && isasciidigit(uint8_t(text[i]))) {
                const uint32_t digit = uint32_t(text[i] - '0');
                binary = binary && digit <= 1;
                value = std::min<uint32_t>(value * 2 + digit, 65536);
                out += text[i++];
            }
            if (binary && i > start && value < 65536 && !findhiddennumber(text, i))
                appendhiddennumber(out, encodespectrumfloat(value));
        } else if (c == deffntoken && insideprogramtext(state)) {
            state.deffn = 1;
            out += char(c);
            ++i;
        } else if (c == remtoken && !state.instring) {
            state.inrem = true;
            out += char(c);
            ++i;
        } else {
            out += char(c);
            ++i;
        }
    }
    return bt_ok;
}

// Writes the pending line (nothing when it has no bytes) and clears it.
Ttokeniseresult writebasicline(std::string& out, int64_t number, std::string& bytes,
                               std::string& message)
{
    if (bytes.empty())
        return bt_ok;
    bytes += char(lineend);
    Ttokeniseresult code = bt_ok;
    if (bytes.size() > size_t(maxbasiclinelength)) {
        code = bt_linetoolong;
        message = resultmessage(code, {number, int64_t(bytes.size())});
    } else if (number < 0 || number > maxbasiclinenumber) {
        code = bt_linenumber;
        message = resultmessage(code, {number});
    } else {
        out += char(number >> 8);
        out += char(number & 0xFF);
        out += char(bytes.size() & 0xFF);
        out += char(bytes.size() >> 8);
        out += bytes;
    }
    bytes.clear();
    return code;
}

}  // namespace

int tokenwidth(uint8_t code)
{
    if (code == numbermarker)
        return hiddennumbersize;
    if (code >= literalprefix && code <= 21)
        return 2;
    return 1;
}

void replacekeywords(std::string& line, int dialect)
{
    // The line is copied into a new one as it is read: replacing each keyword
    // in place moved the rest of the line every time, which made a long line
    // cost the square of its length.
    const bool keywords = dialect >= dl_basic48 && dialect <= dl_betabasic128;
    bool instring = false, inrem = false;
    std::string out;
    out.reserve(line.size());
    std::string token;
    size_t p = 0;
    const auto copy = [&](size_t count) {
        count = std::min(count, line.size() - p);
        out.append(line, p, count);
        p += count;
    };
    while (p < line.size()) {
        const uint8_t c = uint8_t(line[p]);
        const bool sought = keywords && !instring && !inrem;
        if (c == '"') {
            if (!inrem)
                instring = !instring;
            copy(1);
        } else if (c == '%') {
            size_t end = p + 1;
            while (end < line.size() &&
                   (isasciiletter(uint8_t(line[end])) || isasciidigit(uint8_t(line[end]))))
                ++end;
            copy(end - p);
        } else if ((c == '<' || c == '>') && sought) {
            if (const size_t matched = keywordtokenat(line, p, dialect, token)) {
                out += token;
                p += matched;
            } else {
                copy(1);
            }
        } else if ((isasciiletter(c) || c == ontoken) && sought) {
            if (const size_t matched = keywordtokenat(line, p, dialect, token)) {
                if (token.size() == 1 && uint8_t(token[0]) == remtoken)
                    inrem = true;
                if (!out.empty() && out.back() == ' ')
                    out.pop_back();
                out += token;
                p += matched;
            } else if (c == ontoken) {
                copy(1);
            } else {
                size_t end = p;
                while (end < line.size() && isasciiletter(uint8_t(line[end])))
                    ++end;
                copy(end - p);
            }
        } else if (c == remtoken) {
            if (!instring)
                inrem = true;
            copy(1);
        } else {
            copy(size_t(tokenwidth(c)));
        }
    }
    line = std::move(out);
}

Ttokeniseresult tokenisebasic(TStringList& lines, std::string& out, int dialect,
                              std::string& message)
{
    message.clear();
    for (std::string& line : lines)
        replacekeywords(line, dialect);
    int64_t number = -1;
    std::string pending;
    Tlinestate state;
    for (size_t t = 0; t < lines.size(); ++t) {
        std::string& line = lines[t];
        // A blank line neither ends the program nor adds a statement.
        if (isblankline(line))
            continue;
        int64_t newnumber;
        if (parselinenumber(line, newnumber)) {
            if (Ttokeniseresult code = writebasicline(out, number, pending, message))
                return code;
            number = newnumber;
            state = Tlinestate();
        } else if (number < 0) {
            message = resultmessage(bt_nolinenumber, {int64_t(t + 1)});
            return bt_nolinenumber;
        } else {
            pending += ':';
        }
        if (Ttokeniseresult code = tokenisebasicline(line, pending, state, number, message))
            return code;
    }
    return writebasicline(out, number, pending, message);
}

bool tokenisebasictext(TStringList& lines, TMemoryStream& stream, int dialect)
{
    std::string out, message;
    const Ttokeniseresult code = tokenisebasic(lines, out, dialect, message);
    stream.write(out);
    if (code != bt_ok)
        showmessage(message, mk_error);
    return code == bt_ok;
}

bool tokenisebasictostring(TStringList& lines, std::string& bytes, int dialect)
{
    TMemoryStream stream;
    const bool ok = tokenisebasictext(lines, stream, dialect);
    bytes = ok ? stream.bytes() : std::string();
    return ok;
}
