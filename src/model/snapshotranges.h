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
// A snapshot read into the document with its file type record (or a snapshot
// file of a disk image, with its header) begins at that record and reaches to
// the next file or record no snapshot holds. A meta file leaves the file type
// records of snapshots out, so a document read back from one holds snapshots
// without such a mark; where each begins and ends then follows from the order
// in which the snapshot readers write their records:
//   - hardware record, memory image, registers, then information (48K SNA);
//     a raw code file the same with its switch first;
//   - three RAM pages, hardware record, registers, information, the other
//     pages, the memory image (128K SNA);
//   - hardware record, then the records of the file's chunks, registers
//     among them, and the memory image last (SZX);
//   - registers, information, pages, the memory image last (Z80 and the
//     other formats).
// A snapshot whose memory image follows its registers ends with that image
// (and the record naming its banks, and an SLT file's levels and screen);
// one whose memory image comes before its registers ends before the next
// hardware, page or memory record. Each snapshot holds one memory image,
// one machine, one bank record, one of each RAM page, one border, port value
// and TR-DOS switch. A snapshot's records that these rules give to no
// snapshot are the one's before them when a file starts after them or
// nothing follows, as they were before the meta file. Between two snapshots
// with nothing else there, where the rules leave it open which of the two
// holds them, either could: a range then names how far each could reach,
// and a taker of one snapshot compares what it would take every way.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

class TSpectrumFile;

// What a taker of one snapshot says of one it cannot tell from its neighbour.
inline constexpr std::string_view undeterminedsnapshottext = "Cannot tell which records make up the snapshot!";

struct Tsnapshotrange {
    int first = 0, last = -1;      // the records that are its own whichever way its neighbours are told
    int earliest = 0, latest = -1; // how far it could reach: records it shares with a neighbour
    int named = 0;                 // the record that names it: its disk header, else its registers

    bool determined() const { return earliest == first && latest == last; }
};

// The snapshots of the document in record order: one for each register set.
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
