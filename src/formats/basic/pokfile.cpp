// POK files (trainer lists) into TZX trainer records.
#include "formats/basic/pokfile.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <charconv>

std::vector<std::string> poklines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CRLF ends one line; a lone LF ends one as a CR does.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else if (uint8_t(c) >= 32 && uint8_t(c) <= 126) {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

namespace {

// A whole decimal number, or nothing.
bool wholenumber(std::string_view text, int64_t& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// The four fields of a POKE line after its first character.
struct Tpoke {
    std::string bank, value, original;
    int64_t address = 0;
};

bool parsepoke(std::string_view rest, Tpoke& poke)
{
    std::string fields(rest);
    collapsechar(fields, ' ');
    fields = trim(fields);
    int64_t number;
    const std::string bank = getfield(fields, 1, ' ');
    poke.bank = wholenumber(bank, number) && number >= 0 && number <= 7 ? bank : "?";
    if (!wholenumber(getfield(fields, 2, ' '), poke.address))
        return false;
    const std::string value = getfield(fields, 3, ' ');
    poke.value = wholenumber(value, number) && number >= 0 && number < 256 ? value : "?";
    const std::string original = getfield(fields, 4, ' ');
    poke.original = original == "0" ? "?" : original;
    return true;
}

}  // namespace

bool readpokfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size)
{
    file.addfiletypeinfo(ft_pok, crctext, true, size);
    file.addinfoblock(tzxpoketrainerlist, {"Poke file"}, false);
    const std::string_view text = stream.remaining();
    stream.seek(stream.size());
    int trainer = 0;
    for (const std::string& raw : poklines(text)) {
        if (file.loadhalted())
            break;
        const std::string line = trim(raw);
        if (line.empty())
            continue;
        switch (line[0]) {
        case 'N':
            file.addinfoblock(tzxtrainerblock, {int64_t(++trainer), line.substr(1)}, true);
            break;
        case 'M':
        case 'Z': {
            Tpoke poke;
            if (parsepoke(std::string_view(line).substr(1), poke))
                file.addinfoblock(tzxpokeblock, {poke.address, poke.value, poke.bank, poke.original},
                                  true);
            break;
        }
        case 'Y':
            return true;
        default:
            break;
        }
    }
    return true;
}

namespace {

bool readpokrow(Treaderarguments& a)
{
    return readpokfile(a.file, a.stream, a.crctext, a.size);
}

}  // namespace

void registerpokreaders(Treadertable& table)
{
    table.add(ft_pok, readpokrow);
}
