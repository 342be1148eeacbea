// The listing of windows and processes that the application monitor reads
// once a second: every listed window with its caption, class, process and
// executable, and every running process, with what changed since the last
// listing. The windows are those of the family folder (familytransport.h),
// which stands in for the desktop's window list: the programs that can talk
// to this one publish themselves there. The processes come from /proc.
#pragma once

#include "platform/familytransport.h"
#include "platform/processlist.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a listing found of a window.
enum Twindowstate : uint8_t {
    wst_unchanged = 0,   // as in the last listing
    wst_changed = 1,     // caption, class, handle or process differs, or it was held for another look
    wst_new = 2,         // first listed now
    wst_notfound = 3,    // not listed now; deleted after the listing
    wst_held = 4,        // kept through the next listing, then reported changed (set by the user of the list)
    wst_replaced = 5,    // gone while its process has another window (set by the user of the list)
};

struct TWindowItem {
    std::string caption;     // at most 255 characters
    std::string executable;  // full path of the window's program; empty when unknown
    std::string window;      // the window's handle
    int64_t processid = 0;
    std::string windowclass; // at most 255 characters
    uint8_t state = wst_new;
    int32_t width = 0;
    int32_t height = 0;
    // From the window's description: for the monitor's tests of a usable
    // window and for embedding it.
    bool visible = false;
    bool enabled = false;
    uint64_t nativeid = 0;
};

using TProcessItem = Tprocessentry;

// Where the windows come from (the family folder unless replaced).
using Twindowsource = std::function<std::vector<Tfamilywindow>()>;
// Where a process's executable comes from (/proc unless replaced).
using Texecutablesource = std::function<std::string(int64_t pid)>;

class TAppWindowCollection {
public:
    TAppWindowCollection();

    int count() const { return int(items_.size()); }
    TWindowItem& item(int index) { return items_[size_t(index)]; }
    const TWindowItem& item(int index) const { return items_[size_t(index)]; }
    TWindowItem& add();
    void deleteitem(int index);

    // The first item with that process and handle whose class equals the
    // given one, letter case ignored; null when none.
    TWindowItem* find(int64_t processid, const std::string& window, const std::string& windowclass);
    // A new process snapshot.
    void readprocesses();
    const std::vector<TProcessItem>& processes() const { return processes_; }
    const TProcessItem* findprocess(int64_t processid) const;

    // One listing (see TAppInfo::updatelist); parent empty: none.
    void update(const std::string& parent, bool toolwindows, bool ownedwindows, bool zerosizeapplications,
                bool childwindows);
    // Deletes the items in state 3 and 5.
    void purge();

    void setwindowsource(Twindowsource source) { windowsource_ = std::move(source); }
    void setexecutablesource(Texecutablesource source) { executablesource_ = std::move(source); }

private:
    void listwindow(const Tfamilywindow& window);

    std::vector<TWindowItem> items_;
    std::vector<TProcessItem> processes_;
    Twindowsource windowsource_;
    Texecutablesource executablesource_;
};

class TAppInfo : public QObject {
    Q_OBJECT
public:
    explicit TAppInfo(QObject* parent = nullptr);

    TAppWindowCollection& windows() { return windows_; }

    // OnBeforeUpdateList may cancel; otherwise the windows are listed,
    // OnAfterUpdateList runs, and the items in state 3 and 5 are deleted.
    void updatelist(const std::string& parent, bool toolwindows, bool ownedwindows, bool zerosizeapplications,
                    bool childwindows);

    // The listing's own timer (off at creation); it lists top-level windows
    // without tool and owned windows, with zero-size application windows.
    int updateinterval() const { return timer_.interval(); }
    void setupdateinterval(int milliseconds) { timer_.setInterval(milliseconds); }
    bool active() const { return timer_.isActive(); }
    void setactive(bool on);

    std::function<void(TAppInfo& sender, bool& cancel)> OnBeforeUpdateList;
    std::function<void(TAppInfo& sender)> OnAfterUpdateList;

private:
    TAppWindowCollection windows_;
    QTimer timer_;
};
