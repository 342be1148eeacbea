// The bytes of the block clipboard, apart from any clipboard: records travel
// between file windows, and between the programs of the family, as one block
// that holds a signed 32-bit little-endian size n and then n bytes of a
// complete family meta file of the records. What another program left on the
// clipboard is untrusted: the size is checked against the block before a
// byte of the meta file is read, and the meta reader does the rest.
#pragma once

#include <string>
#include <string_view>

class TProgress;
class TSpectrumFile;

// The name of the private format, as the family registers it.
constexpr std::string_view blockclipboardformatname = "Sorbel file";

// Results of reading a clipboard block; text n of clipboardblockmessages
// says why. Only cb_metafile comes with a message for the user: the meta
// reader's own (metaresultmessages[metacode], naming the record it failed at
// in metatext). For cb_stopped the caller says what stopped it (the
// target's loadstop()).
enum Tclipboardblockresult : int {
    cb_ok = 0,
    cb_nosize = 1,       // fewer than four bytes: no size field
    cb_negativesize = 2,
    cb_shortblock = 3,   // the size field runs past the block
    cb_metafile = 4,     // the meta file in it failed to read
    cb_stopped = 5,      // more records than the target has room for, or the user's break
};
extern const std::string_view clipboardblockmessages[6];

// Every record of the list as a clipboard block; gives the meta writer's code
// (0 = success; the block is empty otherwise).
int encodeclipboardblock(const TSpectrumFile& file, std::string& block);

// Reads the records of a clipboard block into records (emptied first), block
// groups kept, as a load of them into the target would make them: within the
// room the target's record limit leaves, halting at the user's break through
// the progress display (TSpectrumFile::unpackrecords). The target itself is
// not changed; its loadstop() tells what stopped a read (cb_stopped). On any
// failure records is empty; metacode holds the meta reader's code for
// cb_metafile (else 0), and metatext, when given, its message.
Tclipboardblockresult decodeclipboardblock(std::string_view block, TSpectrumFile& target, TSpectrumFile& records,
                                           int& metacode, TProgress* progress = nullptr,
                                           std::string* metatext = nullptr);
