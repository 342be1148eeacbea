// Which file of a document each record stands in. A document holds the
// files read into it one after another (and pasted, and read back from a
// meta file); each begins at the record that holds its identity (its file
// type record, as read), and every record up to the next file's start is
// that file's: a record moved or pasted across a file's start belongs to
// the file it then stands in. The identity travels with the record that
// holds it (a move, a copy, a meta file), so where a file begins is never
// guessed from the kinds of the records around it; a record deleted that
// begins a file hands that on to the record after it (Tfileplace).
//
// Files pasted or exploded into the middle of a file stand apart from it:
// the file goes on after them, its next record beginning it again (a file
// may so stand in more than one run of records, all of one identity).
//
// What a snapshot is made of (model/snapshotranges.h) and what the file
// window says of an edit read it here.
#pragma once

#include "model/spectrumfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// After a load that made the records from first on: they are one file read,
// which begins at the first of them, unless the reader placed its records
// itself (a meta file's reader, whose records keep the places they had).
void placereadrecords(TSpectrumFile& file, int first);

// The identity of the file each record stands in (0: before any file's start).
std::vector<uint64_t> recordfiles(const TSpectrumFile& file);
// The record that begins the file the record stands in (its first start,
// where the file stands in more than one run); -1 for none.
int filestartrecord(const TSpectrumFile& file, int index);
// The records of the file the record stands in, in order, over all its
// runs (those before every file's start for a record of none).
std::vector<int> filerecordsof(const TSpectrumFile& file, int index);
// The file type record of the file the record stands in: the first of its
// records of that type; -1 for none.
int filetyperecordof(const TSpectrumFile& file, int index);
// Whether the record begins a file whose records are told apart from the
// next file's by where it begins (not an older meta file's untold run).
bool beginstoldfile(const TSpectrumFile& file, int index);
// Whether records of the block type describe the file a document was read
// from (its information and version records): a meta file saved from the
// document leaves them out, and nothing that tells the files apart reads them.
bool describesreadfile(int type);

// Whether the record was read with the file it stands in (files from
// recordfiles).
bool ownrecord(const TSpectrumFile& file, const std::vector<uint64_t>& files, int index);

// Places records put in at first (count of them: pasted, composed or
// exploded there) among the files. Put in front of the record that begins a
// file, none of them beginning a file itself, they join that file: it
// begins at the first of them. Put into the middle of a file, any of them
// beginning a file, the file goes on after them. A file they begin that
// begins elsewhere in the document too is a copy of it, a file of its own;
// but put right in front of that file's start (a file's start cut and
// pasted back) they are of that file again, which begins at them.
void placeputrecords(TSpectrumFile& file, int first, int count);

// The places of records as they go onto the block clipboard, for a paste in
// this run of the program: records cut and pasted back stand in the files
// they stood in, as they were read. A block read from the clipboard takes
// them back (restoreclipboardplaces) only when the places are this run's
// and of as many records; places another run or program left there say
// nothing here, and the records keep the places their meta file gave them.
std::string clipboardplaces(const TSpectrumFile& records);
void restoreclipboardplaces(std::string_view places, TSpectrumFile& records);

// The starts of the document's files by the identity of the records that
// hold them: a move takes records out and puts them in again, and the
// starts stay with their records, wherever these went.
class Tfilestarts {
public:
    explicit Tfilestarts(const TSpectrumFile& file);
    void restore(TSpectrumFile& file) const;

private:
    std::unordered_map<uint64_t, Tfileplace> starts_;
};

// The file each record stands in, by the record's identity: the records
// an edit put into another file than they stood in before.
class Trecordfiles {
public:
    explicit Trecordfiles(const TSpectrumFile& file);
    // The records that stood in another file before (records made by the
    // edit are new to every file and not among them).
    std::vector<int> changed(const TSpectrumFile& file) const;

private:
    std::unordered_map<uint64_t, uint64_t> files_;
};
