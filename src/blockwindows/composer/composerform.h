// The data-block composer's window: a modal dialog in which the user picks a
// block type (tab pages of types, the recently used ones first), fills in
// the value grid and the memory editor, and ends with the action that says
// where the composed records go (Add, Insert, Connect, Add first, or OK in
// edit mode). The window composes into its output file only; the caller
// places the records (see composerentries.h). With a forced type the window
// is never shown: the rows are filled from the output file and the block is
// built at once, which converts a block into another type.
#pragma once

#include "blockwindows/composer/composer.h"
#include "controls/numberspinbox.h"
#include "model/blocktypes.h"
#include "model/filetypes.h"
#include "model/iconscaling.h"

#include <QDialog>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QAction;
class QComboBox;
class QKeyEvent;
class QMenu;
class QPoint;
class QProgressBar;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class TByteEditor;
class TDatabaseGrid;
class TDialogResizing;
class TFlowToolBar;
class TSpectrumFile;
enum TByteDisplayMode : uint8_t;

// The action that closed the composer.
enum Tcomposeaction : uint8_t { ca_cancel = 0, ca_add = 1, ca_insert = 2, ca_ok = 3, ca_connect = 4, ca_addfirst = 5 };

class Tdatablockcomposerform : public QDialog {
    Q_OBJECT
public:
    explicit Tdatablockcomposerform(QWidget* parent = nullptr);
    ~Tdatablockcomposerform() override;

    // True when a block was composed into outputfile; action tells which
    // composing action closed the window. Memory-editor mode 0 hides the
    // memory editor and its toggle, 1 offers the toggle with the editor hidden.
    bool execute(Ticonscaling iconscaling, bool showrecent, uint16_t sourcetype, TSpectrumFile* targetfile,
                 const QString& caption, TSpectrumFile& outputfile, const Tblockarray& allowedtypes, bool editmode,
                 uint8_t& action, uint8_t byteeditormode, uint16_t initialtype, uint16_t forcedtype);

    Tdatablockcomposer& composer() { return *composer_; }
    uint16_t currentblocktype() const { return composer_->currentblocktype; }
    uint8_t composeaction() const { return composeaction_; }

    void enableactions(bool enabled);
    void hidebyteeditor();
    void showbyteeditor();
    // Asks whether data of newsize bytes may be cut to maximum.
    bool askadjustblocksize(int64_t maximum, int64_t newsize);

    void PageControl1Change(int page);
    void blocktype_ComboBoxChange(int index);
    void OKActionExecute() { runcomposeaction(ca_ok); }
    void InsertActionExecute() { runcomposeaction(ca_insert); }
    void AddActionExecute() { runcomposeaction(ca_add); }
    void ConnectActionExecute() { runcomposeaction(ca_connect); }
    void AddFirstActionExecute() { runcomposeaction(ca_addfirst); }
    void CancelActionExecute();

    QTabBar* PageControl1;
    QComboBox* blocktype_ComboBox;
    TDatabaseGrid* valuelist;
    QWidget* byteeditor_panel;
    TByteEditor* ByteEditor;
    // The display of a file read that takes long (see controls/loadprogress.h).
    QProgressBar* LoadProgressBar;
    QToolButton* LoadStopButton;
    // Scales the window to the layout size execute is given.
    TDialogResizing* DialogResizer;
    QAction *ShowByteEditorAction, *OKAction, *InsertAction, *AddAction, *ConnectAction, *AddFirstAction,
        *CancelAction, *HelpAction;
    // Opens the help page of the current block type (F1 too); beeps when
    // there is none to open.
    void HelpActionExecute();

    // The file window's document while execute runs (the block picker and
    // nested composers work on it); null otherwise or when there is none.
    TSpectrumFile* targetfile = nullptr;
    // Set while a READ row loads a CSW recording into the memory editor: the
    // file's bytes are decoded into pulse data on the way in.
    bool readingcsw = false;

    // ---- The memory-editor panel (composermemorypanel.cpp): its toolbar,
    // the size rules of the bytes, the search, and closing.
public:
    TNumberSpinBox* CalcEdit;  // the start address the memory editor shows
    QAction *DisplayModeAction, *DecimalAction, *HexadecimalAction, *ASCIIAction, *OpenFileAction,
        *InsertFileAction, *AddFileAction, *InsertBufferAction, *AddBufferAction, *DeleteSelectionAction,
        *SaveSelectionAction, *FindBytesAction, *FindNextAction;
    QMenu* DisplaymodePopupMenu;
    // The sequence of the last "Find bytes ..." search.
    std::string searchsequence;
    // Shows the display-mode menu (a test replaces it).
    std::function<void(QMenu& menu, const QPoint& at)> OnPopupMenu;

    void DisplayModeActionExecute();
    void DecimalActionExecute();
    void HexadecimalActionExecute();
    void ASCIIActionExecute();
    void CalcEditChange();
    void OpenFileActionExecute();
    void InsertFileActionExecute();
    void AddFileActionExecute();
    void InsertBufferActionExecute();
    void AddBufferActionExecute();
    void DeleteSelectionActionExecute();
    void SaveSelectionActionExecute();
    void FindBytesActionExecute();
    void FindNextActionExecute();
    void ByteEditorSelectionChanged(bool validselection);
    void ByteEditorDatablockSizeChanging(int& newsize, bool& canchange);
    void ByteEditorDatablockChanging(std::string& bytes, bool& canchange);
    void ByteEditorDatablockChanged();
    // Find bytes is offered while there are bytes, Find next while there
    // are bytes and a sequence to seek; run whenever either changes.
    void ApplicationEvents1Idle();
    // False (with a beep) while a cell editor of the grid is open.
    bool FormCloseQuery();
    // Every way of closing asks FormCloseQuery first.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupmemorypanel();
    void relayout();
    // Widens the window to show the labels and buttons whole, and places
    // the memory editor beside the values or below them.
    void fitwidth();
    // The width the value list needs (its two columns, the row numbers and
    // a scroll bar), with the toolbar below it, and the width the memory
    // editor needs for every column of its bytes and its toolbars.
    int gridwidth() const;
    int valueswidth() const;
    int panelwidth() const;
    // Puts the shown memory editor beside the values or below them; the
    // window keeps the values' size.
    void placepanel(bool beside);
    // The file and buffer actions a newly selected type offers.
    void enablememoryactions();
    void setdisplaymode(TByteDisplayMode mode, QAction* chosen);
    // Seeks searchsequence from the offset; selects it or says notfound.
    void findsequence(int start, const char* notfound);
    // The panel's size beside the values and below them, kept while it
    // stands elsewhere or is hidden.
    int hiddenpanelwidth_ = 0, hiddenpanelheight_ = 0;
    // The window's size before the panel opened and with it open.
    QSize sizewithoutpanel_, sizewithpanel_;
    QToolBar* panelbar_ = nullptr;
    TFlowToolBar* panelfilebar_ = nullptr;
    // ---- end of the memory-editor panel

public:
    // ---- The value grid's cells (composercells.cpp): how a value cell
    // behaves by its row's kind (drop-down list, "..." button, typed, or
    // fixed) and the editors its button opens, nested composers included.

    // How a value cell is edited.
    enum Tcellkind : uint8_t {
        ck_plain,           // typed in directly
        ck_lookup,          // picked from a drop-down list
        ck_button,          // a "..." button; typing allowed
        ck_buttonreadonly,  // a "..." button only
        ck_listreadonly,    // a "..." button only; the row as tall as its lines
        ck_fixed,           // shown only
    };
    static Tcellkind cellkindofparametertype(int parametertype);

    // Wires the grid's cell events, its drop-down list and its button.
    void setupcellevents();
    // Makes the cell current.
    void selectcell(int column, int row);
    // The kind of a value cell (column 1, rows 1..count of a known type);
    // false elsewhere.
    bool cellkind(int column, int row, Tcellkind& kind) const;
    // Rebuilds the hardware-id list for a hardware type; true when the id is
    // beyond the type's ids.
    bool buildhardwareidlist(int hardwaretype, int id);

    void valuelistCellPositionChanged(int column, int row);
    void valuelistLookUpColumnChange(int column, int row, TDatabaseGrid*& lookupgrid, std::string& resultcolumn);
    void valuelistOwnerLookUpPossible(int column, int row, bool& possible);
    void valuelistGetEditText(int column, int row, std::string& text);
    void valuelistSetEditText(int column, int row);
    void valuelistLostEditorFocus();
    void valuelistTopLeftChanged();
    void searchfilebuttonClick();

    // The text of the cell whose editor opened last.
    std::string savedcelltext;
    QComboBox* reflist_ComboBox = nullptr;
    QAbstractButton* searchfilebutton = nullptr;
    // The lists of the drop-down cells, one per Tcomposerlookup.
    std::array<std::unique_ptr<TDatabaseGrid>, composerlookupcount> lookuplists;
    // The open dialog of the snapshot and palette rows (the desktop's unless
    // replaced): the chosen file's name as the system spells it, empty when
    // cancelled.
    std::function<std::string(const Tfiledialogsetup& dialog)> OnChooseOpenFile;

private:
    // Writes a value cell; with normalise it then goes through the row's
    // normalisation.
    void writecell(int row, const std::string& text, bool normalise);
    // The editors behind the "..." button.
    void readfilecell(int row);
    void pickblockcell(int row);
    void attributecell(int row, bool archive);
    void pulsesequencecell(int row, int32_t maximum, bool writerepeats, bool warnnontzx);
    void nestedcomposercell(int row, int type, const QString& caption);
    void pilotstreamcell(int row);
    void datastreamcell(int row);
    void openfilecell(int row, int parametertype);
    void palettebytescell();
    int hardwareidtype_ = -1;
    int savedcolumn_ = -1, savedrow_ = -1;  // the cell savedcelltext belongs to

private:
    class Tbyteeditormemory;

    // The window's size in its design, before any scaling.
    static constexpr int designwidth = 790, designheight = 322;
    // An action of the window's toolbars, named for the tests; hint may be
    // empty.
    static QAction* makeaction(QWidget* owner, const char* name, const char* caption, const char* hint);
    // The memory editor's open dialog takes the filter (with its default
    // extension when asked for).
    void usefilefilter(const Tblockfilefilter& filter, bool defaultextension);

    void runcomposeaction(Tcomposeaction action);
    void selectblocktype();
    Tblockarray allowedrecenttypes() const;
    void cellchanged(int row);
    // The size the memory editor may take for the current type (-1 any);
    // exact for a palette row.
    int64_t memorylimit(bool& exact) const;

    std::unique_ptr<Tbyteeditormemory> memory_;
    std::unique_ptr<Tdatablockcomposer> composer_;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    Tblockarray allowedtypes_;
    uint16_t initialblocktype_ = 0;
    uint8_t composeaction_ = ca_cancel;
    bool writingrows_ = false;
};
