// TDatabaseGrid: a table view that behaves like a small database table. Its
// columns have names, types and roles given as "|"-separated lists of column
// names; row 0 is the header row and every further row one record (1 to
// RecordCount); one column may be the primary key. Cells of lookup columns
// hold a key of another table grid and show a value of it, picked through a
// drop-down list laid over the current cell; button columns show a button at
// the right edge of the current cell, also beside its editor; denied columns cannot be edited;
// owner-draw columns are drawn by the host. Cells live in a
// TDatabaseGridModel; typing goes through TDatabaseGridDelegate, whose editor
// takes the edit mask the host gives and whose values pass the column type's
// check before they enter a cell (a refused value is said and the cell keeps
// what it held). The host hears of changes through the std::function events.
// Column and row numbers are those of the grid: columns from 0, records from 1.
#pragma once

#include "controls/databasegridmodel.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class TDatabaseGrid;

// An edit mask of the grid's hosts ("9" optional digit, "0" required digit,
// "L"/"l" letter, "A"/"a" letter or digit, "C"/"c" any character, ">" and "<"
// switch to upper and lower case, "<>" switches case off, "\" makes the next
// character stand for itself, ";" ends the mask, a third field names the blank
// character) as a QLineEdit input mask. An empty mask gives an empty one.
QString editmasktoinputmask(const std::string& mask);

class TDatabaseGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDatabaseGridDelegate(TDatabaseGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TDatabaseGrid* grid_;
};

class TDatabaseGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDatabaseGrid(QWidget* parent = nullptr);
    ~TDatabaseGrid() override;
    using QTableView::edit;

    TDatabaseGridModel* gridmodel() const { return model_; }

    // ---- Column lists ("|"-separated column names)
    const std::string& DatabaseColumns() const { return databasecolumns_; }
    void setdatabasecolumns(const std::string& names);
    const std::string& ColumnHeaders() const { return columnheaders_; }
    void setcolumnheaders(const std::string& headers);
    const std::string& LookupColumns() const { return lookupcolumns_; }
    void setlookupcolumns(const std::string& names);
    const std::string& ButtonColumns() const { return buttoncolumns_; }
    void setbuttoncolumns(const std::string& names);
    const std::string& DeniedColumns() const { return deniedcolumns_; }
    void setdeniedcolumns(const std::string& names);
    const std::string& OwnerDrawColumns() const { return ownerdrawcolumns_; }
    void setownerdrawcolumns(const std::string& names);
    const std::string& ColumnTypes() const { return columntypes_; }
    void setcolumntypes(const std::string& types);
    const std::string& PrimaryKeyColumn() const { return primarykeycolumn_; }
    void setprimarykeycolumn(const std::string& name);

    // ---- Flags
    bool WrapText() const { return wraptext_; }
    void setwraptext(bool on);
    bool AlwaysPerformLookUp() const { return alwaysperformlookup_; }
    void setalwaysperformlookup(bool on);
    int RecordCount() const { return model_->recordcount(); }
    void setrecordcount(int count);
    bool Modified() const { return modified_; }
    void setmodified(bool on);
    bool ShortenFileNames() const { return shortenfilenames_; }
    void setshortenfilenames(bool on);
    bool HasChanged() const { return haschanged_; }
    void sethaschanged(bool on);
    bool SortingModifies() const { return sortingmodifies_; }
    void setsortingmodifies(bool on) { sortingmodifies_ = on; }
    bool AutoInitPrimaryKey() const { return autoinitprimarykey_; }
    void setautoinitprimarykey(bool on);
    bool ReadOnlyDatabase() const { return readonlydatabase_; }
    void setreadonlydatabase(bool on);
    bool AllowCellDeletion() const { return allowcelldeletion_; }
    void setallowcelldeletion(bool on) { allowcelldeletion_ = on; }
    const QColor& MarkedColor() const { return markedcolor_; }
    void setmarkedcolor(const QColor& colour);
    const std::string& MarkedIds() const { return markedids_; }
    void setmarkedids(const std::string& ids);
    bool ChangedOnEdited() const { return changedonedited_; }
    void setchangedonedited(bool on) { changedonedited_ = on; }
    // Moving columns and rows by dragging their headers (off at first).
    void setcolumnsmovable(bool on);
    void setrowsmovable(bool on);

    // ---- The controls laid over the current cell (owned by the host)
    QComboBox* LookUpCombobox() const { return combobox_; }
    void setlookupcombobox(QComboBox* combobox);
    QAbstractButton* Button() const { return button_; }
    void setbutton(QAbstractButton* button);

    // ---- Cells
    std::string cell(int column, int row) const { return model_->cell(column, row); }
    void setcell(int column, int row, const std::string& text) { model_->setcell(column, row, text); }
    int col() const;
    int row() const;
    void setcurrentcell(int column, int row);
    // The cell editor is open.
    bool editormode() const;
    void seteditormode(bool on);
    QLineEdit* celleditor() const;
    // The text the cell editor last handed to its cell was refused (said,
    // and the cell kept its value): a host that moves on after an edit stays.
    bool lastcommitrefused() const { return lastcommitrefused_; }

    // ---- Column helpers
    int columnindex(const std::string& name) const;
    bool incolumnlist(const std::string& name, const std::string& list) const;
    // The list with the name added as DatabaseColumns spells it, when it is a
    // column not yet in the list; ok is false when it is no column.
    std::string addtocolumnlist(const std::string& name, const std::string& list, bool& ok) const;
    static std::string removefromcolumnlist(const std::string& name, const std::string& list);
    // Only the names that are columns, spelled as DatabaseColumns spells them.
    std::string normalizecolumnlist(const std::string& list) const;
    std::string currentcolumnname() const;
    // Item from taken out and put back as item to (both from 0).
    static std::string movecolumnitem(const std::string& list, int from, int to);

    // ---- Records
    bool isemptyrecord(int row, bool ignorekey) const;
    bool isemptydatabase() const;
    void clearrecord(int row);
    int newrecord(int position);
    void insertrecord(const std::string& values, int position);
    void addrecord(const std::string& values) { insertrecord(values, -1); }
    void insertnamedrecord(const std::string& names, const std::string& values, int position);
    void addnamedrecord(const std::string& names, const std::string& values) { insertnamedrecord(names, values, -1); }
    void deleterecord(int index);

    // ---- Lookup and marks
    std::string lookupvalue(const std::string& key, const std::string& columnname, bool follow) const;
    bool lookuppossible(int column, int row) const;
    bool getlookupgrid(int column, int row, TDatabaseGrid*& grid, std::string& resultcolumn) const;
    void filllookupitems(int column, int row);
    // A list whose entries are numbers ("0 (program)" .. "255 (custom)",
    // beside entries named by a word): a number is typed into its cells, not
    // searched for by its first digits.
    bool numberedlookup(int column, int row) const;
    // A text typed or pasted into a list cell as the cell holds it: an
    // entry's text whole gives its id, and in a list of numbers the number
    // of an entry is that entry; anything else is refused, message saying
    // why with the whole text quoted. Never an entry by its first characters.
    bool lookuptextvalue(int column, int row, const std::string& text, std::string& value,
                         std::string& message) const;
    bool ismarked(int row) const;
    void unmarkrecord(int row);
    bool isdenied(int column) const { return incolumnlist(model_->columnname(column), deniedcolumns_); }
    bool isbuttoncolumn(int column) const { return incolumnlist(model_->columnname(column), buttoncolumns_); }
    bool isownerdrawcolumn(int column) const
    {
        return incolumnlist(model_->columnname(column), ownerdrawcolumns_);
    }
    bool islookupcolumn(int column) const;

    // ---- Layout
    void placecontrols();
    void placecombobox(int column, int row);
    void placebutton(int column, int row);
    // Widths of all columns in decimal joined by "|"; a hidden column is 0.
    std::string getcolumnwidths() const;
    void setcolumnwidths(const std::string& widths);
    int columnwidth(int column) const;
    void setcolumnwidth(int column, int width);
    // The background of a cell: OnGetCellColor's, else MarkedColor for a
    // marked record, else the grid's base colour.
    QColor cellcolour(int column, int row) const;

    // ---- Events
    std::function<void(TDatabaseGrid&, const std::string& columnname, int column, int row, TDatabaseGrid*& lookupgrid,
                       std::string& resultcolumn)>
        OnLookUpColumnChange;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& columnname, const std::string& value,
                       bool& possible)>
        OnOwnerLookUpPossible;
    std::function<void(TDatabaseGrid&, const std::string& columnname, int column, int row)> OnCellPositionChanged;
    std::function<void(TDatabaseGrid&, int column, int row, bool marked, QColor& colour)> OnGetCellColor;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& columnname, const std::string& value)>
        OnCellValueChanged;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& columnname, QWidget* editor,
                       QWidget* lostfocus)>
        OnLostEditorFocus;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& columnname, const std::string& value,
                       const QRect& rect, QPainter& painter)>
        OnOwnerDrawCell;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& columnname, const std::string& value,
                       const QRect& rect, QPainter& painter, bool& defaultdrawing)>
        OnOwnerDrawCellEx;
    std::function<void(TDatabaseGrid&)> OnModified, OnHasChanged, OnMarksChanged, OnLinesChanged;
    // The string grid's own events: the text the editor starts with, the text
    // it wrote, the edit mask of a cell, a scrolled view.
    std::function<void(TDatabaseGrid&, int column, int row, std::string& text)> OnGetEditText;
    std::function<void(TDatabaseGrid&, int column, int row, const std::string& text)> OnSetEditText;
    std::function<void(TDatabaseGrid&, int column, int row, std::string& mask)> OnGetEditMask;
    std::function<void(TDatabaseGrid&)> OnTopLeftChanged;
    // Keys before the grid acts on them (also while a cell is being edited);
    // handled consumes the key.
    std::function<void(TDatabaseGrid&, QKeyEvent* key, bool& handled)> OnKeyDown;
    // A character typed into a cell: the host may change it, or make it 0 to
    // drop it.
    std::function<void(TDatabaseGrid&, int column, int row, QChar& key)> OnKeyPress;

protected:
    int sizeHintForColumn(int column) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    friend class TDatabaseGridDelegate;
    void buttonpressed();
    void applyautoinitprimarykey();
    struct Tlookupitem {
        std::string id, text;
    };
    // The entries of the cell's list, ids and texts; false without a list.
    bool lookupitems(int column, int row, std::vector<Tlookupitem>& items) const;
    void comboboxchanged(int index);
    void comboboxtypeahead(QKeyEvent* event);
    // A paste on a list cell: the entry it names whole, else refused.
    void pastelookup();
    // The cell's editor opened on a list cell holding what was typed there.
    void typeintolistcell(const std::string& typed);
    void columnmoved(int logical, int oldvisual, int newvisual);
    void rowmoved(int logical, int oldvisual, int newvisual);
    void editwritten(int column, int row, const std::string& text);
    void lineschanged();
    QRect cellrect(int column, int row) const;

    TDatabaseGridModel* model_;
    TDatabaseGridDelegate* delegate_;
    std::string databasecolumns_, columnheaders_, lookupcolumns_, buttoncolumns_, deniedcolumns_, ownerdrawcolumns_,
        columntypes_, primarykeycolumn_, markedids_;
    bool wraptext_ = false, alwaysperformlookup_ = false, modified_ = false, shortenfilenames_ = false,
         haschanged_ = false, sortingmodifies_ = false, autoinitprimarykey_ = false, readonlydatabase_ = false,
         allowcelldeletion_ = false, changedonedited_ = false;
    QColor markedcolor_;
    QPointer<QComboBox> combobox_;
    QPointer<QAbstractButton> button_;
    // The cell last selected, the value it held when editing began, and
    // whether its edit was refused.
    int lastcolumn_ = -1, lastrow_ = -1;
    std::string editvalue_;
    bool editrefused_ = false;
    // A typed text was refused with a message while the editor was open.
    bool refusalsaid_ = false, lastcommitrefused_ = false;
    // What was typed on a lookup cell, and the value the cell held before.
    std::string typeahead_, typeaheadstart_;
    // The editor is being opened on a list of names for a text typed there.
    bool typingentry_ = false;
    bool selectonshow_ = true;
    bool fillingcombobox_ = false;
};
