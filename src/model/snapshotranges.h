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
// Each file read into the document begins with its file type record (a
// snapshot file of a disk image with its header), and a meta file keeps
// those records, so a snapshot reaches from that record to the next file or
// record no snapshot holds, read one after another or through a meta file.
// Where such a run of snapshot records is more than one file's (an older
// meta file, which left the file type records out, or a file type record
// deleted), nothing is guessed from the register sets in it: a snapshot
// holds one register set (its records together, however many), one memory
// image, one machine, one bank record, one border, port value and TR-DOS
// switch and one of each RAM page, so the run is cut wherever it would hold
// two of a kind, into as few snapshots as that takes, with or without
// registers: the records of a file that lost its registers are a snapshot
// without registers, never another's. The cuts could lie anywhere between
// the latest and the earliest way of cutting: a range names how far each
// snapshot could reach, and a taker of one snapshot compares what it would
// take every way, so that it refuses wherever the records cannot tell, as
// where one snapshot lacks a record that its neighbour could give it.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

class TSpectrumFile;

// What a taker of one snapshot says of one it cannot tell from its neighbour.
inline constexpr std::string_view undeterminedsnapshottext =
    "Cannot tell which records make up the snapshot: with no file type record between them, records beside it "
    "could be its own or another snapshot's!";

struct Tsnapshotrange {
    int first = 0, last = -1;      // the records that are its own whichever way its neighbours are told
    int earliest = 0, latest = -1; // how far it could reach: records it shares with a neighbour
    int named = 0;                 // the record that names it: its disk header, else its registers, else its first

    bool determined() const { return earliest == first && latest == last; }
};

// The snapshots of the document in record order, with registers or without.
std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file);

// The snapshots that could hold the record (two where it lies between two
// that are not told apart), else the first alone; empty when there is none.
std::vector<int> snapshotsofrecord(const std::vector<Tsnapshotrange>& ranges, int record);

// Every way a snapshot's records could run: from each of earliest..first to
// each of last..latest, its own first; empty when there are more than limit.
std::vector<std::pair<int, int>> snapshotspans(const Tsnapshotrange& range, size_t limit = 64);

// Whether a record of the block type can be one of a snapshot's: its
// registers, machine, RAM pages, memory sections and information. Every
// block type a snapshot reader writes is; a file type, information or
// version record is not, nor a header or a block of a tape or disk image.
bool issnapshotblocktype(int type);
// Whether the block type is a header that starts a file of a tape or disk.
bool isfileheaderblocktype(int type);
