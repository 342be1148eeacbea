// The file dropbox: an in-memory store of named files, so that a project can
// include sources, take binary data and write OUTPUT files without touching
// the disk. A file name without a folder names an entry of the dropbox, a name
// with a folder ("/" or "\") a file on disk. TFileItem is one file (a memory
// stream with a name), Tfiledropbox the store; the windows follow the store
// through its change callback.
#pragma once

#include "assembler/asmerrors.h"
#include "common/memorystream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// No file of the dropbox or of an OUTPUT grows beyond this, whatever a source
// asks (a hostile seek must not allocate gigabytes).
constexpr size_t maxfileitemsize = 16u * 1024 * 1024;

class Tfiledropbox;

// True when the name holds a folder ("/" or "\" anywhere in it).
bool hasfolder(const std::string& name);
// The last path component ("/" and "\" both separate folders).
std::string filenamepart(const std::string& path);
// Whether a file name of the source holds "?": where the source's text
// (Windows-1252) could not hold a character the user wrote ("И" of a UTF-8
// source), it holds "?" instead, so such a name is none the user meant, and
// two of them would meet in one file. No file name of a source may hold it.
bool holdslostcharacter(const std::string& name);
// A disk name of the source (Windows-1252 text) as the file system names it:
// UTF-8, so that "café.bin" is the file a UTF-8 folder shows as café.bin.
std::string systemfilename(const std::string& name);
// A name as given in source turned into a disk path: "\" becomes "/", and
// where the exact name does not exist, each component may match one entry of
// its folder without regard to letter case.
std::string resolvediskpath(const std::string& path);

class TFileItem : public TMemoryStream {
public:
    // Stores both and loads the file at once; a file that cannot be loaded
    // leaves the item empty.
    TFileItem(Tfiledropbox* dropbox, const std::string& filename);
    // Copies the whole stream from its start.
    static std::unique_ptr<TFileItem> createfromstream(Tfiledropbox* dropbox, const TMemoryStream& stream,
                                                       const std::string& filename);

    Tfiledropbox* dropbox; // not owned
    std::string filename;  // as given, with or without folder

    // 0, or ae_internal without a dropbox for a dropbox name, ae_filereaderror when it cannot be read.
    Tasmerror load();
    // 0, or ae_internal without a dropbox for a dropbox name, ae_filewriteerror when it cannot be written
    // (error, when given, then holds the cause as writewholefile gives it).
    Tasmerror save(int* error = nullptr);

    // Size-capped forms of the stream operations: false (and nothing changed)
    // when the file would grow beyond maxfileitemsize.
    bool writecapped(const void* buffer, size_t count);
    bool seekextending(int64_t position);
    bool extendto(int64_t size);

private:
    struct Tnoload {};
    TFileItem(Tfiledropbox* dropbox, const std::string& filename, Tnoload);
};

class Tfiledropbox {
public:
    Tfiledropbox() = default;
    ~Tfiledropbox();
    Tfiledropbox(const Tfiledropbox&) = delete;
    Tfiledropbox& operator=(const Tfiledropbox&) = delete;

    // Fired whenever the entries change (the dropbox view refreshes).
    std::function<void(Tfiledropbox&)> OnChange;
    // Answers the view's selected row; unassigned: no view, -1.
    std::function<int32_t()> OnGetSelectedIndex;

    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    int32_t selectedindex() const;
    // Null outside 0..count-1.
    TFileItem* getfileitem(int32_t index) const;
    // The first entry whose file name equals name, letter case ignored.
    TFileItem* findfile(const std::string& name) const;
    // Loads a file from disk into a new entry (keeping the whole path as its
    // name); -1 when the user declined to overwrite an entry.
    int32_t addfile(const std::string& path, bool ask);
    int32_t addstream(const std::string& name, const TMemoryStream& stream, bool ask);
    bool removefile(const std::string& path);
    void deletefile(int32_t index);
    void updatelistview();

private:
    int32_t indexoffile(const std::string& name) const;
    bool mayreplace(const std::string& name, bool ask) const;
    std::vector<std::unique_ptr<TFileItem>> items_;
};
