// The assembler on a source: the input is a source file's bytes, decoded and
// cut into rows as the editor opens a file, assembled by the list assembler
// through all passes with an empty dropbox and no ROM labels. Every pass must
// end, with or without errors. The disk is closed (fuzzsupport.cpp), so
// INCLUDE, INCBIN and OUTPUT of a folder name fail as on an empty machine.
#include "fuzzsupport.h"

#include "assembler/filedropbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sources beyond this only repeat what shorter ones reach, slower.
    if (size > 64 * 1024)
        return 0;
    quietmessages();
    Tfiledropbox dropbox;
    assemblesource(std::string(fuzzbytes(data, size)), &dropbox);
    return 0;
}
