// CSW recordings (compressed square wave), revisions 1.01 and 2.00 of the
// published format: a tape signal held as the lengths of its pulses in
// samples. Revision 1.01 holds run-length coded pulses (RLE), 2.00 RLE or RLE
// packed by zlib (Z-RLE). This module reads CSW files into the block list and
// holds the pulse-data codec that the TZX CSW recording block (18h) and the
// composer share. In the block list a recording's pulses are always RLE bytes.
// The program writes no CSW files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TByteReader;
class TMemoryStream;
class TProgress;
class TSpectrumFile;

// Result codes; code n shows cswresultmessages[n] (0 and 1 show nothing).
// Files are not refused for their header's pulse count (see
// notecswpulsecount); csw_declined and csw_pulsecount stay for the callers
// that check a count they were given.
enum Tcswresult : int {
    csw_ok = 0,
    csw_declined = 1,
    csw_badpulsedata = 2,
    csw_endoffile = 3,
    csw_uncompressing = 4,
    csw_readerror = 5,
    csw_compression = 6,
    csw_pulsecount = 7,
    csw_unused = 8,
    csw_badsignature = 9,
    csw_stopped = 10,  // the user broke the read off through the progress display
};
extern const std::string_view cswresultmessages[11];

constexpr int cswrle = 1;
constexpr int cswzrle = 2;
// Unpacked pulse data is never taken beyond this size, nor beyond what the
// packed bytes can hold at zlib's best ratio: a small file cannot claim a
// huge recording.
constexpr size_t cswmaxunpacked = size_t(512) * 1024 * 1024;

// Inflates one zlib stream into at most limit bytes. False for a damaged or
// cut stream or one that unpacks to more than the limit (out is then empty;
// toolarge, when given, tells that case). sizehint, when known, is about the
// unpacked size (it saves unpacking again into more room).
bool inflatelimited(std::string_view packed, size_t limit, std::string& out, size_t sizehint = 0,
                    bool* toolarge = nullptr);
// What the unpacking under a progress display unpacks at once: a moment's
// work, more than any real tape's recording (a 90-minute tape is some 20 MB).
constexpr size_t inflateatonce = size_t(32) << 20;
// The same under a progress display, with the same result: a stream that
// unpacks to more than atonce bytes is unpacked a piece at a time, the
// display's range the packed size and set after every piece, so that its
// stop can end it (false, stopped set).
bool inflatelimited(std::string_view packed, size_t limit, std::string& out, TProgress& progress, bool& stopped,
                    size_t atonce = inflateatonce);
// The most bytes a zlib stream of that size may unpack to (zlib's best ratio
// is about 1032:1), capped at cswmaxunpacked.
size_t inflatelimitfor(size_t packedsize);

// The load dispatch's entry: reads a CSW file into the document. RLE pulses
// are taken from the stream (which is empty after) rather than copied.
Tcswresult loadcswfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);
// Reads a CSW file; with a document, appends its records; the sampling rate
// and the RLE pulse data are given back when asked for (data may be null).
// With takestream, a recording stored as RLE takes the stream's bytes for
// its record (the stream is empty after) instead of a copy of them.
// Under a progress display Z-RLE data is unpacked a piece at a time, so that
// the display's stop can end it (csw_stopped, which says nothing).
Tcswresult readcswfile(TSpectrumFile* file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t& samplingrate, std::string* data, int64_t size,
                bool takestream = false, TProgress* progress = nullptr);
// The pulse data of a recording at the reader's position (datalength bytes)
// and the number of pulses it holds; with a document, appends the recording
// record joined to the record before it. owner, when given, is the stream
// the reader views, whose bytes the record may take: RLE data that runs to
// its end is moved into the record rather than copied.
Tcswresult readcswrecording(TByteReader& reader, TSpectrumFile* file, int64_t datalength,
                     int64_t& samplingrate, std::string* data, int compression, int64_t rate,
                     int64_t& pulses, size_t sizehint = 0, TMemoryStream* owner = nullptr,
                     TProgress* progress = nullptr);
// A header's pulse count is advice: when it differs from the pulses the data
// holds, the version record (at that index) says so, and nothing is refused.
void notecswpulsecount(TSpectrumFile& file, int versionrecord, int64_t stored, int64_t found);
// Reads and unpacks datalength bytes of pulse data and counts the pulses.
// Z-RLE data is unpacked to at most limit bytes (0: inflatelimitfor the
// packed size); a caller that knows the number of pulses passes 5 bytes a
// pulse, the most RLE data can take for them. toolarge, when given, tells
// Z-RLE data that unpack to more than the limit; under a progress display
// the unpacking can be stopped (csw_stopped).
Tcswresult readcswdata(TByteReader& reader, int64_t datalength, int compression, int64_t& pulses,
                std::string& data, size_t limit = 0, size_t sizehint = 0, bool* toolarge = nullptr,
                TProgress* progress = nullptr);
// The most RLE bytes that many pulses can take.
size_t cswmaxbytesfor(int64_t pulses);
// The number of pulses in RLE data; csw_badpulsedata when a long pulse is cut.
Tcswresult countcswpulses(std::string_view data, int64_t& pulses);
// Packs RLE data for storing: Z-RLE whenever zlib gives bytes, else the RLE
// data itself; gives the compression used and the number of pulses.
Tcswresult packcswdata(std::string_view data, int& compression, int64_t& pulses, std::string& packed);

class Treadertable;
// The load dispatch's row for CSW files.
void registercswreaders(Treadertable& table);
