// The main window (see mainform.h).
#include "shell/mainform.h"

#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "blockwindows/editors/editbytesform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "controls/filedialogfilters.h"
#include "controls/dialogresizing.h"
#include "controls/dockingsizegrip.h"
#include "controls/filedialogs.h"
#include "controls/flowtoolbar.h"
#include "controls/pathtext.h"
#include "controls/staticimagelist.h"
#include "formats/basic/loadergenerators.h"
#include "model/filetypes.h"
#include "model/loadmessagesink.h"
#include "platform/archives.h"
#include "platform/processwatch.h"
#include "platform/saferegistry.h"
#include "platform/system.h"
#include "shell/aboutform.h"
#include "shell/actionicons.h"
#include "shell/mainmessages.h"
#include "shell/executionoptions.h"
#include "shell/foundlabelsmodel.h"
#include "shell/optionsform.h"
#include "shell/sourcegridcolumns.h"
#include "shell/sourcegridview.h"
#include "uibase/apphelpers.h"
#include "uibase/formhelp.h"
#include "uibase/helppages.h"
#include "uibase/textbridge.h"
#include "uibase/windowsettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Cap on the recent-files list. addlastusedfile trims the list to it, and loadlastusedfiles stops
// taking names once it is reached, so an eleventh stored entry is dropped.
constexpr int maxlastusedfiles = 10;
// 32 * 1024 * 1024 = 33,554,432 bytes. sourcefitsinmemory refuses a source file larger than this
// before any of it is read.
constexpr int64_t maxsourcefilesize = 32 * 1024 * 1024;

// Returns the last dot and what follows it in the last path component, or an empty string. Only
// '/' separates folders here. Examples: "/a.b/c.tap.bin" gives ".bin"; "/x/.profile" has its dot
// at 0 and gives ""; "/x/readme" gives "". openfile strips a result of this length before adding
// ".asm".
std::string extensionof(const std::string& filename)
{
    std::string base = filename.substr(filename.rfind('/') == std::string::npos ? 0 : filename.rfind('/') + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

// The file types of the open dialog and of Save As in each file-list mode.
const filetypeset savecontainertypes = makefiletypeset({ft_tap, ft_tzx, ft_pzx, ft_dsk, ft_trd, ft_scl, ft_mgt,
                                                        ft_img, ft_hobetabasic, ft_vrm});
// Source mode saves only assembler and binary files. The union below is the base of the open
// dialog and the set of member types extractarchivemember is asked to look for.
const filetypeset savesourcetypes = makefiletypeset({ft_asm, ft_bin});
const filetypeset openfiletypes = savecontainertypes | savesourcetypes;

// Builds the filter through getfilefilter, then turns it into Qt's dialog form with
// qtfilterstring. The flags reach getfilefilter unchanged: the open dialog passes the
// all-supported group bit, and Save As passes 0.
QString dialogfilter(const filetypeset& types, uint16_t flags)
{
    std::string filter;
    getfilefilter(types, flags, filter);
    return qtfilterstring(filter);
}

// The open dialog offers archives only of the kinds that can be read: one
// of any other kind would end in a message after it was chosen.
filetypeset opendialogtypes()
{
    // Starts from openfiletypes and adds each table row that is in the archives group, has at
    // least one extension and whose first extension isreadablearchiveextension accepts. Only
    // extensions[0] is tested, and rows with no extensions are skipped before it is read.
    filetypeset types = openfiletypes;
    for (int type = 0; type < filetypecount; ++type) {
        const filetypedescriptor& row = filetypetable[type];
        if ((row.groups & filegroupbit(fg_archives)) && row.extensioncount > 0 &&
            isreadablearchiveextension(row.extensions[0]))
            types.set(size_t(type));
    }
    return types;
}

// An empty name is false without touching the file system. isFile is false for a folder, so a
// folder does not count as a file.
bool fileexists(const std::string& filename)
{
    return !filename.empty() && QFileInfo(QString::fromStdString(filename)).isFile();
}

// A tool window's content with the list or view filling it.
// The tool windows' names: their title lines, their buttons and the
// Toolbars menu say them alike.
constexpr const char* errorwindowtitle = "Error messages window";
constexpr const char* displaywindowtitle = "Display output window";
constexpr const char* foundlabelswindowtitle = "Found labels window";
constexpr const char* dropboxwindowtitle = "File dropbox window";

// Puts the content into a zero-margin vertical layout, so a list or view fills its dock edge to
// edge. Through the layout, the holder becomes the content's parent.
QWidget* wrap(QWidget* content)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return holder;
}

// A tool window of messages grows, as far as the main window lets it, to
// show its new message whole: "Error in line 5, statement 1: Labe" in a
// narrow window beside the dropbox says nothing.
void widentomessage(QMainWindow* window, QDockWidget* dock, QListWidget* list, int row)
{
    // The dock's frame width; it counts twice in needed, once for each side.
    const int frame = dock->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, dock);
    // Width the row asks for, plus the list frame on both sides, one vertical scroll bar, the dock
    // frame on both sides and 2 pixels. Example: a hint of 300, list frame 1, scroll bar 16 and
    // dock frame 1 give 300 + 2 + 16 + 2 + 2 = 322.
    const int needed = list->sizeHintForIndex(list->model()->index(row, 0)).width() + 2 * list->frameWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 2 * frame + 2;
    // A window just shown has its place once the main window's layout has
    // run: the width is asked for then. The windows beside it in its area
    // share what is left by the widths they have.
    QMetaObject::invokeMethod(
        dock,
        [window, dock, needed] {
            // Nothing to do when the dock is hidden, floating or already wide enough; resizeDocks
            // only sizes docked windows.
            if (!dock->isVisible() || dock->isFloating() || dock->width() >= needed)
                return;
            // Docks and sizes are paired by index, as resizeDocks takes them. This dock comes
            // first, at the width it needs.
            QList<QDockWidget*> docks{dock};
            QList<int> sizes{needed};
            int others = 0, total = dock->width();
            // A neighbour is another visible, docked window in the same area whose top edge has
            // the same y, which puts it in the same row of that area.
            for (QDockWidget* other : window->findChildren<QDockWidget*>())
                if (other != dock && other->isVisible() && !other->isFloating() &&
                    window->dockWidgetArea(other) == window->dockWidgetArea(dock) && other->y() == dock->y()) {
                    docks.append(other);
                    sizes.append(other->width());
                    others += other->width();
                    total += other->width();
                }
            // What the row's total width leaves once this dock has its needed width; it is never
            // negative.
            const int rest = std::max(0, total - needed);
            // Each neighbour keeps its share of what is left: width * rest / others, multiplied in
            // 64 bits. Example: this dock 200, needed 322, neighbours 400 and 200: total 800,
            // others 600, rest 478, so the neighbours get 318 and 159. With no neighbours, others
            // is 0 and the loop never divides.
            for (qsizetype k = 1; k < sizes.size() && others > 0; ++k)
                sizes[k] = int(int64_t(sizes[k]) * rest / others);
            // The main window's layout applies the sizes as far as the dock minimums and the
            // window's width allow.
            window->resizeDocks(docks, sizes, Qt::Horizontal);
        },
        Qt::QueuedConnection);
}

// A source file's bytes decoded in place (decodetextinplace); true when a
// character outside Windows-1252 became "?" on the way.
bool decodesource(std::string& text, Ttextformat& format)
{
    // '?' characters already in the file are counted first, so only new ones mean a lost
    // character. Example: "a?b" holding one character outside Windows-1252 goes from 1 to 2 marks
    // and returns true.
    const auto marks = std::count(text.begin(), text.end(), '?');
    // The format records how the bytes were encoded. loadsourcefile keeps it in documentformat_,
    // so that writetextfile writes the file the same way.
    format = decodetextinplace(text);
    return std::count(text.begin(), text.end(), '?') > marks;
}

} // namespace

// Also used outside this window, so it is built fresh on each call from opendialogtypes.
QString openfiledialogfilter() { return dialogfilter(opendialogtypes(), filegroupbit(fg_allsupported)); }

// The construction order matters. The label table and dropbox come before anything that points to
// them, the grid comes before the actions that act on it, and the actions come before the menus,
// toolbars and tool windows that hold them.
Tmainform::Tmainform(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("mainform");
    setWindowTitle(toqstring(getapplicationtitle(tamselapplication)));
    resize(900, 600);
    setAcceptDrops(true);

    // Both are created before the language hook and createtoolwindows, which keep the raw label
    // list pointer; the unique_ptrs own them for the window's lifetime.
    labels_ = std::make_unique<TLabelList>();
    dropbox_ = std::make_unique<Tfiledropbox>();
    // The grid colours call and jump targets by the kinds of the label table.
    Tsourcelanguage language = defaultsourcelanguage();
    // Looks the name up in the label table at each call, so the colours follow the table as it
    // changes. A name for which getentry returns no entry gives -1.
    language.labelkind = [this](const std::string& name) {
        const Tlabelentry* entry = labels_->getentry(labels_->indexofname(name));
        return entry ? static_cast<int>(entry->kind) : -1;
    };
    model_.setlanguage(language);

    // The window owns the grid, but the destructor deletes it explicitly.
    editornew_ = new TSourceGridView(this);
    editornew_->setsourcemodel(&model_);
    setCentralWidget(editornew_);

    // createactions must run first: the menus and toolbars add the action pointers, and
    // maketoolwindow captures each window's action. createstatusbar must run before the final
    // updatecaption, which writes to its labels.
    createactions();
    createmenus();
    createtoolbars();
    keeptoolbarswrapped(this);
    createtoolwindows();
    createstatusbar();
    // F1 and the context help find the page of the part they meet.
    sethelpcontext(this, hc_mainwindow);
    // These follow createtoolwindows, because the tool windows do not exist before it.
    sethelpcontext(editornew_, hc_sourcegrid);
    sethelpcontext(errorwindow_, hc_errorwindow);
    sethelpcontext(displaywindow_, hc_displaywindow);
    sethelpcontext(foundlabelswindow_, hc_foundlabels);
    sethelpcontext(dropboxwindow_, hc_dropbox);

    // The main window's scaling reaches every dialog; the options dialog and
    // the about box live as long as the window.
    actionimages_ = new TStaticImageList(this);
    actionimages_->setObjectName("ActionImages");
    useactionicons(this, *actionimages_);
    // After each scaling change, setalliconscaling applies the new icon size everywhere.
    mainformresizer_ = new TMainformResizing(this);
    mainformresizer_->OnAfterScaling = [](Ticonscaling scaling) { setalliconscaling(scaling); };
    optionsform_ = new Toptionsform(this);
    aboutform_ = new Taboutform(this);

    // The row selection collapses to the current row, the Commands column is current.
    editornew_->gotocell(1, sc_commands);
    model_.resetselection();
    model_.setselection(1, 1);
    editornew_->editingpending = true;

    // The default is the labels file beside the program; loadsettings may replace it with the
    // stored one.
    romlabelsfile_ = programfolder() + romlabelsfilename;
    // Where the program does not carry the file beside it, the installed one serves.
    if (!fileexists(romlabelsfile_) && !findromlabelsfile().empty())
        romlabelsfile_ = findromlabelsfile();
    // An unnamed asm document in file-list mode 0, the mode in which Save writes assembler source.
    documentname_.clear();
    documentfiletype_ = ft_asm;
    filelistmode_ = 0;
    // ShowFileAction starts disabled. It is a checkable toggle: its checked state shows or hides
    // filewindow_.
    ShowFileAction->setEnabled(false);
    filewindow_ = new Tfilelistform(this);
    connect(ShowFileAction, &QAction::triggered, this, [this](bool on) {
        if (on)
            showfilewindow();
        else
            hidefilewindow();
    });

    // The file choosers and the parameter reader are hooks. Most callers test a hook before
    // calling it and take an empty string, which means cancelled, when it is unset.
    OnGetCommandLineParameter = [](const std::string& name, std::string& value) {
        return getcommandlineparameter(name, value);
    };
    OnChooseOpenFile = [this] {
        return chooseopenfile(this, "Open file", QString(), openfiledialogfilter()).toStdString();
    };
    // The suggested name is the document's own. The filter follows the file-list mode: container
    // types in mode 1, assembler and binary otherwise.
    OnChooseSaveFile = [this] {
        return choosesavefile(this, "Save file as", QString::fromStdString(documentname_),
                                            dialogfilter(filelistmode_ == 1 ? savecontainertypes : savesourcetypes, 0))
            .toStdString();
    };
    OnChooseInsertFile = [this] {
        return chooseopenfile(this, "Insert code from file", QString(),
                                            "Assembler data file (*.asm *.ASM);;Binary files (*.bin *.BIN);;"
                                            "All files (*)")
            .toStdString();
    };
    OnChooseImportFile = [this] {
        return chooseopenfile(this, "Import file", QString(), "all files (*)").toStdString();
    };
    OnChooseExportFile = [this](const std::string& suggested) {
        return choosesavefile(this, "Export file", QString::fromStdString(suggested), "all files (*)")
            .toStdString();
    };

    // Every change in the dropbox rebuilds its tree view.
    dropbox_->OnChange = [this](Tfiledropbox&) { updatedropboxview(); };
    editbytesform_ = new Teditbytesform(this);
    // The bytes are edited in place; execute's result tells the caller whether to take them.
    OnEditByteString = [this](const std::string& caption, std::string& bytes, int viewmode) {
        return editbytesform_->execute(caption, viewmode, bytes, true, true);
    };
    // Deferred by whenidle, so the dialog opens after the grid's current event has finished.
    editornew_->OnEditBytes = [this] { whenidle([this] { bytesbuttonClick(); }); };
    // The grid hands over key sequences it does not use itself. The first enabled direct-child
    // action bound to the keys gets the typed cell text taken first, then runs, and true tells the
    // grid the key was used. makeaction parents every action to this window, so all of them are
    // found.
    editornew_->OnShortcutKey = [this](const QKeySequence& keys) {
        for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (action->isEnabled() && action->shortcuts().contains(keys)) {
                takecelltext(action);
                action->trigger();
                return true;
            }
        return false;
    };
    // The selected index is the row of the current top-level item; with no current item,
    // indexOfTopLevelItem returns -1.
    dropbox_->OnGetSelectedIndex = [this] {
        return static_cast<int32_t>(dropboxview_->indexOfTopLevelItem(dropboxview_->currentItem()));
    };

    QClipboard* clipboard = QApplication::clipboard();
    // clipboardhastext_ mirrors whether the clipboard holds non-empty text. It is refreshed on
    // each clipboard change and once now for the start state, and updateactions reads the flag
    // instead of asking the clipboard.
    auto clipboardchanged = [this, clipboard] {
        const QMimeData* data = clipboard->mimeData();
        clipboardhastext_ = data && data->hasText() && !data->text().isEmpty();
        EditPasteAction->setEnabled(clipboardhastext_);
    };
    connect(clipboard, &QClipboard::dataChanged, this, clipboardchanged);
    clipboardchanged();

    // The status label and Save follow the modified flag. Save stays disabled in am_asdialog mode,
    // where the block goes back through savefile's dialog branch.
    connect(&model_, &TSourceGridModel::modifiedchanged, this, [this](bool m) {
        modifiedinfolabel_->setText(m ? "modified" : "");
        FileSaveAction->setEnabled(m && mode_ != am_asdialog);
    });
    // Any change to the rows asks for one idle pass; scheduleidle merges repeated requests.
    connect(&model_, &QAbstractItemModel::dataChanged, this, &Tmainform::scheduleidle);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &Tmainform::scheduleidle);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &Tmainform::scheduleidle);

    // A single-shot timer with a zero interval fires once the event queue is empty, which makes
    // ApplicationEvents1Idle an idle handler.
    idletimer_.setSingleShot(true);
    idletimer_.setInterval(0);
    connect(&idletimer_, &QTimer::timeout, this, &Tmainform::ApplicationEvents1Idle);
    // An application-wide filter: every event of every object in the program passes through
    // eventFilter, for idle scheduling, context help, F1 and F10.
    qApp->installEventFilter(this);

    // The caption and action states are right from the start, before activation runs the start-up
    // work.
    updatecaption();
    updateactions();
}

Tmainform::~Tmainform()
{
    // Removed first, so no event reaches eventFilter while the members are being torn down.
    qApp->removeEventFilter(this);
    // The grid goes before the rows it shows.
    delete editornew_;
    // updateactions tests editornew_ for null before asking it for its cell editor.
    editornew_ = nullptr;
}

// Each action is a direct child of the window, which OnShortcutKey's search depends on. The
// "category" property groups it, an empty shortcut leaves it without one, and help context 0 sets
// no help page.
QAction* Tmainform::makeaction(const char* name, const char* category, const char* caption,
                               const QKeySequence& shortcut, const char* hint, int helpcontext)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setProperty("category", category);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // A toolbar button shows its picture alone: its tooltip is the command's
    // name, the one the menus and the help give it ("Open file"), and what
    // the command does shows in the status line.
    if (hint && *hint)
        action->setStatusTip(hint);
    if (helpcontext)
        sethelpcontext(action, helpcontext);
    return action;
}

void Tmainform::createactions()
{
    // Actions are made first and connected after the last one exists, so any handler can refer to
    // any action. Many handlers call stopediting first, so the open cell's text reaches the row
    // before the model changes; editingpending then reopens the cell at the next idle pass.
    FileNewAction = makeaction("FileNewAction", "File", "&New file", {}, "creates a new empty assembler file", 51);
    FileOpenAction = makeaction("FileOpenAction", "File", "&Open file...", QKeySequence("Ctrl+O"), "opens a file", 52);
    FileSaveAction = makeaction("FileSaveAction", "File", "Save file", QKeySequence("Ctrl+S"),
                                "saves the file to disk", 53);
    FileSaveAsAction = makeaction("FileSaveAsAction", "File", "Save file as ...", {},
                                  "saves the file to disk with a different file name or type", 54);
    AssembleAction = makeaction("AssembleAction", "File", "A&ssemble file", QKeySequence("Alt+A"),
                                "assembles the code", 55);
    // ShowFileAction has an empty hint, so makeaction sets no status tip for it.
    ShowFileAction = makeaction("ShowFileAction", "File", "Show file", {}, "", 56);
    ShowFileAction->setCheckable(true);
    FileExitAction = makeaction("FileExitAction", "File", "E&xit", {}, "exits program", 0);
    EditCopyAction = makeaction("EditCopyAction", "Edit", "&Copy to clipboard", QKeySequence("Ctrl+C"),
                                "copies the whole editor content to clipboard", 21);
    EditCutAction = makeaction("EditCutAction", "Edit", "Cu&t to clipboard", QKeySequence("Ctrl+X"),
                               "cuts the current selection to clipboard", 22);
    EditPasteAction = makeaction("EditPasteAction", "Edit", "&Paste from clipboard", QKeySequence("Ctrl+V"),
                                 "pastes assembler code from clipboard", 23);
    EditSelectAllAction = makeaction("EditSelectAllAction", "Edit", "Select &all", QKeySequence("Ctrl+A"), "", 0);
    InsertLineAction = makeaction("InsertLineAction", "Edit", "&Insert line", {},
                                  "inserts a new line at cursor position", 25);
    DeleteAction = makeaction("DeleteAction", "Edit", "&Delete line/selection", {},
                              "deletes the current editor line or selection", 26);
    InsertFileAction = makeaction("InsertFileAction", "Edit", "Insert code from file ...", {},
                                  "inserts code from a binary or assembler file", 28);
    SeparateCommandsAction = makeaction("SeparateCommandsAction", "Edit", "Separate commands", {},
                                        "separates commands in one line", 31);
    ConnectCommandsAction = makeaction("ConnectCommandsAction", "Edit", "Connect commands", {},
                                       "connects commands from separated lines to one line", 32);
    HexAction = makeaction("HexAction", "View", "Hexadecimal view", {}, "toggles the hexadecimal view", 71);
    HexAction->setCheckable(true);
    CharAction = makeaction("CharAction", "View", "Character view", {}, "toggles the character view", 72);
    CharAction->setCheckable(true);
    ToggleColumnsAction = makeaction("ToggleColumnsAction", "View", "Toggle columns ...", {}, "", 75);
    // A tool window's button bears the window's name, as its title line and
    // the Toolbars menu do.
    ErrorWindowAction = makeaction("ErrorWindowAction", "ToolWindows", errorwindowtitle, {},
                                   "shows or hides the error messages window", 61);
    DisplayWindowAction = makeaction("DisplayWindowAction", "ToolWindows", displaywindowtitle, {},
                                     "shows or hides the display output window", 62);
    FoundLabelsWindowAction = makeaction("FoundLabelsWindowAction", "ToolWindows", foundlabelswindowtitle, {},
                                         "shows or hides the found labels window", 63);
    FileDropBoxWindowAction = makeaction("FileDropBoxWindowAction", "ToolWindows", dropboxwindowtitle, {},
                                         "shows or hides the file dropbox window", 64);
    // The checked state of these four tracks the visibility of their windows, through the
    // set…visible methods and maketoolwindow's handler.
    for (QAction* a : {ErrorWindowAction, DisplayWindowAction, FoundLabelsWindowAction, FileDropBoxWindowAction})
        a->setCheckable(true);
    ImportFileAction = makeaction("ImportFileAction", "FileDropBox", "Import file ...", QKeySequence("Ctrl+I"),
                                  "imports a file to the file dropbox", 81);
    DeleteDropboxFileAction = makeaction("DeleteDropboxFileAction", "FileDropBox", "Delete file", {},
                                         "deletes file from dropbox", 82);
    ExportFileAction = makeaction("ExportFileAction", "FileDropBox", "Export file ...", {},
                                  "exports a file from the file dropbox", 83);
    EditFileAction = makeaction("EditFileAction", "FileDropBox", "&Edit file ...", {}, "edits the bytes of the file",
                                64);
    OptionsAction = makeaction("OptionsAction", "Tools", "Options ...", {}, "", 11);
    HelpContextAction = makeaction("HelpContextAction", "Tools", "Context help", {}, "", 12);
    HelpContextAction->setCheckable(true);
    AboutAction = makeaction("AboutAction", "", "About ...", {}, "info about Tamsel", 0);

    connect(OptionsAction, &QAction::triggered, this, &Tmainform::OptionsActionExecute);
    connect(AboutAction, &QAction::triggered, this, &Tmainform::AboutActionExecute);
    connect(EditFileAction, &QAction::triggered, this, &Tmainform::editdropboxfile);

    // Assembles under the document's name, which is empty for an unnamed document.
    connect(AssembleAction, &QAction::triggered, this, [this] { assemblesource(documentname_); });
    // A cancelled dialog or an unset hook gives an empty name, which importdropboxfile receives as
    // it is.
    connect(ImportFileAction, &QAction::triggered, this, [this] {
        std::string name = OnChooseImportFile ? OnChooseImportFile() : std::string();
        importdropboxfile(name);
    });
    // Export needs a selected dropbox item. The suggested name is the file part of the item's
    // filename.
    connect(ExportFileAction, &QAction::triggered, this, [this] {
        const TFileItem* item = dropbox_->getfileitem(dropbox_->selectedindex());
        if (!item)
            return;
        std::string name = OnChooseExportFile ? OnChooseExportFile(filepart(item->filename)) : std::string();
        exportdropboxfile(name);
    });
    connect(DeleteDropboxFileAction, &QAction::triggered, this, &Tmainform::deletedropboxfile);

    connect(FileNewAction, &QAction::triggered, this, &Tmainform::newdocument);
    // A cancelled dialog gives an empty name and nothing happens. The open is deferred so it runs
    // after the dialog's event has ended.
    connect(FileOpenAction, &QAction::triggered, this, [this] {
        std::string name = OnChooseOpenFile ? OnChooseOpenFile() : std::string();
        // A file that cannot be read is said so, with its reason, by openfile.
        if (!name.empty())
            whenidle([this, name] { openfile(name); });
    });
    connect(FileSaveAction, &QAction::triggered, this, [this] { savefile(); });
    connect(FileSaveAsAction, &QAction::triggered, this, [this] {
        // withdefaultextension is applied to the chosen name; an empty result means the dialog was
        // cancelled.
        std::string name = withdefaultextension(OnChooseSaveFile ? OnChooseSaveFile() : std::string());
        if (name.empty())
            return;
        // The document takes the name when the file is written (see savefile).
        // A name of no known type is said so: ignored quietly, the user took
        // the work for saved.
        if (filelistmode_ == 1) {
            if (getfiletype(name) == ft_none)
                showmessage(mainmessage(mm_illegalextension), mk_error);
            else if (confirmoverwrite(name, true) && savecontainerfile(name))
                setdocumentname(name);
        } else if (sourcefiletype(name) == ft_none) {
            showmessage(mainmessage(mm_illegalextension), mk_error);
        } else {
            // saveassemblerfile asks before overwriting and names the document only on success. It
            // refuses a .bin name with its own message, though sourcefiletype accepted it here.
            saveassemblerfile(name, true);
        }
    });
    connect(FileExitAction, &QAction::triggered, this, &QWidget::close);
    // A row selection is copied as formatted source lines. Without one, the open cell copies its
    // own selected text; with neither, nothing happens.
    connect(EditCopyAction, &QAction::triggered, this, [this] {
        if (model_.hasselection())
            copyselection();
        else if (QLineEdit* editor = editornew_->celleditor())
            editor->copy();
    });
    connect(EditCutAction, &QAction::triggered, this, [this] {
        // The rows are deleted only when copyselection put them on the clipboard, so a failed copy
        // loses nothing.
        if (model_.hasselection()) {
            if (copyselection())
                model_.deleteselection();
            editornew_->editingpending = true;
        } else if (QLineEdit* editor = editornew_->celleditor()) {
            editor->cut();
        }
    });
    // Deferred to idle, like opening, so the paste runs outside the shortcut's event.
    connect(EditPasteAction, &QAction::triggered, this, [this] { whenidle([this] { pastefromclipboard(); }); });
    // Selects rows 1 through the line count. The cell editor closes so the row selection shows;
    // the idle pass also keeps it closed while there is a selection.
    connect(EditSelectAllAction, &QAction::triggered, this, [this] {
        model_.setselection(1, model_.getlinecount());
        editornew_->stopediting();
    });
    // Inserts at the current line, then reopens the cell there at the next idle pass.
    connect(InsertLineAction, &QAction::triggered, this, [this] {
        editornew_->stopediting();
        model_.insertline(model_.currentline());
        editornew_->editingpending = true;
    });
    // Deletes the selection if there is one, else the current line. The cursor is then placed on
    // the resulting current line, keeping its column.
    connect(DeleteAction, &QAction::triggered, this, [this] {
        editornew_->stopediting();
        if (model_.hasselection())
            model_.deleteselection();
        else
            model_.deleteline(model_.currentline());
        editornew_->gotocell(model_.currentline(), editornew_->currentIndex().column());
        editornew_->editingpending = true;
    });
    connect(InsertFileAction, &QAction::triggered, this, [this] {
        std::string name = OnChooseInsertFile ? OnChooseInsertFile() : std::string();
        if (!name.empty())
            insertfile(name);
    });
    // The cursor moves to the Commands column only when the model reports success; connecting
    // needs a row selection (see updateactions).
    connect(SeparateCommandsAction, &QAction::triggered, this, [this] {
        editornew_->stopediting();
        if (model_.separatecommands())
            editornew_->gotocell(model_.currentline(), sc_commands);
        editornew_->editingpending = true;
    });
    connect(ConnectCommandsAction, &QAction::triggered, this, [this] {
        editornew_->stopediting();
        if (model_.connectcommands())
            editornew_->gotocell(model_.currentline(), sc_commands);
        editornew_->editingpending = true;
    });
    // The hex and character views exclude each other. View mode 1 is hex, 2 is character and 0
    // plain; turning one on unchecks the other, and the found labels are updated for the new view.
    connect(HexAction, &QAction::triggered, this, [this](bool on) {
        editornew_->stopediting();
        model_.setviewmode(on ? 1 : 0);
        CharAction->setChecked(false);
        editornew_->editingpending = true;
        updatefoundlabels();
    });
    connect(CharAction, &QAction::triggered, this, [this](bool on) {
        editornew_->stopediting();
        model_.setviewmode(on ? 2 : 0);
        HexAction->setChecked(false);
        editornew_->editingpending = true;
        updatefoundlabels();
    });
    connect(ToggleColumnsAction, &QAction::triggered, this, &Tmainform::showcolumnspopup);
    connect(ErrorWindowAction, &QAction::triggered, this, &Tmainform::seterrorwindowvisible);
    connect(DisplayWindowAction, &QAction::triggered, this, &Tmainform::setdisplaywindowvisible);
    connect(FoundLabelsWindowAction, &QAction::triggered, this, &Tmainform::setfoundlabelswindowvisible);
    connect(FileDropBoxWindowAction, &QAction::triggered, this, &Tmainform::setfiledropboxwindowvisible);
    connect(HelpContextAction, &QAction::triggered, this, &Tmainform::setcontexthelp);
}

// Menus share the action objects with the toolbars, so their enabled and checked states always
// agree.
void Tmainform::createmenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenuBar");
    bar->setWindowTitle("Main Menu Bar");

    QMenu* file = bar->addMenu("&File");
    file->setObjectName("Menu_File");
    file->addActions({FileNewAction, FileOpenAction, FileSaveAction, FileSaveAsAction});
    file->addSeparator();
    file->addAction(AssembleAction);
    file->addSeparator();
    // The recent-files submenu is rebuilt from lastusedfiles_ each time it is about to show.
    lastusedmenu_ = file->addMenu("Last used files ...");
    lastusedmenu_->setObjectName("Menu_LastUsedFiles");
    connect(lastusedmenu_, &QMenu::aboutToShow, this, &Tmainform::rebuildlastusedmenu);
    // The File menu checks the submenu's enabled state again when it opens, because the list may
    // have been cleared since the last idle pass.
    connect(file, &QMenu::aboutToShow, this,
            [this] { lastusedmenu_->menuAction()->setEnabled(!lastusedfiles_.empty() && mode_ != am_asdialog); });
    file->addSeparator();
    file->addAction(FileExitAction);

    QMenu* edit = bar->addMenu("&Edit");
    edit->addActions({EditCopyAction, EditCutAction, EditPasteAction});
    edit->addSeparator();
    edit->addActions({InsertLineAction, DeleteAction});
    edit->addSeparator();
    edit->addAction(InsertFileAction);
    edit->addSeparator();
    edit->addActions({SeparateCommandsAction, ConnectCommandsAction});
    edit->addSeparator();
    edit->addAction(EditSelectAllAction);

    QMenu* view = bar->addMenu("&View");
    view->addAction(ToggleColumnsAction);

    QMenu* dropbox = bar->addMenu("&Dropbox");
    dropbox->addActions({ImportFileAction, DeleteDropboxFileAction});
    dropbox->addSeparator();
    dropbox->addAction(ExportFileAction);

    QMenu* tools = bar->addMenu("&Tools");
    tools->addAction(OptionsAction);
    tools->addSeparator();
    // Rebuilt each time it opens; each item toggles one toolbar.
    toolbarsmenu_ = tools->addMenu("Toolbars ...");
    toolbarsmenu_->setObjectName("Menu_Toolbars");
    connect(toolbarsmenu_, &QMenu::aboutToShow, this, [this] {
        buildtoolbarsmenu(this, toolbarsmenu_, [this](QAction* item) { toggletoolbar(this, item); });
    });
    tools->addSeparator();
    tools->addAction(AboutAction);

    // Filled with the grid's columns by showcolumnspopup just before each pop-up.
    columnspopup_ = new QMenu(this);
    columnspopup_->setObjectName("ColumnsPopup");

    // The window's own pop-up offers the menu bar back while it is hidden.
    reactivatepopup_ = new QMenu(this);
    reactivatepopup_->setObjectName("ReactivateMainMenuPopUp");
    // A right click on the window itself builds the menu again. It pops up only when
    // buildreactivatemenu put something in it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        buildreactivatemenu(reactivatepopup_, menuBar(), [this] { showtoolbar(menuBar()); });
        if (!reactivatepopup_->isEmpty())
            reactivatepopup_->popup(mapToGlobal(at));
    });
}

// A nullptr entry in an action list makes a separator. The object names matter: saveState in
// closeEvent records toolbars and docks by them.
void Tmainform::createtoolbars()
{
    auto bar = [this](const char* name, const char* title, std::initializer_list<QAction*> actions) {
        QToolBar* toolbar = addToolBar(title);
        toolbar->setObjectName(name);
        toolbar->setIconSize(QSize(16, 16));
        for (QAction* a : actions) {
            if (a)
                toolbar->addAction(a);
            else
                toolbar->addSeparator();
        }
        return toolbar;
    };
    bar("FileBar", "File bar",
        {FileNewAction, nullptr, FileOpenAction, FileSaveAction, FileSaveAsAction, nullptr, AssembleAction, nullptr,
         ShowFileAction});
    bar("EditBar", "Edit bar",
        {EditCopyAction, EditCutAction, EditPasteAction, nullptr, InsertLineAction, DeleteAction, nullptr,
         InsertFileAction, nullptr, SeparateCommandsAction, ConnectCommandsAction});
    bar("ToolWinBar", "Tool window bar",
        {ErrorWindowAction, DisplayWindowAction, FoundLabelsWindowAction, FileDropBoxWindowAction});
    bar("DisplayBar", "Display bar", {HexAction, CharAction, nullptr, ToggleColumnsAction});
    bar("DropboxBar", "Dropbox bar", {ImportFileAction, DeleteDropboxFileAction, nullptr, ExportFileAction});
    bar("ToolsBar", "Tools bar", {OptionsAction, nullptr, HelpContextAction});
}

// Each tool window starts hidden; the layout restored in loadsettings decides which windows show
// again.
QDockWidget* Tmainform::maketoolwindow(const char* name, const char* title, QWidget* content,
                                       Qt::DockWidgetArea area, QAction* action)
{
    auto* dock = new TTBSizeGripToolWindow(title, this);
    dock->setObjectName(name);
    dock->setWidget(wrap(content));
    addDockWidget(area, dock);
    dock->hide();
    // Closing the tool window unchecks its action.
    connect(dock, &QDockWidget::visibilityChanged, this, [dock, action](bool) {
        if (dock->isHidden())
            action->setChecked(false);
    });
    return dock;
}

void Tmainform::createtoolwindows()
{
    // The model reads the label list through the raw pointer that labels_ owns.
    foundlabelsmodel_ = new TFoundLabelsModel(labels_.get(), this);
    foundlabelsview_ = new QTreeView;
    foundlabelsview_->setObjectName("FoundLabelsListView");
    foundlabelsview_->setModel(foundlabelsmodel_);
    foundlabelsview_->setRootIsDecorated(false);
    foundlabelsview_->setUniformRowHeights(true);
    foundlabelsview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    foundlabelsview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    foundlabelsview_->header()->setSectionsClickable(true);
    // A header click goes to FoundLabelsListViewColumnClick with the section index; a row click
    // goes to FoundLabelsListViewSelectItem with the row.
    connect(foundlabelsview_->header(), &QHeaderView::sectionClicked, this,
            &Tmainform::FoundLabelsListViewColumnClick);
    connect(foundlabelsview_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { FoundLabelsListViewSelectItem(index.row()); });
    foundlabelswindow_ = maketoolwindow("FoundLabelsToolWindow", foundlabelswindowtitle, foundlabelsview_,
                                        Qt::RightDockWidgetArea, FoundLabelsWindowAction);

    errorlist_ = new QListWidget;
    errorlist_->setObjectName("ErrorMessagesList");
    // Clicking a message moves the grid to the line it names (see gotoerror).
    connect(errorlist_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { gotoerror(fromqstring(item->text())); });
    errorwindow_ = maketoolwindow("ErrorMessagesToolWindow", errorwindowtitle, errorlist_,
                                  Qt::BottomDockWidgetArea, ErrorWindowAction);

    displaylist_ = new QListWidget;
    displaylist_->setObjectName("DisplayList");
    displaywindow_ = maketoolwindow("DisplayToolWindow", displaywindowtitle, displaylist_,
                                    Qt::BottomDockWidgetArea, DisplayWindowAction);

    dropboxview_ = new QTreeWidget;
    dropboxview_->setObjectName("FileDropBox");
    dropboxview_->setHeaderLabels({"Name:", "Size:"});
    dropboxview_->setRootIsDecorated(false);
    // Selecting a dropbox item recounts which actions are enabled: export, edit and delete need a
    // selected item.
    connect(dropboxview_, &QTreeWidget::currentItemChanged, this, &Tmainform::updateactions);
    connect(dropboxview_, &QTreeWidget::itemDoubleClicked, this, &Tmainform::editdropboxfile);
    // A right click shows the four actions added to the view below.
    dropboxview_->setContextMenuPolicy(Qt::ActionsContextMenu);
    dropboxview_->addActions({EditFileAction, ImportFileAction, ExportFileAction, DeleteDropboxFileAction});
    dropboxwindow_ = maketoolwindow("FileDropBoxToolWindow", dropboxwindowtitle, dropboxview_,
                                    Qt::BottomDockWidgetArea, FileDropBoxWindowAction);
}

// Labels are added left to right. Only the syntax help and the path have stretch 1, so they share
// the width the fixed labels leave.
void Tmainform::createstatusbar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    auto label = [bar](const char* name, int minimum, int stretch) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setMinimumWidth(minimum);
        bar->addWidget(l, stretch);
        return l;
    };
    xyinfolabel_ = label("XYInfoLabel", 120, 0);
    modifiedinfolabel_ = label("ModifiedInfoLabel", 70, 0);
    filetypeinfolabel_ = label("FileTypeInfoLabel", 80, 0);
    syntaxhelplabel_ = label("syntaxhelplabel", 200, 1);
    pathlabel_ = new TPathText(bar);
    pathlabel_->setObjectName("PathLabel");
    pathlabel_->setMinimumWidth(100);
    bar->addWidget(pathlabel_, 1);
}

// ---- Start-up ----------------------------------------------------------------

void Tmainform::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A desktop without a window manager may never activate the window: the
    // start-up work then runs once the window is up.
    if (firstactivationpending_)
        QTimer::singleShot(0, this, [this] {
            // Checked again when the timer fires, because a real activation may have run the
            // start-up work in between; the work runs once either way.
            if (firstactivationpending_)
                ApplicationEvents1Activate();
        });
    // Asks for an idle pass after each show.
    scheduleidle();
}

void Tmainform::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Losing activation, or minimising, closes the cell editor so its text goes into the row.
    // Activation, or a restore, resumes editing.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            ApplicationEvents1Activate();
        } else {
            editornew_->stopediting();
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            editornew_->stopediting();
        else
            editornew_->resumeediting();
        scheduleidle();
    }
}

void Tmainform::ApplicationEvents1Activate()
{
    // The start-up work runs once, at the first activation. mode_ is set before loadsettings,
    // which reads the settings keys for that mode, and the command-line file opens last, when
    // everything is in place.
    if (firstactivationpending_) {
        setupfilewindow();
        aboutform_->setup(drawaboutpicture(), getapplicationname(tamselapplication));
        std::string value;
        // WRITEPROTECTION=ON, in any letter case, sets write protection; other values leave it as
        // it is.
        if (OnGetCommandLineParameter("WRITEPROTECTION", value) && uppercase(value) == "ON")
            writeprotection_ = true;
        mode_ = commandlinemode();
        if (mode_ == am_asdialog)
            updatecaption();
        setupfamilyprotocol();
        loadsettings();
        std::string filename;
        // The parameter with the empty name is taken as the file to open; surrounding blanks are
        // trimmed.
        OnGetCommandLineParameter("", filename);
        filename = trim(filename);
        // Start-up is done even when the file fails to open: its error is
        // shown once and the work is not repeated.
        firstactivationpending_ = false;
        if (!filename.empty())
            openfile(filename);
        updatecaption();
    }
    // Every activation, not only the first, resumes editing and asks for an idle pass.
    editornew_->resumeediting();
    scheduleidle();
}

// The command line is read again on each call, because loadwindowplaces runs from setVisible
// before activation sets mode_. ASDIALOG=YES wins over INOSTREL=YES; otherwise the mode is normal.
Tapplicationmode Tmainform::commandlinemode() const
{
    std::string value;
    if (OnGetCommandLineParameter && OnGetCommandLineParameter("ASDIALOG", value) && uppercase(value) == "YES")
        return am_asdialog;
    if (OnGetCommandLineParameter && OnGetCommandLineParameter("INOSTREL", value) && uppercase(value) == "YES")
        return am_inlauncher;
    return am_normal;
}

void Tmainform::setVisible(bool visible)
{
    // A window system takes a place and a maximised state reliably before
    // it shows the window, by its frame; given to a shown window, they are
    // requests its window manager answers later, and a maximised window came
    // back at another place and size at each start, its normal size lost.
    if (visible && !windowplacesloaded_)
        loadwindowplaces();
    QMainWindow::setVisible(visible);
}

void Tmainform::loadwindowplaces()
{
    // The flag is set first, so the places are read once even when the settings key is missing.
    windowplacesloaded_ = true;
    TSafeRegistry registry;
    registry.setrootkey(HKEY_CURRENT_USER);
    // The mode comes from commandlinemode(), because mode_ is not yet set when the window is first
    // shown.
    if (!registry.openkeyreadonly(getsettingskey(tamselapplication, 1, commandlinemode())))
        return;
    loadwindowposition(registry, this, "MainWindow");
    loadwindowposition(registry, filewindow_, "FileWindow");
    registry.closekey();
}

void Tmainform::loadsettings()
{
    // A window that was never shown has not read its places yet.
    if (!windowplacesloaded_)
        loadwindowplaces();
    TSafeRegistry registry;
    registry.setrootkey(HKEY_CURRENT_USER);
    if (registry.openkeyreadonly(getsettingskey(tamselapplication, 1, mode_))) {
        // A name stored on Windows: "\\" separates folders here too; a drive
        // letter names nothing on this system, so the file beside the program stays.
        const std::string romlabels = registry.readstringdefault("RomLabelsFile", romlabelsfile_);
        if (!isdriveletterpath(romlabels))
            romlabelsfile_ = portpathtext(romlabels);
        // The grid's column widths; an empty default is passed when none are stored.
        setcolumnlayout(editornew_, registry.readstringdefault("EditorColumnWidths", ""));
        loadlastusedfiles(registry);
        registry.closekey();
    }
    TSafeRegistry bars;
    bars.setrootkey(HKEY_CURRENT_USER);
    if (bars.openkeyreadonly(getsettingskey(tamselapplication, 2, mode_))) {
        std::string layout;
        // The toolbars are wrapped only when a stored layout was restored; the queued call runs
        // after the restore has taken effect.
        if (bars.readbinarydata("Layout", layout)) {
            restorewindowlayout(this, layout);
            // In rows for this screen once the restored layout is in place.
            QMetaObject::invokeMethod(this, [this] { wraptoolbars(this); }, Qt::QueuedConnection);
        }
        // The layout holds the toolbars and docks; the menu bar goes beside it.
        bool menubarvisible;
        if (bars.readbool("MainMenuBarVisible", menubarvisible))
            menuBar()->setVisible(menubarvisible);
        bars.closekey();
    }
    // The tool windows' actions follow what the layout showed.
    ErrorWindowAction->setChecked(!errorwindow_->isHidden());
    DisplayWindowAction->setChecked(!displaywindow_->isHidden());
    FoundLabelsWindowAction->setChecked(!foundlabelswindow_->isHidden());
    FileDropBoxWindowAction->setChecked(!dropboxwindow_->isHidden());
}

void Tmainform::savesettings()
{
    // Key 0 holds the program's path. Key 1 holds the labels file, window places, column widths
    // and recent files. The toolbar layout is written to key 2 by closeEvent.
    TSafeRegistry registry;
    registry.setrootkey(HKEY_CURRENT_USER);
    if (registry.openkey(getsettingskey(tamselapplication, 0, mode_), true)) {
        registry.writestring("Path", programfilename());
        registry.closekey();
    }
    if (registry.openkey(getsettingskey(tamselapplication, 1, mode_), true)) {
        registry.writestring("RomLabelsFile", romlabelsfile_);
        savewindowposition(registry, this, "MainWindow");
        // The file window's place is written only when that window has been shown
        // (filewindowshown_), so a window never shown keeps the stored place.
        if (filewindowshown_)
            savewindowposition(registry, filewindow_, "FileWindow");
        registry.writestring("EditorColumnWidths", getcolumnlayout(editornew_));
        savelastusedfiles(registry);
        registry.closekey();
    }
}

void Tmainform::loadlastusedfiles(TSafeRegistry& registry)
{
    lastusedfiles_.clear();
    // The stored count is read first, at most 1000 entries are read, empty names are skipped and
    // at most 10 are kept. Example: a count of 12 with entry 3 empty keeps entries 1, 2 and 4–11,
    // and drops 12. A negative count reads nothing.
    int32_t n = registry.readintegerdefault("LastUsedFiles", 0);
    for (int32_t i = 1; i <= std::min<int32_t>(n, 1000); ++i) {
        std::string name = registry.readstringdefault("LastUsedFile" + inttotext(i), "");
        if (!name.empty() && static_cast<int>(lastusedfiles_.size()) < maxlastusedfiles)
            lastusedfiles_.push_back(name);
    }
}

void Tmainform::savelastusedfiles(TSafeRegistry& registry)
{
    // The count is written with the entries numbered from 1. Loading reads only that many, so
    // higher-numbered entries left in the key are ignored.
    registry.writeinteger("LastUsedFiles", static_cast<int32_t>(lastusedfiles_.size()));
    for (size_t i = 0; i < lastusedfiles_.size(); ++i)
        registry.writestring("LastUsedFile" + inttotext(static_cast<int64_t>(i) + 1), lastusedfiles_[i]);
}

void Tmainform::addlastusedfile(const std::string& filename)
{
    if (filename.empty())
        return;
    // The name moves to the front, with exact-string duplicates removed first. Example: [a, b, c]
    // with b added becomes [b, a, c]; a new name at the full 10 pushes out the last one.
    std::erase(lastusedfiles_, filename);
    lastusedfiles_.insert(lastusedfiles_.begin(), filename);
    if (static_cast<int>(lastusedfiles_.size()) > maxlastusedfiles)
        lastusedfiles_.resize(maxlastusedfiles);
}

void Tmainform::rebuildlastusedmenu()
{
    lastusedmenu_->clear();
    QFontMetrics metrics(lastusedmenu_->font());
    auto width = [&metrics](const std::string& text) { return metrics.horizontalAdvance(pathtoqstring(text)); };
    // Each item shows its path shortened to 240 pixels in the menu's font. Its data is the list
    // index, and -1 marks the clear item.
    for (size_t i = 0; i < lastusedfiles_.size(); ++i) {
        const std::string name = lastusedfiles_[i];
        QAction* item = lastusedmenu_->addAction(pathtoqstring(shortenpath(name, width, 240)));
        item->setData(static_cast<int>(i));
        // A file gone since is said so, as Open says it.
        connect(item, &QAction::triggered, this, [this, name] { whenidle([this, name] { openfile(name); }); });
    }
    lastusedmenu_->addSeparator();
    QAction* clear = lastusedmenu_->addAction("&Clear last used files list");
    clear->setData(-1);
    connect(clear, &QAction::triggered, this, [this] { lastusedfiles_.clear(); });
}

// ---- Idle --------------------------------------------------------------------

void Tmainform::scheduleidle()
{
    // However often asked, one run follows once the queue is empty.
    if (!idletimer_.isActive() && !inidle_)
        idletimer_.start();
}

void Tmainform::ApplicationEvents1Idle()
{
    // The rows stay as they are while the assembler reads and writes them;
    // the run schedules the idle work again when it ends.
    if (assembling_)
        return;
    inidle_ = true;
    // updateactions runs on every idle pass, so enabled states follow the rows, the selection and
    // the clipboard without per-event bookkeeping.
    updateactions();
    // The current row always stays: the count keeps one row after it.
    model_.adjustrowcount();
    showsyntaxhelp();
    int first, last;
    // The status shows a row count or the current line. Example: a selection of rows 3..7 shows "5
    // lines selected".
    if (model_.getselection(first, last))
        xyinfolabel_->setText(QString::number(last - first + 1) + " lines selected");
    else
        xyinfolabel_->setText("line " + QString::number(model_.currentline()));
    // A row selection keeps the cell editor closed. Otherwise a pending request opens it once, and
    // the flag is cleared so the next pass does not reopen it.
    if (model_.hasselection()) {
        editornew_->stopediting();
    } else if (editornew_->editingpending) {
        editornew_->startediting();
        editornew_->editingpending = false;
    }
    // The bytes button is placed once per request, like the editor.
    if (editornew_->bytesbuttonpending) {
        editornew_->placebytesbutton();
        editornew_->bytesbuttonpending = false;
    }
    inidle_ = false;
}

void Tmainform::showsyntaxhelp()
{
    QString caption, hint;
    QLineEdit* editor = editornew_->celleditor();
    // Help is shown only while a cell editor is open in the Commands column and the language
    // supplies getkeywordhelp. In every other case the label is cleared.
    if (editor && model_.currentcolumn() == sc_commands && model_.language().getkeywordhelp) {
        // The colon search runs on blankquotedtext's result; the help is asked of the text as
        // typed.
        std::string text = blankquotedtext(fromqstring(editor->text()), false);
        // The caret is clamped to the length of the searched text.
        int caret = std::min<int>(editor->cursorPosition(), static_cast<int>(text.size()));
        // The statement under the caret starts after the nearest ":" before it
        // that is no ":=" (a colon right at the caret counts as none).
        int start = 0;
        // Example: with "ld a,1:ret" and the caret at 10, the colon at 6 gives start 7 and the
        // help gets "ret". With the caret at 7, right after that colon, the start is 0. In "x:=5"
        // the colon is followed by '=', so the start stays 0.
        for (int i = caret - 1; i >= 0; --i)
            if (text[static_cast<size_t>(i)] == ':' &&
                !(static_cast<size_t>(i) + 1 < text.size() && text[static_cast<size_t>(i) + 1] == '=')) {
                start = i + 1 == caret ? 0 : i + 1;
                break;
            }
        // The statement runs from start to the end of the cell's text, not just to the caret.
        std::string help = model_.language().getkeywordhelp(fromqstring(editor->text()).substr(start));
        if (!help.empty()) {
            // The help text holds a caption, a '\0' and a tooltip. Without a '\0', it is all
            // caption and the tooltip is empty.
            size_t zero = help.find('\0');
            caption = toqstring(help.substr(0, zero));
            hint = zero == std::string::npos ? QString() : toqstring(help.substr(zero + 1));
        }
    }
    syntaxhelplabel_->setText(caption);
    syntaxhelplabel_->setToolTip(hint);
}

void Tmainform::updateactions()
{
    const bool notdialog = mode_ != am_asdialog;
    FileOpenAction->setEnabled(notdialog);
    FileSaveAsAction->setEnabled(notdialog);
    // The recent-files submenu is disabled in dialog mode and while the list is empty.
    lastusedmenu_->menuAction()->setEnabled(notdialog && !lastusedfiles_.empty());
    // Text typed into the open cell counts as a change: it goes into the row
    // when saving starts, and Ctrl+S must not be dead until the cell is left.
    const QLineEdit* editor = editornew_ ? editornew_->celleditor() : nullptr;
    const bool typing = editor && editor->isModified();
    FileSaveAction->setEnabled((model_.modified() || typing) && notdialog);
    if (!notdialog)
        ShowFileAction->setEnabled(false);
    // Copy, cut and connect need a row selection; separating asks the model whether the current
    // line can be split.
    const bool range = model_.hasselection();
    EditCopyAction->setEnabled(range);
    EditCutAction->setEnabled(range);
    ConnectCommandsAction->setEnabled(range);
    SeparateCommandsAction->setEnabled(model_.canseparatecommands());
    EditPasteAction->setEnabled(clipboardhastext_);
    const bool dropboxselected = dropbox_->getfileitem(dropbox_->selectedindex()) != nullptr;
    ExportFileAction->setEnabled(dropboxselected);
    EditFileAction->setEnabled(dropboxselected);
    DeleteDropboxFileAction->setEnabled(dropboxselected);
    // While assembling, setassemblingstate(true) runs last, so its states override the ones set
    // above.
    if (assembling_)
        setassemblingstate(true);
}

// ---- Caption -----------------------------------------------------------------

bool Tmainform::needsfilename() const
{
    // Save asks for a name when the document has none, is an archive member, or has a type Save
    // cannot write under its own name.
    return documentname_.empty() || documentarchive_ || documentfiletype_ == ft_none;
}

void Tmainform::setdocumentname(const std::string& filename)
{
    documentname_ = filename;
    derivedname_ = false;
    // The type is judged by the mode: in container mode any known type, otherwise only asm or bin
    // (sourcefiletype). A shown name, derived name or archive flag from earlier is cleared.
    documentfiletype_ = filelistmode_ == 1 ? getfiletype(filename) : sourcefiletype(filename);
    documentarchive_ = false;
    documentshown_.clear();
    updatecaption();
}

int Tmainform::sourcefiletype(const std::string& filename)
{
    // Narrows getfiletype to the two source types; any other type, a container's for example,
    // becomes ft_none.
    const int type = getfiletype(filename);
    return type == ft_asm || type == ft_bin ? type : int(ft_none);
}

void Tmainform::updatecaption()
{
    // In dialog mode the status bar shows a fixed caption instead of a file path, and the title is
    // left as it is.
    if (mode_ == am_asdialog) {
        filetypeinfolabel_->clear();
        pathlabel_->setcaption("Editing datablock from main program...");
        return;
    }
    const std::string extension = lowercase(getfileextension(documentname_));
    // The label reads "*.asm-file" or "*.bin-file", is built from the extension for another known
    // type, and is empty for an unknown type.
    filetypeinfolabel_->setText(documentfiletype_ == ft_asm ? "*.asm-file"
                                : documentfiletype_ == ft_bin  ? "*.bin-file"
                                : documentfiletype_ != ft_none && !extension.empty()
                                    ? toqstring("*." + extension + "-file")
                                    : "");
    // The shown name, an archive with its member for example, is preferred for the path label and
    // the title. The title adds the path, shortened to 400 pixels, only for a named document of
    // known type.
    const std::string& shown = documentshown_.empty() ? documentname_ : documentshown_;
    pathlabel_->setcaption(shown);
    QString caption = toqstring(getapplicationtitle(tamselapplication));
    if (!documentname_.empty() && documentfiletype_ != ft_none) {
        QFontMetrics metrics(font());
        auto width = [&metrics](const std::string& text) { return metrics.horizontalAdvance(pathtoqstring(text)); };
        caption += "[" + pathtoqstring(shortenpath(shown, width, 400)) + "]";
    }
    setWindowTitle(caption);
}

// ---- Documents ---------------------------------------------------------------

void Tmainform::openfile(const std::string& name)
{
    if (name.empty())
        return;
    int64_t size;
    // The size query doubles as a check that the file exists and can be read; the message gives
    // unreadablereason's reason.
    if (!getfilesize(name, size, false)) {
        showmessage(loadfailuretext(name, unreadablereason(name)), mk_error);
        return;
    }
    // What a save of this file that was killed left beside it goes.
    removestaletemporaries(name);
    // A member of an archive is opened from its extracted copy, and named
    // as the user chose it: the archive and the member.
    std::string filename = name, shown = name;
    if (isarchivefile(name)) {
        std::string member;
        // When nothing usable is extracted, opening stops here without a message of its own.
        if (!extractarchivemember(name, openfiletypes, filename, member))
            return;
        shown = archivemembername(name, member);
    }
    // The user is asked about unsaved changes only once the file is readable and extracted. Cancel
    // leaves the current document untouched.
    if (!querysavechanges())
        return;
    // The earlier cursor is kept, so every path below restores it.
    QCursor previous = cursor_;
    setformcursor(Qt::WaitCursor);
    const int type = getfiletype(filename);
    const bool member = filename != name;
    // Container files have their own loader. The archive member is marked only when loading
    // succeeded.
    if (iscontainerfiletype(type)) {
        if (opencontainerfile(filename, shown) && member)
            markarchivemember(name, shown, filename);
        setformcursor(previous);
        updateactions();
        return;
    }
    switch (sourcefiletype(filename)) {
    case ft_asm:
        if (loadsourcefile(filename, shown)) {
            setfilelistmode(0);
            opened(filename);
            if (member)
                markarchivemember(name, shown, filename);
        }
        break;
    // Example: "/p/game.bin" opens as a document named "/p/game.asm" while "/p/game.bin" goes into
    // the recent list. derivedname_ makes the first Save ask before overwriting an existing
    // game.asm, and the document counts as unmodified, written in the default format.
    case ft_bin:
        if (loadbinaryfile(filename, shown)) {
            setfilelistmode(0);
            addlastusedfile(filename);
            // Save writes assembler source beside the binary file.
            const std::string extension = extensionof(filename);
            setdocumentname(filename.substr(0, filename.size() - extension.size()) + ".asm");
            derivedname_ = true;
            lostcharacters_ = false;
            documentformat_ = Ttextformat();
            model_.setmodified(false);
            if (member)
                markarchivemember(name, shown, filename);
        }
        break;
    default:
        // Any other extension is refused with a message that names it.
        showmessage(mainmessage(mm_extensionnotsupported, {filenametext(extensionof(filename))}), mk_error);
        break;
    }
    setformcursor(previous);
    updateactions();
}

// Names the document, puts it at the front of the recent files and marks it unmodified and not
// assembled.
void Tmainform::opened(const std::string& filename)
{
    setdocumentname(filename);
    addlastusedfile(filename);
    model_.setmodified(false);
    model_.setassembled(false);
}

// Source files are read whole into the grid: a file far beyond any source
// (a disk image named .asm, say) is refused instead of filling the memory.
bool Tmainform::sourcefitsinmemory(const std::string& filename, const std::string& shown)
{
    // A failed size query does not refuse the file here; the read that follows reports the
    // problem.
    int64_t size = 0;
    if (getfilesize(filename, size, false) && size > maxsourcefilesize) {
        showmessage(mainmessage(mm_toobigassource, {filenametext(shown)}), mk_error);
        return false;
    }
    return true;
}

// Reads a source file for insertion. The list is cleared first, and the result is
// parsesourcetext's. A failed read returns false without a message; insertfile reports it.
bool Tmainform::readassemblerfile(const std::string& filename, Tdecodelist& list)
{
    list.clear();
    std::string text;
    Ttextformat format;
    if (!sourcefitsinmemory(filename, filename) || !readwholefile(filename, text))
        return false;
    // Its rows go into the document: what they cannot hold is said now.
    if (decodesource(text, format))
        showmessage(mainmessage(mm_insertedcharactersreplaced, {filenametext(filepart(filename))}), mk_warning);
    return model_.parsesourcetext(text, list);
}

bool Tmainform::loadsourcefile(const std::string& filename, const std::string& shown)
{
    Tdecodelist list;
    std::string text;
    // The size check comes before the read, so an oversized file is never loaded into memory.
    if (!sourcefitsinmemory(filename, shown))
        return false;
    if (!readwholefile(filename, text)) {
        showmessage(loadfailuretext(shown, unreadablereason(filename)), mk_error);
        return false;
    }
    // A UTF-8 character outside Windows-1252 reads as "?": the user is told
    // now, and saving over the file asks, rather than losing it unseen.
    Ttextformat format;
    lostcharacters_ = decodesource(text, format);
    if (lostcharacters_)
        showmessage(mainmessage(mm_charactersreplaced, {filenametext(filepart(shown))}), mk_warning);
    model_.parsesourcetext(text, list);
    std::string().swap(text); // the rows hold it now
    // The cell editor closes before the rows are replaced.
    editornew_->stopediting();
    model_.loadlines(list);
    // Saved again the way it came.
    documentformat_ = format;
    model_.setmodified(false);
    model_.setassembled(false);
    // The cursor goes to row 1, Commands column, with no selection.
    editornew_->gotocell(1, sc_commands);
    model_.resetselection();
    editornew_->holdediting();
    return true;
}

void Tmainform::newdocument()
{
    // A Cancel in querysavechanges keeps the old document.
    if (!querysavechanges())
        return;
    // Every document field goes back to the state the constructor sets: unnamed, asm type,
    // file-list mode 0, default text format, no lost characters.
    editornew_->stopediting();
    model_.clearall();
    editornew_->gotocell(1, sc_commands);
    editornew_->editingpending = true;
    setfilelistmode(0);
    documentname_.clear();
    documentfiletype_ = ft_asm;
    documentarchive_ = false;
    documentshown_.clear();
    documentformat_ = Ttextformat();
    lostcharacters_ = false;
    model_.setmodified(false);
    model_.setassembled(false);
    // The labels found belong to the document that is gone.
    labels_->clear();
    labeltablechanged();
    updatecaption();
}

void Tmainform::takecelltext(QAction* action)
{
    // Copy, cut and paste work on the cell being typed; every other command
    // starts from the rows with the typed text in them.
    if (action == EditCopyAction || action == EditCutAction || action == EditPasteAction || !editornew_->editing())
        return;
    // Any other command finds the typed text already in the row.
    editornew_->suspendediting();
}

bool Tmainform::querysavechanges()
{
    // The text of the open cell counts; a cell that refused it gets it back
    // and the command that would lose it does not go on.
    editornew_->stopediting();
    // A cell that refused its text stops the command, and the user keeps what was typed.
    if (editornew_->tellrefusals())
        return false;
    if (!model_.modified())
        return true;
    // The question fits the case: accepting the block in dialog mode with a caller, saving a named
    // file, or saving an unnamed one.
    std::string question;
    if (mode_ == am_asdialog && !callerwindow_.empty())
        question = "Your editor content has changed. Do you want to accept it?";
    else if (!needsfilename())
        question = filenametext(filepart(documentname_)) + "\r\nhas been changed. Do you want to save it?";
    else
        question = "Your file has been changed. Do you want to save it?";
    // Yes goes on only if savefile succeeds, No goes on and drops the edits, and Cancel or a
    // closed box stops the command.
    switch (askquestion(question, qb_yesnocancel, qa_yes)) {
    case qa_yes:
        return savefile();
    case qa_no:
        return true;
    default:
        return false;
    }
}

bool Tmainform::savefile()
{
    // Editing a calling program's block: the block goes back. The modified
    // state is cleared only when it went back; otherwise the edits are
    // still only here and the window stays open.
    if (mode_ == am_asdialog && !callerwindow_.empty()) {
        if (model_.modified() && returndatablock())
            model_.setmodified(false);
        if (model_.modified())
            return false;
        close();
        return true;
    }
    // A chosen name becomes the document's only once the file is written:
    // taken at once, a refused overwrite left the document named after the
    // other file, and the next Save replaced that file without asking.
    if (filelistmode_ == 1) {
        // In container mode, a document that already has a usable name keeps it without a dialog.
        // ask is true only when a new name was chosen, so overwriting is confirmed only then.
        std::string name = documentname_;
        const bool ask = needsfilename();
        if (ask) {
            name = withdefaultextension(OnChooseSaveFile ? OnChooseSaveFile() : std::string());
            if (name.empty())
                return false;
        }
        if (getfiletype(name) == ft_none) {
            showmessage(mainmessage(mm_illegalextension), mk_error);
            return false;
        }
        if (!confirmoverwrite(name, ask) || !savecontainerfile(name))
            return false;
        setdocumentname(name);
        addlastusedfile(name);
        return true;
    }
    // In source mode, an unusable name leads through a dialog; saveassemblerfile then confirms any
    // overwrite.
    if (needsfilename()) {
        std::string name = withdefaultextension(OnChooseSaveFile ? OnChooseSaveFile() : std::string());
        if (name.empty())
            return false;
        if (sourcefiletype(name) == ft_none) {
            showmessage(mainmessage(mm_illegalextension), mk_error);
            return false;
        }
        return saveassemblerfile(name, true);
    }
    // Saving over a file whose loading replaced characters needs an explicit Yes; the default
    // answer is No.
    if (lostcharacters_ &&
        askquestion(filenametext(filepart(documentname_)) +
                        "\r\nholds characters shown as \"?\" that saving replaces. Save it anyway?",
                    qb_yesnocancel, qa_no) != qa_yes)
        return false;
    // A name made from an opened binary file may hit a file that was never
    // loaded: that one is not overwritten without asking.
    return saveassemblerfile(documentname_, derivedname_);
}

bool Tmainform::saveassemblerfile(const std::string& filename, bool ask)
{
    QCursor previous = cursor_;
    setformcursor(Qt::WaitCursor);
    bool ok = false;
    // Only an asm name is written; a bin name gets this message.
    if (sourcefiletype(filename) != ft_asm) {
        showmessage("Illegal file extension. File not saved.", mk_error);
    } else if (writeassemblerfile(filename, ask)) {
        // After a successful write the file holds exactly what the rows show, so the earlier
        // character loss no longer applies.
        lostcharacters_ = false;
        setdocumentname(filename);
        addlastusedfile(filename);
        model_.setmodified(false);
        ok = true;
    }
    // The cursor is restored whether or not the write succeeded.
    setformcursor(previous);
    return ok;
}

bool Tmainform::confirmoverwrite(const std::string& filename, bool ask)
{
    // No question is asked when ask is false or the file does not exist. Otherwise only Yes allows
    // the overwrite; No is the default answer.
    if (!ask || !QFileInfo::exists(QString::fromStdString(filename)))
        return true;
    return askquestion(mainmessage(mm_overwrite), qb_yesnocancel, qa_no) == qa_yes;
}

bool Tmainform::writeassemblerfile(const std::string& filename, bool ask)
{
    if (!confirmoverwrite(filename, ask))
        return false;
    editornew_->stopediting();
    // Every row is written: the selection is for copying, not for saving.
    std::vector<std::string> lines;
    // formatsourcelines is asked for rows 1 through the line count; false means there is nothing
    // to write, and a warning says so.
    if (!model_.formatsourcelines(1, model_.getlinecount(), lines)) {
        showmessage(mainmessage(mm_nothingtosave), mk_warning);
        return false;
    }
    // Through a temporary file, so a failed write leaves the old file whole.
    int error = 0;
    // writetextfile uses the format the file was read in. The error code it returns goes into the
    // message.
    if (!writetextfile(filename, lines, documentformat_, &error)) {
        showmessage(mainmessage(mm_notwritten, {filenametext(filename), writeerrortext(error)}), mk_error);
        return false;
    }
    return true;
}

bool Tmainform::copyselection()
{
    int first, last;
    // With no selection, nothing reaches the clipboard and false is returned, so cut keeps the
    // rows.
    if (!model_.getselection(first, last))
        return false;
    std::vector<std::string> lines;
    if (!model_.formatsourcelines(first, last, lines))
        return false;
    // The lines are joined with "\n".
    QApplication::clipboard()->setText(toqstring(joinstrings(lines, "\n")));
    return true;
}

void Tmainform::pastefromclipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // An empty clipboard or one without text pastes nothing, without a message.
    if (!data || !data->hasText() || data->text().isEmpty())
        return;
    const QString pasted = data->text();
    QLineEdit* editor = editornew_->celleditor();
    if (editor) {
        // One line goes into the cell as it stands: the cell's rules judge
        // it (characters outside Windows-1252 too) when it is left.
        QStringList lines = pasted.split(QRegularExpression("\r\n|\r|\n"));
        if (lines.size() == 2 && lines.back().isEmpty())
            lines.removeLast();
        if (lines.size() == 1) {
            editor->insert(lines[0]);
            return;
        }
    }
    // Multi-line text goes into rows. toStdString gives UTF-8, and decodesource turns it into the
    // rows' encoding; the loss is reported below through unholdablecharacters.
    std::string text = pasted.toStdString();
    Ttextformat format;
    decodesource(text, format);
    Tdecodelist list;
    model_.parsesourcetext(text, list);
    // Text that parses into no rows is refused with a message, and the grid is left as it was.
    if (list.count() == 0) {
        showmessage("Could not read assembler code from clipboard!", mk_error);
        return;
    }
    editornew_->stopediting();
    // Pasted rows replace a row selection, starting at the current line left after the deletion.
    if (model_.hasselection()) {
        model_.deleteselection();
        editornew_->gotocell(model_.currentline(), sc_commands);
    }
    // The rows the pasted lines go to, from the first on.
    const int firstrow = std::clamp(model_.currentline(), 1, model_.getlinecount());
    model_.insertlines(list);
    editornew_->gotocell(model_.currentline(), sc_commands);
    editornew_->editingpending = true;
    // What became "?" is named as typing names it, with the rows it now
    // stands in.
    if (const std::string lost = unholdablecharacters(pasted, firstrow); !lost.empty())
        showmessage(mainmessage(mm_pastedcharactersreplaced, {lost}), mk_warning);
}

void Tmainform::insertfile(const std::string& filename)
{
    // A missing file is reported with its reason before its type is checked.
    if (!fileexists(filename)) {
        showmessage(loadfailuretext(filename, unreadablereason(filename)), mk_error);
        return;
    }
    const int type = sourcefiletype(filename);
    if (type != ft_asm && type != ft_bin) {
        showmessage("Invalid file type!", mk_error);
        return;
    }
    Tdecodelist list;
    // Disassembling starts from the top of the grid; the code goes where the
    // cursor was all the same, and means its bytes wherever it stands.
    const int line = model_.currentline(), column = model_.currentcolumn();
    const bool read = type == ft_asm ? readassemblerfile(filename, list)
                                     : readbinaryfile(filename, filename, list, true, rowaddress(line));
    editornew_->gotocell(line, column);
    // A failed read and a file that gives no rows get the same message, and the rows stay as they
    // were.
    if (!read || list.count() == 0) {
        showmessage("File read error!", mk_error);
        return;
    }
    editornew_->stopediting();
    model_.insertlines(list);
    editornew_->gotocell(model_.currentline(), sc_commands);
    editornew_->editingpending = true;
}

// ---- Tool windows ------------------------------------------------------------

void Tmainform::seterrorwindowvisible(bool visible)
{
    // Showing or hiding from code keeps the window's button and menu item in step.
    errorwindow_->setVisible(visible);
    ErrorWindowAction->setChecked(visible);
}

void Tmainform::setdisplaywindowvisible(bool visible)
{
    displaywindow_->setVisible(visible);
    DisplayWindowAction->setChecked(visible);
}

void Tmainform::setfoundlabelswindowvisible(bool visible)
{
    foundlabelswindow_->setVisible(visible);
    FoundLabelsWindowAction->setChecked(visible);
}

void Tmainform::setfiledropboxwindowvisible(bool visible)
{
    dropboxwindow_->setVisible(visible);
    FileDropBoxWindowAction->setChecked(visible);
}

void Tmainform::adderror(const std::string& text)
{
    // An error shows the window. A message already in the list, by exact text, is not added again
    // and does not widen the window.
    seterrorwindowvisible(true);
    QString line = toqstring(text);
    if (errorlist_->findItems(line, Qt::MatchExactly).isEmpty()) {
        errorlist_->addItem(line);
        widentomessage(this, errorwindow_, errorlist_, errorlist_->count() - 1);
    }
}

void Tmainform::adddisplay(const std::string& text)
{
    // Unlike errors, display lines are all kept, repeated ones too.
    setdisplaywindowvisible(true);
    displaylist_->addItem(toqstring(text));
    widentomessage(this, displaywindow_, displaylist_, displaylist_->count() - 1);
}

void Tmainform::cleardisplay()
{
    // The list is cleared with the window shown, so the output that follows appears in view.
    setdisplaywindowvisible(true);
    displaylist_->clear();
}

void Tmainform::gotoerror(const std::string& message)
{
    size_t at = message.find("in line ");
    if (at == std::string::npos)
        return;
    size_t from = at + 8, to = from;
    while (to < message.size() && message[to] >= '0' && message[to] <= '9')
        ++to;
    int32_t line;
    if (to > from && texttoint(message.substr(from, to - from), line))
        editornew_->gotoline(line);
}

void Tmainform::OptionsActionExecute()
{
    // The dialog edits the current values in place; a false result means Cancel, and nothing is
    // applied.
    int layout = mainformresizer_->geticonscaling();
    // The Beta BASIC files live in the settings, where the loaders read them.
    std::vector<std::string> betabasicfiles;
    for (std::string_view setting : betabasicsettings())
        betabasicfiles.push_back(readbetabasicsetting(setting));
    if (!optionsform_->execute(options_.autoexplode, options_.autoselectscreen, options_.blocksof6912asscreens,
                               options_.autoexpandto6912, options_.autoexpandsizes, options_.pzxcompatibility,
                               romlabelsfile_, layout, options_.undorange, betabasicfiles))
        return;
    // The dialog's layout choice maps to icon scaling: 1 is medium, 2 is large, and anything else
    // is small.
    mainformresizer_->seticonscaling(layout == 1 ? ics_medium : layout == 2 ? ics_large : ics_small);
    const std::vector<std::string_view> settings = betabasicsettings();
    // Only the files the user changed are written back, each checked against its stored value;
    // each failed write gets its own message.
    for (size_t k = 0; k < settings.size() && k < betabasicfiles.size(); ++k)
        if (betabasicfiles[k] != readbetabasicsetting(settings[k]) &&
            !writebetabasicsetting(settings[k], betabasicfiles[k]))
            showmessage("The Beta BASIC " + std::string(settings[k]) + " file could not be stored in the settings.",
                        mk_error);
}

void Tmainform::AboutActionExecute()
{
    aboutform_->showbox();
}

void Tmainform::showcolumnspopup()
{
    // The menu is filled again for the grid's current columns and pops up at the mouse.
    fillcolumnsmenu(columnspopup_, editornew_);
    columnspopup_->popup(QCursor::pos());
}

// ---- Cursors and context help ------------------------------------------------

void Tmainform::setformcursor(const QCursor& cursor)
{
    // cursor_ is the cursor the window wants. While context help is on, the question-mark cursor
    // shows instead, and setcontexthelp applies cursor_ again when the mode changes.
    cursor_ = cursor;
    setcontrolcursor(this, HelpContextAction->isChecked() ? QCursor(Qt::WhatsThisCursor) : cursor);
}

void Tmainform::setcontexthelp(bool on)
{
    HelpContextAction->setChecked(on);
    contexthelpmode_ = on;
    setformcursor(cursor_);
}

// ---- Events ------------------------------------------------------------------

bool Tmainform::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // In context-help mode, a left or right click ends the mode wherever it lands. The click
        // is swallowed only when a help page opened; otherwise it goes on to its target.
        if (contexthelpmode_) {
            // The next click anywhere shows the help of what it hits.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
                // The click shows the help of what it hits; where nothing
                // has a page it ends the mode and does its usual work.
                int context = gethelpcontextat(this, mouse->globalPosition().toPoint());
                setcontexthelp(false);
                if (context != 0 && openhelp(context))
                    return true;
            }
        }
        scheduleidle();
        break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* widget = qobject_cast<QWidget*>(watched);
        // Only keys released in this window with no modifier count, and repeats are ignored. F10
        // shows the menu bar; Delete on the grid with a row selection deletes those rows.
        if (widget && widget->window() == this && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
            if (key->key() == Qt::Key_F10)
                showtoolbar(menuBar());
            else if (key->key() == Qt::Key_Delete && model_.hasselection() && watched == editornew_) {
                model_.deleteselection();
                editornew_->gotocell(model_.currentline(), sc_commands);
                editornew_->editingpending = true;
            }
        }
        scheduleidle();
        break;
    }
    // A shortcut of one of this window's actions takes the typed cell text before the action runs,
    // as OnShortcutKey does for the grid.
    case QEvent::Shortcut:
        if (auto* action = qobject_cast<QAction*>(watched); action && action->parent() == this)
            takecelltext(action);
        break;
    case QEvent::KeyPress:
        // F1 in any window of the program (the file window, a dialog) opens
        // the help of the part that has the focus, else of the window itself.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 && qobject_cast<QWidget*>(watched)) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            // The program's other windows get F1 help only when they have a help context of their
            // own.
            if (window == this || helpcontextof(window) != 0) {
                openhelp(focusedhelpcontext(window));
                return true;
            }
        }
        scheduleidle();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::Wheel:
        scheduleidle();
        break;
    default:
        break;
    }
    // The base filter returns false, so every event not swallowed above still reaches its target.
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted; other drops never reach dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Tmainform::dropEvent(QDropEvent* event)
{
    dropfiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void Tmainform::dropfiles(const QList<QUrl>& urls)
{
    // Only the first dropped URL is opened. A URL that is not a local file gives an empty name and
    // the message below.
    if (urls.isEmpty())
        return;
    // A local file that cannot be read is said so, with its reason, by
    // openfile; what is no local file at all cannot be loaded.
    std::string name = urls.first().toLocalFile().toStdString();
    if (!name.empty())
        whenidle([this, name] { openfile(name); });
    else
        showmessage("Cannot load dropped file!", mk_error);
}

void Tmainform::closeEvent(QCloseEvent* event)
{
    // A close asked for during assembly is retried at idle; the run schedules the idle work when
    // it ends.
    if (assembling_) {
        // The rows are the assembler's until the run ends; closing follows then.
        event->ignore();
        whenidle([this] { close(); });
        return;
    }
    editornew_->stopediting();
    // The user can stop the close at the unsaved-changes question, and at the question about
    // started programs.
    if (!querysavechanges() || !querystartedprograms()) {
        event->ignore();
        return;
    }
    // No dropped file can start an open while the window shuts down.
    setAcceptDrops(false);
    filewindow_->hide();
    // Written before the tool windows are hidden below; the toolbar layout goes to key 2 after
    // them.
    savesettings();
    // The tool windows are stored as hidden.
    seterrorwindowvisible(false);
    setdisplaywindowvisible(false);
    setfoundlabelswindowvisible(false);
    setfiledropboxwindowvisible(false);
    TSafeRegistry bars;
    bars.setrootkey(HKEY_CURRENT_USER);
    // The menu bar's visibility is stored beside the layout, as loadsettings reads it.
    if (bars.openkey(getsettingskey(tamselapplication, 2, mode_), true)) {
        // The rows the window made for a narrow screen are not the user's.
        unwraptoolbars(this);
        QByteArray state = saveState();
        bars.writebinarydata("Layout", std::string_view(state.constData(), static_cast<size_t>(state.size())));
        bars.writebool("MainMenuBarVisible", !menuBar()->isHidden());
        bars.closekey();
    }
    // A dialog that has closed no longer waits for its caller's end.
    if (callerwatch_)
        callerwatch_->stop();
    // Cleared whether or not a watch existed, so no pending caller end is acted on after the
    // close.
    callerendpending_ = false;
    // The program ends with its window: the archive members it extracted go.
    setWindowTitle(windowTitle() + " (deleting temporary files...)");
    cleartempfolder();
    // Accepted only after the settings and temporary files are dealt with.
    event->accept();
}
