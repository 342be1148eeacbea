// The table behind TDatabaseGrid: named columns with a type each ("Text",
// "Number", "File"), records of text cells (Windows-1252 bytes), and the check
// a typed cell makes of a value typed into it. Records are numbered from 1 as
// the grid numbers them (row 0 is the header row there); the Qt rows are the
// records less one. There is always at least one record and one column.
// Every change goes through the begin/end calls of the item model, so any
// view (and QAbstractItemModelTester) follows it.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum Tcolumntype : uint8_t { ct_text, ct_number, ct_file, ct_count };

// The names the column type lists use, by type.
extern const char* const columntypenames[ct_count];
// The type named (letter case ignored); ct_text for any other name.
Tcolumntype columntypefromname(const std::string& name);

class TDatabaseGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDatabaseGridModel(QObject* parent = nullptr);

    // ---- Columns
    int columncount() const { return static_cast<int>(columns_.size()); }
    // Gives the table exactly this many columns (at least 1); cells of the
    // columns that stay keep their texts.
    void setcolumncount(int count);
    const std::string& columnname(int column) const;
    void setcolumnname(int column, const std::string& name);
    // The caption of the header cell: the header given, or the name.
    std::string columncaption(int column) const;
    void setcolumnheader(int column, const std::string& header, bool useheader);
    Tcolumntype columntype(int column) const;
    void setcolumntype(int column, Tcolumntype type);
    // Moves the column with its cells and its name, header and type.
    void movecolumn(int from, int to);

    // ---- Records (1..recordcount)
    int recordcount() const { return static_cast<int>(records_.size()); }
    // Appends or removes records at the end; a count below 1 is ignored.
    void setrecordcount(int count);
    // Inserts an empty record before record (1..count+1).
    void insertemptyrecord(int record);
    // Removes a record; the last one left is never removed.
    void removerecord(int record);
    void moverecord(int from, int to);

    // The text of a cell; row 0 gives the header caption. Empty outside.
    std::string cell(int column, int row) const;
    // Stores a text as it is (no type check: the program's own writes).
    void setcell(int column, int row, const std::string& text);
    void clearrecordcells(int record);

    // The key column (-1 for none): a record whose other cells are all empty
    // counts as empty.
    void setkeycolumn(int column);
    int keycolumn() const { return keycolumn_; }
    // The first record empty apart from its key; 0 when there is none. Adding
    // records one by one asks this each time, so it answers from a count of
    // filled cells per record and a mark below which every record is filled.
    int firstemptyrecord() const;

    // The check a typed value must pass before it enters a cell: a "Number"
    // cell takes an empty text or a whole number (decimal with an optional
    // sign, or hexadecimal after "$" or "0x"), a "File" cell any name without
    // control characters, a "Text" cell anything. OnValidate, when set, may
    // refuse more (a range, a format): it returns false with a message.
    bool validate(int column, int row, const std::string& text, std::string& message) const;
    std::function<bool(int column, int row, const std::string& text, std::string& message)> OnValidate;
    // Why the last setData was refused.
    const std::string& lasterror() const { return lasterror_; }

    // ---- QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Typed text goes through validate: a refused value leaves the cell as it
    // was and answers false, the reason in lasterror.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Read-only tables offer no cell for editing.
    void setreadonly(bool on) { readonly_ = on; }

private:
    struct Tcolumn {
        std::string name;
        std::string header;
        bool useheader = false;
        Tcolumntype type = ct_text;
    };
    bool validcell(int column, int record) const;
    void countfilled();
    void marknotfilled(size_t index);

    std::vector<Tcolumn> columns_;
    std::vector<std::vector<std::string>> records_;
    // Per record the number of filled cells outside the key column.
    std::vector<int> filled_;
    int keycolumn_ = -1;
    // Every record before this index has a filled cell outside the key.
    mutable size_t emptyhint_ = 0;
    std::string lasterror_;
    bool readonly_ = false;
};
