/*
 * Keeps named files in memory and on disk behind one interface. A name without a folder is looked
 * up among the dropbox entries by its last path component, letter case ignored. A name with a
 * folder is resolved against the disk, trying a case-insensitive match for each component that
 * does not exist as written. TFileItem is a memory stream that loads from and saves to whichever
 * side its name picks, with size-capped helpers for growing it. Tfiledropbox owns its items in a
 * vector and calls OnChange after each add, remove or delete and from its destructor. Replacing an
 * entry removes the old one before appending the new one at the end.
 */
#include "assembler/filedropbox.h"

#include "common/cp1252.h"
#include "common/messages.h"
#include "common/utility.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw, so an unreadable or malformed path simply counts as not
// existing.
bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

} // namespace

bool holdslostcharacter(const std::string& name)
{
    return name.find('?') != std::string::npos;
}

std::string systemfilename(const std::string& name)
{
    return cp1252toutf8(name);
}

bool hasfolder(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

std::string filenamepart(const std::string& path)
{
    // Both separators count: for a\b/c.bin the result is c.bin, and a name without any separator
    // comes back whole.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolvediskpath(const std::string& path)
{
    // Backslashes become slashes first, so a\b.bin and a/b.bin resolve alike. An empty path, or
    // one that exists as written, is returned without listing any folder.
    std::string unix = path;
    for (char& c : unix)
        if (c == '\\')
            c = '/';
    if (unix.empty() || exists(unix))
        return unix;
    // Walk the components; one that does not exist as written may match a
    // single entry of its folder that differs only in letter case.
    std::string result = unix[0] == '/' ? "/" : "";
    // An absolute path keeps its leading slash in result, and scanning starts after it.
    size_t start = unix[0] == '/' ? 1 : 0;
    // start may equal size() after a trailing slash, which yields a final empty part. The loop
    // ends only through the break on the last part.
    while (start <= unix.size()) {
        size_t slash = unix.find('/', start);
        std::string part = unix.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool last = slash == std::string::npos;
        if (!part.empty()) {
            std::string candidate = result + part;
            // Only a component missing as written is looked up; "." and ".." stay as written. A
            // component with zero or several case-insensitive matches also keeps its spelling.
            // Example: if folder data holds only Logo.BIN, data/logo.bin becomes data/Logo.BIN; if
            // it holds both Logo.BIN and LOGO.bin, data/logo.bin is kept.
            if (!exists(candidate) && part != "." && part != "..") {
                std::error_code ec;
                // An empty result means a relative path at its first component, so the current
                // folder is listed.
                std::string folder = result.empty() ? "." : result;
                std::string found;
                int matches = 0;
                // A folder that cannot be listed, or an error during listing, ends the scan
                // quietly. The part is then rewritten only if exactly one match was counted before
                // the error.
                for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                    std::string entry = it->path().filename().string();
                    if (sametext(entry, part)) {
                        found = entry;
                        ++matches;
                    }
                }
                if (matches == 1)
                    candidate = result + found;
            }
            // Once a component is rewritten, later components are checked under the rewritten
            // folder, not the written one.
            result = candidate;
            if (!last)
                result += '/';
        } else if (!last && !result.empty() && result.back() != '/') {
            result += '/';
        }
        if (last)
            break;
        start = slash + 1;
    }
    return result;
}

// ---------------------------------------------------------------- file item

TFileItem::TFileItem(Tfiledropbox* dropbox, const std::string& filename, Tnoload)
    : dropbox(dropbox), filename(filename)
{
}

// The load result is dropped. A failing load leaves the item empty because load clears it before
// reporting any failure.
TFileItem::TFileItem(Tfiledropbox* dropbox, const std::string& filename) : dropbox(dropbox), filename(filename)
{
    load();
}

std::unique_ptr<TFileItem> TFileItem::createfromstream(Tfiledropbox* dropbox, const TMemoryStream& stream,
                                                       const std::string& filename)
{
    // The Tnoload tag skips load(), so the bytes of an existing entry with this name are not read
    // in before the stream's bytes are written.
    std::unique_ptr<TFileItem> item(new TFileItem(dropbox, filename, Tnoload{}));
    item->write(stream.bytes());
    // Rewound so that reads start at the first copied byte.
    item->seek(0);
    return item;
}

Tasmerror TFileItem::load()
{
    // An unnamed item has no source to load from and keeps whatever content it has.
    if (filename.empty())
        return ae_ok;
    if (!hasfolder(filename)) {
        // Entries match by their last component, letter case ignored, so the item may find itself.
        TFileItem* source = dropbox ? dropbox->findfile(filename) : nullptr;
        // An entry of the dropbox that reloads itself keeps its bytes.
        if (source != this) {
            clear();
            if (!dropbox)
                return ae_internal;
            if (!source)
                return ae_filereaderror;
            bytes() = source->bytes();
        }
        seek(0);
        return ae_ok;
    }
    // Cleared before any check, so every failure below leaves the item empty.
    clear();
    // Only regular files of a sane size: a device or a pipe named in source
    // would otherwise be read for ever.
    std::string path = resolvediskpath(filename);
    std::error_code ec;
    fs::file_status status = fs::status(fs::path(path), ec);
    if (ec || !fs::is_regular_file(status))
        return ae_filereaderror;
    uintmax_t size = fs::file_size(fs::path(path), ec);
    if (ec || size > maxfileitemsize)
        return ae_filereaderror;
    std::string content;
    // Checked again after reading, since the file may have grown after file_size was taken.
    if (!readwholefile(path, content) || content.size() > maxfileitemsize)
        return ae_filereaderror;
    bytes() = std::move(content);
    seek(0);
    return ae_ok;
}

Tasmerror TFileItem::save(int* error)
{
    // An unnamed item is saved nowhere, and this counts as success.
    if (filename.empty())
        return ae_ok;
    if (!hasfolder(filename)) {
        // A dropbox name is saved by copying this stream into a fresh entry through addstream
        // without asking, which replaces any entry with that last component.
        if (!dropbox)
            return ae_internal;
        // An entry of the dropbox saved under its own name is already there.
        if (dropbox->findfile(filename) != this)
            dropbox->addstream(filename, *this, false);
        return ae_ok;
    }
    // The path is case-resolved the same way load resolves it. writewholefile reports the cause
    // through error when it fails.
    return writewholefile(resolvediskpath(filename), bytes(), error) ? ae_ok : ae_filewriteerror;
}

bool TFileItem::writecapped(const void* buffer, size_t count)
{
    // count is checked first so that maxfileitemsize - count cannot wrap. position() is then
    // compared with the remainder instead of adding, so the sum cannot overflow. Example: with
    // position at the cap minus 10, a count of 20 fails and a count of 10 passes.
    if (count > maxfileitemsize || position() > maxfileitemsize - count)
        return false;
    write(buffer, count);
    return true;
}

bool TFileItem::seekextending(int64_t position)
{
    // A negative position is ignored and reported as success, leaving the stream untouched.
    if (position < 0)
        return true;
    if (static_cast<uint64_t>(position) > maxfileitemsize)
        return false;
    // Seeking past the end first grows the stream to that size. Example: a seek to 100 on a
    // 40-byte item makes it 100 bytes long, with the position at 100.
    if (static_cast<size_t>(position) > size())
        setsize(static_cast<size_t>(position));
    seek(static_cast<size_t>(position));
    return true;
}

bool TFileItem::extendto(int64_t newsize)
{
    // Negative sizes, and sizes not above the current one, change nothing: this method never
    // shrinks the item.
    if (newsize < 0 || static_cast<size_t>(newsize) <= size())
        return true;
    if (static_cast<uint64_t>(newsize) > maxfileitemsize)
        return false;
    // The position is saved and restored around setsize so that growing the item does not move the
    // write point.
    size_t keep = position();
    setsize(static_cast<size_t>(newsize));
    seek(keep);
    return true;
}

// ---------------------------------------------------------------- dropbox

Tfiledropbox::~Tfiledropbox()
{
    // Items are dropped before the last notification, so an OnChange handler sees count() as 0.
    items_.clear();
    updatelistview();
}

int32_t Tfiledropbox::selectedindex() const
{
    return OnGetSelectedIndex ? OnGetSelectedIndex() : -1;
}

TFileItem* Tfiledropbox::getfileitem(int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

int32_t Tfiledropbox::indexoffile(const std::string& name) const
{
    // A linear scan compares each entry's last path component, so an entry added as dir/a.bin is
    // found as a.bin. The first match wins.
    for (int32_t i = 0; i < count(); ++i)
        if (sametext(filenamepart(items_[static_cast<size_t>(i)]->filename), name))
            return i;
    return -1;
}

TFileItem* Tfiledropbox::findfile(const std::string& name) const
{
    return getfileitem(indexoffile(name));
}

bool Tfiledropbox::mayreplace(const std::string& name, bool ask) const
{
    // No question is needed when ask is false or no entry shares the name's last component.
    // Otherwise only a Yes answer allows the replacement; No and Cancel both refuse.
    if (!ask || indexoffile(filenamepart(name)) < 0)
        return true;
    return askquestion("Do you want to overwrite existing file in dropbox?", qb_yesnocancel, qa_no) == qa_yes;
}

int32_t Tfiledropbox::addfile(const std::string& path, bool ask)
{
    if (!mayreplace(path, ask))
        return -1;
    // Any entry with the same last component is removed first, so no name appears twice. The new
    // item then loads by its name and stays empty if loading fails.
    removefile(path);
    items_.push_back(std::make_unique<TFileItem>(this, path));
    updatelistview();
    // The new entry is always the last one, whatever position the replaced entry had.
    return count() - 1;
}

int32_t Tfiledropbox::addstream(const std::string& name, const TMemoryStream& stream, bool ask)
{
    if (!mayreplace(name, ask))
        return -1;
    // The stream may be the entry about to be replaced: copy it first.
    std::unique_ptr<TFileItem> item = TFileItem::createfromstream(this, stream, name);
    removefile(name);
    items_.push_back(std::move(item));
    updatelistview();
    return count() - 1;
}

bool Tfiledropbox::removefile(const std::string& path)
{
    // Matching uses the last component only, so removing dir/a.bin also removes an entry named
    // a.bin.
    int32_t index = indexoffile(filenamepart(path));
    if (index < 0)
        return false;
    items_.erase(items_.begin() + index);
    updatelistview();
    return true;
}

void Tfiledropbox::deletefile(int32_t index)
{
    // Out-of-range indexes are ignored, and no notification is sent for them.
    if (index < 0 || index >= count())
        return;
    items_.erase(items_.begin() + index);
    updatelistview();
}

void Tfiledropbox::updatelistview()
{
    // With no handler assigned, changes pass unnoticed.
    if (OnChange)
        OnChange(*this);
}
