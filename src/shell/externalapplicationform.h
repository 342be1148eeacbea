// The window in which one data block of a Spectrum file is edited by a
// sibling program of the family: it starts the sibling as its dialog
// ("/ASDIALOG=YES", through the application monitor), takes the sibling's
// main window into its panel where the window system allows (X11) or lets it
// stand beside as a window of its own (Wayland, offscreen), hands it the
// block over the family protocol, and takes the edited block back into the
// document. A block that comes back replaces the old one only when it comes
// from the sibling's window and from the process the monitor bound to it, and
// when its record fits its bytes (type, length, CRC).
//
// The same module sets how the main window's floating toolbars stay in front
// when the program itself runs as another program's dialog.
#pragma once

#include "model/iconscaling.h"
#include "platform/familyprotocol.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class TAppPanel;
class TApplicationItem;
class TApplicationMonitor;
class TSpectrumFile;
class TWindowEndpoint;
class Tfilelistform;

enum Tfloatingmode : uint8_t { fm_ontopofparentform, fm_ontopofallforms };
// Sets how every toolbar of the form stays in front once it floats: in front
// of its form, or in front of all windows.
void setfloatingtoolbars(QWidget* form, Tfloatingmode mode);

// Gives a file window its sibling editing: its "Modify with" commands run
// this window as the file window's dialog.
void connectsiblingediting(Tfilelistform& window);

// The window icon for a sibling: 0 the text editor (4), 1 the paint program
// (3), 2 this program (7); -1 for every other member.
int applicationimageindex(int applicationindex);

class TExternalApplicationForm : public QDialog {
    Q_OBJECT
public:
    TExternalApplicationForm(QWidget* owner, Ticonscaling scaling);
    ~TExternalApplicationForm() override;

    // Edits block blockindex of the document with the sibling program at
    // path (member applicationindex of the family), modally. The block is
    // held by its record's identity, so that it comes back into the same
    // record whatever moved around it meanwhile. The caller learns of a
    // returned block through OnDatablockChanged.
    void execute(const std::string& path, int applicationindex, int blockindex, TSpectrumFile* document);
    std::function<void()> OnDatablockChanged;

    // ---- The steps, for the monitor's callbacks and the protocol.
    void start();
    void applicationbound(TApplicationItem& item);
    void applicationremoved(TApplicationItem& item);
    void remotemessage(const Tremotemessage& message);
    void okbuttonClick();
    void PanelResize(QWidget* sender);
    void PanelClick(QWidget* sender);

    // This window's handle for the sibling; the sibling's window.
    std::string windowhandle() const;
    const std::string& siblingwindow() const { return siblingwindow_; }
    TApplicationMonitor* monitor() const { return monitor_; }
    TAppPanel* hostpanel() const { return hostpanel_; }
    Ticonscaling iconscaling() const { return scaling_; }

    QWidget* mainpanel;
    QPushButton *okbutton, *cancelbutton;
    std::vector<QIcon> ImageList1;

    // What the window says of the sibling when the user gives it up.
    enum Tsiblingmessage : uint8_t {
        sm_nowindowended,     // it showed no window, and was ended
        sm_nowindowhadended,  // it ended without showing a window
        sm_nowindowruns,      // it showed no window, and could not be ended
        sm_nowindownotours,   // it ran before: it runs on
        sm_notending,         // the question after it was asked to end
        sm_notendingnotours,  // the same of one that ran before: it runs on
        sm_endedwhenasked,    // ended after the question
        sm_notended,          // it could not be ended
        sm_leftrunning,       // its window closed, it ran on, and was ended
        sm_count
    };
    static const char* siblingmessage(Tsiblingmessage code);
    // How long the sibling is given to end after it was asked to, before
    // closing again offers to end it (milliseconds).
    int exitwait = 5000;

public slots:
    // Closing while the monitor holds the sibling asks the sibling to end
    // (it asks its own question) and keeps this window open; asked again
    // once the sibling has had its time, it offers to end it. Closing while
    // the sibling has shown no window yet gives up waiting for it: the
    // program this window started is ended, and what became of it said.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The edited record's row; -1 when it is gone (or no document is held).
    int blockrow() const;
    // Gives up a sibling that shows no window, or that did not end when
    // asked; says what became of it.
    void giveupwaiting(TApplicationItem& item);
    void giveupending(TApplicationItem& item);
    // Takes the item out of the monitor, which closes this window.
    void removeitem(const TApplicationItem* item);
    bool isitem(const TApplicationItem* item) const;
    // Ends the programs this window started that ran on after their window
    // closed, saying so.
    void endleftprograms();

    Ticonscaling scaling_;
    std::string applicationpath_;
    int applicationindex_ = 0;
    TSpectrumFile* document_ = nullptr;
    // The edited record's identity in the document.
    uint64_t blockid_ = 0;
    std::string siblingwindow_;
    int64_t siblingprocess_ = 0;
    std::string lastdescriptor_;
    std::string lastbytes_;
    TApplicationMonitor* monitor_ = nullptr;
    TAppPanel* hostpanel_ = nullptr;
    TWindowEndpoint* endpoint_ = nullptr;
    bool firstactivation_ = true;
    // Since the sibling was first asked to end; invalid while it was not.
    QElapsedTimer exitasked_;
    // An item is being taken out because the user gave it up: said already.
    bool givingup_ = false;
};
