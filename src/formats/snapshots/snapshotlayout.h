// What the snapshot formats share: a table-driven view of the register fields
// of a fixed header (each format lists where its registers stand, and one
// routine reads them, one writes them), a checked view of a fixed-size record,
// and the small steps every snapshot reader repeats (a yes/no text, a memory
// image appended at its address). The formats' own modules sit beside it.
#pragma once

#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The fields of a record whose size the caller has checked; a field past the
// end reads as 0 (which a size check made beforehand rules out).
class Trecordview {
public:
    explicit Trecordview(std::string_view bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size(); }
    uint8_t u8(size_t offset) const;
    uint16_t u16le(size_t offset) const;
    uint16_t u16be(size_t offset) const;
    uint32_t u32le(size_t offset) const;
    // The bytes from offset on, cut to the record.
    std::string_view bytes(size_t offset, size_t count) const;

private:
    std::string_view bytes_;
};

enum Tbyteorder : uint8_t { bo_little, bo_big };

// One register of a header: where it stands and how wide it is. A 16-bit pair
// stored as two single bytes (A/F words, or B and C apart) is two rows.
struct Tregisterfield {
    int32_t Tsnapshotregisters::*reg;
    uint16_t offset;
    uint8_t width;  // 1 or 2 bytes
    Tbyteorder order = bo_little;
};
using Tregisterlayout = std::span<const Tregisterfield>;

// Reads every register of the layout from the record, at base + offset;
// false when a field lies past the end.
bool readregisterfields(std::string_view record, size_t base, Tregisterlayout layout,
                        Tsnapshotregisters& registers);
// Writes every register of the layout into the record (which must be big
// enough); false when a value is absent or too big for its field.
bool writeregisterfields(std::string& record, size_t base, Tregisterlayout layout,
                         const Tsnapshotregisters& registers);

// "No" or "Yes".
std::string yesno(bool flag);
// Shows the message of a nonzero code when asked; gives the code back.
void showsnapshotmessage(int code, std::span<const std::string_view> messages, bool showmessages);
template <typename Tresult>
Tresult reportsnapshotcode(Tresult code, std::span<const std::string_view> messages, bool showmessages)
{
    showsnapshotmessage(code, messages, showmessages);
    return code;
}
// Appends the bytes as a standard block whose group address is the address.
void addsnapshotmemory(TSpectrumFile& file, std::string data, int32_t address);

// Result codes of the plain fixed-size snapshots (SIT, SNP, ACH): the file
// must have its format's exact size.
enum Tplainsnapshotresult : int {
    ps_ok = 0,
    ps_readerror = 1,
    ps_endoffile = 2,
    ps_badsize = 3,
    ps_resultcount
};
extern const std::string_view plainsnapshotmessages[ps_resultcount];
// The code of a size check made before any field is read: too short is the
// end of the file, anything else not the format's size.
template <typename Tresult>
Tresult checkfilesize(size_t size, size_t expected, Tresult endoffile, Tresult badsize)
{
    if (size < expected)
        return endoffile;
    return size == expected ? Tresult(0) : badsize;
}

// Load dispatch rows for the two shapes of snapshot reader: those that
// answer a code (0 = success) and show their message when asked, and those
// that answer true or false.
using Tflagsnapshotreader = bool (*)(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                                     int64_t size);
template <auto reader>
bool codesnapshotrow(Treaderarguments& a)
{
    return reader(a.file, a.stream, a.crctext, a.showmessages, a.size) == 0;
}
template <Tflagsnapshotreader reader>
bool flagsnapshotrow(Treaderarguments& a)
{
    return reader(a.file, a.stream, a.crctext, a.size);
}

// The sizes every snapshot format is made of.
constexpr size_t rampagesize = 16384;
constexpr size_t ram48size = 49152;
constexpr size_t ram64size = 65536;
constexpr int32_t ramstart = 16384;
