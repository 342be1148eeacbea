// The document's file name, its type and the caption text made from it.
#include "model/filetypes.h"
#include "model/spectrumfilename.h"

#include <gtest/gtest.h>

TEST(SpectrumFileName, ChangesAreReportedOnlyWhenSomethingChanges)
{
    int calls = 0;
    // The callback receives the name object and counts each change it reports, so the checks below
    // can tell which calls count as changes.
    TSpectrumFileName name([&](TSpectrumFileName&) { ++calls; });
    // A fresh name has no file and no type, so it needs a file name and is not a valid one.
    EXPECT_EQ(name.filetype(), ft_none);
    EXPECT_TRUE(name.needsfilename());
    EXPECT_FALSE(name.hasvalidname());

    name.setfilename("/home/u/game.tap");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name.filetype(), ft_tap);
    // The same name again is no change, so calls stays at 1.
    name.setfilename("/home/u/game.tap");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(name.hasvalidname());
    EXPECT_FALSE(name.needsfilename());

    // A new type swaps the extension, here .tap for .tzx, and that counts as one change.
    name.setfiletype(ft_tzx);
    EXPECT_EQ(name.filename(), "/home/u/game.tzx");
    EXPECT_EQ(calls, 2);
    name.setfiletype(ft_tzx);
    EXPECT_EQ(calls, 2);
    // ft_none leaves the extension as it is, but the type still changed, so calls goes to 3.
    name.setfiletype(ft_none);
    EXPECT_EQ(name.filename(), "/home/u/game.tzx");
    EXPECT_EQ(calls, 3);
    name.setfiletype(200);  // no such row: nothing changes
    EXPECT_EQ(calls, 3);

    // An extension that matches no type gives ft_none, and the name counts as needing a file name
    // again.
    name.setfilename("/home/u/notes.xyz");
    EXPECT_EQ(name.filetype(), ft_none);
    EXPECT_TRUE(name.needsfilename());

    // A folder with a dot: the extension is added, not put over the folder's.
    name.setfilename("/home/u.v/plain");
    name.setfiletype(ft_z80);
    EXPECT_EQ(name.filename(), "/home/u.v/plain.z80");
}

TEST(SpectrumFileName, EmptyNameOnlyChangesType)
{
    TSpectrumFileName name;
    // With no name there is no extension to rewrite, so only the type is stored.
    name.setfiletype(ft_tzx);
    EXPECT_EQ(name.filename(), "");
    EXPECT_EQ(name.filetype(), ft_tzx);
    EXPECT_TRUE(name.needsfilename());
}

TEST(SpectrumFileName, AssignReportsAlwaysAndTakesTheTypeFromTheName)
{
    int calls = 0;
    TSpectrumFileName name([&](TSpectrumFileName&) { ++calls; });
    // assign takes the type from the name's extension (.z80) even though ft_none is passed, and it
    // reports on every call: two identical assigns make calls 2.
    name.assign("/a/b.z80", false, ft_none);
    EXPECT_EQ(name.filetype(), ft_z80);
    name.assign("/a/b.z80", false, ft_none);
    EXPECT_EQ(calls, 2);
    name.assign("/tmp/unzip/x.sna", true, ft_sna);
    EXPECT_TRUE(name.fromarchive());
    EXPECT_TRUE(name.needsfilename());  // an archive member is saved under a new name
}

TEST(SpectrumFileName, DisplayNames)
{
    TSpectrumFileName name;
    EXPECT_EQ(name.getdisplayname(), "[<noname>]");
    // A name from an archive shows only its last part behind "{ZIP}", while an ordinary name shows
    // its full path; both are bracketed.
    name.assign("/tmp/tamsel-1000/unzip/Manic.tzx", true, ft_none);
    EXPECT_EQ(name.getdisplayname(), "[{ZIP}Manic.tzx]");
    name.assign("/home/u/Manic.tzx", false, ft_none);
    EXPECT_EQ(name.getdisplayname(), "[/home/u/Manic.tzx]");
    // An empty name gives "<empty>" here, unlike the "[<noname>]" caption of a document that has
    // no name.
    EXPECT_EQ(getdisplayfilename("", false), "<empty>");
}
