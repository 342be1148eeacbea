// The M.G.T. disk image of the +D and DISCiPLE interfaces: 2 sides x 80
// tracks x 10 sectors of 512 bytes, laid out either as MGT (the sides of each
// track alternate) or as IMG (all of side 0, then side 1). The 80-entry
// directory of tracks 0..3 of side 0 is decoded into TMGTFile objects by
// following each file's chain of sectors (510 data bytes and a two-byte link
// per sector), bodies are checked by file type, UNIDOS subdirectories carry a
// directory of their own, and directory entries with their sector maps are
// built back for a writer. Chains and subdirectories come from files anyone
// can make: loops end at a visited sector, subdirectories are read once each
// and only to a limited depth, and all chain steps of one image are budgeted.
#pragma once

#include "model/disks/commondisk.h"

#include <array>
#include <set>

class TBinaryArray;
class TByteReader;
class TByteWriter;
class TMGTimage;
class TMGTdirectory;

// A directory entry (256 bytes) with its fields at their offsets.
struct Tmgtentry {
    static constexpr size_t statusoffset = 0;        // bits 0-4 type, bit 6 protected, bit 7 hidden
    static constexpr size_t nameoffset = 1;          // 10 bytes, blank-padded
    static constexpr size_t sectorsoffset = 11;      // sectors used, high byte first
    static constexpr size_t firsttrackoffset = 13;   // track byte of the first sector (side in bit 7)
    static constexpr size_t firstsectoroffset = 14;  // first sector 1..10
    static constexpr size_t mapoffset = 15;          // 195 bytes: bit n set for logical sector 40 + n
    static constexpr size_t typedataoffset = 210;    // 46 type-specific bytes
    static constexpr size_t size = 256;
    static constexpr size_t namesize = 10;
    static constexpr size_t mapsize = 195;
    static constexpr size_t typedatasize = size - typedataoffset;
    // Fields inside the type-specific bytes (entry offsets).
    static constexpr size_t lengthhighoffset = 210;   // opentype files: the length's 64K part
    static constexpr size_t headeroffset = 211;       // Spectrum files: the 9-byte file header
    static constexpr size_t headersize = 9;
    static constexpr size_t headerlengthoffset = 212; // its length word
    static constexpr size_t unitsoffset = 213;        // UNIDOS subdirectory: size in 256-byte units
    static constexpr size_t sampagesoffset = 239;     // SAM files: 16K pages, then a 16-bit remainder
    static constexpr size_t samlengthoffset = 240;

    uint8_t status = 0;
    std::string name;
    uint16_t sectors = 0;
    uint8_t firsttrack = 0;
    uint8_t firstsector = 0;
    std::string map;
    std::string typedata;

    uint8_t type() const { return status & 0x1F; }
    // The sectors its chain runs over: whole 512-byte sectors of a UNIDOS
    // subdirectory's units, else the sector count.
    int64_t chainlength() const;
    std::string_view header() const;
    uint32_t lengthhigh() const;
    uint32_t headerlength() const;
    uint32_t units() const;
    uint32_t samlength() const;

    // false, and the reader not moved, when fewer than 256 bytes are left.
    bool read(TByteReader& reader);
    // false when a field does not fit (a name over 10 bytes, a map or type
    // data of another length).
    bool write(TByteWriter& writer) const;

private:
    uint32_t typebyte(size_t offset) const;
};

// The file types of the status byte's bits 0-4 (mgtfiletypenames gives
// them all; these are the ones the program handles).
enum Tmgtfiletype : uint8_t {
    mft_erased = 0,
    mft_basic = 1,
    mft_numarray = 2,
    mft_stringarray = 3,
    mft_code = 4,
    mft_snapshot48k = 5,
    mft_microdrive = 6,
    mft_screen = 7,
    mft_special = 8,
    mft_snapshot128k = 9,
    mft_opentype = 10,
    mft_execute = 11,
    mft_subdirectory = 12,
    mft_create = 13,
    mft_sambasic = 16,  // SAM files: 16..20
    mft_samscreen = 20,
};

// The record every M.G.T. file carries (the data of its header record, 59
// bytes): the name, the file type, the protected and hidden flags, then
// entry bytes 210..255 (Tmgtentry's type-specific bytes) unchanged.
struct Tmgtheaderrecord {
    static constexpr size_t nameoffset = 0;
    static constexpr size_t namesize = Tmgtentry::namesize;
    static constexpr size_t filetypeoffset = 10;
    static constexpr size_t protectedoffset = 11;
    static constexpr size_t hiddenoffset = 12;
    static constexpr size_t typedataoffset = 13;
    static constexpr size_t size = typedataoffset + Tmgtentry::typedatasize;
    // Record offset = entry offset - 197.
    static constexpr size_t entryshift = Tmgtentry::typedataoffset - typedataoffset;
    static constexpr size_t lengthhighoffset =
        Tmgtentry::lengthhighoffset - entryshift;  // OPENTYPE: length in 64K units
    // The 9-byte file header of Spectrum files: type, length, start, parameter, autostart.
    static constexpr size_t headeroffset = Tmgtentry::headeroffset - entryshift;
    static constexpr size_t headersize = Tmgtentry::headersize;
    static constexpr size_t typeoffset = headeroffset;
    static constexpr size_t lengthoffset = Tmgtentry::headerlengthoffset - entryshift;
    static constexpr size_t startoffset = lengthoffset + 2;
    static constexpr size_t paramoffset = startoffset + 2;  // program length, or an array's name byte
    static constexpr size_t autostartoffset = paramoffset + 2;
    static constexpr size_t unitsoffset = Tmgtentry::unitsoffset - entryshift;  // a subdirectory's capacity
    // Snapshots: the registers the interface saved, IY IX DE' BC' HL' AF' DE
    // BC HL (words, F before A), a zero byte, I and SP.
    static constexpr size_t registersoffset = headeroffset + headersize;
    static constexpr size_t iyoffset = registersoffset;
    static constexpr size_t ixoffset = iyoffset + 2;
    static constexpr size_t de_offset = ixoffset + 2;
    static constexpr size_t bc_offset = de_offset + 2;
    static constexpr size_t hl_offset = bc_offset + 2;
    static constexpr size_t f_offset = hl_offset + 2;
    static constexpr size_t a_offset = f_offset + 1;
    static constexpr size_t deoffset = a_offset + 1;
    static constexpr size_t bcoffset = deoffset + 2;
    static constexpr size_t hloffset = bcoffset + 2;
    static constexpr size_t ioffset = hloffset + 3;
    static constexpr size_t spoffset = ioffset + 1;
    // SAM files: whole 16K pages, then the length modulo 16384.
    static constexpr size_t sampagesoffset = Tmgtentry::sampagesoffset - entryshift;
    static constexpr size_t samlengthoffset = Tmgtentry::samlengthoffset - entryshift;
};
static_assert(Tmgtheaderrecord::size == 59 && Tmgtheaderrecord::spoffset == 43 &&
              Tmgtheaderrecord::sampagesoffset == Tmgtheaderrecord::ioffset);

extern const std::array<const char*, 3> mgtformatnames;
extern const std::array<const char*, 32> mgtfiletypenames;

// The file type of a name of mgtfiletypenames, compared without regard to case.
bool findmgtfiletype(std::string_view name, uint8_t& type);
// Takes the last name off a path: answers the part before the last "/" and
// leaves the part after it in path; without "/" answers empty.
std::string splitdirectorypath(std::string& path);
// Checks a body read from a chain against its directory entry and cuts it to
// the file's length; too long marks a file to be given up.
void checkmgtfilebody(const std::string& record, std::string& body, const Tmgtentry& entry, bool& toolong,
                      Tdiskfilestatus& status);
// The 59-byte record of an entry (see TMGTFile).
std::string recordofentry(const Tmgtentry& entry);

// Subdirectories deeper than this are not read.
constexpr int32_t maxmgtdepth = 8;

class TMGTFile : public Tcommondiskfile {
public:
    TMGTFile(std::string path, std::vector<int32_t> blocks, Tdiskfilestatus status, std::string body, std::string record);

    std::string mgtrecord;  // a Tmgtheaderrecord
    std::string path;

    uint8_t filetype() const { return static_cast<uint8_t>(mgtrecord[Tmgtheaderrecord::filetypeoffset]); }
    // The entry a writer stores; false (and no entry) when a value does not
    // fit its field, such as more sectors than the count can hold.
    virtual bool getdirectoryentry(TMGTimage& image, std::string& entry);
    int32_t getdirectoryentrycount() const { return 1; }
    std::string getfullname() const;
};

class TMGTsubdirectory : public TMGTFile {
public:
    TMGTsubdirectory(std::string path, std::vector<int32_t> blocks, Tdiskfilestatus status, std::string body,
                     std::string record, TMGTimage* image);
    ~TMGTsubdirectory() override;

    std::unique_ptr<TMGTdirectory> directory;
    int32_t depth = 1;  // 1 for a subdirectory of the root
};

class TMGTdirectory : public Tcommondiskdirectory {
public:
    TMGTdirectory(TMGTsubdirectory* owner_, TMGTimage* image_) : owner(owner_), image(image_) {}

    TMGTsubdirectory* owner;
    TMGTimage* image;

    void readdirectory() override;
    int32_t getmaxentries() override;
    int32_t getdirectoryblocks(int32_t& a, int32_t& b) override;
    void getdirectorysections(Tdisksections& sections) override;
    int32_t getdirectorysize(int32_t& pieces, int32_t& piecesize) override;
    void getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data) override;
    void getentryinfo(const std::string&, int32_t, std::string&, int32_t&, bool&) override {}
    int32_t getentrysize() override { return 256; }
};

class TMGTimage : public Tcommondiskimage {
public:
    explicit TMGTimage(uint8_t layout_);
    // A new zero-filled disk in layout 1 (MGT) or 2 (IMG).
    static std::unique_ptr<TMGTimage> createempty(int layout);

    std::string imagedata;
    uint8_t layout;  // 1 MGT, 2 IMG

    Tdiskresult loadfromstream(TMemoryStream& stream) override;
    Tdiskresult savetostream(TMemoryStream& stream);

    uint8_t getlayout() const { return layout; }
    int32_t logicaltoimagesector(int32_t logical) const;
    int32_t imagetologicalsector(int32_t index) const;
    // false for an index outside the disk.
    bool getsectoraddress(int32_t index, uint8_t& trackbyte, uint8_t& sector) const;
    int32_t getsectorindex(int32_t side, int32_t track, int32_t sector) const;
    int32_t findsector(uint8_t trackbyte, uint8_t sector) const;
    bool readsector(int32_t index, std::string& data) { return readblock(index, data); }
    void writesector(int32_t index, const std::string& data);
    bool setdirectorydata(const std::string& data);
    // Sets the bits of the file's sectors (and of everything inside a
    // subdirectory) in a map over logical sectors 40..1599.
    void markusedsectors(const TMGTFile& file, TBinaryArray& map);
    // Reads the root directory and every subdirectory below it, each file
    // carrying the path of the directory it lies in.
    void readalldirectories();

    // Tcommondiskdirectory
    void readdirectory() override;
    int32_t getmaxentries() override { return 80; }
    int32_t getdirectoryblocks(int32_t& a, int32_t& b) override;
    void getdirectorysections(Tdisksections& sections) override;
    int32_t getdirectorysize(int32_t& pieces, int32_t& piecesize) override;
    void getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data) override;
    void getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                      bool& valid) override;
    int32_t getentrysize() override { return 256; }
    int32_t getusedsize(int32_t unit) override;

    // Tcommondiskimage
    int32_t getsides() override { return 2; }
    int32_t gettracks() override { return 80; }
    int32_t getsectors() override { return 10; }
    int32_t getsectorsize() override { return 512; }
    int32_t getblocksize() override { return getsectorsize(); }
    int32_t getmaxblocks() override { return 1600; }
    int32_t getimagesize() override { return static_cast<int32_t>(imagedata.size()); }
    int32_t getreservedtracks() override { return 4; }
    int32_t getreservedsize(uint8_t kind) override;
    void getreservedsections(Tdisksections& sections) override { getdirectorysections(sections); }
    void getimagedata(std::string& data) override { data = imagedata; }
    void setimagedata(const std::string& data) override { imagedata = data; }
    int32_t usesblocks() override { return 0; }
    int32_t getfirstfileblock() override { return 0; }
    bool readblock(int32_t block, std::string& data) override;
    int32_t getblockoffset(int32_t block) override { return blockoffset(0, block, 512); }

    // What the reading of one image may spend, so that forged chains and
    // subdirectories cannot multiply the work.
    std::set<int32_t> readsubdirectories;  // first sectors of the subdirectories read
    int64_t chainbudget = 0;
};

// Reads one directory's entries into files with the given path.
void readmgtdirectory(const std::string& path, TMGTimage& image, Tcommondiskdirectory& directory, int32_t depth);
