// The core's dialog filters as Qt name filters: both cases of every pattern,
// since file names on Linux are case-sensitive.
#include "controls/filedialogfilters.h"

#include "model/filetypes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(FileDialogFilters, CoreFilterBecomesQtNameFilters)
{
    filetypeset types;
    types.set(1);
    types.set(2);
    std::string filter;
    getfilefilter(types, filegroupbit(fg_allfiles), filter);
    const QStringList expected = {
        "All tape files (*.tap *.TAP *.blk *.BLK *.tzx *.TZX)",
        "Simple tape files (*.tap *.TAP *.blk *.BLK)",
        "Complex tape files (*.tzx *.TZX)",
        "All files (*)",
    };
    EXPECT_EQ(qtnamefilters(filter), expected);
    EXPECT_EQ(qtfilterstring(filter), expected.join(";;"));
    EXPECT_EQ(qtselectedfilter(filter, 3), expected[2]);
    EXPECT_EQ(qtselectedfilter(filter, 0), QString());
    EXPECT_EQ(qtselectedfilter(filter, 5), QString());
}

TEST(FileDialogFilters, PatternsMatchBothCases)
{
    const QStringList filters = qtnamefilters("Z80 snapshot files (*.z80)|*.z80|Hobeta (*.$b)|*.$b");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[1], "Hobeta (*.$b *.$B)");
    // The patterns inside the parentheses, as QFileDialog reads them.
    const QRegularExpression inner(QStringLiteral("\\(([^)]*)\\)$"));
    const QString patterns = inner.match(filters[0]).captured(1);
    int matched = 0;
    for (const QString& name : {QStringLiteral("GAME.Z80"), QStringLiteral("game.z80"),
                                QStringLiteral("game.tap")})
        for (const QString& p : patterns.split(' '))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(name).hasMatch()) {
                ++matched;
                break;
            }
    EXPECT_EQ(matched, 2);
    EXPECT_TRUE(qtnamefilters("").isEmpty());
    EXPECT_TRUE(qtnamefilters("caption without mask").isEmpty());
}
