// SZX snapshots (.szx), the published chunked snapshot format with the "ZXST"
// magic, versions 1.x: an 8-byte header (magic, version, machine id, flags)
// followed by chunks of a 4-character id, a 32-bit payload size and the
// payload. The reader turns the machine, the registers and ports into
// information records, the RAM pages (zlib-compressed or not) into RAM page
// records and a memory image of the paged banks, and every peripheral's
// state, medium or memory into records of the szx block types. One table
// lists every chunk id with its reader and the size of its fixed part; a
// chunk's size is checked against the file once, and each reader sees only
// its own payload. There is no writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class TProgress;
class Treadertable;

constexpr size_t szxheadersize = 8;
constexpr size_t szxchunkheadersize = 8;
constexpr int szxmaxmachine = 16;

// The module's texts by index: machines 0..16, Multiface models 17..18,
// joystick kinds 19..27, mouse kinds 28..30, seek directions 31..32, Beta 128
// disk kinds 33..36, General Sound models 37..38, Plus D ROM kinds 39..41,
// Plus D disk kinds 42..45, Timex banks 46..47.
constexpr int szxnamecount = 48;
extern const std::array<std::string_view, szxnamecount> szxnames;
enum Tszxnamebase : int {
    szn_machine = 0,
    szn_multiface = 17,
    szn_joystick = 19,
    szn_mouse = 28,
    szn_seek = 31,
    szn_beta128disk = 33,
    szn_gsmodel = 37,
    szn_plusdrom = 39,
    szn_plusddisk = 42,
    szn_timexbank = 46,
};
// The paging kind of each machine id.
extern const std::array<uint8_t, szxmaxmachine + 1> szxpagingkinds;

// Zlib data inflated to at most cap bytes: false when they are no complete
// zlib stream or would inflate past the cap (an inflate bomb stops there;
// toolarge, when given, tells that case: the output passed the cap before a
// fault in the data showed).
bool szxinflate(std::string_view compressed, size_t cap, std::string& out, bool* toolarge = nullptr);
// Inflated data must reach exactly this size.
bool szxinflateexact(std::string_view compressed, size_t size, std::string& out);

struct libdeflate_decompressor;

// What the chunks of one file are inflated with: one decompressor and one
// room for the output, kept from chunk to chunk, each chunk copied out of it
// into a string of its own size. The answers are szxinflate's.
class Tszxinflater {
public:
    Tszxinflater();
    ~Tszxinflater();
    Tszxinflater(const Tszxinflater&) = delete;
    Tszxinflater& operator=(const Tszxinflater&) = delete;
    // As szxinflate; with exact the data are expected to reach the cap, and
    // room for all of it is made at once.
    bool inflate(std::string_view compressed, size_t cap, std::string& out, bool* toolarge = nullptr,
                 bool exact = false);
    // As szxinflateexact.
    bool inflateexact(std::string_view compressed, size_t size, std::string& out);

private:
    libdeflate_decompressor* decompressor_ = nullptr;
    std::unique_ptr<char[]> room_;
    size_t roomsize_ = 0;
};
// Caps for data inflated "to any size": interface memory and ROMs, and
// embedded tape and disk images.
constexpr size_t szxmemorycap = size_t(1) << 20;
constexpr size_t szxmediacap = size_t(64) << 20;

// One row of the chunk table: the id (NUL-padded to four characters in the
// file) and the bytes its fixed part needs before the reader is called.
struct Tszxchunkinfo {
    std::string_view id;
    uint32_t fixedsize;
};
// Every chunk id with a reader, in the order of the format's chunk list.
std::span<const Tszxchunkinfo> szxchunkids();

// True when the whole file was read; records added before a failure stay.
// Shows no messages.
bool readszxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                 TProgress* progress, int64_t filesize);

// The load dispatch's row for SZX snapshots.
void registerszxreaders(Treadertable& table);
