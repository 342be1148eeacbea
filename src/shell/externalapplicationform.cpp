// The external application window (see externalapplicationform.h).
#include "shell/externalapplicationform.h"

#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "controls/modalrun.h"
#include "model/spectrumfile.h"
#include "platform/familytransport.h"
#include "shell/appmonitor.h"
#include "shell/familywindow.h"
#include "uibase/apphelpers.h"
#include "uibase/familyapplications.h"
#include "uibase/messagebox.h"
#include "uibase/textbridge.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The siblings this window knows, as the monitor checks them: the family
// member's name, the oldest version that speaks the protocol, and the
// program's file name (Linux programs carry no ".exe").
struct Tdefaultapp {
    // The row's name is compared with getapplicationname(tamselapplication) in the constructor,
    // which decides whether the program's own file name is added as a second mask.
    const char* name;
    // major and minor become the condition ">=" makeversion(major, minor, 0, 0), so for Drovan any
    // version from 2.1 onward meets it.
    uint16_t major, minor;
    const char* executablemask;
};
const Tdefaultapp defaultapps[] = {
    {"Drovan", 2, 1, "drovan"},
    {"Fennick", 2, 2, "fennick"},
    // Every build of this program since the family protocol came speaks it.
    {"Tamsel", 0, 1, "tamsel"},
};

// Floating toolbars of a sibling never are its main window.
const Tappwindow defaultwindow = {"", "", "TTBFloatingWindowParent"};

// A letter icon for one application index. Its position in imagerows is also its position in
// ImageList1.
struct Timagerow {
    int application;
    const char* letter;
    QColor colour;
};
// The constructor fills ImageList1 in this order, so the index that applicationimageindex returns
// selects the matching icon directly.
const Timagerow imagerows[] = {
    {drovanapplication, "D", QColor(0x30, 0x60, 0xC0)},
    {fennickapplication, "F", QColor(0xC0, 0x40, 0x30)},
    {tamselapplication, "T", QColor(0x20, 0x90, 0x40)},
};

// Draws a 32x32 icon: a rounded square in the row's colour, radius 6, with the row's letter in
// bold white, 20 pixels high.
QIcon lettericon(const Timagerow& row)
{
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined content, so it is cleared first; otherwise the corners outside
    // the rounded square would show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(row.colour);
    painter.setPen(Qt::NoPen);
    // A 28x28 square at (2,2) leaves a 2-pixel transparent margin on every side: 2 + 28 + 2 = 32.
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text rectangle is the whole pixmap, so AlignCenter centres the letter on the square.
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, row.letter);
    return QIcon(pixmap);
}

// Sets or clears stay-on-top for a floating toolbar, according to the mode stored in its
// "floatingmode" property. A docked toolbar is left alone.
void applyfloatingmode(QToolBar* toolbar)
{
    if (!toolbar->isFloating())
        return;
    const bool ontop = toolbar->property("floatingmode").toInt() == fm_ontopofallforms;
    // Nothing is done when the flag already matches. Changing a window flag hides a top-level
    // widget, so a needless change would make the toolbar flicker.
    if (toolbar->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == ontop)
        return;
    toolbar->setWindowFlag(Qt::WindowStaysOnTopHint, ontop);
    // show() is needed because setWindowFlag has just hidden the floating toolbar.
    toolbar->show();
}

} // namespace

// Stores mode on every QToolBar under form, at any depth. The mode is applied now and again each
// time a toolbar starts or stops floating. A null form does nothing.
void setfloatingtoolbars(QWidget* form, Tfloatingmode mode)
{
    if (!form)
        return;
    for (QToolBar* toolbar : form->findChildren<QToolBar*>()) {
        toolbar->setProperty("floatingmode", int(mode));
        // "floatingmodeset" marks a toolbar that is already connected. A second call with another
        // mode only updates the property and adds no second topLevelChanged connection.
        if (!toolbar->property("floatingmodeset").toBool()) {
            toolbar->setProperty("floatingmodeset", true);
            // The lambda reads the property when the signal fires, so a later call's mode takes
            // effect at the next float. The toolbar is the context object, so the connection ends
            // with it.
            QObject::connect(toolbar, &QToolBar::topLevelChanged, toolbar, [toolbar] { applyfloatingmode(toolbar); });
        }
        // Applied at once as well, for toolbars that are floating already.
        applyfloatingmode(toolbar);
    }
}

void connectsiblingediting(Tfilelistform& window)
{
    // The handler captures window by reference, so it may only run while that window exists. Each
    // call builds a modal form on the stack, and the form is gone when the call returns.
    window.OnEditWithSibling = [&window](const std::string& program, int application, int first, TSpectrumFile& file,
                                         Ticonscaling scaling, const std::function<void()>& onchanged) {
        TExternalApplicationForm form(&window, scaling);
        // Set before execute, because execute returns only when the dialog closes. remotemessage
        // calls onchanged after each block it takes back.
        form.OnDatablockChanged = onchanged;
        form.execute(program, application, first, &file);
    };
}

// A linear search of imagerows. It returns -1 when the application has no letter icon, and execute
// then leaves the window icon unchanged.
int applicationimageindex(int applicationindex)
{
    for (size_t i = 0; i < std::size(imagerows); ++i)
        if (imagerows[i].application == applicationindex)
            return int(i);
    return -1;
}

TExternalApplicationForm::TExternalApplicationForm(QWidget* owner, Ticonscaling scaling)
    : QDialog(owner), scaling_(scaling)
{
    setObjectName("ExternalApplicationForm");
    for (const Timagerow& row : imagerows)
        ImageList1.push_back(lettericon(row));

    mainpanel = new QWidget(this);
    mainpanel->setObjectName("mainpanel");
    okbutton = new QPushButton("OK", this);
    okbutton->setObjectName("okbutton");
    // The default button sends the accept command to the sibling. It never closes this dialog
    // itself; the dialog closes when the sibling's item is removed.
    okbutton->setDefault(true);
    cancelbutton = new QPushButton("Cancel", this);
    cancelbutton->setObjectName("cancelbutton");
    connect(okbutton, &QPushButton::clicked, this, &TExternalApplicationForm::okbuttonClick);
    // Cancel goes to the overridden reject, which first asks the running sibling to exit.
    connect(cancelbutton, &QPushButton::clicked, this, &TExternalApplicationForm::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okbutton);
    buttons->addWidget(cancelbutton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainpanel, 1);
    layout->addLayout(buttons);

    // The known siblings and the window filter join the program-wide lists
    // with every window made. This program is Tamsel under whatever name it
    // was installed, too.
    auto known = [](const Tdefaultapp& app, const std::string& mask) {
        Tknownapp row;
        row.name = app.name;
        // The lowest version accepted, from the row's major and minor with the last two parts
        // zero.
        row.condition = {">=", makeversion(app.major, app.minor, 0, 0)};
        row.runmode = arm_inpanel;
        row.captionflag = 1;
        row.executablemasks = mask;
        knownapplications().add(std::move(row));
    };
    for (const Tdefaultapp& app : defaultapps) {
        known(app, app.executablemask);
        const std::string own = filepart(programfilename());
        // The own file name is added only for the Tamsel row, and only when it is non-empty, holds
        // no ";" or "*", and differs from "tamsel" regardless of case. Installed as "tamsel-qt",
        // it adds "tamsel-qt"; as "Tamsel", it adds nothing.
        if (app.name == getapplicationname(tamselapplication) && !own.empty() &&
            own.find_first_of(";*") == std::string::npos && !sametext(own, app.executablemask))
            known(app, own);
    }
    ignoredwindows().push_back(defaultwindow);

    monitor_ = new TApplicationMonitor(this);
    // These callbacks drive the whole exchange: binding sends the block out, and removal closes
    // the dialog.
    monitor_->OnApplicationBound = [this](TApplicationItem& item) { applicationbound(item); };
    monitor_->OnApplicationRemoved = [this](TApplicationItem& item) { applicationremoved(item); };
    // The panel that hosts the sibling's window. Its resize and click events are passed on so the
    // bound item follows and activates with it.
    hostpanel_ = new TAppPanel(mainpanel, monitor_, this);
    hostpanel_->setLineWidth(1);
    auto* panellayout = new QVBoxLayout(mainpanel);
    panellayout->setContentsMargins(0, 0, 0, 0);
    panellayout->addWidget(hostpanel_);
    hostpanel_->OnResize = [this](QWidget* sender) { PanelResize(sender); };
    hostpanel_->OnClick = [this](QWidget* sender) { PanelClick(sender); };

    endpoint_ = new TWindowEndpoint(this, "TExternalApplicationForm");
    // Set before open(), so any message that arrives once the endpoint is open already finds its
    // handler.
    endpoint_->endpoint().OnMessage = [this](const Tremotemessage& message) { remotemessage(message); };
    endpoint_->open();

    resize(592, 366);
    // Centred on the primary screen's available area. For 1920x1040 at the origin, (960,520) minus
    // the rect centre (295,182) gives (665,338).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TExternalApplicationForm::~TExternalApplicationForm()
{
    // The panel first: it lets go of the sibling's window; then the monitor.
    monitor_->OnApplicationRemoved = nullptr;
    // Both callbacks are cleared before anything is deleted, so tearing down the panel and monitor
    // cannot call applicationbound, or applicationremoved and with it reject, on a window being
    // destroyed.
    monitor_->OnApplicationBound = nullptr;
    delete hostpanel_;
    delete monitor_;
}

std::string TExternalApplicationForm::windowhandle() const
{
    // The endpoint's handle is the sender identity in every sendremotedatablock and
    // sendremotecommand call.
    return endpoint_->handle();
}

void TExternalApplicationForm::execute(const std::string& path, int applicationindex, int blockindex,
                                       TSpectrumFile* document)
{
    applicationpath_ = path;
    applicationindex_ = applicationindex;
    document_ = document;
    // The block is remembered by record id, not row, so blockrow finds it again after other
    // records move. The id is 0 without a document.
    blockid_ = document ? document->getrecordid(blockindex) : 0;
    const int image = applicationimageindex(applicationindex);
    if (image >= 0)
        setWindowIcon(ImageList1[size_t(image)]);
    setWindowTitle(toqstring("Edit datablock with " + getapplicationname(applicationindex) + "..."));
    // Blocks until the dialog closes. The sibling is started from showEvent or changeEvent, not
    // from here.
    runmodal(*this);
    // Cleared after closing, so a late block is ignored by remotemessage's !document_ check and
    // blockrow gives -1.
    document_ = nullptr;
}

int TExternalApplicationForm::blockrow() const
{
    // The block's current row, or -1 when there is no document or the record is gone.
    return document_ ? document_->findrecordid(blockid_) : -1;
}

// ---- Starting the sibling -------------------------------------------------------------

void TExternalApplicationForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Started once the window stands, whichever comes first of being shown
    // and being activated (a window system may never activate it).
    if (firstactivation_)
        QTimer::singleShot(0, this, &TExternalApplicationForm::start);
}

void TExternalApplicationForm::changeEvent(QEvent* event)
{
    // Covers window systems that activate the window before the queued start from showEvent has
    // run.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && firstactivation_)
        start();
}

void TExternalApplicationForm::start()
{
    // start can be reached from both events, so this guard makes it run only once, and only while
    // the dialog is visible.
    if (!firstactivation_ || !isVisible())
        return;
    // Cleared before startapplication, so an activation during the start cannot start a second
    // copy.
    firstactivation_ = false;
    Tappidentification identification;
    // The sibling is embedded in the host panel's inner panel and given "/ASDIALOG=YES" as its
    // argument.
    monitor_->startapplication(getapplicationname(applicationindex_), applicationpath_, identification, false, true,
                               hostpanel_->innerpanel(), {"/ASDIALOG=YES"});
}

// ---- The block going out and coming back -------------------------------------------------

void TExternalApplicationForm::applicationbound(TApplicationItem& item)
{
    // remotemessage later accepts returned blocks only from this window and process id.
    siblingwindow_ = item.window;
    siblingprocess_ = item.processid;
    const int row = blockrow();
    // With no document, or with the block's record gone, the sibling stays bound but is sent
    // nothing.
    if (row < 0)
        return;
    const std::string* data = document_->getblockdata(row);
    const int32_t length = document_->getblocklength(row);
    // Copies at most length bytes: a length of 10 over 16 bytes of data sends the first 10. The
    // copy is empty when there is no data or the length is 0 or less.
    lastbytes_ = data && length > 0 ? data->substr(0, size_t(length)) : std::string();
    lastdescriptor_ = document_->getblockrecord(row);
    sendremotedatablock(windowhandle(), lastdescriptor_, lastbytes_, siblingwindow_, false);
}

void TExternalApplicationForm::remotemessage(const Tremotemessage& message)
{
    const TMessageAsker asking(this);
    std::string descriptor;
    TMemoryStream stream;
    int32_t command = -1;
    // Anything that is not a datablock, or that arrives while no document is held, is dropped
    // without a word.
    if (readremotedata(message, descriptor, stream, command) != rmc_datablock || !document_)
        return;
    // Only the program we started, through the window it showed us.
    if (siblingwindow_.empty() || message.sender != siblingwindow_ || message.peerpid != siblingprocess_) {
        qWarning("Family protocol: a block from window %s (process %lld) was not taken.", message.sender.c_str(),
                 static_cast<long long>(message.peerpid));
        return;
    }
    int type = 0;
    // Taken as a copy, so it can be moved into the block once it has been validated.
    std::string bytes = stream.bytes();
    // Validated before the record is looked up, so a damaged block never touches the file.
    if (!isvalidremotedatablock(descriptor, bytes, type)) {
        showmessage("The data block that " + getapplicationname(applicationindex_) +
                        " returned is damaged and was not taken.",
                    mk_error);
        return;
    }
    // The record is found by its identity: records moved or deleted around
    // it meanwhile never make the block land in another.
    const int row = blockrow();
    if (row < 0) {
        showmessage("The data block that " + getapplicationname(applicationindex_) +
                        " returned was not taken: the block it edited is no longer in the file.",
                    mk_error);
        return;
    }
    document_->beginupdate();
    // Read before the replacement, because afterwards the block reports its new length;
    // updateheaderlengths needs the old one.
    const int32_t oldlength = document_->getblocklength(row);
    // Header lengths are adjusted only when replaceblock reports success.
    if (document_->replaceblock(row, descriptor, Tblockdata(std::move(bytes))))
        document_->updateheaderlengths(row, oldlength);
    document_->endupdate();
    document_->setmodified(true);
    if (OnDatablockChanged)
        OnDatablockChanged();
}

// ---- Accepting and closing ---------------------------------------------------------------

void TExternalApplicationForm::okbuttonClick()
{
    // Only asks the sibling to accept. The dialog closes when the sibling ends and its item is
    // removed, which calls reject.
    sendremotecommand(windowhandle(), siblingwindow_, rmcmd_accept);
}

const char* TExternalApplicationForm::siblingmessage(Tsiblingmessage code)
{
    // Each %s is filled by filltext in order from the list passed, for example the name, the
    // seconds and the process id.
    static constexpr const char* texts[] = {
        /*sm_nowindowended*/ "%s showed no window in %s seconds. Waiting for it was given up, and it was ended.",
        /*sm_nowindowhadended*/ "%s ended without showing a window. The data block is unchanged.",
        /*sm_nowindowruns*/
        "%s showed no window in %s seconds. Waiting for it was given up, but it could not be ended: it still "
        "runs (process %s).",
        /*sm_nowindownotours*/
        "%s showed no window in %s seconds. Waiting for it was given up; it was running before, and runs on.",
        /*sm_notending*/
        "%s has not ended in the %s seconds since it was asked to.\r\nDo you want to end it? What it did to the "
        "data block is lost.",
        /*sm_notendingnotours*/
        "%s has not ended in the %s seconds since it was asked to.\r\nDo you want to stop waiting for it? It was "
        "running before this window took it, and runs on.",
        /*sm_endedwhenasked*/ "%s was ended. The data block is unchanged.",
        /*sm_notended*/ "%s could not be ended: it still runs (process %s).",
        /*sm_leftrunning*/ "%s went on running after its window had closed: it was ended.",
    };
    // Keeps the table in step with the enum. An out-of-range code gives an empty text.
    static_assert(std::size(texts) == sm_count);
    return code < sm_count ? texts[code] : "";
}

namespace {

// How long a program given up is given to end when asked (milliseconds).
constexpr int endgrace = 2000;

} // namespace

void TExternalApplicationForm::reject()
{
    const TMessageAsker asking(this);
    if (monitor_->count() > 0) {
        // Only the first item is considered.
        TApplicationItem& item = monitor_->item(0);
        // No window to ask: waiting for one is given up.
        if (item.state == 0 && item.window.empty()) {
            giveupwaiting(item);
            return;
        }
        // A Cancel after exitwait has passed since the first exit request asks whether to end the
        // sibling, instead of sending exit again.
        if (exitasked_.isValid() && exitasked_.elapsed() >= exitwait) {
            giveupending(item);
            return;
        }
        // The sibling comes forward itself when the command arrives.
        sendremotecommand(windowhandle(), siblingwindow_, rmcmd_exit);
        // Started only on the first request, so repeated Cancel clicks do not restart the wait.
        if (!exitasked_.isValid())
            exitasked_.start();
        return;
    }
    // With no item left, any programs still running are waited for or ended before the dialog
    // closes.
    endleftprograms();
    QDialog::reject();
}

void TExternalApplicationForm::giveupwaiting(TApplicationItem& item)
{
    const std::string name = getapplicationname(applicationindex_);
    // At least 1, so the message never reads "0 seconds".
    const std::string seconds = std::to_string(std::max(1, item.waitingseconds));
    std::string text;
    // A program this window did not start has no process to end; the message says it runs on.
    if (!item.started) {
        text = filltext(siblingmessage(sm_nowindownotours), {name, seconds});
    } else {
        // Asks the process to end with a 2-second grace. Any result other than the two named cases
        // is reported as ended.
        switch (item.started->end(endgrace)) {
        case pe_hadended:
            text = filltext(siblingmessage(sm_nowindowhadended), {name});
            break;
        case pe_runs:
            text = filltext(siblingmessage(sm_nowindowruns), {name, seconds, std::to_string(item.started->pid())});
            break;
        default:
            text = filltext(siblingmessage(sm_nowindowended), {name, seconds});
            break;
        }
    }
    // Said once this window has closed, over the window it belonged to.
    removeitem(&item);
    const TMessageAsker asking(parentWidget() ? parentWidget()->window() : nullptr);
    showmessage(text, mk_information);
}

void TExternalApplicationForm::giveupending(TApplicationItem& item)
{
    const std::string name = getapplicationname(applicationindex_);
    // Whole seconds, truncated: 7500 ms gives "7".
    const std::string seconds = std::to_string(exitasked_.elapsed() / 1000);
    // Kept only to compare against the monitor's items after the question; it is not dereferenced
    // there.
    const TApplicationItem* const held = &item;
    // Copied before the question, because the item may be deleted while the question is open.
    TStartedProcess* const started = item.started;
    // While the question is open the sibling may end, and its item go: it
    // is looked for again after the answer.
    givingup_ = true;
    // A program that ran before this window bound it is its user's: waiting
    // for it is given up, and it runs on.
    const Tquestionanswer answer =
        askquestion(filltext(siblingmessage(started ? sm_notending : sm_notendingnotours), {name, seconds}),
                    qb_yesno, qa_no);
    givingup_ = false;
    // Gone meanwhile: its removal has closed this window.
    if (!isitem(held))
        return;
    if (answer != qa_yes)
        return;
    std::string text;
    if (started) {
        // When the process still runs, the error is shown and the item is kept, so the dialog
        // stays open.
        if (started->end(endgrace) == pe_runs) {
            showmessage(filltext(siblingmessage(sm_notended), {name, std::to_string(started->pid())}), mk_error);
            return;
        }
        text = filltext(siblingmessage(sm_endedwhenasked), {name});
    }
    // Removing the item closes the dialog. For a program this window did not start, text stays
    // empty and the removal is silent.
    removeitem(held);
    if (!text.empty()) {
        const TMessageAsker asking(parentWidget() ? parentWidget()->window() : nullptr);
        showmessage(text, mk_information);
    }
}

bool TExternalApplicationForm::isitem(const TApplicationItem* item) const
{
    // Compares addresses, so it answers whether this very item is still held.
    for (int i = 0; i < monitor_->count(); ++i)
        if (&monitor_->item(i) == item)
            return true;
    return false;
}

void TExternalApplicationForm::removeitem(const TApplicationItem* item)
{
    // Its removal closes this window, without another word.
    givingup_ = true;
    for (int i = 0; i < monitor_->count(); ++i)
        if (&monitor_->item(i) == item) {
            monitor_->deleteitem(i);
            break;
        }
    givingup_ = false;
}

void TExternalApplicationForm::endleftprograms()
{
    const std::string name = getapplicationname(applicationindex_);
    // Each program still running when the dialog closes is handled here.
    for (TStartedProcess* process : monitor_->runningprograms()) {
        // One whose window just closed is ending: it is given its time.
        if (process->waitforend(endgrace))
            continue;
        // A program that did not end in the grace period is ended. An error is shown if it still
        // runs, a warning if it was ended.
        if (process->end(endgrace) == pe_runs)
            showmessage(filltext(siblingmessage(sm_notended), {name, std::to_string(process->pid())}), mk_error);
        else
            showmessage(filltext(siblingmessage(sm_leftrunning), {name}), mk_warning);
    }
}

void TExternalApplicationForm::applicationremoved(TApplicationItem& item)
{
    // A sibling that ended before it ever showed a window is said; one that
    // ended as it should (after OK or closing) needs no word.
    if (!givingup_ && item.state == 0 && item.window.empty()) {
        const TMessageAsker asking(this);
        showmessage(filltext(siblingmessage(sm_nowindowhadended), {getapplicationname(applicationindex_)}),
                    mk_information);
    }
    // Every removal ends in reject, which closes the dialog once the monitor holds no item.
    reject();
}

// ---- Keeping the sibling's window in place -----------------------------------------------

void TExternalApplicationForm::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Moving the dialog re-places every hosted window so each stays over its panel.
    monitor_->placeall(true);
}

void TExternalApplicationForm::PanelResize(QWidget* sender)
{
    // itemofpanel gives null for a panel that hosts no item; nothing is done then.
    if (TApplicationItem* item = monitor_->itemofpanel(sender))
        item->place(true);
}

void TExternalApplicationForm::PanelClick(QWidget* sender)
{
    if (TApplicationItem* item = monitor_->itemofpanel(sender))
        item->activate();
}

void TExternalApplicationForm::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    // A click anywhere on the dialog activates the hosted sibling's window through the inner
    // panel.
    PanelClick(hostpanel_->innerpanel());
}
