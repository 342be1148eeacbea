// The main window's messages about its documents: opening, saving and the
// file dropbox. "%s" stands for a value, filled in order by mainmessage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

enum Tmainmessage : uint8_t {
    mm_extensionnotsupported = 0, // the extension with its dot
    mm_illegalextension = 1,
    mm_toobigassource = 2,        // the file
    mm_charactersreplaced = 3,    // the file's name
    mm_overwrite = 4,
    mm_nothingtosave = 5,
    mm_notwritten = 6,            // the file, why
    mm_dropboxnotwritten = 7,     // the file, why
    mm_areyousure = 8,
    mm_blockerrors = 9,
    mm_assemblybroken = 10,       // what broke it off
    mm_charactersrefused = 11,    // the characters, each quoted
    mm_labelrefused = 12,         // the label
    mm_pastedcharactersreplaced = 13, // the characters with their rows
    mm_insertedcharactersreplaced = 14, // the file's name
    mm_rowrefused = 15,           // the line the row would be
    mm_count
};

// The text of a message; never null.
const char* mainmessage(Tmainmessage code);
// The text with each "%s" replaced by the next value.
std::string mainmessage(Tmainmessage code, std::initializer_list<std::string> values);
