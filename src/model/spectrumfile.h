// The document of the whole program: one Spectrum file (tape, snapshot, disk
// image, picture, BASIC program...) held as an ordered list of typed block
// records. Format readers fill it through the add operations, writers read it
// back through the accessors, the file window shows it, and a record's text
// is also the block descriptor exchanged with sibling programs.
//
// A record is ten text fields joined by NUL: type, number, name, info,
// length, address, skip, expand, CRC-32 (eight hex digits) and pause. Records
// that share a number form one block group (a tape block with its additions,
// a file of a disk image). Each record may own a data buffer; the buffer
// carries its own size and every read of it is clamped to that size, whatever
// the length field says.
#pragma once

#include "model/blocktypes.h"
#include "model/blockselection.h"
#include "model/iconscaling.h"
#include "model/machinestate.h"
#include "model/spectrumblockimages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <initializer_list>
#include <optional>
#include <span>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

class TMemoryStream;
class TProgress;
class Tcommondiskimage;

// A record's data buffer, or none (information records).
using Tblockdata = std::optional<std::string>;

// A register set as snapshots carry it; -1 is a register the file does not
// give (IM, IFF1, IFF2 and the port value may be absent).
struct Tsnapshotregisters {
    int32_t a = -1, f = -1, a_ = -1, f_ = -1;
    int32_t bc = -1, de = -1, hl = -1, bc_ = -1, de_ = -1, hl_ = -1;
    int32_t ix = -1, iy = -1, sp = -1, pc = -1;
    int32_t i = -1, r = -1;
    int32_t im = -1, iff1 = -1, iff2 = -1;
    int32_t port7ffd = -1;  // read back only
};

// A disk's geometry and file-system layout as its description records hold it.
struct Tdiskdescription {
    int32_t sides = 0, tracks = 0, sectors = 0, sectorsize = 0;
    int32_t blocksize = 0, maxblocks = 0;
    int32_t reservedsize = 0, reservedtracks = 0;
    int32_t fatsize = 0, maxfatentries = 0;
};

// Field numbers of a record text.
enum Tblockrecordfield : int {
    brf_type = 1,
    brf_number = 2,
    brf_name = 3,
    brf_info = 4,
    brf_length = 5,
    brf_address = 6,
    brf_skip = 7,
    brf_expand = 8,
    brf_crc = 9,
    brf_pause = 10,
};
constexpr int blockrecordfieldcount = 10;
constexpr char blockrecordseparator = '\0';

// The view that lists a document's records. The document tells it when a
// batch of changes begins and ends, how many records there are and when to
// redraw; what it shows for a record it asks the document.
class TSpectrumFileView {
public:
    virtual ~TSpectrumFileView() = default;
    virtual void beginupdate() = 0;
    virtual void endupdate() = 0;
    virtual void setitemcount(int count) = 0;
    virtual void refresh() = 0;
    // The icons to draw the records with.
    virtual void setsmallimages(const TSpectrumBlockImages* images) {}
};

// Where a record stands among the files read into its document
// (model/fileplaces.cpp). A file read into a document begins at its first
// record, which holds the file's identity; every record up to the next
// record that begins a file is that file's, wherever edits took it. The
// identity stays with the record that holds it (moved, copied, in a meta
// file), and goes on to the record after it when it is deleted, so that a
// file whose file type record was deleted still begins where it did.
struct Tfileplace {
    // The file this record begins (0: none).
    uint64_t begins = 0;
    // What it begins is a run of records whose files were never told apart
    // (those of a meta file written before files were told): in it the
    // files are found by their records, as then.
    bool untold = false;
    // The file the record was read with (0: none: made, or pasted apart
    // from the file it came from). A record of the file it stands in is
    // its own; one moved or pasted into it belongs to it, but where the
    // file holds a record of that kind of its own, its own counts.
    uint64_t origin = 0;
    // The file it begins began before: files were put into its middle, and
    // it goes on here.
    bool resumes = false;

    // Takes over the start another record held (begins, untold, resumes),
    // or gives up its own.
    void takestart(const Tfileplace& from)
    {
        begins = from.begins;
        untold = from.untold;
        resumes = from.resumes;
    }
    void clearstart() { takestart(Tfileplace{}); }

    bool operator==(const Tfileplace&) const = default;
};

// The records of a document; each entry owns its data buffer.
//
// An entry holds its record's text in itself when it is short, as nearly
// every record's is, and its buffer in the one string a reader hands over:
// a record read makes one allocation, for its bytes, and none for a record
// without them.
//
// Besides the texts the list keeps what the document asks of them over and
// over, so that filling, numbering and showing a list of many records costs
// time in proportion to its length: each entry's block type and number, how
// many entries carry each number (the highest one is the next group's base),
// and the addresses that records without one of their own take from their
// group (worked out once along the list and kept for the part of the list
// before the first change). Every change of a text or a buffer keeps them
// right. With caching off every answer is worked out from the texts again,
// the way the fuzz targets check that both agree.
class TSpectrumBlockList {
public:
    int count() const { return int(entries_.size()); }
    bool validindex(int index) const { return index >= 0 && index < count(); }

    // Empty text and no data for a bad index. The text is the entry's own,
    // valid until the list changes.
    std::string_view record(int index) const;
    // Field n (from 1) of an entry's text, in place; empty for a bad index.
    std::string_view field(int index, int n) const;
    const std::string* data(int index) const;
    void setrecord(int index, std::string_view text);
    void setdata(int index, Tblockdata data);

    // Inserts at the index, or appends when it is outside the list.
    void insert(int index, std::string_view text, Tblockdata data);

    // Where the first separators of an entry's text stand, kept while
    // caching: a field is found without a search. noseparator past the
    // last one; unlocated for a text too long to say.
    static constexpr uint8_t noseparator = 0xFF, unlocated = 0xFE;
    using Tseparators = std::array<uint8_t, blockrecordfieldcount>;
    // The same for a text whose maker knows its block type and number and
    // its separators (what field 1, recordnumber and a search would find),
    // so that none is looked for again. With crclater, while caching, the
    // text's field 9 is left empty for the CRC-32 of the buffer up to the
    // length (field 5), written in when the whole text or that field is
    // first read, or before the buffer changes: a list read from a file
    // works out no CRC that nobody reads. The maker asks it only where the
    // buffer is there, the length above 0 and field 9 empty, with room for
    // the eight digits below unlocated.
    void insert(int index, std::string_view text, Tblockdata data, int type, int number,
                const Tseparators& separators, bool crclater = false);
    void add(std::string_view text, Tblockdata data) { insert(-1, text, std::move(data)); }
    // Inserts copies of source's entries first..last as one run at the
    // index, or appends them when it is outside the list (the entries after
    // it move once, however long the run), copy k with numbers[k] as its
    // block number and a copy of the source's buffer where withdata[k] is
    // set. A text is made from the source's kept separators where it can,
    // so that neither it nor its number is searched for (a paste of many
    // records). With a progress display the copies are counted on it, and a
    // break there leaves the list as it was (false).
    bool insertrenumbered(int index, const TSpectrumBlockList& source, int first, int last,
                          const std::vector<int>& numbers, const std::vector<bool>& withdata,
                          TProgress* progress = nullptr);
    // Releases the entry's buffer and removes it. A link to it goes to the
    // next entry of its block (its number), where there is one: the block is
    // still there.
    void Delete(int index);
    // Removes every entry whose mark is set (marks[i] for entry i), in one
    // pass over the list.
    void removemarked(const std::vector<bool>& marks);
    // Before entries whose mark is set go (while the numbers are as they
    // were): a link to one goes to the next entry of its block that stays,
    // where there is one.
    void passlinks(const std::vector<bool>& marks);
    // Releases every buffer and empties the list.
    void Clear();
    // Room for entries to come, so that a long list is not moved as it grows.
    void reserve(size_t count);

    // The block type of an entry as field 1 reads (0 when it is empty or no
    // number; 0 for a bad index).
    int type(int index) const;
    // The block number of an entry (-1 for a bad index, see recordnumber).
    int number(int index) const;
    // The highest block number of the entries (0 for an empty list).
    int lastnumber() const;
    // How many entries carry the number.
    int countofnumber(int number) const;
    // The address a record whose own address field is empty takes from the
    // records before it in its run of equal numbers: the nearest one with an
    // address, plus the lengths from it up to the record. False when none of
    // them has an address (the record's own field is not looked at).
    bool derivedaddress(int index, int64_t& address) const;

    // On by default; switching it on again rebuilds what is kept.
    void setcaching(bool on);
    bool caching() const { return caching_; }

    // How many times entries were touched: every read, change, insertion and
    // removal of an entry, every entry a search or count passes over and
    // every entry an insertion or removal moves, counts one. The tests bound
    // the work of a pass over a list with it.
    uint64_t visits() const { return visits_; }
    void resetvisits() { visits_ = 0; }

    // Every entry gets an identity of its own when it is made, unique in the
    // program's run; it stays with the entry however the entries around it
    // are inserted, deleted or moved, so a window can keep hold of one record
    // by it (0 for a bad index; no entry has 0).
    uint64_t id(int index) const;
    // The index of the entry with that identity, -1 when none has it.
    int indexofid(uint64_t id) const;
    // Hands an identity to an entry that took another's place (a moved record).
    void setid(int index, uint64_t id);
    // Hands identities to the entries from at on (a moved run); a link to an
    // identity they had goes with it.
    void setids(int at, const std::vector<uint64_t>& ids);

    // A jump, call or selection names the record it leads to by that
    // record's identity (0: by the number its text holds alone), so that it
    // follows the record wherever edits take it; or it holds lostlink, or a
    // distance out of the tape (outsidelink). Copies take their link along;
    // the copier points it at the copy where both were copied. What a link
    // means is TSpectrumFile::gettarget's to say.
    static constexpr uint64_t lostlink = UINT64_MAX;
    // The high 32 bits of an outside link; the low 32 hold the distance.
    // Identities count up from 1 and never reach it.
    static constexpr uint64_t outsidelink = uint64_t(0x80000000) << 32;
    static constexpr bool isoutsidelink(uint64_t link) { return (link >> 32) == (outsidelink >> 32); }
    uint64_t link(int index) const;
    void setlink(int index, uint64_t id);
    // How many entries hold a link.
    int linkcount() const { return linkcount_; }
    // How many entries are of a type that names a block (a list without one
    // has no target to link, write or copy).
    int targetcount() const { return targetcount_; }
    // Points every link in the map's keys at the mapped identity.
    void relink(const std::unordered_map<uint64_t, uint64_t>& ids);
    // Counts every change that may move a record's number or identity: an
    // entry's number changed, one inserted before others or removed.
    uint64_t layoutchanges() const { return layoutchanges_; }

    // How many bytes a text may have to stay in its entry.
    static constexpr size_t inlinetextsize = 64;

    // Each entry's place among the files (model/fileplaces.cpp); copies
    // take it along. An entry removed that begins a file hands that on to
    // the entry after it, unless that one begins a file itself, or the
    // list holds the starts where they are (a move puts them back itself).
    const Tfileplace& place(int index) const;
    void setplace(int index, const Tfileplace& place);
    void holdfilestarts(bool hold) { holdstarts_ = hold; }
    // A new identity for a file, unique in the program's run.
    static uint64_t newfileidentity();

private:
    // A record's text: in the object itself up to inlinetextsize bytes,
    // beyond that in a buffer it owns.
    class Ttext {
    public:
        Ttext() = default;
        explicit Ttext(std::string_view text) { assign(text); }
        Ttext(const Ttext& other) { assign(other.view()); }
        Ttext(Ttext&& other) noexcept;
        Ttext& operator=(const Ttext& other);
        Ttext& operator=(Ttext&& other) noexcept;
        ~Ttext() { release(); }
        std::string_view view() const;
        void assign(std::string_view text);

    private:
        bool outside() const { return size_ > inlinetextsize; }
        char* outsidebytes() const;
        void release();
        // The bytes, or (outside) where they are.
        char store_[inlinetextsize];
        uint32_t size_ = 0;
    };
    // How many copies insertrenumbered makes between looks at its display.
    static constexpr size_t progressstep = 1024;
    struct Tentry {
        std::string data;
        uint64_t id = 0;
        uint64_t link = 0;
        Tfileplace place;
        int number = -1;
        int type = 0;
        // The text and its separators change on a read only to take in the
        // CRC-32 left for later.
        mutable Ttext text;
        bool hasdata = false;
        mutable bool crcpending = false;
        mutable Tseparators separators;
    };
    // Writes an entry's CRC-32 left for later into its text.
    static void fillcrc(const Tentry& entry);
    static Tseparators locatefields(std::string_view text);
    // The entry's type and number read from its text (as type() and
    // number() without caching) and, while caching, its separators.
    void describe(Tentry& entry) const;
    static void setbuffer(Tentry& entry, Tblockdata data);
    // The length field of an entry as the document reads it (bounded by its
    // buffer, never below 0).
    static int64_t entrylength(const Tentry& entry);
    void countnumber(int number, int delta);
    // Forgets the addresses kept from the entry at index on.
    void changedfrom(int index) const;
    // Where the record after this entry starts when it takes its address
    // through it; false when no address reaches that far.
    bool reachafter(int index, int64_t& address) const;

    std::vector<Tentry> entries_;
    bool caching_ = true;
    // Entries per block number, while caching. A list numbers its groups
    // one after the other from 0 or 1: those counts stand in a vector by
    // number (whose last count is never 0), any others in a map.
    std::vector<int> densenumbers_;
    std::map<int, int> numbers_;
    // reach_[i] is where the record after entry i starts when it derives its
    // address through entry i (noreach: it does not); valid below reachvalid_.
    static constexpr int64_t noreach = INT64_MIN;
    mutable std::vector<int64_t> reach_;
    mutable size_t reachvalid_ = 0;
    mutable uint64_t visits_ = 0;
    int linkcount_ = 0;
    int targetcount_ = 0;
    uint64_t layoutchanges_ = 0;
    bool holdstarts_ = false;
    // Hands the start of a removed entry on to the entry at index (the one
    // after it once it is gone).
    void passfilestart(const Tfileplace& removed, size_t index);
};

// The block number of a record text (field 2), -1 when empty or not a number.
int recordnumber(std::string_view record);

// What a record that names a block (a TZX jump, call or selection) leads to:
// the block of a record of the document, a block that is no longer there, or
// a place out of the tape it was read from, kept as the distance in blocks it
// had there (a player stops there). Nothing else: no number is ever taken
// for the block that happens to hold it.
enum Ttargetkind : uint8_t {
    tg_none = 0,     // the record names no block
    tg_record = 1,   // the block whose first record is at record
    tg_lost = 2,     // deleted, or left behind when the record was copied
    tg_outside = 3,  // distance blocks from the record's own block, out of the tape
};
struct Ttarget {
    Ttargetkind kind = tg_none;
    int record = -1;
    int32_t distance = 0;
};
// The targets of every record of a list that names a block, worked out in
// one pass (TSpectrumFile::targets).
class Ttargets {
public:
    // tg_none for a record that names no block.
    Ttarget of(int index) const;
    // Each record that names a block, in the list's order.
    const std::vector<std::pair<int, Ttarget>>& all() const { return targets_; }

private:
    friend class TSpectrumFile;
    std::vector<std::pair<int, Ttarget>> targets_;
};

class TSpectrumFile {
public:
    TSpectrumFile();
    ~TSpectrumFile();
    TSpectrumFile(const TSpectrumFile&) = delete;
    TSpectrumFile& operator=(const TSpectrumFile&) = delete;

    // Called with the document after every change made while no update lock is held.
    std::function<void(TSpectrumFile&)> OnModified;

    bool modified() const { return modified_; }
    int updatecount() const { return updatecount_; }
    void setmodified(bool value);
    void beginupdate();
    void endupdate();

    TSpectrumFileView* listview() const { return listview_; }
    // A view must hand itself back with setlistview(nullptr) before it goes away.
    void setlistview(TSpectrumFileView* view);
    const TSpectrumBlockImages& BlkImages() const { return blkimages_; }
    void seticonscaling(Ticonscaling scaling);

    TSpectrumBlockList& blocks() { return blocks_; }
    const TSpectrumBlockList& blocks() const { return blocks_; }

    // The disk image built while the document is written to a disk format.
    Tcommondiskimage* diskimage() const { return diskimage_.get(); }
    void setdiskimage(std::unique_ptr<Tcommondiskimage> image);
    void freediskimage();

    void clear();
    int getblockcount() const { return blocks_.count(); }
    std::string getblockrecord(int index) const;

    // Adding and inserting. params fill the placeholders of the type's
    // template; data passes into the document. A length above the buffer's
    // size is cut to it. Each returns the new record's block number. The
    // values may be given as a list in braces, which a reader does for
    // every record it makes: they stay where the call puts them.
    // knowncrc, when given, is the CRC-32 of the data up to the length as
    // its maker worked it out (from pieces whose CRCs it had): the record
    // takes it instead of a pass over the bytes, while the list keeps its
    // caches (the fuzz targets compare both ways).
    int insertblockrecord(int index, int type, std::span<const Ttemplatevalue> params, int32_t pause,
                          Tblockdata data, int32_t length, bool join, const uint32_t* knowncrc = nullptr);
    int addblock(int type, Tblockdata data, int32_t length, int32_t pause, bool join);
    // The same with the CRC-32 of the data up to the length known.
    int addblockcrc(int type, Tblockdata data, int32_t length, int32_t pause, bool join, uint32_t crc);
    // The CRC-32 of a record's data up to its length, as its text holds it
    // (worked out now where it was left for later); false for a record
    // without data.
    bool getblockcrc(int index, uint32_t& crc) const;
    int addblockparams(int type, const Ttemplatevalues& params, Tblockdata data, int32_t length,
                       int32_t pause, bool join);
    int addblockparams(int type, std::initializer_list<Ttemplatevalue> params, Tblockdata data, int32_t length,
                       int32_t pause, bool join);
    int addinfoblock(int type, const Ttemplatevalues& params, bool join);
    int addinfoblock(int type, std::initializer_list<Ttemplatevalue> params, bool join);
    int addinfoblockpause(int type, const Ttemplatevalues& params, int32_t pause, bool join);
    int addinfoblockpause(int type, std::initializer_list<Ttemplatevalue> params, int32_t pause, bool join);
    int addemptyblock(int type, bool join);
    int insertblock(int index, int type, Tblockdata data, int32_t length, int32_t pause);
    int insertblockparams(int index, int type, const Ttemplatevalues& params, Tblockdata data,
                          int32_t length, int32_t pause);
    int insertblockparams(int index, int type, std::initializer_list<Ttemplatevalue> params, Tblockdata data,
                          int32_t length, int32_t pause);

    // Deleting and replacing.
    void deleteblock(int index);
    void deleteblocksof(const Tblockarray& types);
    // Replaces a record with one that came back from another program: the
    // number stays the old one (written "%4.4d"), the length and CRC are made
    // to match the given buffer. False (and nothing changed) for a bad index,
    // a text that is not ten fields or a type outside 0..287.
    bool replaceblock(int index, std::string_view record, Tblockdata data);
    void setblockdata(int index, int32_t length, Tblockdata data);
    // Attaches a buffer to a record that has none, touching no field.
    void setblockdatapointer(int index, Tblockdata data);
    void updateblockcrc(int index);

    // Reading whole records and their template values (joined by code 1).
    bool getblock(int index, int& type, std::string& params, const std::string*& data,
                  int32_t& length, int32_t& pause, int32_t defaultlength) const;
    bool getblockparams(int index, int& type, std::string& params) const;
    bool getblockpauseparams(int index, int& type, std::string& params, int32_t& pause) const;
    bool getparams(int index, std::string& params) const;
    bool readblocktype(int index, int& type) const;
    int64_t writeblockdata(int index, int& type, std::string& params, int32_t& pause,
                           TMemoryStream& stream) const;
    bool getulapluspalette(int index, std::array<uint8_t, 64>& palette) const;

    // Single fields.
    int getblocktype(int index) const;
    void setblocktype(int index, int type);
    int getblocknumber(int index) const;
    void setblocknumber(int index, int number);
    std::string getblocknumbertext(int index) const;
    // "[0012] Registers": the record as messages name it.
    std::string getblocklabel(int index) const;
    std::string getblockname(int index) const;
    void setblockname(int index, std::string_view name);
    std::string getblockinfo(int index) const;
    void setblockinfo(int index, std::string_view info);
    void resetblockname(int index);
    // The length field, cut to the size of the record's buffer when it has one.
    int32_t getblocklength(int index) const;
    // Field 6; when it is empty and derive is set, worked out from the
    // records before it in the same group.
    int32_t getblockaddress(int index, bool derive) const;
    void setblockaddress(int index, int32_t address);
    int32_t getblockskip(int index) const;
    void setblockskip(int index, int32_t skip);
    int32_t getblockexpand(int index) const;
    void setblockexpand(int index, int32_t expand);
    std::string getpause(int index) const;
    void setpause(int index, std::string_view pause);
    const std::string* getblockdata(int index) const;
    std::string getblockdatastring(int index) const;
    void setgroupaddress(int number, int32_t address);
    // The record's identity in the block list (see TSpectrumBlockList::id).
    uint64_t getrecordid(int index) const { return blocks_.id(index); }
    int findrecordid(uint64_t id) const { return blocks_.indexofid(id); }

    // Numbering primitives.
    int lastblocknumber() const;
    int nextblocknumber() const { return lastblocknumber() + 1; }
    int findblocknumber(int number) const;
    bool getblockgroup(int index, int& first, int& last) const;
    void renumberblocks(int index, int delta);

    // A field read in place (empty for a bad index); valid until the list
    // changes. What a lister of many records reads, copying nothing.
    std::string_view fieldview(int index, int field) const;

    // ---- Records that name a block (blocktargets.cpp): a jump, a call or a
    // selection leads to a block by its number, and follows the record it
    // leads to through every edit (TSpectrumBlockList::link): after every
    // change its text is given that record's number again. What a target
    // means is said here alone (Ttarget); readers, writers and copies ask.
    static bool namesblock(int type);
    // The block number a record's text leads to; false for other records.
    bool gettargetnumber(int index, int64_t& number) const;
    // Writes a number into the record's text, as wide as the type's template
    // writes it ("Jump to block 0009"); its link stays.
    bool settargetnumber(int index, int64_t number);
    // What the record leads to (one record: see targets() for many).
    Ttarget gettarget(int index) const;
    // What every record that names a block leads to, worked out at once.
    Ttargets targets() const;
    // Points the record at the block of the record at index target (at its
    // first record, walking back to it: a caller that knows the first record
    // hands that one), its text taking that record's number.
    void settargetrecord(int index, int target);
    // Marks the record as leading out of the tape it was read from, by the
    // distance in blocks it had there; its text shows its own number plus
    // that distance. A distance no int32_t holds makes it lost.
    void setoutsidetarget(int index, int64_t distance);
    // Marks the record as leading to a block that is not there.
    void setlosttarget(int index);
    // Links each record of first..last that names a block and holds no link
    // to the first record of the block its number names (with within, only
    // a block among first..last); one whose number names none is lost.
    void linktargets(int first, int last, bool within = false);
    // Marks each record of first..last that names a block and holds no link
    // as leading to a block that is not there (a copy whose block stayed
    // behind), so that no number of another document takes it elsewhere.
    void losetargets(int first, int last);
    // Gives every linked record the number of the record it leads to, and
    // every record out of the tape its own number plus its distance; done
    // after every change (setmodified, endupdate).
    void synctargets();
    // The records whose block was deleted (or stayed behind in a copy).
    std::vector<int> losttargets() const;
    // After copies of source's records (at sourceindices, in order) were
    // made at first on: a link among them leads to the copy.
    void relinkcopies(const TSpectrumFile& source, const std::vector<int>& sourceindices, int first);
    // What a writer that plays targets says of lost ones; empty when none.
    std::string losttargetsmessage() const;
    // What records first..last lead to (the number each shows and its
    // link), for the records an edit puts in their places: see
    // keeptargetlinks.
    using Ttargetlinks = std::vector<std::pair<int64_t, uint64_t>>;
    Ttargetlinks gettargetlinks(int first, int last) const;
    // The records from at on that took the places of those, one for one (an
    // edit in the composer), and still show the number the old one showed
    // lead where it led: to the same record, lost, or out of the tape by the
    // same distance. One whose number the user changed leads to the block
    // that number names (as linktargets linked it).
    void keeptargetlinks(int at, const Ttargetlinks& links);

private:
    std::string getfield(int index, int field) const;
    void setfield(int index, int field, std::string_view value);
    void renumber(int index, int delta);
    void syncview();

    bool modified_ = false;
    int updatecount_ = 0;
    // The list's layout the target texts were last made for (synctargets).
    uint64_t syncedlayout_ = 0;
    bool syncingtargets_ = false;
    TSpectrumFileView* listview_ = nullptr;
    // Where a record's text is made before it gets a string of its own size.
    std::string recordtext_;
    TSpectrumBlockImages blkimages_;
    TSpectrumBlockList blocks_;
    std::unique_ptr<Tcommondiskimage> diskimage_;

    // ---- Block groups, load dispatch, block analysis, copies and selection
    // (defined in blockgroups.cpp, loaddispatch.cpp, blockanalysis.cpp and
    // blockselection.cpp).
public:
    // File information records of a reader: FILE TYPE, and with withinfo a
    // FILE INFO record joined to it.
    void addfiletypeinfo(int type, std::string_view crctext, bool withinfo, int64_t size);
    void addfileversioninfo(int type, std::string_view crctext, std::string_view version,
                            int64_t size);
    // Reads a file by the type of its name; the type read, 0 on failure. A
    // file that makes more records than the load limit, and a load the user
    // breaks off through the progress display, read nothing: the records
    // the load made go again and loadstop() tells why. The stream is the
    // reader's: one whose record keeps the rest of the file as it stands (a
    // CSW recording's RLE pulses) takes its bytes, and the stream is empty
    // after. crc is the file's CRC-32 for its file information record (0:
    // none); with workoutcrc and no crc given the load works it out.
    int loadfromstream(TMemoryStream& stream, std::string_view filename, int32_t size, uint32_t crc,
                       TProgress* progress, bool showmessages, bool conversion, bool groupflag,
                       std::vector<std::string>* messages, bool workoutcrc = false);
    // The largest file a load reads: the size it takes has 32 bits.
    static constexpr int64_t maxloadfilesize = INT32_MAX;

    // The most records one load may make. Real files make a few thousand; a
    // damaged or hostile one can make one for every two bytes it holds.
    static constexpr int defaultloadrecordlimit = 250000;
    void setloadrecordlimit(int limit) { loadrecordlimit_ = limit > 0 ? limit : defaultloadrecordlimit; }
    int loadrecordlimit() const { return loadrecordlimit_; }
    // While a load is under way: true once it has made more records than the
    // limit (pending counts records a reader holds aside to add later),
    // unpacked more than its budget allows or the user has asked to break
    // it off. Readers stop at their next block.
    bool loadhalted(int pending = 0) const;

    // What one load may unpack (zlib chunks and streams, packed blocks, coded
    // levels). A file may hold one big packed thing, a long recording or an
    // embedded tape, bounded by its format's own cap; besides its largest
    // one, the bytes a load unpacks may come to the floor and loadunpackratio
    // times the file's size. Real files stay below: a Pentagon 1024 snapshot
    // unpacks to 1 MiB, Z-RLE recordings of real tapes pack 8 (random data)
    // to about 21 times (code), so a tape of them opens however long it is.
    // Packing meant to fill memory does better (zlib 1000 times, the Z80 and
    // Warajevo packings 64 and 98): a file that repeats such records stops
    // after the budget's worth of them.
    static constexpr int64_t defaultloadunpackfloor = int64_t(16) << 20;
    static constexpr int64_t loadunpackratio = 48;
    void setloadunpackfloor(int64_t bytes) { loadunpackfloor_ = bytes > 0 ? bytes : defaultloadunpackfloor; }
    // The budget of the load under way (of one of a file of that size).
    int64_t loadunpackbudget(int64_t filesize) const;
    // The most bytes the next unpack may make within the budget: SIZE_MAX
    // while no load is under way or when it would be the largest.
    size_t loadunpacklimit() const;
    // Counts bytes a reader unpacked, or is about to unpack, against the
    // budget; false once the load is past it (it halts then). A reader
    // whose unpack stopped at loadunpacklimit() counts one byte more.
    bool loadunpacked(size_t bytes);
    // What the load under way, or the last one, counted as unpacked.
    int64_t loadunpackedbytes() const { return loadunpacked_; }
    enum Tloadstop { ls_none, ls_records, ls_userbreak, ls_unpacked };
    // Why the last load read nothing although its reader went on, or why the
    // last explode stopped.
    Tloadstop loadstop() const { return loadstop_; }
    // What the user is told of that stop (the records and unpack limits;
    // nothing for a break the user asked for).
    std::string loadstoptext() const;

    void joinlastblock();
    bool canjoinprevious(int index) const;
    bool cansplitprevious(int index, bool turbopair) const;
    bool isturbodatablock(int& index) const;
    bool getsectionrun(int index, int& first, int& last, bool& addition) const;
    bool issectionrun(int index) const;
    bool joinsections(int index, bool replace, Tblockdata& data, int32_t& length, int32_t& pause);
    bool getjoineddata(int index, std::string& data, int32_t& pause) const;
    bool gettzxgroup(int index, int& start, int& end, std::string& name) const;
    bool grouptometablock(int index);
    void updateheaderlengths(int index, int32_t oldlength);

    int findheaderbefore(int index, int& headerindex, const Tblockarray* additions = nullptr) const;
    bool getprogramheaderlengths(int header, int32_t& program, int32_t& variables) const;
    bool getcodeheaderparams(int header, int32_t& start, int32_t& length) const;
    bool setprogramheaderlengths(int header, int32_t program, int32_t variables);
    bool setcodeheaderparams(int header, int32_t start, int32_t length);
    void setcharmapsize(int index, int32_t xchars, int32_t ychars);
    void togglecharmap(int index);
    // Explodes one record into the records it holds. A meta block's records
    // stay within the record limit (the document holds no more records than
    // one load may make) and halt at the user's break through the progress
    // display, as a reader's do: then nothing changes, false, and loadstop()
    // tells why. recordsread is called once a meta block's records are read,
    // before they go in (the display's last stretch that takes a break).
    bool explodeblock(int index, int& count, TProgress* progress = nullptr,
                      const std::function<void()>& recordsread = nullptr);
    // Explodes the first record of every group (meta blocks only with
    // metablocks) under the same limit and break: a halted explode stops
    // there, its document half exploded, and loadstop() tells why. The index
    // of the last record exploded, -1 when none was.
    int explodeall(bool metablocks, TProgress* progress = nullptr);
    bool splitprogramdata(int index, int header, bool addition, int& count);
    // Area types 9..18 and the eleven areas' from/up-to bounds.
    bool getmemoryareas(int index, int32_t& start, int header, std::array<int32_t, 11>& from,
                        std::array<int32_t, 11>& upto) const;
    bool splitcodedata(int index, int32_t start, int header, bool addition, int& count);
    bool insertsections(int index, const std::vector<int32_t>& lengths, const std::vector<int>& types,
                        const std::string* data, int32_t total, int32_t address,
                        std::string_view pause, bool keepempty, bool norenumber);

    void copyblockto(TSpectrumFile& target, int source, int targetindex) const;
    void copyblock(TSpectrumFile& target, int index, bool clearfirst, bool join) const;
    void appendblocks(const TSpectrumFile& source, int first, int last);
    // Inserts copies of the source's records before the index (after the
    // last record when it is outside the list) and selects them, or only the
    // first when not selectall. With a progress display the copies are
    // counted on it, and a break there leaves the document as it was: false.
    bool insertblocks(const TSpectrumFile& source, int& index, bool selectall, bool togroupstart,
                      bool asaddition, TProgress* progress = nullptr);
    void copyselection(TSpectrumFile& target, bool clearfirst, bool widen);
    void cutselection(TSpectrumFile& target, bool clearfirst, bool selectafter, bool widen);
    // Deletes the selected records (with widen, a turbo pair whole) and
    // numbers the records after a group that went one lower; answers how
    // many went. One pass over the list; with the block list's caching off
    // the records go one by one, the way the fuzz targets compare with.
    int deleteselection(bool selectafter, bool widen);
    bool checkselection(bool widen, bool contiguous);
    bool getselectionrange(bool widen, int& first, int& last);
    void selectlistitem(int index);
    void selectlistrange(int first, int last);
    int moveselectiondown(int& oldfirst, int& newindex, int& moved);
    int moveselectionup(int& oldfirst, int& newindex, int& moved);
    // The selection the file window's view mirrors; kept at the record count.
    TBlockSelection& selection();
    const TBlockSelection& selection() const { return selection_; }

    bool fillitem(int index, Tblocklistitem& item) const;
    Tactionstates getactionstates(int mode, const TSpectrumFile* pastesource) const;
    int countpictureblocks(bool bylength, const Tblockarray& types) const;
    int getpictureblock(int n, bool bylength, const Tblockarray& types) const;
    int findblocktype(int type, bool wholefile) const;
    bool ismltscreen() const;
    bool hasotherblocks(const Tblockarray& types, int extratype) const;
    bool findnextblock(int start, int type, int& index) const;
    bool findnextblockof(int start, const Tblockarray& types, int& index) const;

    // Reads the records that packed bytes (a family meta file) hold into
    // records, emptied first, as a load of them into this document would
    // make them: within the room the record limit leaves here besides the
    // records already here (those of a load under way not counted, nor the
    // leaving ones that go when these come in), under the unpack budget of
    // bytes of that size, halting at the user's break through the progress
    // display. Answers the meta file's code; when a limit or the break
    // stopped the read, loadstop() says which and records holds nothing.
    // The meta block's explode and the block clipboard's paste read so.
    // why, when given, is the meta file's text of a failing code.
    int unpackrecords(std::string bytes, TSpectrumFile& records, int leaving, TProgress* progress,
                      std::string* why = nullptr);

private:
    // Inserts copies of the source's records at the index (appends when out
    // of range); false when a break on the progress display stopped it,
    // with nothing changed.
    bool insertrecords(const TSpectrumFile& source, int& index, bool togroupstart, bool asaddition,
                       TProgress* progress = nullptr);
    // Copies the source's records first..last in as one run at the index,
    // appended when it is outside the list: the records from the index on
    // are numbered once past the run's groups, where inserting record by
    // record numbered all of them again for each group. False, and nothing
    // done, where that could number otherwise than record by record: with
    // the block list's caching off (the way the fuzz targets compare with),
    // at a record inside its group, and with numbers near the highest int.
    // With a progress display the copies are counted on it; a break there
    // leaves the list as it was (ir_stopped).
    enum Tinsertrun { ir_done, ir_notdone, ir_stopped };
    Tinsertrun insertrun(const TSpectrumFile& source, int first, int last, int index, TProgress* progress = nullptr);
    // deleteselection's one pass; -1 (nothing done) for a list whose numbers
    // reach down near the lowest int, where numbering one lower wraps.
    int deleteselectedrecords(int& first);
    bool modifyrule() const;
    TBlockSelection selection_;
    // ---- end of block groups, load dispatch, analysis and selection

    // ---- Machine state, RAM pages and disk descriptions (machinestate.cpp,
    // diskdescription.cpp): what snapshot readers and disk formats add and
    // read back.
public:
    void addregisterblocks(const Tsnapshotregisters& registers, bool join);
    // The registers of the records from first to last (the walk stops at the
    // first record that does not parse); true when A..SP were all found.
    bool getregisters(int first, int last, Tsnapshotregisters& registers) const;
    bool getbordercolour(int& colour) const;
    // 0 48K, 1 128K; the default without a hardware record; false for a
    // hardware record of another machine.
    bool getmachinetype(int defaultmodel, int& model) const;
    bool skipblocksof(int first, int last, const Tblockarray& types, int& next) const;
    bool skipregisterinfo(int first, int last, int variant, int& next) const;

    // RAM pages 0..63, 16384 bytes each. The pages are sought from record
    // first on: a reader passes the record its file begins at, so that a
    // snapshot read after another one in the same document takes, renames
    // and deletes only its own pages.
    void addrampage(int page, std::string data);
    // crc, when given, is the CRC-32 of the page's bytes as the reader
    // worked it out.
    bool readrampage(TMemoryStream& stream, int page, const uint32_t* crc = nullptr);
    bool findrampage(int page, int& index, int first = 0) const;
    void setrampagenumber(int oldpage, int newpage, int first = 0);
    // The memory record's bytes (valid until the list changes), null when a
    // page is missing or short.
    const std::string* make16kmemory(int page, bool deletepages, int first = 0);
    const std::string* make48kmemory(int page4000, int page8000, int pagec000, bool deletepages, int first = 0);
    const std::string* make64kmemory(int page0000, int page4000, int page8000, int pagec000,
                                     bool deletepages, int first = 0);
    void addpagedmemory(const Tpagedbanks& banks, int first = 0);
    // The first run of memory sections from first to last that holds exactly
    // 49152 bytes, joined.
    bool getmemory48k(int first, int last, std::string& memory, int& runfirst, int& runlast) const;

    // Disk descriptions.
    void adddiskgeometry(int32_t sides, int32_t tracks, int32_t sectors, int32_t sectorsize, bool join);
    bool getdiskgeometry(int32_t& sides, int32_t& tracks, int32_t& sectors, int32_t& sectorsize) const;
    void adddskdiskinfo(int kind, int format, const Tdiskdescription& description);
    void addtrddiskinfo(int format, const Tdiskdescription& description);
    void addmgtdiskinfo(int format, const Tdiskdescription& description);
    bool getdskdiskinfo(int& format, Tdiskdescription& description, int& kind) const;
    bool gettrddiskinfo(int& format, Tdiskdescription& description) const;
    bool getmgtdiskinfo(int& format, Tdiskdescription& description) const;
    bool getdiskcreator(std::string& name) const;
    // A new empty image of the format in the disk-image field, for a writer.
    void createdskimage(int format, int kind);
    void createtrdimage(int format);
    void createmgtimage(int layout);

private:
    void adddiskdescription(std::string_view formatname, const Tdiskdescription& description);
    bool getdiskdescription(int kindtable, int& format, Tdiskdescription& description) const;
    const std::string* makememory(const std::vector<int>& pages, int32_t firstaddress, bool deletepages, int first);
    // ---- end of machine state

    // ---- Data-block and disk-format builders (datablockbuilders.cpp). Each
    // appends one new block built from plain values; the header builders are
    // free functions of headertables.h, the program generators those of
    // formats/basic/loadergenerators.h.
public:
    // Data blocks from a byte string: false (nothing appended) when the
    // length differs from the string's. Only addblockfromstring joins.
    bool addblockfromstring(int type, int32_t length, std::string_view bytes, int32_t pause, bool join);
    bool appendfilecontent(int32_t length, std::string_view bytes, std::string_view filename);
    bool appendcustomblock(int32_t length, int32_t flag, std::string_view bytes, int32_t pause);
    bool appendbrokenblock(int32_t length, int32_t parity, std::string_view bytes, int32_t pause);
    bool appendbrokencustomblock(int32_t length, int32_t flag, int32_t parity, std::string_view bytes,
                                 int32_t pause);
    bool appendfragmentblock(int32_t length, std::string_view bytes, int32_t pause);
    // The damaged body of a disk file longer than 65535 bytes (no pause).
    bool appendextendedfragmentblock(int32_t length, std::string_view bytes);
    bool appendtzxcustominfoblock(int32_t length, std::string_view identification, std::string_view bytes);
    // An empty map of columns x rows characters: 8 zero bytes each, and for
    // a coloured map the attribute 56.
    bool appendcharmap(bool transparent, std::string_view identification, int32_t columns, int32_t rows);
    // A picture file's bytes; its kind from the file name's extension.
    bool appendtzxpictureblock(int32_t length, std::string_view filename, std::string_view description,
                               std::string_view bytes);
    // The information records of a new disk's format: DSK 1..4 (+3 single-
    // and double-sided, CPC data and system) of kind 0 standard or 1
    // extended, TR-DOS 1..4, M.G.T. 1..2. Another number appends nothing.
    bool appenddskformat(int format, int kind);
    bool appendtrdformat(int format);
    bool appendmgtformat(int format);
    // The same chosen by the composer's format block type.
    bool appenddiskformatblock(int blocktype, int dskkind);

private:
    // The load under way: the record count when it began (-1 when none is)
    // and the display that may ask to break it off.
    int loadrecordlimit_ = defaultloadrecordlimit;
    int64_t loadunpackfloor_ = defaultloadunpackfloor;
    // The bytes the load under way unpacked, its largest unpack and its budget.
    int64_t loadunpacked_ = 0;
    int64_t loadlargest_ = 0;
    int64_t loadbudget_ = 0;
    int loadfirst_ = -1;
    TProgress* loadprogress_ = nullptr;
    Tloadstop loadstop_ = ls_none;
    // The bookkeeping of a load (or of the unpack of a meta block's records)
    // around its reader: the limits' start, then their check, which takes
    // away what a halted load made.
    void beginload(TProgress* progress, int64_t size);
    Tloadstop endload();

    bool appenddatablock(int type, const Ttemplatevalues& params, int32_t length, std::string_view bytes,
                         int32_t pause, bool join);
    // ---- end of the builders
};

// Writes field 9 of a record text: the CRC of the data when there is a
// buffer and the length is above 0 (cut to the buffer), else empty.
void setrecordcrc(std::string& record, const std::string* data, int32_t length);
// The type of a record text and the values its name and info hold; false for
// a type outside 0..287 or texts that do not fit the type's template.
bool parseblockrecord(std::string_view record, int& type, std::string& params);
// "250" and "250 ms" both give 250; -1 when the text holds no number.
int32_t parsepause(std::string_view text);
// Field 6 of a record text, -1 when empty.
int32_t getrecordaddress(std::string_view record);
// Every character below code 32 except CR becomes "?".
void sanitizetext(std::string& text);
// Writes a record's data as it is viewed: skip bytes dropped (a negative skip
// puts fill bytes in front), then cut or padded to expand bytes when set.
void writedatatostream(const std::string* data, int32_t length, int32_t skip, int32_t expand,
                       TMemoryStream& stream);

// The records a message names, a line each ("\r\n[0012] Registers"), the
// first `shown` of them and a line saying how many more there are.
std::string namedrecordlines(const TSpectrumFile& file, const std::vector<int>& records, size_t shown = 10);
// "\r\n... and 5 more" where count passes shown; empty otherwise.
std::string morerecordsline(size_t count, size_t shown);
