// The load dispatch: from a file name and an open stream to a block list, by
// the reader that the table holds for the file's type.
#include "model/loaddispatch.h"

#include "common/bytereader.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/diskimagecarrier.h"
#include "model/fileplaces.h"
#include "model/filledtable.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>

void Treadertable::add(filetype type, Treaderfunction reader, bool workscrcout)
{
    if (type < filetypecount) {
        rows_[type] = reader;
        workscrcout_[type] = workscrcout;
    }
}

bool Treadertable::workscrcout(int type) const
{
    return type > ft_none && type < filetypecount && workscrcout_[size_t(type)];
}

Treaderfunction Treadertable::find(int type) const
{
    if (type <= ft_none || type >= filetypecount)
        return nullptr;
    return rows_[size_t(type)];
}

int Treadertable::count() const
{
    int n = 0;
    for (Treaderfunction row : rows_)
        n += row != nullptr;
    return n;
}

const Treadertable& readertable()
{
    return filledonfirstuse(registerformatreaders);
}

std::string crctotext(uint32_t crc)
{
    return crc == 0 ? std::string() : inttohex(crc, 8);
}

int gettapfiletype(TMemoryStream& stream)
{
    TByteReader reader(stream.remaining());
    uint32_t first, second, marker;
    if (!reader.u32le(first) || !reader.u32le(second) || !reader.u32le(marker))
        return ft_tap;
    const int64_t size = int64_t(stream.size());
    const int64_t a = int32_t(first), b = int32_t(second);
    if (marker == 0xFFFFFFFFu && a >= 0 && a < size && b >= 0 && b < size)
        return ft_warajevo;
    return ft_tap;
}

int refinefiletype(int type, TMemoryStream& stream, int64_t size)
{
    if (size <= 0)
        size = int64_t(stream.size());
    switch (type) {
    case ft_tap:
        return gettapfiletype(stream);
    case ft_warajevo:  // reached only through the ".tap" sniffing
        return ft_none;
    case ft_mdr:
        return size >= mdrfilesectorsize && size <= mdrfilesize && size % mdrfilesectorsize <= 1
                   ? type
                   : int(ft_none);
    case ft_dsk:
        return size == imgfilesize ? int(ft_img) : type;
    default:
        return type;
    }
}

bool runreader(Treaderfunction reader, Treaderarguments& arguments)
{
    if (!reader)
        return false;
    // Only running out of memory is caught: a hostile size can ask for more
    // than there is (bad_alloc, bad_array_new_length) or more than a string
    // can hold (length_error). Any other exception is a fault in a reader and
    // goes on, so that the tests and the fuzzers see it.
    try {
        return reader(arguments);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

namespace {

// Holds the document's update lock for the life of the object, so a reader
// that fails in any way still leaves the lock released.
class Tupdatelock {
public:
    explicit Tupdatelock(TSpectrumFile& file) : file_(file) { file_.beginupdate(); }
    ~Tupdatelock() { file_.endupdate(); }
    Tupdatelock(const Tupdatelock&) = delete;
    Tupdatelock& operator=(const Tupdatelock&) = delete;

private:
    TSpectrumFile& file_;
};

std::string counttext(int value)
{
    char text[16];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, result.ptr);
}

// Bytes as the user would say them: whole megabytes ("22 MB").
std::string megabytetext(int64_t bytes)
{
    return counttext(int(std::min<int64_t>(bytes >> 20, INT_MAX))) + " MB";
}

std::string basename(std::string_view filename)
{
    const size_t slash = filename.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
}

}  // namespace

int TSpectrumFile::loadfromstream(TMemoryStream& stream, std::string_view filename, int32_t size,
                                  uint32_t crc, TProgress* progress, bool showmessages,
                                  bool conversion, bool groupflag,
                                  std::vector<std::string>* messages, bool workoutcrc)
{
    int result = ft_none;
    // A load inside a load (a reader reading a file it holds) keeps the
    // outer one's count and display.
    const bool outer = loadfirst_ < 0;
    // The document's disk keeps what it means: a disk reader attaches the
    // image it reads, which a document holding one already does not take
    // (as it does not take the image of pasted records).
    std::unique_ptr<Tcommondiskimage> held = std::move(diskimage_);
    bool keptimage = false;
    {
        Tupdatelock lock(*this);
        // A caller that does not know the size gets the stream's, so the
        // size-dependent choices below still see the real file.
        const int64_t knownsize = size > 0 ? int64_t(size) : int64_t(stream.size());
        if (outer)
            beginload(progress, knownsize);
        const int type = refinefiletype(getfiletype(filename), stream, knownsize);
        const int first = getblockcount();
        if (Treaderfunction reader = readertable().find(type)) {
            // The file's CRC-32 asked for: from the reader where it works it
            // out, else over the bytes first, as a caller would.
            const bool byreader = workoutcrc && crc == 0 && readertable().workscrcout(type);
            if (workoutcrc && crc == 0 && !byreader)
                crc = calculatecrc32(stream.remaining().data(), int64_t(stream.remaining().size()));
            Treaderarguments arguments{*this,         stream,   crctotext(crc),
                                       knownsize,     showmessages, progress,
                                       conversion,    groupflag, messages,
                                       basename(filename), filetype(type), byreader};
            result = runreader(reader, arguments) ? type : int(ft_none);
        }
        // Nothing of a load that was stopped stays: what was read is cut off
        // at a point that says nothing about the file.
        if (outer && endload() != ls_none) {
            result = ft_none;
        } else {
            // the jumps read lead to the blocks of the file their numbers name
            linktargets(first, getblockcount() - 1, true);
            // and the records are a file of the document, which begins at the first
            if (outer)
                placereadrecords(*this, first);
        }
        if (held) {
            keptimage = diskimage_ && !samediskimage(*held, *diskimage_);
            diskimage_ = std::move(held);
        }
    }
    if (keptimage && showmessages)
        showmessage(std::string(keptdiskimagetext), mk_warning);
    if (outer && showmessages && !loadstoptext().empty())
        showmessage(loadstoptext(), mk_error);
    if (progress)
        progress->set(0);
    return result;
}

void TSpectrumFile::beginload(TProgress* progress, int64_t size)
{
    loadfirst_ = getblockcount();
    loadprogress_ = progress;
    loadstop_ = ls_none;
    loadunpacked_ = loadlargest_ = 0;
    loadbudget_ = loadunpackbudget(size);
    // Room for a record every 16 bytes, up to the limit: the list is not
    // moved as it grows, and room not taken is never touched.
    blocks_.reserve(size_t(loadfirst_) + size_t(std::clamp<int64_t>(size / 16, 0, loadrecordlimit_)));
}

TSpectrumFile::Tloadstop TSpectrumFile::endload()
{
    const int first = loadfirst_;
    if (getblockcount() - first > loadrecordlimit_)
        loadstop_ = ls_records;
    else if (loadunpacked_ - loadlargest_ > loadbudget_)
        loadstop_ = ls_unpacked;
    else if (loadprogress_ && loadprogress_->userbreak())
        loadstop_ = ls_userbreak;
    loadfirst_ = -1;
    loadprogress_ = nullptr;
    if (loadstop_ != ls_none)
        while (getblockcount() > first)
            blocks_.Delete(getblockcount() - 1);
    return loadstop_;
}

std::string TSpectrumFile::loadstoptext() const
{
    switch (loadstop_) {
    case ls_records:
        return "The file makes more than " + counttext(loadrecordlimit_) + " blocks: it is damaged and is not opened.";
    case ls_unpacked:
        return "The file's packed blocks unpack to more than " + megabytetext(loadbudget_) +
               ": it is damaged and is not opened.";
    default:
        return {};
    }
}

bool TSpectrumFile::loadhalted(int pending) const
{
    if (loadfirst_ < 0)
        return false;
    if (int64_t(getblockcount()) + pending - loadfirst_ > loadrecordlimit_)
        return true;
    if (loadunpacked_ - loadlargest_ > loadbudget_)
        return true;
    return loadprogress_ && loadprogress_->userbreak();
}

int64_t TSpectrumFile::loadunpackbudget(int64_t filesize) const
{
    return loadunpackfloor_ + loadunpackratio * std::clamp<int64_t>(filesize, 0, INT64_MAX / 8);
}

size_t TSpectrumFile::loadunpacklimit() const
{
    if (loadfirst_ < 0)
        return SIZE_MAX;
    // Counted are all unpacks but the largest: an unpack bigger than the
    // largest so far counts that one instead, one smaller counts itself.
    const int64_t room = std::max<int64_t>(loadbudget_ - (loadunpacked_ - loadlargest_), 0);
    return loadlargest_ <= room ? SIZE_MAX : size_t(room);
}

bool TSpectrumFile::loadunpacked(size_t bytes)
{
    if (loadfirst_ < 0)
        return true;
    const int64_t size = int64_t(std::min<size_t>(bytes, INT64_MAX / 4));
    loadunpacked_ = std::min(loadunpacked_ + size, INT64_MAX / 2);
    loadlargest_ = std::max(loadlargest_, size);
    return loadunpacked_ - loadlargest_ <= loadbudget_;
}

// ---------------------------------------------------------------- file information

void TSpectrumFile::addfiletypeinfo(int type, std::string_view crctext, bool withinfo, int64_t size)
{
    if (type < 0 || type >= filetypecount)
        type = ft_none;
    const filetypedescriptor& row = filetypetable[type];
    std::string description(row.description.substr(0, row.description.find('(')));
    addinfoblock(commonfiletypeinfo, {trim(description)}, false);
    if (!withinfo)
        return;
    std::string extensions;
    for (int i = 0; i < row.extensioncount && i < 2; ++i) {
        if (!extensions.empty())
            extensions += '/';
        extensions += uppercase(row.extensions[i]);
    }
    addinfoblock(commonfileinfo, {extensions, std::string(crctext), int64_t(size)}, true);
}

void TSpectrumFile::addfileversioninfo(int type, std::string_view crctext, std::string_view version,
                                       int64_t size)
{
    addfiletypeinfo(type, crctext, true, size);
    addinfoblock(commonversioninfo, {std::string(version)}, true);
}
