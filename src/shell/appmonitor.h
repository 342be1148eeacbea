// The application monitor: starts another program, waits for its main window
// to appear in the window listing (appinfo.h), takes that window into a panel
// of its own (TAppPanel) and keeps it placed there, and notices when the
// program's window or process goes away. Before it starts a program it checks
// it against the known applications (executable name, companion files, file
// version); when the same program already runs it offers to bind the running
// one instead.
//
// Taking a window in works where the window system lets one program embed
// another's window: on X11, through the window's X11 id (QWindow::fromWinId
// and a window container). Elsewhere (Wayland, the offscreen platform) the
// program stays a window of its own: it is bound all the same, the protocol
// reaches it through its handle, and the panel shows its caption.
//
// Programs are started with an argument list, never through a shell. A
// program the monitor started is held (startedprocess.h), so that its user
// can end it: one that never shows its window, one that runs on after its
// window closed; those that still run when the monitor goes end with it.
#pragma once

#include "common/utility.h"
#include "platform/appinfo.h"
#include "platform/startedprocess.h"
#include "uibase/apphelpers.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QWindow;
class TAppPanel;
class TApplicationMonitor;

// ---- Masks and versions

// A mask without "*" must equal the name; with one, the text before the first
// "*" must begin the name and the text after it end it; letter case ignored.
bool matchesmask(std::string_view name, std::string_view mask);

// A version condition: an operator of two characters ("< ", "= ", "> ", "<=",
// ">=", "? ", or empty for none) and the required version. The file's version
// stands on the left: "< " accepts a file older than the required one.
struct Tversioncondition {
    std::string op;
    Tversionpair version;
};
bool versionconditionmet(const Tversioncondition& condition, const Tversionpair& version);

// ---- Known applications and window filters

enum Tapprunmode : uint8_t { arm_notsupported = 1, arm_inpanel = 2, arm_separate = 3 };

struct Tknownapp {
    std::string name;
    Tversioncondition condition;
    uint8_t runmode = arm_inpanel;
    // The program's own caption is hidden and shown by the host panel.
    uint8_t captionflag = 0;
    // ";"-separated: the executable's file-name mask, then companion files
    // that must exist in the executable's folder.
    std::string executablemasks;
    int64_t filesize = 0;  // 0: any
    std::string titlemask;
    std::string classmask;
    std::string reason;    // why it is not supported
    int32_t minwidth = 0;
    int32_t minheight = 0;
};

class Tknownapplist {
public:
    int add(Tknownapp app);
    int count() const { return int(apps_.size()); }
    const Tknownapp& at(int index) const { return apps_[size_t(index)]; }
    TStringList& categories() { return categories_; }

private:
    std::vector<Tknownapp> apps_;
    TStringList categories_;
};

// A window filter: an empty field matches any value, and a window whose value
// is empty matches any filter value.
struct Tappwindow {
    std::string executablemask;
    std::string title;
    std::string windowclass;
};
using Tappwindowlist = std::vector<Tappwindow>;

// The program-wide lists; they live as long as the program and only grow.
Tknownapplist& knownapplications();
Tappwindowlist& exceptionwindows();
Tappwindowlist& ignoredwindows();

// A window matching the exception list is never ignored; else one matching
// the ignored list is.
bool isignoredwindow(const std::string& executable, const std::string& title, const std::string& windowclass);
// A window that is listed, visible, enabled and has a size.
bool isusablewindow(const TWindowItem* window, bool ignoresize = false);

// ---- Checking a program

enum Tappcheck : uint8_t {
    acr_unknown = 0,       // not a known application, or a companion file missing
    acr_notsupported = 1,  // known, but not supported
    acr_inpanel = 2,       // may run in a panel
    acr_separate = 3,      // runs only as a window of its own
    acr_notfound = 4,      // the executable does not exist
    acr_badversion = 5,    // a known application of a version not accepted
    appcheckcount
};

struct Tappidentification {
    int knownapp = -1;
    Tversionpair version;
};

// ---- The monitored programs

class TApplicationItem {
public:
    explicit TApplicationItem(TApplicationMonitor& monitor) : monitor_(monitor) {}
    ~TApplicationItem();
    TApplicationItem(const TApplicationItem&) = delete;
    TApplicationItem& operator=(const TApplicationItem&) = delete;

    // Takes the window into the host panel (see the module's note); false
    // when it cannot yet.
    bool embed();
    void place(bool forced);
    void updatepanel();
    // Gives an embedded window back to the desktop and leaves the panel and
    // the known application; the program runs on.
    void unembed();
    // Lets go of the window alone (a program that replaced its main window).
    void dropwindow();
    // Brings an embedded window to the front.
    void activate();

    std::string executable;
    std::string windowtitle;
    std::string windowclass;
    uint8_t state = 0;  // 0 waiting for its window, 1 bound
    int64_t processid = 0;
    QPointer<QWidget> hostpanel;  // the inner panel of a TAppPanel; null for a window of its own
    std::string window;           // the bound window's handle
    uint64_t nativeid = 0;
    QRect savedrect;
    bool embedded = false;
    // Bound as a window of its own where no window can be embedded.
    bool separate = false;
    int32_t width = 0;
    int32_t height = 0;
    int knownapp = -1;
    int32_t waitingseconds = 0;
    int32_t missed = 0;
    bool firstplacement = false;
    // The program as this monitor started it; null for a program bound as
    // it ran before (its user's, not this monitor's to end).
    TStartedProcess* started = nullptr;

private:
    TApplicationMonitor& monitor_;
    QPointer<QWidget> container_;
    QPointer<QWindow> foreign_;
};

class TApplicationMonitor : public QObject {
    Q_OBJECT
public:
    explicit TApplicationMonitor(QWidget* owner);
    ~TApplicationMonitor() override;

    // Checks the program and starts it (see the module's note): in the panel
    // when it may run in one, else as a window of its own. identification
    // gets the known application and the version found. The result is that
    // of the launch; the check's message is shown when messages are wanted.
    bool startapplication(const std::string& name, const std::string& executable,
                          Tappidentification& identification, bool external, bool showmessages, QWidget* hostpanel,
                          const TStringList& parameters);
    void placeall(bool forced);
    TApplicationItem* itemofpanel(const QWidget* panel);

    int count() const { return int(items_.size()); }
    TApplicationItem& item(int index) { return *items_[size_t(index)]; }
    TAppInfo& appinfo() { return appinfo_; }
    QWidget* owner() const { return owner_; }
    bool timerrunning() const { return timer_.isActive(); }

    // The steps, in the order a launch uses them.
    Tappcheck checkapplication(const std::string& name, const std::string& executable,
                               Tappidentification& identification, bool external, std::string& message);
    Tappcheck identifyapplication(const std::string& name, const std::string& executable,
                                  Tappidentification& identification, Tversionpair& required);
    bool launchapplication(const std::string& executable, int knownapp, bool external, QWidget* hostpanel,
                           const TStringList& parameters);
    bool createprocess(const std::string& executable, const TStringList& parameters, bool external,
                       int64_t& processid);
    TApplicationItem& additem(const std::string& executable, int64_t processid, int knownapp, QWidget* hostpanel,
                              bool external);
    void removeitems(const std::string& executable, int64_t processid);
    void deleteitem(int index);
    TWindowItem* findrunningwindow(int knownapp, const std::string& executable, bool exclude);
    TApplicationItem* finditem(const std::string& executable, const std::string& window, bool rebinding,
                               const std::string& title, const std::string& windowclass, uint8_t state,
                               int64_t processid);
    void scanwindows();
    void windowlistupdated();
    void timertick();
    void checkprocesses();
    bool processexists(int64_t processid);

    // The programs this monitor started that still run, whether or not an
    // item still holds them (one whose window closed may run on).
    std::vector<TStartedProcess*> runningprograms();

    // The answer of the bind question when "Don't ask me again" was ticked.
    uint8_t bindanswer = 0;
    // How the bind question is asked: answers 2 Yes, 1 No, 0 Cancel (a
    // TConfirmationForm unless replaced).
    std::function<uint8_t(const std::string& message, uint8_t& answer)> OnConfirm;
    std::function<void(TApplicationItem& item)> OnApplicationBound;
    std::function<void(TApplicationItem& item)> OnApplicationRemoved;

private:
    void settimer(bool on);
    int indexof(const TApplicationItem* item) const;

    QPointer<QWidget> owner_;
    std::vector<std::unique_ptr<TApplicationItem>> items_;
    std::vector<std::unique_ptr<TStartedProcess>> started_;
    TAppInfo appinfo_;
    QTimer timer_;
};

// ---- The panel a program's window is taken into

class TAppPanel : public QFrame {
    Q_OBJECT
public:
    TAppPanel(QWidget* parent, TApplicationMonitor* monitor, QWidget* form);
    ~TAppPanel() override;

    // The panel that hosts the window and shows the program's title.
    QLabel* innerpanel() const { return inner_; }
    TApplicationMonitor* monitor() const { return monitor_; }

    std::function<void(QWidget* sender)> OnResize;
    std::function<void(QWidget* sender)> OnClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TApplicationMonitor> monitor_;
    QPointer<QWidget> form_;
    QLabel* inner_;
};

// ---- The question with "Don't ask me again"

class TConfirmationForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmationForm(QWidget* parent = nullptr);

    // When answer is not 0 it is the answer and nothing is shown. Else the
    // question is shown (buttons 0: Yes, No, Cancel; 1: OK alone) and the
    // answer is 3 OK, 2 Yes, 1 No, 0 otherwise; ticking "Don't ask me again"
    // stores it in answer as well.
    static uint8_t execute(const std::string& message, uint8_t& answer, const std::string& caption, int buttons,
                           int helpcontext, QWidget* parent = nullptr);

    QLabel* InfoLabel;
    QCheckBox* dontaskagaincheckbox;
    QPushButton *YesButton, *NoButton, *OKButton, *CancelButton;
};
