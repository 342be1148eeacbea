// The header builders: a tape, +3DOS, TR-DOS or M.G.T. header record laid out
// from the values the composer's grid holds and appended as a block of its
// own, described by its type's template. Layouts in headerbuilders.h.
#include "model/headerbuilders.h"

#include "common/bytereader.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/plus3header.h"
#include "model/disks/trdimage.h"
#include "model/spectrumfile.h"

namespace {

const char programtoolong[] = "Program + variables length exceeds 65535 bytes!";

// Every builder takes the low 16 bits of a word it is given.
void putword(std::string& record, size_t offset, int64_t value)
{
    record[offset] = char(value & 0xFF);
    record[offset + 1] = char((value >> 8) & 0xFF);
}

void putname(std::string& record, size_t offset, std::string_view name, size_t size)
{
    record.replace(offset, size, fitheadername(name, size));
}

// Program and variables together must fit the 16-bit length of a header.
bool programfits(int32_t programlength, int32_t variableslength)
{
    if (int64_t(programlength) + variableslength <= 65535)
        return true;
    showmessage(programtoolong, mk_error);
    return false;
}

std::string taperecord(int headertype, std::string_view name, int64_t length, int64_t param1, int64_t param2)
{
    using R = Ttapeheaderrecord;
    std::string record(R::size, '\0');
    record[R::typeoffset] = char(headertype & 0xFF);
    putname(record, R::nameoffset, name, R::namesize);
    putword(record, R::lengthoffset, length);
    putword(record, R::param1offset, param1);
    putword(record, R::param2offset, param2);
    return record;
}

std::string trdrecord(uint8_t letter, std::string_view name, int64_t start, int64_t length, int64_t extra)
{
    using R = Ttrdosrecord;
    std::string record(R::size, '\0');
    putname(record, 0, name, R::namesize);
    record[R::typeoffset] = char(letter);
    putword(record, R::startoffset, start);
    putword(record, R::lengthoffset, length);
    putword(record, R::extraoffset, extra);
    return record;
}

// The record of an M.G.T. file: name, type and the flags the attributes set
// (capital R protected, capital H hidden); the rest zeros.
std::string mgtrecord(uint8_t filetype, std::string_view name, std::string_view attributes)
{
    using R = Tmgtheaderrecord;
    std::string record(R::size, '\0');
    putname(record, 0, name, R::namesize);
    record[R::filetypeoffset] = char(filetype);
    record[R::protectedoffset] = char(attributes.find('R') != std::string_view::npos ? 1 : 0);
    record[R::hiddenoffset] = char(attributes.find('H') != std::string_view::npos ? 1 : 0);
    return record;
}

void putmgtheader(std::string& record, int headertype, int64_t length, int64_t start, int64_t param,
                  int64_t autostart)
{
    using R = Tmgtheaderrecord;
    record[R::typeoffset] = char(headertype & 0xFF);
    putword(record, R::lengthoffset, length);
    putword(record, R::startoffset, start);
    putword(record, R::paramoffset, param);
    putword(record, R::autostartoffset, autostart);
}

// The name an M.G.T. header shows: the path in front when there is one.
std::string mgtshownname(std::string_view path, std::string_view name)
{
    const std::string shown = shownheadername(fitheadername(name, Tmgtheaderrecord::namesize));
    return path.empty() ? shown : std::string(path) + "/" + shown;
}

std::string trdtypetext(uint8_t letter)
{
    if ((letter >= '0' && letter <= '9') || (letter >= 'A' && letter <= 'Z'))
        return std::string("\"") + char(letter) + "\"";
    return "#" + std::to_string(letter);
}

}  // namespace

std::string fitheadername(std::string_view name, size_t size)
{
    return fittedstring(name, int(size), ' ', fit_left);
}

std::string shownheadername(std::string_view field)
{
    return withouttrailingblanks(field);
}

bool arrayvariableletter(std::string_view variable, bool characterarray, uint8_t& letter)
{
    if (variable.empty())
        return false;
    const uint8_t c = uint8_t(lowcasechar(variable.front()));
    if (c < 'a' || c > 'z')
        return false;
    letter = uint8_t(c - 0x61 + (characterarray ? 0xC1 : 0x81));
    return true;
}

bool TSpectrumFile::appendheaderrecord(int type, const Ttemplatevalues& params, std::string record, int32_t pause)
{
    const auto length = int32_t(record.size());
    addblockparams(type, params, std::move(record), length, pause, false);
    return true;
}

// ---------------------------------------------------------------- tape

bool TSpectrumFile::appendtapeprogramheader(int32_t programlength, int32_t variableslength, std::string_view name,
                                            int32_t pause)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record =
        taperecord(tht_program, name, int64_t(programlength) + variableslength, noautostart, programlength);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapeprogramheader,
                              {shown, int64_t(programlength),
                               int64_t(variableslength)},
                              std::move(record), pause);
}

bool TSpectrumFile::appendtapeprogramlineheader(int32_t programlength, int32_t variableslength, int32_t line,
                                                std::string_view name, int32_t pause)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record = taperecord(tht_program, name, int64_t(programlength) + variableslength, line, programlength);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapeprogramlineheader,
                              {shown, int64_t(line), int64_t(programlength),
                               int64_t(variableslength)},
                              std::move(record), pause);
}

namespace {

// The record and description of an array header of any group.
struct Tarrayheader {
    uint8_t letter = 0;
    std::string shownvariable;
};

bool arrayheader(std::string_view variable, bool characterarray, Tarrayheader& header)
{
    // Shown as the tape and disk readers show it, and as the disk writers
    // take it back: the letter and "()" or "$()".
    if (!arrayvariableletter(variable, characterarray, header.letter))
        return false;
    header.shownvariable = std::string(1, lowcasechar(variable.front())) + (characterarray ? "$()" : "()");
    return true;
}

}  // namespace

bool TSpectrumFile::appendtapenumheader(std::string_view variable, int32_t length, std::string_view name,
                                        int32_t pause)
{
    Tarrayheader a;
    if (!arrayheader(variable, false, a))
        return false;
    std::string record = taperecord(tht_numarray, name, length, int64_t(a.letter) << 8, noautostart);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapenumheader, {shown, a.shownvariable, int64_t(length)},
                              std::move(record), pause);
}

bool TSpectrumFile::appendtapealphaheader(std::string_view variable, int32_t length, std::string_view name,
                                          int32_t pause)
{
    Tarrayheader a;
    if (!arrayheader(variable, true, a))
        return false;
    std::string record = taperecord(tht_chararray, name, length, int64_t(a.letter) << 8, noautostart);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapealphaheader,
                              {shown, a.shownvariable, int64_t(length)},
                              std::move(record), pause);
}

bool TSpectrumFile::appendtapebyteheader(int32_t start, int32_t length, std::string_view name, int32_t pause)
{
    std::string record = taperecord(tht_bytes, name, length, start, noautostart);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapebyteheader, {shown, int64_t(start), int64_t(length)},
                              std::move(record), pause);
}

bool TSpectrumFile::appendtapescreensheader(std::string_view name, int32_t pause)
{
    std::string record = taperecord(tht_bytes, name, 6912, 16384, noautostart);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapescreensheader, {shown}, std::move(record), pause);
}

bool TSpectrumFile::appendtapecustomheader(int32_t headertype, int32_t length, int32_t param1, int32_t param2,
                                           std::string_view name, int32_t pause)
{
    std::string record = taperecord(headertype, name, length, param1, param2);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapecustomheader,
                              {shown, int64_t(headertype), int64_t(length),
                               int64_t(param1), int64_t(param2)},
                              std::move(record), pause);
}

bool TSpectrumFile::appendtapebrokenheader(int32_t headertype, int32_t length, int32_t param1, int32_t param2,
                                           int32_t parity, std::string_view name, int32_t pause)
{
    std::string record = taperecord(headertype, name, length, param1, param2);
    const std::string shown = shownheadername(fitheadername(name, Ttapeheaderrecord::namesize));
    return appendheaderrecord(tapebrokenheader,
                              {shown, int64_t(headertype), int64_t(length),
                               int64_t(param1), int64_t(param2), int64_t(parity)},
                              std::move(record), pause);
}

// ---------------------------------------------------------------- +3DOS

// params holds the values after the name; the name goes in front and the
// attributes behind. A checksum of -1 is computed.
bool TSpectrumFile::appenddskheader(int type, Ttemplatevalues params, int32_t headertype, int32_t length,
                                    int32_t param1, int32_t param2, std::string_view name,
                                    std::string_view attributes, int checksum)
{
    using R = Tplus3headerrecord;
    const std::string dotted = filenametodotted(std::string(name));
    std::string record;
    TByteWriter w(record);
    w.fixed(dotted, R::dottednamesize);
    w.bytes(Tplus3header::signature);
    w.u8(Tplus3header::softeof);
    w.u8(1);  // issue
    w.u8(0);  // version
    w.u32le((int64_t(length) + int64_t(Tplus3header::size)) & 0xFFFFFFFF);
    w.u8(uint8_t(headertype));
    w.u16le(uint16_t(length));
    w.u16le(uint16_t(param1));
    w.u16le(uint16_t(param2));
    w.padto(R::checksumoffset);
    w.u8(checksum < 0 ? plus3recordchecksum(record) : uint8_t(checksum));
    params.insert(params.begin(), dottedtotext(dotted));
    params.emplace_back(std::string(attributes));
    return appendheaderrecord(type, params, std::move(record), -1);
}

bool TSpectrumFile::appenddskprogramheader(int32_t programlength, int32_t variableslength, std::string_view name,
                                           std::string_view attributes)
{
    if (!programfits(programlength, variableslength))
        return false;
    return appenddskheader(dskprogramheader, {int64_t(programlength), int64_t(variableslength)}, tht_program,
                           programlength + variableslength, noautostart, programlength, name, attributes, -1);
}

bool TSpectrumFile::appenddskprogramlineheader(int32_t programlength, int32_t variableslength, int32_t line,
                                               std::string_view name, std::string_view attributes)
{
    if (!programfits(programlength, variableslength))
        return false;
    return appenddskheader(dskprogramlineheader, {int64_t(line), int64_t(programlength), int64_t(variableslength)},
                           tht_program, programlength + variableslength, line, programlength, name, attributes, -1);
}

bool TSpectrumFile::appenddsknumheader(std::string_view variable, int32_t length, std::string_view name,
                                       std::string_view attributes)
{
    Tarrayheader a;
    if (!arrayheader(variable, false, a))
        return false;
    return appenddskheader(dsknumheader, {a.shownvariable, int64_t(length)}, tht_numarray, length, a.letter << 8,
                           noautostart, name, attributes, -1);
}

bool TSpectrumFile::appenddskalphaheader(std::string_view variable, int32_t length, std::string_view name,
                                         std::string_view attributes)
{
    Tarrayheader a;
    if (!arrayheader(variable, true, a))
        return false;
    return appenddskheader(dskalphaheader, {a.shownvariable, int64_t(length)}, tht_chararray, length, a.letter << 8,
                           noautostart, name, attributes, -1);
}

bool TSpectrumFile::appenddskbyteheader(int32_t start, int32_t length, std::string_view name,
                                        std::string_view attributes)
{
    return appenddskheader(dskbyteheader, {int64_t(start), int64_t(length)}, tht_bytes, length, start, noautostart,
                           name, attributes, -1);
}

bool TSpectrumFile::appenddskscreensheader(std::string_view name, std::string_view attributes)
{
    return appenddskheader(dskscreensheader, {}, tht_bytes, 6912, 16384, noautostart, name, attributes, -1);
}

bool TSpectrumFile::appenddskcustomheader(int32_t headertype, int32_t length, int32_t param1, int32_t param2,
                                          std::string_view name, std::string_view attributes)
{
    return appenddskheader(dskcustomheader,
                           {int64_t(headertype), int64_t(length), int64_t(param1), int64_t(param2)}, headertype,
                           length, param1, param2, name, attributes, -1);
}

bool TSpectrumFile::appenddskbrokenheader(int32_t headertype, int32_t length, int32_t param1, int32_t param2,
                                          int32_t checksum, std::string_view name, std::string_view attributes)
{
    return appenddskheader(dskbrokenheader,
                           {int64_t(headertype), int64_t(length), int64_t(param1), int64_t(param2),
                            int64_t(checksum)},
                           headertype, length, param1, param2, name, attributes, checksum & 0xFF);
}

bool TSpectrumFile::appenddskheaderless(std::string_view name, std::string_view attributes)
{
    std::string dotted = filenametodotted(std::string(name));
    dotted.resize(Tplus3headerrecord::headerlessize, ' ');
    const std::string shown = dottedtotext(dotted);
    return appendheaderrecord(dskheaderless, {shown, std::string(attributes)}, std::move(dotted), -1);
}

// ---------------------------------------------------------------- TR-DOS

bool TSpectrumFile::appendtrdprogramheader(int32_t programlength, int32_t variableslength, std::string_view name)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record = trdrecord('B', name, int64_t(programlength) + variableslength, programlength, 0);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdprogramheader,
                              {shown, int64_t(programlength), int64_t(variableslength)},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdprogramlineheader(int32_t programlength, int32_t variableslength, int32_t line,
                                               std::string_view name)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record = trdrecord('B', name, int64_t(programlength) + variableslength, programlength, line);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdprogramlineheader,
                              {shown, int64_t(line), int64_t(programlength),
                               int64_t(variableslength)},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdnumheader(std::string_view variable, int32_t length, std::string_view name)
{
    Tarrayheader a;
    if (!arrayheader(variable, false, a))
        return false;
    std::string record = trdrecord('D', name, 0, length, int64_t(a.letter) << 8);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdnumheader, {shown, a.shownvariable, int64_t(length)},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdalphaheader(std::string_view variable, int32_t length, std::string_view name)
{
    Tarrayheader a;
    if (!arrayheader(variable, true, a))
        return false;
    std::string record = trdrecord('D', name, 0, length, int64_t(a.letter) << 8);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdalphaheader,
                              {shown, a.shownvariable, int64_t(length)},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdbyteheader(int32_t start, int32_t length, std::string_view name)
{
    std::string record = trdrecord('C', name, start, length, 0);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdbyteheader, {shown, int64_t(start), int64_t(length)},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdscreensheader(std::string_view name)
{
    std::string record = trdrecord('C', name, 16384, 6912, 0);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdscreensheader, {shown}, std::move(record), -1);
}

bool TSpectrumFile::appendtrdcustomheader(uint8_t typeletter, int32_t length, int32_t param1, int64_t param2,
                                          std::string_view name)
{
    const bool hasparam2 = param2 >= 0 && param2 <= 65535;
    std::string record = trdrecord(typeletter, name, param1, length, hasparam2 ? param2 : 0);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    return appendheaderrecord(trdcustomheader,
                              {shown, trdtypetext(typeletter), int64_t(length),
                               int64_t(param1), hasparam2 ? std::to_string(param2) : std::string("none")},
                              std::move(record), -1);
}

bool TSpectrumFile::appendtrdprintheader(int32_t extent, std::string_view name, int64_t length)
{
    using R = Ttrdosrecord;
    std::string record = trdrecord('#', name, 0, 0, 0);
    const std::string shown = shownheadername(fitheadername(name, Ttrdosrecord::namesize));
    std::string extenttext;
    if (extent < 256) {
        record[R::startoffset] = char(extent & 0xFF);
        record[R::startoffset + 1] = ' ';
        putword(record, R::lengthoffset, length);
        extenttext = std::to_string(extent);
    } else {
        // A connected print file: its 32-bit length in the length and extra words.
        putword(record, R::lengthoffset, length);
        putword(record, R::extraoffset, length >> 16);
        extenttext = "Connected";
    }
    return appendheaderrecord(trdprintheader, {shown, extenttext, length},
                              std::move(record), -1);
}

// ---------------------------------------------------------------- M.G.T.

bool TSpectrumFile::appendmgtheader(int type, Ttemplatevalues params, std::string record, int index)
{
    const auto length = int32_t(record.size());
    if (blocks_.validindex(index))
        insertblockparams(index, type, params, std::move(record), length, -1);
    else
        addblockparams(type, params, std::move(record), length, -1, false);
    return true;
}

bool TSpectrumFile::appendmgtprogramheader(std::string_view path, int32_t programlength, int32_t variableslength,
                                           int32_t address, std::string_view name, std::string_view attributes)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record = mgtrecord(mft_basic, name, attributes);
    putmgtheader(record, tht_program, int64_t(programlength) + variableslength, address, programlength,
                 mgtnoautostart);
    return appendmgtheader(mgtprogramheader,
                           {mgtshownname(path, name), int64_t(programlength), int64_t(variableslength),
                            std::string(attributes), int64_t(address)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtprogramlineheader(std::string_view path, int32_t programlength, int32_t variableslength,
                                               int32_t line, int32_t address, std::string_view name,
                                               std::string_view attributes)
{
    if (!programfits(programlength, variableslength))
        return false;
    std::string record = mgtrecord(mft_basic, name, attributes);
    putmgtheader(record, tht_program, int64_t(programlength) + variableslength, address, programlength, line);
    return appendmgtheader(mgtprogramlineheader,
                           {mgtshownname(path, name), int64_t(line), int64_t(programlength),
                            int64_t(variableslength), std::string(attributes), int64_t(address)},
                           std::move(record));
}

namespace {

// An array's letter goes into the parameter's low byte, FFh into its high one.
bool mgtarrayrecord(uint8_t filetype, bool characterarray, std::string_view variable, int32_t length,
                    int32_t address, std::string_view name, std::string_view attributes, std::string& record,
                    std::string& shownvariable)
{
    Tarrayheader a;
    if (!arrayheader(variable, characterarray, a))
        return false;
    record = mgtrecord(filetype, name, attributes);
    putmgtheader(record, characterarray ? tht_chararray : tht_numarray, length, address, 0xFF00 | a.letter,
                 mgtnoautostart);
    shownvariable = a.shownvariable;
    return true;
}

}  // namespace

bool TSpectrumFile::appendmgtnumheader(std::string_view path, std::string_view variable, int32_t length,
                                       int32_t address, std::string_view name, std::string_view attributes)
{
    std::string record, shown;
    if (!mgtarrayrecord(mft_numarray, false, variable, length, address, name, attributes, record, shown))
        return false;
    return appendmgtheader(mgtnumheader,
                           {mgtshownname(path, name), shown, int64_t(length), std::string(attributes),
                            int64_t(address)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtalphaheader(std::string_view path, std::string_view variable, int32_t length,
                                         int32_t address, std::string_view name, std::string_view attributes)
{
    std::string record, shown;
    if (!mgtarrayrecord(mft_stringarray, true, variable, length, address, name, attributes, record, shown))
        return false;
    return appendmgtheader(mgtalphaheader,
                           {mgtshownname(path, name), shown, int64_t(length), std::string(attributes),
                            int64_t(address)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtbyteheader(std::string_view path, int32_t start, int32_t length, int32_t autostart,
                                        std::string_view name, std::string_view attributes)
{
    std::string record = mgtrecord(mft_code, name, attributes);
    putmgtheader(record, tht_bytes, length, start, noautostart, autostart);
    Ttemplatevalues params{mgtshownname(path, name), int64_t(start), int64_t(length), std::string(attributes)};
    if (autostart == 0)
        return appendmgtheader(mgtbyteheader, params, std::move(record));
    params.emplace_back(int64_t(autostart));
    return appendmgtheader(mgtbyteautostartheader, params, std::move(record));
}

bool TSpectrumFile::appendmgtscreensheader(std::string_view path, int32_t autostart, std::string_view name,
                                           std::string_view attributes)
{
    std::string record = mgtrecord(mft_screen, name, attributes);
    putmgtheader(record, tht_bytes, 6912, 16384, noautostart, autostart);
    Ttemplatevalues params{mgtshownname(path, name), std::string(attributes)};
    if (autostart == 0)
        return appendmgtheader(mgtscreensheader, params, std::move(record));
    params.emplace_back(int64_t(autostart));
    return appendmgtheader(mgtscreensautostartheader, params, std::move(record));
}

bool TSpectrumFile::appendmgtcustomheader(std::string_view path, int32_t mgtfiletype, int32_t datatype,
                                          int32_t length, int32_t param1, int32_t param2, int32_t param3,
                                          std::string_view name, std::string_view attributes)
{
    const auto filetype = uint8_t(mgtfiletype & 0x1F);
    std::string record = mgtrecord(filetype, name, attributes);
    putmgtheader(record, datatype, length, param1, param2, param3);
    return appendmgtheader(mgtcustomheader,
                           {mgtshownname(path, name), std::string(mgtfiletypenames[filetype]), int64_t(datatype),
                            int64_t(length), int64_t(param1), int64_t(param2), int64_t(param3),
                            std::string(attributes)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtsnapshotheader(bool snapshot128k, std::string_view path, std::string_view name,
                                            const Tsnapshotregisters& r, std::string_view attributes, int index)
{
    using R = Tmgtheaderrecord;
    std::string record = mgtrecord(snapshot128k ? mft_snapshot128k : mft_snapshot48k, name, attributes);
    const int64_t af_ = (int64_t(r.a_ & 0xFF) << 8) | (r.f_ & 0xFF);
    const int64_t words[] = {r.iy, r.ix, r.de_, r.bc_, r.hl_, af_, r.de, r.bc, r.hl};
    size_t offset = R::registersoffset;
    for (int64_t word : words) {
        putword(record, offset, word);
        offset += 2;
    }
    record[R::ioffset] = char(r.i & 0xFF);
    putword(record, R::spoffset, r.sp);
    return appendmgtheader(snapshot128k ? mgt128ksnapshotheader : mgt48ksnapshotheader,
                           {mgtshownname(path, name), std::string(attributes)}, std::move(record), index);
}

bool TSpectrumFile::appendmgtopentypeheader(std::string_view path, std::string_view name, int64_t length,
                                            std::string_view attributes)
{
    using R = Tmgtheaderrecord;
    std::string record = mgtrecord(mft_opentype, name, attributes);
    record[R::lengthhighoffset] = char((length >> 16) & 0xFF);
    record[R::typeoffset] = 9;
    putword(record, R::lengthoffset, length);
    return appendmgtheader(mgtopentypeheader, {mgtshownname(path, name), length, std::string(attributes)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtexecuteheader(std::string_view path, std::string_view name, std::string_view attributes)
{
    return appendmgtheader(mgtexecuteheader, {mgtshownname(path, name), std::string(attributes)},
                           mgtrecord(mft_execute, name, attributes));
}

bool TSpectrumFile::appendmgtunidossubdir(std::string_view path, int32_t capacity, std::string_view name,
                                          std::string_view attributes)
{
    std::string record = mgtrecord(mft_subdirectory, name, attributes);
    record[Tmgtheaderrecord::lengthoffset + 1] = char(capacity & 0xFF);
    return appendmgtheader(mgtunidossubdir, {mgtshownname(path, name), int64_t(capacity), std::string(attributes)},
                           std::move(record));
}

bool TSpectrumFile::appendmgtcreateheader(std::string_view path, int32_t length, std::string_view name,
                                          std::string_view attributes)
{
    std::string record = mgtrecord(mft_create, name, attributes);
    putword(record, Tmgtheaderrecord::lengthoffset, length);
    return appendmgtheader(mgtcreateheader, {mgtshownname(path, name), int64_t(length), std::string(attributes)},
                           std::move(record));
}
