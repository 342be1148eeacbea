// The values a record's description shows, joined by "|" instead of the
// template separator, so that a test can write them as one text.
#pragma once

#include "model/spectrumfile.h"

#include <string>

inline std::string shownvalues(const TSpectrumFile& file, int index)
{
    std::string values;
    file.getparams(index, values);
    for (char& c : values)
        if (c == templatevalueseparator)
            c = '|';
    return values;
}
