// The BASIC loader generators: a loader program, what it loads and a
// placeholder program for the user's own, appended to a document as one batch
// of tape (or, for the Beta BASIC disk loader, M.G.T.) blocks. They live
// beside the BASIC tokeniser that writes their programs and work through the
// document's public operations, so the model names no format module. The
// turbo loading routine and the loading picture are our own resources, Beta
// BASIC the user's own copy.
#include "formats/basic/loadergenerators.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/basicvariables.h"
#include "formats/basic/spectrumnumber.h"
#include "formats/failedread/loadfailure.h"
#include "model/filetypes.h"
#include "model/headerbuilders.h"
#include "model/headertables.h"
#include "model/loadmessagesink.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"
#include "platform/saferegistry.h"

#include <algorithm>
#include <new>
#include <vector>

// The bytes of resources/turboloader.bin, built in by the build.
extern const unsigned char turboloaderbytes[];
// Byte count of turboloaderbytes; loadresourcetext copies exactly this many bytes, so a zero byte
// inside the routine does not cut it short.
extern const size_t turboloaderbytessize;

namespace {

constexpr uint8_t loadingattribute = 56;  // black ink on white paper
// The Spectrum bitmap is three thirds of 2048 bytes, 6144 in all, each third 64 pixel lines of 32
// bytes; the 768 attribute bytes after it are one per 8 x 8 cell, 32 x 24.
constexpr size_t screenthird = 2048;
constexpr size_t screenpixels = 6144;
constexpr size_t screenattributes = 768;

// The placeholder's REM text, BRIGHT 1 ... BRIGHT 0 around it.
const std::string placeholdertext =
    std::string("\x13\x01", 2) + "Enter your program here or paste it with clipboard function" +
    std::string("\x13\x00", 2);
// Framed with BRIGHT like placeholdertext; the turbo loaders put it in a REM line between loading
// the routine and loading the program.
const std::string optionaltext =
    std::string("\x13\x01", 2) + "Add optional code LOADings here, beginning with LET l=USR 64036" +
    std::string("\x13\x00", 2);

// The letters of the loading picture, 5 x 7 dots each.
const std::array<std::array<std::string_view, 7>, 6> logoletters = {{
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
}};
// Each dot of a letter becomes a 4 x 4 pixel block, so a letter is 20 x 28 pixels.
constexpr int logoscale = 4;
// Pixels between letters: six letters make the logo 6 * 20 + 5 * 4 = 140 pixels wide.
constexpr int logogap = 4;

// One third of the screen bitmap with the program's name in big letters.
std::string loadingpicture()
{
    // Starts with every bit clear; only the pixels of '#' dots are set, so the rest of the third
    // shows paper.
    std::string third(screenthird, '\0');
    const int letterwidth = 5 * logoscale;
    const int width = int(logoletters.size()) * letterwidth + int(logoletters.size() - 1) * logogap;
    // Centres the logo in the 256 x 64 pixels of a third: left = (256 - 140) / 2 = 58, top = (64 -
    // 28) / 2 = 18.
    const int left = (256 - width) / 2;
    const int top = (64 - 7 * logoscale) / 2;
    for (size_t n = 0; n < logoletters.size(); ++n)
        for (int row = 0; row < 7 * logoscale; ++row)
            for (int column = 0; column < letterwidth; ++column) {
                // Integer division maps a pixel back to its dot, so dot (r, c) covers pixel rows
                // 4r to 4r+3 and columns 4c to 4c+3.
                if (logoletters[n][size_t(row / logoscale)][size_t(column / logoscale)] != '#')
                    continue;
                // Letter n begins 24 pixels (20 wide plus the 4-pixel gap) after letter n - 1.
                const int x = left + int(n) * (letterwidth + logogap) + column;
                const int y = top + row;
                // Pixel line y of a third: line in cell (bits 0-2), then cell row.
                const size_t address = size_t(((y & 7) << 8) | ((y >> 3) << 5) | (x >> 3));
                // Bit 7 is the leftmost pixel of a byte, so x = 58 sets 0x80 >> 2 = 0x20; OR keeps
                // pixels already set in the same byte.
                third[address] = char(uint8_t(third[address]) | (0x80 >> (x & 7)));
            }
    return third;
}

// Copies the seven fields of turboloadertiming, widened to 64 bits, in the order the turbo info
// record takes them: pilot, both syncs, zero, one, pilot pulse count, last-byte bits.
Ttemplatevalues turbovalues()
{
    const Tturbotiming& t = turboloadertiming;
    return {int64_t(t.pilot), int64_t(t.sync1), int64_t(t.sync2), int64_t(t.zero),
            int64_t(t.one),   int64_t(t.pilotpulses), int64_t(t.lastbits)};
}

// Replaces each "%s" in pattern with the next value in order. Once the values run out further "%s"
// are copied as they stand, surplus values are ignored, and a lone '%' is copied unchanged.
// Example: "20 LOAD \"%s\"" with {"game"} gives 20 LOAD "game".
std::string formatline(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string line;
    auto value = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && value != values.end()) {
            line += *value++;
            // Steps past the 's' as well, so it is not copied after the value.
            ++i;
        } else {
            line += pattern[i];
        }
    }
    return line;
}

// Fills up to three "%s" with one number: colour 1 turns the BORDER/PAPER/INK pattern into BORDER
// 1: PAPER 1: INK 1.
std::string colourline(std::string_view pattern, int32_t colour)
{
    const std::string c = std::to_string(colour);
    return formatline(pattern, {c, c, c});
}

// The program lines a loader generator writes; the failure says which line
// would not tokenise.
bool tokenise(TStringList lines, int dialect, std::string& bytes, std::string& failure)
{
    // bytes is cleared up front, so a failed call leaves no bytes from an earlier program; failure
    // is written only on failure, so on success the caller's failure text is left as it was.
    std::string message;
    bytes.clear();
    // Any result other than bt_ok counts as failure and passes the tokeniser's message on.
    if (tokenisebasic(lines, bytes, dialect, message) == bt_ok)
        return true;
    failure = message;
    return false;
}

// The user's Beta BASIC tape file, read once; its line 0 and code blocks are
// taken from it as the loader needs them.
class Tbetabasicsource {
public:
    // Holds the row by reference, so the row must outlive the source.
    explicit Tbetabasicsource(const Tbetabasicvariantrow& row) : row_(row) {}

    // The file is read as a load reads it, under the display given (none: without one).
    Tbetabasicresult open(const std::string& filename, std::string& message, TProgress* progress = nullptr);
    // Loads bytes already in memory; open reads the file and then hands over to this. One of the
    // two must succeed before line0 and code, which only search file_.
    Tbetabasicresult openbytes(std::string bytes, const std::string& filename, std::string& message,
                               TProgress* progress = nullptr);
    Tbetabasicresult line0(std::string& bytes, std::string& message) const;
    Tbetabasicresult code(int n, std::string& bytes, std::string& message) const;

private:
    // Gives the version and the block names and lengths searched for and put into messages.
    const Tbetabasicvariantrow& row_;
    // Names the file in messages; it is set even when the read fails.
    std::string filename_;
    // The blocks loaded from the user's file, cleared on each openbytes.
    TSpectrumFile file_;
};

}  // namespace

// ---------------------------------------------------------------- resources

std::string loadresourcetext(int id)
{
    // Any other id gives an empty string, which appendturbocode reports as a missing routine.
    switch (id) {
    case lr_loadingpicture: return loadingpicture();
    case lr_turboloader:
        return std::string(reinterpret_cast<const char*>(turboloaderbytes), turboloaderbytessize);
    default: return {};
    }
}

// The first third is empty, the logo fills the middle third, resize pads the last third with
// zeros, and one attribute per cell follows: 2048 + 2048 + 2048 + 768 = 6912 bytes.
std::string loadingscreen()
{
    std::string screen(screenthird, '\0');
    screen += loadresourcetext(lr_loadingpicture);
    screen.resize(screenpixels, '\0');
    screen.append(screenattributes, char(loadingattribute));
    return screen;
}

// ---------------------------------------------------------------- Beta BASIC

const std::array<Tbetabasicvariantrow, 5> betabasicvariants = {{
    {bbv_30, "3.0", "3.0", 47270, 1, {{{"BB2", 47271, 18097}, {}}}},
    {bbv_31, "3.1", "3.1", 46959, 1, {{{"cBeta 3.1", 46960, 18577}, {}}}},
    {bbv_40, "4.0 (128k only)", "4.0", 46279, 2, {{{"bbc1", 46280, 19088}, {"bbc2", 16384, 6144}}}},
    {bbv_40dtape, "4.0 +D (128k tape)", "4.0 +D", 46285, 2, {{{"bbc1", 46286, 19082}, {"bbc2", 16384, 6144}}}},
    {bbv_40ddisk, "4.0 +D (128k disk)", "4.0 +D", 46285, 2, {{{"bbc1", 46286, 19082}, {"bbc2", 16384, 6144}}}},
}};

// Linear search of the variant table; null for a variant not in it, which callers turn into false
// or bbr_nosetting.
const Tbetabasicvariantrow* findbetabasicvariant(int variant)
{
    for (const Tbetabasicvariantrow& row : betabasicvariants)
        if (row.variant == variant)
            return &row;
    return nullptr;
}

// Indexed by Tbetabasicresult, with an empty text for success. betabasicmessage fills each %s in
// order: version, file name, block name, byte count.
const std::string_view betabasicresultmessages[5] = {
    "",
    "Beta BASIC %s is not part of this program. Choose it in Options, page \"Beta BASIC files\": a tape "
    "file of your own copy, as its line 1 saves it.",
    "The Beta BASIC %s file \"%s\" cannot be read as a tape file.",
    "The first program of the Beta BASIC %s file \"%s\" does not begin with its line 0.",
    "The Beta BASIC %s file \"%s\" holds no CODE block \"%s\" of %s bytes.",
};
// Keeps one text for each result up to bbr_nocode, so betabasicmessage can index the table by code
// directly.
static_assert(std::size(betabasicresultmessages) == bbr_nocode + 1);

namespace {

// code must lie within the table; values fill the %s of its text in order.
std::string betabasicmessage(int code, std::initializer_list<std::string_view> values)
{
    return formatline(betabasicresultmessages[code], values);
}

// The data record behind a tape header record at index, when there is one.
const std::string* headerdata(const TSpectrumFile& file, int index)
{
    // The data is taken to be the very next record, whatever its type; null when the header is the
    // last record.
    const int next = index + 1;
    if (next >= file.getblockcount())
        return nullptr;
    return file.getblockdata(next);
}

Tbetabasicresult Tbetabasicsource::open(const std::string& filename, std::string& message, TProgress* progress)
{
    // Under the display from the file's first byte; a file larger than a
    // load reads is refused before, a read the user stopped needs no reason.
    std::string bytes;
    // Files larger than a load accepts are refused here, before any bytes are parsed.
    const Tfilereadresult read = readwholefile(filename, bytes, progress, TSpectrumFile::maxloadfilesize);
    if (read == frr_ok)
        return openbytes(std::move(bytes), filename, message, progress);
    const std::string why = filereadreason(read, filename);
    // When filereadreason gives no reason, message stays empty and callers show nothing.
    message = why.empty() ? std::string() : loadfailuretext(filename, why);
    filename_ = filename;
    return bbr_unreadable;
}

Tbetabasicresult Tbetabasicsource::openbytes(std::string bytes, const std::string& filename, std::string& message,
                                             TProgress* progress)
{
    // Clearing file_ first keeps blocks from an earlier open out of the searches.
    filename_ = filename;
    file_.clear();
    TMemoryStream stream(std::move(bytes));
    // A read that fails is said as every failed read is, with the reader's
    // reason; what a good read says stays unsaid, as it always did here. A
    // read the user stopped needs no reason.
    TLoadMessageSink sink(messagesink());
    int type;
    {
        // While this scope lasts the loader's messages go to sink and are held there, not shown;
        // the scope closes before the result is checked.
        const TScopedMessageSink holding(&sink);
        type = file_.loadfromstream(stream, filename, 0, 0, progress, true, false, false, nullptr);
    }
    // ft_none means no format took the bytes.
    if (type == ft_none) {
        message = file_.loadstop() == TSpectrumFile::ls_userbreak
                      ? std::string()
                      : sink.failure(filename, [&] { return loadfailure(stream, 0, filename, 0); });
        return bbr_unreadable;
    }
    // Refuses files that load as a non-tape header group, since line0 and code only look for tape
    // headers.
    if (getheadergroup(type) != hg_tape) {
        // A read the user stopped needs no reason.
        message = file_.loadstop() == TSpectrumFile::ls_userbreak
                      ? std::string()
                      : betabasicmessage(bbr_unreadable, {row_.version, filename_});
        return bbr_unreadable;
    }
    return bbr_ok;
}

Tbetabasicresult Tbetabasicsource::line0(std::string& bytes, std::string& message) const
{
    for (int i = 0; i < file_.getblockcount(); ++i) {
        const int type = file_.getblocktype(i);
        if (type != tapeprogramheader && type != tapeprogramlineheader)
            continue;
        const std::string* header = file_.getblockdata(i);
        const std::string* data = headerdata(file_, i);
        // A header of the wrong size or one with no record after it ends the search with
        // bbr_noline0.
        if (!header || header->size() != Ttapeheaderrecord::size || !data)
            break;
        // A line: number (big-endian), the length of the rest, the rest, 13.
        TByteReader reader(*data);
        uint16_t number = 0xFFFF, length = 0;
        std::string_view body;
        if (reader.u16be(number) && number == 0 && reader.u16le(length) && length > 0 && reader.view(length, body) &&
            body.back() == '\x0D') {
            bytes.assign(*data, 0, reader.position());
            return bbr_ok;
        }
        break;
    }
    message = betabasicmessage(bbr_noline0, {row_.version, filename_});
    return bbr_noline0;
}

Tbetabasicresult Tbetabasicsource::code(int n, std::string& bytes, std::string& message) const
{
    // n must be below the row's codecount.
    const Tbetabasiccode& wanted = row_.code[size_t(n)];
    for (int i = 0; i < file_.getblockcount(); ++i) {
        const int type = file_.getblocktype(i);
        // Screen headers count as well as bytes headers, since the second 4.0 block (16384, 6144)
        // covers the screen bitmap.
        if (type != tapebyteheader && type != tapescreensheader)
            continue;
        const std::string* header = file_.getblockdata(i);
        const std::string* data = headerdata(file_, i);
        // Unlike line0, a bad header here only skips to the next record.
        if (!header || header->size() != Ttapeheaderrecord::size || !data)
            continue;
        // Both the shown name and the exact byte count must match; the first block that does is
        // taken.
        if (shownheadername(header->substr(Ttapeheaderrecord::nameoffset, Ttapeheaderrecord::namesize)) ==
                wanted.name &&
            int64_t(data->size()) == wanted.length) {
            bytes = *data;
            return bbr_ok;
        }
    }
    message = betabasicmessage(bbr_nocode, {row_.version, filename_, wanted.name, std::to_string(wanted.length)});
    return bbr_nocode;
}

// The file the settings name for a variant; empty and a message when none.
bool betabasicfilename(const Tbetabasicvariantrow& row, std::string& filename, std::string& message)
{
    // The trimmed path from the settings; empty when nothing is set or the key cannot be opened.
    filename = readbetabasicsetting(row.setting);
    if (!filename.empty())
        return true;
    message = betabasicmessage(bbr_nosetting, {row.version});
    return false;
}

}  // namespace

namespace {

Tbetabasicresult readbetabasicsource(Tbetabasicsource& source, const Tbetabasicvariantrow& row, Tbetabasicimages& images,
                        std::string& message)
{
    if (const Tbetabasicresult code = source.line0(images.line0, message))
        return code;
    for (int n = 0; n < row.codecount; ++n)
        if (const Tbetabasicresult code = source.code(n, images.code[size_t(n)], message))
            return code;
    return bbr_ok;
}

}  // namespace

// Reads the named file from disk, then the images from it.
Tbetabasicresult readbetabasicfile(const Tbetabasicvariantrow& row, const std::string& filename, Tbetabasicimages& images,
                      std::string& message)
{
    Tbetabasicsource source(row);
    if (const Tbetabasicresult code = source.open(filename, message))
        return code;
    return readbetabasicsource(source, row, images, message);
}

// Like readbetabasicfile but from bytes already read, with no progress display.
Tbetabasicresult readbetabasicbytes(const Tbetabasicvariantrow& row, std::string bytes, const std::string& filename,
                       Tbetabasicimages& images, std::string& message)
{
    Tbetabasicsource source(row);
    if (const Tbetabasicresult code = source.openbytes(std::move(bytes), filename, message))
        return code;
    return readbetabasicsource(source, row, images, message);
}

// Each setting name once, in table order; a setting shared by several rows is listed once.
std::vector<std::string_view> betabasicsettings()
{
    std::vector<std::string_view> settings;
    for (const Tbetabasicvariantrow& row : betabasicvariants)
        if (std::find(settings.begin(), settings.end(), row.setting) == settings.end())
            settings.push_back(row.setting);
    return settings;
}

// Opens the key read-only, so reading creates nothing; a missing key or value gives empty text.
std::string readbetabasicsetting(std::string_view setting)
{
    TSafeRegistry registry;
    if (!registry.openkeyreadonly(std::string(betabasicsettingskey)))
        return std::string();
    return trim(registry.readstringdefault(std::string(setting), ""));
}

bool writebetabasicsetting(std::string_view setting, const std::string& filename)
{
    TSafeRegistry registry;
    if (!registry.openkey(std::string(betabasicsettingskey), true))
        return false;
    const std::string name = trim(filename);
    // An empty name, after trimming, removes the value; removing a value that is not there counts
    // as success.
    if (name.empty())
        return !registry.valueexists(std::string(setting)) || registry.deletevalue(std::string(setting));
    return registry.writestring(std::string(setting), name);
}

// Loads the file with the first row of that setting only to check it, dropping the images; an
// unknown setting gives bbr_nosetting and leaves message as it is.
Tbetabasicresult checkbetabasicfile(std::string_view setting, const std::string& filename, std::string& message)
{
    for (const Tbetabasicvariantrow& row : betabasicvariants)
        if (row.setting == setting) {
            Tbetabasicimages images;
            return readbetabasicfile(row, filename, images, message);
        }
    return bbr_nosetting;
}

// Variant to row, row to the file named in the settings, file to images; an unknown variant gives
// bbr_nosetting and leaves message as it is.
Tbetabasicresult readbetabasicimages(int variant, Tbetabasicimages& images, std::string& message)
{
    const Tbetabasicvariantrow* row = findbetabasicvariant(variant);
    if (!row)
        return bbr_nosetting;
    std::string filename;
    if (!betabasicfilename(*row, filename, message))
        return bbr_nosetting;
    return readbetabasicfile(*row, filename, images, message);
}

// ---------------------------------------------------------------- generators

namespace {

// A generator run: it takes the document's update lock when it begins and
// knows where it began, so that end can put back a failed run.
class Tgeneratorrun {
public:
    // first_ is the record count at the start: every record at that index or later belongs to this
    // run. The constructor's beginupdate is matched only by end, as the class has no destructor.
    explicit Tgeneratorrun(TSpectrumFile& file)
        : file_(file), first_(file.getblockcount()), wasmodified_(file.modified())
    {
        file_.beginupdate();
    }
    // Copying is refused, so two objects cannot both end one update.
    Tgeneratorrun(const Tgeneratorrun&) = delete;
    Tgeneratorrun& operator=(const Tgeneratorrun&) = delete;

    // Ends the run: on failure the records from its start on go again, the
    // modified flag is put back (under the lock, so nobody hears of it) and
    // the failure is shown, unless the user stopped it (quiet).
    bool end(bool ok, std::string_view what, const std::string& failure, bool quiet = false)
    {
        // On success the document is marked modified, whatever it was before.
        if (ok) {
            file_.endupdate();
            file_.setmodified(true);
            return true;
        }
        // Deletes from the last record down to first_, so the records still to delete keep their
        // indexes.
        for (int i = file_.getblockcount() - 1; i >= first_; --i)
            file_.deleteblock(i);
        // The old flag goes back before endupdate, while the lock still holds.
        file_.setmodified(wasmodified_);
        file_.endupdate();
        if (!quiet)
            showmessage(std::string(what) + " was not generated: " + failure, mk_error);
        return false;
    }

private:
    TSpectrumFile& file_;
    const int first_;
    const bool wasmodified_;
};

// No turbo record behind a block.
constexpr int32_t noturbo = -2;

// noturbo adds nothing; any other pause, 0 included, appends a turbo-data info record with the
// turbo timing and that pause.
void addturborecord(TSpectrumFile& file, int32_t pause)
{
    if (pause != noturbo)
        file.addinfoblockpause(tzxturbodata, turbovalues(), pause, true);
}

// A block's header and data, each followed by a turbo record when a pause
// for it is given.
struct Tturbopauses {
    // Both default to noturbo, so Tturbopauses{} gives a block at standard speed.
    int32_t header = noturbo;
    int32_t data = noturbo;
};

// One program as a tape header with an autostart line and its data.
bool appendtapeprogram(TSpectrumFile& file, std::string_view name, int32_t line, const std::string& program,
                       std::string& failure, Tturbopauses turbo = {})
{
    const auto length = int32_t(program.size());
    // A header that cannot be built is reported as the program being too long, and no data record
    // is added.
    if (!appendtapeheader(file, hk_programline,
                          {.name = name, .programlength = length, .variableslength = 0, .line = line}, -1)) {
        failure = "the program \"" + std::string(name) + "\" is too long.";
        return false;
    }
    addturborecord(file, turbo.header);
    file.addblockfromstring(programblock, length, program, -1, false);
    addturborecord(file, turbo.data);
    return true;
}

bool appendplaceholder(TSpectrumFile& file, std::string_view name, std::string& failure, Tturbopauses turbo = {})
{
    std::string program;
    return tokenise({"1 REM " + placeholdertext, "2 PAPER 7: INK 0"}, dl_basic48, program, failure) &&
           appendtapeprogram(file, name, 1, program, failure, turbo);
}

// The routine goes in at turboloaderaddress at standard speed, with no turbo records.
bool appendturbocode(TSpectrumFile& file, std::string& failure)
{
    const std::string code = loadresourcetext(lr_turboloader);
    if (code.empty()) {
        failure = "the turbo loading routine is missing.";
        return false;
    }
    const auto length = int32_t(code.size());
    appendtapeheader(file, hk_bytes, {.name = "turboload", .start = turboloaderaddress, .length = length}, -1);
    file.addblockfromstring(standardblock, length, code, -1, false);
    return true;
}

// A screen header under the given name and the 6912-byte loadingscreen, each with its turbo record
// when a pause is given; nothing here can fail.
void appendloadingscreen(TSpectrumFile& file, std::string_view name, Tturbopauses turbo)
{
    const std::string screen = loadingscreen();
    appendtapeheader(file, hk_screen, {.name = name}, -1);
    addturborecord(file, turbo.header);
    file.addblockfromstring(screensblock, int32_t(screen.size()), screen, -1, false);
    addturborecord(file, turbo.data);
}

}  // namespace

bool addstandardloader(TSpectrumFile& file, int32_t colour, std::string_view loadername, std::string_view programname)
{
    Tgeneratorrun run(file);
    std::string failure, loader;
    const bool ok = tokenise({colourline("10 BORDER %s: PAPER %s: INK %s: CLS", colour),
                              formatline("20 LOAD \"%s\"", {programname})},
                             dl_basic48, loader, failure) &&
                    appendtapeprogram(file, loadername, 10, loader, failure) &&
                    appendplaceholder(file, programname, failure);
    return run.end(ok, "The standard loader", failure);
}

bool addstandardscreenloader(TSpectrumFile& file, int32_t colour, std::string_view loadername,
                             std::string_view screenname, std::string_view programname)
{
    Tgeneratorrun run(file);
    std::string failure, loader;
    bool ok = tokenise({colourline("10 BORDER %s: PAPER %s: INK %s: CLS", colour),
                        formatline("20 LOAD \"%s\" SCREEN$: INK 7: PAPER 7: LOAD \"%s\"", {screenname, programname}),
                        "30 INK 0"},
                       dl_basic48, loader, failure) &&
              appendtapeprogram(file, loadername, 10, loader, failure);
    // The screen and the placeholder are appended only after the loader program went in.
    if (ok) {
        appendloadingscreen(file, screenname, {});
        ok = appendplaceholder(file, programname, failure);
    }
    return run.end(ok, "The screen loader", failure);
}

bool addturboloader(TSpectrumFile& file, int32_t colour, std::string_view loadername, std::string_view programname)
{
    Tgeneratorrun run(file);
    std::string failure, loader;
    bool ok = tokenise({colourline("1 BORDER %s: PAPER %s: INK %s: CLEAR 64035", colour),
                        "2 LOAD \"turboload\"CODE: LET l=USR 64036: LOAD \"\"CODE : REM Workaround for bug",
                        "3 REM " + optionaltext, formatline("4 LET l=USR 64036: LOAD \"%s\"", {programname})},
                       dl_basic48, loader, failure) &&
              appendtapeprogram(file, loadername, 0, loader, failure) && appendturbocode(file, failure);
    if (ok) {
        // The one-byte block that the loader's first call loads.
        appendtapeheader(file, hk_bytes, {.name = "", .start = 0, .length = 1}, 0);
        // Both records of the one-byte block get a turbo record with pause 0.
        addturborecord(file, 0);
        file.addblockfromstring(standardblock, 1, std::string(1, '\0'), -1, false);
        addturborecord(file, 0);
        // The placeholder's header gets pause 0 and its data turboblockpause.
        ok = appendplaceholder(file, programname, failure, {0, turboblockpause});
    }
    return run.end(ok, "The turbo loader", failure);
}

bool addturboscreenloader(TSpectrumFile& file, int32_t colour, std::string_view loadername,
                          std::string_view screenname, std::string_view programname)
{
    Tgeneratorrun run(file);
    std::string failure, loader;
    bool ok = tokenise({colourline("1 BORDER %s: PAPER %s: INK %s: CLEAR 64035", colour), "2 LOAD \"turboload\"CODE",
                        formatline("3 LET l=USR 64036: LOAD \"%s\"SCREEN$: INK 7: PAPER 7", {screenname}),
                        "4 REM " + optionaltext, formatline("5 LET l=USR 64036: LOAD \"%s\"", {programname})},
                       dl_basic48, loader, failure) &&
              appendtapeprogram(file, loadername, 0, loader, failure) && appendturbocode(file, failure);
    // The screen and the placeholder both get turboblockpause after header and data.
    if (ok) {
        appendloadingscreen(file, screenname, {turboblockpause, turboblockpause});
        ok = appendplaceholder(file, programname, failure, {turboblockpause, turboblockpause});
    }
    return run.end(ok, "The turbo screen loader", failure);
}

namespace {

// The loader lines of the Beta BASIC variants; %s is the program's name.
const std::array<std::string_view, 4> betabasic30lines = {
    "1 CLEAR rt: LOAD \"BB2\"CODE", "2 RANDOMIZE USR 58419", "3 LOAD \"%s\"", ""};
// Four entries per variant; addbetabasicloader skips empty ones, so 3.0 and the 4.0 variants write
// three lines and 3.1 writes four.
const std::array<std::string_view, 4> betabasic31lines = {
    "1 LET rt=PEEK 23730+256*PEEK 23731: SAVE \"Beta 3.1\" LINE 2: POKE PEEK 23631+256*PEEK 23632+2,181: SAVE "
    "\"cBeta 3.1\"CODE rt+1,65536-rt: STOP",
    "2 BORDER 0: PAPER 0: INK 7: CLEAR rt: LOAD \"cBeta 3.1\"CODE", "3 CLS : RANDOMIZE USR 46962: RANDOMIZE USR 58419",
    "4 LOAD \"%s\""};
const std::array<std::string_view, 4> betabasic40lines = {
    "1 LET rt=PEEK 23730+256*PEEK 23731: SAVE \"Beta Basic\" LINE 2: LET ch=PEEK 23631+256*PEEK 23632: POKE ch,27: "
    "POKE ch+1,17: POKE ch+2,27: POKE ch+3,17: SAVE \"bbc1\"CODE rt+1,65367-rt: RANDOMIZE USR 63039: RANDOMIZE USR "
    "59910: SAVE \"bbc2\"CODE 16384,6144: CLS : STOP",
    "2 CLEAR rt: LOAD \"bbc1\"CODE : RANDOMIZE USR 63039: INK 7: LOAD \"bbc2\"CODE 16384: RANDOMIZE USR 16640: "
    "INK 0: CLS : RANDOMIZE USR 58419",
    "3 LOAD \"%s\"", ""};
// The same lines as betabasic40lines with d* given to each SAVE and LOAD.
const std::array<std::string_view, 4> betabasic40disklines = {
    "1 LET rt=PEEK 23730+256*PEEK 23731: SAVE d*\"Beta Basic\" LINE 2: LET ch=PEEK 23631+256*PEEK 23632: POKE "
    "ch,27: POKE ch+1,17: POKE ch+2,27: POKE ch+3,17: SAVE d*\"bbc1\"CODE rt+1,65367-rt: RANDOMIZE USR 63039: "
    "RANDOMIZE USR 59910: SAVE d*\"bbc2\"CODE 16384,6144: CLS : STOP",
    "2 CLEAR rt: LOAD d*\"bbc1\"CODE : RANDOMIZE USR 63039: INK 7: LOAD d*\"bbc2\"CODE 16384: RANDOMIZE USR 16640: "
    "INK 0: CLS : RANDOMIZE USR 58419",
    "3 LOAD d*\"%s\"", ""};

// The line set, the loader's name and autostart line, and whether headers are M.G.T. or tape.
struct Tbetabasicloader {
    const std::array<std::string_view, 4>* lines;
    std::string_view loadername;
    int32_t loaderline;
    bool disk;  // M.G.T. headers
};

// The 4.0 tape and +D tape variants share lines and name; bbv_40ddisk and any variant not named
// above get the disk loader.
Tbetabasicloader loaderofvariant(int variant)
{
    switch (variant) {
    case bbv_30: return {&betabasic30lines, "BB1", 0, false};
    case bbv_31: return {&betabasic31lines, "Beta 3.1", 2, false};
    case bbv_40: return {&betabasic40lines, "Beta Basic", 2, false};
    case bbv_40dtape: return {&betabasic40lines, "Beta Basic", 2, false};
    default: return {&betabasic40disklines, "Autoload", 2, true};
    }
}

constexpr std::string_view mgtattributes = "..";

// A Beta BASIC program: header (tape or M.G.T.), program, and the variables
// as a block joined to the program.
bool appendbetaprogram(TSpectrumFile& file, bool disk, std::string_view name, int32_t line,
                       const std::string& program, const std::string& variables, std::string& failure)
{
    // The header gives both lengths; a variables block follows the program only when there are
    // variables, so the placeholder gets its program block alone.
    const auto programlength = int32_t(program.size());
    const auto variableslength = int32_t(variables.size());
    const bool header =
        disk
            ? appendmgtheader(file, hk_programline,
                              {.name = name,
                               .programlength = programlength,
                               .variableslength = variableslength,
                               .line = line,
                               .address = 0,
                               .attributes = mgtattributes,
                               .path = ""})
            : appendtapeheader(
                  file, hk_programline,
                  {.name = name, .programlength = programlength, .variableslength = variableslength, .line = line}, -1);
    if (!header) {
        failure = "the program \"" + std::string(name) + "\" is too long.";
        return false;
    }
    file.addblockfromstring(programblock, programlength, program, -1, false);
    if (variableslength > 0)
        file.addblockfromstring(varsblock, variableslength, variables, -1, true);
    return true;
}

}  // namespace

// An unknown variant returns false before the run starts, so nothing is locked, appended or shown.
bool addbetabasicloader(TSpectrumFile& file, int variant, std::string_view programname, TProgress* progress)
{
    const Tbetabasicvariantrow* row = findbetabasicvariant(variant);
    if (!row)
        return false;
    const Tbetabasicloader loader = loaderofvariant(variant);
    Tgeneratorrun run(file);
    std::string failure, filename, line0, program;
    Tbetabasicsource source(*row);
    bool ok = betabasicfilename(*row, filename, failure) && source.open(filename, failure, progress) == bbr_ok &&
              source.line0(line0, failure) == bbr_ok;
    // The loader: line 0 of the user's copy, the loader lines, rt = the
    // address below the interpreter.
    if (ok) {
        TStringList lines;
        for (std::string_view line : *loader.lines)
            if (!line.empty())
                lines.push_back(formatline(line, {programname}));
        // rt becomes a number variable holding the row's address in Spectrum float form; for 3.0,
        // rt is 47270 and BB2 loads at 47271, rt + 1.
        const std::string variables = encodelongnumvariable("rt", encodespectrumfloat(row->rt));
        ok = tokenise(lines, dl_basic48, program, failure) &&
             appendbetaprogram(file, loader.disk, loader.loadername, loader.loaderline, line0 + program, variables,
                               failure);
    }
    // The interpreter's code, each block read from the user's file in turn.
    for (int n = 0; ok && n < row->codecount; ++n) {
        std::string code;
        const Tbetabasiccode& block = row->code[size_t(n)];
        // source.code has already matched the block's name and length, so block.length is also the
        // size of code.
        ok = source.code(n, code, failure) == bbr_ok;
        if (!ok)
            break;
        if (loader.disk)
            appendmgtheader(file, hk_bytes,
                            {.name = block.name,
                             .start = block.address,
                             .length = block.length,
                             .autostart = 0,
                             .attributes = mgtattributes,
                             .path = ""});
        else
            appendtapeheader(file, hk_bytes, {.name = block.name, .start = block.address, .length = block.length}, -1);
        file.addblockfromstring(standardblock, block.length, code, -1, false);
    }
    // The placeholder, with Beta BASIC's keywords.
    if (ok) {
        const TStringList lines = loader.disk ? TStringList{"1 CLS: RANDOMIZE USR 58419: DELETE 1 TO 1",
                                                            "2 REM " + placeholdertext}
                                              : TStringList{"1 REM " + placeholdertext};
        ok = tokenise(lines, dl_betabasic, program, failure) &&
             appendbetaprogram(file, loader.disk, programname, 0, line0 + program, "", failure);
    }
    // Only a read the user stopped fails without a reason.
    return run.end(ok, "The Beta BASIC loader", failure, failure.empty());
}
