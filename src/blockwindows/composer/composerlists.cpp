// The lists the composer holds in one cell of its value grid: POKE records
// as "POKE address,value; RAM:page; Old:value" lines and generalized-data
// symbols as "#n: Pol.:polarity; Pulses:lengths" lines, CR between lines;
// the codecs between those texts and the records, and the record runs and
// copies the loaders and builders walk. Nothing here limits the number of
// lines: a list longer than the grid shows travels whole.
#include "blockwindows/composer/composer.h"

#include "common/utility.h"
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include <algorithm>

// The lines hold a record's fields in the order of its description, so
// the record's field names read both.
const std::string_view pokelinetemplate = "POKE %d,%s; RAM:%s; Old:%s";
const std::string_view symbollinetemplate = "#%d: Pol.:%s; Pulses:%s";

namespace {

constexpr char valueseparator = templatevalueseparator;

// The values of a record read against the template of another type (the
// POKE and symbol records are read as the type the list is of).
std::string recordvalues(const TSpectrumFile& file, int index, int type)
{
    std::string text = file.getblockname(index);
    text.push_back('\0');
    text += file.getblockinfo(index);
    std::string values;
    parsetemplate(getblockdescription(type), text, values);
    return values;
}

std::string field(std::string_view values, int n) { return getfield(values, n, valueseparator); }

void boundrange(const TSpectrumFile& file, int& first, int& last)
{
    first = std::max(first, 0);
    last = std::min(last, file.getblockcount() - 1);
}

}  // namespace

void addpokeblocks(TSpectrumFile& file, std::string_view pokes)
{
    for (const std::string& line : splitlines(pokes)) {
        std::string values;
        parsetemplate(pokelinetemplate, line, values);
        file.addinfoblock(tzxpokeblock,
                          Tfieldvalues(pkf_old, {{pkf_address, int64_t(texttointeger(field(values, pkf_address), 0))},
                                                 {pkf_value, field(values, pkf_value)},
                                                 {pkf_page, field(values, pkf_page)},
                                                 {pkf_old, field(values, pkf_old)}}),
                          true);
    }
}

void addsymbolblocks(int type, TSpectrumFile& file, int& largestpulses, int& symbolcount,
                     std::string_view symbols)
{
    const TStringList lines = splitlines(symbols);
    symbolcount = int(lines.size());
    largestpulses = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string values;
        parsetemplate(symbollinetemplate, lines[i], values);
        const std::string pulses = field(values, syf_pulses);
        largestpulses = std::max(largestpulses, getfieldcount(pulses, ','));
        file.addinfoblock(type,
                          Tfieldvalues(syf_pulses, {{syf_number, int64_t(i)},
                                                    {syf_polarity, field(values, syf_polarity)},
                                                    {syf_pulses, pulses}}),
                          true);
    }
}

void getpokeslist(const TSpectrumFile& file, int first, int last, std::string& text)
{
    boundrange(file, first, last);
    TStringList lines;
    for (int i = first; i <= last; ++i) {
        const std::string values = recordvalues(file, i, tzxpokeblock);
        lines.push_back("POKE " + std::to_string(texttointeger(field(values, pkf_address), 0)) + "," +
                        field(values, pkf_value) + "; RAM:" + field(values, pkf_page) + "; Old:" +
                        field(values, pkf_old));
    }
    text = joinstringswithchar(lines, '\r');
}

void getallpokeslist(const TSpectrumFile& file, std::string& text)
{
    getpokeslist(file, 0, file.getblockcount() - 1, text);
}

void getsymbollist(int type, const TSpectrumFile& file, int first, int last, std::string& text)
{
    boundrange(file, first, last);
    TStringList lines;
    for (int i = first; i <= last; ++i) {
        const std::string values = recordvalues(file, i, type);
        lines.push_back("#" + std::to_string(i - first) + ": Pol.:" + field(values, syf_polarity) +
                        "; Pulses:" + field(values, syf_pulses));
    }
    text = joinstringswithchar(lines, '\r');
}

void getallsymbollist(int type, const TSpectrumFile& file, std::string& text)
{
    getsymbollist(type, file, 0, file.getblockcount() - 1, text);
}

bool findblockrun(int type, const TSpectrumFile& file, int start, int count, int& first, int& last)
{
    count = std::min(count, file.getblockcount());
    first = last = -1;
    if (start < 0 || start >= count || file.getblocktype(start) != type)
        return false;
    first = last = start;
    while (last + 1 < count && file.getblocktype(last + 1) == type)
        ++last;
    return true;
}

void copyblocksoftypes(const TSpectrumFile& source, TSpectrumFile& target, const Tblockarray& types)
{
    int previousnumber = 0;
    for (int i = 0; i < source.getblockcount(); ++i) {
        if (!isblocktypein(uint16_t(source.getblocktype(i)), types))
            continue;
        const int number = source.getblocknumber(i);
        source.copyblock(target, i, false, number == previousnumber);
        previousnumber = number;
    }
}
