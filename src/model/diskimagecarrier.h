// A document's disk image goes where its records go. The records of a disk
// give its geometry and its files, not the rest of the image a disk reader
// attached to the document: a TR-DOS disk's label and system sector, a +3
// disk's reserved tracks with their boot code, each DSK track's layout, an
// M.G.T. disk's entries of no record, the bytes no file takes. So a meta file
// saved from the document, and records copied to the block clipboard, carry
// the image as the data of the record that gives the disk's format (the
// record every disk writer needs), in the bytes of the system's own file (a
// TRD, an M.G.T. or IMG image, a DSK in its own container kind); read back,
// the image is the document's again, as when the disk was read, and a disk
// saved from it is the one the document itself gives. A record that carries
// nothing (a meta file of before) reads as it always did, and bytes that are
// no image of the record's system stay its data.
#pragma once

#include "model/diskformats.h"
#include "model/disks/commondisk.h"

#include <memory>
#include <string>
#include <string_view>

class TSpectrumFile;

// The format a disk-format record's name gives in a system's table, as the
// system's writer reads it; -1 for a name that writer does not take.
int diskformatofname(Tdiskformatgroup group, std::string_view name);

// The system an image belongs to; false for none.
bool disksystemof(const Tcommondiskimage* image, Tdiskformatgroup& group);

// The record that names the DSK kind of the file the record stands in (by
// the files' places, model/fileplaces.h): the last of its file type records
// that names one (with data or without, as with data says); -1 for none.
int dskkindrecord(const TSpectrumFile& file, int index, bool withdata = true);

// The record that carries the document's image: the first disk-format
// record that names the image's own system and format (an M.G.T. image's
// layout, which its bytes do not tell) and holds no data of its own (for a
// DSK without one, the record naming the DSK kind of the file that holds
// the disk's description or files, as meta files of the last version have
// it); -1 when
// the document holds no image or no such record. A writer reuses the image
// only for records of that format, so where none is left, the image goes
// nowhere a disk of its system could be saved from.
int diskimagecarrier(const TSpectrumFile& file);
// The document's image as its system's file holds it; false when it holds
// none, or one that cannot be written whole (a DSK found damaged).
bool diskimagefile(const TSpectrumFile& file, std::string& bytes);
// The image a record read back carries in its data: read as the system's
// reader reads the file, the system and format those of the record's name
// (or, as meta files of the last version have it, a DSK on the record that
// names its kind). None for a record of another kind and for bytes that are
// no image of that system.
std::unique_ptr<Tcommondiskimage> carrieddiskimage(int type, std::string_view params, const std::string& bytes);

// Records copied out of a document (onto the block clipboard) take a copy
// of its image along when they hold a record that carries it.
void copydiskimagewith(const TSpectrumFile& source, TSpectrumFile& records);

// What became of the image pasted records brought along.
enum Tpastedimage : uint8_t {
    pim_none,   // they brought none
    pim_taken,  // the document held none: the image is its own now
    pim_same,   // the document holds the very same image
    pim_kept,   // the document keeps another image of its own: its disk means what it meant
};
// Hands the image of pasted records over to the document they went into.
Tpastedimage takepasteddiskimage(TSpectrumFile& target, TSpectrumFile& records);
// Whether two images are the very same disk: one system and format, and
// the same bytes in the system's file.
bool samediskimage(Tcommondiskimage& a, Tcommondiskimage& b);

// A disk read into a document that holds a disk image already goes in as
// its records alone, as pasted records do: the document keeps its image,
// and the load says so.
inline constexpr std::string_view keptdiskimagetext =
    "The disk read came with an image of its own, which is not taken: the document keeps the disk image it "
    "held, and a disk saved from it is built on that image (its label, its free space).";
