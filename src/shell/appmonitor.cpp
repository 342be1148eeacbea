// The application monitor (see appmonitor.h).
#include "shell/appmonitor.h"

#include "common/messages.h"
#include "common/utility.h"
#include "controls/modalrun.h"
#include "model/loadmessagesink.h"
#include "platform/processlist.h"
#include "shell/familywindow.h"
#include "uibase/textbridge.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

namespace {

constexpr int confirmationhelpcontext = 250;

// The version conditions' operators.
enum Tversionoperator { vo_less, vo_equal, vo_greater, vo_lessorequal, vo_greaterorequal, vo_any, vo_none };
struct Toperatorrow {
    const char* text;
    Tversionoperator op;
};
const Toperatorrow versionoperators[] = {
    {"< ", vo_less}, {"= ", vo_equal}, {"> ", vo_greater}, {"<=", vo_lessorequal}, {">=", vo_greaterorequal},
    {"? ", vo_any},  {"", vo_none},
};

// A full path with links resolved, as /proc gives a process's executable;
// the path itself when it cannot be resolved.
std::string fullpath(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath().toStdString() : canonical.toStdString();
}

// A window of this program's own process is never another program's: this
// program started as its own sibling must not take its own windows (its
// main window, the window that waits for the sibling) for the sibling's.
bool isownwindow(const TWindowItem& window)
{
    return window.processid == int64_t(getpid());
}

// A window's value against a filter's or a known application's: an empty
// value or an empty mask matches, else they are equal without regard to case.
bool fieldmatches(const std::string& value, const std::string& mask)
{
    return value.empty() || mask.empty() || sametext(value, mask);
}

bool filtermatches(const Tappwindow& filter, const std::string& executable, const std::string& title,
                   const std::string& windowclass)
{
    return fieldmatches(title, filter.title) && fieldmatches(windowclass, filter.windowclass) &&
           (executable.empty() || filter.executablemask.empty() ||
            matchesmask(filepart(executable), filter.executablemask));
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

// ---- Masks and versions -----------------------------------------------------------

bool matchesmask(std::string_view name, std::string_view mask)
{
    const size_t star = mask.find('*');
    if (star == std::string_view::npos)
        return sametext(name, mask);
    const std::string_view head = mask.substr(0, star);
    const std::string_view tail = mask.substr(star + 1);
    if (!head.empty() && (name.size() < head.size() || !sametext(name.substr(0, head.size()), head)))
        return false;
    if (!tail.empty() && (name.size() < tail.size() || !sametext(name.substr(name.size() - tail.size()), tail)))
        return false;
    return true;
}

bool versionconditionmet(const Tversioncondition& condition, const Tversionpair& version)
{
    for (const Toperatorrow& row : versionoperators) {
        if (condition.op != row.text)
            continue;
        switch (row.op) {
        case vo_less:
            return versionless(version, condition.version);
        case vo_equal:
            return versionequal(version, condition.version);
        case vo_greater:
            return versiongreater(version, condition.version);
        case vo_lessorequal:
            return versionlessorequal(version, condition.version);
        case vo_greaterorequal:
            return versiongreaterorequal(version, condition.version);
        case vo_any:
        case vo_none:
            return true;
        }
    }
    return false;
}

// ---- Lists -----------------------------------------------------------------------

int Tknownapplist::add(Tknownapp app)
{
    apps_.push_back(std::move(app));
    return count() - 1;
}

Tknownapplist& knownapplications()
{
    static Tknownapplist list;
    return list;
}

Tappwindowlist& exceptionwindows()
{
    static Tappwindowlist list;
    return list;
}

Tappwindowlist& ignoredwindows()
{
    static Tappwindowlist list;
    return list;
}

bool isignoredwindow(const std::string& executable, const std::string& title, const std::string& windowclass)
{
    for (const Tappwindow& filter : exceptionwindows())
        if (filtermatches(filter, executable, title, windowclass))
            return false;
    for (const Tappwindow& filter : ignoredwindows())
        if (filtermatches(filter, executable, title, windowclass))
            return true;
    return false;
}

bool isusablewindow(const TWindowItem* window, bool ignoresize)
{
    return window && window->visible && window->enabled &&
           (ignoresize || (window->width > 0 && window->height > 0));
}

// ---- Items -----------------------------------------------------------------------

TApplicationItem::~TApplicationItem()
{
    unembed();
}

bool TApplicationItem::embed()
{
    if (window.empty() || embedded || knownapp < 0 || knownapp >= knownapplications().count())
        return false;
    const TWindowItem* listed = nullptr;
    TAppWindowCollection& windows = monitor_.appinfo().windows();
    for (int i = 0; i < windows.count(); ++i)
        if (windows.item(i).window == window)
            listed = &windows.item(i);
    if (!isusablewindow(listed) || !hostpanel || !qobject_cast<TAppPanel*>(hostpanel->parentWidget()))
        return false;
    if (!canembedwindows() || nativeid == 0) {
        // No window system here lets one program hold another's window: the
        // program is bound as a window of its own.
        separate = true;
        windowtitle = listed->caption;
        updatepanel();
        return true;
    }
    QWindow* foreign = QWindow::fromWinId(WId(nativeid));
    if (!foreign)
        return false;
    savedrect = foreign->geometry();
    foreign_ = foreign;
    container_ = QWidget::createWindowContainer(foreign, hostpanel);
    container_->show();
    // Should this program end while it holds the window (killed, or ended
    // by a fault), the other program's window goes back to the desktop, not
    // down with ours.
    keepheldwindow(nativeid, true);
    embedded = true;
    place(true);
    firstplacement = true;
    updatepanel();
    return true;
}

void TApplicationItem::place(bool forced)
{
    if (!embedded || !container_ || !hostpanel || knownapp < 0 || knownapp >= knownapplications().count())
        return;
    const Tknownapp& app = knownapplications().at(knownapp);
    QRect target = hostpanel->rect();
    if (app.captionflag)
        target.setTop(target.top() + std::max(16, QFontMetrics(hostpanel->font()).height() + 4));
    if (target.width() < app.minwidth)
        target.setWidth(app.minwidth);
    if (target.height() < app.minheight)
        target.setHeight(app.minheight);
    if (container_->pos() == target.topLeft()) {
        if (forced || firstplacement)
            container_->setGeometry(target);
        firstplacement = false;
    } else {
        container_->setGeometry(target);
        if (container_->pos() != target.topLeft())
            container_->move(target.topLeft());
    }
    const QString caption = foreign_ ? foreign_->title() : QString();
    windowtitle = caption.isEmpty() ? app.name : fromqstring(caption);
}

void TApplicationItem::updatepanel()
{
    QLabel* panel = hostpanel ? qobject_cast<QLabel*>(hostpanel.data()) : nullptr;
    if (!panel)
        return;
    QPalette palette = panel->palette();
    QFont font = panel->font();
    font.setBold(false);
    QString text;
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    QPalette::ColorRole background = QPalette::Button, foreground = QPalette::ButtonText;
    const Tknownapp* app = knownapp >= 0 && knownapp < knownapplications().count() ? &knownapplications().at(knownapp)
                                                                                   : nullptr;
    if (app && (embedded || separate)) {
        alignment = Qt::AlignLeft | Qt::AlignTop;
        if (app->captionflag || separate) {
            text = toqstring(windowtitle);
            const bool active = foreign_ && foreign_->isActive();
            background = active ? QPalette::Highlight : QPalette::Window;
            foreground = active ? QPalette::HighlightedText : QPalette::WindowText;
            font.setBold(active);
        }
    } else if (app && state == 0 && waitingseconds > 0) {
        text = toqstring("Loading " + app->name + " (" + std::to_string(waitingseconds) + " sec.) ...");
    }
    palette.setColor(QPalette::Window, palette.color(background));
    palette.setColor(QPalette::WindowText, palette.color(foreground));
    panel->setAutoFillBackground(true);
    panel->setPalette(palette);
    panel->setFont(font);
    panel->setAlignment(alignment);
    panel->setText(text);
}

void TApplicationItem::dropwindow()
{
    if (embedded && foreign_) {
        // Back to the desktop before the container goes: a window inside a
        // destroyed window would be destroyed with it.
        keepheldwindow(nativeid, false);
        foreign_->setParent(nullptr);
        if (!savedrect.isEmpty())
            foreign_->setGeometry(savedrect);
    }
    delete container_.data();
    delete foreign_.data();
    embedded = false;
    separate = false;
}

void TApplicationItem::activate()
{
    if (embedded && foreign_)
        foreign_->requestActivate();
}

void TApplicationItem::unembed()
{
    dropwindow();
    knownapp = -1;
    hostpanel = nullptr;
}

// ---- The monitor ---------------------------------------------------------------------

TApplicationMonitor::TApplicationMonitor(QWidget* owner) : QObject(owner), owner_(owner)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TApplicationMonitor::timertick);
    appinfo_.OnAfterUpdateList = [this](TAppInfo&) { windowlistupdated(); };
    OnConfirm = [this](const std::string& message, uint8_t& answer) {
        return TConfirmationForm::execute(message, answer, "Confirmation...", 0, -1, owner_);
    };
}

TApplicationMonitor::~TApplicationMonitor()
{
    timer_.stop();
    // Windows go back to the desktop; the programs this monitor started end
    // with it rather than run on unseen (its window has said what became of
    // them wherever it could).
    items_.clear();
    for (TStartedProcess* process : runningprograms())
        process->end(1000);
}

std::vector<TStartedProcess*> TApplicationMonitor::runningprograms()
{
    std::vector<TStartedProcess*> running;
    for (const auto& process : started_)
        if (process->running())
            running.push_back(process.get());
    return running;
}

void TApplicationMonitor::settimer(bool on)
{
    if (on && !timer_.isActive())
        timer_.start();
    else if (!on)
        timer_.stop();
}

int TApplicationMonitor::indexof(const TApplicationItem* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

TApplicationItem* TApplicationMonitor::itemofpanel(const QWidget* panel)
{
    if (!panel)
        return nullptr;
    for (auto& item : items_)
        if (item->hostpanel == panel)
            return item.get();
    return nullptr;
}

void TApplicationMonitor::placeall(bool forced)
{
    for (auto& item : items_) {
        item->place(forced);
        item->updatepanel();
    }
}

Tappcheck TApplicationMonitor::identifyapplication(const std::string& name, const std::string& executable,
                                                   Tappidentification& identification, Tversionpair& required)
{
    identification = Tappidentification();
    Tappcheck result = acr_unknown;
    const std::string file = filepart(executable);
    const std::string folder = executable.substr(0, executable.size() - file.size());
    const Tknownapplist& apps = knownapplications();
    for (int i = 0; i < apps.count(); ++i) {
        const Tknownapp& app = apps.at(i);
        const TStringList masks = splitstrings(app.executablemasks, ';');
        if (masks.empty() || !matchesmask(file, masks[0]) || (!name.empty() && !sametext(name, app.name)))
            continue;
        bool companions = true;
        for (size_t k = 1; k < masks.size(); ++k)
            companions = companions && QFileInfo(QString::fromStdString(folder + masks[k])).isFile();
        if (!companions)
            continue;
        if (app.filesize != 0 && QFileInfo(QString::fromStdString(executable)).size() != app.filesize)
            continue;
        Tversionpair version;
        const bool hasversion = getfileversion(executable, version);
        bool accepted = app.condition.op.empty();
        if (!accepted && hasversion) {
            accepted = versionconditionmet(app.condition, version);
            if (!accepted) {
                result = acr_badversion;
                required = app.condition.version;
            }
        } else if (!accepted) {
            accepted = app.condition.op == "? ";
        }
        if (accepted) {
            identification.knownapp = i;
            identification.version = hasversion ? version : Tversionpair();
            return Tappcheck(app.runmode);
        }
    }
    return result;
}

Tappcheck TApplicationMonitor::checkapplication(const std::string& name, const std::string& executable,
                                                Tappidentification& identification, bool external,
                                                std::string& message)
{
    message.clear();
    identification = Tappidentification();
    if (!QFileInfo(QString::fromStdString(executable)).isFile()) {
        // Named, with why: a folder given as the program said no more.
        message = "EXE file not found!\r\nFile \"" + filenametext(executable) + "\": " + unreadablereason(executable);
        return acr_notfound;
    }
    Tversionpair required;
    const Tappcheck result = identifyapplication(name, executable, identification, required);
    const Tknownapp* app =
        identification.knownapp >= 0 ? &knownapplications().at(identification.knownapp) : nullptr;
    switch (result) {
    case acr_unknown:
        message = quoted(filepart(executable)) + " is not a known application\r\nor not all necessary files are present!";
        break;
    case acr_notsupported:
        message = quoted(app->name) + " is not supported by Vorrekhaus!";
        if (!app->reason.empty())
            message += "\r\nReason: " + app->reason;
        break;
    case acr_separate:
        if (!external)
            message = quoted(app->name) +
                      " cannot be executed in a panel!\r\nBut you may start it as an external application.";
        break;
    case acr_badversion:
        message = "Illegal version of " + quoted(filepart(executable)) +
                  ".\r\nPlease try to download a newer version (minimum " + versiontostring(required) + ")!";
        break;
    default:
        break;
    }
    return result;
}

bool TApplicationMonitor::startapplication(const std::string& name, const std::string& executable,
                                           Tappidentification& identification, bool external, bool showmessages,
                                           QWidget* hostpanel, const TStringList& parameters)
{
    std::string message;
    const Tappcheck check = checkapplication(name, executable, identification, external, message);
    bool launched = false;
    if (check == acr_inpanel)
        launched = launchapplication(executable, identification.knownapp, external, external ? nullptr : hostpanel,
                                     parameters);
    else if (check == acr_separate)
        launched = launchapplication(executable, identification.knownapp, external, nullptr, parameters);
    if (showmessages && !message.empty())
        showmessage(message, check == acr_separate ? mk_information : mk_error);
    return launched;
}

bool TApplicationMonitor::launchapplication(const std::string& executable, int knownapp, bool external,
                                            QWidget* hostpanel, const TStringList& parameters)
{
    const std::string program = fullpath(executable);
    if (!external) {
        if (TWindowItem* running = findrunningwindow(knownapp, program, true)) {
            const std::string name = knownapp >= 0 ? knownapplications().at(knownapp).name : filepart(program);
            const uint8_t answer =
                OnConfirm ? OnConfirm("There's already an app. " + quoted(name) +
                                          " running.\r\nDo you want to bind this application\r\ninstead of starting "
                                          "a new one?",
                                      bindanswer)
                          : 0;
            if (answer == 2) {
                const int64_t processid = running->processid;
                running->state = wst_held;
                removeitems(program, processid);
                additem(program, processid, knownapp, hostpanel, false);
                settimer(true);
                return true;
            }
            if (answer != 1)
                return false;
        }
    }
    int64_t processid = 0;
    if (!createprocess(program, parameters, external, processid))
        return false;
    started_.push_back(std::make_unique<TStartedProcess>(processid, program));
    additem(program, processid, knownapp, hostpanel, external).started = started_.back().get();
    return true;
}

bool TApplicationMonitor::createprocess(const std::string& executable, const TStringList& parameters, bool external,
                                        int64_t& processid)
{
    processid = 0;
    QStringList arguments;
    for (const std::string& parameter : parameters)
        arguments << QString::fromStdString(parameter);
    const QString folder = QFileInfo(QString::fromStdString(executable)).absolutePath();
    qint64 pid = 0;
    // An argument list: nothing in a path or parameter is read by a shell.
    if (!QProcess::startDetached(QString::fromStdString(executable), arguments, folder, &pid) || pid <= 0)
        return false;
    if (!external && owner_)
        owner_->window()->activateWindow();
    appinfo_.windows().readprocesses();
    if (!appinfo_.windows().findprocess(pid) || !processexists(pid))
        return false;
    processid = pid;
    return true;
}

TApplicationItem& TApplicationMonitor::additem(const std::string& executable, int64_t processid, int knownapp,
                                               QWidget* hostpanel, bool external)
{
    auto item = std::make_unique<TApplicationItem>(*this);
    item->executable = fullpath(executable);
    item->processid = processid;
    item->knownapp = knownapp;
    if (knownapp >= 0 && knownapp < knownapplications().count()) {
        item->windowtitle = knownapplications().at(knownapp).titlemask;
        item->windowclass = knownapplications().at(knownapp).classmask;
    }
    item->hostpanel = external ? nullptr : hostpanel;
    item->waitingseconds = 1;
    item->state = external ? 1 : 0;
    items_.push_back(std::move(item));
    settimer(true);
    items_.back()->updatepanel();
    return *items_.back();
}

void TApplicationMonitor::deleteitem(int index)
{
    if (index < 0 || index >= count())
        return;
    // Out of the list first: the callback may close the window that hosts it.
    std::unique_ptr<TApplicationItem> item = std::move(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    if (OnApplicationRemoved)
        OnApplicationRemoved(*item);
    item.reset();
    if (items_.empty())
        settimer(false);
}

void TApplicationMonitor::removeitems(const std::string& executable, int64_t processid)
{
    for (int i = count() - 1; i >= 0; --i)
        if (i < count() && items_[size_t(i)]->executable == executable && items_[size_t(i)]->processid == processid)
            deleteitem(i);
}

TWindowItem* TApplicationMonitor::findrunningwindow(int knownapp, const std::string& executable, bool exclude)
{
    scanwindows();
    const Tknownapp* app =
        knownapp >= 0 && knownapp < knownapplications().count() ? &knownapplications().at(knownapp) : nullptr;
    TAppWindowCollection& windows = appinfo_.windows();
    for (int i = 0; i < windows.count(); ++i) {
        TWindowItem& w = windows.item(i);
        if (app && (!fieldmatches(w.windowclass, app->classmask) || !fieldmatches(w.caption, app->titlemask)))
            continue;
        if (w.executable != fullpath(executable) || isownwindow(w))
            continue;
        if (exclude) {
            bool held = false;
            for (auto& item : items_)
                held = held || ((item->embedded || item->separate) && item->processid == w.processid);
            if (held || isignoredwindow(w.executable, w.caption, w.windowclass))
                continue;
        }
        return &w;
    }
    return nullptr;
}

TApplicationItem* TApplicationMonitor::finditem(const std::string& executable, const std::string& window,
                                                bool rebinding, const std::string& title,
                                                const std::string& windowclass, uint8_t state, int64_t processid)
{
    if (isignoredwindow(executable, title, windowclass))
        return nullptr;
    auto holdsprocess = [this](int64_t pid) {
        for (auto& item : items_)
            if ((item->embedded || item->separate) && item->processid == pid)
                return true;
        return false;
    };
    for (int pass = 0; pass < 2; ++pass)
        for (auto& item : items_) {
            if (pass == 0 && item->processid != processid)
                continue;
            if (item->state != state || item->executable != executable)
                continue;
            // A window of no handle asked for: any; else the item's, or, among
            // the items of that process, an item that has none yet.
            if (!window.empty() && item->window != window && !(pass == 0 && item->window.empty()))
                continue;
            if (!rebinding && holdsprocess(processid))
                continue;
            return item.get();
        }
    return nullptr;
}

void TApplicationMonitor::scanwindows()
{
    appinfo_.updatelist(std::string(), true, true, false, true);
}

void TApplicationMonitor::windowlistupdated()
{
    TAppWindowCollection& windows = appinfo_.windows();
    // Gone windows: replaced when their process shows another, else the end
    // of their program's item.
    for (int i = 0; i < windows.count(); ++i) {
        TWindowItem& w = windows.item(i);
        if (w.state != wst_notfound)
            continue;
        bool other = false;
        for (int k = 0; k < windows.count(); ++k)
            other = other || (k != i && windows.item(k).processid == w.processid &&
                              windows.item(k).state != wst_notfound && windows.item(k).state != wst_replaced);
        if (other) {
            w.state = wst_replaced;
            continue;
        }
        TApplicationItem* item = finditem(w.executable, w.window, true, w.caption, w.windowclass, 1, w.processid);
        if (!item)
            item = finditem(w.executable, w.window, true, w.caption, w.windowclass, 0, w.processid);
        if (item)
            deleteitem(indexof(item));
    }
    // New and changed windows: the window a waiting program was waiting for,
    // or the new main window of a bound program.
    for (int i = 0; i < windows.count(); ++i) {
        TWindowItem& w = windows.item(i);
        if ((w.state != wst_new && w.state != wst_changed) || isownwindow(w))
            continue;
        TApplicationItem* item = finditem(w.executable, w.window, false, w.caption, w.windowclass, 0, w.processid);
        if (item) {
            if (item->window.empty()) {
                item->processid = w.processid;
                item->windowclass = w.windowclass;
                item->windowtitle = w.caption;
                item->window = w.window;
                item->nativeid = w.nativeid;
                item->width = w.width;
                item->height = w.height;
            }
        } else if (w.state == wst_new) {
            item = finditem(w.executable, std::string(), true, w.caption, w.windowclass, 1, w.processid);
            bool replaced = false;
            if (item)
                for (int k = 0; k < windows.count(); ++k) {
                    const TWindowItem& old = windows.item(k);
                    replaced = replaced || (old.window == item->window && old.state == wst_replaced &&
                                            old.processid == w.processid && old.windowclass == w.windowclass &&
                                            old.executable == w.executable);
                }
            if (!replaced)
                continue;
            item->dropwindow();
            item->window = w.window;
            item->nativeid = w.nativeid;
            item->windowtitle = w.caption;
            item->width = w.width;
            item->height = w.height;
        } else {
            continue;
        }
        if (item->knownapp < 0 || knownapplications().at(item->knownapp).runmode != arm_inpanel)
            continue;
        if (item->embed()) {
            item->state = 1;
            if (OnApplicationBound)
                OnApplicationBound(*item);
        } else {
            w.state = wst_held;
            settimer(true);
        }
    }
    if (items_.empty())
        settimer(false);
}

void TApplicationMonitor::timertick()
{
    scanwindows();
    for (int i = 0; i < count(); ++i) {
        TApplicationItem& item = *items_[size_t(i)];
        if (item.hostpanel && !item.embedded && !item.separate && item.state == 0 && item.knownapp >= 0) {
            ++item.waitingseconds;
            if (TWindowItem* w = findrunningwindow(item.knownapp, item.executable, true);
                w && w->state == wst_unchanged) {
                w->state = wst_held;
                settimer(true);
            }
        } else {
            item.waitingseconds = 0;
        }
        if (i < count())
            items_[size_t(i)]->updatepanel();
    }
    checkprocesses();
}

bool TApplicationMonitor::processexists(int64_t processid)
{
    return processrunning(processid);
}

void TApplicationMonitor::checkprocesses()
{
    appinfo_.windows().readprocesses();
    for (int i = count() - 1; i >= 0; --i) {
        if (i >= count())
            continue;
        TApplicationItem& item = *items_[size_t(i)];
        const TProcessItem* process = appinfo_.windows().findprocess(item.processid);
        // A process that ended but was not yet collected has ended.
        if (process && process->state != 'Z' && process->state != 'X')
            continue;
        if (item.missed > 0)
            deleteitem(i);
        else
            ++item.missed;
    }
    if (items_.empty())
        settimer(false);
}

// ---- The panel ----------------------------------------------------------------------

TAppPanel::TAppPanel(QWidget* parent, TApplicationMonitor* monitor, QWidget* form)
    : QFrame(parent), monitor_(monitor), form_(form)
{
    setObjectName("AppPanel");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(5);
    QFont panelfont("Arial");
    panelfont.setPointSize(8);
    setFont(panelfont);
    inner_ = new QLabel(this);
    inner_->setObjectName("AppPanelInner");
    inner_->setAlignment(Qt::AlignCenter);
    inner_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner_);
}

TAppPanel::~TAppPanel()
{
    if (monitor_)
        if (TApplicationItem* item = monitor_->itemofpanel(inner_))
            for (int i = 0; i < monitor_->count(); ++i)
                if (&monitor_->item(i) == item) {
                    monitor_->deleteitem(i);
                    break;
                }
}

bool TAppPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == inner_) {
        if (event->type() == QEvent::Resize && OnResize)
            OnResize(inner_);
        else if (event->type() == QEvent::MouseButtonRelease && OnClick)
            OnClick(inner_);
    }
    return QFrame::eventFilter(watched, event);
}

// ---- The question -----------------------------------------------------------------------

TConfirmationForm::TConfirmationForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ConfirmationForm");
    setWindowTitle("Confirmation ...");
    sethelpcontext(this, confirmationhelpcontext);
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName("InfoLabel");
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    dontaskagaincheckbox = new QCheckBox("Don't ask me again", this);
    dontaskagaincheckbox->setObjectName("dontaskagaincheckbox");
    auto button = [this](const char* name, const char* caption, int code) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
        return b;
    };
    YesButton = button("YesButton", "&Yes", 2);
    NoButton = button("NoButton", "&No", 1);
    OKButton = button("OKButton", "OK", 3);
    CancelButton = button("CancelButton", "&Cancel", 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {YesButton, NoButton, OKButton, CancelButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addWidget(dontaskagaincheckbox);
    layout->addLayout(buttons);
}

uint8_t TConfirmationForm::execute(const std::string& message, uint8_t& answer, const std::string& caption,
                                   int buttons, int helpcontext, QWidget* parent)
{
    if (answer != 0)
        return answer;
    TConfirmationForm form(parent);
    if (helpcontext >= 0)
        sethelpcontext(&form, helpcontext);
    form.InfoLabel->setText(toqstring(message));
    form.setWindowTitle(toqstring(caption));
    form.YesButton->setVisible(buttons == 0);
    form.NoButton->setVisible(buttons == 0);
    form.CancelButton->setVisible(buttons == 0);
    form.OKButton->setVisible(buttons == 1);
    (buttons == 1 ? form.OKButton : form.YesButton)->setDefault(true);
    form.dontaskagaincheckbox->setChecked(false);
    const int result = runmodal(form);
    const uint8_t given = result >= 1 && result <= 3 ? uint8_t(result) : 0;
    if (form.dontaskagaincheckbox->isChecked())
        answer = given;
    return given;
}
