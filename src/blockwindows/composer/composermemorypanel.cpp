// The composer window's memory-editor panel: the toolbar over the memory
// editor (start address, display mode, files and typed buffers in and out,
// searching for a byte sequence), the size rules that keep the bytes within
// what the block type's data-length row can hold, the decoding of a CSW
// recording loaded through a READ row, and the showing and hiding of the
// panel. Closing the window is refused while a grid cell is being edited.
#include "blockwindows/composer/composerform.h"

#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editbytesform.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "controls/databasegrid.h"
#include "controls/filedialogfilters.h"
#include "controls/flowtoolbar.h"
#include "controls/numberspinbox.h"
#include "formats/pictures/ulapalette.h"
#include "formats/tape/cswfile.h"
#include "model/loadmessagesink.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdint>

namespace {

// The panel's size in the window's design, beside the values and below
// them, until the user moves the splitter.
constexpr int paneldesignwidth = 430;
constexpr int paneldesignheight = 240;

// The most bytes a data row of the kind can take; exact for a palette.
struct Tmemorylimit {
    int parametertype;
    int64_t maximum;
    bool exact;
};
// In the order the rows are looked for: the first kind the type has wins.
constexpr Tmemorylimit memorylimits[] = {
    {pt_dataword, 65535, false},
    {pt_datatriple, 16777215, false},
    {pt_dataquad, 99999999, false},
    {pt_ulabytes, 64, true},
};

// The byte-string dialog's notation for the memory editor's display mode.
int editbytesmode(TByteDisplayMode mode)
{
    return mode == bd_hexadecimal ? 1 : mode == bd_ascii ? 2 : 0;
}

} // namespace

void Tdatablockcomposerform::setupmemorypanel()
{
    auto* toolbar = new QToolBar(byteeditor_panel);
    toolbar->setObjectName("ByteEditorToolBar");
    panelbar_ = toolbar;
    toolbar->addWidget(new QLabel("start address:", toolbar));
    // An address of the Spectrum's memory, typed whole or refused.
    CalcEdit = new TNumberSpinBox(toolbar);
    CalcEdit->setObjectName("CalcEdit");
    CalcEdit->setfieldname("start address");
    CalcEdit->setRange(0, 65535);
    CalcEdit->setToolTip("the address of the first byte");
    toolbar->addWidget(CalcEdit);

    DisplayModeAction = makeaction(this, "DisplayModeAction", "Decimal", "display mode of the bytes");
    DecimalAction = makeaction(this, "DecimalAction", "Decimal", "display the bytes decimal");
    HexadecimalAction = makeaction(this, "HexadecimalAction", "Hexadecimal", "display the bytes hexadecimal");
    ASCIIAction = makeaction(this, "ASCIIAction", "ASCII", "display the bytes as characters");
    auto* modes = new QActionGroup(this);
    DisplaymodePopupMenu = new QMenu(this);
    DisplaymodePopupMenu->setObjectName("DisplaymodePopupMenu");
    for (QAction* action : {DecimalAction, HexadecimalAction, ASCIIAction}) {
        action->setCheckable(true);
        modes->addAction(action);
        DisplaymodePopupMenu->addAction(action);
    }
    DecimalAction->setChecked(true);
    OpenFileAction = makeaction(this, "OpenFileAction", "Open file ...", "load the bytes from a file");
    InsertFileAction =
        makeaction(this, "InsertFileAction", "Insert file ...", "insert a file before the selected bytes");
    AddFileAction = makeaction(this, "AddFileAction", "Add file ...", "add a file at the end of the bytes");
    InsertBufferAction = makeaction(this, "InsertBufferAction", "Insert buffer ...",
                                     "insert a sequence of bytes before the selected bytes");
    AddBufferAction =
        makeaction(this, "AddBufferAction", "Add buffer ...", "add a sequence of bytes at the end of the bytes");
    DeleteSelectionAction =
        makeaction(this, "DeleteSelectionAction", "Delete selection", "delete the selected bytes");
    SaveSelectionAction =
        makeaction(this, "SaveSelectionAction", "Save selection ...", "save the selected bytes to a file");
    FindBytesAction = makeaction(this, "FindBytesAction", "Find bytes ...", "find a sequence of bytes");
    FindNextAction =
        makeaction(this, "FindNextAction", "Find next", "find next occurrence of the last search sequence");
    toolbar->addAction(DisplayModeAction);
    toolbar->addSeparator();
    toolbar->addAction(FindBytesAction);
    toolbar->addAction(FindNextAction);
    // The commands on the bytes below, in as many rows as the panel's width
    // needs: in one row they would need a panel twice as wide as the bytes,
    // or hide behind ">>".
    auto* filebar = new TFlowToolBar(byteeditor_panel);
    filebar->setObjectName("ByteEditorFileToolBar");
    filebar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* action : {OpenFileAction, InsertFileAction, AddFileAction, InsertBufferAction, AddBufferAction,
                            DeleteSelectionAction, SaveSelectionAction})
        filebar->addAction(action);
    panelfilebar_ = filebar;
    // Between the panel's label and the memory editor.
    static_cast<QVBoxLayout*>(byteeditor_panel->layout())->insertWidget(1, toolbar);
    static_cast<QVBoxLayout*>(byteeditor_panel->layout())->insertWidget(2, filebar);

    OnPopupMenu = [](QMenu& menu, const QPoint& at) { menu.popup(at); };
    connect(CalcEdit, &TNumberSpinBox::valueChanged, this, &Tdatablockcomposerform::CalcEditChange);
    const std::pair<QAction*, void (Tdatablockcomposerform::*)()> handlers[] = {
        {DisplayModeAction, &Tdatablockcomposerform::DisplayModeActionExecute},
        {DecimalAction, &Tdatablockcomposerform::DecimalActionExecute},
        {HexadecimalAction, &Tdatablockcomposerform::HexadecimalActionExecute},
        {ASCIIAction, &Tdatablockcomposerform::ASCIIActionExecute},
        {OpenFileAction, &Tdatablockcomposerform::OpenFileActionExecute},
        {InsertFileAction, &Tdatablockcomposerform::InsertFileActionExecute},
        {AddFileAction, &Tdatablockcomposerform::AddFileActionExecute},
        {InsertBufferAction, &Tdatablockcomposerform::InsertBufferActionExecute},
        {AddBufferAction, &Tdatablockcomposerform::AddBufferActionExecute},
        {DeleteSelectionAction, &Tdatablockcomposerform::DeleteSelectionActionExecute},
        {SaveSelectionAction, &Tdatablockcomposerform::SaveSelectionActionExecute},
        {FindBytesAction, &Tdatablockcomposerform::FindBytesActionExecute},
        {FindNextAction, &Tdatablockcomposerform::FindNextActionExecute},
    };
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, handler);

    ByteEditor->OnSelectionChanged = [this](TByteEditor&, bool valid, int, int) {
        ByteEditorSelectionChanged(valid);
    };
    ByteEditor->OnDatablockSizeChanging = [this](TByteEditor&, int& newsize, bool& canchange) {
        ByteEditorDatablockSizeChanging(newsize, canchange);
    };
    ByteEditor->OnDatablockChanging = [this](TByteEditor&, std::string& bytes, bool& canchange) {
        ByteEditorDatablockChanging(bytes, canchange);
    };
    ByteEditor->OnDatablockChanged = [this](TByteEditor&) { ByteEditorDatablockChanged(); };

    splitter_->setSizes({designwidth - paneldesignwidth - splitter_->handleWidth(), paneldesignwidth});
    hiddenpanelwidth_ = paneldesignwidth;
    hiddenpanelheight_ = paneldesignheight;
    {
        const QSignalBlocker blocker(ShowByteEditorAction);
        ShowByteEditorAction->setChecked(true);
    }
    // One row of tabs whose captions stay whole; where the window is
    // narrower than the row, the row scrolls.
    PageControl1->setUsesScrollButtons(true);
    PageControl1->setElideMode(Qt::ElideNone);
    enablememoryactions();
}

// ---- Showing and hiding the panel

void Tdatablockcomposerform::hidebyteeditor()
{
    if (!byteeditor_panel->isHidden()) {
        // The size the panel has on screen; before the window is first
        // shown, the one it was last given.
        const bool beside = splitter_->orientation() == Qt::Horizontal;
        int& kept = beside ? hiddenpanelwidth_ : hiddenpanelheight_;
        if (byteeditor_panel->isVisible())
            kept = beside ? byteeditor_panel->width() : byteeditor_panel->height();
        // Below the values, the window gives back the width only the panel
        // needed.
        const int across = beside ? 0 : std::max(0, panelwidth() - valueswidth());
        const bool untouched = size() == sizewithpanel_;
        byteeditor_panel->hide();
        relayout();
        const int less = kept + splitter_->handleWidth();
        // Not resized since the panel opened, the window takes back the size
        // it had.
        if (untouched && sizewithoutpanel_.isValid())
            resize(sizewithoutpanel_);
        else
            resize(width() - (beside ? less : across), height() - (beside ? 0 : less));
    }
    const QSignalBlocker blocker(ShowByteEditorAction);
    ShowByteEditorAction->setChecked(false);
}

void Tdatablockcomposerform::relayout()
{
    // The window's minimum size follows the panel and the tabs now, not at
    // the next pass of the event loop, so that the resize after it holds
    // (the splitter tells of a panel shown or hidden only at that pass).
    splitter_->updateGeometry();
    layout()->invalidate();
    layout()->activate();
}

void Tdatablockcomposerform::showbyteeditor()
{
    if (byteeditor_panel->isHidden()) {
        // Closed and opened again without a resize between, the window takes
        // the size it had with the panel; else the values keep their size
        // and the window grows by the panel where it stood last.
        const bool back = sizewithpanel_.isValid() && size() == sizewithoutpanel_;
        sizewithoutpanel_ = size();
        const bool beside = splitter_->orientation() == Qt::Horizontal;
        const int kept = beside ? hiddenpanelwidth_ : hiddenpanelheight_;
        const int more = kept + splitter_->handleWidth();
        byteeditor_panel->show();
        relayout();
        resize(back ? sizewithpanel_
                    : QSize(width() + (beside ? more : 0), height() + (beside ? 0 : more)));
        relayout();
        const int along = beside ? splitter_->width() : splitter_->height();
        splitter_->setSizes({along - splitter_->handleWidth() - kept, kept});
    }
    fitwidth();
    const QSignalBlocker blocker(ShowByteEditorAction);
    ShowByteEditorAction->setChecked(true);
}

// ---- Display mode and start address

void Tdatablockcomposerform::DisplayModeActionExecute()
{
    if (OnPopupMenu)
        OnPopupMenu(*DisplaymodePopupMenu, QCursor::pos());
}

void Tdatablockcomposerform::setdisplaymode(TByteDisplayMode mode, QAction* chosen)
{
    ByteEditor->setDisplayMode(mode);
    chosen->setChecked(true);
    // The button shows the mode chosen.
    DisplayModeAction->setText(chosen->text());
    DisplayModeAction->setIcon(chosen->icon());
}

void Tdatablockcomposerform::DecimalActionExecute()
{
    setdisplaymode(bd_decimal, DecimalAction);
}

void Tdatablockcomposerform::HexadecimalActionExecute()
{
    setdisplaymode(bd_hexadecimal, HexadecimalAction);
}

void Tdatablockcomposerform::ASCIIActionExecute()
{
    setdisplaymode(bd_ascii, ASCIIAction);
}

void Tdatablockcomposerform::CalcEditChange()
{
    ByteEditor->setStartAddress(CalcEdit->value());
}

// ---- Files and typed buffers

void Tdatablockcomposerform::usefilefilter(const Tblockfilefilter& filter, bool defaultextension)
{
    ByteEditor->OpenFilter = qtfilterstring(filter.filter);
    ByteEditor->OpenFilterIndex = 1;
    ByteEditor->OpenDefaultExt = defaultextension ? toqstring(std::string(filter.defaultextension)) : QString();
}

void Tdatablockcomposerform::enablememoryactions()
{
    for (QAction* action : {OpenFileAction, InsertFileAction, AddFileAction, AddBufferAction, InsertBufferAction,
                            DeleteSelectionAction, SaveSelectionAction})
        action->setEnabled(false);
    if (const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype)) {
        if (row->filterindex != 0)
            OpenFileAction->setEnabled(row->fileactionlimit != fal_none);
        AddFileAction->setEnabled(row->fileactionlimit == fal_all);
        AddBufferAction->setEnabled(row->fileactionlimit == fal_all);
    }
    ApplicationEvents1Idle();
}

void Tdatablockcomposerform::OpenFileActionExecute()
{
    const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype);
    if (!row || row->filterindex >= blockfilefiltercount)
        return;
    usefilefilter(blockfilefilters[row->filterindex], true);
    ByteEditor->loadfile(row->striplinefeeds != 0);
}

void Tdatablockcomposerform::InsertFileActionExecute()
{
    const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype);
    if (!row)
        return;
    usefilefilter(blockfilefilters[1], false);
    ByteEditor->insertfile(row->striplinefeeds != 0);
}

void Tdatablockcomposerform::AddFileActionExecute()
{
    if (!blockdescriptorof(composer_->currentblocktype))
        return;
    usefilefilter(blockfilefilters[1], false);
    // Appending keeps the file's line feeds.
    ByteEditor->addfile();
}

void Tdatablockcomposerform::InsertBufferActionExecute()
{
    ByteEditor->insertbuffer();
}

void Tdatablockcomposerform::AddBufferActionExecute()
{
    ByteEditor->addbuffer();
}

void Tdatablockcomposerform::DeleteSelectionActionExecute()
{
    ByteEditor->deleteselection();
}

void Tdatablockcomposerform::SaveSelectionActionExecute()
{
    ByteEditor->saveselection();
}

void Tdatablockcomposerform::ByteEditorSelectionChanged(bool validselection)
{
    const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype);
    if (!row)
        return;
    const bool enabled = row->fileactionlimit == fal_all && validselection;
    for (QAction* action : {InsertFileAction, InsertBufferAction, DeleteSelectionAction, SaveSelectionAction})
        action->setEnabled(enabled);
}

// ---- Size rules of the bytes

int64_t Tdatablockcomposerform::memorylimit(bool& exact) const
{
    // Taken from the type's template rather than the rows shown: when a new
    // type is selected the bytes are emptied before its rows are laid out,
    // and the rows of the type before must not rule them then.
    exact = false;
    const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype);
    if (!row)
        return -1;
    const std::vector<Ttemplatefield> fields = templatefields(row->templ);
    for (const Tmemorylimit& limit : memorylimits)
        for (const Ttemplatefield& field : fields)
            if (field.parametertype == limit.parametertype) {
                exact = limit.exact;
                return limit.maximum;
            }
    return -1;
}

void Tdatablockcomposerform::ByteEditorDatablockSizeChanging(int& newsize, bool&)
{
    bool exact;
    const int64_t limit = memorylimit(exact);
    if (limit < 0)
        return;
    if (exact || newsize > limit)
        newsize = int(limit);
}

void Tdatablockcomposerform::ByteEditorDatablockChanging(std::string& bytes, bool& canchange)
{
    if (readingcsw) {
        // A READ row of a CSW recording: the file's pulses, not its bytes,
        // unpacked under the display (a few MB of Z-RLE data unpack to
        // hundreds); stopped, the memory editor keeps what it held.
        TMemoryStream stream(std::move(bytes));
        const int64_t size = int64_t(stream.size());
        int64_t samplingrate = 0;
        std::string pulses;
        bytes.clear();
        TLoadRun run(composer_->loadprogress);
        const Tcswresult code =
            readcswfile(nullptr, stream, {}, true, samplingrate, &pulses, size, false, &composer_->loadprogress);
        if (code == csw_stopped) {
            run.passon();
            canchange = false;
            return;
        }
        if (code == csw_ok) {
            bytes = std::move(pulses);
            composer_->setvaluebylabel("sampling rate", samplingrate);
            run.passon();
        } else {
            run.sayfailure(ByteEditor->lastopened(), [code] { return std::string(cswresultmessages[code]); });
        }
    }
    bool exact;
    const int64_t limit = memorylimit(exact);
    if (limit < 0)
        return;
    const int64_t size = int64_t(bytes.size());
    if (size > limit) {
        if (askadjustblocksize(limit, size))
            bytes.resize(size_t(limit));
        else
            canchange = false;
    } else if (exact && size < limit) {
        // Too few bytes for a palette: the palette in use instead.
        Tulaplusdata palette;
        ulacolorpalette.getulaplusdata(palette);
        bytes.assign(palette.begin(), palette.end());
    }
}

void Tdatablockcomposerform::ByteEditorDatablockChanged()
{
    if (!writingrows_)
        composer_->memorychanged();
    ApplicationEvents1Idle();
}

// ---- Searching

void Tdatablockcomposerform::ApplicationEvents1Idle()
{
    // An empty memory editor has nothing to seek in.
    const bool bytes = !ByteEditor->DataBlock().empty();
    FindBytesAction->setEnabled(bytes);
    FindNextAction->setEnabled(bytes && !searchsequence.empty());
}

void Tdatablockcomposerform::findsequence(int start, const char* notfound)
{
    const std::string& bytes = ByteEditor->DataBlock();
    size_t found = std::string::npos;
    if (!searchsequence.empty() && start >= 0 && size_t(start) <= bytes.size())
        found = bytes.find(searchsequence, size_t(start));
    if (found == std::string::npos) {
        showmessage(notfound);
        return;
    }
    ByteEditor->setSelStart(int(found));
    ByteEditor->setSelStop(int(found + searchsequence.size() - 1));
    ByteEditor->makebytevisible(int(found));
}

void Tdatablockcomposerform::FindBytesActionExecute()
{
    const std::string& bytes = ByteEditor->DataBlock();
    if (bytes.empty())
        return;
    int first, last, start = 0;
    if (ByteEditor->getselection(first, last)) {
        // The selection is what to seek, beyond its own first byte.
        searchsequence = bytes.substr(size_t(first), size_t(last - first + 1));
        start = first + 1;
    }
    Teditbytesform form(this);
    std::string sequence = searchsequence;
    const bool accepted =
        form.execute("Find bytes ...", editbytesmode(ByteEditor->DisplayMode()), sequence, false, true);
    if (accepted)
        searchsequence = sequence;
    ApplicationEvents1Idle();
    if (accepted)
        findsequence(start, "Sequence not found!");
}

void Tdatablockcomposerform::FindNextActionExecute()
{
    if (ByteEditor->DataBlock().empty())
        return;
    int first, last;
    findsequence(ByteEditor->getselection(first, last) ? first + 1 : 0, "No further occurrences found!");
}

// ---- Closing

bool Tdatablockcomposerform::FormCloseQuery()
{
    if (valuelist->editormode()) {
        QApplication::beep();
        return false;
    }
    return true;
}

void Tdatablockcomposerform::done(int result)
{
    if (FormCloseQuery())
        QDialog::done(result);
}
