// The file window: the blocks of one Spectrum file, listed one record a row,
// and the bridge between that block list and the editor of its host (the
// main window). The window owns the document; one record is the current
// block, the one whose bytes are loaded in the host's editor. Whenever the
// current block changes, or the file is saved, the window takes the editor's
// content back into that record (a screen retyped by its new size, a ULAplus
// palette split off into a record of its own) and hands the next block over.
// Everything it knows of the host comes through eleven callbacks.
//
// The current block is held by the record's identity in the block list, not
// by its row: records inserted, deleted or moved above it never make the
// editor's bytes land in another record.
//
// Opening reads a file through the load dispatch into a document of its own
// (a file that fails leaves the list shown before as it was) and offers an
// empty block the host can edit when the file holds none; saving writes the whole list
// through the save dispatch by the target's extension, names the records the
// format cannot carry and asks before dropping them, and replaces the file
// through a temporary file, so a failed save leaves the old file whole.
//
// A second page shows the picture records as thumbnails (the visual blocks
// view); a tab set under the pages switches between them. Changes of the
// list set a refresh flag; the visual view is counted again once the events
// of that change are done, not for every record a load appends.
#pragma once

#include "common/memorystream.h"
#include "controls/loadprogress.h"
#include "model/blockclipboardformat.h"
#include "model/iconscaling.h"
#include "model/spectrumfile.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMimeData;
class QProgressBar;
class QToolButton;
class QStackedWidget;
class QTabBar;
class TFlowToolBar;
class QTreeView;
class TDialogResizing;
class TFileListModel;
class TVisualBlocksView;
class Trecordfiles;

// The record passed between the file window and its host with every callback.
struct Teditorblockinfo {
    int32_t reserved = 0;
    // The record's address (from its group when it has none); -1 none.
    int32_t address = 0;
    // Set by the host when it cannot produce the editor's content.
    bool error = false;
    // The picture kind of a picture block, the X chars of a char map.
    int32_t picturekind = 0;
    // The Y chars of a char map.
    int32_t ychars = 0;
};

// The file window's messages; "%s" places are filled in (filltext).
enum Tfilelistmessage : uint8_t {
    flm_nocompatibleblocks = 0, // the question whether to add an empty block the host edits
    flm_editedblock = 1,
    flm_explodelimit = 2,      // an explode refused: the record limit
    flm_insertlimit = 3,       // a paste or drop refused: the record limit
    flm_diskimagekept = 4,     // pasted records' disk image left: the document keeps its own
    flm_otherfile = 5,         // a move or paste put records into another file than they stood in
    flm_count
};
const char* filelistmessage(Tfilelistmessage code);

// What a new-block command adds: the header alone, the data alone, or both.
enum Tnewblockmode : uint8_t { nb_header = 0, nb_data = 1, nb_both = 2 };

// What becomes of the window when it is closed (the host may change it).
enum Tcloseaction : uint8_t { ca_none, ca_hide, ca_free, ca_minimize };

class Tfilelistform : public QWidget {
    Q_OBJECT
public:
    explicit Tfilelistform(QWidget* parent = nullptr);
    ~Tfilelistform() override;

    // ---- The host's callbacks, in their order. An empty one that answers a
    // value answers false (or 0).
    std::function<bool(int type, Teditorblockinfo& info)> OnCanUseBlock;
    std::function<bool(int type, const std::string* data, Teditorblockinfo& info, int32_t length)> OnCanEditBlock;
    std::function<bool(int type, TMemoryStream& stream, Teditorblockinfo& info)> OnGetEditorContent;
    std::function<bool(int type, TMemoryStream& stream, Teditorblockinfo& info)> OnSetEditorContent;
    std::function<void(QWidget* sender, Tcloseaction& action)> OnFileWindowClose;
    std::function<void(bool modified)> OnFileModified;
    std::function<void(int index, int type, Teditorblockinfo& info, int32_t length, const std::string* data)>
        OnCurrentBlockChanged;
    std::function<int()> OnGetFileType;
    std::function<void(int32_t& xchars, int32_t& ychars)> OnGetCharMapSize;
    std::function<bool()> OnQuerySaveChanges;
    // Runs the window in which the sibling program (its path and its index in
    // the family table) edits record first of file as this window's dialog;
    // onchanged is called for every block the sibling sends back.
    std::function<void(const std::string& program, int application, int first, TSpectrumFile& file,
                       Ticonscaling scaling, const std::function<void()>& onchanged)>
        OnEditWithSibling;

    // ---- Set up by the host.
    // The host's index in the family application table.
    uint8_t hostapplication = 0;
    void setallowedblocktypes(const Tblockarray& types);
    const Tblockarray& allowedblocktypes() const { return allowedblocktypes_; }
    // The block types the visual page lists besides every 6912-byte record.
    void setvisualblocktypes(const Tblockarray& types);
    const Tblockarray& visualblocktypes() const { return visualblocktypes_; }
    // The tab set: "all blocks list", and "visual blocks list" when shown.
    void setvisualtabs(bool shown);
    bool visualtabsshown() const { return visualtabsshown_; }
    TVisualBlocksView* visualview() const { return VisualBlocksView; }
    QTabBar* tabset() const { return TabSet; }
    // Switches the page (0 the report, 1 the visual view).
    void TabSetChange(int tab);
    // A thumbnail picked: its record becomes current.
    void VisualBlocksViewSelectVisualBlock(int item, int blockindex);
    // The layout size changed: the block icons and the thumbnails follow it.
    void DialogResizerAfterScaling(Ticonscaling scaling);
    // The idle work: with the refresh flag set, the visual view is counted
    // again and the commands recomputed. It runs by itself once the events
    // of a change are done; tests may call it.
    void ApplicationEvents1Idle();
    bool needsrefresh() const { return needsrefresh_; }

    TSpectrumFile& spectrumfile() { return *spectrumfile_; }
    const TSpectrumFile& spectrumfile() const { return *spectrumfile_; }
    TFileListModel* listmodel() const { return model_; }
    QTreeView* listview() const { return fileListView_; }

    // ---- The editor exchange.
    // The row of the current block; -1 when none.
    int currentblock() const;
    void setcurrentblock(int n);
    bool storecurrentblock() { return storeeditorcontent(currentblock()); }
    bool storeeditorcontent(int n);
    bool loadblockintoeditor(int n);
    // Selects row n alone and makes it current.
    void gotoblock(int n);
    // The block info of record n; every field 0 outside the list.
    Teditorblockinfo getblockinfo(int n, int type) const;
    // Whether the host's editor can take record n (callback 2).
    bool caneditrecord(int n) const;

    // ---- Opening and clearing.
    // shownname is the name a failure names the file by, where the user
    // knows it by another (an archive's member, read from its extracted
    // copy); empty: the file's own.
    bool openfile(const std::string& filename, bool offerempty, bool packgroups,
                  const std::string& shownname = {});
    bool loadfromfile(const std::string& filename, int64_t size, bool offerempty, bool packgroups,
                      const std::string& shownname = {});
    bool loadfromstream(TMemoryStream& stream, const std::string& filename, int64_t size, bool offerempty,
                        bool packgroups, const std::string& shownname = {});
    // The last file opened held nothing the host edits, and the user had
    // blocks added to it: the document holds more than the file, and the
    // host has it saved or asks before it is dropped.
    bool addedonopen() const { return addedonopen_; }
    // A load that runs longer than this shows its progress under the list
    // (in the program's progress display while the window is hidden) with a
    // stop button (and Escape) that breaks it off, the list shown before
    // staying as it was.
    static constexpr int defaultloadprogressdelay = TLoadProgress::defaultdelay;
    void setloadprogressdelay(int milliseconds);
    // The first record the host can edit, from the start or from the end; -1 none.
    int findeditableblock(bool backwards) const;
    // Empties the list; the editor's content is not stored.
    void clearfile();

    // ---- New empty blocks, with the headers the file's format needs (the
    // header composed by the user). Each appends to the end (after emptying
    // the list when clear is set), tells the host when notify is set, and
    // makes the new data record current. A file type of 0 is asked of the host.
    void addscreenblock(bool clear, Tnewblockmode mode, bool notify, int screenkind, int filetype,
                        bool palettefromglobal);
    void addprogramblock(bool clear, Tnewblockmode mode, bool notify, int filetype);
    void addvariablesblock(bool clear, Tnewblockmode mode, bool notify, int filetype);
    void addcharmapblock(bool clear, Tnewblockmode mode, bool transparent, bool notify, int32_t xpixels,
                         int32_t ypixels, std::string id);
    void addctileblocks(bool clear, bool notify, int count, uint8_t attribute);
    void addbtileblocks(bool clear, bool notify, int count, uint8_t attribute);

    // ---- Saving: the whole list in the format of the name's extension.
    bool savefile(const std::string& filename);

    // ---- Commands on the selection.
    bool getselectionrange(int& first, int& last) const;
    bool currentblockselected() const;
    // The current block lies among the records Modify would replace.
    bool editrangeholdscurrent() const;
    void DeleteActionExecute();
    void MoveDownActionExecute() { moveselection(true); }
    void MoveUpActionExecute() { moveselection(false); }
    void EditCopyActionExecute();
    void EditCutActionExecute();
    void EditPasteActionExecute();
    void ExplodeActionExecute();
    void TransformActionExecute();
    // The composer's commands: new records, the selected block rebuilt from
    // its rows (offered only where the rebuild gives the block back byte for
    // byte), a turbo addition, the headers moved to another medium.
    void ComposeActionExecute();
    void ModifyActionExecute();
    void AddTurboDataActionExecute();
    void HeaderChangerActionExecute();
    // The block edited in a sibling program of the family (Drovan the text
    // editor, Fennick the paint program, or this program started again),
    // whose window runs as this window's dialog; what the sibling returns
    // replaces the record, and the host is told. Without the program a
    // message says what is needed.
    void ModifyWithDrovanActionExecute();
    void ModifyWithFennickActionExecute();
    void ModifyWithTamselActionExecute();
    void modifywithapplication(int application);
    void externalblockchanged();
    // Records dropped from another file window, inserted as a paste at row.
    bool dropblocks(const QMimeData* data, int row);
    // A paste's two steps. The records the data carries are read as a load
    // reads a file: within the room the record limit leaves the list, under
    // the load's display and its stop; a refusal is said, and the list is
    // not touched. Then they go in before the group at the index (after the
    // last record when it is outside the list), all selected.
    // A break during the insert leaves the document as it was (false). A
    // paste runs both steps as one run of the display.
    Tclipboardblockresult readpastedrecords(const QMimeData* data, TSpectrumFile& records);
    bool insertpastedrecords(const TSpectrumFile& records, int index);
    // Says which records an edit put into another file than they stood in
    // (files: the records' files before it).
    void sayotherfiles(const Trecordfiles& files);
    // What the selection allows, recomputed.
    void updateactions();

    // The commands, named as on the form.
    QAction *EditCopyAction, *EditCutAction, *EditPasteAction, *DeleteAction, *MoveDownAction, *MoveUpAction,
        *ExplodeAction, *TransformAction, *ComposeAction, *ModifyAction, *AddTurboDataAction, *HeaderChangerAction,
        *CreateProgramHeaderAction, *CreateScreensHeaderAction, *CreateProgramBlockAction,
        *CreateVariablesBlockAction, *CreateScreensBlockAction, *CreateTimexScreensBlockAction,
        *CreateCharMapHeaderAction, *CreateColouredCharMapAction, *CreateTransparentCharMapAction,
        *CreateCtileBlockAction, *CreateBtileBlockAction, *ModifyWithDrovanAction, *ModifyWithFennickAction,
        *ModifyWithTamselAction;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createactions();
    void createnewblockactions();
    void createpages();
    // Sizes the columns to their texts, the last filling the rest; shrink
    // lets a column become narrower than it is.
    void fitcolumns(bool shrink);
    // Sets the refresh flag and asks for the idle work once.
    void setneedsrefresh();
    void notify();
    void moveselection(bool down);
    void syncselectiontoview();
    void syncselectionfromview();
    // The current block's row, asked by the list's painting.
    void setcurrentid(int n);
    // Empty blocks for a file that holds nothing the host can edit.
    void addemptycompatibleblock(int filetype);
    // Shows another document; answers the one shown before.
    std::unique_ptr<TSpectrumFile> swapdocument(std::unique_ptr<TSpectrumFile> file);
    // Tiles: 32 pixel bytes and the attribute bytes, all in one update.
    void addtileblocks(bool clear, bool notify, int count, int type, int attributebytes, uint8_t attribute);
    void addprogramorvariables(bool clear, Tnewblockmode mode, bool notify, int filetype, int type);
    // The file type given, or the host's when 0.
    int resolvefiletype(int filetype) const;
    void composeheader(const Tblockarray& types, const char* caption, bool notify);
    QMimeData* dragrows(const std::vector<int>& rows);
    // Inserts the records the data carries at the index as a paste does
    // (appended when it is outside the list); false when none went in.
    // With evenunread, data that cannot be read still counts as a change.
    bool insertclipboardrecords(const QMimeData* data, int index, bool evenunread);
    // The insert of a paste, under the run its caller holds; then, with the
    // display gone, the document marked changed and the host told.
    bool putinpastedrecords(const TSpectrumFile& records, int index);
    void pasted();
    // Says that the record limit refused what would have come in, when it did.
    void showlimitrefusal(Tfilelistmessage message);
    void showmismatch();
    // Runs a command that may replace the records of the selection: the
    // editor's bytes go into the current block first (nothing runs when they
    // cannot), and when the command replaced that record, the record now at
    // its row is handed to the editor.
    bool replacingcommand(const std::function<bool()>& command);

    std::unique_ptr<TSpectrumFile> spectrumfile_;
    TFileListModel* model_ = nullptr;
    QTreeView* fileListView_ = nullptr;
    // The commands, in as many rows as the window's width needs.
    TFlowToolBar* toolbar_ = nullptr;
    QLabel* panel_ = nullptr;
    QProgressBar* progressbar_ = nullptr;
    QToolButton* loadstopbutton_ = nullptr;
    QStackedWidget* PageList = nullptr;
    QTabBar* TabSet = nullptr;
    TVisualBlocksView* VisualBlocksView = nullptr;
    TDialogResizing* DialogResizer = nullptr;
    // The progress of a load, and of a paste, drop or explode, under the list.
    std::unique_ptr<TLoadProgress> loadprogress_;

    // The current block: its record's identity (0 none) and the row it was
    // last found at.
    mutable uint64_t currentid_ = 0;
    mutable int currentrow_ = -1;
    Tblockarray allowedblocktypes_;
    Tblockarray visualblocktypes_;
    Ticonscaling iconscaling_ = ics_small;
    bool visualtabsshown_ = false;
    bool addedonopen_ = false;
    bool needsrefresh_ = true;
    // Something changed since updateactions last set the actions.
    bool actionsstale_ = true;
    bool idlepending_ = false;
    bool syncing_ = false;
};
