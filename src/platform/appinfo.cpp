// Window and process listing (see appinfo.h).
#include "platform/appinfo.h"

#include "common/utility.h"

#include <algorithm>

namespace {

// The class the program object's hidden window had on Windows; a window of
// that class with no size is no window a user sees.
constexpr const char* applicationclass = "TApplication";

int32_t clampsize(uint32_t value)
{
    return int32_t(std::min<uint32_t>(value, INT32_MAX));
}

} // namespace

TAppWindowCollection::TAppWindowCollection()
    : windowsource_(listfamilywindows), executablesource_(processexecutable)
{
}

TWindowItem& TAppWindowCollection::add()
{
    items_.emplace_back();
    return items_.back();
}

void TAppWindowCollection::deleteitem(int index)
{
    if (index >= 0 && index < count())
        items_.erase(items_.begin() + index);
}

TWindowItem* TAppWindowCollection::find(int64_t processid, const std::string& window, const std::string& windowclass)
{
    for (TWindowItem& item : items_)
        if (item.processid == processid && item.window == window && sametext(item.windowclass, windowclass))
            return &item;
    return nullptr;
}

void TAppWindowCollection::readprocesses()
{
    processes_ = readprocesslist();
}

const TProcessItem* TAppWindowCollection::findprocess(int64_t processid) const
{
    const auto it = std::lower_bound(processes_.begin(), processes_.end(), processid,
                                     [](const TProcessItem& p, int64_t pid) { return p.pid < pid; });
    return it != processes_.end() && it->pid == processid ? &*it : nullptr;
}

void TAppWindowCollection::listwindow(const Tfamilywindow& window)
{
    const Twindowdescription& d = window.description;
    TWindowItem* item = find(d.pid, window.handle, d.windowclass);
    if (!item) {
        item = &add();
        item->state = wst_new;
    } else if (item->window != window.handle || item->windowclass != d.windowclass || item->processid != d.pid ||
               item->state == wst_held || !sametext(item->caption, d.caption)) {
        item->state = wst_changed;
    } else {
        item->state = wst_unchanged;
    }
    item->caption = d.caption;
    item->window = window.handle;
    item->windowclass = d.windowclass;
    item->processid = d.pid;
    item->width = clampsize(d.width);
    item->height = clampsize(d.height);
    item->visible = d.visible;
    item->enabled = d.enabled;
    item->nativeid = d.nativeid;
    // A window keeps its process: what was found once is not asked again.
    if (item->executable.empty() && executablesource_)
        item->executable = executablesource_(d.pid);
}

void TAppWindowCollection::update(const std::string& parent, bool toolwindows, bool ownedwindows,
                                  bool zerosizeapplications, bool childwindows)
{
    for (TWindowItem& item : items_)
        if (item.state != wst_held)
            item.state = wst_notfound;
    const std::vector<Tfamilywindow> listed = windowsource_ ? windowsource_() : std::vector<Tfamilywindow>();
    auto accepted = [&](const Twindowdescription& d, bool childpass) {
        if (!childpass && !d.visible)
            return false;
        if (d.owned && !ownedwindows)
            return false;
        if (!d.parent.empty() && !childwindows)
            return false;
        if (d.toolwindow && !toolwindows)
            return false;
        return zerosizeapplications || d.windowclass != applicationclass || d.width != 0 || d.height != 0;
    };
    // The top-level windows, then the given window's children.
    for (const Tfamilywindow& window : listed)
        if (window.description.parent.empty() && accepted(window.description, false))
            listwindow(window);
    if (!parent.empty())
        for (const Tfamilywindow& window : listed)
            if (window.description.parent == parent && accepted(window.description, true))
                listwindow(window);
    for (TWindowItem& item : items_)
        if (item.state == wst_held)
            item.state = wst_changed;
}

void TAppWindowCollection::purge()
{
    std::erase_if(items_,
                  [](const TWindowItem& item) { return item.state == wst_notfound || item.state == wst_replaced; });
}

TAppInfo::TAppInfo(QObject* parent) : QObject(parent)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { updatelist(std::string(), false, false, true, false); });
}

void TAppInfo::setactive(bool on)
{
    if (on)
        timer_.start();
    else
        timer_.stop();
}

void TAppInfo::updatelist(const std::string& parent, bool toolwindows, bool ownedwindows, bool zerosizeapplications,
                          bool childwindows)
{
    bool cancel = false;
    if (OnBeforeUpdateList)
        OnBeforeUpdateList(*this, cancel);
    if (cancel)
        return;
    windows_.update(parent, toolwindows, ownedwindows, zerosizeapplications, childwindows);
    if (OnAfterUpdateList)
        OnAfterUpdateList(*this);
    windows_.purge();
}
