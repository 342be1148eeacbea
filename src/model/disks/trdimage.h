// The TR-DOS disk image (a TRD file: the disk's 256-byte sectors in logical
// order). It decodes the 128-entry catalogue of track 0 into TTRDFile objects,
// applies the rules for TR-DOS file bodies (the 0x80 0xAA autostart trailer of
// BASIC programs and data arrays) and joins the sequential "#" files that
// TR-DOS splits over several catalogue entries of at most 4096 bytes each.
#pragma once

#include "model/disks/commondisk.h"

#include <array>

class TByteReader;
class TByteWriter;

// Disk types 0..4 (0 unknown) and their names.
extern const std::array<const char*, 5> trddisktypenames;

// A catalogue entry as the disk holds it (16 bytes, offsets below). An SCL
// catalogue entry is its first 14 bytes and a Hobeta header its first 13.
struct Ttrdosentry {
    static constexpr size_t nameoffset = 0;        // 8 bytes, blank-padded; byte 0: 0 end, 1 deleted
    static constexpr size_t typeoffset = 8;        // "B", "C", "D", "#" or any other letter
    static constexpr size_t startoffset = 9;       // "B": program and variables; "#" part: number and blank
    static constexpr size_t lengthoffset = 11;
    static constexpr size_t sectorsoffset = 13;    // length in sectors
    static constexpr size_t firstsectoroffset = 14;  // 0..15
    static constexpr size_t firsttrackoffset = 15;   // logical track
    static constexpr size_t size = 16;
    static constexpr size_t namesize = 8;
    // How far the three formats carry the entry.
    static constexpr size_t hobetasize = sectorsoffset;
    static constexpr size_t sclsize = firstsectoroffset;

    std::string name;
    uint8_t type = 0;
    uint16_t start = 0;
    uint16_t length = 0;
    uint8_t sectors = 0;
    uint8_t firstsector = 0;
    uint8_t firsttrack = 0;

    // The fields of the first `count` bytes (hobetasize, sclsize or size);
    // false, and the reader not moved, when fewer bytes are left.
    bool read(TByteReader& reader, size_t count = size);
    // false when the name is longer than its field.
    bool write(TByteWriter& writer, size_t count = size) const;
    // The file's record: these fields with word 13 at 0.
    struct Ttrdosrecord record() const;
    // A name beginning with byte 0 ends the catalogue.
    bool isend() const { return !name.empty() && name[0] == 0; }
};

// The 15-byte record a TR-DOS file carries (its header record's data): the
// first 13 bytes of its entry and a word at offset 13 (the autostart line of
// a "B" file, the array name word of a "D" file, the high 16 bits of a joined
// "#" file's length, 0 for others).
struct Ttrdosrecord {
    static constexpr size_t nameoffset = Ttrdosentry::nameoffset;
    static constexpr size_t namesize = Ttrdosentry::namesize;
    static constexpr size_t typeoffset = Ttrdosentry::typeoffset;
    static constexpr size_t startoffset = Ttrdosentry::startoffset;
    static constexpr size_t lengthoffset = Ttrdosentry::lengthoffset;
    static constexpr size_t extraoffset = Ttrdosentry::hobetasize;
    static constexpr size_t size = extraoffset + 2;

    std::string name;  // 8 bytes
    uint8_t type = 0;
    uint16_t start = 0;
    uint16_t length = 0;
    uint16_t extra = 0;

    // false unless the bytes are exactly one record.
    bool decode(std::string_view bytes);
    // Empty when the name is longer than its field.
    std::string encode() const;
    // The name without its blank padding, as every TR-DOS reader shows it.
    std::string shownname() const;
    // A deleted file's name begins with byte 1; its sectors stay on the disk.
    bool isdeleted() const { return !name.empty() && name[0] == 1; }
    // "B" and "D" files carry the 80h AAh trailer after their data.
    bool hastrailer() const { return type == 'B' || type == 'D'; }
    // The bytes of data the entry's length field covers: the start field of a
    // "B" file (program and variables), the length field of all others.
    uint16_t datalength() const { return type == 'B' ? start : length; }
};

class TTRDFile : public Tcommondiskfile {
public:
    // record: catalogue bytes 0..12 (name, type, start, length) and two bytes
    // holding the autostart word, or in a joined "#" file the high 16 bits of
    // its 32-bit length. Trailing zero blocks are kept.
    TTRDFile(std::string record, std::string body, Tdiskfilestatus status, std::vector<int32_t> blocks);

    std::string entryrecord;  // always 15 bytes (Ttrdosrecord)

    Ttrdosrecord record() const;

    // Appends the other file's body and blocks and records the new 32-bit length.
    bool appendfile(const TTRDFile& other);
    // The bytes a writer stores: the body, the autostart trailer of "B" and
    // "D" files unless raw, padded to whole sectors on request. An empty
    // file stays empty: it takes no sector.
    void getdiskbody(bool pad, bool raw, std::string& body) const;
    // The catalogue entries (16 bytes each) of the file. A file that would need
    // 256 or more sectors in one entry cannot be catalogued: dr_badfilelength,
    // and nothing is produced.
    Tdiskresult getdirectoryentries(std::string& entries) const;
    int32_t getdirectoryentrycount() const;

    char filetype() const { return static_cast<char>(record().type); }
    // Bytes 11..12 plus, for a joined "#" file, bytes 13..14 as the high word.
    uint32_t joinedlength() const;
    bool ismultipart() const;
};

class TTRDimage : public Tcommondiskimage {
public:
    TTRDimage();
    // A new zero-filled disk of type 1..4 whose system sector says: no
    // files, first free sector at track 1, all sectors but track 0's free,
    // the label "VORREKHA".
    static std::unique_ptr<TTRDimage> createempty(int disktype);

    std::string imagedata;
    std::array<uint8_t, 256> systemsector{};

    Tdiskresult loadfromstream(TMemoryStream& stream) override;
    Tdiskresult savetostream(TMemoryStream& stream);

    static uint8_t trddisktypebyte(int32_t disktype);
    int32_t getdisktype() const;
    void setdisktype(int32_t disktype);

    bool readsector(int32_t sector, std::string& data) { return readblock(sector, data); }
    void joinmultipartfiles();
    // The first file of the catalogue (deleted ones aside) with a sector past
    // the sectors an image of heldbytes holds whole: the image pads a short
    // file with zeros, so such a file would read as zeros the disk never
    // held. False when there is none; read the directory first.
    bool filebeyondimage(size_t heldbytes, int32_t& firstblock) const;
    // Checks and cuts a body read from the disk against its length; sets
    // record bytes 13..14 from an autostart trailer. Also used for SCL and
    // Hobeta files. sectors is the count the entry gives; -1 takes it from
    // the body (whole sectors).
    static void checktrdfilebody(std::string& record, std::string& body, int32_t length, Tdiskfilestatus& status,
                                 bool autostart, int32_t sectors = -1);

    // Tcommondiskdirectory
    void readdirectory() override;
    int32_t getmaxentries() override { return 128; }
    int32_t getdirectoryblocks(int32_t& a, int32_t& b) override;
    void getdirectorysections(Tdisksections& sections) override;
    int32_t getdirectorysize(int32_t& pieces, int32_t& piecesize) override;
    void getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data) override;
    void getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                      bool& valid) override;
    int32_t getentrysize() override { return 16; }

    // Tcommondiskimage
    int32_t getsides() override;
    int32_t gettracks() override;
    int32_t getsectors() override { return 16; }
    int32_t getsectorsize() override { return 256; }
    int32_t getblocksize() override { return 256; }
    int32_t getmaxblocks() override { return getsides() * gettracks() * 16; }
    int32_t getimagesize() override { return static_cast<int32_t>(imagedata.size()); }
    int32_t getreservedtracks() override { return 1; }
    int32_t getreservedsize(uint8_t kind) override;
    void getreservedsections(Tdisksections& sections) override;
    void getimagedata(std::string& data) override { data = imagedata; }
    void setimagedata(const std::string& data) override { imagedata = data; }
    int32_t usesblocks() override { return 0; }
    int32_t getfirstfileblock() override { return getreservedtracks() * 16; }
    bool readblock(int32_t block, std::string& data) override;
    int32_t getblockoffset(int32_t block) override { return blockoffset(0, block, 256); }
};
