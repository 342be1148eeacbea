// The composer's help pages (see composertable.h): one page per block type,
// written from the type table itself, so the rows, defaults, ranges and lists
// the help names are those the composer offers.
#include "blockwindows/composer/composer.h"
#include "blockwindows/composer/composertable.h"
#include "common/cp1252.h"
#include "common/helphtml.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// What the user types, or picks, in a row of each kind; HTML as it stands.
constexpr std::array<std::string_view, parametertypecount> kinddescriptions = {{
    "",
    "A tape file name: up to 10 characters, filled with blanks.",
    "A program name: up to 10 characters.",
    "A +3DOS file name in the 8.3 form; it is written in capitals.",
    "", // a 16-bit value: said by the row's label (adrdescription)
    "A 16-bit number.",
    "A 32-bit number.",
    "A 24-bit number.",
    "The letter of a numeric variable.",
    "The letter of a string variable.",
    "A BASIC line number.",
    "A byte.",
    "A file whose bytes go into the memory editor: the \"...\" button opens it.",
    "The length of the data in the memory editor; it follows the memory editor, and a smaller "
    "value cuts the data.",
    "The length of the data in the memory editor (24 bits).",
    "The length of the data in the memory editor (32 bits).",
    "The pause after the block in milliseconds; empty for none.",
    "The kind of header, picked from the list.",
    "How many bits of the last byte are played.",
    "A bit: 0 or 1.",
    "A bit that is inverted: 0 or 1.",
    "The order in which the bits of a byte are played, picked from the list.",
    "Which bits are played, picked from the list.",
    "The kind of archive information, picked from the list.",
    "The kind of hardware, picked from the list.",
    "The hardware of that kind, picked from the list (the list follows the hardware type above).",
    "Whether the program runs on that hardware, picked from the list.",
    "The polarity of the signal, picked from the list.",
    "The video synchronisation, picked from the list.",
    "Yes or no, picked from the list.",
    "A colour, picked from the list.",
    "A line of text.",
    "A text of several lines.",
    "A text of several lines in ASCII.",
    "The number of a block of the file: the \"...\" button opens the block list.",
    "How many groups of the rows below there are (up to 255).",
    "How many groups of the rows below there are (up to 256).",
    "An interrupt frequency.",
    "A screen refresh rate.",
    "A list of POKEs, one a line: the \"...\" button edits them in a composer of their own.",
    "The value a POKE writes.",
    "A RAM page.",
    "The Beta BASIC version, picked from the list. The program carries no Beta BASIC: the interpreter is taken "
    "from a tape file of your own copy of that version (as its line 1 saves it), chosen in <b>Tools | "
    "Options ...</b>, page Beta BASIC files.",
    "+3DOS file attributes (R, S, A and a user area): the \"...\" button opens the attribute dialog.",
    "A value the type fixes: it cannot be changed.",
    "A character size the type fixes: it cannot be changed.",
    "A width in characters.",
    "A height in characters.",
    "The format of the disk image, picked from the list.",
    "A TR-DOS file name: up to 8 characters, filled with blanks.",
    "The kind of TR-DOS file, picked from the list.",
    "The extent of a TR-DOS file, picked from the list.",
    "A 16-bit number, or empty for none.",
    "The level of the signal, picked from the list.",
    "Pulse lengths in T-states, separated by commas: the \"...\" button opens the pulse editor.",
    "Up to 255 pulse lengths in T-states, separated by commas: the \"...\" button opens the pulse editor.",
    "A time in milliseconds; it is stored in T-states (3,500 to the millisecond).",
    "The pilot and sync symbols, one a line: the \"...\" button edits them in a composer of their own.",
    "The stream of pilot and sync symbols: the \"...\" button opens it in the pulse editor.",
    "The data symbols, one a line: the \"...\" button edits them in a composer of their own.",
    "The number of data symbols the memory editor holds: the \"...\" button opens the stream in the pulse "
    "editor.",
    "An M.G.T. file name: up to 10 characters, filled with blanks.",
    "M.G.T. file attributes (protected, hidden): the \"...\" button opens the attribute dialog.",
    "The kind of M.G.T. file, picked from the list.",
    "The interrupt mode: 0, 1 or 2.",
    "A Z80 or SNA snapshot file: the \"...\" button opens it.",
    "An M.G.T. directory.",
    "A tape file that holds a ULAplus palette loader: the \"...\" button opens it and puts its palette into "
    "the memory editor.",
    "The 64 bytes of a ULAplus palette in the memory editor: the \"...\" button opens the palette editor.",
    "How the machine code is written into the program, picked from the list.",
}};

// One kind holds the addresses and the lengths of a header alike: the row's
// label says which it is.
std::string_view adrdescription(std::string_view label)
{
    // The length test comes first, so a label that holds both "length" and "address" is described
    // as a length. The search is case-sensitive, and a label with neither word gets the plain
    // 16-bit description.
    if (label.find("length") != std::string_view::npos)
        return "A length in bytes.";
    if (label.find("address") != std::string_view::npos)
        return "An address in the Spectrum's memory.";
    return "A 16-bit number.";
}

std::string pagehead(const std::string& title, bool contents)
{
    // The "../" prefix is handed to the page start for every page, the contents page included, so
    // all help pages share the same way of reaching the files one level up.
    std::string page = helppagestart(title, "../");
    // Only a type page gets the link back to the composer's contents page (index.html); the
    // contents page would otherwise link to itself.
    if (!contents)
        page += " | <a href=\"index.html\">Data-block composer</a>";
    // The closing tag ends the navigation paragraph after the optional link, so the caller can
    // start the page body at once.
    return page + "</p>\n";
}

std::string tabsof(const blockdescriptortype& row)
{
    std::string tabs;
    // Bit n of tabset stands for tab n. Bit 0 is never read, so tab 0 is never named. For example,
    // a tabset of 6 (bits 1 and 2) gives the captions of tabs 1 and 2, joined as "A, B".
    for (int bit = 1; bit < composertabcount; ++bit)
        if (row.tabset & (1u << bit)) {
            if (!tabs.empty())
                tabs += ", ";
            tabs += std::string(composertabs[size_t(bit)].caption);
        }
    return tabs;
}

// What a row accepts beyond its description: the range of a number, the
// entries of a list.
std::string rowvalues(int parametertype)
{
    // The hardware-id list is left out because its entries depend on the value of the
    // hardware-type row, so no single list fits the help. Any other list is written as "id text"
    // pairs joined by "; ", such as "0 X; 1 Y".
    const Tcomposerlookup list = lookupofparametertype(parametertype);
    if (list != cl_none && list != cl_hardwareid) {
        std::string text;
        for (const Tlookupentry& entry : composerlookupentries(list)) {
            if (!text.empty())
                text += "; ";
            text += std::to_string(entry.id) + " " + entry.text;
        }
        return text;
    }
    // A row with no list and no range gets an empty string, and its Values cell stays blank. With
    // a range, a minimum of 0, a maximum of 255 and emptyallowed give "0 to 255, or empty".
    Tparameterrange range;
    if (!parameterrange(parametertype, range))
        return {};
    std::string text = std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
    return range.emptyallowed ? text + ", or empty" : text;
}

} // namespace

std::string composerhelppagehtml(int blocktype)
{
    // For a type the table does not know, the result is an empty string and no page is written.
    const blockdescriptortype* row = blockdescriptorof(blocktype);
    if (!row)
        return {};
    // A type with an empty display name is titled by its number, for example "block type 42". That
    // title is used for both the head and the heading.
    const std::string name = row->displayname.empty() ? "block type " + std::to_string(blocktype)
                                                      : std::string(row->displayname);
    std::string page = pagehead(name, false);
    page += "<h1>" + cp1252tohtml(name) + "</h1>\n<p>Block type " + std::to_string(blocktype) + ".";
    const std::string tabs = tabsof(*row);
    // A type on no tab is only reachable inside another block or by conversion. "tab" becomes
    // "tabs" when the joined captions hold the comma that tabsof puts between two captions.
    page += tabs.empty() ? std::string(" The composer builds it as part of another block, or when a block is "
                                       "converted; it is not listed on a tab.")
                         : " Listed on the tab" + std::string(tabs.find(',') == std::string::npos ? "" : "s") +
                               " " + cp1252tohtml(tabs) + ".";
    page += "</p>\n";
    // A type the composer lists but cannot build still gets a page, with a note saying so.
    if (!Tdatablockcomposer::hasbuilder(blocktype))
        page += "<p>The composer shows this type but does not build it.</p>\n";

    // The fields come from the type's template text. Each field gives one table row, in template
    // order, the same order as the grid's rows.
    const std::vector<Ttemplatefield> fields = templatefields(row->templ);
    if (fields.empty())
        page += "<p>The type has no values to fill in.</p>\n";
    else {
        page += "<table>\n<tr><th>Row</th><th>What it holds</th><th>Values</th><th>Default</th></tr>\n";
        for (const Ttemplatefield& field : fields) {
            const int type = field.parametertype;
            // The kind descriptions go into the page unescaped because they are already HTML.
            // Labels, values and defaults go through cp1252tohtml. A kind outside the table gets
            // an empty description instead of an out-of-range read.
            const std::string_view description = type == pt_adr ? adrdescription(field.label)
                                                 : type >= 0 && type < parametertypecount
                                                     ? kinddescriptions[size_t(type)]
                                                     : std::string_view();
            // A length limit on a field replaces the range or list text. For example,
            // maximumlength 10 gives "at most 10 characters". A negative limit means there is
            // none.
            std::string values = type >= 0 ? rowvalues(type) : std::string();
            if (field.maximumlength >= 0)
                values = "at most " + std::to_string(field.maximumlength) + " characters";
            page += "<tr><td>" + cp1252tohtml(field.label) + "</td><td>" + std::string(description) +
                    "</td><td>" + cp1252tohtml(values) + "</td><td>" + cp1252tohtml(initialvalue(field)) +
                    "</td></tr>\n";
        }
        page += "</table>\n";
        // range is only scratch output for parameterrange. The note on typed numbers appears only
        // when at least one row has a numeric range, and the search stops at the first such row.
        Tparameterrange range;
        if (std::any_of(fields.begin(), fields.end(),
                        [&range](const Ttemplatefield& f) { return parameterrange(f.parametertype, range); }))
            page += "<p>Numbers are typed in decimal digits. A text that is no number of its row (a separator, a "
                "letter, a hexadecimal form, a line break) or a number outside its values is refused with a "
                "message, and the row keeps what it held.</p>\n";
        // groupsize counts the last rows of the template that repeat as one group. The count row
        // above them sets how many groups there are.
        if (row->groupsize > 0)
            page += "<p>The last " + std::to_string(row->groupsize) +
                    " rows form a group that repeats: the count row above them says how many groups there are.</p>\n";
    }

    // A filterindex of 0 means the type has no memory editor, so no paragraph is written. The
    // upper bound keeps the index inside blockfilefilters.
    if (row->filterindex > 0 && row->filterindex < blockfilefiltercount) {
        const std::string_view filter = blockfilefilters[row->filterindex].filter;
        page += "<p>The memory editor holds the block's bytes. ";
        // With fal_none, the bytes only come from the READ row. Otherwise the text of the filter
        // before its first '|' names the files that Open takes. When there is no '|', find gives
        // npos and the whole filter is used.
        page += row->fileactionlimit == fal_none
                    ? std::string("They come from the file the READ row names.")
                    : "Open loads them from a file (" + cp1252tohtml(filter.substr(0, filter.find('|'))) + ")" +
                          (row->fileactionlimit == fal_all ? "; files and buffers can also be inserted and added."
                                                           : ".");
        // This note is added only when the type strips line feeds from a text file opened in the
        // memory editor.
        if (row->striplinefeeds)
            page += " Line feeds are taken out of a text file opened there.";
        page += "</p>\n";
    }
    // The captions are listed in the fixed order Add, Insert, Connect, Add first, whatever the
    // order of the flag bits. For example, the add and connect flags give "Add, Connect". With no
    // flag set, the sentence is left out.
    const uint8_t actions = effectiveactionflags(*row);
    std::string offered;
    for (const auto& [flag, caption] : {std::pair{caf_add, "Add"}, std::pair{caf_insert, "Insert"},
                                        std::pair{caf_connect, "Connect"}, std::pair{caf_addfirst, "Add first"}})
        if (actions & flag)
            offered += std::string(offered.empty() ? "" : ", ") + caption;
    if (!offered.empty())
        page += "<p>A new block of this type is placed with " + offered + ".</p>\n";
    return page + "</body>\n</html>\n";
}

std::string composerhelpcontentshtml()
{
    // The contents page is built with contents set to true, so it carries no link back to itself.
    std::string page = pagehead("Data-block composer", true);
    page += "<h1>Data-block composer</h1>\n"
            "<p>The composer builds a block from the values in its grid and, for blocks that carry data, the bytes "
            "in its memory editor (<a href=\"../byteeditor.html\">the byte editor</a>). Pick the tab and the block type, fill in the rows (a row with a list or a "
            "\"...\" button offers its values), and place the block with Add, Insert, Connect or Add first; "
            "when a block is edited, OK stores it. Help on the composer's window shows the page of the type "
            "chosen.</p>\n"
            "<p>A number is typed in decimal digits, with a minus sign where the row takes one; a value the row "
            "cannot take (beyond its range, no decimal number, such as 1,000 or $FF) is refused with a message "
            "that quotes it, and the row keeps its value. Typing on a list finds the entry that begins with what "
            "was typed (Backspace takes back a typed letter and leaves the entry); typed on past every entry, "
            "the text goes into the cell, and Return takes it when it is an entry whole. In a list of numbers (a "
            "header type, an extent) the number typed, ended by Return, picks the entry of that number, and so "
            "does the entry's text typed whole. A paste on a list takes the entry it names whole. Anything else "
            "is refused with a message that quotes it, and the row keeps its entry.</p>\n"
            "<p>A file the composer reads (a snapshot, a palette tape, the Beta BASIC interpreter, a CSW "
            "recording) that takes longer than a second shows a bar with a stop button under the grid; the stop "
            "button, Escape or closing the window breaks the read off, and nothing changes. A snapshot, palette "
            "tape or interpreter file larger than 2 GB is not read.</p>\n";
    // Each tab from 1 upward gets a heading and a list of links. A link points to the page named
    // by the type's number, so its target matches the number composerhelppagehtml is called with.
    const Tblockarray alltypes = composerhelptypes();
    for (int tab = 1; tab < composertabcount; ++tab) {
        page += "<h2>" + cp1252tohtml(composertabs[size_t(tab)].caption) + "</h2>\n<ul>\n";
        // blocktypesofpage picks the types of this tab out of all known types. A type on several
        // tabs is therefore listed under each of them.
        for (const uint16_t type : blocktypesofpage(tab, alltypes)) {
            const blockdescriptortype* row = blockdescriptorof(type);
            page += "<li><a href=\"" + std::to_string(type) + ".html\">" + cp1252tohtml(row->displayname) +
                    "</a></li>\n";
        }
        page += "</ul>\n";
    }
    return page + "</body>\n</html>\n";
}

// Each block type is kept once, at its first row in the table, so a type described by several rows
// gets a single entry and a single page.
std::vector<uint16_t> composerhelptypes()
{
    std::vector<uint16_t> types;
    for (const blockdescriptortype& row : blockdescriptors)
        if (std::find(types.begin(), types.end(), row.blocktype) == types.end())
            types.push_back(row.blocktype);
    return types;
}
