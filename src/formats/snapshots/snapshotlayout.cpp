// Register layouts, record views and the steps snapshot readers share.
#include "formats/snapshots/snapshotlayout.h"

#include "common/bytereader.h"
#include "common/messages.h"
#include "model/blocktypes.h"

// Indexed by Tplainsnapshotresult. Entry 0 (ps_ok) is empty and is never shown, because
// showsnapshotmessage skips code 0.
const std::string_view plainsnapshotmessages[ps_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Invalid file size!",
};
// Keeps the table in step with the enum: a code added without a message fails to compile.
static_assert(std::size(plainsnapshotmessages) == ps_resultcount);

namespace {

// Shared by the record view and the register layout reader. It answers false when the reader
// cannot seek to at or read the whole field, so a field past the record end is refused rather than
// read.
bool readfield(std::string_view record, size_t at, uint8_t width, Tbyteorder order, uint16_t& value)
{
    TByteReader reader(record);
    if (!reader.seek(at))
        return false;
    // Width 1 ignores the byte order; any other width is read as two bytes in the given order.
    if (width == 1) {
        uint8_t byte;
        if (!reader.u8(byte))
            return false;
        value = byte;
        return true;
    }
    return order == bo_big ? reader.u16be(value) : reader.u16le(value);
}

}  // namespace

// A field past the end and a stored zero both give 0, so callers check the record size first.
uint8_t Trecordview::u8(size_t offset) const
{
    uint16_t value = 0;
    return readfield(bytes_, offset, 1, bo_little, value) ? uint8_t(value) : 0;
}

uint16_t Trecordview::u16le(size_t offset) const
{
    uint16_t value = 0;
    return readfield(bytes_, offset, 2, bo_little, value) ? value : 0;
}

uint16_t Trecordview::u16be(size_t offset) const
{
    uint16_t value = 0;
    return readfield(bytes_, offset, 2, bo_big, value) ? value : 0;
}

// Reads through TByteReader directly, because readfield holds at most 16 bits.
uint32_t Trecordview::u32le(size_t offset) const
{
    TByteReader reader(bytes_);
    uint32_t value = 0;
    return reader.seek(offset) && reader.u32le(value) ? value : 0;
}

// An offset at or past the end gives an empty view, and substr cuts count to what remains: a
// 27-byte record with bytes(20, 10) gives 7 bytes.
std::string_view Trecordview::bytes(size_t offset, size_t count) const
{
    if (offset >= bytes_.size())
        return {};
    return bytes_.substr(offset, count);
}

// Stops at the first field that does not fit. Registers read before that field keep their new
// values, and the later ones stay untouched.
bool readregisterfields(std::string_view record, size_t base, Tregisterlayout layout,
                        Tsnapshotregisters& registers)
{
    for (const Tregisterfield& field : layout) {
        uint16_t value;
        if (!readfield(record, base + field.offset, field.width, field.order, value))
            return false;
        registers.*field.reg = value;
    }
    return true;
}

bool writeregisterfields(std::string& record, size_t base, Tregisterlayout layout,
                         const Tsnapshotregisters& registers)
{
    for (const Tregisterfield& field : layout) {
        const int32_t value = registers.*field.reg;
        const size_t at = base + field.offset;
        // Refuses negative values, values of 0x100 or more for one-byte fields and 0x10000 or more
        // for two-byte fields, and fields running past the record. Fields written before the
        // failing one stay written.
        if (value < 0 || value >= (field.width == 1 ? 0x100 : 0x10000) || at + field.width > record.size())
            return false;
        if (field.width == 1) {
            record[at] = char(value);
        } else {
            // 0x1234 is stored as 34 12 little-endian and as 12 34 big-endian.
            const char low = char(value & 0xFF), high = char(value >> 8);
            record[at] = field.order == bo_big ? high : low;
            record[at + 1] = field.order == bo_big ? low : high;
        }
    }
    return true;
}

std::string yesno(bool flag)
{
    return std::string(noyestexts[flag ? 1 : 0]);
}

void showsnapshotmessage(int code, std::span<const std::string_view> messages, bool showmessages)
{
    // Code 0 and codes outside the table show nothing. The int is turned into a size_t only after
    // it is known to be positive.
    if (showmessages && code > 0 && size_t(code) < messages.size())
        showmessage(std::string(messages[size_t(code)]), mk_error);
}

void addsnapshotmemory(TSpectrumFile& file, std::string data, int32_t address)
{
    // The length is taken before data is moved into addblock, after which data's contents cannot
    // be relied on.
    const int32_t length = int32_t(data.size());
    const int number = file.addblock(standardblock, std::move(data), length, -1, false);
    // The address goes on the block number that addblock returned.
    file.setgroupaddress(number, address);
}
