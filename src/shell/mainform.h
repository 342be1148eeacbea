// The main window: the frame around the source grid with its menus, toolbars,
// tool windows and status line; the start-up work of the first activation
// (command line, settings, the file to open), the idle work that keeps the
// grid's rows, editing and actions up to date, opening and saving source
// files, assembling the rows and disassembling binary files into them (with
// the error, display, found-labels and dropbox tool windows), the last used
// files, and closing with its save question and the settings written. Qt has no idle event: any input or change schedules one
// run of the idle handler through a zero-time timer, however often it is asked.
// A Spectrum file (tape, disk image, meta file) is held and shown by the file
// window, whose host the main window is: the grid edits one of its code
// blocks at a time (mainfilewindow.cpp).
#pragma once

#include "assembler/z80assembler.h"
#include "common/cp1252.h"
#include "model/filetypes.h"
#include "platform/familyprotocol.h"
#include "shell/sourcegridmodel.h"
#include "uibase/familyapplications.h"

#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QMenu;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TSourceGridView;
class TLabelList;
class TMemoryStream;
class Teditbytesform;
class Tfilelistform;
struct Teditorblockinfo;
class Tfiledropbox;
class TMainformResizing;
class TPathText;
class TStaticImageList;
class Taboutform;
class Toptionsform;
enum Townwindowstate : uint8_t;

// The filter of the main window's Open dialog: the files it opens and the
// kinds of archive that can be read.
QString openfiledialogfilter();

// What the options dialog shows and edits; the main window keeps it for the
// life of the program. Only the ROM labels file and the icon scaling are used
// here, the rest is shown again the next time the dialog opens.
struct Tmainoptions {
    bool autoexplode = true;
    bool pzxcompatibility = true;
    bool autoselectscreen = true;
    bool blocksof6912asscreens = true;
    bool autoexpandto6912 = true;
    std::string autoexpandsizes = "49152; 6911; 6913";
    int32_t undorange = 20;
};

class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmainform(QWidget* parent = nullptr);
    ~Tmainform() override;

    // Start-up work done once, at the first activation (also callable directly).
    void ApplicationEvents1Activate();
    // One run of the idle work.
    void ApplicationEvents1Idle();
    void scheduleidle();

    void updatecaption();
    void updateactions();
    void setmodified(bool m) { model_.setmodified(m); }
    void setassembled(bool a) { model_.setassembled(a); }
    bool modified() const { return model_.modified(); }

    // Documents.
    void openfile(const std::string& filename);
    // shown: the name the messages give the file (an archive's member, read
    // from its extracted copy, by the archive and the member).
    bool loadsourcefile(const std::string& filename, const std::string& shown);
    bool sourcefitsinmemory(const std::string& filename, const std::string& shown);
    bool readassemblerfile(const std::string& filename, Tdecodelist& list);
    bool savefile();
    bool saveassemblerfile(const std::string& filename, bool ask);
    bool writeassemblerfile(const std::string& filename, bool ask);
    bool confirmoverwrite(const std::string& filename, bool ask);
    bool querysavechanges();
    void newdocument();
    bool copyselection();
    void pastefromclipboard();
    void insertfile(const std::string& filename);
    // Files dropped on the window: only the first is opened.
    void dropfiles(const QList<QUrl>& urls);

    // Assembling: one run of the list assembler over every row; true when it
    // succeeded. While it runs the grid and Assemble are disabled, and work
    // that would change the rows (files opened or dropped, paste, the idle
    // handler's row count) waits until it ends.
    bool assemblesource(const std::string& filename);
    bool assembling() const { return assembling_; }
    // Runs work now, or when the assembly under way has ended.
    void whenidle(std::function<void()> work);
    int32_t startaddress() const { return startaddress_; }
    TLabelList& labels() { return *labels_; }
    Tfiledropbox& dropbox() { return *dropbox_; }
    void executefile(const std::string& filename);
    void getapppath(const std::string& filename, Tapppathpart part, std::string& text);

    // Found labels: the view follows the label table; a click on a column
    // sorts by it, ascending first.
    void updatefoundlabels();
    // After the table took new labels or kinds (a run that went to its end,
    // a disassembly, a new document): the rows note their colours from it,
    // then the view follows. A stopped run leaves the colours as they were.
    void labeltablechanged();
    void FoundLabelsListViewColumnClick(int column);
    void FoundLabelsListViewSelectItem(int index);

    // Disassembly of machine code into entries or straight into the grid.
    // Placeless rows go into a source at a place of their own (a binary
    // inserted): their relative jumps are written as offsets from "$", so
    // that they give their bytes back wherever they stand; the start
    // address is that of the place, -1 when not known.
    bool disassemblestream(bool startline, const std::string& data, Tdecodelist& list, int32_t startaddress,
                           bool placeless = false);
    bool loaddatablock(bool startline, const std::string& data, int32_t startaddress);
    bool readbinaryfile(const std::string& filename, const std::string& shown, Tdecodelist& list,
                        bool placeless = false, int32_t address = 0);
    bool loadbinaryfile(const std::string& filename, const std::string& shown);
    void insertlabelnames(Tdecodelist& list);

    // The "..." button of a Bytes cell: the row's bytes edited, then
    // disassembled into as many rows as they hold instructions, each giving
    // its bytes back wherever the rows stand.
    void bytesbuttonClick();
    // The address of the row as the last run gave it, -1 when it gave none
    // or the rows changed since.
    int32_t rowaddress(int line) const;
    // A dropbox file's bytes edited in place.
    void editdropboxfile();
    // The byte-string editor: shows the bytes in the grid's view mode under
    // the caption; true only when the user changed them (empty is allowed).
    std::function<bool(const std::string& caption, std::string& bytes, int viewmode)> OnEditByteString;

    // The file dropbox window's operations.
    void importdropboxfile(const std::string& filename);
    bool exportdropboxfile(const std::string& filename);
    void deletedropboxfile();

    // Messages of an assembly run and the display output.
    void adderror(const std::string& text);
    void adddisplay(const std::string& text);
    void cleardisplay();
    void gotoerror(const std::string& message);

    void seterrorwindowvisible(bool visible);
    void setdisplaywindowvisible(bool visible);
    void setfoundlabelswindowvisible(bool visible);
    void setfiledropboxwindowvisible(bool visible);
    void setformcursor(const QCursor& cursor);
    void setcontexthelp(bool on);

    // Last used files, newest first, at most ten.
    const TStringList& lastusedfiles() const { return lastusedfiles_; }
    void addlastusedfile(const std::string& filename);
    void clearlastusedfiles() { lastusedfiles_.clear(); }

    TSourceGridModel& model() { return model_; }
    TSourceGridView* grid() const { return editornew_; }
    Tapplicationmode applicationmode() const { return mode_; }
    bool writeprotection() const { return writeprotection_; }
    const std::string& documentname() const { return documentname_; }
    int documentfiletype() const { return documentfiletype_; }
    const std::string& romlabelsfile() const { return romlabelsfile_; }
    const Ttextformat& documentformat() const { return documentformat_; }
    Tmainoptions& options() { return options_; }

    // The options dialog (with the execution options it holds), the about
    // box and the main window's scaling.
    Toptionsform& optionsform() const { return *optionsform_; }
    Taboutform& aboutform() const { return *aboutform_; }
    TMainformResizing& mainformresizer() const { return *mainformresizer_; }
    // The icons of the actions in the toolbars and menus.
    TStaticImageList& actionimages() const { return *actionimages_; }
    // Opens the options with the options held here; on OK the layout size
    // it returns scales the main window and every dialog.
    void OptionsActionExecute();
    void AboutActionExecute();

    // Where start-up reads the command line from (the process's by default).
    std::function<bool(const std::string& name, std::string& value)> OnGetCommandLineParameter;
    // File choosers of the dialogs; an empty answer cancels. The defaults show
    // the desktop's file dialogs.
    std::function<std::string()> OnChooseOpenFile;
    std::function<std::string()> OnChooseSaveFile;
    std::function<std::string()> OnChooseInsertFile;
    std::function<std::string()> OnChooseImportFile;
    std::function<std::string(const std::string& suggested)> OnChooseExportFile;

    // File type by extension: 60 assembler source, 64 binary, 0 unknown here.
    static int sourcefiletype(const std::string& filename);

    // ---- The file window's host (mainfilewindow.cpp).
    Tfilelistform* filewindow() const { return filewindow_; }
    // 0 source mode (assembler source or binary file), 1 container mode
    // (a Spectrum file held by the file window).
    uint8_t filelistmode() const { return filelistmode_; }
    void setfilelistmode(uint8_t mode);
    void showfilewindow();
    void hidefilewindow();
    // File types opened as Spectrum files in the file window.
    static bool iscontainerfiletype(int type);
    // The host callbacks.
    bool canuseblock(int type, Teditorblockinfo& info);
    bool caneditblock(int type, const std::string* data, Teditorblockinfo& info, int32_t length);
    bool geteditorcontent(int type, TMemoryStream& stream, Teditorblockinfo& info);
    bool seteditorcontent(int type, TMemoryStream& stream, Teditorblockinfo& info);
    void filewindowclosed();
    void filemodified(bool modified);
    void currentblockchanged(int index, int type);
    int getfiletypeofdocument() const { return documentfiletype_; }
    // The grid's bytes, assembled first when they are not; the start address
    // of the source (-1 none).
    bool getassembledbytes(TMemoryStream& stream, int32_t& start);

    // ---- Blocks exchanged with a calling program. How they travel is the
    // family protocol's business: it hands a received block to
    // acceptremotedatablock and a command to remotecommand, and sends with
    // OnSendRemoteDataBlock (record text, bytes, caller window).
    std::function<bool(const std::string& record, const std::string& bytes, const std::string& callerwindow)>
        OnSendRemoteDataBlock;
    bool acceptremotedatablock(const std::string& record, const std::string& bytes, const std::string& sender);
    void remotecommand(uint16_t command);
    bool returndatablock();
    const std::string& callerwindow() const { return callerwindow_; }

    // ---- The family protocol (mainfamily.cpp): the window's endpoint, made
    // at the first activation, takes blocks and commands from other family
    // programs; OnSendRemoteDataBlock sends through it.
    // The window's handle for the other programs; empty when it has none.
    std::string windowhandle() const;
    void remotemessage(const Tremotemessage& message);
    // As a dialog: the calling program's process, from the block it sent,
    // is watched; when it ends the dialog ends, offering once to save its
    // edits as a file first when they did not go back. An end seen while the
    // edited block is being sent waits until the send is over.
    void watchcaller(int64_t pid);
    void callerended();
    // Where the window stands in the window system (ownwindowstate by
    // default; familywindow.h).
    std::function<Townwindowstate(QWidget* window, QPoint* where)> OnGetWindowState;
    // A window that another program held inside its own, or that went down
    // with that program's window, gets a window system window of its own
    // again, where it showed, and shows; true when it had to.
    bool standalone();

    // The stored places of the main and the file window go on before the
    // window is first shown (see setVisible).
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createactions();
    void createmenus();
    void createtoolbars();
    void createtoolwindows();
    void createstatusbar();
    QAction* makeaction(const char* name, const char* category, const char* caption, const QKeySequence& shortcut,
                        const char* hint, int helpcontext);
    QDockWidget* maketoolwindow(const char* name, const char* title, QWidget* content, Qt::DockWidgetArea area,
                                QAction* action);
    void loadsettings();
    // The mode the command line asks for.
    Tapplicationmode commandlinemode() const;
    // The main and the file window's stored places, once.
    void loadwindowplaces();
    void savesettings();
    void loadlastusedfiles(class TSafeRegistry& registry);
    void savelastusedfiles(class TSafeRegistry& registry);
    void showsyntaxhelp();
    // The rows of the disassembler's data from its address on, each written
    // so that it assembles back to its bytes; entries with their addresses
    // or none; the progress run, when given, follows the bytes done.
    static void disassemblerows(class Tz80listassembler& disassembler, Tdecodelist& list, bool addresses,
                                class TProgressRun* run);
    // Before a command runs from its shortcut: the text typed into the cell
    // goes into the row (see takecelltext in mainform.cpp).
    void takecelltext(QAction* action);
    void opened(const std::string& filename);
    void setdocumentname(const std::string& filename);
    bool needsfilename() const;
    void rebuildlastusedmenu();
    void showcolumnspopup();
    void updatedropboxview();
    void setassemblingstate(bool on);
    void setupfilewindow();
    void setupfamilyprotocol();
    bool opencontainerfile(const std::string& filename, const std::string& shown);
    // Archives (mainarchives.cpp): a member of the given types chosen and
    // extracted (false when none was, or it failed); the opened copy marked
    // as an archive member.
    bool extractarchivemember(const std::string& archivename, const filetypeset& types, std::string& extracted,
                              std::string& member);
    // The document is the member (shown: archivemembername) of the archive.
    void markarchivemember(const std::string& archivename, const std::string& shown, const std::string& extracted);
    bool savecontainerfile(const std::string& filename);
    // A name typed without extension gets the one of the document's kind.
    std::string withdefaultextension(const std::string& filename) const;

    TSourceGridModel model_;
    TSourceGridView* editornew_ = nullptr;
    QTimer idletimer_;
    bool inidle_ = false;

    // State.
    bool writeprotection_ = false;
    int32_t startaddress_ = 0;
    bool firstactivationpending_ = true;
    bool windowplacesloaded_ = false;
    Tapplicationmode mode_ = am_normal;
    uint8_t filelistmode_ = 0;
    std::string romlabelsfile_;
    std::string documentname_;
    int documentfiletype_ = ft_asm;
    bool documentarchive_ = false;
    // An archive member's name as the caption shows it (documentname_ is
    // its extracted copy); empty otherwise.
    std::string documentshown_;
    Ttextformat documentformat_;
    TStringList lastusedfiles_;
    Tmainoptions options_;
    QCursor cursor_;
    bool contexthelpmode_ = false;
    bool clipboardhastext_ = false;
    // The document's name was made from an opened binary file: it may name a
    // file that exists and was never loaded, so saving asks first.
    bool derivedname_ = false;
    // The loaded file held characters Windows-1252 has no place for; they read
    // as "?", so writing over that file asks first.
    bool lostcharacters_ = false;
    std::unique_ptr<TLabelList> labels_;
    std::unique_ptr<Tfiledropbox> dropbox_;
    bool foundlabelssort_[4] = {false, false, false, false};
    bool assembling_ = false;
    std::vector<std::function<void()>> deferred_;
    Tfilelistform* filewindow_ = nullptr;
    // The file window's place is stored only once it was on the screen: the
    // place of a window never shown is none the user chose.
    bool filewindowshown_ = false;
    Teditbytesform* editbytesform_ = nullptr;
    // The calling program's window and the type of the block it sent.
    std::string callerwindow_;
    int receivedblocktype_ = 0;
    bool exiting_ = false;
    // A send to the caller waits for its answer in a loop of its own; the
    // caller's end seen inside it is taken up once the send is over.
    int sending_ = 0;
    bool callerendpending_ = false;
    class TWindowEndpoint* endpoint_ = nullptr;
    class TProcessWatch* callerwatch_ = nullptr;

public:
    // Actions (named as on the form).
    QAction *FileNewAction, *FileOpenAction, *FileSaveAction, *FileSaveAsAction, *AssembleAction, *ShowFileAction,
        *FileExitAction;
    QAction *EditCopyAction, *EditCutAction, *EditPasteAction, *EditSelectAllAction, *InsertLineAction,
        *DeleteAction, *InsertFileAction, *SeparateCommandsAction, *ConnectCommandsAction;
    QAction *HexAction, *CharAction, *ToggleColumnsAction;
    QAction *ErrorWindowAction, *DisplayWindowAction, *FoundLabelsWindowAction, *FileDropBoxWindowAction;
    QAction *ImportFileAction, *DeleteDropboxFileAction, *ExportFileAction, *EditFileAction;
    QAction *OptionsAction, *HelpContextAction, *AboutAction;

private:
    QMenu* lastusedmenu_ = nullptr;
    QMenu* toolbarsmenu_ = nullptr;
    QMenu* columnspopup_ = nullptr;
    QMenu* reactivatepopup_ = nullptr;
    QDockWidget *foundlabelswindow_, *errorwindow_, *displaywindow_, *dropboxwindow_;
    QListWidget *errorlist_, *displaylist_;
    QTreeView* foundlabelsview_;
    class TFoundLabelsModel* foundlabelsmodel_;
    QTreeWidget* dropboxview_;
    QLabel *xyinfolabel_, *modifiedinfolabel_, *filetypeinfolabel_, *syntaxhelplabel_;
    TPathText* pathlabel_;
    Toptionsform* optionsform_;
    Taboutform* aboutform_;
    TMainformResizing* mainformresizer_;
    TStaticImageList* actionimages_;
};
