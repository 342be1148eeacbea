// The BASIC loader generators, and what they carry besides the BASIC they
// write: the turbo loading routine (our own Z80 code, resources/
// turboloader.asm, assembled into resources/turboloader.bin and built into
// the program) with the tape timing it loads, the loading-screen picture, and
// the user's own copies of Beta BASIC, which are no part of this program: a
// setting names a tape file of each interpreter version (the blocks its own
// line 1 saves), and the Beta BASIC loader takes the interpreter's code and
// its line 0 from there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TProgress;
class TSpectrumFile;

// The seven values of a TZX turbo speed data block (ID 11h) the turbo loader
// generators write, in T-states and pulses; the turbo loader's source holds
// the same values as TURBO_... and measures by them.
struct Tturbotiming {
    int32_t pilot, sync1, sync2, zero, one, pilotpulses, lastbits;
};
constexpr Tturbotiming turboloadertiming{2165, 714, 714, 475, 951, 4868, 8};

// Where the loader program puts the turbo loading routine ("turboload").
constexpr int32_t turboloaderaddress = 64036;

// The pause (ms) behind the turbo blocks the loader loads last.
constexpr int32_t turboblockpause = 1000;

// Resource numbers of loadresourcetext.
enum Tloaderresource : int {
    lr_loadingpicture = 10001,  // the middle third of the loading screen
    lr_turboloader = 11000,     // the turbo loading routine
};

// The bytes of one of our own resources; empty for any other number.
std::string loadresourcetext(int id);

// The loading screen: the picture in its middle third, white paper.
std::string loadingscreen();

// The settings that name the user's Beta BASIC tape files: a key of the
// settings store and one value per interpreter version.
constexpr std::string_view betabasicsettingskey = "\\Software\\Vorrekhaus\\Tamsel\\Beta BASIC";

enum Tbetabasicvariant : int {
    bbv_first = 5,
    bbv_30 = 5,       // Beta BASIC 3.0
    bbv_31 = 6,       // 3.1
    bbv_40 = 7,       // 4.0, 128K only
    bbv_40dtape = 8,  // 4.0 +D, 128K, tape loader
    bbv_40ddisk = 9,  // 4.0 +D, 128K, disk loader
    bbv_last = 9,
};

// What a variant's loader takes from the user's file: the code blocks by
// name, address and length (the interpreter's memory image that its line 1
// saves), and the first line of its program, which must be line 0.
struct Tbetabasiccode {
    std::string_view name;
    int32_t address;
    int32_t length;
};
struct Tbetabasicvariantrow {
    int variant;
    std::string_view version;  // as the composer shows it
    std::string_view setting;  // the value naming the file
    int32_t rt;                // CLEAR address: the variable rt of the loader
    int codecount;
    std::array<Tbetabasiccode, 2> code;
};
extern const std::array<Tbetabasicvariantrow, 5> betabasicvariants;
const Tbetabasicvariantrow* findbetabasicvariant(int variant);

// The images a Beta BASIC loader needs, read from the user's file.
struct Tbetabasicimages {
    std::string line0;
    std::array<std::string, 2> code;
};

enum Tbetabasicresult : int {
    bbr_ok = 0,
    bbr_nosetting = 1,  // no file named for the version
    bbr_unreadable = 2, // the file cannot be read as a tape
    bbr_noline0 = 3,    // its first program does not begin with line 0
    bbr_nocode = 4,     // a code block of that name and length is missing
};
extern const std::string_view betabasicresultmessages[5];

// The settings that name the files, one per interpreter version ("3.0",
// "3.1", "4.0", "4.0 +D": the +D tape and disk loaders share theirs), in
// the order of the variants.
std::vector<std::string_view> betabasicsettings();
// The file the setting names; empty when none.
std::string readbetabasicsetting(std::string_view setting);
// Names the file under the setting (an empty name clears it); false when the
// settings cannot be written.
bool writebetabasicsetting(std::string_view setting, const std::string& filename);
// Whether a file holds what the loaders of the setting's version take from
// it; bbr_ok, or a code and its message.
Tbetabasicresult checkbetabasicfile(std::string_view setting, const std::string& filename, std::string& message);

// Reads the images of a variant from the file the settings name; on failure
// message says what is missing and where to name the file.
Tbetabasicresult readbetabasicimages(int variant, Tbetabasicimages& images, std::string& message);
// The same from a file given by name, and from a file's bytes (its name
// gives the format by its extension).
Tbetabasicresult readbetabasicfile(const Tbetabasicvariantrow& row, const std::string& filename, Tbetabasicimages& images,
                      std::string& message);
Tbetabasicresult readbetabasicbytes(const Tbetabasicvariantrow& row, std::string bytes, const std::string& filename,
                       Tbetabasicimages& images, std::string& message);

// The generators: each appends to the document a loader program and what it
// loads, ending with a placeholder program for the user's own. A generator
// that fails removes what it had appended, says what failed and answers
// false.
bool addstandardloader(TSpectrumFile& file, int32_t colour, std::string_view loadername, std::string_view programname);
bool addstandardscreenloader(TSpectrumFile& file, int32_t colour, std::string_view loadername,
                             std::string_view screenname, std::string_view programname);
bool addturboloader(TSpectrumFile& file, int32_t colour, std::string_view loadername, std::string_view programname);
bool addturboscreenloader(TSpectrumFile& file, int32_t colour, std::string_view loadername,
                          std::string_view screenname, std::string_view programname);
// Variants 5..9 (Beta BASIC 3.0, 3.1, 4.0, 4.0 +D tape, 4.0 +D disk);
// another variant appends nothing. The interpreter's file is read as a load
// reads it, under the progress display given: a read the user stops
// generates nothing and says nothing.
bool addbetabasicloader(TSpectrumFile& file, int variant, std::string_view programname,
                        TProgress* progress = nullptr);
