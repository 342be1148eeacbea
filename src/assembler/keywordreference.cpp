// The keyword reference page (see keywordreference.h).
#include "assembler/keywordreference.h"

#include "assembler/directives.h"
#include "assembler/keywordhelp.h"
#include "common/cp1252.h"
#include "common/helphtml.h"

namespace {

// The help texts are Windows-1252 (the prime of AF´) and break lines with CR:
// cp1252tohtml makes them HTML.
void row(std::string& page, const std::string& names, const std::string& syntax, const std::string& description)
{
    page += "<tr><td><code>" + cp1252tohtml(names) + "</code></td><td><code>" + cp1252tohtml(syntax) +
            "</code></td><td>" + cp1252tohtml(description) + "</td></tr>\n";
}

} // namespace

std::string keywordreferencehtml()
{
    std::string page = helppagestart("directives and instructions", "") + "</p>\n" +
        "<h1>Directives and instructions</h1>\n"
        "<p>This page is written from the assembler's own keyword help, the text the status line shows "
        "while you type a statement. Words in angle brackets stand for what you write there; square "
        "brackets mark what may be left out. Keywords may be written in any letter case.</p>\n"
        "<h2 id=\"directives\">Directives</h2>\n"
        "<table>\n<tr><th>Keywords</th><th>Syntax</th><th>Description</th></tr>\n";
    for (int id = 1; id <= directivecount; ++id) {
        std::string names = directivekeywords(static_cast<uint8_t>(id));
        const std::string syntax = directivesyntax(id);
        if (names.empty() && syntax.empty())
            continue;
        if (names.empty())
            names = "(no keyword)";
        row(page, names, syntax, directivedescription(id));
    }
    page += "</table>\n<h2 id=\"instructions\">Instructions</h2>\n"
            "<table>\n<tr><th>Mnemonic</th><th>Syntax</th><th>Description</th></tr>\n";
    for (int id = 1; id <= 70; ++id) {
        const std::string syntax = instructionsyntax(id);
        if (syntax.empty())
            continue;
        row(page, syntax.substr(0, syntax.find(' ')), syntax, instructiondescription(id));
    }
    page += "</table>\n<h2 id=\"repeater\">Line repeater</h2>\n<table>\n";
    std::string help;
    if (getkeywordhelp("[2] ?", help)) {
        const size_t zero = help.find('\0');
        row(page, "[ ]", help.substr(0, zero), zero == std::string::npos ? "" : help.substr(zero + 1));
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}
