// The BASIC program lister.
#include "formats/basic/basiclister.h"

#include "common/bytereader.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"

namespace {

enum Tcontrolcode : uint8_t {
    cc_ink = 16,
    cc_paper = 17,
    cc_flash = 18,
    cc_bright = 19,
    cc_inverse = 20,
    cc_over = 21,
    cc_at = 22,
    cc_tab = 23,
};

// The letters of the control sequence items, by code 16..21.
constexpr char colourletters[6] = {'i', 'p', 'f', 'b', 'v', 'o'};

constexpr uint8_t thentoken = 203, fortoken = 235, iftoken = 250, nexttoken = 243;
// Beta BASIC's structure keywords.
constexpr uint8_t defproctoken = 129, endproctoken = 131, dotoken = 147, elsetoken = 148,
                  exitiftoken = 152, looptoken = 155, onerrortoken = 157;
constexpr uint8_t startattribute = 56;  // black ink on white paper

bool isbetabasic(int dialect)
{
    return dialect == dl_betabasic || dialect == dl_betabasic128;
}

std::string padnumber(int number)
{
    std::string text = std::to_string(number);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), ' ');
    return text;
}

// The control sequence that starts at position: its items and the bytes it
// uses (0 when the first byte starts no item).
size_t formatcontrolsequence(std::string_view bytes, size_t position, std::string& items)
{
    items.clear();
    size_t i = position;
    while (i + 1 < bytes.size()) {
        const uint8_t code = uint8_t(bytes[i]);
        const uint8_t value = uint8_t(bytes[i + 1]);
        if (code == cc_inverse) {
            // INVERSE 2..9 has no letter: the sequence ends and the bytes
            // are written as codes, which read back the same.
            if (value > 1)
                break;
            items += value ? "vi" : "vn";
            i += 2;
        } else if (code >= cc_ink && code <= cc_over) {
            if (value > 9)
                break;
            items += colourletters[code - cc_ink];
            items += char('0' + value);
            i += 2;
        } else if (code == cc_tab) {
            items += "t" + std::to_string(value);
            i += 2;
        } else if (code == cc_at && i + 2 < bytes.size()) {
            items += "a" + std::to_string(value) + "," + std::to_string(uint8_t(bytes[i + 2]));
            i += 3;
        } else {
            break;
        }
    }
    return i - position;
}

class Tlister {
public:
    Tlister(const Tbasiclistoptions& options, TStringList* lines, TStringList* attributes)
        : options_(options), lines_(lines), attributes_(attributes)
    {
        dialect_ = options.dialect;
        if (options.escape == es_backslash) {
            if (dialect_ == dl_betabasic)
                dialect_ = dl_basic48;
            else if (dialect_ == dl_betabasic128)
                dialect_ = dl_basic128;
        }
    }

    void listline(const Tbasicline& line)
    {
        if (!options_.everyline &&
            (line.bytes.empty() || line.bytes == "\r" || uint8_t(line.bytes[0]) == remtoken))
            return;
        number_ = line.number;
        instring_ = inrem_ = inverse_ = false;
        statementstart_ = true;
        ifdepth_ = 0;
        syntaxclass_ = 0;
        text_.clear();
        attr_.clear();
        lastchar_ = 0;
        put(padnumber(line.number), 0, false);
        numberend_ = text_.size();
        beginstatement(line.bytes, 0, 0);
        const std::string_view b = line.bytes;
        size_t i = 0;
        while (i < b.size())
            i += listbyte(b, i);
        flush();
    }

private:
    // Text written with its attributes; setslast makes its last character
    // the one that decides whether a keyword needs a blank in front.
    void put(std::string_view s, uint8_t pieceflags, bool setslast)
    {
        if (s.empty())
            return;
        text_ += s;
        if (attributes_)
            attr_.append(s.size(), char(attributefor(pieceflags)));
        if (setslast)
            lastchar_ = s.back();
    }

    uint8_t attributefor(uint8_t pieceflags) const
    {
        switch (options_.colourmode) {
        case cm_spectrum: {
            if (!inverse_)
                return attribute_;
            const uint8_t ink = attribute_ & 7, paper = (attribute_ >> 3) & 7;
            return uint8_t((attribute_ & 0xC0) | (ink << 3) | paper);
        }
        case cm_syntax:
            return uint8_t((inrem_ ? sy_rem : 0) | (instring_ ? sy_string : 0) | syntaxclass_ |
                           pieceflags);
        default:
            return 0;
        }
    }

    void flush()
    {
        // A digit right after the number would be read back as part of it.
        if (options_.escape == es_backslash && numberend_ > 0 && text_.size() > numberend_ &&
            isasciidigit(uint8_t(text_[numberend_]))) {
            text_.insert(numberend_, 1, ' ');
            if (attributes_)
                attr_.insert(numberend_, 1, '\0');
        }
        numberend_ = 0;
        if (number_ == 0 && !options_.linezero)
            return;
        if (lines_)
            lines_->push_back(text_);
        if (attributes_)
            attributes_->push_back(attr_);
    }

    bool indenting() const { return options_.split && options_.indent; }

    // The first byte of a line or a split statement lowers the depths before
    // the indentation is written.
    void beginstatement(std::string_view b, size_t position, size_t blanks)
    {
        statementstart_ = true;
        if (!indenting()) {
            put(std::string(blanks, ' '), 0, false);
            return;
        }
        if (position < b.size()) {
            const uint8_t c = uint8_t(b[position]);
            const bool beta = isbetabasic(dialect_);
            if (c == nexttoken || (beta && (c == endproctoken || c == looptoken)))
                fordepth_ = std::max(0, fordepth_ - 1);
            if (beta && (c == elsetoken || c == exitiftoken))
                ifdepth_ = std::max(0, ifdepth_ - 1);
        }
        const int64_t width = int64_t(fordepth_ + ifdepth_) * std::max(0, options_.indentwidth);
        put(std::string(size_t(std::min<int64_t>(width, 65535)) + blanks, ' '), 0, false);
    }

    void raisedepths(uint8_t c)
    {
        if (!indenting())
            return;
        const bool beta = isbetabasic(dialect_);
        if (c == fortoken || (beta && (c == defproctoken || c == dotoken)))
            ++fordepth_;
        if (c == iftoken || (beta && (c == elsetoken || c == onerrortoken || c == ontoken)))
            ++ifdepth_;
    }

    void endclass() { syntaxclass_ = 0; }

    void classify(uint8_t c, int next)
    {
        const bool nextdigit = next >= 0 && isasciidigit(uint8_t(next));
        switch (syntaxclass_) {
        case 0:
            if (isasciidigit(c) || (c == '.' && nextdigit))
                syntaxclass_ = sy_number;
            else if (isasciiletter(c))
                syntaxclass_ = sy_name;
            break;
        case sy_number:
            if (isasciidigit(c) || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e')
                break;
            syntaxclass_ = (c == ' ' || c == '$' || isasciiletter(c)) ? sy_name : 0;
            break;
        default:
            if (!(c == ' ' || c == '$' || isasciiletter(c) || isasciidigit(c)))
                syntaxclass_ = 0;
            break;
        }
    }

    void putcharcode(uint8_t c)
    {
        put(formatcharcode(c, options_.escape), sy_charcode, false);
    }

    // INK and PAPER 0..7, FLASH and BRIGHT 0..1 set their bits of the
    // attribute; INVERSE 0..1 the inverse flag; other values change nothing.
    void setcolour(uint8_t code, uint8_t value)
    {
        struct Tfield {
            uint8_t code, maximum, shift;
        };
        static constexpr Tfield fields[] = {
            {cc_ink, 7, 0}, {cc_paper, 7, 3}, {cc_bright, 1, 6}, {cc_flash, 1, 7}};
        if (code == cc_inverse && value <= 1)
            inverse_ = value == 1;
        for (const Tfield& f : fields)
            if (f.code == code && value <= f.maximum)
                attribute_ = uint8_t((attribute_ & ~(f.maximum << f.shift)) | (value << f.shift));
    }

    // Lists the byte at position; gives how many bytes it used.
    size_t listbyte(std::string_view b, size_t i)
    {
        const uint8_t c = uint8_t(b[i]);
        const bool hasnext = i + 1 < b.size();
        const bool syntax = options_.colourmode == cm_syntax;
        if (c == lineend) {
            endclass();
            return 1;
        }
        if (c == numbermarker) {
            endclass();
            return std::min<size_t>(hiddennumbersize, b.size() - i);
        }
        if (c >= cc_ink && c <= cc_tab) {
            endclass();
            if (!hasnext) {
                putcharcode(c);
                return 1;
            }
            if (c <= cc_inverse && options_.colourmode == cm_spectrum) {
                setcolour(c, uint8_t(b[i + 1]));
                return 2;
            }
            if (options_.escape == es_backslash && !inrem_) {
                std::string items;
                if (const size_t used = formatcontrolsequence(b, i, items)) {
                    put("\\{" + items + "}", sy_charcode, false);
                    return used;
                }
            }
            putcharcode(c);
            return 1;
        }
        if (c == '"') {
            endclass();
            if (inrem_) {
                put("\"", 0, true);
                return 1;
            }
            if (instring_ && hasnext && b[i + 1] == '"') {
                put("\"\"", 0, true);
                return 2;
            }
            if (instring_) {
                instring_ = false;
                put("\"", 0, true);
            } else {
                put("\"", 0, true);
                instring_ = true;
            }
            return 1;
        }
        if (c == ':' && !instring_ && !inrem_) {
            endclass();
            if (options_.split) {
                if (options_.escape == es_backslash)
                    put(":\\", 0, false);
                flush();
                text_.clear();
                attr_.clear();
                lastchar_ = 0;
                beginstatement(b, i + 1, 4);
                return 1;
            }
            put(":", 0, true);
            // What follows a colon starts a statement (Beta BASIC's 164 is
            // PLAY there, as after THEN).
            statementstart_ = true;
            return 1;
        }
        if (c == remtoken) {
            endclass();
            inrem_ = true;
        } else if (syntax && !instring_ && !inrem_) {
            classify(c, hasnext ? uint8_t(b[i + 1]) : -1);
        }
        if (c < 32 || (options_.escape == es_backslash && blankwouldvanish(b, i))) {
            putcharcode(c);
            return 1;
        }
        return listkeywordorcharacter(b, i);
    }

    // A blank the text file would lose: at the start or the end of the line
    // (a reader trims its lines), or before a keyword that the tokeniser
    // takes it into. The backslash style writes such a blank, and a block
    // graphic whose drawing ends in one, as a character code.
    bool blankwouldvanish(std::string_view b, size_t i) const
    {
        const uint8_t c = uint8_t(b[i]);
        const bool lastbyte = i + 1 >= b.size() || (i + 2 == b.size() && uint8_t(b[i + 1]) == lineend);
        if (c >= firstblockgraphic && c < firstudg && dialect_ != dl_plaintext)
            return lastbyte && blockgraphicscodes[c - firstblockgraphic][1] == ' ';
        if (c != ' ')
            return false;
        if (i == 0 || lastbyte)
            return true;
        bool statementstart = false;
        return !instring_ && !inrem_ && tokentotext(uint8_t(b[i + 1]), dialect_, statementstart).size() > 1;
    }

    size_t listkeywordorcharacter(std::string_view b, size_t i)
    {
        const uint8_t c = uint8_t(b[i]);
        raisedepths(c);
        if (c == fntoken && isbetabasic(dialect_) && i + 2 < b.size() &&
            isasciiletter(uint8_t(b[i + 1])) && (b[i + 2] == '$' || b[i + 2] == '(')) {
            put(fnfunctiontotext(b[i + 1], b[i + 2], dialect_), sy_keyword, true);
            statementstart_ = false;
            return 3;
        }
        std::string text = tokentotext(c, dialect_, statementstart_);
        if (text.size() > 1) {
            if (isspacedtoken(dialect_, c) && lastchar_ != ' ')
                text.insert(0, 1, ' ');
            put(text, sy_keyword, true);
            return 1;
        }
        putcharacter(c);
        return 1;
    }

    // One character through the escape style.
    void putcharacter(uint8_t c)
    {
        const int style = options_.escape;
        const bool syntax = options_.colourmode == cm_syntax;
        const bool graphic = c >= firstblockgraphic && c < firstudg;
        const bool udg = c >= firstudg && c <= lastudg;
        if (style == es_brackets) {
            if (c == 96)
                return put("\xA3", 0, true);  // the pound sign in Windows-1252
            if (c == 127)
                return put("\xA9", 0, true);  // the copyright sign
            if (graphic) {
                const std::string_view code = blockgraphicscodes[c - firstblockgraphic];
                return put(syntax ? std::string(code) : "[" + std::string(code) + "]", sy_graphic,
                           false);
            }
            if (udg) {
                const std::string letter(1, char('A' + (c - firstudg)));
                return put(syntax ? letter : "[" + letter + "]", sy_graphic, false);
            }
        } else if (style == es_backslash) {
            switch (c) {
            case 96: return put("\\`", 0, false);
            case 127: return put("\\*", 0, false);
            case '@': return put("\\@", 0, false);
            case '\\': return put("\\\\", 0, false);
            default: break;
            }
            if (graphic)
                return put("\\" + std::string(blockgraphicscodes[c - firstblockgraphic]), sy_graphic,
                           false);
            if (udg)
                return put(std::string{'\\', char('a' + (c - firstudg))}, sy_graphic, false);
        }
        put(std::string(1, char(c)), (graphic || udg) ? sy_graphic : 0, true);
    }

    const Tbasiclistoptions& options_;
    TStringList* lines_;
    TStringList* attributes_;
    int dialect_;
    // Carried from line to line.
    int fordepth_ = 0;
    uint8_t attribute_ = startattribute;
    // One line's state.
    int number_ = 0;
    std::string text_, attr_;
    size_t numberend_ = 0;  // where the line number ends in the first text line
    bool instring_ = false, inrem_ = false, statementstart_ = true, inverse_ = false;
    int ifdepth_ = 0;
    uint8_t syntaxclass_ = 0;
    char lastchar_ = 0;
};

}  // namespace

bool readbasicline(TByteReader& reader, Tbasicline& line)
{
    TByteReader probe = reader;
    uint16_t number, length;
    std::string_view bytes;
    if (!probe.u16be(number) || !probe.u16le(length) || !probe.view(length, bytes))
        return false;
    reader = probe;
    line.number = number;
    line.bytes = bytes;
    return true;
}

void listbasicprogram(std::string_view program, TStringList* lines, TStringList* attributes,
                      const Tbasiclistoptions& options)
{
    Tlister lister(options, lines, attributes);
    TByteReader reader(program);
    Tbasicline line;
    while (readbasicline(reader, line))
        lister.listline(line);
}

std::string tokentotext(uint8_t code, int dialect, bool& statementstart)
{
    std::string_view keyword;
    switch (dialect) {
    case dl_plaintext:
        if (code >= 32 && code <= 126)
            return std::string(1, char(code));
        return " CHR$ " + std::to_string(code);
    case dl_basic48:
    case dl_basic128:
    case dl_betabasic:
    case dl_betabasic128:
        if (isbetabasic(dialect) && code == 164)
            keyword = statementstart ? basic128keywords[1] : betabasickeywords[164 - 128];
        else
            keyword = keywordtext(code, dialect);
        break;
    default: return {};
    }
    if (keyword.empty())
        return std::string(1, char(code));
    statementstart = code == thentoken || (isbetabasic(dialect) && code == elsetoken);
    return std::string(keyword);
}

std::string fnfunctiontotext(char letter, char follower, int dialect)
{
    if (!isbetabasic(dialect))
        return {};
    const char upper = upcasechar(letter);
    auto find = [&](const auto& table) -> std::string {
        for (const Tbetafunction& f : table)
            if (f.letter == upper)
                return std::string(f.name);
        return {};
    };
    std::string name;
    if (follower == '(')
        name = find(betabasicfunctions);
    else if (dialect == dl_betabasic)
        name = find(betabasicstrfunctions);
    else
        name = find(betabasicstrfunctions4);
    if (name.empty())
        return "FN " + std::string(1, letter) + std::string(1, follower);
    return name;
}

std::string charcodeescape(uint8_t code)
{
    std::string digits = std::to_string(code);
    return "\\#" + std::string(3 - digits.size(), '0') + digits;
}

std::string formatcharcode(uint8_t code, int style)
{
    switch (style) {
    case es_brackets: return "[" + std::to_string(code) + "]";
    case es_backslash: return charcodeescape(code);
    default: return std::string(1, char(code));
    }
}
