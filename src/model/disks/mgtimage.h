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
class TMGTimage;
class TMGTdirectory;

extern const std::array<const char*, 3> mgtformatnames;
extern const std::array<const char*, 32> mgtfiletypenames;

// The file type of a name of mgtfiletypenames, compared without regard to case.
bool findmgtfiletype(std::string_view name, uint8_t& type);
// Takes the last name off a path: answers the part before the last "/" and
// leaves the part after it in path; without "/" answers empty.
std::string splitdirectorypath(std::string& path);
// Checks a body read from a chain against its directory entry (256 bytes)
// and cuts it to the file's length; too long marks a file to be given up.
void checkmgtfilebody(const std::string& record, std::string& body, const std::string& entry, bool& toolong,
                      uint8_t& status);

// Subdirectories deeper than this are not read.
constexpr int32_t maxmgtdepth = 8;

class TMGTFile : public Tcommondiskfile {
public:
    // record: name (10), type, protected, hidden, entry bytes 210..255 (59 bytes).
    TMGTFile(std::string path, std::vector<int32_t> blocks, uint8_t status, std::string body, std::string record);

    std::string mgtrecord;
    std::string path;

    uint8_t filetype() const { return static_cast<uint8_t>(mgtrecord[10]); }
    virtual void getdirectoryentry(TMGTimage& image, std::string& entry);
    int32_t getdirectoryentrycount() const { return 1; }
    std::string getfullname() const;
};

class TMGTsubdirectory : public TMGTFile {
public:
    TMGTsubdirectory(std::string path, std::vector<int32_t> blocks, uint8_t status, std::string body,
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

    std::string imagedata;
    uint8_t layout;  // 1 MGT, 2 IMG

    uint8_t loadfromstream(TMemoryStream& stream) override;
    uint8_t savetostream(TMemoryStream& stream);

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
