// The main window's assembler work: one assembly run over the grid with its
// line events, messages and display output; the found-labels view over the
// label table; the file dropbox window; and the disassembly of machine code
// (a binary file, a block) into source rows.
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/rowdisassembler.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/loadmessagesink.h"
#include "platform/system.h"
#include "shell/executionoptions.h"
#include "shell/foundlabelsmodel.h"
#include "shell/mainform.h"
#include "shell/mainmessages.h"
#include "shell/optionsform.h"
#include "shell/sourcegridview.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

#include <exception>
#include <unordered_set>

namespace {

std::string withoutfolder(const std::string& filename)
{
    size_t slash = filename.find_last_of("/\\");
    return slash == std::string::npos ? filename : filename.substr(slash + 1);
}

// The binary files a user opens stay within what a Spectrum can address, many
// times over; anything bigger is refused before it is read whole.
constexpr int64_t maxbinaryfilesize = 16 * 1024 * 1024;

} // namespace

// ---- Assembling ----------------------------------------------------------------

void Tmainform::whenidle(std::function<void()> work)
{
    if (assembling_)
        deferred_.push_back(std::move(work));
    else
        work();
}

void Tmainform::setassemblingstate(bool on)
{
    assembling_ = on;
    editornew_->setEnabled(!on);
    AssembleAction->setEnabled(!on);
    // Everything that changes the rows; after the run updateactions decides
    // again for those that depend on the state.
    for (QAction* a : {FileNewAction, FileOpenAction, FileSaveAction, FileSaveAsAction, EditCutAction,
                       EditPasteAction, InsertLineAction, DeleteAction, InsertFileAction, SeparateCommandsAction,
                       ConnectCommandsAction, EditSelectAllAction})
        a->setEnabled(!on);
    if (!on)
        updateactions();
}

bool Tmainform::assemblesource(const std::string& filename)
{
    if (assembling_)
        return false;
    // Editing stops; the current row stays (moved to the last row, a run
    // started while typing in it added an empty row and took the caret
    // down a row every time).
    editornew_->stopediting();
    setassemblingstate(true);

    // One assembler for this run, wired to the rows.
    Tz80listassembler assembler(labels_.get(), model_.getviewmode() == 1, 0, dropbox_.get());
    assembler.OnLineCount = [this] { return static_cast<int32_t>(model_.getlinecount()); };
    assembler.OnGetLine = [this](int32_t line, std::string& label, int32_t& address, std::string& bytes,
                                 std::string& commands, Tlengtharray& lengths) {
        return model_.getsourceline(line, label, address, bytes, commands, lengths);
    };
    assembler.OnPutLine = [this](int32_t line, int32_t address, const std::string& bytes,
                                 const std::string& commands, const Ttstatepair& tstates,
                                 const Tlengtharray& lengths) {
        model_.putsourceline(line, address, bytes, commands, tstates.normal, tstates.alternative, lengths);
    };
    // The rows are coloured by their labels' full names, and the found
    // labels are looked for by them.
    assembler.OnPutLabel = [this](int32_t line, std::string_view name, const std::vector<std::string_view>& names) {
        model_.putsourcelabel(line, name, names);
    };
    assembler.OnMessage = [this](Tz80listassembler&, const std::string& text) { adderror(text); };
    assembler.OnDisplay = [this](const std::string& text) { adddisplay(text); };
    assembler.OnDisplayClear = [this] { cleardisplay(); };
    assembler.OnExecute = [this](const std::string& path) { executefile(path); };
    assembler.OnGetAppPath = [this](const std::string& application, Tapppathpart part, std::string& text) {
        getapppath(application, part, text);
    };
    assembler.sourcefile = filename;
    assembler.progress = &progress();

    // A fresh error list, then the run.
    errorlist_->clear();
    int32_t firsterrorline = -1;
    // Nothing a run meets ends the program: what breaks it off is told in
    // the error list, and the rows keep their source.
    bool result = false;
    bool broken = false;
    try {
        result = assembler.assemble(filelistmode_ == 1, firsterrorline, romlabelsfile_);
    } catch (const std::exception& error) {
        broken = true;
        firsterrorline = -1;
        adderror(mainmessage(mm_assemblybroken, {error.what()}));
    } catch (...) {
        broken = true;
        firsterrorline = -1;
        adderror(mainmessage(mm_assemblybroken, {"unknown"}));
    }
    model_.setassembled(result);
    // The start address of the source (-1 without one).
    if (result)
        startaddress_ = assembler.blockstart;
    // Labels by source file, the view refreshed. A stopped or broken run
    // left the table part made: the rows keep the colours of the last whole
    // run.
    labels_->sortlabels(lsk_sourcefile, true);
    if (assembler.stopped() || broken)
        updatefoundlabels();
    else
        labeltablechanged();

    setassemblingstate(false);
    // The first error row becomes current.
    if (firsterrorline >= 1)
        editornew_->gotoline(firsterrorline);
    model_.setviewmode(model_.getviewmode());
    editornew_->editingpending = true;
    updateactions();
    // What arrived meanwhile runs now, in its order.
    std::vector<std::function<void()>> work;
    work.swap(deferred_);
    for (auto& w : work)
        w();
    scheduleidle();
    return result;
}

void Tmainform::executefile(const std::string& filename)
{
    // A file of the dropbox exists only here: it is written to the private
    // temporary folder first, so the program started finds what the run made.
    std::string path = filename;
    if (!hasfolder(filename)) {
        const TFileItem* item = dropbox_->findfile(filename);
        if (!item) {
            showmessage(std::string("\"").append(filenametext(filename)).append("\" is not in the file dropbox."),
                        mk_error);
            return;
        }
        const std::string folder = gettempdirectory();
        path = folder + filenamepart(filename);
        if (folder.empty() || !item->savetofile(path)) {
            showmessage("File \"" + filenametext(filenamepart(filename)) +
                            "\" could not be saved for the application. Nothing was started.",
                        mk_error);
            return;
        }
    }
    std::string message;
    if (optionsform_->executionoptions()->runfile(path, message) != er_started)
        showmessage(message, mk_error);
}

void Tmainform::getapppath(const std::string& filename, Tapppathpart part, std::string& text)
{
    text.clear();
    std::string file = filename, application, parameters, directory;
    optionsform_->executionoptions()->getapplication(file, application, parameters, directory, true);
    // A path without a file name ("/" from an empty placeholder) is no program.
    const size_t slash = application.rfind('/');
    const std::string name = slash == std::string::npos ? application : application.substr(slash + 1);
    if (name.empty())
        return;
    if (part == ap_folder)
        text = application.substr(0, slash == std::string::npos ? 0 : slash + 1);
    else
        text = name;
}

// ---- Found labels --------------------------------------------------------------

void Tmainform::labeltablechanged()
{
    // The rows take their colours from the table as it stands now.
    model_.noterowtargets();
    updatefoundlabels();
}

void Tmainform::updatefoundlabels()
{
    // Labels that no row defines (ROM labels, included files) stand out:
    // each row by the full names its label took, as the grid colours it.
    std::unordered_set<std::string> gridlabels;
    for (int line = 1; line <= model_.getlinecount(); ++line)
        model_.row(line).eachname([&gridlabels](std::string_view name) { gridlabels.emplace(name); });
    foundlabelsmodel_->refresh(std::move(gridlabels), model_.getviewmode() == 1);
}

void Tmainform::FoundLabelsListViewColumnClick(int column)
{
    if (column < 0 || column > 3)
        return;
    foundlabelssort_[column] = !foundlabelssort_[column];
    labels_->sortlabels(static_cast<Tlabelsortkey>(column), foundlabelssort_[column]);
    updatefoundlabels();
}

void Tmainform::FoundLabelsListViewSelectItem(int index)
{
    const Tlabelentry* entry = labels_->getentry(index);
    if (!entry)
        return;
    // The row that defines the label, found by its full name.
    for (int line = 1; line <= model_.getlinecount(); ++line)
        if (model_.row(line).defines(entry->name())) {
            editornew_->gotoline(line);
            return;
        }
}

// ---- File dropbox ----------------------------------------------------------------

void Tmainform::updatedropboxview()
{
    const int selected = dropboxview_->indexOfTopLevelItem(dropboxview_->currentItem());
    dropboxview_->clear();
    QFileIconProvider icons;
    for (int32_t i = 0; i < dropbox_->count(); ++i) {
        const TFileItem* item = dropbox_->getfileitem(i);
        auto* row = new QTreeWidgetItem(dropboxview_, {toqstring(withoutfolder(item->filename)),
                                                       QString::number(static_cast<qint64>(item->size()))});
        row->setIcon(0, icons.icon(QFileInfo(toqstring(withoutfolder(item->filename)))));
    }
    if (selected >= 0 && selected < dropboxview_->topLevelItemCount())
        dropboxview_->setCurrentItem(dropboxview_->topLevelItem(selected));
    updateactions();
}

void Tmainform::importdropboxfile(const std::string& filename)
{
    if (filename.empty())
        return;
    // A file that cannot be read is said, as every file chosen is.
    int64_t size = 0;
    if (!getfilesize(filename, size, false)) {
        showmessage(loadfailuretext(filename, unreadablereason(filename)), mk_error);
        return;
    }
    dropbox_->addfile(filename, true);
    setfiledropboxwindowvisible(true);
}

bool Tmainform::exportdropboxfile(const std::string& filename)
{
    const TFileItem* item = dropbox_->getfileitem(dropbox_->selectedindex());
    if (!item || filename.empty())
        return false;
    int error = 0;
    if (!writewholefile(filename, item->bytes(), &error)) {
        showmessage(mainmessage(mm_dropboxnotwritten, {filenametext(filename), writeerrortext(error)}), mk_error);
        return false;
    }
    return true;
}

void Tmainform::deletedropboxfile()
{
    const int32_t index = dropbox_->selectedindex();
    if (!dropbox_->getfileitem(index))
        return;
    if (askquestion(mainmessage(mm_areyousure), qb_yesnocancel, qa_cancel) == qa_yes)
        dropbox_->deletefile(index);
}

// ---- Editing bytes -------------------------------------------------------------

int32_t Tmainform::rowaddress(int line) const
{
    // The addresses of the last run hold while nothing changed since.
    if (line < 1 || line > model_.getlinecount() || !model_.assembled())
        return -1;
    return model_.row(line).address;
}

void Tmainform::bytesbuttonClick()
{
    const int line = model_.currentline();
    if (line < 1 || line > model_.getlinecount() || !OnEditByteString)
        return;
    editornew_->stopediting();
    std::string bytes = model_.row(line).bytes;
    if (!OnEditByteString("Edit bytes ...", bytes, model_.getviewmode()))
        return;
    const int32_t address = rowaddress(line);
    model_.setmodified(true);
    model_.setassembled(false);
    // The rows mean these bytes wherever they come to stand: the labels of
    // the source move with its rows, so only the ROM's name the numbers
    // (the table of the last run stays as it is for the found labels).
    TLabelList romlabels;
    loadromlabels(&romlabels, romlabelsfile_);
    Tz80listassembler disassembler(&romlabels, model_.getviewmode() == 1, std::max(address, 0), dropbox_.get());
    disassembler.setdisassemblydata(bytes);
    disassembler.labelmode = lm_placeless;
    Tdecodelist list;
    disassemblerows(disassembler, list, false, nullptr);
    if (list.count() == 0)
        return;
    model_.insertemptylines(line + 1, list.count() - 1);
    model_.putlines(list, line, true);
    editornew_->gotocell(model_.currentline(), sc_bytes);
    editornew_->editingpending = true;
}

void Tmainform::editdropboxfile()
{
    TFileItem* item = dropbox_->getfileitem(dropbox_->selectedindex());
    if (!item || !OnEditByteString)
        return;
    std::string bytes = item->bytes();
    if (!OnEditByteString("Edit bytes ...", bytes, model_.getviewmode()))
        return;
    item->clear();
    if (!item->writecapped(bytes.data(), bytes.size()))
        showmessage("File write error!", mk_error);
    updatedropboxview();
}

// ---- Disassembly -----------------------------------------------------------------

void Tmainform::insertlabelnames(Tdecodelist& list)
{
    for (int32_t i = 0; i < labels_->count(); ++i) {
        const Tlabelentry* entry = labels_->getentry(i);
        if (!entry->getsourcefile().empty())
            continue;
        if (Tdecodeentry* e = list.getentry(list.indexofaddress(entry->value())))
            e->label = entry->name();
    }
}

void Tmainform::disassemblerows(Tz80listassembler& disassembler, Tdecodelist& list, bool addresses,
                                TProgressRun* run)
{
    Tz80rowdisassembler rows(disassembler);
    std::string text, comment;
    Ttstatepair tstates;
    int64_t done = 0;
    // Saved as source, every row must give its bytes back.
    while (rows.next(text, tstates, comment)) {
        const auto length = static_cast<int32_t>(disassembler.codebytes.size());
        list.addentry(addresses ? disassembler.address : -1, disassembler.codebytes, length, tstates.normal,
                      tstates.alternative, comment, text, {});
        if (run)
            run->set(done);
        done += length;
        disassembler.advanceaddress();
    }
}

bool Tmainform::disassemblestream(bool startline, const std::string& data, Tdecodelist& list,
                                  int32_t startaddress, bool placeless)
{
    editornew_->stopediting();
    editornew_->gotocell(1, model_.currentcolumn());
    labels_->clear();
    loadromlabels(labels_.get(), romlabelsfile_);
    const bool hex = model_.getviewmode() == 1;
    // Rows inserted into a source stand where the source puts them: counted
    // from the address of their place when the last run gave it, from 0
    // (and shown without addresses) when not.
    Tz80listassembler disassembler(labels_.get(), hex, std::max(startaddress, 0), dropbox_.get());
    disassembler.setdisassemblydata(data);
    disassembler.labelmode = placeless ? lm_placeless : lm_knownlabels;
    list.clear();
    labels_->beginupdate();
    {
        TProgressRun run(progress(), "Reading file...", static_cast<int64_t>(data.size()), false);
        disassemblerows(disassembler, list, startaddress >= 0, &run);
        insertlabelnames(list);
        if (startline && list.count() > 0) {
            auto entry = std::make_unique<Tdecodeentry>();
            entry->command = "BLOCKSTART " + (hex ? hextext(static_cast<uint32_t>(startaddress & 0xFFFF), 4) + "h"
                                                  : inttotext(startaddress));
            list.insert(0, std::move(entry));
        }
    }
    labels_->endupdate(true);
    labeltablechanged();
    return true;
}

bool Tmainform::loaddatablock(bool startline, const std::string& data, int32_t startaddress)
{
    Tdecodelist list;
    labels_->clear();
    if (!disassemblestream(startline, data, list, startaddress))
        return false;
    editornew_->stopediting();
    // The rows as the disassembly gave them: no marker, T-states shown.
    model_.loadlines(list);
    for (int k = 0; k < list.count(); ++k) {
        const Tdecodeentry& e = *list.getentry(k);
        model_.setcell(k + 1, sc_commands, e.command);
        model_.setcell(k + 1, sc_ts, tstostring(e.tsnormal, e.tsalternative));
    }
    model_.setassembled(true);
    startaddress_ = startaddress;
    editornew_->holdediting();
    return true;
}

bool Tmainform::readbinaryfile(const std::string& filename, const std::string& shown, Tdecodelist& list,
                               bool placeless, int32_t address)
{
    list.clear();
    int64_t size = 0;
    if (!getfilesize(filename, size, false)) {
        showmessage(loadfailuretext(shown, unreadablereason(filename)), mk_error);
        return false;
    }
    if (size > maxbinaryfilesize) {
        showmessage("File \"" + filenametext(shown) + "\" is too big to disassemble.", mk_error);
        return false;
    }
    std::string bytes;
    if (!readwholefile(filename, bytes)) {
        showmessage(loadfailuretext(shown, unreadablereason(filename)), mk_error);
        return false;
    }
    return disassemblestream(false, bytes, list, address, placeless);
}

bool Tmainform::loadbinaryfile(const std::string& filename, const std::string& shown)
{
    Tdecodelist list;
    if (!readbinaryfile(filename, shown, list))
        return false;
    editornew_->stopediting();
    model_.loadlines(list);
    model_.setmodified(false);
    model_.setassembled(true);
    editornew_->gotocell(1, sc_commands);
    model_.resetselection();
    editornew_->holdediting();
    return true;
}
