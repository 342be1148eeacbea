// The file window opening a file: the whole file read through the load
// dispatch, its records exploded into the blocks the host edits, an empty
// block the host can edit offered when the file holds none, and the first
// editable record made current. A file that does not load leaves the window
// as it was and is said so, naming the file, in its reader's words where it
// has its own. What is said during a load is held until the load's progress
// display has ended: under the display a box would go over the windows it
// disabled, or wait for input that the load holds back, and the program could
// only be killed. A question cannot wait: the display is taken down for it.
#include "blockwindows/filewindow/filelistform.h"

#include "blockwindows/filewindow/filelistmodel.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "controls/dialogresizing.h"
#include "formats/failedread/loadfailure.h"
#include "model/filetypes.h"
#include "model/loadmessagesink.h"
#include "platform/system.h"
#include "uibase/messagebox.h"
#include "uibase/textbridge.h"

#include <QProgressBar>

#include <algorithm>

namespace {

// The load dispatch takes a 32-bit size; a file beyond it is no Spectrum file.
constexpr int64_t maxopensize = INT32_MAX;

} // namespace

bool Tfilelistform::openfile(const std::string& filename, bool offerempty, bool packgroups,
                             const std::string& shownname)
{
    if (filename.empty())
        return false;
    // The size is read without touching the file's mode.
    int64_t size = 0;
    if (!getfilesize(filename, size, false)) {
        showmessage(loadfailuretext(shownname.empty() ? filename : shownname, unreadablereason(filename)),
                    mk_error);
        return false;
    }
    return loadfromfile(filename, size, offerempty, packgroups, shownname);
}

bool Tfilelistform::loadfromfile(const std::string& filename, int64_t size, bool offerempty, bool packgroups,
                                 const std::string& shownname)
{
    const std::string& name = shownname.empty() ? filename : shownname;
    if (size > maxopensize) {
        showmessage(loadfailuretext(name, loadfailuremessage(lfm_toolarge)), mk_error);
        return false;
    }
    TMemoryStream stream;
    if (!stream.loadfromfile(filename)) {
        showmessage(loadfailuretext(name, unreadablereason(filename)), mk_error);
        return false;
    }
    return loadfromstream(stream, filename, size, offerempty, packgroups, shownname);
}

bool Tfilelistform::loadfromstream(TMemoryStream& stream, const std::string& filename, int64_t size,
                                   bool offerempty, bool packgroups, const std::string& shownname)
{
    // The file is read into a document of its own: a file that fails to load
    // leaves the list shown before as it was, so that saving the document
    // still open never writes an emptied list over its file.
    addedonopen_ = false;
    auto loaded = std::make_unique<TSpectrumFile>();
    const int32_t knownsize = int32_t(std::clamp<int64_t>(size, 0, maxopensize));
    const size_t start = stream.position();
    TLoadRun run(*loadprogress_);
    int type = loaded->loadfromstream(stream, filename, knownsize, 0, loadprogress_.get(), true, true, packgroups,
                                      nullptr);
    // The records are exploded under the load's record limit and stop.
    if (type != ft_none) {
        loaded->explodeall(!packgroups, loadprogress_.get());
        if (loaded->loadstop() != TSpectrumFile::ls_none) {
            if (!loaded->loadstoptext().empty())
                showmessage(loaded->loadstoptext(), mk_error);
            type = ft_none;
        }
    }
    // A load the user stopped needs no reason.
    if (type == ft_none && loaded->loadstop() != TSpectrumFile::ls_userbreak) {
        run.sayfailure(shownname.empty() ? filename : shownname,
                       [&] { return loadfailure(stream, start, filename, knownsize); });
        return false;
    }
    run.passon();
    if (type == ft_none)
        return false;

    // The editor's content goes back into the old document first.
    const uint64_t oldcurrent = currentid_;
    setcurrentblock(-1);
    std::unique_ptr<TSpectrumFile> old = swapdocument(std::move(loaded));
    if (findeditableblock(false) < 0 && offerempty) {
        // Whoever opens the file asks; the question is this window's, and F1
        // in it opens this window's page, which explains it. Only the
        // question: the composer the answer opens speaks for itself.
        bool add;
        {
            const TMessageSubject about(this);
            add = askquestion(filelistmessage(flm_nocompatibleblocks), qb_yescancel, qa_yes) == qa_yes;
        }
        if (add) {
            const int before = spectrumfile_->getblockcount();
            addemptycompatibleblock(type);
            addedonopen_ = spectrumfile_->getblockcount() != before;
        }
    }
    const int editable = findeditableblock(false);
    if (editable < 0) {
        swapdocument(std::move(old));
        currentid_ = oldcurrent;
        currentrow_ = -1;
        model_->refresh();
        updateactions();
        return false;
    }
    gotoblock(editable);
    fitcolumns(true);
    return true;
}

std::unique_ptr<TSpectrumFile> Tfilelistform::swapdocument(std::unique_ptr<TSpectrumFile> file)
{
    // A document opened later shows its icons at the window's size.
    if (DialogResizer)
        file->seticonscaling(DialogResizer->geticonscaling());
    model_->setdocument(file.get());
    VisualBlocksView->setSpectrumFile(file.get());
    file->OnModified = [this](TSpectrumFile&) { updateactions(); };
    std::swap(spectrumfile_, file);
    if (file)
        file->OnModified = nullptr;
    currentid_ = 0;
    currentrow_ = -1;
    return file;
}

int Tfilelistform::findeditableblock(bool backwards) const
{
    const int count = spectrumfile_->getblockcount();
    for (int k = 0; k < count; ++k) {
        const int n = backwards ? count - 1 - k : k;
        if (caneditrecord(n))
            return n;
    }
    return -1;
}

void Tfilelistform::clearfile()
{
    currentid_ = 0;
    currentrow_ = -1;
    spectrumfile_->clear();
    updateactions();
}

// ---- Empty blocks ------------------------------------------------------------------

void Tfilelistform::addemptycompatibleblock(int filetype)
{
    // The header first, composed by the user in the data-block composer with
    // the header types of the file's medium, then the empty data block; a
    // cancelled header still leaves the data block.
    if (isblocktypein(programblock, allowedblocktypes_))
        addprogramblock(false, nb_both, false, filetype);
    else if (isblocktypein(screensblock, allowedblocktypes_))
        addscreenblock(false, nb_both, false, 1, filetype, false);
    else if (isblocktypein(colouredcharmap, allowedblocktypes_))
        addcharmapblock(false, nb_both, false, false, 0, 0, {});
    else if (isblocktypein(transparentcharmap, allowedblocktypes_))
        addcharmapblock(false, nb_both, true, false, 0, 0, {});
}
