// The data-block composer's window (see composerform.h).
#include "blockwindows/composer/composerform.h"

#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "common/messages.h"
#include "controls/databasegrid.h"
#include "controls/dialogresizing.h"
#include "controls/flowtoolbar.h"
#include "controls/modalrun.h"
#include "controls/numberspinbox.h"
#include "controls/rgbapixmap.h"
#include "controls/viewfit.h"
#include "model/spectrumblockimages.h"
#include "model/spectrumfile.h"
#include "uibase/apphelpers.h"
#include "uibase/windowsettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int parametercolumnwidth = 134;
constexpr int valuecolumnwidth = 192;

} // namespace

// Creates one toolbar action owned by owner, so Qt deletes it with the window. The hint is
// dereferenced, so it must point at a string; an empty hint leaves the action without a tooltip.
QAction* Tdatablockcomposerform::makeaction(QWidget* owner, const char* name, const char* caption, const char* hint)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    if (*hint)
        action->setToolTip(hint);
    return action;
}

// The byte editor as the composer's memory.
class Tdatablockcomposerform::Tbyteeditormemory final : public Tcomposermemory {
public:
    explicit Tbyteeditormemory(TByteEditor* editor) : editor_(editor) {}
    // The composer reads the byte editor's own block and writes into it directly, so every byte it
    // writes shows in the memory panel at once.
    const std::string& bytes() const override { return editor_->DataBlock(); }
    void setbytes(const std::string& bytes) override { editor_->setDataBlock(bytes); }
    // A negative size is treated as zero before it reaches the editor.
    void setsize(int64_t size) override { editor_->setDataSize(int(size < 0 ? 0 : size)); }

private:
    TByteEditor* editor_;
};

// The constructor builds the window from top to bottom: tabs, a splitter with the type list and
// value grid on the left and the memory panel on the right, the load-progress row and the toolbar.
// It then ties the composer to the grid's model and to the byte editor, connects the handlers and
// sizes the window.
Tdatablockcomposerform::Tdatablockcomposerform(QWidget* parent) : QDialog(parent)
{
    setObjectName("datablockcomposerform");
    setWindowTitle("Datablock composer");
    auto* layout = new QVBoxLayout(this);

    PageControl1 = new QTabBar(this);
    PageControl1->setObjectName("PageControl1");
    // Tabs are added in composertabs order, so tab n is entry n; execute relies on this when it
    // reads bit n of a type's tabset as tab n.
    for (const Tcomposertab& tab : composertabs)
        PageControl1->addTab(QString::fromUtf8(tab.caption.data(), int(tab.caption.size())));
    layout->addWidget(PageControl1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("byteeditorSplitter");
    auto* left = new QWidget(splitter_);
    auto* leftlayout = new QVBoxLayout(left);
    leftlayout->setContentsMargins(0, 0, 0, 0);
    blocktype_ComboBox = new QComboBox(left);
    blocktype_ComboBox->setObjectName("blocktype_ComboBox");
    leftlayout->addWidget(blocktype_ComboBox);
    valuelist = new TDatabaseGrid(left);
    valuelist->setObjectName("valuelist");
    leftlayout->addWidget(valuelist, 1);
    splitter_->addWidget(left);

    byteeditor_panel = new QWidget(splitter_);
    byteeditor_panel->setObjectName("byteeditor_panel");
    auto* panellayout = new QVBoxLayout(byteeditor_panel);
    panellayout->setContentsMargins(0, 0, 0, 0);
    panellayout->addWidget(new QLabel("Memory editor:", byteeditor_panel));
    ByteEditor = new TByteEditor(byteeditor_panel);
    ByteEditor->setObjectName("ByteEditor");
    ByteEditor->setDisplayMode(bd_decimal);
    panellayout->addWidget(ByteEditor, 1);
    auto* status = new QStatusBar(byteeditor_panel);
    ByteEditor->setStatusBar(status);
    panellayout->addWidget(status);
    splitter_->addWidget(byteeditor_panel);
    layout->addWidget(splitter_, 1);

    // The bar and stop button of a file read that takes long (a snapshot,
    // a palette tape, the Beta BASIC interpreter, a CSW recording), shown
    // while it runs.
    const Tloadprogresswidgets load = makeloadprogresswidgets(this, "Stop reading the file");
    LoadProgressBar = load.bar;
    LoadStopButton = load.stopbutton;
    auto* loadrow = new QHBoxLayout;
    loadrow->setContentsMargins(0, 0, 0, 0);
    loadrow->addWidget(LoadProgressBar, 1);
    loadrow->addWidget(LoadStopButton);
    layout->addLayout(loadrow);

    toolbar_ = new QToolBar(this);
    ShowByteEditorAction = makeaction(this, "ShowByteEditorAction", "Memory editor", "");
    ShowByteEditorAction->setCheckable(true);
    OKAction = makeaction(this, "OKAction", "OK", "");
    InsertAction = makeaction(this, "InsertAction", "Insert", "inserts the composed datablock before the selected datablock(s)");
    AddAction = makeaction(this, "AddAction", "Add", "adds the composed datablock at the end of the existing datablocks");
    ConnectAction = makeaction(this, "ConnectAction", "Connect", "connects the composed datablock to the selected datablock");
    AddFirstAction = makeaction(this, "AddFirstAction", "Add first",
                                "adds the composed datablock at the beginning of the existing datablocks");
    CancelAction = makeaction(this, "CancelAction", "Cancel", "");
    HelpAction = makeaction(this, "HelpAction", "Help", "");
    for (QAction* action : {ShowByteEditorAction, OKAction, InsertAction, AddAction, ConnectAction, AddFirstAction,
                            CancelAction, HelpAction})
        toolbar_->addAction(action);
    layout->addWidget(toolbar_);

    // The memory adapter is made first because the composer is handed its raw pointer.
    memory_ = std::make_unique<Tbyteeditormemory>(ByteEditor);
    composer_ = std::make_unique<Tdatablockcomposer>(valuelist->gridmodel(), memory_.get());
    composer_->loadprogress.attach(this, LoadProgressBar, LoadStopButton);
    valuelist->setdeniedcolumns(Tdatablockcomposer::parametercolumn);
    // These are only starting widths; fitwidth may later widen the labels column to its longest
    // label.
    valuelist->setColumnWidth(0, parametercolumnwidth);
    valuelist->setColumnWidth(1, valuecolumnwidth);
    composer_->textheight = fontMetrics().height();
    // The composer numbers rows from 1 and the grid from 0, so composer row 3 is grid row 2.
    composer_->OnRowHeightChanged = [this](int row, int height) { valuelist->setRowHeight(row - 1, height); };

    connect(ShowByteEditorAction, &QAction::toggled, this,
            [this](bool on) { on ? showbyteeditor() : hidebyteeditor(); });
    connect(OKAction, &QAction::triggered, this, &Tdatablockcomposerform::OKActionExecute);
    connect(InsertAction, &QAction::triggered, this, &Tdatablockcomposerform::InsertActionExecute);
    connect(AddAction, &QAction::triggered, this, &Tdatablockcomposerform::AddActionExecute);
    connect(ConnectAction, &QAction::triggered, this, &Tdatablockcomposerform::ConnectActionExecute);
    connect(AddFirstAction, &QAction::triggered, this, &Tdatablockcomposerform::AddFirstActionExecute);
    connect(CancelAction, &QAction::triggered, this, &Tdatablockcomposerform::CancelActionExecute);
    connect(HelpAction, &QAction::triggered, this, &Tdatablockcomposerform::HelpActionExecute);
    connect(PageControl1, &QTabBar::currentChanged, this, &Tdatablockcomposerform::PageControl1Change);
    connect(blocktype_ComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Tdatablockcomposerform::blocktype_ComboBoxChange);
    // Only edits that touch column 1 (the values) are passed on, converted to the composer's
    // 1-based rows. A change covering grid rows 2 to 3 in column 1 calls cellchanged(3) and
    // cellchanged(4).
    connect(valuelist->gridmodel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    if (from.column() <= 1 && to.column() >= 1)
                        cellchanged(row + 1);
            });

    setupmemorypanel();
    setupcellevents();
    // The design size comes first; fitwidth only ever enlarges the window, so this size is the
    // starting minimum.
    resize(designwidth, designheight);
    fitwidth();
    DialogResizer = new TDialogResizing(this);
}

Tdatablockcomposerform::~Tdatablockcomposerform() = default;

// Returns true only for Yes. No, Cancel and the default answer (No) all count as declining the
// truncation. With a maximum of 65535 and a new size of 70000, both numbers appear in the
// question.
bool Tdatablockcomposerform::askadjustblocksize(int64_t maximum, int64_t newsize)
{
    const std::string text = "The new block size " + std::to_string(newsize) + " exceeds the maximum\nvalue of " +
                             std::to_string(maximum) + " bytes. Do you want to truncate the new data block?";
    return askquestion(text, qb_yesnocancel, qa_no) == qa_yes;
}

void Tdatablockcomposerform::cellchanged(int row)
{
    // The writingrows_ guard drops changes that the composer makes itself while it rewrites rows,
    // which would otherwise re-enter here through dataChanged. Rows outside 1..rowcount are
    // ignored.
    if (writingrows_ || row < 1 || row > composer_->rowcount())
        return;
    // A value typed into the grid goes through its row's normalisation
    // (which may add or remove group rows).
    writingrows_ = true;
    composer_->setparametervalue(1, row, valuelist->gridmodel()->cell(1, row));
    writingrows_ = false;
}

// Prepares the composer for one run: target document, source type, output file, edit mode and the
// allowed types. It then shows only the tabs that hold an allowed type. With a nonzero forcedtype
// it composes that type at once, as if OK were pressed, without showing the window. Otherwise it
// runs the window modally. action receives the chosen compose action, and the return is true when
// a block was composed.
bool Tdatablockcomposerform::execute(Ticonscaling iconscaling, bool showrecent, uint16_t sourcetype,
                                     TSpectrumFile* targetfile, const QString& caption, TSpectrumFile& outputfile,
                                     const Tblockarray& allowedtypes, bool editmode, uint8_t& action,
                                     uint8_t byteeditormode, uint16_t initialtype, uint16_t forcedtype)
{
    // The calculator field starts at zero on every run, and its change handler is run to match.
    CalcEdit->setValue(0);
    CalcEditChange();
    this->targetfile = targetfile;
    composer_->targetdocument = targetfile;
    composer_->sourceblocktype = sourcetype;
    setWindowTitle(caption.isEmpty() ? QString("Datablock composer") : caption);
    // Starts as cancel, so closing the window by any path other than a compose action reports
    // ca_cancel.
    composeaction_ = ca_cancel;
    composer_->outputfile = &outputfile;
    composer_->editmode = editmode;
    initialblocktype_ = initialtype;
    allowedtypes_ = allowedtypes;

    // Only modes 0 and 1 reset the panel: both hide it, and only mode 1 offers the action to show
    // it. Any other value leaves both as the previous run left them.
    if (byteeditormode == 0 || byteeditormode == 1) {
        ShowByteEditorAction->setVisible(byteeditormode == 1);
        hidebyteeditor();
    }

    // The tabs that list an allowed type; the initial type's last tab is active.
    PageControl1->blockSignals(true);
    for (int page = 0; page < composertabcount; ++page)
        PageControl1->setTabVisible(page, false);
    if (showrecent && !allowedrecenttypes().empty())
        PageControl1->setTabVisible(recenttabindex, true);
    // initialtab stays -1 when no visible tab lists the initial type; firsttab stays
    // composertabcount when no tab is shown at all.
    int initialtab = -1, firsttab = composertabcount;
    // Types that are not allowed, that have no tabs or that have no display name are skipped. Each
    // set bit shows that tab. For example, tabset 0b0110 shows tabs 1 and 2, makes tab 2 the
    // initial tab if this is the initial type (the later bit wins), and lowers firsttab to 1.
    for (const blockdescriptortype& row : blockdescriptors) {
        if (!isblocktypein(row.blocktype, allowedtypes_) || row.tabset == 0 || row.displayname.empty())
            continue;
        for (int bit = 0; bit < composertabcount; ++bit)
            if (row.tabset & (1u << bit)) {
                PageControl1->setTabVisible(bit, true);
                if (row.blocktype == initialtype)
                    initialtab = bit;
                firsttab = std::min(firsttab, bit);
            }
    }
    if (initialtab >= 0)
        PageControl1->setCurrentIndex(initialtab);
    else if (firsttab < composertabcount)
        PageControl1->setCurrentIndex(firsttab);
    PageControl1->blockSignals(false);
    outputfile.seticonscaling(iconscaling);
    DialogResizer->seticonscaling(iconscaling);
    // The type list's items are as tall as the block icons of that size.
    blocktype_ComboBox->setIconSize(QSize(iconscalingsize(iconscaling), iconscalingsize(iconscaling)));

    bool composed;
    // In the forced path, selectblocktype builds the type's rows before composeblock runs, and no
    // tab or type list is filled.
    if (forcedtype != 0) {
        composer_->currentblocktype = forcedtype;
        selectblocktype();
        composeaction_ = ca_ok;
        composed = composer_->composeblock();
    } else {
        // The tab signals were blocked while the tabs were set up, so the type list for the
        // current tab is filled here, once.
        PageControl1Change(PageControl1->currentIndex());
        composed = runmodal(*this) == QDialog::Accepted;
    }
    // The action is reported even when nothing was composed. Both target pointers are then
    // cleared, so the composer keeps no reference to the document after the run.
    action = composeaction_;
    this->targetfile = nullptr;
    composer_->targetdocument = nullptr;
    return composed;
}

Tblockarray Tdatablockcomposerform::allowedrecenttypes() const
{
    // A type used before in another composer is offered only where it may
    // be composed now.
    Tblockarray types;
    // Keeps the order of recentblocktypes and drops the types this run does not allow.
    for (uint16_t type : recentblocktypes())
        if (isblocktypein(type, allowedtypes_))
            types.push_back(type);
    return types;
}

// Fills the type list for a tab. The recent tab lists the allowed recent types, and any other tab
// lists its allowed types. Each item shows only the text after its first '|', while the whole item
// is stored as the item's data for blocktypeofentry to parse.
void Tdatablockcomposerform::PageControl1Change(int page)
{
    const Tblockarray types = page == recenttabindex ? allowedrecenttypes() : blocktypesofpage(page, allowedtypes_);
    const Tblocktypelist list = composertypelist(page, types, initialblocktype_);
    // Without the blocker, clear and each addItem would call blocktype_ComboBoxChange; instead it
    // is called once, after the selection is set.
    const QSignalBlocker blocker(blocktype_ComboBox);
    blocktype_ComboBox->clear();
    const int iconsize = blocktype_ComboBox->iconSize().width();
    for (const std::string& item : list.items) {
        const int type = blocktypeofentry(item);
        const size_t bar = item.find('|');
        const QString name = QString::fromStdString(bar == std::string::npos ? item : item.substr(bar + 1));
        blocktype_ComboBox->addItem(QIcon(rgbatopixmap(TSpectrumBlockImages::drawblockicon(type, iconsize))), name,
                                    QString::fromStdString(item));
    }
    // An empty list leaves the box empty and the composer's current type unchanged.
    if (list.items.empty())
        return;
    // The selection is forced into range: with 3 items, a selectindex of 7 becomes 2 and a
    // selectindex of -1 becomes 0.
    blocktype_ComboBox->setCurrentIndex(std::clamp(list.selectindex, 0, int(list.items.size()) - 1));
    blocktype_ComboBoxChange(blocktype_ComboBox->currentIndex());
}

void Tdatablockcomposerform::blocktype_ComboBoxChange(int index)
{
    // An index of -1 arrives when the box is emptied, and a negative type comes from an entry that
    // cannot be parsed; either way the current type stays.
    if (index < 0)
        return;
    const int type = blocktypeofentry(blocktype_ComboBox->itemData(index).toString().toStdString());
    if (type < 0)
        return;
    composer_->currentblocktype = uint16_t(type);
    selectblocktype();
    // Focus moves to the grid only when it is on screen, which is never the case in the forced
    // path.
    if (isVisible() && valuelist->isVisible())
        valuelist->setFocus();
}

void Tdatablockcomposerform::selectblocktype()
{
    // The composer rewrites every row for the new type; the flag keeps cellchanged from feeding
    // those writes back in.
    writingrows_ = true;
    composer_->selectblocktype();
    writingrows_ = false;
    // The composing actions the type offers; in edit mode OK alone.
    const blockdescriptortype* row = blockdescriptorof(composer_->currentblocktype);
    // A type without a descriptor gets no flags, so none of the Insert, Add, Connect or Add first
    // actions is shown.
    const uint8_t flags = row ? effectiveactionflags(*row) : 0;
    const bool edit = composer_->editmode;
    OKAction->setVisible(edit);
    InsertAction->setVisible(!edit && (flags & caf_insert));
    AddAction->setVisible(!edit && (flags & caf_add));
    ConnectAction->setVisible(!edit && (flags & caf_connect));
    AddFirstAction->setVisible(!edit && (flags & caf_addfirst));
    // enableactions also switches Cancel, so a type without a builder would disable it; Cancel is
    // enabled again on the next line so the window can still be closed.
    enableactions(Tdatablockcomposer::hasbuilder(composer_->currentblocktype));
    CancelAction->setEnabled(true);
    enablememoryactions();
    // Puts the cursor on the first value row for the new type.
    selectcell(1, 1);
    fitwidth();
}

void Tdatablockcomposerform::fitwidth()
{
    // The labels column as wide as its longest label ("loader program name"
    // was cut at the first width), and the window as wide as the value list
    // and the toolbar's buttons need. The row of tabs scrolls. The memory
    // editor stands beside the values when the screen has room for both and
    // every column of its bytes, below them otherwise. The window only ever
    // grows here, so that a size the user gave stays; the screen cuts it.
    const QFontMetrics metrics = valuelist->fontMetrics();
    int labels = parametercolumnwidth;
    const QAbstractItemModel* rows = valuelist->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        labels = std::max(labels, metrics.horizontalAdvance(rows->index(row, 0).data().toString()) + 16);
    if (valuelist->columnWidth(0) < labels)
        valuelist->setColumnWidth(0, labels);
    relayout();
    const QMargins margins = layout()->contentsMargins();
    const int across = margins.left() + margins.right();
    const int grid = gridwidth(), values = valueswidth();
    // With the panel hidden, only the value grid and toolbar set the width.
    if (byteeditor_panel->isHidden()) {
        if (width() < values + across)
            resize(values + across, height());
        return;
    }
    const int panel = panelwidth();
    const int handle = splitter_->handleWidth();
    // The panel goes beside the values only when grid, handle, panel and margins all fit on the
    // screen.
    const bool beside = grid + handle + panel + across <= roomonscreen(this).width();
    placepanel(beside);
    if (beside) {
        const int left = std::max(grid, splitter_->sizes().value(0));
        // For example, with grid 360, handle 5, panel 500, margins 18 and values 400, the window
        // needs max(400, 360 + 5 + 500) + 18 = 883 pixels.
        const int needed = std::max(values, left + handle + panel) + across;
        if (width() < needed)
            resize(needed, height());
        relayout();
        // The panel gets exactly its needed width, and the left side takes whatever remains.
        splitter_->setSizes({splitter_->width() - handle - panel, panel});
    } else if (width() < std::max(values, panel) + across) {
        resize(std::max(values, panel) + across, height());
    }
    // The size the program gave; one the user gives is kept when the panel closes.
    sizewithpanel_ = size();
}

// Frame, row numbers, both columns and a scroll bar. isVisibleTo is used because it counts the row
// numbers before the grid is shown, when isVisible would report false.
int Tdatablockcomposerform::gridwidth() const
{
    // The row numbers as the table places them, also before it is shown.
    const QHeaderView* numbers = valuelist->verticalHeader();
    return 2 * valuelist->frameWidth() +
           (numbers->isVisibleTo(valuelist) ? std::max(numbers->minimumWidth(), numbers->sizeHint().width()) : 0) +
           valuelist->columnWidth(0) + valuelist->columnWidth(1) +
           valuelist->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The value side must hold both the grid and the toolbar's buttons.
int Tdatablockcomposerform::valueswidth() const
{
    return std::max(toolbar_->sizeHint().width(), gridwidth());
}

int Tdatablockcomposerform::panelwidth() const
{
    // Every column of the bytes, and the toolbar above them (the file
    // commands wrap into rows).
    int panel = widthforcolumns(ByteEditor, ByteEditor->horizontalHeader());
    for (const QWidget* bar : {static_cast<QWidget*>(panelbar_), static_cast<QWidget*>(panelfilebar_)})
        panel = std::max(panel, bar->minimumSizeHint().width());
    return panel;
}

// Switches the panel between beside and below the values, and resizes the window so the values
// keep their size. Going beside widens the window by the remembered panel width plus the handle
// and shortens it by the remembered height. Going below does the reverse, but never leaves the
// window narrower than the panel's bytes need.
void Tdatablockcomposerform::placepanel(bool beside)
{
    const Qt::Orientation wanted = beside ? Qt::Horizontal : Qt::Vertical;
    // Nothing is done when the orientation already matches, so the sizes are remembered only on a
    // real switch.
    if (splitter_->orientation() == wanted)
        return;
    // The window keeps the values' size and takes the panel's on the other
    // side; below them, the panel is as wide as its bytes at least.
    relayout();
    const QList<int> sizes = splitter_->sizes();
    const int handle = splitter_->handleWidth();
    const QSize values = splitter_->widget(0)->size();
    QSize window = size();
    // The panel's size on screen; before the window is first shown, the one
    // it was last given.
    const bool shown = byteeditor_panel->isVisible();
    if (beside) {
        // The panel's height is remembered only while it is shown; before that, the last stored
        // value is kept.
        if (shown)
            hiddenpanelheight_ = sizes.value(1, hiddenpanelheight_);
        window = QSize(window.width() + hiddenpanelwidth_ + handle, window.height() - hiddenpanelheight_ - handle);
    } else {
        if (shown)
            hiddenpanelwidth_ = sizes.value(1, hiddenpanelwidth_);
        const QMargins margins = layout()->contentsMargins();
        window = QSize(std::max(window.width() - hiddenpanelwidth_ - handle,
                                panelwidth() + margins.left() + margins.right()),
                       window.height() + hiddenpanelheight_ + handle);
    }
    splitter_->setOrientation(wanted);
    // Each relayout makes the splitter's geometry current before the next resize or setSizes reads
    // or changes it.
    relayout();
    resize(window);
    relayout();
    splitter_->setSizes({beside ? values.width() : values.height(), beside ? hiddenpanelwidth_ : hiddenpanelheight_});
}

void Tdatablockcomposerform::enableactions(bool enabled)
{
    for (QAction* action : {OKAction, AddAction, InsertAction, ConnectAction, AddFirstAction, CancelAction})
        action->setEnabled(enabled);
}

// Records the action before composing. If composeblock fails, the window stays open; a later
// Cancel sets ca_cancel again. Connected blocks are not added to the recent types.
void Tdatablockcomposerform::runcomposeaction(Tcomposeaction action)
{
    composeaction_ = action;
    if (!composer_->composeblock())
        return;  // the builder has said why; the window stays open
    if (action != ca_connect)
        addrecentblocktype(composer_->currentblocktype);
    done(QDialog::Accepted);
}

void Tdatablockcomposerform::CancelActionExecute()
{
    composeaction_ = ca_cancel;
    done(QDialog::Rejected);
}

void Tdatablockcomposerform::HelpActionExecute()
{
    // A beep signals that the help page for the current type could not be opened.
    if (!openhelppage(composerhelppage(helpfile(), composer_->currentblocktype)))
        QApplication::beep();
}

void Tdatablockcomposerform::keyPressEvent(QKeyEvent* event)
{
    // Only a bare F1 opens help; F1 with any modifier, and every other key, goes to the dialog's
    // normal handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        HelpActionExecute();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
