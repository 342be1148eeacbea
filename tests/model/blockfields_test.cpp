// The named fields of the block kinds: one walk of the table holds every
// kind's names against its description template, place by place and kind by
// kind, so that a template and the names that readers, writers and the
// composer use cannot drift apart.
#include "model/blockfields.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The kinds of a template's placeholders in order: %s, %d or %x, with any
// width and precision between.
std::vector<Tfieldkind> placeholderkinds(std::string_view templ)
{
    std::vector<Tfieldkind> kinds;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < templ.size() && std::string_view(".0123456789").find(templ[j]) != std::string_view::npos)
            ++j;
        if (j == templ.size())
            break;
        kinds.push_back(templ[j] == 's' ? fk_text : templ[j] == 'x' ? fk_hex : fk_decimal);
        i = j;
    }
    return kinds;
}

TEST(BlockFields, EveryNamedKindMatchesItsTemplate)
{
    std::set<int> seen;
    for (const Tblockfieldrow& row : blockfieldtable) {
        SCOPED_TRACE("block type " + std::to_string(row.type));
        ASSERT_TRUE(isvalidblocktype(row.type));
        EXPECT_TRUE(seen.insert(row.type).second) << "named twice";
        EXPECT_EQ(blockfieldsof(row.type), &row);
        const std::vector<Tfieldkind> kinds = placeholderkinds(getblockdescription(row.type));
        ASSERT_EQ(kinds.size(), row.fields.size());
        std::set<std::string_view> names;
        for (size_t k = 0; k < kinds.size(); ++k) {
            EXPECT_EQ(row.fields[k].kind, kinds[k]) << "field " << k + 1 << " " << row.fields[k].name;
            EXPECT_FALSE(row.fields[k].name.empty());
            EXPECT_TRUE(names.insert(row.fields[k].name).second) << row.fields[k].name;
        }
    }
    EXPECT_EQ(blockfieldsof(noblock), nullptr);
    EXPECT_EQ(blockfieldsof(blocktypecount), nullptr);
}

// The names stand where the records put the values: a turbo-data addition
// formatted by its template reads back field by field.
TEST(BlockFields, NamesReadTheValuesTheTemplatePlaced)
{
    std::string text, values;
    ASSERT_TRUE(formattemplate(gettemplateinfopart(getblockdescription(tzxturbodata)),
                               {int64_t(rompilotpulse), int64_t(romsync1pulse), int64_t(romsync2pulse),
                                int64_t(romzeropulse), int64_t(romonepulse), int64_t(romheaderpilots),
                                int64_t(fullbyte)},
                               text));
    ASSERT_TRUE(parsetemplate(gettemplateinfopart(getblockdescription(tzxturbodata)), text, values));
    const std::vector<std::string> expected = {"2168", "667", "735", "855", "1710", "8063", "8"};
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = values.find(templatevalueseparator, start);
        fields.push_back(values.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ASSERT_EQ(fields.size(), expected.size());
    EXPECT_EQ(fields[tdf_pilot - 1], "2168");
    EXPECT_EQ(fields[tdf_pilotpulses - 1], "8063");
    EXPECT_EQ(fields[tdf_lastbits - 1], "8");
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(romdatapilots, 3223);
}

TEST(BlockFields, ValuesPlacedByNameHoldTheirPlaceAndRefuseAFieldOutsideTheKind)
{
    Tfieldvalues turbo(tdf_lastbits);
    turbo[tdf_pilot] = int64_t(rompilotpulse);
    turbo[tdf_lastbits] = int64_t(6);
    std::string text, values;
    ASSERT_TRUE(formattemplate(gettemplateinfopart(getblockdescription(tzxturbodata)), turbo, text));
    ASSERT_TRUE(parsetemplate(gettemplateinfopart(getblockdescription(tzxturbodata)), text, values));
    std::string expected = "2168";
    for (const char* value : {"0", "0", "0", "0", "0", "6"})
        expected += templatevalueseparator + std::string(value);
    EXPECT_EQ(values, expected);
    EXPECT_THROW(turbo[0], std::out_of_range);
    EXPECT_THROW(turbo[tdf_lastbits + 1], std::out_of_range);
    EXPECT_EQ(turbo.values().size(), 7u);
}

}  // namespace
