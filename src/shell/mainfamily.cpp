// The main window in the family: its endpoint takes the blocks and commands
// that another family program sends (a block to edit when this program runs
// as that program's dialog, accept and exit commands), and sends the edited
// block back through it. The window listing of other programs finds the
// main window by its description ("Tmainform").
#include "shell/mainform.h"

#include "common/memorystream.h"
#include "platform/familytransport.h"
#include "shell/externalapplicationform.h"
#include "shell/familywindow.h"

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
        whenidle([this, text, bytes = stream.bytes(), sender = message.sender] {
            acceptremotedatablock(text, bytes, sender);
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
