// +3 and CPC disk images in the DSK container (the standard "MV - CPCEMU" and
// the extended "EXTENDED CPC DSK File" variants). The disk is held as a tree
// of sides, tracks and sectors with their FDC identification and status bytes,
// read from and written to both container variants, and shown to the rest of
// the model as one logical byte string (tracks in order, sides alternating,
// sectors in ID order). On that tree sit the +3DOS disk parameters of the
// first sector, the CP/M directory (files of 128-byte records in extents of
// up to 16 block numbers, CP/M 3 layout: byte 13 the last record's byte count,
// byte 14 the extent number's high part) and the four presets a new disk is
// formatted with.
#pragma once

#include "model/disks/commondisk.h"

#include <array>

class TByteReader;
class TByteWriter;
class TDSKImage;
class TDSKDisk;
class TDSKSide;
class TDSKTrack;
class TDSKDiskParameters;
class TDSKFormatPreset;

extern const std::array<const char*, 3> dskkindnames;
// Sector sizes by FDC size code N (code 6 is 6144, as the container has it).
extern const std::array<uint16_t, 7> fdcsectorsizes;
// The smallest N whose size is at least the given size; 6 when none is.
uint8_t sectorsizecode(int32_t size);
extern const std::array<const char*, 6> dskformatnames;

// The largest sector the container can describe (a 16-bit data length).
constexpr int32_t maxdsksectorsize = 65535;

// The Disk-Info block that opens a DSK file (256 bytes).
struct Tdskheader {
    static constexpr size_t signatureoffset = 0x00;  // 34 bytes
    static constexpr size_t creatoroffset = 0x22;    // 14 bytes, zero-padded
    static constexpr size_t tracksoffset = 0x30;     // tracks per side
    static constexpr size_t sidesoffset = 0x31;
    static constexpr size_t tracksizeoffset = 0x32;  // standard: every track block's size
    static constexpr size_t tracktableoffset = 0x34; // extended: each block's size / 256
    static constexpr size_t size = 256;
    static constexpr size_t signaturesize = creatoroffset - signatureoffset;
    static constexpr size_t creatorsize = tracksoffset - creatoroffset;
    static constexpr size_t tracktablesize = size - tracktableoffset;  // 204 track blocks

    std::string signature;
    std::string creator;
    uint8_t tracks = 0;
    uint8_t sides = 0;
    uint16_t tracksize = 0;
    std::string tracktable;

    bool read(TByteReader& reader);
    // false when a field does not fit (a creator over 14 bytes, a table of
    // more than 204 blocks).
    bool write(TByteWriter& writer) const;
};

// The Track-Info block's header (0x18 bytes; the sector entries follow).
struct Tdsktrackinfo {
    static constexpr size_t signatureoffset = 0x00;  // "Track-Info\r\n", zero-padded to 16 bytes
    static constexpr size_t trackoffset = 0x10;
    static constexpr size_t sideoffset = 0x11;
    static constexpr size_t datarateoffset = 0x12;
    static constexpr size_t recordingmodeoffset = 0x13;
    static constexpr size_t sizecodeoffset = 0x14;
    static constexpr size_t sectorcountoffset = 0x15;
    static constexpr size_t gapoffset = 0x16;
    static constexpr size_t filleroffset = 0x17;
    static constexpr size_t sectorsoffset = 0x18;  // 8 bytes per sector
    static constexpr size_t dataoffset = 0x100;    // the sectors' data
    static constexpr size_t signaturesize = trackoffset - signatureoffset;

    std::string signature;
    uint8_t track = 0;
    uint8_t side = 0;
    uint8_t datarate = 0;
    uint8_t recordingmode = 0;
    uint8_t sizecode = 0;
    uint8_t sectorcount = 0;
    uint8_t gap = 0;
    uint8_t filler = 0;

    bool read(TByteReader& reader);
    bool write(TByteWriter& writer) const;
};

// One sector's entry in a Track-Info block (8 bytes).
struct Tdsksectorinfo {
    static constexpr size_t size = 8;
    uint8_t c = 0, h = 0, r = 0, n = 0;  // the FDC identification
    uint8_t st1 = 0, st2 = 0;            // the FDC result bytes
    uint16_t length = 0;                 // extended files: the data's length; standard files: 0

    bool read(TByteReader& reader);
    bool write(TByteWriter& writer) const;
};

// A CP/M directory entry (32 bytes), CP/M 3 layout.
struct Tcpmentry {
    static constexpr size_t useroffset = 0;        // 0..15 a file, 20h the volume label, E5h free
    static constexpr size_t nameoffset = 1;        // 8 + 3 bytes; bit 7 of 9..11 read-only, system, archive
    static constexpr size_t extentoffset = 12;     // extent number, low 5 bits
    static constexpr size_t bytecountoffset = 13;  // bytes used in the last record
    static constexpr size_t extenthighoffset = 14; // extent number, high part (times 32)
    static constexpr size_t recordsoffset = 15;    // 128-byte records in this entry
    static constexpr size_t allocationoffset = 16; // 16 block numbers of 8 bits or 8 of 16 bits
    static constexpr size_t size = 32;
    static constexpr size_t namesize = 11;
    static constexpr size_t allocationsize = size - allocationoffset;

    uint8_t user = 0;
    std::string name;
    uint8_t extent = 0;
    uint8_t bytecount = 0;
    uint8_t extenthigh = 0;
    uint8_t records = 0;
    std::string allocation;

    int32_t extentnumber() const { return extent + 32 * extenthigh; }
    // The block numbers of the allocation bytes, zeros included.
    std::vector<int32_t> blocknumbers(bool eightbit) const;

    bool read(TByteReader& reader);
    // false when a field does not fit (a name over 11 bytes, an extent
    // number over 5 bits, an allocation of another length).
    bool write(TByteWriter& writer) const;
};

class TDSKSector {
public:
    explicit TDSKSector(TDSKTrack* owner) : track(owner) {}

    TDSKTrack* track;
    std::string data;
    int32_t storedlength = 0;  // the length the file gave; where the next sector starts
    bool changed = false;
    uint8_t index = 0;
    uint8_t idtrack = 0, idside = 0, idsector = 0, idsize = 0;  // C, H, R, N
    uint8_t status1 = 0, status2 = 0;                           // ST1, ST2

    int32_t size() const { return static_cast<int32_t>(data.size()); }
    std::string getdata() const { return data; }
    void setdatastring(const std::string& bytes);
    // New bytes get the track's filler; sizes are capped at maxdsksectorsize.
    void setsize(int32_t newsize);
    void setdata(const void* buffer, int32_t count);
    int32_t getdatabuf(void* buffer, int32_t count) const;
    void setbyte(int32_t i, uint8_t value);
    uint8_t getbyte(int32_t i) const;
    // -2 empty, -1 mixed, else the one value every byte has.
    int32_t getfillbyte() const;
    void clearstatus();
    void fill(uint8_t value);
};

class TDSKTrack {
public:
    explicit TDSKTrack(TDSKSide* owner) : side(owner) {}

    TDSKSide* side;
    uint8_t tracknumber = 0;
    uint8_t sidenumber = 0;
    uint16_t logicaltrack = 0;
    uint8_t gap = 0;
    // Track-Info bytes 0x12 and 0x13, which newer tools fill with the data
    // rate and recording mode; kept so that a saved image loses nothing.
    uint8_t datarate = 0;
    uint8_t recordingmode = 0;
    uint16_t sectorsize = 0;
    uint8_t filler = 0xE5;
    std::vector<std::unique_ptr<TDSKSector>> sectors;  // physical order

    int32_t getsectorcount() const { return static_cast<int32_t>(sectors.size()); }
    void setsectorcount(uint8_t count);
    TDSKSector* getsector(int32_t i) const;
    int32_t gettotalsize() const;
    int32_t getmaxsectorsize() const;
    // The R bytes in physical order; ids is empty unless they are distinct and
    // run contiguously from lowest to highest. -1 for both without sectors.
    void getsectororder(int32_t& lowest, int32_t& highest, std::string& ids) const;
    void formattrack(const TDSKFormatPreset& preset);
};

class TDSKSide {
public:
    TDSKSide(TDSKDisk* owner, uint8_t number) : disk(owner), sidenumber(number) {}

    TDSKDisk* disk;
    uint8_t sidenumber;
    std::vector<std::unique_ptr<TDSKTrack>> tracks;

    int32_t gettrackcount() const { return static_cast<int32_t>(tracks.size()); }
    void settrackcount(uint8_t count);
    TDSKTrack* gettrack(int32_t i) const;
};

class TDSKDiskParameters {
public:
    explicit TDSKDiskParameters(TDSKDisk* owner) : disk(owner) {}

    TDSKDisk* disk;
    uint8_t formattype = 5;
    uint8_t sidedness = 0;
    bool doubletrack = false;
    uint8_t tracks = 0;
    uint8_t sectorspertrack = 0;
    uint8_t sectorsizecode = 0;
    uint16_t sectorsize = 0;
    uint8_t reservedtracks = 0;
    int32_t blocksize = 0;
    uint8_t directoryblocks = 0;
    uint8_t gaprw = 0;
    uint8_t gapformat = 0;
    uint8_t fiddlebyte = 0;

    uint8_t readdiskparameters();
    bool writediskparameters();
    void readdirectory();
    int32_t getreservedsize() const;
    int32_t getdirectorysize() const { return directoryblocks * blocksize; }
    int32_t getmaxentries() const { return getdirectorysize() / 32; }
    // Block numbers are single bytes while the data area has at most 256 blocks.
    bool eightbitblocks() const;

    void setblocksize(int32_t value) { blocksize = value; }
    void setfiddlebyte(uint8_t value) { fiddlebyte = value; }
    void setdirectoryblocks(uint8_t value) { directoryblocks = value; }
    void setformattype(uint8_t value) { formattype = value; }
    void setgapformat(uint8_t value) { gapformat = value; }
    void setgaprw(uint8_t value) { gaprw = value; }
    void setreservedtracks(uint8_t value) { reservedtracks = value; }
    void setsectorspertrack(uint8_t value) { sectorspertrack = value; }
    void setsectorsizecode(uint8_t value) { sectorsizecode = value; }
    void setsectorsize(uint16_t value) { sectorsize = value; }
    void setsidedness(uint8_t value) { sidedness = value; }
    void setdoubletrack(bool value) { doubletrack = value; }
    void settracks(uint8_t value) { tracks = value; }
};

class TDSKDisk {
public:
    explicit TDSKDisk(TDSKImage* owner);

    TDSKImage* image;
    std::unique_ptr<TDSKDiskParameters> diskparameters;
    std::vector<std::unique_ptr<TDSKSide>> sides;

    int32_t getsidecount() const { return static_cast<int32_t>(sides.size()); }
    void setsidecount(uint8_t count);
    TDSKSide* getside(int32_t i) const;
    // Logical track n: side n mod sides, track n div sides; none when absent.
    TDSKTrack* gettrack(int32_t logical) const;
    bool isformatted() const;
    void formatdisk(const TDSKFormatPreset& preset);
};

class TDSKFile : public Tcommondiskfile {
public:
    // name: 11 bytes (8 name, 3 extension) whose bit 7 of bytes 8..10 carry the
    // read-only, system and archive flags. Trailing zero blocks are dropped.
    TDSKFile(const std::string& name, std::string body, Tdiskfilestatus status, std::vector<int32_t> blocks);
    static std::unique_ptr<TDSKFile> createwithattributes(const std::string& name, std::string body, Tdiskfilestatus status,
                                                          std::vector<int32_t> blocks, bool readonly, bool system,
                                                          bool archive);

    std::string cpmname;  // 11 bytes without attribute bits
    // The user area 0..15: part of the file's identity, so files of one name
    // in different user areas are different files.
    uint8_t user = 0;
    bool readonly = false;
    bool system = false;
    bool archive = false;

    // The file's 32-byte directory entries for blocks of blocksize bytes. An
    // entry that maps more than 16 KiB carries the extra logical extents in
    // its extent number (the extent mask), so no data is lost. A block number
    // that does not fit its field, or a user area above 15: dr_internalerror
    // and nothing produced.
    Tdiskresult getdirectoryentries(int32_t blocksize, bool eightbit, std::string& entries) const;
    int32_t getdirectoryentrycount(bool eightbit) const;
};

class TDSKFormatPreset {
public:
    // Format types 1..3 give their presets, any other type preset 0.
    explicit TDSKFormatPreset(uint8_t formattype);

    uint8_t formattype = 0;
    uint8_t sidemode = 0;  // 0 single, 1 alternate, 2 successive, 3 reversed
    uint8_t tracks = 40;
    uint8_t sectorspertrack = 9;
    uint16_t sectorsize = 512;
    uint8_t sectorsizecode = 2;
    uint8_t firstsectorid = 1;
    int32_t interleave = 1;
    uint8_t reservedtracks = 1;
    int32_t blocksize = 1024;
    uint8_t directoryblocks = 2;
    uint8_t filler = 0xE5;
    uint8_t gaprw = 42;
    uint8_t gapformat = 82;
    int32_t trackskew = 0;
    int32_t sideskew = 0;
    std::vector<uint8_t> sectorids;

    int32_t getsides() const { return sidemode != 0 ? 2 : 1; }
    uint8_t getsectorid(int32_t side, int32_t logicaltrack, int32_t position) const;
    // Lays the IDs out from firstsectorid with the interleave step.
    void buildsectorids();
};

// The creator the program names in the Disk-Info block of a DSK it makes.
constexpr std::string_view owndskcreator = "Vorrekhaus";

class TDSKImage : public Tcommondiskimage {
public:
    explicit TDSKImage(std::string creatortext);
    // A new disk of format 0..3 (the +3 and CPC presets), formatted, with
    // its +3DOS disk parameters and the program's own creator; kind 0
    // standard, any other extended.
    static std::unique_ptr<TDSKImage> createempty(int format, int kind);
    // A DSK file as the program reads one, wherever its bytes come from (a
    // file, a meta file's record, the block clipboard): the container, its
    // disk parameters and, on a +3 or CPC disk, its directory. format is the
    // disk's format (0..3), 5 for a disk of no format the program knows
    // (nothing of it read as files). None, and the container's code, when the
    // bytes are no DSK or a damaged one.
    static std::unique_ptr<TDSKImage> readdskfile(TMemoryStream& stream, Tdiskresult& result, uint8_t& format);

    std::string creator;
    std::unique_ptr<TDSKDisk> disk;
    int64_t filesize = 0;
    bool corrupt = false;
    uint8_t kind = 0;  // 0 standard, 1 extended, 2 invalid

    Tdiskresult loadfromstream(TMemoryStream& stream) override;
    Tdiskresult readimage(TMemoryStream& stream);
    // kind 2 keeps the image's own kind. The option flag changes nothing.
    Tdiskresult savetostream(TMemoryStream& stream, bool option, uint8_t newkind);
    Tdiskresult writeimage(TMemoryStream& stream);

    TDSKDiskParameters& diskparameters() { return *disk->diskparameters; }

    // Tcommondiskdirectory
    void readdirectory() override { disk->diskparameters->readdirectory(); }
    int32_t getmaxentries() override { return disk->diskparameters->getmaxentries(); }
    int32_t getdirectoryblocks(int32_t& a, int32_t& b) override { return disk->diskparameters->directoryblocks; }
    void getdirectorysections(Tdisksections& sections) override;
    int32_t getdirectorysize(int32_t& pieces, int32_t& piecesize) override;
    void getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data) override;
    void getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                      bool& valid) override;
    int32_t getentrysize() override { return 32; }

    // Tcommondiskimage
    int32_t getsides() override { return disk->getsidecount(); }
    int32_t gettracks() override;
    int32_t getsectors() override;
    int32_t getsectorsize() override { return disk->diskparameters->sectorsize; }
    int32_t getblocksize() override { return disk->diskparameters->blocksize; }
    int32_t getmaxblocks() override;
    // The bytes every sector holds, summed: what getimagedata gives.
    int32_t getimagesize() override;
    int32_t getreservedtracks() override { return disk->diskparameters->reservedtracks; }
    int32_t getreservedsize(uint8_t kind) override;
    void getreservedsections(Tdisksections& sections) override;
    void getimagedata(std::string& data) override;
    void setimagedata(const std::string& data) override;
    int32_t usesblocks() override { return 1; }
    int32_t getfirstfileblock() override { return disk->diskparameters->directoryblocks; }
    bool readblock(int32_t block, std::string& data) override;
    int32_t getblockoffset(int32_t block) override;

    // readblock over logical bytes already taken with getimagedata.
    bool readblockfrom(const std::string& logical, int32_t block, std::string& data);

private:
    bool logicalorder(std::vector<TDSKTrack*>& tracks) const;
};

// CP/M names: 11 bytes (8 name + 3 extension); dotted names 12 bytes.
void getcpmattributes(std::string& name, bool& readonly, bool& system, bool& archive);
void setcpmattributes(std::string& name, bool readonly, bool system, bool archive);
void stripcpmattributes(std::string& name);
std::string cpmnametodotted(const std::string& name);
std::string dottedtocpmname(const std::string& dotted);
std::string cpmnametotext(const std::string& name);
std::string dottedtotext(const std::string& dotted);
std::string filenametocpmname(const std::string& filename);
std::string filenametodotted(const std::string& filename);
