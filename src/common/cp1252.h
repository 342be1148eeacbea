// The boundary between the core's text (Windows-1252 bytes) and the world's
// (UTF-8): our own Windows-1252 table in both directions, and the reading and
// writing of text files. A text file is read as UTF-8 when it is valid UTF-8
// (a byte-order mark allowed) and as Windows-1252 otherwise; its lines end in
// CRLF, LF or CR; the format it came in is remembered so that a save writes it
// back the same way (new files: UTF-8 with LF).
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>

// The code point of a Windows-1252 byte. The five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) map to the C1 code points of the same value,
// so every byte survives a trip through Unicode.
uint32_t cp1252tounicode(unsigned char byte);
// The Windows-1252 byte of a code point; false when it has none.
bool unicodetocp1252(uint32_t codepoint, unsigned char& byte);

std::string cp1252toutf8(std::string_view text);
// A Windows-1252 text as HTML: UTF-8 with <, >, & and " escaped and every CR
// a line break.
std::string cp1252tohtml(std::string_view text);
// Characters without a Windows-1252 form, and bytes that are not valid UTF-8,
// become "?".
std::string utf8tocp1252(std::string_view text);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above 10FFFFh.
bool isvalidutf8(std::string_view bytes);
// A file name as the system gives it (UTF-8 bytes; a name that is no UTF-8
// is taken as Windows-1252) as text for messages: names are kept in the
// system's form so files open, and shown through here so "ä" in a folder
// reads as "ä", not as two odd characters. A character without a
// Windows-1252 form ("И") is written as the byte 1Bh followed by its UTF-8
// form, so that the name reaches the user whole: messagetoutf8 (and the
// windows' text bridge) shows it as the character. Nothing of it goes into
// a Spectrum file.
std::string filenametext(const std::string& filename);
// The same name as plain Windows-1252, a character without a form as "?":
// for a cell that holds the program's text, where the name is looked up by it.
std::string filenamecp1252(const std::string& filename);
// A message (Windows-1252, file names in it as filenametext writes them) as
// UTF-8: the names' characters whole.
std::string messagetoutf8(std::string_view text);

enum Ttextencoding { te_utf8, te_cp1252 };
enum Tlineending { le_lf, le_crlf, le_cr };

// How a text file was stored; the default is the form of a new file.
struct Ttextformat {
    Ttextencoding encoding = te_utf8;
    bool bom = false;
    Tlineending lineending = le_lf;  // the first line end of the file
    bool finalnewline = true;        // whether the last line had a line end
    bool operator==(const Ttextformat&) const = default;
};

// The lines of a text file's bytes as Windows-1252 texts, split at CRLF, LF or
// CR (a line end after the last line adds no empty line), and the format.
Ttextformat decodetext(std::string_view bytes, TStringList& lines);
// The same decoding done in place: the bytes become the Windows-1252 text
// (UTF-8 never grows doing so), lines and all, without a copy of the text
// or a string per line; Tlinecutter takes the lines out of it.
Ttextformat decodetextinplace(std::string& text);
// The Windows-1252 text of a file's bytes, as decodetext reads them: the
// bytes themselves when they are plain ASCII, else a decoded copy held in
// storage. Either way the view lives as long as both.
std::string_view decodetextview(std::string_view bytes, std::string& storage);

// The lines of a text one by one as views into it, cut at CRLF, LF or CR
// (a line end after the last line adds no empty line).
class Tlinecutter {
public:
    explicit Tlinecutter(std::string_view text) : rest_(text) {}
    // The next line; false when there is none left.
    bool next(std::string_view& line);

private:
    std::string_view rest_;
};
// How many lines Tlinecutter cuts from text.
size_t countlines(std::string_view text);
// The bytes of the lines in the given format.
std::string encodetext(const TStringList& lines, const Ttextformat& format);

// Reads a text file; false (no lines, the default format) when it cannot be read.
bool readtextfile(const std::string& filename, TStringList& lines, Ttextformat& format);
// Reads a text file whole as one Windows-1252 text (see decodetextinplace).
bool readtextfile(const std::string& filename, std::string& text, Ttextformat& format);
// Writes a text file through a temporary file renamed over the target
// (writewholefile; error as there).
bool writetextfile(const std::string& filename, const TStringList& lines,
                   const Ttextformat& format = Ttextformat(), int* error = nullptr);
