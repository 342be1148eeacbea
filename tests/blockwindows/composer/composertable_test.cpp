// The composer's tables walked whole: every block descriptor's template names
// known keywords and a count row where it has a group, every keyword's
// default passes its own range, the first row of an id wins, the pages list
// what the table says, the recently used list keeps 16 newest first, and the
// lookup lists and help pages are where the window will look for them.
#include "blockwindows/composer/composer.h"
#include "blockwindows/composer/composertable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TEST(ComposerTable, EveryDescriptorIsWellFormed)
{
    // Rows are keyed by type and display name together, since one type may have several rows as
    // long as their names differ.
    std::set<std::pair<int, std::string>> seen;
    for (int index = 0; index < blockdescriptorcount; ++index) {
        const blockdescriptortype& row = blockdescriptors[size_t(index)];
        SCOPED_TRACE("row " + std::to_string(index) + " type " + std::to_string(row.blocktype));
        EXPECT_TRUE(isvalidblocktype(row.blocktype));
        EXPECT_FALSE(row.displayname.empty());
        EXPECT_NE(row.tabset, 0);
        // Bit 0 of tabset stands for page 0, which no table row may claim.
        EXPECT_EQ(row.tabset & 1, 0) << "page 0 lists the recent types only";
        EXPECT_LT(row.filterindex, blockfilefiltercount);
        EXPECT_LE(row.fileactionlimit, fal_openonly);
        EXPECT_LE(row.striplinefeeds, 1);
        EXPECT_TRUE(row.byteeditormode == bem_hidden || row.byteeditormode == bem_unchanged);
        EXPECT_TRUE(seen.insert({row.blocktype, std::string(row.displayname)}).second);
        const std::vector<Ttemplatefield> fields = templatefields(row.templ);
        for (const Ttemplatefield& field : fields) {
            EXPECT_GT(field.parametertype, 0) << field.keyword;
            EXPECT_FALSE(field.label.empty());
        }
        // A group is the fields after a count row.
        ASSERT_LE(row.groupsize, int(fields.size()));
        if (row.groupsize > 0) {
            const int count = fields[fields.size() - size_t(row.groupsize) - 1].parametertype;
            EXPECT_TRUE(count == pt_sequence255 || count == pt_sequence256);
        }
    }
}

TEST(ComposerTable, IdsThirteenAndFourteenFindTheirFirstRows)
{
    int index;
    // programblock and varsblock are found at their first rows, 47 and 48, although row 117 is a
    // later "Program data" row.
    ASSERT_TRUE(findblockdescriptor(programblock, index));
    EXPECT_EQ(index, 47);
    ASSERT_TRUE(findblockdescriptor(varsblock, index));
    EXPECT_EQ(index, 48);
    EXPECT_EQ(blockdescriptors[117].displayname, "Program data");
    // A type without a row is not found, sets index to -1, and gets the hidden byte editor.
    EXPECT_FALSE(findblockdescriptor(mdrprintheader, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(getbyteeditormode(mdrprintheader), bem_hidden);
    EXPECT_EQ(getbyteeditormode(tapeprogramheader), bem_unchanged);
    EXPECT_EQ(getbyteeditormode(reg1info), bem_hidden);
}

TEST(ComposerTable, KeywordsAndTheirDefaults)
{
    EXPECT_EQ(findparametertype("dataword"), pt_dataword);
    EXPECT_EQ(findparametertype("VAR$"), pt_alphavar);
    // The empty keyword maps to pt_none, while an unknown keyword gives -1.
    EXPECT_EQ(findparametertype(""), pt_none);
    EXPECT_EQ(findparametertype("NOSUCH"), -1);
    // Every keyword maps back to its own code, which also shows that no two codes share a keyword.
    for (int code = 0; code < parametertypecount; ++code)
        EXPECT_EQ(findparametertype(parametertypes[size_t(code)].keyword), code);
    // Every numeric default (the keyword's or a template's) lies in its range.
    for (const blockdescriptortype& row : blockdescriptors)
        for (const Ttemplatefield& field : templatefields(row.templ)) {
            Tparameterrange range;
            // Types that have no numeric range are skipped.
            if (!parameterrange(field.parametertype, range))
                continue;
            // A template's own default takes the place of the keyword's default.
            std::string value = field.defaultvalue.empty()
                                    ? std::string(parametertypes[size_t(field.parametertype)].defaultvalue)
                                    : field.defaultvalue;
            // An empty default is accepted only where the range allows it; otherwise stoll throws
            // and the test fails.
            if (value.empty() && range.emptyallowed)
                continue;
            if (field.parametertype == pt_trdheadtype)
                value = "67";  // the default "C" is normalised to its code
            const int64_t number = std::stoll(value);
            EXPECT_TRUE(number >= range.minimum && number <= range.maximum)
                << row.displayname << ": " << field.label << " = " << value;
        }
}

TEST(ComposerTable, AllBlockTypesLeaveOutTheParts)
{
    const Tblockarray all = getallblocktypes();
    // The list holds 282 types in sorted order, and none of the types that exist only as records
    // inside another block appear in it.
    EXPECT_EQ(all.size(), 282u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (uint16_t part : {tzxpokeblock, tzxturbodata, tzxpuredata, tzxtrainerblock, tzxpilotsyncsymbols,
                          tzxdatasymbols})
        EXPECT_FALSE(isblocktypein(part, all));
}

TEST(ComposerTable, PagesListTheirTypesInTableOrder)
{
    const Tblockarray all = getallblocktypes();
    const Tblockarray tap = blocktypesofpage(3, all);
    EXPECT_EQ(tap.front(), tapeprogramheader);
    EXPECT_TRUE(isblocktypein(standardloader, tap));
    EXPECT_FALSE(isblocktypein(turboloader, tap));
    // Page 11 lists both rows of 13 and 14 as items, each id once as a type.
    const Tblockarray datablocks = blocktypesofpage(11, all);
    EXPECT_EQ(std::count(datablocks.begin(), datablocks.end(), programblock), 1);
    const Tblocktypelist list = composertypelist(11, datablocks, varsblock);
    int programitems = 0;
    for (const std::string& item : list.items)
        if (blocktypeofentry(item) == programblock)
            ++programitems;
    EXPECT_EQ(programitems, 2);
    // Items have the form "id|name", and selectindex points at the item for the type passed in,
    // here varsblock.
    EXPECT_EQ(list.items[size_t(list.selectindex)], "14|Variables data");
    // Page 16 lists nothing, and a page only ever picks types from the list it is given.
    EXPECT_TRUE(blocktypesofpage(16, all).empty());
    EXPECT_TRUE(blocktypesofpage(3, {tzxpauseblock}).empty());
    // The symbol lists are no composable types of their own.
    EXPECT_FALSE(isblocktypein(tzxdatasymbols, blocktypesofpage(2, all)));
    // blocktypeofentry reads the id before the "|" and gives -1 when that is not a number.
    EXPECT_EQ(blocktypeofentry("256|generalized data (TZX)"), 256);
    EXPECT_EQ(blocktypeofentry("x|y"), -1);
}

TEST(ComposerTable, RecentlyUsedKeepsSixteenNewestFirst)
{
    // The recent list is global, so it is cleared first to give a known start and an empty page 0.
    clearrecentblocktypes();
    EXPECT_TRUE(composertypelist(0, {}, 0).items.empty());
    std::vector<uint16_t> composed;
    // Collects the first 17 distinct types in table order; adding all of them pushes the first
    // out, so composed[16] is newest and composed[1] oldest.
    for (const blockdescriptortype& row : blockdescriptors)
        if (std::find(composed.begin(), composed.end(), row.blocktype) == composed.end() && composed.size() < 17)
            composed.push_back(row.blocktype);
    for (uint16_t type : composed)
        addrecentblocktype(type);
    ASSERT_EQ(recentblocktypes().size(), 16u);
    EXPECT_EQ(recentblocktypes().front(), composed[16]);
    EXPECT_EQ(recentblocktypes().back(), composed[1]);
    // Adding a type already in the list moves it to the front without growing the list.
    addrecentblocktype(composed[5]);
    EXPECT_EQ(recentblocktypes().front(), composed[5]);
    EXPECT_EQ(recentblocktypes().size(), 16u);
    addrecentblocktype(mdrprintheader);  // no row: ignored
    EXPECT_EQ(recentblocktypes().front(), composed[5]);
    const Tblocktypelist list = composertypelist(0, {}, 0);
    EXPECT_EQ(list.items.size(), 16u);
    EXPECT_EQ(list.selectindex, 0);
    // Cleared again so that other tests do not see this test's list.
    clearrecentblocktypes();
}

TEST(ComposerTable, LookupListsOfferTheStoredIds)
{
    struct Tcase {
        Tcomposerlookup list;
        size_t size;
        int firstid;
        const char* firsttext;
    };
    // Each case gives the list, its size and its first entry: the TR-DOS extent list holds 257
    // entries starting at -1, and the hardware id list starts empty.
    const Tcase cases[] = {
        {cl_headtype, 256, 0, "0 (program)"},
        {cl_runability, 4, 1, "runs & could use"},
        {cl_trdheadtype, 256, 'B', "\"B\" (BASIC program)"},
        {cl_trdextent, 257, -1, "Connected"},
        {cl_mgtfiletype, 32, 0, "Erased"},
        {cl_archiveclass, 12, 0, "Title"},
        {cl_hardwaretype, 17, 0, "Computer"},
        {cl_hardwareid, 0, 0, ""},
        {cl_videosync, 4, 0, "Normal"},
    };
    for (const Tcase& c : cases) {
        const Tlookupentries& entries = composerlookupentries(c.list);
        ASSERT_EQ(entries.size(), c.size) << c.list;
        if (c.size == 0)
            continue;
        EXPECT_EQ(entries.front().id, c.firstid);
        EXPECT_EQ(entries.front().text, c.firsttext);
        std::set<int> ids;
        for (const Tlookupentry& e : entries)
            ids.insert(e.id);
        // The ids within each list must be unique.
        EXPECT_EQ(ids.size(), entries.size()) << "ids are the primary key";
    }
    EXPECT_EQ(composerlookupentries(cl_trdheadtype)[4].text, "\"0\" (custom)");
    int lookups = 0;
    // Counts the parameter types that have a lookup list; each list must be used by exactly one
    // type.
    for (int code = 0; code < parametertypecount; ++code)
        lookups += lookupofparametertype(code) != cl_none;
    EXPECT_EQ(lookups, composerlookupcount);
    Tlookupentries ids;
    // Asked for 3 entries for type 0, the call returns false but still fills ids; asked with the
    // size it now has, it returns true.
    EXPECT_FALSE(buildhardwareidlist(0, 3, ids));
    EXPECT_EQ(ids[1].text, "ZX Spectrum 48k, Plus");
    EXPECT_TRUE(buildhardwareidlist(0, int(ids.size()), ids));
}

TEST(ComposerTable, HelpContextIsTheBlockTypeBesideTheProgramHelp)
{
    // A type with a row is its own help context and help page, under datablocks/ next to
    // index.html; a type without a row gets context 0 and the index page.
    EXPECT_EQ(composerhelpcontext(tapebyteheader), tapebyteheader);
    EXPECT_EQ(composerhelpcontext(mdrprintheader), 0);
    EXPECT_EQ(composerhelppage("/opt/tamsel/help/index.html", tapebyteheader), "/opt/tamsel/help/datablocks/5.html");
    EXPECT_EQ(composerhelppage("/opt/tamsel/help/index.html", mdrprintheader),
              "/opt/tamsel/help/datablocks/index.html");
}

TEST(ComposerTable, HelpPageOfATypeIsWrittenFromItsRows)
{
    // Numbers give their range, lists their entries, and every row its default.
    const std::string data = composerhelppagehtml(standardblock);
    // The page carries the type name as its heading, each row's label, the range of a number, and
    // the file filter.
    EXPECT_NE(data.find("<h1>standard data</h1>"), std::string::npos);
    EXPECT_NE(data.find("<td>data length</td>"), std::string::npos);
    EXPECT_NE(data.find("0 to 65535"), std::string::npos);
    EXPECT_NE(data.find("<td>pause in ms</td>"), std::string::npos);
    EXPECT_NE(data.find("All files (*.*)"), std::string::npos);

    const std::string archive = composerhelppagehtml(tzxarchiveblock);
    // List entries are written as "id Name" pairs, and a group is named by its number of rows.
    EXPECT_NE(archive.find("0 Title; 1 Publisher"), std::string::npos);
    EXPECT_NE(archive.find("The last 2 rows form a group"), std::string::npos);

    // Mended: the program header's lengths were called addresses.
    const std::string program = composerhelppagehtml(tapeprogramheader);
    EXPECT_NE(program.find("<td>program length</td><td>A length in bytes.</td>"), std::string::npos);
    EXPECT_NE(program.find("<td>variables length</td><td>A length in bytes.</td>"), std::string::npos);
    EXPECT_EQ(program.find("An address"), std::string::npos);
    EXPECT_NE(composerhelppagehtml(tapebyteheader).find("<td>start address</td><td>An address in the Spectrum's "
                                                          "memory.</td>"),
              std::string::npos);

    // An unknown type gives no page at all.
    EXPECT_EQ(composerhelppagehtml(9999), "");
    // Text from the tables is escaped.
    EXPECT_EQ(composerhelppagehtml(standardblock).find("<td>&"), std::string::npos);
    // The contents page links each type by its relative page name and heads each format with an
    // h2.
    const std::string contents = composerhelpcontentshtml();
    EXPECT_NE(contents.find("href=\"18.html\""), std::string::npos);
    EXPECT_NE(contents.find("<h2>TZX</h2>"), std::string::npos);
}
