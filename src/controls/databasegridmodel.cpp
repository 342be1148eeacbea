// The table behind TDatabaseGrid (see databasegridmodel.h).
#include "controls/databasegridmodel.h"

#include "common/utility.h"
#include "controls/valueentry.h"
#include "uibase/textbridge.h"

#include <algorithm>

// One name per Tcolumntype value, in enum order, so a type indexes its own name; the static_assert
// stops the build if the enum gains a type without a name here.
const char* const columntypenames[ct_count] = {"Text", "Number", "File"};
static_assert(sizeof(columntypenames) / sizeof(columntypenames[0]) == ct_count);

// A linear scan that compares each name with sametext; a name that matches none, such as "Date",
// gives ct_text rather than failing, so any stored name maps to a usable column type.
Tcolumntype columntypefromname(const std::string& name)
{
    for (int t = 0; t < ct_count; ++t)
        if (sametext(name, columntypenames[t]))
            return static_cast<Tcolumntype>(t);
    return ct_text;
}

namespace {

// A whole number in the form texttointeger reads: the same value whatever
// default it is given.
bool isnumbertext(const std::string& text)
{
    return texttointeger(text, 0) == texttointeger(text, 1);
}

bool hascontrolcharacters(const std::string& text)
{
    // The cast keeps bytes from 128 up (the upper half of Windows-1252) from reading as negative
    // chars and counting as control characters; only bytes 0 to 31 are refused.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// A lasting empty string, so columnname can hand out a reference for a column outside the table
// that does not point at a temporary.
const std::string nothing;

} // namespace

// Starts at the smallest table the model allows, one column and one empty record, with filled_ the
// same length as records_, as every later change keeps it.
TDatabaseGridModel::TDatabaseGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    columns_.resize(1);
    records_.assign(1, std::vector<std::string>(1));
    filled_.assign(1, 0);
}

// Recounts every record from scratch, skipping the key column; it is needed whenever the key
// column changes or columns disappear, since both change the per-record counts. The hint goes back
// to 0, so the next search rescans every record.
void TDatabaseGridModel::countfilled()
{
    filled_.assign(records_.size(), 0);
    for (size_t r = 0; r < records_.size(); ++r)
        for (size_t c = 0; c < records_[r].size(); ++c)
            if (static_cast<int>(c) != keycolumn_ && !records_[r][c].empty())
                ++filled_[r];
    emptyhint_ = 0;
}

// Only ever lowers the hint: with the hint at 7, marking index 3 brings it to 3, while marking
// index 9 leaves it at 7.
void TDatabaseGridModel::marknotfilled(size_t index)
{
    emptyhint_ = std::min(emptyhint_, index);
}

// A column outside the table becomes -1 (no key); setting the same key again returns before the
// full recount.
void TDatabaseGridModel::setkeycolumn(int column)
{
    column = column >= 0 && column < columncount() ? column : -1;
    if (column == keycolumn_)
        return;
    keycolumn_ = column;
    countfilled();
}

// Walks forward from the hint and leaves it on the first empty record, so repeated calls while
// records fill up only pass records filled since the last call. The answer is a record number from
// 1: filled_ of {2, 1, 0} stops the hint at index 2 and returns 3. The method is const, yet it
// moves the mutable hint.
int TDatabaseGridModel::firstemptyrecord() const
{
    while (emptyhint_ < filled_.size()) {
        if (filled_[emptyhint_] == 0)
            return static_cast<int>(emptyhint_) + 1;
        ++emptyhint_;
    }
    return 0;
}

// Takes a record number, 1 to recordcount, not a Qt row.
bool TDatabaseGridModel::validcell(int column, int record) const
{
    return column >= 0 && column < columncount() && record >= 1 && record <= recordcount();
}

void TDatabaseGridModel::setcolumncount(int count)
{
    // A count of 0 or less becomes 1, keeping the one-column rule.
    count = std::max(count, 1);
    const int old = columncount();
    // New cells start empty, so growing leaves every filled count as it was and needs no recount.
    if (count > old) {
        beginInsertColumns(QModelIndex(), old, count - 1);
        columns_.resize(static_cast<size_t>(count));
        for (auto& record : records_)
            record.resize(static_cast<size_t>(count));
        endInsertColumns();
    } else if (count < old) {
        beginRemoveColumns(QModelIndex(), count, old - 1);
        columns_.resize(static_cast<size_t>(count));
        for (auto& record : records_)
            record.resize(static_cast<size_t>(count));
        // Removed cells may have been filled, and the key column may be among them, so the key is
        // dropped before the recount that follows.
        if (keycolumn_ >= count)
            keycolumn_ = -1;
        countfilled();
        endRemoveColumns();
    }
}

const std::string& TDatabaseGridModel::columnname(int column) const
{
    return column >= 0 && column < columncount() ? columns_[static_cast<size_t>(column)].name : nothing;
}

// headerDataChanged is emitted only on a real change, so views do not repaint the header for an
// equal name.
void TDatabaseGridModel::setcolumnname(int column, const std::string& name)
{
    if (column < 0 || column >= columncount() || columns_[static_cast<size_t>(column)].name == name)
        return;
    columns_[static_cast<size_t>(column)].name = name;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

std::string TDatabaseGridModel::columncaption(int column) const
{
    if (column < 0 || column >= columncount())
        return std::string();
    const Tcolumn& c = columns_[static_cast<size_t>(column)];
    // An empty header with useheader set gives an empty caption, not the name.
    return c.useheader ? c.header : c.name;
}

void TDatabaseGridModel::setcolumnheader(int column, const std::string& header, bool useheader)
{
    if (column < 0 || column >= columncount())
        return;
    Tcolumn& c = columns_[static_cast<size_t>(column)];
    if (c.header == header && c.useheader == useheader)
        return;
    c.header = header;
    c.useheader = useheader;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

Tcolumntype TDatabaseGridModel::columntype(int column) const
{
    return column >= 0 && column < columncount() ? columns_[static_cast<size_t>(column)].type : ct_text;
}

// Changes no cell and sends no signal; the type matters only to later validate calls.
void TDatabaseGridModel::setcolumntype(int column, Tcolumntype type)
{
    if (column >= 0 && column < columncount())
        columns_[static_cast<size_t>(column)].type = type;
}

void TDatabaseGridModel::movecolumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= columncount() || to >= columncount())
        return;
    // Qt names the destination as the position before which the column goes.
    beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // The same erase-then-insert runs on the column list and on every record, so each cell stays
    // under its column. Because the erase comes first, to is an index in the shortened list:
    // moving 1 to 3 in [A, B, C, D] gives [A, C, D, B].
    auto move = [from, to](auto& list) {
        auto item = std::move(list[static_cast<size_t>(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(item));
    };
    move(columns_);
    for (auto& record : records_)
        move(record);
    // The key column keeps its place among the moved columns.
    if (keycolumn_ == from)
        keycolumn_ = to;
    else if (from < keycolumn_ && keycolumn_ <= to)
        --keycolumn_;
    else if (to <= keycolumn_ && keycolumn_ < from)
        ++keycolumn_;
    // By here the key follows its column: with the key at 2, moving 1 to 3 brings it to 1, where
    // the old column 2 now sits. filled_ needs no recount, because the key is still the same
    // column.
    endMoveColumns();
}

void TDatabaseGridModel::setrecordcount(int count)
{
    // A count below 1, or the current count, is ignored; records are only added or cut at the end.
    if (count < 1 || count == recordcount())
        return;
    const int old = recordcount();
    if (count > old) {
        beginInsertRows(QModelIndex(), old, count - 1);
        records_.resize(static_cast<size_t>(count), std::vector<std::string>(static_cast<size_t>(columncount())));
        filled_.resize(static_cast<size_t>(count), 0);
        // The first new record, at index old, is empty, so the hint comes down to it: growing 5
        // filled records to 8 makes firstemptyrecord answer 6.
        marknotfilled(static_cast<size_t>(old));
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), count, old - 1);
        // The hint is left as it is; if it now lies past the end, every record left is before it
        // and filled, so firstemptyrecord answers 0.
        records_.resize(static_cast<size_t>(count));
        filled_.resize(static_cast<size_t>(count));
        endRemoveRows();
    }
}

void TDatabaseGridModel::insertemptyrecord(int record)
{
    // Numbers outside 1..count+1 are pulled in: 0 inserts at the front, and anything past count+1
    // appends.
    record = std::clamp(record, 1, recordcount() + 1);
    beginInsertRows(QModelIndex(), record - 1, record - 1);
    records_.insert(records_.begin() + (record - 1), std::vector<std::string>(static_cast<size_t>(columncount())));
    filled_.insert(filled_.begin() + (record - 1), 0);
    // Records from the insertion point move down one index, so a hint at or past it moves with
    // them before marknotfilled brings it down to the new empty record.
    if (emptyhint_ >= static_cast<size_t>(record - 1))
        ++emptyhint_;
    marknotfilled(static_cast<size_t>(record - 1));
    endInsertRows();
}

void TDatabaseGridModel::removerecord(int record)
{
    // The last record is never removed, so the table keeps at least one; numbers outside the
    // records do nothing.
    if (recordcount() <= 1 || record < 1 || record > recordcount())
        return;
    beginRemoveRows(QModelIndex(), record - 1, record - 1);
    records_.erase(records_.begin() + (record - 1));
    filled_.erase(filled_.begin() + (record - 1));
    // A hint past the removed record moves up one, so it still marks the same record. A hint on
    // the removed record now points at the record that followed, which the next search checks.
    if (emptyhint_ > static_cast<size_t>(record - 1))
        --emptyhint_;
    endRemoveRows();
}

void TDatabaseGridModel::moverecord(int from, int to)
{
    if (from == to || from < 1 || to < 1 || from > recordcount() || to > recordcount())
        return;
    // Qt wants the row before which the record goes, counted before the move: record 2 to 4 passes
    // Qt row 4, and record 4 to 2 passes Qt row 1.
    beginMoveRows(QModelIndex(), from - 1, from - 1, QModelIndex(), to > from ? to : to - 1);
    auto item = std::move(records_[static_cast<size_t>(from - 1)]);
    records_.erase(records_.begin() + (from - 1));
    records_.insert(records_.begin() + (to - 1), std::move(item));
    // The filled count travels with its record, so no recount is needed.
    const int count = filled_[static_cast<size_t>(from - 1)];
    filled_.erase(filled_.begin() + (from - 1));
    filled_.insert(filled_.begin() + (to - 1), count);
    // Every record between from and to changes index, so the hint drops to the lower of the two
    // and the next search rechecks them.
    marknotfilled(static_cast<size_t>(std::min(from, to) - 1));
    endMoveRows();
}

std::string TDatabaseGridModel::cell(int column, int row) const
{
    // Row 0 is the grid's header row, so cell(c, 0) gives the caption although there is no record
    // 0.
    if (row == 0)
        return columncaption(column);
    if (!validcell(column, row))
        return std::string();
    return records_[static_cast<size_t>(row - 1)][static_cast<size_t>(column)];
}

void TDatabaseGridModel::setcell(int column, int row, const std::string& text)
{
    if (!validcell(column, row))
        return;
    std::string& c = records_[static_cast<size_t>(row - 1)][static_cast<size_t>(column)];
    if (c == text)
        return;
    // The count changes only when a non-key cell turns from empty to filled or back: "" to "abc"
    // adds one, "abc" to "x" leaves it as it is, and "abc" to "" takes one away.
    if (column != keycolumn_ && c.empty() != text.empty()) {
        int& filled = filled_[static_cast<size_t>(row - 1)];
        filled += text.empty() ? -1 : 1;
        // Only a record that has just become empty needs the hint lowered.
        if (filled == 0)
            marknotfilled(static_cast<size_t>(row - 1));
    }
    c = text;
    // The record number less one is the Qt row.
    const QModelIndex at = index(row - 1, column);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void TDatabaseGridModel::clearrecordcells(int record)
{
    if (record < 1 || record > recordcount())
        return;
    // The key cell is cleared too, so the record becomes fully empty and its count is set to 0
    // outright.
    for (std::string& c : records_[static_cast<size_t>(record - 1)])
        c.clear();
    filled_[static_cast<size_t>(record - 1)] = 0;
    marknotfilled(static_cast<size_t>(record - 1));
    // One dataChanged covers the whole record row.
    emit dataChanged(index(record - 1, 0), index(record - 1, columncount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

bool TDatabaseGridModel::validate(int column, int row, const std::string& text, std::string& message) const
{
    message.clear();
    const std::string caption = columncaption(column);
    // Text columns fall to default and go straight to OnValidate.
    switch (columntype(column)) {
    case ct_number: {
        // Blank text (after trim) passes as an empty number; a readable whole number passes to the
        // OnValidate check below.
        if (trim(text).empty() || isnumbertext(text))
            break;
        bool negative;
        // isintegeroutofrange tells a well-formed number too big for an int apart from text that
        // is no number at all; negative picks "small" or "large".
        if (!isintegeroutofrange(text, negative))
            message = quotedvalue(text) + " is not a number. The column \"" + caption + "\" takes whole numbers.";
        else
            message = quotedvalue(text) + " is too " + (negative ? "small" : "large") + ". The column \"" + caption +
                      "\" takes whole numbers from -2147483648 to 2147483647.";
        // The column's own check may know its range and its form better.
        std::string own;
        // OnValidate here only rewords the refusal: its message replaces the default one when it
        // also refuses with a message, and false is returned whatever it answers.
        if (OnValidate && !OnValidate(column, row, text, own) && !own.empty())
            message = own;
        return false;
    }
    case ct_file:
        // Control characters in a file cell are refused before OnValidate is asked.
        if (hascontrolcharacters(text)) {
            message = "The column \"" + caption + "\" takes a file name; line breaks and control characters "
                                                  "cannot be part of one.";
            return false;
        }
        break;
    default:
        break;
    }
    // The type check has passed; OnValidate alone can still refuse, and a refusal without a
    // message gets the general one.
    if (OnValidate && !OnValidate(column, row, text, message)) {
        if (message.empty())
            message = "\"" + text + "\" is not a valid value for \"" + caption + "\".";
        return false;
    }
    return true;
}

int TDatabaseGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: the root's rows are the records, and no item has children.
    return parent.isValid() ? 0 : recordcount();
}

int TDatabaseGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columncount();
}

QVariant TDatabaseGridModel::data(const QModelIndex& index, int role) const
{
    // The Qt row is turned into a record number before the check.
    if (!index.isValid() || !validcell(index.column(), index.row() + 1))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return toqstring(cell(index.column(), index.row() + 1));
    return QVariant();
}

bool TDatabaseGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    lasterror_.clear();
    // lasterror_ is cleared first, so an accepted value, or a refusal for role, index or read-only
    // reasons, leaves it empty.
    if (role != Qt::EditRole || !index.isValid() || readonly_ || !validcell(index.column(), index.row() + 1))
        return false;
    // A character the cell's text cannot hold is said, not made a "?".
    lasterror_ = cp1252texterror("The value", value.toString().toStdString());
    if (!lasterror_.empty())
        return false;
    const std::string text = fromqstring(value.toString());
    // validate writes its message straight into lasterror_, the reason setData's caller reads
    // after a refusal.
    if (!validate(index.column(), index.row() + 1, text, lasterror_))
        return false;
    // setcell updates the filled count and emits dataChanged.
    setcell(index.column(), index.row() + 1, text);
    return true;
}

QVariant TDatabaseGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columncount() ? QVariant(toqstring(columncaption(section))) : QVariant();
    // The vertical header numbers records from 1, as the grid does.
    return section >= 0 && section < recordcount() ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags TDatabaseGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Read-only removes editing from every cell; setreadonly sends no signal, so views see the
    // change when they next ask for flags.
    if (!readonly_)
        f |= Qt::ItemIsEditable;
    return f;
}
