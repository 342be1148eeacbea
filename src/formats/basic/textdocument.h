// Text documents: plain text files and the documents of the family's text
// editor Drovan, each read whole into one block, so that it can be carried in
// a tape file (the TZX "Instructions" and "Drovan document" blocks) or handed
// on to Drovan. There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;

// The file types read and the block each becomes.
struct Ttextdocumentkind {
    int filetype;
    uint16_t blocktype;
    std::string_view parameter;  // the block's one template value; empty: none
};
extern const Ttextdocumentkind textdocumentkinds[4];

// Reads the stream from its position to its end into one block of the file
// type's kind; false for a file type not in the table.
bool readtextdocument(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                      int filetype, int64_t size);

class Treadertable;
// The load dispatch's rows for text documents.
void registertextdocumentreaders(Treadertable& table);
