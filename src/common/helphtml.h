// The start of every help page the program writes itself (the keyword
// reference, the data-block composer's pages): the head with the title and
// the help's style sheet, then the navigation line, opened with the link to
// the contents. root leads from the page's folder to the help folder (""
// or "../"); the caller adds any further links and closes the line.
#pragma once

#include "common/cp1252.h"

#include <string>
#include <string_view>

inline std::string helppagestart(std::string_view title, std::string_view root)
{
    const std::string path(root);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Tamsel help: " +
           cp1252tohtml(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + path +
           "help.css\">\n</head>\n<body>\n<p class=\"nav\"><a href=\"" + path + "index.html\">Contents</a>";
}
