// The main window's messages about its documents: opening, saving and the
// file dropbox. "%s" stands for a value, filled in order by mainmessage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

enum Tmainmessage : uint8_t {
    mm_filenotexisting = 0,
    mm_extensionnotsupported = 1, // the extension with its dot
    mm_illegalextension = 2,
    mm_toobigassource = 3,        // the file
    mm_charactersreplaced = 4,    // the file's name
    mm_overwrite = 5,
    mm_nothingtosave = 6,
    mm_notwritten = 7,            // the file, why
    mm_dropboxnotwritten = 8,     // the file, why
    mm_areyousure = 9,
    mm_blockerrors = 10,
    mm_assemblybroken = 11,       // what broke it off
    mm_count
};

// The text of a message; never null.
const char* mainmessage(Tmainmessage code);
// The text with each "%s" replaced by the next value.
std::string mainmessage(Tmainmessage code, std::initializer_list<std::string> values);
