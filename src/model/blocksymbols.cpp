// Symbol streams of generalized tape data: a byte string read as symbols of a
// fixed bit width, most significant bit first, and the text form that the
// block windows show and take ("#0, #1, #3"). Also the case-insensitive look-up
// in the module's text tables.
#include "model/blocktypes.h"

#include "common/binaryarray.h"
#include "common/utility.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int msbfirst = 1;

}  // namespace

void symbolstotext(std::string_view bytes, int maxcount, int bitwidth, int& smallest, int& largest,
                   std::string& text)
{
    text.clear();
    smallest = -1;
    largest = -1;
    const TBinaryArray bits = TBinaryArray::createfromstring(bytes);
    bool partial = false;
    const int32_t count = std::min(bits.getelementcount(bitwidth, partial), std::max(maxcount, 0));
    for (int32_t n = 0; n < count; ++n) {
        const uint32_t symbol = bits.getelement(bitwidth, n, msbfirst);
        if (n > 0)
            text.append(", ");
        char buffer[16];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, symbol);
        text.push_back('#');
        text.append(buffer, result.ptr);
        if (smallest < 0 || int(symbol) < smallest)
            smallest = int(symbol);
        if (int(symbol) > largest)
            largest = int(symbol);
    }
}

void texttosymbols(std::string_view text, int bitwidth, std::string& bytes)
{
    bytes.clear();
    if (text.empty() || bitwidth < 1 || bitwidth > 30)
        return;
    const int64_t count = getfieldcount(text, ',');
    TBinaryArray bits(0, int32_t(std::min<int64_t>(count * bitwidth, TBinaryArray::maxbits) - 1));
    // One pass over the items: a long pulse list stays linear.
    size_t start = 0;
    for (int32_t n = 0; start <= text.size(); ++n) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        if (n > 0 && !item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        if (!item.empty() && item.front() == '#')
            item.remove_prefix(1);
        bits.setelement(bitwidth, n, uint32_t(texttointeger(item, -1)), msbfirst);
        start = end + 1;
    }
    bytes = bits.bytes();
}

int indexoftext(const std::string_view* texts, int highindex, std::string_view text)
{
    if (!texts)
        return -1;
    for (int i = highindex; i >= 0; --i)
        if (sametext(texts[i], text))
            return i;
    return -1;
}
