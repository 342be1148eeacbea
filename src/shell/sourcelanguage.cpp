// Plain text rules of assembler source lines (see sourcelanguage.h).
#include "shell/sourcelanguage.h"

#include "common/utility.h"
#include "shell/textbridge.h"

#include <vector>

std::string maskquotedtext(const std::string& text) { return blankquotedtext(text, false); }

namespace {

void appendtrimmedrest(std::string& comment, const std::string& rest)
{
    comment += trimtext(rest);
}

// Positions of the ":" that separate statements: outside quotes and not part of ":=".
std::vector<size_t> separators(const std::string& line)
{
    std::string masked = maskquotedtext(line);
    std::vector<size_t> result;
    for (size_t i = 0; i < masked.size(); ++i)
        if (masked[i] == ':' && !(i + 1 < masked.size() && masked[i + 1] == '='))
            result.push_back(i);
    return result;
}

} // namespace

bool splitsourcelinetext(const std::string& line, std::string& label, std::string& statements, Tsplitstate& state,
                         std::string& comment)
{
    label.clear();
    statements.clear();
    comment.clear();
    std::string rest = line;
    while (!rest.empty()) {
        if (state.blockcomment) {
            size_t end = maskquotedtext(rest).find("*/");
            if (end == std::string::npos) {
                comment += rest;
                rest.clear();
                break;
            }
            comment += rest.substr(0, end);
            state.blockcomment = false;
            rest.erase(0, end + 2);
            continue;
        }
        char c = rest[0];
        if (c == ' ' || c == '\t') {
            size_t k = rest.find_first_not_of(" \t");
            rest.erase(0, k == std::string::npos ? rest.size() : k);
            state.position = 1;
            continue;
        }
        if (c == ';') {
            appendtrimmedrest(comment, rest.substr(1));
            state.position = 0;
            rest.clear();
            break;
        }
        if (c == '/' && rest.size() > 1 && rest[1] == '/') {
            appendtrimmedrest(comment, rest.substr(2));
            rest.clear();
            break;
        }
        if (c == '/' && rest.size() > 1 && rest[1] == '*') {
            state.blockcomment = true;
            rest.erase(0, 2);
            continue;
        }
        if (state.position == 0 && c != '/') {
            size_t end = rest.find_first_of(" \t/:;", 1);
            if (end == std::string::npos) {
                label += rest;
                rest.clear();
            } else {
                label += rest.substr(0, end);
                rest.erase(0, rest[end] == ':' ? end + 1 : end);
            }
            state.position = 1;
            continue;
        }
        // The statement part.
        state.position = 1;
        std::string masked = maskquotedtext(rest);
        size_t block = masked.find("/*");
        if (block != std::string::npos) {
            statements += rest.substr(0, block);
            state.blockcomment = true;
            rest.erase(0, block + 2);
            continue;
        }
        size_t end = masked.find("//");
        if (end == std::string::npos)
            end = masked.find(';');
        // A comment sign at the very front was taken above, so end is above 0 here.
        if (end != std::string::npos && end > 0) {
            statements += rest.substr(0, end);
            rest.erase(0, end);
            continue;
        }
        statements += rest;
        state.position = 0;
        rest.clear();
    }
    if (!state.blockcomment)
        state.position = 0;
    return !label.empty() || !statements.empty() || !comment.empty();
}

std::string normalizestatementtext(const std::string& statement)
{
    std::string text = trimtext(statement);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            size_t close = text.find(c, i + 1);
            if (close != std::string::npos) {
                out.append(text, i, close - i + 1);
                i = close + 1;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == ' ') {
            if (out.empty() || out.back() != ' ')
                out.push_back(' ');
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

int countstatementtexts(const std::string& line)
{
    if (line.empty())
        return 0;
    return static_cast<int>(separators(line).size()) + 1;
}

std::string statementtext(const std::string& line, int n)
{
    std::vector<size_t> seps = separators(line);
    if (line.empty() || n < 1 || n > static_cast<int>(seps.size()) + 1)
        return {};
    size_t from = n == 1 ? 0 : seps[static_cast<size_t>(n) - 2] + 1;
    size_t to = n == static_cast<int>(seps.size()) + 1 ? line.size() : seps[static_cast<size_t>(n) - 1];
    return trimtext(line.substr(from, to - from));
}

std::string normalizelinetext(const std::string& line)
{
    int n = countstatementtexts(line);
    if (n <= 1)
        return normalizestatementtext(line);
    std::string out;
    for (int k = 1; k <= n; ++k) {
        if (k > 1)
            out += ": ";
        out += normalizestatementtext(statementtext(line, k));
    }
    return out;
}

Tsourcelanguage defaultsourcelanguage()
{
    Tsourcelanguage language;
    language.splitsourceline = splitsourcelinetext;
    language.normalizeline = normalizelinetext;
    language.countstatements = countstatementtexts;
    language.getstatementtext = statementtext;
    return language;
}
