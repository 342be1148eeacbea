// The main window in the family: its endpoint takes the blocks and commands
// that another family program sends (a block to edit when this program runs
// as that program's dialog, accept and exit commands), and sends the edited
// block back through it. A dialog ends when the program that called it ends,
// however it ended. The window listing of other programs finds the
// main window by its description ("Tmainform").
#include "shell/mainform.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "platform/familytransport.h"
#include "platform/processwatch.h"
#include "shell/externalapplicationform.h"
#include "shell/familywindow.h"
#include "shell/sourcegridview.h"
#include "uibase/messagebox.h"
#include "uibase/windowsettings.h"

void Tmainform::setupfamilyprotocol()
{
    if (endpoint_)
        return;
    endpoint_ = new TWindowEndpoint(this, "Tmainform");
    endpoint_->endpoint().OnMessage = [this](const Tremotemessage& message) { remotemessage(message); };
    // A program that cannot listen still works by itself.
    endpoint_->open();
    OnSendRemoteDataBlock = [this](const std::string& record, const std::string& bytes, const std::string& caller) {
        return sendremotedatablock(windowhandle(), record, bytes, caller, false);
    };
    // A dialog of another program, or a program inside the launcher, keeps
    // its floating toolbars in front of every window.
    if (mode_ != am_normal)
        setfloatingtoolbars(this, fm_ontopofallforms);
}

std::string Tmainform::windowhandle() const
{
    return endpoint_ ? endpoint_->handle() : std::string();
}

void Tmainform::remotemessage(const Tremotemessage& message)
{
    // What the message leads to is this window's to say.
    const TMessageAsker asking(this);
    std::string text;
    TMemoryStream stream;
    int32_t command = -1;
    switch (readremotedata(message, text, stream, command)) {
    case rmc_datablock: {
        // The sender brought this window to the front on Windows; here the
        // window comes forward itself.
        raise();
        activateWindow();
        // Rows are not replaced while an assembly runs.
        whenidle([this, text, bytes = stream.bytes(), sender = message.sender, peer = message.peerpid] {
            if (acceptremotedatablock(text, bytes, sender))
                watchcaller(peer);
        });
        break;
    }
    case rmc_command:
        whenidle([this, command] { remotecommand(uint16_t(command)); });
        break;
    default:
        break;
    }
}

void Tmainform::watchcaller(int64_t pid)
{
    if (mode_ != am_asdialog || callerwindow_.empty())
        return;
    if (!callerwatch_) {
        callerwatch_ = new TProcessWatch(this);
        callerwatch_->OnEnded = [this] { callerended(); };
    }
    if (callerwatch_->pid() != pid && !callerwatch_->watch(pid))
        callerended();
}

void Tmainform::callerended()
{
    if (sending_ > 0) {
        callerendpending_ = true;
        return;
    }
    callerendpending_ = false;
    // Nothing can go back to a program that has ended, and this dialog has
    // nobody left to serve: it ends too. Edits that did not reach the caller
    // are not dropped unasked: they may be saved as a file of their own. The
    // question comes once; a save the user cancels, or Cancel, leaves the
    // window open as a window of its own, where closing asks as for any
    // changed document.
    callerwindow_.clear();
    receivedblocktype_ = 0;
    editornew_->stopediting();
    if (model_.modified()) {
        // The caller may have held this window inside its own, which went
        // with it: the question needs a window to come back to.
        standalone();
        switch (askquestion("The program that opened this dialog has ended, so the edited block cannot go back to it.\r\n"
                            "Do you want to save your changes as a file?",
                            qb_yesnocancel, qa_yes)) {
        case qa_yes:
            if (!savefile())
                return;
            break;
        case qa_no:
            model_.setmodified(false);
            break;
        default:
            return;
        }
    }
    close();
}

bool Tmainform::standalone()
{
    QPoint where;
    const Townwindowstate state = OnGetWindowState ? OnGetWindowState(this, &where) : ownwindowstate(this, &where);
    if (state == ows_own)
        return false;
    // A new window system window, made as the first was; the old one, where
    // it still stands inside the ending window, goes with it.
    hide();
    destroy();
    if (state == ows_held)
        setGeometry(QRect(where, size()));
    keeponscreen(this);
    show();
    raise();
    activateWindow();
    return true;
}
