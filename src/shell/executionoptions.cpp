// Execution options (see executionoptions.h).
#include "shell/executionoptions.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "controls/databasegrid.h"
#include "controls/elidedlabel.h"
#include "controls/filedialogs.h"
#include "controls/viewfit.h"
#include "model/filetypes.h"
#include "platform/association.h"
#include "platform/saferegistry.h"
#include "platform/startedprocess.h"
#include "platform/system.h"
#include "uibase/apphelpers.h"
#include "uibase/familyapplications.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The order is what replacevariables relies on: index v takes path part v % 4 of form v / 4. That
// gives four groups (application short, application long, destination short, destination long),
// each as file, dir, path, file path. The static_assert checks only the count, not this order.
const char* const variablenames[variablecount] = {
    "[AppShortFile]",  "[AppShortDir]",  "[AppShortPath]",  "[AppShortFilePath]",
    "[AppLongFile]",   "[AppLongDir]",   "[AppLongPath]",   "[AppLongFilePath]",
    "[DestShortFile]", "[DestShortDir]", "[DestShortPath]", "[DestShortFilePath]",
    "[DestLongFile]",  "[DestLongDir]",  "[DestLongPath]",  "[DestLongFilePath]",
};
static_assert(sizeof(variablenames) / sizeof(variablenames[0]) == variablecount);

// The path part's caption says "/": that is what it adds here.
const char* const variablecaptions[4] = {"Pure &file name", "&Directory", "&Path (dir+'/')",
                                         "F&ull file path (path+file)"};

// Indexed by Texecuteresult, so the entries must follow that enum's order. The first entry is the
// empty text of a successful start, and startexternalcommand replaces the "%s" of the drive
// message with the offending path.
const char* const executemessages[er_count] = {
    "",
    "No valid application found!",
    "The path \"%s\" names a Windows drive, which this system does not have. Choose the program again "
    "in the options (Applications).",
    "Error running destination file!",
};
static_assert(sizeof(executemessages) / sizeof(executemessages[0]) == er_count);

namespace {

const char* const applicationskey = "Software\\Vorrekhaus\\Applications";

// These values are column indexes into applicationstable_, so they must keep the order of the
// applicationcolumns captions.
enum Tapplicationcolumn { apc_fileformat, apc_extension, apc_application, apc_parameters, apc_startdirectory };
const char* const applicationcolumns = "File format|Extension|Application|Parameters|Start directory";
// These defaults fill the standard row when the registry lacks a value, and they serve "&Standard
// value" when row 1's cell is empty.
const char* const defaultapplication = "[AppLongFilePath]";
const char* const defaultparameters = "[DestShortFilePath]";
const char* const defaultstartdirectory = "[AppLongDir]";

// The four parts of a path: file name, directory (no trailing "/"),
// directory with one "/", the whole path.
struct Tpathparts {
    // Example: "/home/u/tool" gives "tool", "/home/u", "/home/u/" and the whole path. "/x" keeps
    // "/" as dir, and its path part is "/" rather than "//". An empty path gives empty parts,
    // except that part 2 is "/".
    std::string parts[4];
    explicit Tpathparts(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        // The size > 1 condition keeps the root "/" as the directory instead of emptying it.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        std::string withslash = dir;
        // The copy is stripped of every slash before one is added, so the root yields "/" once.
        while (!withslash.empty() && withslash.back() == '/')
            withslash.pop_back();
        parts[0] = file;
        parts[1] = dir;
        parts[2] = withslash + "/";
        parts[3] = path;
    }
};

// Keeps the trailing slash ("/a/b.tzx" gives "/a/"), and a bare name gives an empty folder.
std::string folderof(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Decided by extension alone, ignoring case. getapplication and getexternalcommand give such files
// no parameters.
bool isprogramfile(const std::string& file)
{
    const std::string ext = getfileextension(file);
    return sametext(ext, "exe") || sametext(ext, "com");
}

} // namespace

// This is a single left-to-right pass in which names match ignoring case. Example:
// "[applongdir]/x" with application "/usr/bin/tool" becomes "/usr/bin/x". A "[" that starts no
// known name is copied unchanged.
void replacevariables(std::string& value, const std::string& application, const std::string& destination)
{
    // The short forms once: the path itself here, empty when there is no file.
    const Tpathparts forms[4] = {Tpathparts(getshortfilename(application)), Tpathparts(application),
                                 Tpathparts(getshortfilename(destination)), Tpathparts(destination)};
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        bool replaced = false;
        if (value[i] == '[') {
            for (int v = 0; v < variablecount; ++v) {
                const std::string_view name = variablenames[v];
                // i is below value.size() here, so the subtraction cannot wrap, and the check
                // keeps substr within the text.
                if (value.size() - i >= name.size() && sametext(std::string_view(value).substr(i, name.size()), name)) {
                    // Inserted text is never searched again.
                    out += forms[v / 4].parts[v % 4];
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        // An unmatched "[" or any other character passes through one at a time.
        if (!replaced)
            out += value[i++];
    }
    value = std::move(out);
}

// Words are split on spaces and tabs. A quote opens quoted text anywhere in a word, the quotes
// themselves are dropped, and inside quotes a doubled quote gives one literal quote. Example: a "b
// c" """" gives a, b c and a lone quote; "" alone gives one empty argument. An unclosed quote
// takes the rest of the text, spaces included.
TStringList splitparameters(const std::string& parameters)
{
    TStringList arguments;
    std::string current;
    bool inword = false, quoted = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < parameters.size() && parameters[i + 1] == '"') {
                    current += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inword)
                arguments.push_back(current);
            current.clear();
            inword = false;
        } else {
            inword = true;
            if (c == '"')
                quoted = true;
            else
                current += c;
        }
    }
    if (inword)
        arguments.push_back(current);
    return arguments;
}

// Only the separators change: each backslash becomes a slash and nothing else is touched.
std::string portpathtext(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// The text must be a letter, then a colon, then the end or a slash or backslash. "C:" and "c:\x"
// qualify; "C:x" and "1:/" do not.
bool isdriveletterpath(const std::string& text)
{
    return text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && (text.size() == 2 || text[2] == '/' || text[2] == '\\');
}

namespace {

// A file that is a program by its first bytes: a script ("#!") or an ELF
// executable. One without the right to run is no document to open.
bool isprogramimage(const std::string& path, std::string& interpreter)
{
    // Cleared first so that every false return leaves no stale interpreter behind.
    interpreter.clear();
    const int fd = openforreading(path, O_NONBLOCK);
    if (fd < 0)
        return false;
    char bytes[256];
    ssize_t n;
    // Only one read, of at most 256 bytes, retried only when a signal interrupted it.
    do
        n = ::read(fd, bytes, sizeof bytes);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    // A failed or empty read gives an empty head, which matches neither signature and so returns
    // false.
    const QByteArray head(bytes, n > 0 ? qsizetype(n) : 0);
    if (head.startsWith("\x7F" "ELF"))
        return true;
    if (!head.startsWith("#!"))
        return false;
    // The interpreter: the first word of the first line.
    QByteArray line = head.mid(2);
    // Only the first line counts. Without a newline in the bytes read, all of them after "#!" do.
    line.truncate(line.indexOf('\n') < 0 ? line.size() : line.indexOf('\n'));
    // simplified() collapses runs of spaces, so "#!  /bin/sh -e" yields "/bin/sh". "#!" followed
    // by nothing gives one empty word and so an empty interpreter, which the caller does not
    // check.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (!words.isEmpty())
        interpreter = words.first().toStdString();
    return true;
}

// Why the program could not be started: what the file is, else what the
// system said (without the name of its call).
std::string whynotstarted(const std::string& program, const std::string& directory, const QString& systemsays)
{
    // The checks go in order, and the first that finds something is the answer: the file itself,
    // then a missing interpreter, then a start directory that is no folder, and only last the
    // system's text.
    if (std::string why = unrunnablereason(program); !why.empty())
        return why;
    std::string interpreter;
    const bool image = isprogramimage(program, interpreter);
    if (image && !interpreter.empty() && !QFileInfo(QString::fromStdString(interpreter)).isFile())
        return "its interpreter \"" + filenametext(interpreter) + "\" does not exist.";
    if (!directory.empty() && !QFileInfo(QString::fromStdString(directory)).isDir())
        return "its start directory \"" + filenametext(directory) + "\" is no folder.";
    QString said = systemsays;
    // A prefix ending in ": " within the first 16 characters is taken for the call's name.
    // "execve: No such file or directory" becomes "No such file or directory".
    if (const qsizetype colon = said.indexOf(QStringLiteral(": ")); colon >= 0 && colon < 16)
        said = said.mid(colon + 2);
    return said.isEmpty() ? std::string("the system gave no reason.") : "the system says: " + fromqstring(said) + ".";
}

} // namespace

// The result is decided in order: an empty program or a folder gives er_noapplication, a
// drive-letter path gives er_windowspath, and only then is a start tried, giving er_started or
// er_notstarted with the reason in message.
Texecuteresult startexternalcommand(const Texternalcommand& command, std::string& message)
{
    message.clear();
    const QFileInfo info(QString::fromStdString(command.program));
    if (command.program.empty() || info.isDir()) {
        message = executemessages[er_noapplication];
        // Named, with what it is: a folder given as the program said only
        // "No valid application found!".
        if (!command.program.empty())
            message += "\r\n\"" + filenametext(command.program) + "\" is a folder, not a program.";
        return er_noapplication;
    }
    // The program is checked before the start directory, and the first such path found fills the
    // message.
    for (const std::string* path : {&command.program, &command.directory})
        if (isdriveletterpath(*path)) {
            message = executemessages[er_windowspath];
            message.replace(message.find("%s"), 2, *path);
            return er_windowspath;
        }
    QProcess process;
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    std::string interpreter;
    // A document is an existing file without execute permission that is neither ELF nor "#!". Such
    // a script without the permission is started directly, and a path that does not exist is too,
    // so whynotstarted can report it.
    const bool document = info.isFile() && !info.isExecutable() && !isprogramimage(command.program, interpreter);
    if (document) {
        // A document as the application: the desktop opens it.
        process.setProgram(QStringLiteral("xdg-open"));
        process.setArguments({QString::fromStdString(command.program)});
    } else {
        process.setProgram(QString::fromStdString(command.program));
        process.setArguments(arguments);
    }
    if (!command.directory.empty())
        process.setWorkingDirectory(QString::fromStdString(command.directory));
    qint64 pid = 0;
    // Started detached, so it outlives the local QProcess object.
    if (process.startDetached(&pid)) {
        // Held, so that it is not left running unasked when this program ends.
        if (!document && pid > 0)
            startedprograms().add(pid, command.program);
        return er_started;
    }
    const std::string why = document ? "the desktop's opener of documents, xdg-open, could not be started: " +
                                           whynotstarted("xdg-open", command.directory, process.errorString())
                                     : whynotstarted(command.program, command.directory, process.errorString());
    message = std::string(executemessages[er_notstarted]) + "\r\n\"" + filenametext(command.program) +
              "\" could not be started: " + why;
    return er_notstarted;
}

const char* startedprogrammessage(Tstartedprogrammessage code)
{
    static constexpr const char* texts[] = {
        /*spm_stillrun*/ "Programs that Tamsel started still run:%s\r\nDo you want to end them? No leaves them "
                         "running.",
        /*spm_notended*/ "These programs could not be ended and still run:%s",
    };
    static_assert(std::size(texts) == spm_count);
    // A code outside the table gives an empty text instead of reading past it.
    return code < spm_count ? texts[code] : "";
}

// Returns true when the caller may go on (nothing runs, the user answered Yes or No) and false on
// Cancel. Cancel keeps the list, so the next call asks again.
bool querystartedprograms()
{
    const std::vector<TStartedProcess*> running = startedprograms().running();
    if (running.empty())
        return true;
    auto listof = [](const std::vector<TStartedProcess*>& processes) {
        std::string list;
        for (const TStartedProcess* process : processes)
            list += "\r\n\"" + filenametext(process->program()) + "\" (process " + std::to_string(process->pid()) +
                    ")";
        return list;
    };
    // No is the default answer, so confirming without a choice leaves the programs running.
    switch (askquestion(filltext(startedprogrammessage(spm_stillrun), {listof(running)}), qb_yesnocancel, qa_no)) {
    case qa_yes: {
        std::vector<TStartedProcess*> left;
        for (TStartedProcess* process : running)
            if (process->end(2000) == pe_runs)
                left.push_back(process);
        if (!left.empty())
            showmessage(filltext(startedprogrammessage(spm_notended), {listof(left)}), mk_warning);
        // The list is cleared whether or not every program ended, so a later call does not ask
        // about them again.
        startedprograms().clear();
        return true;
    }
    case qa_no:
        // Left running as the user chose: not asked again.
        startedprograms().clear();
        return true;
    default:
        return false;
    }
}

// ---- The form ------------------------------------------------------------------

TExecutionOptionsForm::TExecutionOptionsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("ExecutionOptionsForm");
    sethelpcontext(this, applicationshelpcontext);
    // Each outside action goes through one of these handlers, which can be replaced after
    // construction.
    OnFindAssociatedProgram = [](const std::string& document, const std::string& folder, std::string& program) {
        return findassociatedprogram(document, folder, program);
    };
    OnChooseApplication = [this] {
        return chooseopenfile(this, "Choose the application", QString(), "All files (*)").toStdString();
    };
    OnChooseDirectory = [this] { return choosefolder(this, "Select directory").toStdString(); };
    OnPopupMenu = [](QMenu& menu, const QPoint& at) { menu.popup(at); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ApplicationsToolbar");
    AddRecordAction = toolbar->addAction("Add");
    AddRecordAction->setObjectName("AddRecordAction");
    AddRecordAction->setToolTip("adds a new line to the applications list");
    CopyRecordAction = toolbar->addAction("Copy");
    CopyRecordAction->setObjectName("CopyRecordAction");
    CopyRecordAction->setToolTip("copy application, parameters and start directory from current line into a new line");
    DeleteAction = toolbar->addAction("Delete");
    DeleteAction->setObjectName("DeleteAction");
    DeleteAction->setToolTip("deletes the current line");
    layout->addWidget(toolbar);

    // The hidden grid is the lookup source for the "File format" column, and its ID column is what
    // that column stores.
    formatstable_ = new TDatabaseGrid(this);
    formatstable_->setObjectName("SpectrumFormatsTable");
    formatstable_->hide();
    formatstable_->setdatabasecolumns("ID|File format|Extension");
    formatstable_->setprimarykeycolumn("ID");
    formatstable_->setcolumntypes("Number|Text|Text");

    applicationstable_ = new TDatabaseGrid(this);
    applicationstable_->setObjectName("ApplicationsTable");
    applicationstable_->setdatabasecolumns(applicationcolumns);
    applicationstable_->setcolumntypes("Text|Text|Text|Text|Text");
    applicationstable_->setlookupcolumns("File format");
    applicationstable_->setbuttoncolumns("Application|Start directory");
    applicationstable_->setallowcelldeletion(true);
    applicationstable_->setcolumnwidths("124|59|152|149|104");
    layout->addWidget(applicationstable_, 1);

    combobox_ = new QComboBox;
    combobox_->setObjectName("Applications_Combobox");
    applicationstable_->setlookupcombobox(combobox_);
    applicationstable_->verticalHeader()->setDefaultSectionSize(22);
    searchbutton_ = new QToolButton;
    searchbutton_->setObjectName("searchfolder_button");
    searchbutton_->setText("...");
    searchbutton_->setToolTip("choose a file/directory");
    searchbutton_->resize(22, 22);
    applicationstable_->setbutton(searchbutton_);

    // The preview says what it is: a command line alone ("/ /" when no
    // program is associated) tells the user nothing.
    auto* preview = new QHBoxLayout;
    auto* previewcaption = new QLabel("Command line:", this);
    previewcaption->setObjectName("PreviewCaptionLabel");
    // However long the command line, the dialog keeps its width: the
    // preview gives way to "..." (a 40,000-character application made the
    // options 32,767 pixels wide, also at the next start).
    previewlabel_ = new TElidedLabel(this);
    previewlabel_->setObjectName("PreviewLabel");
    preview->addWidget(previewcaption);
    preview->addWidget(previewlabel_, 1);
    layout->addLayout(preview);

    variablemenu_ = new QMenu(this);
    variablemenu_->setObjectName("InsertVariablePopupMenu");

    applicationstable_->OnLookUpColumnChange = [this](TDatabaseGrid&, const std::string& name, int, int,
                                                      TDatabaseGrid*& lookup, std::string& resultcolumn) {
        if (name == "File format") {
            lookup = formatstable_;
            resultcolumn = "File format";
        }
    };
    applicationstable_->OnCellPositionChanged = [this](TDatabaseGrid&, const std::string&, int column, int row) {
        ApplicationsTableCellPositionChanged(column, row);
    };
    applicationstable_->OnCellValueChanged = [this](TDatabaseGrid&, int column, int row, const std::string& name,
                                                    const std::string&) {
        ApplicationsTableCellValueChanged(column, row, name);
    };
    // Letters typed into the extension column become capitals, matching the capital extensions of
    // the format table and of loadapplications.
    applicationstable_->OnKeyPress = [](TDatabaseGrid&, int column, int, QChar& key) {
        if (column == apc_extension && key >= QChar('a') && key <= QChar('z'))
            key = key.toUpper();
    };
    // F4 opens the menu only in the application, parameters and start-directory columns. The
    // grid's row numbers are one higher than the model's, hence row() - 1 when asking for the
    // cell's rectangle.
    applicationstable_->OnKeyDown = [this](TDatabaseGrid& grid, QKeyEvent* key, bool& handled) {
        if (key->key() != Qt::Key_F4 || grid.col() < apc_application)
            return;
        handled = true;
        buildvariablemenu();
        const QRect cell = grid.visualRect(grid.gridmodel()->index(grid.row() - 1, grid.col()));
        OnPopupMenu(*variablemenu_, grid.viewport()->mapToGlobal(cell.center()));
    };
    applicationstable_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click first makes the clicked cell current, so the chosen variable goes there. Off a
    // cell the menu stays empty and nothing is shown.
    connect(applicationstable_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = applicationstable_->indexAt(at);
        if (index.isValid())
            applicationstable_->setcurrentcell(index.column(), index.row() + 1);
        variablemenu_->clear();
        if (index.isValid())
            buildvariablemenu();
        if (!variablemenu_->isEmpty())
            OnPopupMenu(*variablemenu_, applicationstable_->viewport()->mapToGlobal(at));
    });
    connect(searchbutton_, &QToolButton::clicked, this, &TExecutionOptionsForm::searchfolder_buttonClick);
    connect(AddRecordAction, &QAction::triggered, this, &TExecutionOptionsForm::AddRecordActionExecute);
    connect(CopyRecordAction, &QAction::triggered, this, &TExecutionOptionsForm::CopyRecordActionExecute);
    connect(DeleteAction, &QAction::triggered, this, &TExecutionOptionsForm::DeleteActionExecute);

    // The format table must be filled before loading, because loadapplications maps each extension
    // to a format ID through it.
    fillformattables();
    TSafeRegistry registry;
    registry.setrootkey(HKEY_CURRENT_USER);
    // The user's key is read first. Only when it is missing is the machine-wide one used, both
    // read-only.
    if (registry.openkeyreadonly(applicationskey)) {
        loadapplications(registry);
    } else {
        registry.setrootkey(HKEY_LOCAL_MACHINE);
        if (registry.openkeyreadonly(applicationskey))
            loadapplications(registry);
    }
    registry.closekey();
    // No narrower than the captions ("Extension" needs more than 59 pixels)
    // and the texts, with the button of the current cell beside them.
    widencolumnstotexts(applicationstable_, applicationstable_->horizontalHeader());
    applicationstable_->setcurrentcell(apc_application, 1);
    ApplicationsTableCellPositionChanged(apc_application, 1);
    updatepreview(1);
}

TExecutionOptionsForm::~TExecutionOptionsForm()
{
    TSafeRegistry registry;
    registry.setrootkey(HKEY_CURRENT_USER);
    // The table is always written to the user's key, and the key is created if needed, even when
    // it was loaded from the machine-wide one.
    if (registry.openkey(applicationskey, true)) {
        saveapplications(registry);
        registry.closekey();
    }
}

void TExecutionOptionsForm::fillformattables()
{
    formatstable_->setrecordcount(1);
    formatstable_->clearrecord(1);
    // IDs 0 and 1 are fixed, and the file types follow from 2. Each type adds at most two
    // extensions, one row each, with its description cut before any "(" and the extension
    // appended.
    formatstable_->addrecord("0|standard (all files)|*.*");
    formatstable_->addrecord("1|user-defined|");
    int id = 2;
    for (int t = ft_none + 1; t < filetypecount; ++t) {
        const filetypedescriptor& type = filetypetable[t];
        std::string description(type.description);
        const size_t bracket = description.find('(');
        if (bracket != std::string::npos)
            description.resize(bracket);
        for (int e = 0; e < std::min<int32_t>(type.extensioncount, 2); ++e) {
            const std::string extension = uppercase(type.extensions[e]);
            const int row = formatstable_->newrecord(formatstable_->RecordCount() + 1);
            formatstable_->setcell(0, row, inttotext(id++));
            formatstable_->setcell(1, row, description + " (*." + extension + ")");
            formatstable_->setcell(2, row, extension);
        }
    }
    applicationstable_->setrecordcount(1);
    applicationstable_->clearrecord(1);
    // These values stay in row 1 only when neither registry key exists; otherwise loadapplications
    // overwrites the last three columns.
    const std::string first[] = {"0", "", "[AppLongPath][AppLongFile]", "[DestShortPath][DestShortFile]",
                                 "[AppLongDir]"};
    for (int c = 0; c < 5; ++c)
        applicationstable_->setcell(c, 1, first[c]);
}

namespace {

// The ID of the format whose extension this is: "1" (user-defined) when the
// format table has none or only its first row.
std::string formatid(const TDatabaseGrid& formats, const std::string& extension)
{
    // A match in row 1 does not count, and it also gives "1". An empty extension matches the
    // user-defined row, whose ID is "1" anyway.
    for (int r = 1; r <= formats.RecordCount(); ++r)
        if (sametext(formats.cell(2, r), extension))
            return r >= 2 ? formats.cell(0, r) : std::string("1");
    return "1";
}

void appendrecord(TDatabaseGrid& table, const std::string (&cells)[5])
{
    const int row = table.newrecord(table.RecordCount() + 1);
    for (int c = 0; c < 5; ++c)
        table.setcell(c, row, cells[c]);
    table.sethaschanged(true);
}

} // namespace

void TExecutionOptionsForm::loadapplications(TSafeRegistry& registry)
{
    applicationstable_->setcell(apc_application, 1, registry.readstringdefault("Standard application", defaultapplication));
    applicationstable_->setcell(apc_parameters, 1, registry.readstringdefault("Standard parameters", defaultparameters));
    applicationstable_->setcell(apc_startdirectory, 1,
                                registry.readstringdefault("Standard start directory", defaultstartdirectory));
    const std::string special = registry.readstringdefault("Special extensions", "");
    // Fields are numbered from 1. Each extension listed gets its own row, with its format found
    // from the extension.
    const int n = getfieldcount(special, ';');
    for (int i = 1; i <= n; ++i) {
        const std::string extension = uppercase(getfield(special, i, ';'));
        const std::string cells[5] = {formatid(*formatstable_, extension), extension,
                                      registry.readstringdefault(extension + " application", ""),
                                      registry.readstringdefault(extension + " parameters", ""),
                                      registry.readstringdefault(extension + " start directory", "")};
        appendrecord(*applicationstable_, cells);
    }
}

void TExecutionOptionsForm::saveapplications(TSafeRegistry& registry)
{
    registry.writestring("Standard application", applicationstable_->cell(apc_application, 1));
    registry.writestring("Standard parameters", applicationstable_->cell(apc_parameters, 1));
    registry.writestring("Standard start directory", applicationstable_->cell(apc_startdirectory, 1));
    std::string special;
    // Row 1 is stored under the standard names above. The other rows' extensions are joined by ";"
    // in row order, and each extension then names its three values. When two rows share an
    // extension, the later row's values are the ones kept.
    for (int r = 2; r <= applicationstable_->RecordCount(); ++r) {
        if (!special.empty())
            special += ";";
        special += applicationstable_->cell(apc_extension, r);
    }
    registry.writestring("Special extensions", special);
    for (int r = 2; r <= applicationstable_->RecordCount(); ++r) {
        const std::string extension = applicationstable_->cell(apc_extension, r);
        registry.writestring(extension + " application", applicationstable_->cell(apc_application, r));
        registry.writestring(extension + " parameters", applicationstable_->cell(apc_parameters, r));
        registry.writestring(extension + " start directory", applicationstable_->cell(apc_startdirectory, r));
    }
}

int TExecutionOptionsForm::findextension(const std::string& extension) const
{
    // A record still without its extension is no match for files without one.
    if (extension.empty())
        return 1;
    for (int r = 2; r <= applicationstable_->RecordCount(); ++r)
        if (sametext(applicationstable_->cell(apc_extension, r), extension))
            return r;
    return 1;
}

bool TExecutionOptionsForm::lookupcommand(std::string& file, int& row, std::string& associated, bool tolerant)
{
    // A symbolic link stands for its target, as a shell link does.
    const QFileInfo info(QString::fromStdString(file));
    // The link's target replaces file for the caller too, so the extension and the placeholders
    // come from the target.
    if (info.isSymLink())
        file = info.symLinkTarget().toStdString();
    row = findextension(getfileextension(file));
    associated.clear();
    // Without a handler, or when it finds nothing, associated is empty. Only the tolerant mode
    // goes on to use the row found.
    if (!OnFindAssociatedProgram || !OnFindAssociatedProgram(file, folderof(file), associated)) {
        associated.clear();
        if (!tolerant)
            return false;
    }
    return true;
}

bool TExecutionOptionsForm::getapplication(std::string& file, std::string& application, std::string& parameters,
                                           std::string& startdirectory, bool tolerant)
{
    int row = 1;
    std::string associated;
    const bool found = lookupcommand(file, row, associated, tolerant);
    // The cells are read even when the lookup failed. A false return then leaves the unsubstituted
    // templates in the outputs.
    application = portpathtext(applicationstable_->cell(apc_application, row));
    parameters = applicationstable_->cell(apc_parameters, row);
    startdirectory = portpathtext(applicationstable_->cell(apc_startdirectory, row));
    if (!found)
        return false;
    replacevariables(application, associated, file);
    if (isprogramfile(file))
        parameters.clear();
    else
        replacevariables(parameters, associated, file);
    replacevariables(startdirectory, associated, file);
    // The result is true only when at least one of the three values came out non-empty after
    // substitution.
    return !application.empty() || !parameters.empty() || !startdirectory.empty();
}

bool TExecutionOptionsForm::getexternalcommand(std::string& file, Texternalcommand& command, bool tolerant)
{
    command = Texternalcommand();
    int row = 1;
    std::string associated;
    if (!lookupcommand(file, row, associated, tolerant))
        return false;
    command.program = portpathtext(applicationstable_->cell(apc_application, row));
    replacevariables(command.program, associated, file);
    if (!isprogramfile(file))
        for (std::string argument : splitparameters(applicationstable_->cell(apc_parameters, row))) {
            replacevariables(argument, associated, file);
            command.arguments.push_back(argument);
        }
    command.directory = portpathtext(applicationstable_->cell(apc_startdirectory, row));
    replacevariables(command.directory, associated, file);
    return !command.program.empty() || !command.arguments.empty() || !command.directory.empty();
}

std::string TExecutionOptionsForm::getcommandline(const std::string& file)
{
    std::string name = file, application, parameters, directory;
    if (!getapplication(name, application, parameters, directory, true))
        return std::string();
    // Only the preview uses this text. It shows the unsplit parameters and is empty when nothing
    // was found.
    return application + " " + parameters;
}

Texecuteresult TExecutionOptionsForm::runfile(const std::string& file, std::string& message)
{
    std::string name = file;
    Texternalcommand command;
    const bool found = getexternalcommand(name, command, true);
    // The application the options give for the file is the program the
    // desktop associates with it, and there is none: said so, rather than
    // what the placeholders came to without it (the folder "/").
    std::string lookedup = file, associated;
    int row = 1;
    lookupcommand(lookedup, row, associated, true);
    const std::string application = applicationstable_->cell(apc_application, row);
    // With no association, "[AppLongPath][AppLongFile]" becomes "/" plus an empty name, the folder
    // "/". That case and an empty program are reported as having no application rather than
    // attempting the start.
    if (!found || (associated.empty() && application.find("[App") != std::string::npos &&
                   (command.program.empty() || QFileInfo(QString::fromStdString(command.program)).isDir()))) {
        message = executemessages[er_noapplication];
        message += "\r\nNo program is associated with \"" + filenametext(file) +
                   "\", and the options (Applications) name none for it.";
        return er_noapplication;
    }
    return startexternalcommand(command, message);
}

void TExecutionOptionsForm::updatepreview(int row)
{
    if (row < 1) {
        previewlabel_->settext(QString());
        return;
    }
    // Row 1 previews a sample "testfile.tzx", and the other rows use "testfile." with their own
    // extension, in the program folder.
    const std::string file = programfolder() + (row == 1 ? std::string("testfile.tzx")
                                                         : "testfile." + applicationstable_->cell(apc_extension, row));
    const QString text = messagetoqstring(filenametext(getcommandline(file)));
    previewlabel_->settext(text);
}

void TExecutionOptionsForm::setdenied(int row)
{
    // Row 1's format is locked, and the extension is editable only for the user-defined format
    // "1". For example, row 1 with format "0" denies "File format|Extension".
    std::string denied = row == 1 ? "File format" : "";
    if (applicationstable_->cell(apc_fileformat, row) != "1")
        denied += denied.empty() ? "Extension" : "|Extension";
    applicationstable_->setdeniedcolumns(denied);
}

void TExecutionOptionsForm::ApplicationsTableCellPositionChanged(int column, int row)
{
    (void)column;
    // Row 1 is the standard row and cannot be deleted.
    DeleteAction->setEnabled(row != 1);
    setdenied(row);
    updatepreview(row);
}

void TExecutionOptionsForm::ApplicationsTableCellValueChanged(int column, int row, const std::string& name)
{
    (void)column;
    if (name == "File format") {
        // Choosing a format copies its extension into the row, unless the format has none, as with
        // the user-defined one.
        const std::string extension =
            formatstable_->lookupvalue(applicationstable_->cell(apc_fileformat, row), "Extension", false);
        if (!extension.empty())
            applicationstable_->setcell(apc_extension, row, extension);
        setdenied(row);
    } else if (name == "Extension" && row >= 2 &&
               texttointeger(applicationstable_->cell(apc_fileformat, row), 0) > 0) {
        // Row 1 is excluded, as is a row whose format is "0" or not a number. An extension with no
        // known format maps to "1", which makes the extension cell editable again.
        applicationstable_->setcell(apc_fileformat, row,
                                    formatid(*formatstable_, applicationstable_->cell(apc_extension, row)));
        setdenied(row);
    }
    updatepreview(row);
}

void TExecutionOptionsForm::AddRecordActionExecute()
{
    // The new row is user-defined with an empty extension and starts from the standard row's three
    // values; the cursor moves to it in the same column.
    const std::string cells[5] = {"1", "", applicationstable_->cell(apc_application, 1),
                                  applicationstable_->cell(apc_parameters, 1),
                                  applicationstable_->cell(apc_startdirectory, 1)};
    appendrecord(*applicationstable_, cells);
    applicationstable_->setcurrentcell(std::max(applicationstable_->col(), 0), applicationstable_->RecordCount());
}

void TExecutionOptionsForm::CopyRecordActionExecute()
{
    // Without a current row, the standard row is the one copied.
    const int row = std::max(applicationstable_->row(), 1);
    const std::string cells[5] = {"1", "", applicationstable_->cell(apc_application, row),
                                  applicationstable_->cell(apc_parameters, row),
                                  applicationstable_->cell(apc_startdirectory, row)};
    appendrecord(*applicationstable_, cells);
    applicationstable_->setcurrentcell(std::max(applicationstable_->col(), 0), applicationstable_->RecordCount());
}

void TExecutionOptionsForm::DeleteActionExecute()
{
    const int row = applicationstable_->row();
    // Rows 1 and below are never deleted, matching DeleteAction being disabled on row 1.
    if (row < 2)
        return;
    applicationstable_->deleterecord(row);
    // Refreshes the button, the locked columns and the preview for whatever row the grid moved to
    // after deletion.
    ApplicationsTableCellPositionChanged(applicationstable_->col(), applicationstable_->row());
}

void TExecutionOptionsForm::searchfolder_buttonClick()
{
    const int column = applicationstable_->col(), row = applicationstable_->row();
    std::string chosen;
    if (column == apc_application && OnChooseApplication)
        chosen = OnChooseApplication();
    else if (column == apc_startdirectory && OnChooseDirectory)
        chosen = OnChooseDirectory();
    // An empty choice (a cancelled dialog, or a column without a chooser) leaves the cell
    // unchanged.
    if (chosen.empty() || row < 1)
        return;
    applicationstable_->setcell(column, row, chosen);
    applicationstable_->sethaschanged(true);
    updatepreview(row);
}

void TExecutionOptionsForm::addvariablemenu(QMenu* menu, const char* caption, int first)
{
    QMenu* sub = menu->addMenu(caption);
    for (int i = 0; i < 4; ++i) {
        // The caption carries the variable name itself, for example "&Directory [AppShortDir]",
        // and insertvariableclick takes the text from its "[".
        const std::string text = std::string(variablecaptions[i]) + " " + variablenames[first + i];
        QAction* item = sub->addAction(toqstring(text));
        connect(item, &QAction::triggered, this, [this, text] { insertvariableclick(text); });
    }
}

void TExecutionOptionsForm::buildvariablemenu()
{
    variablemenu_->clear();
    if (applicationstable_->col() < apc_application)
        return;
    QAction* standard = variablemenu_->addAction("&Standard value");
    connect(standard, &QAction::triggered, this, [this] { insertvariableclick("&Standard value"); });
    variablemenu_->addSeparator();
    QMenu* application = variablemenu_->addMenu("&Associated application value");
    // The first indexes 0, 4, 8 and 12 select the four groups of variablenames in their fixed
    // order.
    addvariablemenu(application, "&Short (DOS) format", 0);
    addvariablemenu(application, "&Long (Windows) format", 4);
    QMenu* destination = variablemenu_->addMenu("&Destination file value");
    addvariablemenu(destination, "&Short (DOS) format", 8);
    addvariablemenu(destination, "&Long (Windows) format", 12);
}

void TExecutionOptionsForm::insertvariableclick(const std::string& caption)
{
    const int column = applicationstable_->col(), row = applicationstable_->row();
    if (column < apc_application || row < 1)
        return;
    std::string text;
    const size_t bracket = caption.find('[');
    if (bracket != std::string::npos) {
        text = caption.substr(bracket);
    } else if (caption == "&Standard value") {
        // The standard value is row 1's cell in the same column, or the built-in default when that
        // cell is empty.
        text = applicationstable_->cell(column, 1);
        if (text.empty())
            text = column == apc_application ? defaultapplication
                   : column == apc_parameters ? defaultparameters
                                              : defaultstartdirectory;
    } else {
        return;
    }
    // With a cell editor open, the text is inserted at its cursor and the grid's cell is left to
    // the editor. Otherwise the whole cell is replaced.
    if (QLineEdit* editor = applicationstable_->celleditor()) {
        editor->insert(toqstring(text));
        return;
    }
    applicationstable_->setcell(column, row, text);
    applicationstable_->sethaschanged(true);
    updatepreview(row);
}
