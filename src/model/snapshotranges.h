// Which records of a document make up each snapshot in it. A document may
// hold several snapshot files (opened one after another, pasted, or read
// back from a meta file), besides tapes and disk images; a writer of one
// machine state, or anything else that takes one snapshot, takes the records
// of one of them and nothing of the files around it.
//
// A snapshot read into the document with its file type record (or a snapshot
// file of a disk image, with its header) begins at that record and reaches to
// the next file or snapshot. A meta file leaves the file type records of
// snapshots out, so a document read back from one holds snapshots without
// such a mark; where each begins and ends then follows from the order in
// which the snapshot readers write their records:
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
// hardware, page or memory record. A snapshot's records that these orders
// give to no snapshot are the one's before them when a file starts after
// them or nothing follows, as they were before the meta file. Between two
// snapshots with nothing else there, either could hold them, and either
// could hold a memory image that stands right before registers with none of
// their own after them: the two are then not told apart, and a writer
// refuses them rather than guess.
#pragma once

#include <string_view>
#include <vector>

class TSpectrumFile;

// What a taker of one snapshot says of one it cannot tell from its neighbour.
inline constexpr std::string_view undeterminedsnapshottext = "Cannot tell which records make up the snapshot!";

struct Tsnapshotrange {
    int first = 0, last = -1;
    int named = 0;            // the record that names it: its disk header, else its registers
    bool determined = true;   // false: where it begins or ends cannot be told
};

// The snapshots of the document in record order: one for each register set.
std::vector<Tsnapshotrange> findsnapshots(const TSpectrumFile& file);

// The snapshot that holds the record, else the first; -1 when there is none.
int snapshotofrecord(const std::vector<Tsnapshotrange>& ranges, int record);
