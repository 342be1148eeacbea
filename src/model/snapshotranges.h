// Which records of a document make up each snapshot in it. A document may
// hold several snapshot files (opened one after another, pasted, or read
// back from a meta file), besides tapes, screens and disk images; a writer
// of one machine state, or anything else that takes one snapshot, takes the
// records of one of them and nothing of the files around it.
//
// What a record is decides first: every block type is of a snapshot (its
// registers, machine, RAM pages, memory and information), of another file
// (a header, a tape's signal blocks, a disk's description) or a file type,
// information or version record. A memory section is a snapshot's memory
// image when it begins a group of its own that has an address of its own,
// as every snapshot reader gives its image; one without (the data block of
// a tape, with or without a header, a disk's file, a screen file) is a
// file's data and never a snapshot's memory. Only a document of one
// register set and no memory image anywhere, with no header or other file's
// record in it (a snapshot put together by hand, alone or with its data
// pasted) is that snapshot whole, its memory the data beside it.
//
// Each file read into the document begins where its identity stands (its
// file type record as read, model/fileplaces.h), and a meta file keeps
// where each file began, so the records of a file are known whatever edits
// did to them: a record moved or pasted into a file stands in that file. A
// snapshot is written from the records of one file as they were read, and
// never joins one file's registers to another's memory: a file's snapshot
// takes its records of the kinds a snapshot holds that were read with it
// (its own), passing over what is another file's (a tape's header or data
// moved into it); where it holds none of its own, those of the one other
// file they were all read with (a snapshot's records pasted into it without
// their file); records made in the document, read with no file, go with
// either. Records of a snapshot's kinds read with another file are left
// (the save says which); a file whose records of those kinds were read
// with more than one other file and none with it is refused, naming them.
// Where the file holds a kind twice that a snapshot holds once (one
// register set, one memory image, one machine, bank record, border, port
// value and TR-DOS switch, one of each RAM page), its own record is the one
// it takes; where it cannot tell which (two of its own, or two made), it is
// refused with a message that says so. A disk's snapshot files each begin
// at their header. A file of no snapshot's records saves the first
// snapshot of the document. Records before every file's start that were
// read with a file are that file's: moved out of a file the document
// holds, they are no snapshot's (a save names them where no other snapshot
// is there to write); pasted without a file the document does not hold,
// they are that file's snapshot, each file's apart.
//
// Where a run of records is more than one file's and nothing says where
// each began (a meta file written before files were told apart), nothing is
// guessed from the register sets in it: the run is cut wherever it would
// hold two of a kind, into as few snapshots as that takes, with or without
// registers: the records of a file that lost its registers are a snapshot
// without registers, never another's. The cuts could lie anywhere between
// the latest and the earliest way of cutting: a range names how far each
// snapshot could reach, and a taker of one snapshot compares what it would
// take every way, so that it refuses wherever the records cannot tell, as
// where one snapshot lacks a record that its neighbour could give it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TSpectrumFile;

// What a taker of one snapshot says of one it cannot tell from its neighbour.
inline constexpr std::string_view undeterminedsnapshottext =
    "Cannot tell which records make up the snapshot: with no file type record between them, records beside it "
    "could be its own or another snapshot's!";
// ...and of one whose file holds two records of a kind a snapshot holds once
// and cannot tell its own.
inline constexpr std::string_view doubledsnapshottext =
    "Cannot tell which records make up the snapshot: its file holds two records of a kind a snapshot holds once "
    "(registers, memory, machine, border, port, a RAM page), and cannot tell which of them is its own. Delete "
    "the one the snapshot should not take, and save again!";
// ...of one whose file holds records of a snapshot read with more than one
// other file and none read with it (mixedsnapshottext names them)...
inline constexpr std::string_view mixedsnapshothead =
    "Cannot tell which records make up the snapshot: its file holds records of a snapshot read with more than one "
    "other file, and none read with it.";
// ...and of records of a snapshot that stand outside the files they were
// read with, where no snapshot stands in a file (straysnapshottext).
inline constexpr std::string_view straysnapshothead =
    "Cannot tell which records make up the snapshot: its records stand outside the files they were read with.";

struct Tsnapshotrange {
    int first = 0, last = -1;      // the records that are its own whichever way its neighbours are told
    int earliest = 0, latest = -1; // how far it could reach: records it shares with a neighbour
    int named = 0;                 // the record that names it: its disk header, else its registers, else its first
    // A snapshot of a file told apart from its neighbours: first..last is the
    // file (a disk's snapshot file), and it takes of them the records below.
    bool told = false;
    std::vector<int> records;   // the records it takes, in order
    std::vector<int> optional;  // data blocks it could take for the memory it lacks, or not
    bool doubled = false;       // it holds a kind twice and cannot tell its own
    // Where the file stands in more than one run (files were put into its
    // middle) or is a file's records among others': its records, in order.
    std::vector<int> members;
    // Records of a snapshot's kinds that stand in its file but were read
    // with another file: it leaves them (its file's own, or those of the one
    // file it takes, are written), and says so.
    std::vector<int> left;
    // None of its records of a snapshot's kinds were read with its file, and
    // they were read with more than one other: it cannot be written.
    bool mixed = false;

    bool determined() const
    {
        return earliest == first && latest == last && optional.empty() && !doubled && !mixed;
    }
    // Whether the record is one of its own (of its file, for a told one).
    bool holds(int record) const;
};

// The snapshots of the document in record order, with registers or without.
std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file);

// The snapshots that could hold the record (two where it lies between two
// that are not told apart), else the first alone; empty when there is none.
std::vector<int> snapshotsofrecord(const std::vector<Tsnapshotrange>& ranges, int record);

// Every way a snapshot's records could be, each way its records in order
// (its own first); empty when there are more than limit, or when it holds a
// kind twice and cannot tell its own.
std::vector<std::vector<int>> snapshotways(const Tsnapshotrange& range, size_t limit = 64);
// The message of a snapshot that cannot be written because its records
// were read with more than one other file (mixed): the first record of
// each file's, by number and name.
std::string mixedsnapshottext(const TSpectrumFile& file, const Tsnapshotrange& range);
// The records of a snapshot's own kinds (registers, machine, memory, RAM
// pages) read with a file, asked where no snapshot stands in a file: they
// stand outside the files they were read with. And the message of a save
// refused for them, naming them.
std::vector<int> straysnapshotrecords(const TSpectrumFile& file);
std::string straysnapshottext(const TSpectrumFile& file, const std::vector<int>& records);
// What a save of the snapshot says of the records it left (range.left),
// naming the first (the save names all it does not write): empty when it
// left none.
std::string leftrecordstext(const TSpectrumFile& file, const Tsnapshotrange& range);
// Copies the records (in order) to the end of target.
void appendsnapshotrecords(const TSpectrumFile& file, const std::vector<int>& records, TSpectrumFile& target);

// Whether a record of the block type can be one of a snapshot's: its
// registers, machine, RAM pages, memory sections and information. Every
// block type a snapshot reader writes is; a file type, information or
// version record is not, nor a header or a block of a tape or disk image.
bool issnapshotblocktype(int type);
// Whether the block type is a header that starts a file of a tape or disk.
bool isfileheaderblocktype(int type);
