// Archives made in memory with libarchive's writer, for tests and fuzz seeds:
// ZIP, TAR with or without gzip, bzip2 or xz, files, folders, links, pipes,
// devices and names no archive should carry ("../evil", "/abs"), ZIP members
// protected by a password, ZIP names of bytes the writer would not take, and
// two ZIP archives joined into one.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

enum Tarchivekind { ak_zip, ak_tar, ak_targz, ak_tarbz2, ak_tarxz };
enum Tarchiveentrykind { aek_file, aek_folder, aek_symlink, aek_hardlink, aek_fifo, aek_device };

struct Tarchiveentry {
    Tarchiveentry(std::string entryname, std::string entrybytes, Tarchiveentrykind entrykind = aek_file,
                  std::string linktarget = {})
        : name(std::move(entryname)), bytes(std::move(entrybytes)), kind(entrykind), target(std::move(linktarget))
    {
    }
    std::string name;
    std::string bytes;
    Tarchiveentrykind kind = aek_file;
    std::string target;  // of a link
    unsigned mode = 0644;
    time_t mtime = 0;
};

// The archive's bytes; empty when libarchive refused. With a password the
// ZIP members are encrypted (traditional PKWARE encryption).
inline std::string makearchive(Tarchivekind kind, const std::vector<Tarchiveentry>& entries,
                               const char* password = nullptr)
{
    archive* a = archive_write_new();
    if (kind == ak_zip) {
        archive_write_set_format_zip(a);
        if (password) {
            archive_write_set_options(a, "zip:encryption=zipcrypt");
            archive_write_set_passphrase(a, password);
        }
    } else {
        archive_write_set_format_pax_restricted(a);
        if (kind == ak_targz) {
            archive_write_add_filter_gzip(a);
            archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);  // the same bytes every run
        }
        else if (kind == ak_tarbz2)
            archive_write_add_filter_bzip2(a);
        else if (kind == ak_tarxz)
            archive_write_add_filter_xz(a);
    }
    std::vector<char> buffer(16 * 1024 * 1024);
    size_t used = 0;
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        archive_write_free(a);
        return std::string();
    }
    bool ok = true;
    for (const Tarchiveentry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_mtime(entry, e.mtime, 0);
        switch (e.kind) {
        case aek_file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, la_int64_t(e.bytes.size()));
            break;
        case aek_folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case aek_symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.c_str());
            break;
        case aek_hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.c_str());
            break;
        case aek_fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        case aek_device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
            break;
        }
        archive_entry_set_perm(entry, e.kind == aek_folder ? 0755 : e.mode);
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.kind == aek_file && !e.bytes.empty())
            ok = ok && archive_write_data(a, e.bytes.data(), e.bytes.size()) == la_ssize_t(e.bytes.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok ? std::string(buffer.data(), used) : std::string();
}

// One file compressed whole by one of libarchive's filters (".bz2", ".xz" and
// the like).
inline std::string compressedwhole(const std::string& bytes, int (*filter)(archive*))
{
    archive* a = archive_write_new();
    archive_write_set_format_raw(a);
    filter(a);
    std::vector<char> buffer(bytes.size() + 4096);
    size_t used = 0;
    std::string result;
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) == ARCHIVE_OK) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, la_int64_t(bytes.size()));
        if (archive_write_header(a, entry) == ARCHIVE_OK &&
            archive_write_data(a, bytes.data(), bytes.size()) == la_ssize_t(bytes.size()) &&
            archive_write_close(a) == ARCHIVE_OK)
            result.assign(buffer.data(), used);
        archive_entry_free(entry);
    }
    archive_write_free(a);
    return result;
}

// One file compressed whole with gzip (a ".gz" file), without a time stamp.
inline std::string gzipped(const std::string& bytes)
{
    return compressedwhole(bytes, [](archive* a) {
        const int status = archive_write_add_filter_gzip(a);
        archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
        return status;
    });
}

// A file uuencoded whole under the name of its "begin" line (the classic
// form: a length character, then four characters of six bits for every three
// bytes, each as 32 + value with 0 written as "`"; 45 bytes a line).
inline std::string uuencoded(const std::string& bytes, const std::string& name)
{
    auto character = [](unsigned value) { return char(value == 0 ? '`' : 32 + value); };
    std::string text = "begin 644 " + name + "\n";
    for (size_t at = 0; at < bytes.size(); at += 45) {
        const size_t count = std::min<size_t>(45, bytes.size() - at);
        text += character(unsigned(count));
        for (size_t k = 0; k < count; k += 3) {
            unsigned group = 0;
            for (size_t b = 0; b < 3; ++b)
                group = group << 8 | (k + b < count ? uint8_t(bytes[at + k + b]) : 0u);
            for (int shift = 18; shift >= 0; shift -= 6)
                text += character((group >> shift) & 63);
        }
        text += "\n";
    }
    return text + "`\nend\n";
}

inline uint32_t zipword(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

inline void putzipword(std::string& bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + size_t(i)] = char(value >> (8 * i));
}

// A ZIP whose entries' names hold bytes the writer would not take: every
// name of the placeholder's length that equals it is written over with name,
// and with utf8 the entries' flag that says their names are UTF-8 is set (a
// name that says so and is not makes libarchive give no name at all).
inline std::string renamezipentries(std::string zip, const std::string& placeholder, const std::string& name,
                                    bool utf8)
{
    for (size_t at = zip.find(placeholder); at != std::string::npos; at = zip.find(placeholder, at + 1))
        zip.replace(at, placeholder.size(), name.substr(0, placeholder.size()));
    if (utf8) {
        for (size_t at = 0; at + 10 <= zip.size(); ++at) {
            const uint32_t signature = zipword(zip, at, 4);
            const size_t flags = signature == 0x04034B50 ? at + 6 : signature == 0x02014B50 ? at + 8 : 0;
            if (flags)
                putzipword(zip, flags, zipword(zip, flags, 2) | 0x0800, 2);
        }
    }
    return zip;
}

// Two ZIP archives of one member each joined into one of two members: the
// local parts one after the other, then both central entries (the second's
// offset moved), then a new end record. The writer sets its encryption
// for a whole archive, so an archive of one protected and one plain member
// is made this way.
inline std::string joinzips(const std::string& first, const std::string& second)
{
    constexpr size_t endsize = 22;
    auto parts = [](const std::string& zip, std::string& local, std::string& central) {
        const size_t end = zip.size() - endsize;
        const size_t centraloffset = zipword(zip, end + 16, 4);
        local = zip.substr(0, centraloffset);
        central = zip.substr(centraloffset, end - centraloffset);
    };
    std::string local1, central1, local2, central2;
    parts(first, local1, central1);
    parts(second, local2, central2);
    putzipword(central2, 42, zipword(central2, 42, 4) + uint32_t(local1.size()), 4);
    std::string end = first.substr(first.size() - endsize);
    putzipword(end, 8, 2, 2);
    putzipword(end, 10, 2, 2);
    putzipword(end, 12, uint32_t(central1.size() + central2.size()), 4);
    putzipword(end, 16, uint32_t(local1.size() + local2.size()), 4);
    return local1 + local2 + central1 + central2 + end;
}
