/*
 * Shared helpers behind every disk image: message texts for the result codes, offset and byte
 * helpers, and the common file, file list and directory classes. Image classes build on these. A
 * reader fills a Tcommondiskfiles list by handing each file over with addfile, and marks one state
 * per directory entry through setentrystatuscount and setentrystatus. Whole images move between a
 * stream and a byte string through readimagebytes and writeimagebytes. Accessors here check their
 * index and answer a neutral value (0, none or de_reserved) instead of failing.
 */
#include "model/disks/commondisk.h"

#include "common/bytereader.h"

#include <algorithm>

namespace {

// Entry k holds the text of code k + dr_internalerror, so the order must follow Tdiskresult
// exactly; the static_assert below catches a missing or extra text.
constexpr const char* disktexts[] = {
    "Internal error!",
    "No specification found!",
    "Bad image size!",
    "Bad directory size!",
    "File read error!",
    "File write error!",
    "Unknown disk format!",
    "Image is corrupt!",
    "Bad Basic program parameters!",
    "Bad numeric array parameters!",
    "Bad alphanumeric array parameters!",
    "Bad byte header parameters!",
    "Bad custom header parameters!",
    "Bad print file parameters!",
    "Bad broken header parameters!",
    "There are headers without bodies. File cannot be saved!",
    "There are bodies without headers. File cannot be saved!",
    "There are data length mismatches. File cannot be saved!",
    "There is at least one duplicate file in the list.\r\nDisk file cannot be saved!",
    "Missing or unmatching disk format block! Use the datablock composer\r\nfor creating a new one.",
    "Not enough free space on the disk image!\r\n%d bytes free, but %d bytes needed. Saving aborted.",
    "Not enough directory entries on the disk image!\r\n%d entries free, but %d needed. Saving aborted.",
    "Bad file body found!",
    "Bad file info found!",
    "Unexpected end of file!",
    "Illegal signature!",
    "Too many files! Only one file allowed!",
    "Bad or missing register information!",
    "Missing 48k RAM block!",
    "Cannot push snapshot registers!",
    "Missing additional 128k ram pages!",
    "Bad open type header parameters!",
    "Bad file length!",
    "Bad create header parameters!",
    "Bad directory capacity!",
    "Missing sub-directory entry!",
    "Bad directory size!",
    "Cannot write SAM-files!",
    "The catalogue puts a file beyond the end of the image (from track %d, sector %d)!",
};
static_assert(std::size(disktexts) == dr_count - dr_internalerror, "one text per code from dr_internalerror");

}  // namespace

const std::array<const char*, dr_count - dr_internalerror> diskimagemessages = std::to_array(disktexts);

// Each %d in turn takes the next value. For code 22 with 100 and 512 the text reads "100 bytes
// free, but 512 bytes needed". Values beyond the text's own %d are ignored.
std::string diskimagemessage(int code, int32_t first, int32_t second)
{
    // dr_ok and dr_cancelled lie below dr_internalerror, so they have no text and come back empty,
    // as do codes outside the table.
    if (code < dr_internalerror || code >= dr_count)
        return {};
    std::string text = diskimagemessages[static_cast<size_t>(code - dr_internalerror)];
    const int32_t values[2] = {first, second};
    for (int32_t value : values) {
        size_t at = text.find("%d");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, std::to_string(value));  // integers: no locale involved
    }
    return text;
}

// Works byte by byte, so every byte of a multi-byte character also becomes "?"; the length never
// changes.
std::string printableentrytext(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
    return out;
}

// Worked in 64 bits so that a large block number cannot wrap: base 1000, block 7, size 512 gives
// 4584, while a negative result or one above INT32_MAX gives -1.
int32_t blockoffset(int64_t base, int64_t block, int64_t blocksize)
{
    const int64_t offset = base + block * blocksize;
    return offset < 0 || offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

// 0x01020304 appends the bytes 04 03 02 01; a negative value goes out as its two's-complement
// bits.
void appendint32(std::string& text, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        text.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// ---- Tcommondiskfile --------------------------------------------------------

Tcommondiskfile::Tcommondiskfile(std::string body_, Tdiskfilestatus status_, std::vector<int32_t> blocks_, bool trimzeros)
    : body(std::move(body_)), status(status_), blocks(std::move(blocks_))
{
    // Only trailing zeros go: blocks {5, 0, 6, 0, 0} become {5, 0, 6}, so a zero in the middle
    // keeps its slot.
    if (trimzeros)
        while (!blocks.empty() && blocks.back() == 0)
            blocks.pop_back();
}

void Tcommondiskfile::setblock(int32_t index, int32_t value)
{
    // An index outside the list is ignored rather than growing it; setblockcount is the way to
    // grow.
    if (index >= 0 && index < getblockcount())
        blocks[static_cast<size_t>(index)] = value;
}

int32_t Tcommondiskfile::getblock(int32_t index) const
{
    // Out of range reads as 0, the same value a trailing unused slot holds.
    if (index < 0 || index >= getblockcount())
        return 0;
    return blocks[static_cast<size_t>(index)];
}

int32_t Tcommondiskfile::getblockcount() const
{
    return static_cast<int32_t>(blocks.size());
}

void Tcommondiskfile::setblockcount(int32_t count, int32_t fill)
{
    // A negative count empties the list; new slots take fill, and shrinking drops blocks from the
    // end.
    blocks.resize(static_cast<size_t>(std::max(count, 0)), fill);
}

void Tcommondiskfile::appendblocks(const Tcommondiskfile& other)
{
    // Appending a vector's own range to itself is not allowed, since insertion may invalidate the
    // source iterators, so the list is copied first; afterwards it holds its blocks twice.
    if (&other == this) {
        std::vector<int32_t> copy = blocks;
        blocks.insert(blocks.end(), copy.begin(), copy.end());
        return;
    }
    blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
}

// ---- Tcommondiskfiles -------------------------------------------------------

Tcommondiskfile* Tcommondiskfiles::getfile(int32_t index) const
{
    if (index < 0 || index >= getcount())
        return nullptr;
    return files[static_cast<size_t>(index)].get();
}

// The entry is taken out of the vector before erasing it, so the file survives the erase and only
// a false keep frees it.
std::unique_ptr<Tcommondiskfile> Tcommondiskfiles::deletefile(int32_t index, bool keep)
{
    if (index < 0 || index >= getcount())
        return nullptr;
    std::unique_ptr<Tcommondiskfile> file = std::move(files[static_cast<size_t>(index)]);
    files.erase(files.begin() + index);
    if (!keep)
        file.reset();
    return file;
}

int32_t Tcommondiskfiles::addfile(std::unique_ptr<Tcommondiskfile> file)
{
    // A null file is dropped without a trace, yet the current count still comes back.
    if (file)
        files.push_back(std::move(file));
    return getcount();
}

void Tcommondiskfiles::takeoverfiles(Tcommondiskfiles& other)
{
    // Without this guard a self-takeover would move the vector onto itself and then clear it,
    // losing every file.
    if (&other == this)
        return;
    files = std::move(other.files);
    // A moved-from vector is only valid, not surely empty, so it is cleared explicitly.
    other.files.clear();
}

// ---- Tcommondiskdirectory ---------------------------------------------------

void Tcommondiskdirectory::setentrystatuscount(int32_t count, Tcommondirentrystatus status)
{
    // assign replaces every state, not only new ones: earlier states are lost.
    entrystatus.assign(static_cast<size_t>(std::max(count, 0)), status);
}

void Tcommondiskdirectory::setentrystatus(int32_t index, Tcommondirentrystatus status)
{
    if (index >= 0 && static_cast<size_t>(index) < entrystatus.size())
        entrystatus[static_cast<size_t>(index)] = status;
}

Tcommondirentrystatus Tcommondiskdirectory::getentrystatus(int32_t index) const
{
    // An index outside the states reads as reserved, so callers treat it as neither a file nor
    // free space.
    if (index < 0 || static_cast<size_t>(index) >= entrystatus.size())
        return de_reserved;
    return entrystatus[static_cast<size_t>(index)];
}

int32_t Tcommondiskdirectory::getusedentrycount() const
{
    // Reserved and broken entries count as used as well; only de_free entries are left out.
    return static_cast<int32_t>(std::count_if(entrystatus.begin(), entrystatus.end(),
                                              [](Tcommondirentrystatus s) { return s != de_free; }));
}

// Each file counts every block slot it lists times unit, summed in 64 bits and clamped, so many
// large files cannot overflow the 32-bit result.
int32_t Tcommondiskdirectory::getusedsize(int32_t unit)
{
    int64_t sum = 0;
    for (const auto& file : files)
        sum += static_cast<int64_t>(file->getblockcount()) * unit;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::string withouttrailingblanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

Tdiskresult readimagebytes(TMemoryStream& stream, std::string& data)
{
    data.clear();
    const size_t size = stream.size();
    // The size is checked before the string is allocated, so an oversized stream is never copied
    // into memory.
    if (size > maxdiskimagesize)
        return dr_badimagesize;
    data.assign(size, '\0');
    // A short read clears the partial bytes, keeping the rule that data is empty unless the result
    // is dr_ok.
    if (stream.read(data.data(), size) != size) {
        data.clear();
        return dr_readerror;
    }
    return dr_ok;
}

// Block 3 of 256 bytes is bytes 768..1023; skip or view fails when the image ends earlier, so a
// block partly inside the image is refused rather than cut.
bool readimageblock(std::string_view image, int32_t block, int32_t blocksize, std::string& data)
{
    data.clear();
    TByteReader reader(image);
    std::string_view bytes;
    if (block < 0 || blocksize <= 0 || !reader.skip(static_cast<size_t>(block) * static_cast<size_t>(blocksize)) ||
        !reader.view(static_cast<size_t>(blocksize), bytes))
        return false;
    data.assign(bytes);
    return true;
}

Tdiskresult writeimagebytes(TMemoryStream& stream, const std::string& data)
{
    // An empty string stands for an image that holds no bytes, which is never written out.
    if (data.empty())
        return dr_badimagesize;
    const size_t before = stream.position();
    stream.write(data);
    // Success is judged by how far the stream position moved, so a stream that accepts only part
    // of the data gives dr_writeerror.
    return stream.position() - before == data.size() ? dr_ok : dr_writeerror;
}
