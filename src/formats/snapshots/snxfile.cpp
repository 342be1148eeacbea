// Specci snapshots (reader only).
#include "formats/snapshots/snxfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

// Indexed by Tsnxresult, whose codes are ordered differently from the plain snapshot codes.
const std::string_view snxresultmessages[snx_resultcount] = {
    "",
    "Invalid stack pointer!",
    "Invalid uncompressed size!",
    "Unexpected end of file!",
    "File read error!",
    "Invalid header!",
};
static_assert(std::size(snxresultmessages) == snx_resultcount);

namespace {

constexpr std::string_view snxsignature = "XSNA";
constexpr size_t snxregisterbase = 6;  // the SNA header layout starts here

}  // namespace

// Run-length decoding. E0-EF copies (low nibble + 1) literal bytes, and F0-FF repeats the next
// byte (low nibble + 1) times. A code below E0 is the high byte of a count whose low byte follows,
// then a flag byte: FF repeats the next byte count times, and anything else copies count literal
// bytes. For example, F3 41 gives four 41h bytes, and 01 00 FF 00 gives 256 zeros.
bool snxunpack(std::string_view data, size_t limit, std::string& out)
{
    TByteReader reader(data);
    auto literal = [&](size_t count) {
        std::string_view bytes;
        // The subtraction needs out to be no longer than limit on entry; both helpers refuse any
        // run that would pass limit, so that holds throughout.
        if (count > limit - out.size() || !reader.view(count, bytes))
            return false;
        out.append(bytes);
        return true;
    };
    auto repeat = [&](size_t count) {
        uint8_t value;
        if (count > limit - out.size() || !reader.u8(value))
            return false;
        out.append(count, char(value));
        return true;
    };
    while (!reader.atend()) {
        uint8_t code;
        // This read cannot fail, because atend was checked.
        reader.u8(code);
        bool ok;
        if (code >= 0xE0) {
            const size_t count = (code & 0x0F) + 1u;
            ok = code < 0xF0 ? literal(count) : repeat(count);
        } else {
            uint8_t low, flag;
            if (!reader.u8(low) || !reader.u8(flag))
                return false;
            // The count can be at most DFFFh. A count of 0 appends nothing but still consumes the
            // flag byte, plus the value byte for a repeat.
            const size_t count = (size_t(code) << 8) | low;
            ok = flag == 0xFF ? repeat(count) : literal(count);
        }
        if (!ok)
            return false;
    }
    // Input that ends before limit is reached still succeeds, so the caller checks the exact size.
    return true;
}

namespace {

Tsnxresult readsnx(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    if (bytes.size() < snxheadersize)
        return snx_endoffile;
    const std::string_view header = bytes.substr(0, snxheadersize);
    const Trecordview h(header);
    if (h.bytes(0, 4) != snxsignature)
        return snx_badheader;
    const std::string_view coded = bytes.substr(snxheadersize);
    if (coded.empty())
        return snx_endoffile;
    std::string memory;
    memory.reserve(ram48size);
    // Decoded RAM must be exactly 49152 bytes; a short result and an overflowing one are both a
    // bad size.
    if (!snxunpack(coded, ram48size, memory) || memory.size() != ram48size)
        return snx_badsize;
    Tsnapshotregisters r;
    // The SNA register layout is read from six bytes into the SNX header.
    readregisterfields(header, snxregisterbase, snaregisterlayout, r);
    readsnainterrupts(h.u8(snxregisterbase + snainterruptoffset), r);
    // PC is on the stack: both of its bytes must be RAM.
    uint16_t sp = uint16_t(r.sp), pc;
    // An SP below 4000h lies outside the RAM image. Otherwise popword reads PC from memory, and
    // the new SP and PC come from what it gives back.
    if (r.sp < ramstart || !popword(memory, sp, pc))
        return snx_badstackpointer;
    r.sp = sp;
    r.pc = pc;
    file.addregisterblocks(r, false);
    // The border colour is at byte 6 + 26 = 32 of the header.
    file.addinfoblock(borderinfo, {int64_t(h.u8(snxregisterbase + snaborderoffset))}, false);
    addsnapshotmemory(file, std::move(memory), ramstart);
    stream.seek(stream.size());
    return snx_ok;
}

}  // namespace

// The file type record is added first, so it is present even when the read fails.
Tsnxresult readsnxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_snx, crctext, true, size);
    return reportsnapshotcode(readsnx(file, stream), snxresultmessages, showmessages);
}

void registersnxreaders(Treadertable& table)
{
    table.add(ft_snx, codesnapshotrow<readsnxfile>);
}
