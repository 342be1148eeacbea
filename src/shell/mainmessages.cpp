// The main window's message texts (see mainmessages.h), in code order.
#include "shell/mainmessages.h"

#include "uibase/textbridge.h"

#include <iterator>

namespace {

// The texts in Tmainmessage order: mainmessage picks a text by its position, so an entry's index
// must equal its code, and its "%s" marks must come in the order the enum's notes give the values.
constexpr const char* messages[] = {
    /*0*/ "File extension %s not supported. File not loaded!",
    /*1*/ "Illegal file extension! File not saved.",
    /*2*/ "File \"%s\" is too big to load as source.",
    /*3*/ "Some characters of \"%s\" cannot be edited here and are shown as \"?\". Saving the file replaces them.",
    /*4*/ "File already exists. Overwrite it?",
    /*5*/ "Export file is empty. No file saved!",
    /*6*/ "File \"%s\" could not be written (%s). The file on disk is unchanged.",
    /*7*/ "File \"%s\" could not be written (%s).",
    /*8*/ "Are you sure?",
    /*9*/ "The data block contains errors and could not be saved!",
    /*10*/ "The assembly was broken off by an error of the program (%s). The source is kept as it was.",
    /*11*/ "The characters %s cannot be edited here: a source row holds only the characters of Windows-1252. "
           "The cell keeps what it held; Escape gives up the typed text.",
    /*12*/ "The label \"%s\" would not read back from the saved source, where a label ends at a blank, \":\", "
           "\";\" or \"/\". The cell keeps what it held; Escape gives up the typed text.",
    /*13*/ "Some characters of the pasted text cannot be edited here and are shown as \"?\": %s.",
    /*14*/ "Some characters of \"%s\" cannot be edited here and are shown as \"?\".",
    /*15*/ "The row's saved line, \"%s\", would read back otherwise (a quote the statements leave open closes in "
           "the comment). The cell keeps what it held; Escape gives up the typed text.",
};
// Adding a text or a code without the other stops the build here. Only the count is checked, not
// the order.
static_assert(std::size(messages) == mm_count, "one text per message");

} // namespace

const char* mainmessage(Tmainmessage code)
{
    // A code at or past mm_count, mm_count itself included, gets an empty text instead of reading
    // past the table.
    return code < mm_count ? messages[code] : "";
}

std::string mainmessage(Tmainmessage code, std::initializer_list<std::string> values)
{
    // For example, mm_notwritten with {"a.asm", "disk full"} gives: File "a.asm" could not be
    // written (disk full). The file on disk is unchanged.
    return filltext(mainmessage(code), values);
}
