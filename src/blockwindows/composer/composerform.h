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
#include "model/blocktypes.h"
#include "model/iconscaling.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QMenu;
class QPoint;
class QSplitter;
class QTabBar;
class QToolBar;
class TByteEditor;
class TDatabaseGrid;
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
    QAction *ShowByteEditorAction, *OKAction, *InsertAction, *AddAction, *ConnectAction, *AddFirstAction,
        *CancelAction;

    // The file window's document while execute runs (the block picker and
    // nested composers work on it); null otherwise or when there is none.
    TSpectrumFile* targetfile = nullptr;
    // Set while a READ row loads a CSW recording into the memory editor: the
    // file's bytes are decoded into pulse data on the way in.
    bool readingcsw = false;

    // ---- The memory-editor panel (composermemorypanel.cpp): its toolbar,
    // the size rules of the bytes, the search, and closing.
public:
    QDoubleSpinBox* CalcEdit;  // the start address the memory editor shows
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
    // Find next is offered while there are bytes and a sequence to seek;
    // run whenever either changes.
    void ApplicationEvents1Idle();
    // False (with a beep) while a cell editor of the grid is open.
    bool FormCloseQuery();
    // Every way of closing asks FormCloseQuery first.
    void done(int result) override;

private:
    void setupmemorypanel();
    void relayout();
    // The file and buffer actions a newly selected type offers.
    void enablememoryactions();
    void setdisplaymode(TByteDisplayMode mode, QAction* chosen);
    // Seeks searchsequence from the offset; selects it or says notfound.
    void findsequence(int start, const char* notfound);
    int hiddenpanelwidth_ = 0;
    // ---- end of the memory-editor panel

private:
    class Tbyteeditormemory;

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
