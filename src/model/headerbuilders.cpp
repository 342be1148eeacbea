// The names and array letters every header record shares (layouts in
// headerbuilders.h); the builders are in headertables.cpp.
#include "model/headerbuilders.h"

#include "common/utility.h"
#include "model/disks/commondisk.h"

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
