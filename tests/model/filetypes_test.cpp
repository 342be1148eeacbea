// The file-type table, the type of a file name and the dialog filters.
#include "model/filetypes.h"
#include "model/spectrumfilename.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

namespace {

filetypeset typesof(std::initializer_list<int> types)
{
    filetypeset set;
    for (int t : types)
        set.set(size_t(t));
    return set;
}

}  // namespace

TEST(FileTypes, TableRowsAreWellFormed)
{
    std::set<std::string_view> descriptions;
    for (int type = 1; type < filetypecount; ++type) {
        const filetypedescriptor& row = filetypetable[type];
        EXPECT_TRUE(descriptions.insert(row.description).second) << type;
        EXPECT_GE(row.extensioncount, 1) << type;
        EXPECT_LE(row.extensioncount, 2) << type;
        EXPECT_EQ(row.groups & (filegroupbit(fg_allsupported) | filegroupbit(fg_allfiles)), 0) << type;
        for (std::string_view ext : row.extensions)
            for (char c : ext)
                EXPECT_FALSE(c >= 'A' && c <= 'Z') << type;
        // The description names the first extension's mask.
        EXPECT_NE(row.description.find("*." + std::string(row.extensions[0])), std::string_view::npos)
            << type;
    }
    EXPECT_EQ(filetypetable[0].extensioncount, 0);
    EXPECT_EQ(filetypetable[86].description, "FZX character sets (*.fzx)");
    EXPECT_EQ(filetypetable[24].extensioncount, 1);
    EXPECT_EQ(filetypetable[24].extensions[1], "dsk");  // stored, not counted
    EXPECT_EQ(filetypetable[18].groups, filegroupbit(8) | filegroupbit(9) | filegroupbit(12));
    EXPECT_EQ(filegroupnames[11], "All compressed archives");
}

// One number ties the enumeration, the table and every set of file types:
// the last name is the last row, a set has a bit for every row, and a type
// fits the byte it is stored in.
static_assert(ft_count == filetypecount);
static_assert(filetypeset().size() == size_t(filetypecount));
static_assert(std::size(filetypetable) == size_t(filetypecount));
static_assert(filetypecount <= 256);

// Each row as the only type of a dialog: its entry is the filter, its masks
// the mask, and the dialog selects it (was: a set of a fixed 88 bits, where a
// row added to the table made every dialog operation on it throw).
TEST(FileTypes, EveryRowServesADialogOfItsOwn)
{
    for (int type = ft_none + 1; type < filetypecount; ++type) {
        const filetypedescriptor& row = filetypetable[type];
        SCOPED_TRACE(row.description);
        const filetypeset types = makefiletypeset({Tfiletype(type)});
        EXPECT_EQ(types.count(), 1u);
        std::string filter, mask;
        getfilefilter(types, 0, filter);
        getfilemask(types, 0, mask);
        EXPECT_EQ(filter, std::string(row.description) + "|" + mask);
        EXPECT_EQ(mask.rfind("*." + std::string(row.extensions[0]), 0), 0u);
        Tfiledialogsetup dialog;
        dialog.filterindex = 0;
        setupfiledialog(dialog, "name", filetype(type), types, 0);
        EXPECT_EQ(dialog.filterindex, 1);
        EXPECT_EQ(dialog.defaultext, row.extensions[0]);
        EXPECT_EQ(getfiletype("name." + dialog.defaultext) == type, type != ft_warajevo);  // ".tap" is a plain tape
    }
}

TEST(FileTypes, SetsOfNamedTypes)
{
    EXPECT_EQ(makefiletypeset({ft_tap, ft_tzx}), typesof({1, 2}));
    EXPECT_EQ(makefiletypeset({ft_xz, ft_none}), typesof({87, 0}));
    EXPECT_EQ(makefiletypeset({}).count(), 0u);
}

TEST(FileTypes, TypeOfAFileName)
{
    struct Tcase {
        const char* name;
        int type;
    };
    const Tcase cases[] = {
        {"TAP", 0},            // a bare word has no extension
        {".tap", 1},
        {"x.TZX", 2},
        {"game.tap", 1},       // the plain tape, not the Warajevo type that lists it too
        {"GAME.TaP", 1},
        {"game.tapw", 37},
        {"disk.dsk", 20},      // type 24 counts only "img"
        {"disk.img", 24},
        {"a.ctile", 65},
        {"a.cti", 65},
        {"a.$b", 25},
        {"noext", 0},
        {"dir.tap/file", 0},   // the dot of a folder is no extension
        {"dir.tap\\file", 0},
        {"a.unknown", 0},
        {"", 0},
    };
    for (const Tcase& c : cases)
        EXPECT_EQ(getfiletype(c.name), c.type) << c.name;
}

TEST(FileTypes, GroupsAndArchives)
{
    EXPECT_EQ(getfilegroups("x.tap"), filegroupbit(2) | filegroupbit(12));
    EXPECT_EQ(getfilegroups("x.bas"), filegroupbit(8) | filegroupbit(9) | filegroupbit(12));
    EXPECT_EQ(getfilegroups("x"), 0);
    EXPECT_TRUE(isarchivefile("a.zip"));
    EXPECT_TRUE(isarchivefile("a.TGZ"));
    EXPECT_TRUE(isarchivefile("a.uue"));
    // A tar archive compressed with xz goes by its last extension too.
    EXPECT_TRUE(isarchivefile("game.tar.xz"));
    EXPECT_FALSE(isarchivefile("a.tzx"));
}

TEST(FileTypes, FilterTexts)
{
    struct Tcase {
        filetypeset types;
        uint16_t flags;
        std::string filter;
    };
    const std::string tapes = "All tape files (*.tap;*.blk;*.tzx)|*.tap;*.blk;*.tzx|"
                              "Simple tape files (*.tap;*.blk)|*.tap;*.blk|"
                              "Complex tape files (*.tzx)|*.tzx";
    const Tcase cases[] = {
        // Two types of group 2; group 12 is never an entry of its own.
        {typesof({1, 2}), 0, tapes},
        {typesof({1, 2}), filegroupbit(fg_allsupported),
         "All supported files (*.tap;*.blk;*.tzx)|*.tap;*.blk;*.tzx|" + tapes},
        {typesof({1, 2}), filegroupbit(fg_allfiles), tapes + "|All files (*.*)|*.*"},
        // One type: no group entry.
        {typesof({4}), 0, "Z80 snapshot files (*.z80)|*.z80"},
        // Types by group flag; the second "*.tap" is left out of the group mask.
        {typesof({}), filegroupbit(fg_tapes),
         "All tape files (*.tap;*.blk;*.tzx;*.pzx;*.csw;*.tapw)|*.tap;*.blk;*.tzx;*.pzx;*.csw;*.tapw|"
         "Simple tape files (*.tap;*.blk)|*.tap;*.blk|"
         "Complex tape files (*.tzx)|*.tzx|"
         "Perfect tape files (*.pzx)|*.pzx|"
         "CSW recording files (*.csw)|*.csw|"
         "Warajevo tape files (*.tap;*.tapw)|*.tap;*.tapw"},
        {typesof({}), 0, ""},
        {typesof({0}), filegroupbit(fg_allsupported), ""},
    };
    for (const Tcase& c : cases) {
        std::string filter;
        getfilefilter(c.types, c.flags, filter);
        EXPECT_EQ(filter, c.filter);
    }
}

TEST(FileTypes, GroupAndSupportedMasksStayBelowTheirLimit)
{
    filetypeset all;
    all.set();
    std::string filter;
    getfilefilter(all, filegroupbit(fg_allsupported) | filegroupbit(fg_allfiles), filter);
    // Every caption|mask pair is whole, and no mask list reaches 250 characters.
    size_t bars = std::count(filter.begin(), filter.end(), '|');
    EXPECT_EQ(bars % 2, 1u);
    size_t start = 0;
    int field = 0;
    while (start <= filter.size()) {
        size_t end = filter.find('|', start);
        if (end == std::string::npos)
            end = filter.size();
        if (field % 2 == 1) {
            EXPECT_LT(end - start, 250u);
        }
        ++field;
        start = end + 1;
    }
    EXPECT_EQ(filter.rfind("All supported files (*.tap;*.blk;*.tzx;", 0), 0u);
}

TEST(FileTypes, Masks)
{
    std::string mask;
    getfilemask(typesof({1, 2}), 0, mask);
    EXPECT_EQ(mask, "*.tap;*.blk;*.tzx");
    getfilemask(typesof({1, 37}), 0, mask);
    EXPECT_EQ(mask, "*.tap;*.blk;*.tap;*.tapw");  // duplicates are kept
    getfilemask(typesof({1}), filegroupbit(fg_allfiles), mask);
    EXPECT_EQ(mask, "*.*");
}

TEST(FileTypes, DialogSetUp)
{
    Tfiledialogsetup dialog;
    // Without flag bit 0 the last entry listing the type's extension wins:
    // the type's own entry after the group entry.
    setupfiledialog(dialog, "game", 2, typesof({1, 2}), 0);
    EXPECT_EQ(dialog.filename, "game");
    EXPECT_EQ(dialog.filterindex, 3);
    EXPECT_EQ(dialog.defaultext, "tzx");

    setupfiledialog(dialog, "game", 1, typesof({1, 2}), filegroupbit(fg_allsupported));
    EXPECT_EQ(dialog.filterindex, 1);
    EXPECT_EQ(dialog.defaultext, "tap");

    // No match: index and extension stay as they were.
    dialog.filterindex = 2;
    dialog.defaultext = "keep";
    setupfiledialog(dialog, "x", 4, typesof({1, 2}), 0);
    EXPECT_EQ(dialog.filterindex, 2);
    EXPECT_EQ(dialog.defaultext, "keep");

    TSpectrumFileName name;
    name.assign("/home/u/games/jet.set.tzx", false, 0);
    preparefiledialog(dialog, name, typesof({1, 2}), 0);
    EXPECT_EQ(dialog.filename, "/home/u/games/jet.set");
    EXPECT_EQ(dialog.filterindex, 3);

    name.assign("/tmp/unzip/inner/MANIC.TAP", true, 0);
    preparefiledialog(dialog, name, typesof({1, 2}), 0);
    EXPECT_EQ(dialog.filename, "MANIC");
    EXPECT_EQ(dialog.filterindex, 2);
    EXPECT_EQ(dialog.defaultext, "tap");
}
