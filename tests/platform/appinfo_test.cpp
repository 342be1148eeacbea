// The window listing: each listing compares what the window source gives with
// what was listed before (new, changed once and then unchanged, held for
// another look, gone and deleted), passes over the windows its switches
// exclude, looks a window's executable up only once, and lets its user stop
// a listing or look at the gone windows before they are deleted.
#include "platform/appinfo.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

namespace {

Tfamilywindow window(const std::string& handle, int64_t pid, const std::string& caption,
                     const std::string& windowclass = "Tmainform")
{
    Tfamilywindow w;
    w.handle = handle;
    w.description.pid = pid;
    w.description.caption = caption;
    w.description.windowclass = windowclass;
    w.description.visible = true;
    w.description.enabled = true;
    w.description.width = 300;
    w.description.height = 200;
    return w;
}

class AppInfoListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        info.windows().setwindowsource([this] { return listed; });
        info.windows().setexecutablesource([this](int64_t pid) {
            ++lookups[pid];
            return "/usr/bin/program" + std::to_string(pid);
        });
    }
    // One listing as the application monitor makes it.
    void list() { info.updatelist("", true, true, false, true); }
    TWindowItem* item(const std::string& handle)
    {
        for (int i = 0; i < info.windows().count(); ++i)
            if (info.windows().item(i).window == handle)
                return &info.windows().item(i);
        return nullptr;
    }

    TAppInfo info;
    std::vector<Tfamilywindow> listed;
    std::map<int64_t, int> lookups;
};

} // namespace

TEST_F(AppInfoListing, NewThenChangedOnceThenUnchanged)
{
    listed = {window("10-1", 10, "Tamsel")};
    list();
    ASSERT_NE(item("10-1"), nullptr);
    EXPECT_EQ(item("10-1")->state, wst_new);
    EXPECT_EQ(item("10-1")->executable, "/usr/bin/program10");
    EXPECT_EQ(item("10-1")->width, 300);
    list();
    EXPECT_EQ(item("10-1")->state, wst_unchanged);
    // Only the caption changes: once reported, then quiet again.
    listed[0].description.caption = "Tamsel [demo.tap]";
    list();
    EXPECT_EQ(item("10-1")->state, wst_changed);
    EXPECT_EQ(item("10-1")->caption, "Tamsel [demo.tap]");
    list();
    EXPECT_EQ(item("10-1")->state, wst_unchanged);
    // A caption that differs only in letter case is no change.
    listed[0].description.caption = "TAMSEL [DEMO.TAP]";
    list();
    EXPECT_EQ(item("10-1")->state, wst_unchanged);
}

TEST_F(AppInfoListing, GoneWindowsAreSeenOnceThenDeleted)
{
    listed = {window("10-1", 10, "a"), window("11-1", 11, "b")};
    list();
    listed.pop_back();
    std::vector<uint8_t> seen;
    info.OnAfterUpdateList = [&](TAppInfo& sender) {
        for (int i = 0; i < sender.windows().count(); ++i)
            if (sender.windows().item(i).window == "11-1")
                seen.push_back(sender.windows().item(i).state);
    };
    list();
    EXPECT_EQ(seen, std::vector<uint8_t>{wst_notfound});
    EXPECT_EQ(item("11-1"), nullptr);
    EXPECT_EQ(info.windows().count(), 1);
}

TEST_F(AppInfoListing, AHeldWindowOutlivesOneListingAndIsReportedChanged)
{
    listed = {window("10-1", 10, "a")};
    list();
    item("10-1")->state = wst_held;
    listed.clear();
    list();
    ASSERT_NE(item("10-1"), nullptr);
    EXPECT_EQ(item("10-1")->state, wst_changed);
    list();
    EXPECT_EQ(item("10-1"), nullptr);

    // Held and listed again: changed as well.
    listed = {window("10-1", 10, "a")};
    list();
    item("10-1")->state = wst_held;
    list();
    EXPECT_EQ(item("10-1")->state, wst_changed);
}

TEST_F(AppInfoListing, AReplacedWindowIsDeletedAfterTheListing)
{
    listed = {window("10-1", 10, "a"), window("10-2", 10, "b")};
    list();
    info.OnAfterUpdateList = [](TAppInfo& sender) {
        for (int i = 0; i < sender.windows().count(); ++i)
            if (sender.windows().item(i).window == "10-1")
                sender.windows().item(i).state = wst_replaced;
    };
    list();
    EXPECT_EQ(item("10-1"), nullptr);
    EXPECT_NE(item("10-2"), nullptr);
}

TEST_F(AppInfoListing, SwitchesExcludeWindowsTable)
{
    struct Row {
        const char* what;
        std::function<void(Twindowdescription&)> shape;
        bool tool, owned, zerosize, child;
        bool listed;
    };
    const Row rows[] = {
        {"an invisible top-level window", [](Twindowdescription& d) { d.visible = false; }, true, true, true, true,
         false},
        {"a tool window, tool windows not allowed", [](Twindowdescription& d) { d.toolwindow = true; }, false, true,
         true, true, false},
        {"a tool window, tool windows allowed", [](Twindowdescription& d) { d.toolwindow = true; }, true, false,
         false, false, true},
        {"an owned window, owned windows not allowed", [](Twindowdescription& d) { d.owned = true; }, true, false,
         true, true, false},
        {"a zero-size TApplication window, not allowed",
         [](Twindowdescription& d) {
             d.windowclass = "TApplication";
             d.width = d.height = 0;
         },
         true, true, false, true, false},
        {"a zero-size TApplication window, allowed",
         [](Twindowdescription& d) {
             d.windowclass = "TApplication";
             d.width = d.height = 0;
         },
         true, true, true, true, true},
        {"a zero-size window of another class",
         [](Twindowdescription& d) { d.width = d.height = 0; }, true, true, false, true, true},
        {"a TApplication window with a size",
         [](Twindowdescription& d) { d.windowclass = "TApplication"; }, true, true, false, true, true},
    };
    for (const Row& row : rows) {
        TAppInfo fresh;
        Tfamilywindow w = window("20-1", 20, "w");
        row.shape(w.description);
        fresh.windows().setwindowsource([&w] { return std::vector<Tfamilywindow>{w}; });
        fresh.windows().setexecutablesource([](int64_t) { return std::string(); });
        fresh.updatelist("", row.tool, row.owned, row.zerosize, row.child);
        EXPECT_EQ(fresh.windows().count(), row.listed ? 1 : 0) << row.what;
    }
}

TEST_F(AppInfoListing, ChildWindowsOfTheGivenParentMayBeInvisible)
{
    Tfamilywindow top = window("30-1", 30, "top");
    Tfamilywindow child = window("30-2", 30, "child");
    child.description.parent = "30-1";
    child.description.visible = false;
    Tfamilywindow other = window("30-3", 30, "other's child");
    other.description.parent = "99-1";
    listed = {top, child, other};
    info.updatelist("30-1", true, true, false, true);
    EXPECT_NE(item("30-1"), nullptr);
    EXPECT_NE(item("30-2"), nullptr);
    EXPECT_EQ(item("30-3"), nullptr);
    // Without a parent, or with child windows not allowed, no child is listed.
    info.updatelist("", true, true, false, true);
    EXPECT_EQ(item("30-2"), nullptr);
    info.updatelist("30-1", true, true, false, false);
    EXPECT_EQ(item("30-2"), nullptr);
}

TEST_F(AppInfoListing, ExecutableIsLookedUpOnce)
{
    listed = {window("10-1", 10, "a")};
    for (int i = 0; i < 5; ++i)
        list();
    EXPECT_EQ(lookups[10], 1);
    // Until one is found it is asked again.
    info.windows().setexecutablesource([this](int64_t pid) {
        ++lookups[pid];
        return std::string();
    });
    listed = {window("12-1", 12, "b")};
    list();
    list();
    EXPECT_EQ(lookups[12], 2);
}

TEST_F(AppInfoListing, FindMatchesClassWithoutCaseAndCancelStopsAListing)
{
    listed = {window("10-1", 10, "a", "TMainForm")};
    list();
    EXPECT_NE(info.windows().find(10, "10-1", "tmainform"), nullptr);
    EXPECT_EQ(info.windows().find(11, "10-1", "TMainForm"), nullptr);
    EXPECT_EQ(info.windows().find(10, "10-2", "TMainForm"), nullptr);
    info.OnBeforeUpdateList = [](TAppInfo&, bool& cancel) { cancel = true; };
    bool after = false;
    info.OnAfterUpdateList = [&after](TAppInfo&) { after = true; };
    listed.clear();
    list();
    EXPECT_FALSE(after);
    EXPECT_NE(item("10-1"), nullptr);
}

TEST_F(AppInfoListing, ProcessesAreFoundById)
{
    info.windows().readprocesses();
    const TProcessItem* self = info.windows().findprocess(getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->pid, getpid());
    EXPECT_EQ(info.windows().findprocess(-5), nullptr);
}
