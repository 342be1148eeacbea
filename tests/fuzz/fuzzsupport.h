// What every fuzz target shares: the input as bytes, a message sink that says
// nothing, the walk over a document's records that the file window makes, and
// the file name that the load-dispatch target gives an input by its first
// byte, and the assembler run of a source. fuzzdisk.cpp shuts the disk: the
// fuzz programs are linked so that the whole-file reads and writes of the
// core refuse every name, and no fuzzed source can read or write a file of
// the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/spectrumfile.h"

inline std::string_view fuzzbytes(const uint8_t* data, size_t size)
{
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// The input's bytes as the choices of a generator; past its end, zeros.
class Tfuzzchoices {
public:
    explicit Tfuzzchoices(std::string_view bytes) : bytes_(bytes) {}
    unsigned byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
    unsigned below(unsigned n) { return n ? (byte() | byte() << 8) % n : 0; }
    bool left() const { return at_ < bytes_.size(); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// Installs a message sink that shows nothing and takes the default answer.
void quietmessages();

// An empty document, one of four (slot 0 to 3) kept for the whole run and
// emptied before it is handed out: a new document draws its 288 block icons,
// which would take most of the time of every run. Its block list keeps its
// caches.
TSpectrumFile& fuzzdocument(int slot = 0);

// The list view the selection operations need bound; it shows nothing.
class Tfuzzview final : public TSpectrumFileView {
public:
    void beginupdate() override {}
    void endupdate() override {}
    void setitemcount(int) override {}
    void refresh() override {}
};

// The differential check of the block list's caches: reads the input into a
// document that keeps them and into one that works every answer out from
// the record texts (read is called with each, slots 2 and 3), compares all
// the two answer (records, block numbers, derived addresses, the last
// number, the count of each number) and their records walked as the file
// window walks them, then makes the same edits on both, picked by the
// input's bytes, comparing after each (the selection and its focus too: a
// selection deleted goes in one pass in the one, one by one in the other,
// and records inserted go in as one run in the one, one by one in the other).
// Aborts on a difference.
void comparecaching(std::string_view input, const std::function<void(TSpectrumFile&)>& read);
// The largest input the tape and snapshot targets compare so: the document
// without caches answers by searching the list, in time that grows with the
// square of the records, which a file of many small blocks makes many.
constexpr size_t comparecachinglimit = 1024;

// Everything the block list's caches answer, record by record, and the
// selection with its focus.
std::string cachedanswers(const TSpectrumFile& file);

// Inserts source into file at index as a paste does, under a display that
// breaks off at its first look: aborts unless the document is left as it
// was (an empty source goes in as nothing). The caller then inserts it for
// good.
void insertbrokenoff(TSpectrumFile& file, const TSpectrumFile& source, int index, bool asaddition);

// Reads every record back as the file window and the writers do (fields,
// template values, data, the list item) and answers a summary of the list:
// each record's text and a CRC-32 of its data, one line each.
std::string walkrecords(const TSpectrumFile& file);

// Assembles a source file's bytes as the editor opens and assembles one:
// decoded, cut into rows, all passes of the list assembler with the dropbox
// given (none: no dropbox), no ROM labels, every shortcut on or off, RND
// seeded alike and a pass's statements and DEFINE text bounded far below
// the program's limits (unless bounded is off: the program's own). Answers
// what the run left (tests/assembler/asmrun.h).
class Tfiledropbox;
struct Tasmrun;
Tasmrun assemblerun(std::string text, Tfiledropbox* dropbox, bool shortcuts, bool bounded = true);
// The same with the shortcuts on; the bytes of all rows.
std::string assemblesource(std::string text, Tfiledropbox* dropbox);

// "fuzz.<ext>" for the file type the byte picks (byte modulo the number of
// types; a type without an extension gets "fuzz").
std::string fuzzfilename(uint8_t typebyte);

// The file types the save-dispatch target saves as, in the order its second
// byte picks them (byte modulo the count), and the byte that picks a type.
const std::vector<int>& fuzzwriterrows();
uint8_t fuzzwriterrowbyte(int type);
