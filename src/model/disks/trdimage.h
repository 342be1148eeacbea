// The TR-DOS disk image (a TRD file: the disk's 256-byte sectors in logical
// order). It decodes the 128-entry catalogue of track 0 into TTRDFile objects,
// applies the rules for TR-DOS file bodies (the 0x80 0xAA autostart trailer of
// BASIC programs and data arrays) and joins the sequential "#" files that
// TR-DOS splits over several catalogue entries of at most 4096 bytes each.
#pragma once

#include "model/disks/commondisk.h"

#include <array>

// Disk types 0..4 (0 unknown) and their names.
extern const std::array<const char*, 5> trddisktypenames;

class TTRDFile : public Tcommondiskfile {
public:
    // record: catalogue bytes 0..12 (name, type, start, length) and two bytes
    // holding the autostart word, or in a joined "#" file the high 16 bits of
    // its 32-bit length. Trailing zero blocks are kept.
    TTRDFile(std::string record, std::string body, uint8_t status, std::vector<int32_t> blocks);

    std::string entryrecord;  // always 15 bytes

    // Appends the other file's body and blocks and records the new 32-bit length.
    bool appendfile(const TTRDFile& other);
    // The bytes a writer stores: the body, the autostart trailer of "B" and
    // "D" files unless raw, at least one byte, padded to whole sectors on request.
    void getdiskbody(bool pad, bool raw, std::string& body) const;
    // The catalogue entries (16 bytes each) of the file. A file that would need
    // 256 or more sectors in one entry cannot be catalogued: dr_badfilelength,
    // and nothing is produced.
    uint8_t getdirectoryentries(std::string& entries) const;
    int32_t getdirectoryentrycount() const;

    char filetype() const { return entryrecord[8]; }
    // Bytes 11..12 plus, for a joined "#" file, bytes 13..14 as the high word.
    uint32_t joinedlength() const;
    bool ismultipart() const;
};

class TTRDimage : public Tcommondiskimage {
public:
    TTRDimage();

    std::string imagedata;
    std::array<uint8_t, 256> systemsector{};

    uint8_t loadfromstream(TMemoryStream& stream) override;
    uint8_t savetostream(TMemoryStream& stream);

    static uint8_t trddisktypebyte(int32_t disktype);
    int32_t getdisktype() const;
    void setdisktype(int32_t disktype);

    bool readsector(int32_t sector, std::string& data) { return readblock(sector, data); }
    void joinmultipartfiles();
    // Checks and cuts a body read from the disk against its length; sets
    // record bytes 13..14 from an autostart trailer. Also used for SCL files.
    static void checktrdfilebody(std::string& record, std::string& body, int32_t length, uint8_t& status,
                                 bool autostart);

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
