// Shared parts of the fuzz targets, and the closed disk: the fuzz build links
// every target with --wrap for the core's whole-file reads and writes, so the
// calls land in the refusing stand-ins below. A fuzzed source that names
// "/etc/passwd" in INCBIN or OUTPUT then gets a read or write error, as on a
// machine without that file, and the run depends on nothing but its input.
#include "fuzzsupport.h"

#include "common/cp1252.h"
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The stand-ins, under the names the linker gives the wrapped calls
// (tests/fuzz/CMakeLists.txt lists the same symbols).
bool refusereadwholefile(const std::string&, std::string& bytes) asm(
    "__wrap__Z13readwholefileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS4_");
bool refusewritewholefile(const std::string&, std::string_view) asm(
    "__wrap__Z14writewholefileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt17basic_string_viewIcS2_E");
bool refusereadtextfile(const std::string&, Tfiletext& text, Ttextformat& format) asm(
    "__wrap__Z12readtextfileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEER9TfiletextR11Ttextformat");
bool refuseloadfromfile(TMemoryStream* stream, const std::string&) asm(
    "__wrap__ZN13TMemoryStream12loadfromfileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
bool refusesavetofile(const TMemoryStream* stream, const std::string&) asm(
    "__wrap__ZNK13TMemoryStream10savetofileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

bool refusereadwholefile(const std::string&, std::string& bytes)
{
    bytes.clear();
    return false;
}

bool refusewritewholefile(const std::string&, std::string_view)
{
    return false;
}

bool refusereadtextfile(const std::string&, Tfiletext& text, Ttextformat& format)
{
    text.clear();
    format = Ttextformat();
    return false;
}

bool refuseloadfromfile(TMemoryStream* stream, const std::string&)
{
    stream->clear();
    return false;
}

bool refusesavetofile(const TMemoryStream*, const std::string&)
{
    return false;
}

namespace {

// A program linked without the wraps would write here: it stops at once
// instead of fuzzing with the disk open.
const bool diskclosed = [] {
    const std::string probe = "/tmp/tamsel-fuzz-disk-probe";
    if (writewholefile(probe, "x")) {
        std::remove(probe.c_str());
        std::fprintf(stderr, "fuzz target linked without the file wraps: the disk is open\n");
        std::abort();
    }
    return true;
}();

class Tquietsink : public TMessageSink {
public:
    void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        return defaultanswer;
    }
};

}  // namespace

void quietmessages()
{
    static Tquietsink sink;
    if (&messagesink() != &sink)
        installmessagesink(&sink);
}

TSpectrumFile& fuzzdocument(int slot)
{
    static TSpectrumFile documents[2];
    TSpectrumFile& document = documents[slot & 1];
    document.clear();
    document.setmodified(false);
    return document;
}

std::string walkrecords(const TSpectrumFile& file)
{
    std::string summary;
    for (int i = 0; i < file.getblockcount(); ++i) {
        int type = 0;
        std::string params;
        const std::string* data = nullptr;
        int32_t length = 0, pause = 0;
        file.getblock(i, type, params, data, length, pause, 0);
        file.getblockaddress(i, true);
        Tblocklistitem item;
        file.fillitem(i, item);
        std::string record = file.getblockrecord(i);
        for (char& c : record)
            if (c == blockrecordseparator)
                c = '|';
        summary += record;
        summary += '|';
        summary += inttohex(calculatecrc32(data ? data->data() : nullptr, data ? int64_t(data->size()) : 0), 8);
        summary += '\n';
    }
    return summary;
}

std::string fuzzfilename(uint8_t typebyte)
{
    const filetypedescriptor& row = filetypetable[typebyte % filetypecount];
    if (row.extensions[0].empty())
        return "fuzz";
    return "fuzz." + std::string(row.extensions[0]);
}
