// The main window as the file window's host: Spectrum files opened into the
// file window and saved from it, the file-list mode that shows whether the
// document is such a file, the callbacks through which the grid edits one of
// its code blocks, and the blocks exchanged with a calling program.
#include "shell/mainform.h"

#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"
#include "shell/externalapplicationform.h"
#include "shell/mainmessages.h"
#include "shell/sourcegridview.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QTimer>

namespace {

// The block types the grid edits: code, screens and plain data.
const Tblockarray editedblocktypes = {romblock,    mcodeblock,  screensblock,      standardblock,
                                      customblock, brokenblock, brokencustomblock, fragmentblock};

// The Spectrum files this program opens: tapes, BASIC, disk images and the
// family's meta file.
constexpr int containerfiletypes[] = {ft_tap, ft_tzx, ft_pzx, ft_bas, ft_dsk, ft_trd,
                                      ft_scl, ft_mgt, ft_img, ft_hobetabasic, ft_vrm};

std::string extensionwithdot(const std::string& filename)
{
    const std::string extension = getfileextension(filename);
    return extension.empty() ? std::string() : "." + extension;
}

} // namespace

bool Tmainform::iscontainerfiletype(int type)
{
    return std::find(std::begin(containerfiletypes), std::end(containerfiletypes), type) !=
           std::end(containerfiletypes);
}

void Tmainform::setupfilewindow()
{
    Tfilelistform& window = *filewindow_;
    window.hostapplication = tamselapplication;
    window.setallowedblocktypes(editedblocktypes);
    window.OnCanUseBlock = [this](int type, Teditorblockinfo& info) { return canuseblock(type, info); };
    window.OnCanEditBlock = [this](int type, const std::string* data, Teditorblockinfo& info, int32_t length) {
        return caneditblock(type, data, info, length);
    };
    window.OnGetEditorContent = [this](int type, TMemoryStream& stream, Teditorblockinfo& info) {
        return geteditorcontent(type, stream, info);
    };
    window.OnSetEditorContent = [this](int type, TMemoryStream& stream, Teditorblockinfo& info) {
        return seteditorcontent(type, stream, info);
    };
    window.OnFileWindowClose = [this](QWidget*, Tcloseaction&) { filewindowclosed(); };
    window.OnFileModified = [this](bool modified) { filemodified(modified); };
    window.OnCurrentBlockChanged = [this](int index, int type, Teditorblockinfo&, int32_t, const std::string*) {
        currentblockchanged(index, type);
    };
    window.OnGetFileType = [this] { return getfiletypeofdocument(); };
    window.OnQuerySaveChanges = [this] { return querysavechanges(); };
    connectsiblingediting(window);
    window.setvisualtabs(true);
    window.setvisualblocktypes(editedblocktypes);
}

// ---- File-list mode ----------------------------------------------------------

void Tmainform::setfilelistmode(uint8_t mode)
{
    if (mode == filelistmode_)
        return;
    filelistmode_ = mode;
    if (mode == 0) {
        filewindow_->clearfile();
        hidefilewindow();
        ShowFileAction->setEnabled(false);
    } else {
        ShowFileAction->setEnabled(mode_ != am_asdialog);
    }
}

void Tmainform::showfilewindow()
{
    ShowFileAction->setChecked(true);
    filewindowshown_ = true;
    filewindow_->show();
    filewindow_->raise();
}

void Tmainform::hidefilewindow()
{
    ShowFileAction->setChecked(false);
    filewindow_->hide();
}

// ---- Opening and saving Spectrum files ------------------------------------------

bool Tmainform::opencontainerfile(const std::string& filename, const std::string& shown)
{
    if (!filewindow_->openfile(filename, true, false, shown == filename ? std::string() : shown))
        return false;
    setfilelistmode(1);
    opened(filename);
    // Blocks the user had added to a file that held none the grid edits
    // are not in the file yet: Save is offered, and nothing ends unasked.
    if (filewindow_->addedonopen())
        model_.setmodified(true);
    // The blocks are what the user opened the file for.
    showfilewindow();
    return true;
}

bool Tmainform::savecontainerfile(const std::string& filename)
{
    QCursor previous = cursor_;
    setformcursor(Qt::WaitCursor);
    // A failed save leaves the document modified: the old file is whole and
    // the changes are still only here.
    const bool saved = filewindow_->savefile(filename);
    if (saved)
        model_.setmodified(false);
    setformcursor(previous);
    return saved;
}

std::string Tmainform::withdefaultextension(const std::string& filename) const
{
    if (filename.empty() || !getfileextension(filename).empty())
        return filename;
    if (filelistmode_ == 1) {
        const std::string extension = extensionwithdot(documentname_);
        return filename + (extension.empty() ? ".tap" : extension);
    }
    return filename + ".asm";
}

// ---- The host callbacks ------------------------------------------------------------

bool Tmainform::canuseblock(int, Teditorblockinfo&)
{
    return true;
}

bool Tmainform::caneditblock(int type, const std::string*, Teditorblockinfo&, int32_t)
{
    return isblocktypein(uint16_t(type), editedblocktypes);
}

bool Tmainform::getassembledbytes(TMemoryStream& stream, int32_t& start)
{
    start = -1;
    // Text still open in a cell belongs to the content.
    editornew_->stopediting();
    bool ok = model_.assembled();
    if (ok)
        start = startaddress_;
    else if ((ok = assemblesource(documentname_)))
        start = startaddress_;
    if (ok)
        stream.write(model_.allbytes());
    return ok;
}

bool Tmainform::geteditorcontent(int, TMemoryStream& stream, Teditorblockinfo& info)
{
    int32_t start;
    if (getassembledbytes(stream, start)) {
        info.address = start;
        return true;
    }
    info.error = true;
    showmessage(mainmessage(mm_blockerrors), mk_error);
    return false;
}

bool Tmainform::seteditorcontent(int, TMemoryStream& stream, Teditorblockinfo& info)
{
    // Loading a block is no change of the document.
    const bool modified = model_.modified();
    const bool loaded = loaddatablock(true, std::string(stream.remaining()), info.address < 0 ? 0 : info.address);
    model_.setmodified(modified);
    model_.setassembled(loaded);
    return loaded;
}

void Tmainform::filewindowclosed()
{
    ShowFileAction->setChecked(false);
}

void Tmainform::filemodified(bool modified)
{
    model_.setmodified(modified);
}

void Tmainform::currentblockchanged(int, int type)
{
    if (isblocktypein(uint16_t(type), editedblocktypes) && isVisible()) {
        activateWindow();
        editornew_->setFocus();
    }
}

// ---- Blocks of a calling program ------------------------------------------------------

bool Tmainform::acceptremotedatablock(const std::string& record, const std::string& bytes, const std::string& sender)
{
    // A block from another program replaces nothing unless its record fits
    // its bytes: the length when one is given, the CRC when one is given.
    int type;
    std::string params;
    if (!parseblockrecord(record, type, params))
        return false;
    if (!isvalidremotedatablock(record, bytes, type)) {
        showmessage("The data block that arrived is damaged and was not loaded.", mk_error);
        return false;
    }
    if (mode_ == am_asdialog) {
        callerwindow_ = sender;
        receivedblocktype_ = type;
    }
    const int32_t address = getrecordaddress(record);
    const bool modified = model_.modified();
    const bool loaded = loaddatablock(true, bytes, address < 0 ? 0 : address);
    model_.setmodified(modified);
    return loaded;
}

bool Tmainform::returndatablock()
{
    if (receivedblocktype_ == 0)
        return false;
    TMemoryStream stream;
    Teditorblockinfo info;
    if (!geteditorcontent(receivedblocktype_, stream, info))
        return false;
    TSpectrumFile block;
    const std::string bytes = stream.bytes();
    block.addblock(receivedblocktype_, bytes, int32_t(bytes.size()), -1, false);
    if (info.address >= 0)
        block.setblockaddress(0, info.address);
    // The caller may take the block and end before the send has its answer:
    // its end is taken up only once the block counts as returned, so that
    // nobody is asked to keep edits that did reach it.
    ++sending_;
    const bool sent = OnSendRemoteDataBlock && OnSendRemoteDataBlock(block.getblockrecord(0), bytes, callerwindow_);
    --sending_;
    if (sent)
        model_.setmodified(false);
    else
        showmessage("The data block could not be returned to the calling program.", mk_error);
    if (callerendpending_ && sending_ == 0)
        QTimer::singleShot(0, this, [this] {
            if (callerendpending_)
                callerended();
        });
    return sent;
}

void Tmainform::remotecommand(uint16_t command)
{
    switch (command) {
    case rmcmd_accept:
        savefile();
        break;
    case rmcmd_exit:
        if (exiting_)
            break;
        exiting_ = true;
        if (!model_.modified() ||
            askquestion("Are you sure to exit without saving?", qb_yesnocancel, qa_no) == qa_yes) {
            model_.setmodified(false);
            close();
        }
        exiting_ = false;
        break;
    default:
        break;
    }
}
