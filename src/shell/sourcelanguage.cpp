// The assembler's source rules as the grid's callbacks (see sourcelanguage.h).
#include "shell/sourcelanguage.h"

#include "assembler/keywordhelp.h"
#include "assembler/statementassembly.h"

Tsourcelanguage defaultsourcelanguage()
{
    // Each field wraps the assembler's own free function, reached with ::, so the grid cuts lines
    // as the assembler does. labelkind stays empty here and must be set before it is called.
    Tsourcelanguage language;
    language.splitsourceline = [](std::string_view line, std::string& label, std::string& statements,
                                  Tlinestate& state, std::string& comment) {
        return ::splitsourceline(line, label, statements, state, comment);
    };
    language.normalizeline = [](const std::string& line) { return ::normalizeline(line); };
    language.countstatements = [](const std::string& line) { return ::countstatements(line); };
    language.getstatementtext = [](const std::string& line, int n) { return ::getstatementtext(line, n); };
    // Help is returned only when the lookup reports success; otherwise the result is empty text.
    language.getkeywordhelp = [](const std::string& statement) {
        std::string help;
        return ::getkeywordhelp(statement, help) ? help : std::string();
    };
    return language;
}
