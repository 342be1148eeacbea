// The closed disk of the fuzz targets: tests/fuzz/CMakeLists.txt links every
// target with --wrap for the core's whole-file reads and writes, so the calls
// land in the refusing stand-ins below. A fuzzed source that names
// "/etc/passwd" in INCBIN or OUTPUT then gets a read or write error, as on a
// machine without that file, and the run depends on nothing but its input.
#include "common/memorystream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The stand-ins, under the names the linker gives the wrapped calls
// (tests/fuzz/CMakeLists.txt lists the same symbols).
bool refusereadwholefile(const std::string&, std::string& bytes) asm(
    "__wrap__Z13readwholefileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERS4_");
bool refusewritewholefile(const std::string&, std::string_view, int* error, Twritekind) asm(
    "__wrap__Z14writewholefileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt17basic_string_viewIcS2_EPi10Twritekind");
bool refuseloadfromfile(TMemoryStream* stream, const std::string&) asm(
    "__wrap__ZN13TMemoryStream12loadfromfileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
bool refusesavetofile(const TMemoryStream* stream, const std::string&, int* error) asm(
    "__wrap__ZNK13TMemoryStream10savetofileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPi");

bool refusereadwholefile(const std::string&, std::string& bytes)
{
    bytes.clear();
    return false;
}

bool refusewritewholefile(const std::string&, std::string_view, int* error, Twritekind)
{
    if (error)
        *error = EACCES;
    return false;
}

bool refuseloadfromfile(TMemoryStream* stream, const std::string&)
{
    stream->clear();
    return false;
}

bool refusesavetofile(const TMemoryStream*, const std::string&, int* error)
{
    if (error)
        *error = EACCES;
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

}  // namespace
