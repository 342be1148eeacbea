// Reads Spectrum files through the load dispatch exactly as the program opens
// them (the type from the name, the CRC-32 of the whole file, the messages of
// the readers shown nowhere) and lists their records, so that our readers can
// be timed and compared with other tools; with -w it writes each document
// back through the writer table.
//
//   bench_readfile [-w OUT] FILE...
//   bench_readfile --generate-tap COUNT FOLDER
//   bench_readfile --generate-snapshots COUNT FOLDER
//   bench_readfile --generate-everychunk FILE
//   bench_readfile --generate-peerchunks FILE
//
// Standard output, one line per record, tab-separated: file (only with
// several FILEs), index, block type, block-type name, block number, data
// length, address, CRC-32 (8 hex digits), pause, name, info. Tabs, line ends,
// other control characters and "\" in a text are written as \t, \n, \r, \xHH
// and \\; texts are converted from Windows-1252 to UTF-8.
// Standard error, one line per file: the dispatch's result (the file type
// read, 0 when the file was not read), the number of records and the time,
// then the total time and the peak memory of the process.
// -w OUT writes the document to OUT in the format of OUT's extension; with
// several FILEs OUT is a folder, and each is written to OUT/<its name> in its
// own format. Exits 1 when a file cannot be read or written, 2 on bad usage.
// --generate-tap writes COUNT varied TAP files (bench/tapgenerator.h),
// --generate-snapshots COUNT varied SNA, Z80 and SZX files and
// --generate-everychunk the SZX of every chunk and --generate-peerchunks
// that SZX but the chunks libspectrum passes over (bench/snapgenerator.h).
#include "snapgenerator.h"
#include "tapgenerator.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tclock = std::chrono::steady_clock;

// Printable ASCII, the most of every listing, is shown as it stands.
bool plaintext(std::string_view text)
{
    for (const char c : text)
        if (c < 32 || c >= 127 || c == '\\')
            return false;
    return true;
}

// A text as the listing shows it.
std::string escaped(std::string_view text)
{
    if (plaintext(text))
        return std::string(text);
    std::string line;
    for (char c : cp1252toutf8(text)) {
        switch (c) {
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\\': line += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 32 || c == 127)
                line += "\\x" + inttohex(static_cast<unsigned char>(c), 2);
            else
                line += c;
        }
    }
    return line;
}

// The listing gathered in a buffer kept for the whole run and written out a
// large piece at a time.
class Tlisting {
public:
    ~Tlisting() { flush(); }
    void put(std::string_view text)
    {
        if (text.size() > sizeof buffer_ - used_) {
            flush();
            if (text.size() > sizeof buffer_) {
                std::fwrite(text.data(), 1, text.size(), stdout);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void putescaped(std::string_view text)
    {
        if (plaintext(text))
            put(text);
        else
            put(escaped(text));
    }
    void flush()
    {
        std::fwrite(buffer_, 1, used_, stdout);
        used_ = 0;
    }

private:
    char buffer_[1 << 16];
    size_t used_ = 0;
};

// Writes a number at p; with orempty, nothing for a negative one.
char* putnumber(char* p, int64_t value, bool orempty = false)
{
    if (orempty && value < 0)
        return p;
    return writedecimal(p, value);
}

void printrecords(const TSpectrumFile& file, const std::string& prefix, Tlisting& listing)
{
    static constexpr char hexdigits[] = "0123456789ABCDEF";
    char fields[160];
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        const int32_t length = file.getblocklength(i);
        // The CRC-32 the record carries, as the program shows it (worked out
        // now where the reader left it for later); 0 without data.
        uint32_t crc = 0;
        file.getblockcrc(i, crc);
        std::string_view typename_ = gettemplatenamepart(getblockdescription(type));
        while (!typename_.empty() && typename_.front() == ' ')
            typename_.remove_prefix(1);
        listing.put(prefix);
        char* p = putnumber(fields, i);
        *p++ = '\t';
        p = putnumber(p, type);
        *p++ = '\t';
        listing.put({fields, size_t(p - fields)});
        listing.putescaped(typename_);
        p = fields;
        *p++ = '\t';
        p = putnumber(p, file.getblocknumber(i));
        *p++ = '\t';
        p = putnumber(p, length);
        *p++ = '\t';
        p = putnumber(p, file.getblockaddress(i, false), true);
        *p++ = '\t';
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = hexdigits[(crc >> shift) & 15];
        *p++ = '\t';
        p = putnumber(p, parsepause(file.fieldview(i, brf_pause)), true);
        *p++ = '\t';
        listing.put({fields, size_t(p - fields)});
        listing.putescaped(file.fieldview(i, brf_name));
        listing.put("\t");
        listing.putescaped(file.fieldview(i, brf_info));
        listing.put("\n");
    }
}

// Reads one file; false when it cannot be read or the dispatch read nothing.
bool readone(const std::string& name, TSpectrumFile& file, bool several, Tlisting& listing)
{
    const auto start = Tclock::now();
    TMemoryStream stream;
    if (!stream.loadfromfile(name)) {
        std::fprintf(stderr, "%s: cannot be read\n", name.c_str());
        return false;
    }
    // The file information record carries the file's CRC-32: the load works
    // it out (from the pieces it takes, where the reader can).
    std::vector<std::string> messages;
    const int64_t size = int64_t(stream.size());
    const int result = file.loadfromstream(stream, name, size > INT32_MAX ? 0 : int32_t(size), 0, nullptr, false,
                                           true, false, &messages, true);
    const double seconds = std::chrono::duration<double>(Tclock::now() - start).count();
    printrecords(file, several ? escaped(name) + '\t' : std::string(), listing);
    std::fprintf(stderr, "%s: result %d (%s), %d records, %.3f ms\n", name.c_str(), result,
                 result ? "read" : "not read", file.getblockcount(), seconds * 1000.0);
    for (const std::string& message : messages)
        std::fprintf(stderr, "%s: %s\n", name.c_str(), escaped(message).c_str());
    return result != 0;
}

bool writeone(const TSpectrumFile& file, const std::string& target)
{
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    const int code = savetostream(arguments, target);
    if (arguments.skipped) {
        std::string indexes;
        for (int index : arguments.skippedrecords)
            indexes += (indexes.empty() ? "" : ", ") + std::to_string(index);
        std::fprintf(stderr, "%s: records not written: %s\n", target.c_str(), indexes.c_str());
    }
    if (code != 0) {
        std::fprintf(stderr, "%s: writing failed with code %d%s%s\n", target.c_str(), code,
                     arguments.message.empty() ? "" : ": ", arguments.message.c_str());
        return false;
    }
    if (!out.savetofile(target)) {
        std::fprintf(stderr, "%s: cannot be written\n", target.c_str());
        return false;
    }
    return true;
}

int generate(int count, const std::string& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    const std::vector<std::string> files = generatetapfiles(count);
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tape%04zu.tap", i);
        if (!writewholefile((fs::path(folder) / name).string(), files[i])) {
            std::fprintf(stderr, "cannot write %s\n", (fs::path(folder) / name).c_str());
            return 1;
        }
    }
    return 0;
}

int generatesnapshots(int count, const std::string& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    const auto files = snapgenerator::generatesnapshotfiles(count);
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "snap%04zu%s", i, files[i].first.c_str());
        if (!writewholefile((fs::path(folder) / name).string(), files[i].second)) {
            std::fprintf(stderr, "cannot write %s\n", (fs::path(folder) / name).c_str());
            return 1;
        }
    }
    return 0;
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [-w OUT] FILE...   list the records of each FILE; -w writes it to OUT\n"
                 "                             (with several FILEs OUT is a folder)\n"
                 "       %s --generate-tap COUNT FOLDER   write COUNT varied TAP files\n"
                 "       %s --generate-snapshots COUNT FOLDER   write COUNT varied SNA, Z80 and SZX files\n"
                 "       %s --generate-everychunk FILE   write an SZX of every chunk\n"
                 "       %s --generate-peerchunks FILE   the same but the chunks libspectrum passes over\n",
                 program, program, program, program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--generate-tap")
        return generate(std::atoi(args[1].c_str()), args[2]);
    if (args.size() == 3 && args[0] == "--generate-snapshots")
        return generatesnapshots(std::atoi(args[1].c_str()), args[2]);
    if (args.size() == 2 && args[0] == "--generate-everychunk")
        return writewholefile(args[1], snapgenerator::everychunkszx()) ? 0 : 1;
    if (args.size() == 2 && args[0] == "--generate-peerchunks")
        return writewholefile(args[1], snapgenerator::everychunkszx(11, true)) ? 0 : 1;
    std::string out;
    if (!args.empty() && args[0] == "-w") {
        if (args.size() < 2)
            return usage(argv[0]);
        out = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || (!args.empty() && args[0].size() > 1 && args[0][0] == '-' && args[0] != "--"))
        return usage(argv[0]);
    if (args[0] == "--")
        args.erase(args.begin());
    const bool several = args.size() > 1;
    if (several && !out.empty()) {
        std::error_code error;
        fs::create_directories(out, error);
        if (!fs::is_directory(out, error)) {
            std::fprintf(stderr, "%s: not a folder\n", out.c_str());
            return 1;
        }
    }
    const auto start = Tclock::now();
    bool ok = true;
    // One document for all files, emptied before each: a new document draws
    // its block icons first, which is no part of reading a file.
    TSpectrumFile file;
    Tlisting listing;
    for (const std::string& name : args) {
        file.clear();
        if (!readone(name, file, several, listing)) {
            ok = false;
            continue;
        }
        if (!out.empty()) {
            const std::string target = several ? (fs::path(out) / fs::path(name).filename()).string() : out;
            ok = writeone(file, target) && ok;
        }
    }
    listing.flush();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "%zu files, %.3f s, peak memory %.1f MiB\n", args.size(),
                 std::chrono::duration<double>(Tclock::now() - start).count(),
                 static_cast<double>(usage.ru_maxrss) / 1024.0);
    return ok ? 0 : 1;
}
