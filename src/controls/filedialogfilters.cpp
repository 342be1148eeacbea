// Conversion of the core's dialog filter text to Qt name filters.
#include "controls/filedialogfilters.h"

#include "common/cp1252.h"
#include "common/utility.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// The caption without the mask list it ends with: "Tape files (*.tap)" ->
// "Tape files"; Qt reads the patterns from the last parentheses we add.
std::string_view barecaption(std::string_view caption)
{
    if (!caption.empty() && caption.back() == ')') {
        size_t open = caption.rfind(" (");
        if (open != std::string_view::npos)
            return caption.substr(0, open);
    }
    return caption;
}

QString namefilter(std::string_view caption, std::string_view masks)
{
    std::string patterns;
    auto addpattern = [&](const std::string& pattern) {
        for (std::string_view known : split(patterns, ' '))
            if (known == pattern)
                return;
        if (!patterns.empty())
            patterns.push_back(' ');
        patterns.append(pattern);
    };
    for (std::string_view mask : split(masks, ';')) {
        if (mask.empty())
            continue;
        if (mask == "*.*" || mask == "*") {
            addpattern("*");
            continue;
        }
        addpattern(lowercase(mask));
        addpattern(uppercase(mask));
    }
    std::string text(barecaption(caption));
    text += " (" + patterns + ")";
    return QString::fromStdString(cp1252toutf8(text));
}

}  // namespace

QStringList qtnamefilters(std::string_view filter)
{
    QStringList filters;
    const std::vector<std::string_view> parts = split(filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.append(namefilter(parts[i], parts[i + 1]));
    return filters;
}

QString qtfilterstring(std::string_view filter)
{
    return qtnamefilters(filter).join(QStringLiteral(";;"));
}

QString qtselectedfilter(std::string_view filter, int filterindex)
{
    const QStringList filters = qtnamefilters(filter);
    if (filterindex < 1 || filterindex > filters.size())
        return {};
    return filters.at(filterindex - 1);
}
