// The file window: its form, the host exchange and the commands on the
// selection (see filelistform.h). Opening and saving are in
// filelistopening.cpp and filelistsaving.cpp.
#include "blockwindows/filewindow/filelistform.h"

#include "blockwindows/composer/composerentries.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/filewindow/blockclipboard.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "controls/dialogresizing.h"
#include "controls/flowtoolbar.h"
#include "model/blockfields.h"
#include "model/diskimagecarrier.h"
#include "model/fileplaces.h"
#include "model/filetypes.h"
#include "model/machinestate.h"
#include "uibase/apphelpers.h"
#include "uibase/familyapplications.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The texts are picked by Tfilelistmessage code, so their order must follow the codes. A %s is
// filled by filltext with a count for the two limit texts, or with the lines built by
// sayotherfiles for the last text.
constexpr const char* messages[] = {
    /*0*/ "The file does not contain compatible blocks for editing.\r\n"
          "Do you want to add an empty compatible datablock?",
    /*1*/ "Edited block cannot be deleted!",
    /*2*/ "The block holds more than %s blocks: it is not exploded.",
    /*3*/ "The list would hold more than %s blocks: the blocks are not inserted.",
    /*4*/ "The pasted blocks came with the image of their disk, which is not taken: the file keeps\r\n"
          "the disk image it holds, and a disk saved from it is built on that image.",
    /*5*/ "These blocks stand in another file now, and are its blocks from now on (a snapshot saved "
          "takes them as records of the file they stand in):\r\n%s",
};
// This breaks the build when a code gains no text or a text has no code. It cannot catch two texts
// that have changed places.
static_assert(std::size(messages) == flm_count, "one text per message");

// This is the help context number handed to sethelpcontext for the whole window.
constexpr int filewindowhelpcontext = 100;
// Bytes given to a palette record. loadblockintoeditor writes this many after a screen's data.
// storeeditorcontent splits this many off the editor's content, and adds them to a screen's old
// length when it measures the old layout.
constexpr int palettesize = 64;

// The list of records. Qt works out the region a change of many rows
// covers cell by cell, the rectangle of each in turn: a change of every row
// (the list follows its document so, after a paste or a new current block)
// took a second for every 250,000 records. The rows are all of one height:
// beyond the first row, a change of more rows than a view can show repaints
// what it shows.
class TRecordListView final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // Qt calls this for every model change. A range of more than manyrows rows is shrunk to its
    // first row, and the visible area is repainted as a whole. Example: rows 0 to 9999 change,
    // 9999 > 256, so only row 0 goes to the base class.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        // Ranges with an invalid end take the normal path. So does a range of exactly 257 rows
        // (difference 256).
        if (topLeft.isValid() && bottomRight.isValid() && bottomRight.row() - topLeft.row() > manyrows) {
            // The first row keeps the view's measure of the rows' height.
            QTreeView::dataChanged(topLeft, topLeft.siblingAtColumn(bottomRight.column()), roles);
            // The repaint is scheduled for the whole viewport, so every row in sight shows its new
            // data even though only the first row was reported.
            viewport()->update();
            return;
        }
        QTreeView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    // Row difference above which the shortcut in dataChanged applies.
    static constexpr int manyrows = 256;
};

} // namespace

// A code at or past flm_count gives an empty text instead of reading past the table.
const char* filelistmessage(Tfilelistmessage code)
{
    return code < flm_count ? messages[code] : "";
}

namespace {

// These three screen types may be followed by a separate palette record, which is read and written
// together with them.
bool isscreentype(int type)
{
    return type == screensblock || type == timexhicolorscreensblock || type == mltscreensblock;
}

// These two char map types are switched by Transform, and their sizes come from the record's
// parameters.
bool ischarmap(int type)
{
    return type == colouredcharmap || type == transparentcharmap;
}

// These screen kinds carry palette bytes at the end of the editor's content.
bool haspalette(int kind)
{
    return kind == sk_standardpalette || kind == sk_hicolourpalette || kind == sk_mltpalette;
}

// A screen that comes back from the editor in another layout changes its
// type: one row per old type and new screen kind.
struct Tscreenretype {
    // The record's type before the edit.
    uint16_t oldtype;
    // The screen kind getscreenformat reports for the new content.
    int kind;
    // The type the record takes for that old type and kind.
    uint16_t newtype;
};
// A pair not listed keeps its type. Example: screensblock with sk_mltpalette becomes
// mltscreensblock, while pixelsscreenblock with sk_hicolour has no row and stays as it is.
constexpr std::array<Tscreenretype, 14> screenretypes = {{
    {screensblock, sk_pixels, pixelsscreenblock},
    {pixelsscreenblock, sk_standard, screensblock},
    {screensblock, sk_hicolour, timexhicolorscreensblock},
    {screensblock, sk_hicolourpalette, timexhicolorscreensblock},
    {screensblock, sk_mlt, mltscreensblock},
    {screensblock, sk_mltpalette, mltscreensblock},
    {timexhicolorscreensblock, sk_standard, screensblock},
    {timexhicolorscreensblock, sk_standardpalette, screensblock},
    {timexhicolorscreensblock, sk_mlt, mltscreensblock},
    {timexhicolorscreensblock, sk_mltpalette, mltscreensblock},
    {mltscreensblock, sk_standard, screensblock},
    {mltscreensblock, sk_standardpalette, screensblock},
    {mltscreensblock, sk_hicolour, timexhicolorscreensblock},
    {mltscreensblock, sk_hicolourpalette, timexhicolorscreensblock},
}};

// The search is linear, and the first row matching both the old type and the kind wins.
int retypedscreen(int oldtype, int kind)
{
    for (const Tscreenretype& row : screenretypes)
        if (row.oldtype == oldtype && row.kind == kind)
            return row.newtype;
    // Any unlisted combination, including a kind equal to the current layout, leaves the type
    // unchanged.
    return oldtype;
}

// A char map's X and Y chars from its parameters; -1 when absent.
void charmapsize(const TSpectrumFile& file, int index, int32_t& x, int32_t& y)
{
    // Both are set first, so a record without parameters reports -1, -1 and callers treat the size
    // as unknown.
    x = y = -1;
    std::string params;
    if (!file.getparams(index, params))
        return;
    // Each field is taken from the parameter text by its template position. A missing or
    // unreadable field falls back to the -1 passed in.
    x = texttointeger(getfield(params, cmf_columns, templatevalueseparator), -1);
    y = texttointeger(getfield(params, cmf_rows, templatevalueseparator), -1);
}

} // namespace

// loadprogress_ only exists once createpages has run in the constructor, so this can be called
// only after construction.
void Tfilelistform::setloadprogressdelay(int milliseconds)
{
    loadprogress_->setdelay(milliseconds);
}

// Qt::Tool with WindowStaysOnTopHint keeps the window floating above the host's windows.
Tfilelistform::Tfilelistform(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("filelistform");
    setWindowTitle("File window ...");
    QFont arial("Arial");
    arial.setPixelSize(13);
    setFont(arial);
    resize(900, 400);
    sethelpcontext(this, filewindowhelpcontext);
    // The actions must exist before createpages, which puts toolbar_ into the layout, and before
    // eventFilter, which searches actions().
    createactions();
    createnewblockactions();

    model_ = new TFileListModel(this);
    model_->setObjectName("fileListModel");
    // The model draws the current-row mark and the editable rows through these callbacks, so it
    // never holds the form's state itself.
    model_->OnGetCurrentRow = [this] { return currentblock(); };
    model_->OnCanEditRow = [this](int row) { return caneditrecord(row); };
    // Drag and drop of rows is handled by the form: dragrows builds the mime data and dropblocks
    // inserts it.
    model_->OnDragRows = [this](const std::vector<int>& rows) { return dragrows(rows); };
    model_->OnDropBlocks = [this](const QMimeData* data, int row) { return dropblocks(data, row); };

    fileListView_ = new TRecordListView(this);
    fileListView_->setObjectName("fileListView");
    fileListView_->setModel(model_);
    fileListView_->setRootIsDecorated(false);
    fileListView_->setItemsExpandable(false);
    // Uniform heights are what TRecordListView's shortcut relies on: it measures only the first
    // changed row and takes it for all of them.
    fileListView_->setUniformRowHeights(true);
    fileListView_->setSortingEnabled(false);
    fileListView_->setAllColumnsShowFocus(true);
    fileListView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileListView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited in place. A double-click goes to gotoblock instead.
    fileListView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileListView_->setDragDropMode(QAbstractItemView::DragDrop);
    // Dropped blocks are copied. Drags that start in this same list are turned away in
    // eventFilter.
    fileListView_->setDefaultDropAction(Qt::CopyAction);
    fileListView_->setDragEnabled(true);
    fileListView_->setAcceptDrops(true);
    fileListView_->setDropIndicatorShown(true);
    // The viewport gets the drag events and the view itself gets the key presses, so the filter is
    // put on both.
    fileListView_->viewport()->installEventFilter(this);
    fileListView_->installEventFilter(this);
    fileListView_->header()->setSectionsMovable(false);
    fileListView_->header()->setStretchLastSection(true);
    // The starting widths come from the filelistcolumns table. Later, fitcolumns widens them to
    // their texts.
    for (int c = 0; c < flc_count; ++c)
        fileListView_->header()->resizeSection(c, filelistcolumns[size_t(c)].width);
    // A change of the view's selection is written back into the document's selection.
    connect(fileListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfilelistform::syncselectionfromview);
    connect(fileListView_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { gotoblock(index.row()); });
    // After the model refreshes, the document's selection is pushed into the view, and an idle
    // pass is scheduled.
    connect(model_, &TFileListModel::refreshed, this, &Tfilelistform::syncselectiontoview);
    connect(model_, &TFileListModel::refreshed, this, &Tfilelistform::setneedsrefresh);
    connect(model_, &QAbstractItemModel::modelReset, this, &Tfilelistform::setneedsrefresh);
    connect(fileListView_, &QAbstractItemView::clicked, this, &Tfilelistform::setneedsrefresh);
    // createpages places fileListView_ and toolbar_ in its layouts, so both must already exist.
    createpages();
    // An empty document is handed over before updateactions below, which dereferences
    // spectrumfile_.
    swapdocument(std::make_unique<TSpectrumFile>());

    // The clipboard tells every window when it changes: Paste follows it.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &Tfilelistform::updateactions);
    // The commands start with states that match the empty document and the clipboard as it is now.
    updateactions();
    DialogResizer = new TDialogResizing(this);
    // When the resizer changes the scaling, it is passed on to the document and the thumbnails.
    DialogResizer->OnAfterScaling = [this](Ticonscaling scaling) { DialogResizerAfterScaling(scaling); };
}

Tfilelistform::~Tfilelistform()
{
    // The document (a member) goes before the model and the visual view
    // (child objects): they let go of it first.
    model_->setdocument(nullptr);
    // Once both hold null, neither reads the document while Qt destroys the children after it.
    VisualBlocksView->setSpectrumFile(nullptr);
}

void Tfilelistform::createpages()
{
    // Page 0: the report with its panel, which holds the load's progress bar.
    auto* reportpage = new QWidget(this);
    reportpage->setObjectName("ReportPage");
    panel_ = new QLabel("Double-click to change current block", reportpage);
    panel_->setObjectName("fileListPanel");
    // The bar and the stop button belong to the report page's bottom row. loadprogress_ drives
    // them for each TLoadRun scope in the commands.
    const Tloadprogresswidgets load = makeloadprogresswidgets(reportpage, "Stop loading the file");
    progressbar_ = load.bar;
    loadstopbutton_ = load.stopbutton;
    loadprogress_ = std::make_unique<TLoadProgress>(this, progressbar_, loadstopbutton_);
    auto* reportlayout = new QVBoxLayout(reportpage);
    reportlayout->setContentsMargins(0, 0, 0, 0);
    reportlayout->setSpacing(0);
    // The layout reparents fileListView_ into the report page and gives it all the spare height.
    reportlayout->addWidget(fileListView_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->addWidget(panel_);
    bottom->addWidget(progressbar_, 1);
    bottom->addWidget(loadstopbutton_);
    reportlayout->addLayout(bottom);

    // Page 1: the thumbnails of the picture records.
    auto* visualpage = new QWidget(this);
    visualpage->setObjectName("VisualPage");
    VisualBlocksView = new TVisualBlocksView(visualpage);
    // The thumbnails start at small scaling until DialogResizerAfterScaling reports the window's
    // own scaling.
    VisualBlocksView->applyscaling(ics_small);
    // Only the block index is used: a click on a thumbnail makes that block current.
    VisualBlocksView->OnSelectVisualBlock = [this](TVisualBlocksView*, int item, int blockindex) {
        VisualBlocksViewSelectVisualBlock(item, blockindex);
    };
    auto* visualpanel = new QLabel("Single-click to change current block", visualpage);
    visualpanel->setObjectName("visualPanel");
    auto* visuallayout = new QVBoxLayout(visualpage);
    visuallayout->setContentsMargins(0, 0, 0, 0);
    visuallayout->setSpacing(0);
    visuallayout->addWidget(VisualBlocksView, 1);
    visuallayout->addWidget(visualpanel);
    visualpanel->setContentsMargins(4, 2, 4, 2);

    // The page order matches the tab order, since TabSetChange passes the tab index on as the page
    // index.
    PageList = new QStackedWidget(this);
    PageList->setObjectName("PageList");
    PageList->addWidget(reportpage);
    PageList->addWidget(visualpage);
    TabSet = new QTabBar(this);
    TabSet->setObjectName("TabSet");
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setExpanding(false);
    // Only the report tab exists until setvisualtabs(true) adds the visual one.
    TabSet->addTab("all blocks list");
    connect(TabSet, &QTabBar::currentChanged, this, &Tfilelistform::TabSetChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(PageList, 1);
    layout->addWidget(TabSet);
}

// ---- The visual page -----------------------------------------------------------------

void Tfilelistform::setvisualblocktypes(const Tblockarray& types)
{
    // The types are kept here as well as in the view, which uses them to choose the blocks it
    // shows as thumbnails.
    visualblocktypes_ = types;
    VisualBlocksView->setblocktypes(types);
}

void Tfilelistform::setvisualtabs(bool shown)
{
    // Calling this again with the same value does not reset the tab the user chose.
    if (shown == visualtabsshown_)
        return;
    // Removing and adding tabs would emit currentChanged and call TabSetChange in the middle of
    // the rebuild. The page is set by hand below instead.
    const QSignalBlocker blocker(TabSet);
    while (TabSet->count() > 0)
        TabSet->removeTab(0);
    TabSet->addTab("all blocks list");
    if (shown)
        TabSet->addTab("visual blocks list");
    // Both tab and page go back to the report list, so a removed visual tab cannot stay shown.
    TabSet->setCurrentIndex(0);
    PageList->setCurrentIndex(0);
    visualtabsshown_ = shown;
}

void Tfilelistform::TabSetChange(int tab)
{
    // A tab index of -1, sent when the last tab goes, or one past the pages is ignored.
    if (tab >= 0 && tab < PageList->count())
        PageList->setCurrentIndex(tab);
}

void Tfilelistform::VisualBlocksViewSelectVisualBlock(int, int blockindex)
{
    // A thumbnail that stands for no block gives a negative index, which is ignored.
    if (blockindex >= 0)
        gotoblock(blockindex);
}

void Tfilelistform::DialogResizerAfterScaling(Ticonscaling scaling)
{
    // The scaling is stored so that the dialogs the commands open use the window's current
    // scaling.
    iconscaling_ = scaling;
    spectrumfile_->seticonscaling(scaling);
    VisualBlocksView->applyscaling(scaling);
}

// Many refresh requests in one pass of the event loop lead to a single idle call. Example: five
// model refreshes queue one call, because idlepending_ is already set after the first.
void Tfilelistform::setneedsrefresh()
{
    needsrefresh_ = true;
    actionsstale_ = true;
    if (idlepending_)
        return;
    idlepending_ = true;
    // The queued call runs after the events in hand. The flag is cleared before
    // ApplicationEvents1Idle, so a refresh asked for during it queues another call.
    QMetaObject::invokeMethod(this, [this] {
        idlepending_ = false;
        ApplicationEvents1Idle();
    }, Qt::QueuedConnection);
}

void Tfilelistform::ApplicationEvents1Idle()
{
    // A queued call whose work was already done finds needsrefresh_ false and does nothing.
    if (!needsrefresh_)
        return;
    needsrefresh_ = false;
    // The thumbnails are rebuilt once per idle pass, not once per change of the document.
    VisualBlocksView->updateitems();
    // The document's change has mostly set the actions already (with a
    // long selection their states take a while: Modify rebuilds it).
    if (actionsstale_)
        updateactions();
    // The idle pass never narrows a column. Only a caller passing true lets columns shrink to
    // their texts.
    fitcolumns(false);
}

void Tfilelistform::fitcolumns(bool shrink)
{
    // Every column but the last takes the width of its texts (the rows the
    // view measures: those in sight and a thousand more at most); the last
    // fills the rest of the window. A column the user widened stays wide
    // while records come and go; a new document fits them anew.
    QHeaderView* header = fileListView_->header();
    // The last column is left out because the header stretches it over the rest of the width.
    for (int c = 0; c + 1 < flc_count; ++c) {
        const int before = header->sectionSize(c);
        fileListView_->resizeColumnToContents(c);
        // Example: a column the user widened to 200 pixels, whose texts need 120, is first set to
        // 120 and then put back to 200.
        if (!shrink && header->sectionSize(c) < before)
            header->resizeSection(c, before);
    }
}

void Tfilelistform::createactions()
{
    toolbar_ = new TFlowToolBar(this);
    toolbar_->setObjectName("FileWindowToolBar");
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action is added to the form with addAction, so eventFilter can find it among actions().
    // Its shortcut works only while focus is inside this window.
    auto make = [this](const char* name, const char* caption, const char* hint, const QKeySequence& key) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(action);
        return action;
    };
    // Copy, Cut and Paste take the standard editing keys. The other commands have none and are
    // reached through the toolbar.
    EditCopyAction = make("EditCopyAction", "&Copy", "copies the current selected datablock to the clipboard",
                          QKeySequence("Ctrl+C"));
    EditCutAction = make("EditCutAction", "Cu&t", "cuts the current selected block to the clipboard",
                         QKeySequence("Ctrl+X"));
    EditPasteAction = make("EditPasteAction", "&Paste", "pastes the content of the clipboard at the end of the list",
                           QKeySequence("Ctrl+V"));
    DeleteAction = make("DeleteAction", "Delete", "deletes the selected datablock", QKeySequence::Delete);
    MoveDownAction = make("MoveDownAction", "Move down", "moves the current selection down", {});
    MoveUpAction = make("MoveUpAction", "Move up", "moves the current selection up", {});
    ExplodeAction = make("ExplodeAction", "Explode block", "explodes the selected meta block", {});
    TransformAction = make("TransformAction", "Transform",
                           "change image type from coloured to transparent and vice versa", {});
    ComposeAction = make("ComposeAction", "Compose...", "creates a new datablock with the datablock composer", {});
    ModifyAction = make("ModifyAction", "Modify...", "modifies the selected datablock", {});
    AddTurboDataAction = make("AddTurboDataAction", "Append turbo datablock...", "appends a turbo data to the datablock", {});
    HeaderChangerAction = make("HeaderChangerAction", "Header changer...", "opens the header changer", {});
    ModifyWithDrovanAction =
        make("ModifyWithDrovanAction", "Modify with Drovan...", "modifies the datablock with Drovan", {});
    ModifyWithFennickAction =
        make("ModifyWithFennickAction", "Modify with Fennick...", "modifies the datablock with Fennick", {});
    ModifyWithTamselAction =
        make("ModifyWithTamselAction", "Modify with Tamsel...", "modifies the datablock with Tamsel", {});
    // Each action calls its own execute handler. The three sibling actions all lead to
    // modifywithapplication.
    connect(ModifyWithDrovanAction, &QAction::triggered, this, &Tfilelistform::ModifyWithDrovanActionExecute);
    connect(ModifyWithFennickAction, &QAction::triggered, this, &Tfilelistform::ModifyWithFennickActionExecute);
    connect(ModifyWithTamselAction, &QAction::triggered, this, &Tfilelistform::ModifyWithTamselActionExecute);
    connect(ComposeAction, &QAction::triggered, this, &Tfilelistform::ComposeActionExecute);
    connect(ModifyAction, &QAction::triggered, this, &Tfilelistform::ModifyActionExecute);
    connect(AddTurboDataAction, &QAction::triggered, this, &Tfilelistform::AddTurboDataActionExecute);
    connect(HeaderChangerAction, &QAction::triggered, this, &Tfilelistform::HeaderChangerActionExecute);
    connect(EditCopyAction, &QAction::triggered, this, &Tfilelistform::EditCopyActionExecute);
    connect(EditCutAction, &QAction::triggered, this, &Tfilelistform::EditCutActionExecute);
    connect(EditPasteAction, &QAction::triggered, this, &Tfilelistform::EditPasteActionExecute);
    connect(DeleteAction, &QAction::triggered, this, &Tfilelistform::DeleteActionExecute);
    connect(MoveDownAction, &QAction::triggered, this, &Tfilelistform::MoveDownActionExecute);
    connect(MoveUpAction, &QAction::triggered, this, &Tfilelistform::MoveUpActionExecute);
    connect(ExplodeAction, &QAction::triggered, this, &Tfilelistform::ExplodeActionExecute);
    connect(TransformAction, &QAction::triggered, this, &Tfilelistform::TransformActionExecute);
    // Groups of commands are separated on the toolbar in this order: clipboard, Transform, Delete,
    // moves, Explode, then the editing dialogs.
    toolbar_->addActions({EditCopyAction, EditCutAction, EditPasteAction});
    toolbar_->addSeparator();
    toolbar_->addAction(TransformAction);
    toolbar_->addSeparator();
    toolbar_->addAction(DeleteAction);
    toolbar_->addSeparator();
    toolbar_->addActions({MoveDownAction, MoveUpAction});
    toolbar_->addSeparator();
    toolbar_->addAction(ExplodeAction);
    toolbar_->addSeparator();
    toolbar_->addActions({ComposeAction, ModifyAction, AddTurboDataAction, ModifyWithDrovanAction,
                          ModifyWithFennickAction, ModifyWithTamselAction, HeaderChangerAction});
}

// This needs the create actions made by createnewblockactions, which the constructor runs first.
void Tfilelistform::setallowedblocktypes(const Tblockarray& types)
{
    allowedblocktypes_ = types;
    // The create commands of the blocks the host edits.
    const auto allowed = [&](std::initializer_list<uint16_t> kinds) {
        for (uint16_t kind : kinds)
            if (isblocktypein(kind, types))
                return true;
        return false;
    };
    const bool program = allowed({programblock}), screen = allowed({screensblock});
    const bool charmap = allowed({colouredcharmap, transparentcharmap});
    CreateProgramHeaderAction->setVisible(program);
    CreateProgramBlockAction->setVisible(program);
    CreateVariablesBlockAction->setVisible(allowed({varsblock}));
    CreateScreensHeaderAction->setVisible(screen);
    CreateScreensBlockAction->setVisible(screen);
    // The Timex screen command shows when either the high-colour or the MLT screen type is
    // allowed.
    CreateTimexScreensBlockAction->setVisible(allowed({timexhicolorscreensblock, mltscreensblock}));
    CreateCharMapHeaderAction->setVisible(charmap);
    CreateColouredCharMapAction->setVisible(allowed({colouredcharmap}));
    CreateTransparentCharMapAction->setVisible(allowed({transparentcharmap}));
    CreateCtileBlockAction->setVisible(allowed({ctileblock}));
    CreateBtileBlockAction->setVisible(allowed({btileblock}));
    model_->refresh();
}

// ---- The current block ---------------------------------------------------------

int Tfilelistform::currentblock() const
{
    // An id of 0 means that no block is current.
    if (currentid_ == 0)
        return -1;
    // This const method updates currentrow_ and currentid_, so it also repairs the cache when a
    // call only reads it.
    if (spectrumfile_->getrecordid(currentrow_) != currentid_) {
        currentrow_ = spectrumfile_->findrecordid(currentid_);
        // A record that is gone is current no more.
        if (currentrow_ < 0)
            currentid_ = 0;
    }
    return currentrow_;
}

// When getrecordid gives 0 for the row, the row is dropped to -1 as well, so the id and the row
// never disagree about whether a block is current.
void Tfilelistform::setcurrentid(int n)
{
    currentid_ = spectrumfile_->getrecordid(n);
    currentrow_ = currentid_ ? n : -1;
}

// The answer is no when the host gave no OnCanEditBlock callback or the row is out of range.
// Otherwise the host decides from the type, data, info and length.
bool Tfilelistform::caneditrecord(int n) const
{
    if (!OnCanEditBlock || !spectrumfile_->blocks().validindex(n))
        return false;
    const int type = spectrumfile_->getblocktype(n);
    Teditorblockinfo info = getblockinfo(n, type);
    return OnCanEditBlock(type, spectrumfile_->getblockdata(n), info, spectrumfile_->getblocklength(n));
}

// The address is 0 for a row out of range, and the kind and char sizes keep their defaults.
Teditorblockinfo Tfilelistform::getblockinfo(int n, int type) const
{
    Teditorblockinfo info;
    info.address = 0;
    const TSpectrumFile& file = *spectrumfile_;
    if (!file.blocks().validindex(n))
        return info;
    info.address = file.getblockaddress(n, true);
    std::string params;
    if (type == tzxpictureblock && file.getparams(n, params)) {
        // A TZX picture's kind comes from the pcf_kind field of its parameters.
        info.picturekind = getpicturekind(getfield(params, pcf_kind, templatevalueseparator));
    } else if (ischarmap(type)) {
        int32_t x, y;
        charmapsize(file, n, x, y);
        // For char maps, picturekind carries the X chars and ychars the Y chars. A missing size
        // becomes 1.
        info.picturekind = x >= 0 ? x : 1;
        info.ychars = y >= 0 ? y : 1;
    }
    return info;
}

// The editor's content goes back into the old current block before another is loaded. If that
// store fails, the move to another block is given up, but clearing the current block (n < 0) still
// goes ahead.
void Tfilelistform::setcurrentblock(int n)
{
    const int current = currentblock();
    // Asking for the block already current does nothing. A negative n goes on even when nothing is
    // current, to clear the state and refresh.
    if (n == current && n >= 0)
        return;
    // Example: current 3, n = 5 and the store fails: the method returns here, block 3 stays
    // current and the list is not refreshed.
    if (!storeeditorcontent(current) && n >= 0)
        return;
    if (n < 0) {
        currentid_ = 0;
        currentrow_ = -1;
    } else if (loadblockintoeditor(n)) {
        setcurrentid(n);
        if (OnCurrentBlockChanged) {
            const int type = spectrumfile_->getblocktype(n);
            Teditorblockinfo info = getblockinfo(n, type);
            // The host is told the new row together with its type, info, length and data, all read
            // after the load succeeded.
            OnCurrentBlockChanged(n, type, info, spectrumfile_->getblocklength(n), spectrumfile_->getblockdata(n));
        }
    }
    model_->refresh();
}

// The editor receives the record's bytes, followed for a screen by the palette record after it.
// Example: a screen whose next record is a palette gives the editor its data length plus
// palettesize bytes.
bool Tfilelistform::loadblockintoeditor(int n)
{
    TSpectrumFile& file = *spectrumfile_;
    // Without both host callbacks no block can be loaded, and the method reports failure.
    if (!file.blocks().validindex(n) || !OnCanEditBlock || !OnSetEditorContent)
        return false;
    const int type = file.getblocktype(n);
    const std::string* data = file.getblockdata(n);
    const int32_t length = file.getblocklength(n);
    Teditorblockinfo info = getblockinfo(n, type);
    if (!OnCanEditBlock(type, data, info, length))
        return false;
    TMemoryStream stream;
    // A record with no data, or with zero or negative length, still reaches the editor, as an
    // empty stream.
    if (data && length > 0)
        stream.write(data->data(), size_t(length));
    std::array<uint8_t, palettesize> palette;
    // The palette is looked for in the record that follows (n + 1), not in the screen itself.
    if (isscreentype(type) && file.getulapluspalette(n + 1, palette))
        stream.write(palette.data(), palette.size());
    // The stream is rewound so the editor reads from the first byte.
    stream.seek(0);
    return OnSetEditorContent(type, stream, info);
}

// The editor's content is written into record n, and the record's type, char size and palette
// record are fitted to it. It returns whether anything was stored.
bool Tfilelistform::storeeditorcontent(int n)
{
    TSpectrumFile& file = *spectrumfile_;
    // For an invalid n this counts as success only when no block is current. That way
    // setcurrentblock can move from nothing to a first block.
    if (!file.blocks().validindex(n))
        return currentblock() < 0;
    const int32_t oldlength = file.getblocklength(n);
    const int type = file.getblocktype(n);
    Teditorblockinfo info = getblockinfo(n, type);
    // Without OnGetFileType the file type is ft_none, so the MLT test below never passes.
    const int filetype = OnGetFileType ? OnGetFileType() : int(ft_none);
    bool stored = false;
    // The host must both accept the block for use and accept its present data. Otherwise stored
    // stays false.
    if (OnCanUseBlock && OnCanUseBlock(type, info) && OnCanEditBlock &&
        OnCanEditBlock(type, file.getblockdata(n), info, oldlength)) {
        // The layout the record had, to see whether the new content changes it.
        std::array<uint8_t, palettesize> palette;
        // This is read before any change, because the palette record may be replaced, inserted or
        // deleted below.
        const bool paletteafter = file.getulapluspalette(n + 1, palette);
        int oldkind = sk_none;
        // The old layout is measured on the data plus the following palette record. Example: a
        // screen with a palette record after it is measured at oldlength + 64 bytes.
        if (isscreentype(type))
            getscreenformat(int64_t(oldlength) + (paletteafter ? palettesize : 0), type == mltscreensblock, oldkind);
        else if (type == pixelsscreenblock)
            getscreenformat(oldlength, false, oldkind);
        int32_t xchars = -1, ychars = -1;
        if (ischarmap(type))
            charmapsize(file, n, xchars, ychars);

        TMemoryStream stream;
        if (OnGetEditorContent && OnGetEditorContent(type, stream, info)) {
            int64_t size = int64_t(stream.size());
            // Only a stream of 12288 or 12352 bytes, in a file the host types as ft_mlt, is
            // measured as MLT.
            const bool mlt = (size == 12288 || size == 12352) && filetype == ft_mlt;
            int newkind = sk_none;
            bool splitpalette = false;
            // All changes sit inside one update. While it lasts, syncselectionfromview ignores the
            // view, whose rows are not the document's yet.
            file.beginupdate();
            // Only a record that was a screen before is checked for a new layout. A size that
            // getscreenformat does not accept leaves the type alone.
            if (oldkind != sk_none && getscreenformat(size, mlt, newkind)) {
                const int newtype = retypedscreen(type, newkind);
                if (newtype != type) {
                    file.setblocktype(n, newtype);
                    // The record's name is reset because the type it came from has changed.
                    file.resetblockname(n);
                }
                // With a palette kind, the last palettesize bytes are split off. Example: a
                // content size of S stores S - 64 bytes as data and 64 as the palette.
                if (haspalette(newkind)) {
                    splitpalette = true;
                    size -= palettesize;
                }
            } else if (xchars >= 0 && ychars >= 0 && OnGetCharMapSize) {
                int32_t x = xchars, y = ychars;
                OnGetCharMapSize(x, y);
                if (x != xchars || y != ychars)
                    file.setcharmapsize(n, x, y);
            }
            const std::string& bytes = stream.bytes();
            // A stream larger than INT32_MAX is cut to that length.
            const int32_t length = int32_t(std::min<int64_t>(size, INT32_MAX));
            // A zero length stores no data at all (nullopt) rather than an empty string.
            file.setblockdata(n, length, length > 0 ? Tblockdata(bytes.substr(0, size_t(length))) : std::nullopt);
            // Only a palette record of its own is replaced or removed: a screen
            // that held its palette bytes in its own data has none after it,
            // and the record there is another block.
            if (splitpalette) {
                // The palette bytes are the ones right after the stored data, at offset size.
                std::string newpalette = bytes.substr(size_t(size), palettesize);
                if (paletteafter)
                    file.setblockdata(n + 1, palettesize, std::move(newpalette));
                else
                    file.insertblock(n + 1, ulapluspalette, std::move(newpalette), palettesize, -1);
            } else if (paletteafter && haspalette(oldkind)) {
                file.deleteblock(n + 1);
            }
            // Header lengths are updated inside the same update, with the old length passed along
            // with the index.
            file.updateheaderlengths(n, oldlength);
            file.endupdate();
            stored = true;
        }
    }
    // The mismatch message appears only while a block is current and getblockinfo flagged no
    // error. A refused store with nothing current stays silent.
    if (!stored && currentblock() >= 0 && !info.error)
        showmismatch();
    return stored;
}

void Tfilelistform::showmismatch()
{
    const TSpectrumFile& file = *spectrumfile_;
    const int current = currentblock();
    // The text names the block by its number and name, using \r for line breaks.
    std::string text = "The current editor content or size does not match to the data block \r\"[" +
                       file.getblocknumbertext(current) + "] " + file.getblockname(current) + "\"";
    const int32_t length = file.getblocklength(current);
    // A negative length is left out of the message.
    if (length >= 0)
        text += " (data size=" + inttotext(length) + ")";
    text += ".\rData block or file could not be saved!";
    showmessage(text, mk_error);
}

// The list item is selected first, then the block is made current. The commands are updated at
// once, and the list is refreshed on the idle pass.
void Tfilelistform::gotoblock(int n)
{
    spectrumfile_->selectlistitem(n);
    setcurrentblock(n);
    updateactions();
    setneedsrefresh();
}

// ---- Selection -----------------------------------------------------------------

void Tfilelistform::syncselectiontoview()
{
    if (syncing_)
        return;
    syncing_ = true;
    const TBlockSelection& selection = spectrumfile_->selection();
    QItemSelection rows;
    const int count = model_->rowCount();
    for (int i = 0; i < count; ++i) {
        if (!selection.isselected(i))
            continue;
        int j = i;
        while (j + 1 < count && selection.isselected(j + 1))
            ++j;
        rows.select(model_->index(i, 0), model_->index(j, flc_count - 1));
        i = j;
    }
    QItemSelectionModel* view = fileListView_->selectionModel();
    // ClearAndSelect drops any view selection the document does not hold.
    view->select(rows, QItemSelectionModel::ClearAndSelect);
    const int focus = selection.focus();
    // The view's current index moves only when it differs from the focus. NoUpdate keeps the
    // selection just set.
    if (focus >= 0 && focus < count && fileListView_->currentIndex().row() != focus) {
        view->setCurrentIndex(model_->index(focus, 0), QItemSelectionModel::NoUpdate);
        fileListView_->scrollTo(model_->index(focus, 0));
    }
    syncing_ = false;
}

void Tfilelistform::syncselectionfromview()
{
    // While the document changes its records the view's rows are not yet its.
    if (syncing_ || spectrumfile_->updatecount() > 0)
        return;
    syncing_ = true;
    TBlockSelection& selection = spectrumfile_->selection();
    // The document's selection is rebuilt from scratch out of the view's selected rows.
    selection.clear();
    for (const QModelIndex& index : fileListView_->selectionModel()->selectedRows())
        selection.setselected(index.row(), true);
    const QModelIndex focus = fileListView_->currentIndex();
    selection.setfocus(focus.isValid() ? focus.row() : -1);
    syncing_ = false;
    updateactions();
}

// Gaps are allowed: first and last are just the outermost selected rows. Example: rows 2 and 7
// selected give first 2 and last 7. With nothing selected, both are -1 and the result is false.
bool Tfilelistform::getselectionrange(int& first, int& last) const
{
    const TBlockSelection& selection = spectrumfile_->selection();
    first = last = -1;
    for (int i = 0; i < spectrumfile_->getblockcount(); ++i)
        if (selection.isselected(i)) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first >= 0;
}

// True when the current block lies between the first and last selected rows, even if its own row
// is not selected. Example: rows 2 and 7 selected and current 5 gives true.
bool Tfilelistform::currentblockselected() const
{
    int first, last;
    const int current = currentblock();
    return current >= 0 && getselectionrange(first, last) && current >= first && current <= last;
}

// Same test as above, against the range editdatablockrange gives for the document.
bool Tfilelistform::editrangeholdscurrent() const
{
    int first, last;
    const int current = currentblock();
    return current >= 0 && editdatablockrange(*spectrumfile_, first, last) && current >= first && current <= last;
}

// This clears actionsstale_, so a pending idle pass does not run it again.
void Tfilelistform::updateactions()
{
    actionsstale_ = false;
    const TSpectrumFile& file = *spectrumfile_;
    const Tactionstates states = file.getactionstates(2, nullptr);
    int first, last;
    const bool selected = getselectionrange(first, last);
    const bool current = currentblockselected();
    MoveUpAction->setEnabled(states.moveup);
    MoveDownAction->setEnabled(states.movedown);
    EditCopyAction->setEnabled(selected);
    // Cut and Delete are greyed while the current block lies in the selected range, matching the
    // refusal in DeleteActionExecute.
    EditCutAction->setEnabled(selected && !current);
    DeleteAction->setEnabled(selected && !current);
    EditPasteAction->setEnabled(clipboardhasblocks());
    ExplodeAction->setEnabled(states.explode && !current);
    // Only the first selected block's type counts. With nothing selected, first is -1, but
    // selected is false, so getblocktype is never called.
    TransformAction->setEnabled(selected && ischarmap(file.getblocktype(first)) && !current);
    // Greyed, Modify says why where it is shown: a block the composer cannot
    // give back as it is names the row it refuses.
    std::string why;
    // held covers the current block lying in the selection range or in the edit range.
    const bool held = selected && (current || editrangeholdscurrent());
    const bool modifiable = selected && !held && caneditdatablock(*spectrumfile_, &why);
    ModifyAction->setEnabled(modifiable);
    if (held)
        why = "The editor shows this block: it is changed there, or here once another block is in the editor.";
    // The reason is added to the hint only when Modify is greyed and a reason exists.
    const QString modifyhint =
        "modifies the selected datablock" + (modifiable || why.empty() ? QString() : "\n" + messagetoqstring(why));
    ModifyAction->setToolTip(modifyhint);
    ModifyAction->setStatusTip(modifyhint);
    // A turbo block can be appended only to a single selected block.
    AddTurboDataAction->setEnabled(selected && first == last);
    // The header changer needs both host callbacks its command calls.
    HeaderChangerAction->setEnabled(selected && OnGetFileType && OnQuerySaveChanges);
    // A sibling edits one complete block of its kind; the host's own kind
    // is edited here.
    ModifyWithDrovanAction->setVisible(states.modifywithtexteditor && hostapplication != drovanapplication);
    ModifyWithFennickAction->setVisible(states.modifywithpaint && hostapplication != fennickapplication);
    ModifyWithTamselAction->setVisible(states.modifywithassembler && hostapplication != tamselapplication);
}

// ---- Commands --------------------------------------------------------------------

void Tfilelistform::notify()
{
    if (OnFileModified)
        OnFileModified(true);
}

// Nothing happens with nothing selected. Once widened, a selection holding the current block is
// refused with a message.
void Tfilelistform::DeleteActionExecute()
{
    int first, last;
    if (!getselectionrange(first, last))
        return;
    TSpectrumFile& file = *spectrumfile_;
    // The selection as it will be deleted, widened to data-and-addition pairs.
    file.checkselection(true, false);
    if (currentblockselected()) {
        showmessage(filelistmessage(flm_editedblock), mk_error);
        return;
    }
    file.beginupdate();
    file.deleteselection(true, true);
    file.endupdate();
    file.setmodified(true);
    notify();
}

// The result of the move call tells how many records were passed. Zero means nothing moved.
void Tfilelistform::moveselection(bool down)
{
    // The current block moves with its record (or stays with it when the
    // moved records pass it): it is held by the record, not by the row.
    // The moved records are cut and inserted again under their old
    // identities; the current block, asked for in between, must not be
    // taken for gone.
    TSpectrumFile& file = *spectrumfile_;
    const uint64_t current = currentid_;
    int oldfirst, newindex, moved;
    // The files each record belongs to are noted before the move, so sayotherfiles can report the
    // records that now fall in another file.
    const Trecordfiles files(file);
    file.beginupdate();
    const int passed = down ? file.moveselectiondown(oldfirst, newindex, moved)
                            : file.moveselectionup(oldfirst, newindex, moved);
    // The row is looked up again after the move, so the current block follows its record.
    if (current != 0 && file.findrecordid(current) >= 0) {
        currentid_ = current;
        currentrow_ = file.findrecordid(current);
    }
    file.endupdate();
    // When nothing moved, endupdate has still run, but the document is not marked modified and no
    // message appears.
    if (passed == 0)
        return;
    file.setmodified(true);
    notify();
    sayotherfiles(files);
}

// Shows one information message naming the records whose file changed since files was taken.
// Nothing appears when none changed.
void Tfilelistform::sayotherfiles(const Trecordfiles& files)
{
    const TSpectrumFile& file = *spectrumfile_;
    const std::vector<int> changed = files.changed(file);
    if (changed.empty())
        return;
    auto named = [&](int index) {
        std::string text = file.getblocklabel(index);
        const std::string info = trim(file.getblockinfo(index));
        return info.empty() ? text : text + " " + info;
    };
    // At most ten records are named. morerecordsline adds a line for the rest.
    constexpr size_t shown = 10;
    std::string lines;
    for (size_t k = 0; k < changed.size() && k < shown; ++k) {
        // A negative start means the record lies before the first file's start.
        const int start = filestartrecord(file, changed[k]);
        lines += (k > 0 ? "\r\n" : "") + named(changed[k]) + ": " +
                 (start < 0 ? "of no file (it stands before the first file's start)"
                            : "of the file that begins at " + named(start));
    }
    lines += morerecordsline(changed.size(), shown);
    showmessage(filltext(filelistmessage(flm_otherfile), {lines}), mk_information);
}

// Nothing happens with nothing selected. The clipboard gets the selection, with the disk image it
// belongs to, as a separate document.
void Tfilelistform::EditCopyActionExecute()
{
    int first, last;
    if (!getselectionrange(first, last))
        return;
    // The clipboard gets the edited block as the editor holds it; when the
    // editor cannot give its bytes back, nothing is copied.
    if (currentblockselected() && !storecurrentblock())
        return;
    TSpectrumFile records;
    // The selection is copied into the stand-alone records document, which then goes to the
    // clipboard.
    spectrumfile_->copyselection(records, true, true);
    copydiskimagewith(*spectrumfile_, records);
    copyblockstoclipboard(records);
}

// Cut is Copy followed by Delete. Both return early with nothing selected, and Delete refuses a
// range holding the current block.
void Tfilelistform::EditCutActionExecute()
{
    EditCopyActionExecute();
    DeleteActionExecute();
}

// The clipboard is read under its own load run. A limit refusal is shown once that run's scope has
// closed.
Tclipboardblockresult Tfilelistform::readpastedrecords(const QMimeData* data, TSpectrumFile& records)
{
    Tclipboardblockresult result;
    {
        TLoadRun run(*loadprogress_);
        result = readblockmimedata(data, *spectrumfile_, records, loadprogress_.get());
    }
    // showlimitrefusal stays silent when the stop came from the user rather than the record limit.
    if (result == cb_stopped)
        showlimitrefusal(flm_insertlimit);
    return result;
}

// The run covers only the insert. Files are noted beforehand so that moved file memberships can be
// reported after it.
bool Tfilelistform::insertpastedrecords(const TSpectrumFile& records, int index)
{
    const Trecordfiles files(*spectrumfile_);
    bool inserted;
    {
        TLoadRun run(*loadprogress_);
        inserted = putinpastedrecords(records, index);
    }
    if (inserted)
        sayotherfiles(files);
    return inserted;
}

// The caller must hold a TLoadRun on loadprogress_, whose final stretch this opens.
bool Tfilelistform::putinpastedrecords(const TSpectrumFile& records, int index)
{
    // The insert is the run's last stretch that can be broken off: once the
    // records are in, the stop goes, and the list is redrawn once and the
    // window's commands and the host told under the bar alone.
    TSpectrumFile& file = *spectrumfile_;
    loadprogress_->finalstretch();
    file.beginupdate();
    // An empty records document counts as inserted without calling insertblocks, so the host is
    // still told.
    const bool inserted =
        records.getblockcount() == 0 || file.insertblocks(records, index, true, true, true, loadprogress_.get());
    file.endupdate();
    if (inserted)
        pasted();
    return inserted;
}

void Tfilelistform::pasted()
{
    spectrumfile_->setmodified(true);
    notify();
}

// evenunread is true for Paste and false for drops. Example: Paste of an unreadable clipboard
// inserts the empty records, marks the file modified and notifies the host, yet returns false
// because the result is not cb_ok.
bool Tfilelistform::insertclipboardrecords(const QMimeData* data, int index, bool evenunread)
{
    // One run from the first byte read to the list redrawn and the host
    // told: the display, once shown, stays up through the insert, and a
    // break during the insert leaves the document as it was.
    TSpectrumFile records;
    Tclipboardblockresult result;
    bool inserted = false;
    const Trecordfiles files(*spectrumfile_);
    {
        TLoadRun run(*loadprogress_);
        result = readblockmimedata(data, *spectrumfile_, records, loadprogress_.get());
        // A paste of a clipboard that cannot be read still tells the host.
        if (result == cb_ok || (result != cb_stopped && evenunread))
            inserted = putinpastedrecords(records, index);
    }
    if (result == cb_stopped)
        showlimitrefusal(flm_insertlimit);
    // The disk image the records came with goes with them, unless the file
    // holds an image of its own: its own disk keeps what it means.
    if (inserted && result == cb_ok && takepasteddiskimage(*spectrumfile_, records) == pim_kept)
        showmessage(filelistmessage(flm_diskimagekept), mk_warning);
    if (inserted)
        sayotherfiles(files);
    // The return value means records were both read and inserted.
    return inserted && result == cb_ok;
}

// The message gives the load record limit of the document.
void Tfilelistform::showlimitrefusal(Tfilelistmessage message)
{
    // A stop the user asked for needs no word.
    if (spectrumfile_->loadstop() == TSpectrumFile::ls_records)
        showmessage(filltext(filelistmessage(message), {inttotext(spectrumfile_->loadrecordlimit())}), mk_error);
}

// The records go in at the first selected row. first is -1 when nothing is selected, and that
// index is passed on as it is.
void Tfilelistform::EditPasteActionExecute()
{
    int first, last;
    getselectionrange(first, last);
    insertclipboardrecords(QApplication::clipboard()->mimeData(), first, true);
}

// A drop that cannot be read inserts nothing and does not tell the host.
bool Tfilelistform::dropblocks(const QMimeData* data, int row)
{
    return insertclipboardrecords(data, row, false);
}

// The document's selection is replaced by the dragged rows, without going through the view. The
// copy then follows the same steps as EditCopyActionExecute, except for the editor store.
QMimeData* Tfilelistform::dragrows(const std::vector<int>& rows)
{
    // The dragged rows are the selection: the window copies them as Copy does.
    TBlockSelection& selection = spectrumfile_->selection();
    selection.clear();
    for (int row : rows)
        selection.setselected(row, true);
    TSpectrumFile records;
    spectrumfile_->copyselection(records, true, true);
    copydiskimagewith(*spectrumfile_, records);
    return makeblockmimedata(records);
}

// Only the first selected block is exploded. The command does nothing while the current block lies
// in the selected range.
void Tfilelistform::ExplodeActionExecute()
{
    int first, last;
    if (!getselectionrange(first, last) || currentblockselected())
        return;
    // A meta block's records are read as a load reads them, under its
    // display and stop, and go in as pasted records do: their insert is the
    // run's last stretch that can be broken off, and the list is redrawn
    // once and the host told under the bar alone.
    int count;
    bool exploded;
    {
        TLoadRun run(*loadprogress_);
        TSpectrumFile& file = *spectrumfile_;
        file.beginupdate();
        // explodeblock calls the lambda when the insert begins, which opens the final stretch.
        exploded = file.explodeblock(first, count, loadprogress_.get(), [this] { loadprogress_->finalstretch(); });
        file.endupdate();
        // The host is told inside the run, so the bar stays up until then.
        if (exploded)
            notify();
    }
    // A failed explode gets the limit message only when the record limit stopped it.
    if (!exploded)
        showlimitrefusal(flm_explodelimit);
}

// The first selected char map switches between coloured and transparent. The host is told only
// when the record's contents really changed.
void Tfilelistform::TransformActionExecute()
{
    int first, last;
    if (!getselectionrange(first, last) || currentblockselected())
        return;
    const std::string before = spectrumfile_->getblockrecord(first);
    spectrumfile_->togglecharmap(first);
    if (spectrumfile_->getblockrecord(first) != before)
        notify();
}

// Stores the editor content first when the selection reaches the current block, then runs the
// command. If that removed the current record, the nearest row becomes current. Example: current
// at row 9 and 6 records left: row 5.
bool Tfilelistform::replacingcommand(const std::function<bool()>& command)
{
    const int current = currentblock();
    const bool holdscurrent = currentblockselected();
    // The command is not run when the editor's content cannot be stored.
    if (holdscurrent && !storecurrentblock())
        return false;
    const bool changed = command();
    if (holdscurrent && currentblock() < 0 && spectrumfile_->getblockcount() > 0)
        setcurrentblock(std::min(current, spectrumfile_->getblockcount() - 1));
    return changed;
}

void Tfilelistform::ComposeActionExecute()
{
    TSpectrumFile& file = *spectrumfile_;
    int index, count;
    file.beginupdate();
    // The composer runs inside one document update, so the list redraws once when it closes.
    composedatablock(this, iconscaling_, file, 1, getallblocktypes(), index, count, false,
                     "Add/insert a new datablock...");
    file.endupdate();
    file.setmodified(true);
    notify();
}

// This repeats the greying test for a trigger that arrives anyway.
void Tfilelistform::ModifyActionExecute()
{
    // The block the host edits is rebuilt only once it is no longer current
    // (the command is disabled then).
    if (currentblockselected() || editrangeholdscurrent())
        return;
    // The host is told only when editdatablock reports a change.
    if (editdatablock(this, iconscaling_, *spectrumfile_))
        notify();
}

void Tfilelistform::AddTurboDataActionExecute()
{
    // The host is told only when the turbo dialog reports a change.
    if (replacingcommand([this] { return appendturbodatablock(this, iconscaling_, *spectrumfile_); }))
        notify();
}

void Tfilelistform::HeaderChangerActionExecute()
{
    // This repeats the test that greys the command, since both callbacks are called below.
    if (!OnGetFileType || !OnQuerySaveChanges)
        return;
    // The file type is read before the host's save query and handed to the header changer.
    const int filetype = OnGetFileType();
    // The header changer opens only after the host's save query agrees.
    if (!OnQuerySaveChanges())
        return;
    if (replacingcommand([&] { return changeheaders(this, iconscaling_, *spectrumfile_, filetype); })) {
        spectrumfile_->setmodified(true);
        notify();
    }
}

void Tfilelistform::ModifyWithDrovanActionExecute()
{
    // The three sibling commands differ only in the application they pass.
    modifywithapplication(drovanapplication);
}

void Tfilelistform::ModifyWithFennickActionExecute()
{
    modifywithapplication(fennickapplication);
}

void Tfilelistform::ModifyWithTamselActionExecute()
{
    modifywithapplication(tamselapplication);
}

// Hands the first selected record to a sibling program, found through findfamilyprogram. When the
// current record came back changed, it is reloaded into the editor.
void Tfilelistform::modifywithapplication(int application)
{
    int first, last;
    if (!getselectionrange(first, last))
        return;
    std::string path;
    // findfamilyprogram may fill path even when it fails, and the message then gives the path and
    // why it cannot run.
    if (!findfamilyprogram(application, path)) {
        std::string text = "This function needs " + getapplicationname(application) +
                           " version 2.0 or higher on your system.";
        // A path the settings give that is no program is named, with why.
        if (!path.empty())
            text += "\r\nThe path given for it, \"" + filenametext(path) + "\": " + unrunnablereason(path);
        showmessage(text, mk_information);
        return;
    }
    // The current block's editor content goes into its record first; when
    // the sibling edits that record, what it returns is handed to the editor.
    TSpectrumFile& file = *spectrumfile_;
    // The record is held by id, because the sibling may move records while it edits.
    const uint64_t id = file.getrecordid(first);
    const bool current = currentblock() == first;
    if (current && !storecurrentblock())
        return;
    bool changed = false;
    if (OnEditWithSibling)
        OnEditWithSibling(path, application, first, file, iconscaling_, [this, &changed] {
            changed = true;
            externalblockchanged();
        });
    const int row = file.findrecordid(id);
    // A reload is needed only when the sibling changed something, the record was current and it
    // still exists.
    if (!changed || !current || row < 0)
        return;
    // Clearing first makes setcurrentblock see no current block. Its store then succeeds with
    // nothing to write, so the sibling's result is not overwritten by the old editor content.
    currentid_ = 0;
    currentrow_ = -1;
    // A record the editor can no longer take falls back to findeditableblock(false).
    setcurrentblock(caneditrecord(row) ? row : findeditableblock(false));
}

// A change from a sibling program reaches the host like any other change.
void Tfilelistform::externalblockchanged()
{
    notify();
}

// ---- Window events ------------------------------------------------------------------

void Tfilelistform::closeEvent(QCloseEvent* event)
{
    // The window hides by default. The host may change the action, and ca_none keeps the window
    // open.
    Tcloseaction action = ca_hide;
    if (OnFileWindowClose)
        OnFileWindowClose(this, action);
    if (action == ca_none)
        event->ignore();
    else
        event->accept();
}

// Catches two cases in the list: command keys that Qt did not treat as shortcuts, and drags that
// start in the same list. Everything else goes to the base filter.
bool Tfilelistform::eventFilter(QObject* watched, QEvent* event)
{
    // A key of the window's commands that reached the list although Qt did
    // not take it for a shortcut (it did not take this window for the
    // active one) runs the command all the same.
    if (watched == fileListView_ && event->type() == QEvent::KeyPress) {
        // keyCombination holds the key together with its modifiers, so Ctrl+C matches the Copy
        // shortcut.
        const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* action : actions())
            if (action->isEnabled() && action->shortcuts().contains(keys)) {
                action->trigger();
                return true;
            }
    }
    // Records dragged within one list would be copied onto themselves:
    // moving them is what Move up and Move down are for.
    if (watched == fileListView_->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDropEvent*>(event);
        // Ignoring the enter and move events shows no drop indicator and lets no drop happen.
        if (drag->source() == fileListView_) {
            drag->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
