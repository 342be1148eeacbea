// The program the desktop associates with a document (Linux stands in for
// the Windows lookup of a document's program through xdg-mime).
#pragma once

#include <string>

// The executable the desktop associates with the document (xdg-mime: the
// document's type, its default application's desktop file, the program of its
// Exec line). A relative document name is taken in folder (trailing "/"
// removed first). False and an empty path when there is none.
bool findassociatedprogram(const std::string& document, const std::string& folder, std::string& program);
