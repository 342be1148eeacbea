// The rows of the file window (see filelistmodel.h).
#include "blockwindows/filewindow/filelistmodel.h"

#include "blockwindows/filewindow/blockclipboard.h"
#include "controls/rgbapixmap.h"
#include "uibase/textbridge.h"

#include <QBrush>
#include <QColor>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QGuiApplication>

#include <algorithm>

// One entry per column, in the order of the flc_ column indices; headerData takes the column's
// caption from here.
const std::array<Tfilelistcolumndescriptor, flc_count> filelistcolumns = {{
    {"No.:", 75},
    {"Block type/name:", 180},
    {"Additional info:", 180},
    {"Length:", 60},
    {"Address:", 60},
    {"Skip:", 60},
    {"Expand:", 60},
    {"CRC:", 90},
    {"Pause:", 80},
}};

namespace {

// The current record's row is painted in yellow (RGB FFFF00).
const QColor currentrowcolour(255, 255, 0);

} // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The document is detached only while it still points at this model, so a model bound to it later
// keeps its link.
TFileListModel::~TFileListModel()
{
    if (file_ && file_->listview() == this)
        file_->setlistview(nullptr);
}

// Binding the same document again does nothing. Otherwise the reset wraps the detach and the
// attach. rows_ is set to 0 rather than read from the new document, so no rows show until refresh
// or setitemcount is called.
void TFileListModel::setdocument(TSpectrumFile* file)
{
    if (file == file_)
        return;
    beginResetModel();
    if (file_ && file_->listview() == this)
        file_->setlistview(nullptr);
    file_ = file;
    rows_ = 0;
    forget();
    endResetModel();
    if (file_)
        file_->setlistview(this);
}

// Drops the one-row cache, so the next lookup calls fillitem again. Every change of the document
// or of the row count goes through here.
void TFileListModel::forget() const
{
    cache_.row = -1;
}

// Keeps a single row: repeated lookups of the same row, as for its columns and roles, share one
// fillitem call, and a lookup of another row replaces it. A row that fillitem refuses gives an
// empty item and counts as not editable.
const TFileListModel::Trowcache& TFileListModel::cachedrow(int row) const
{
    if (cache_.row != row) {
        cache_.row = row;
        if (!file_ || !file_->fillitem(row, cache_.item)) {
            cache_.item = Tblocklistitem();
            cache_.editable = false;
        } else {
            // Without the OnCanEditRow callback, every row counts as not editable and is greyed.
            cache_.editable = OnCanEditRow && OnCanEditRow(row);
        }
    }
    return cache_;
}

int TFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : flc_count;
}

// Icons are cached per block type in two sets, index 0 plain and 1 with the current-row marker.
// For example, with size 16 the marker is 10 wide, so the icon is 26 by 16 and the triangle runs
// from (1,3) to (8,8) to (1,13).
QPixmap TFileListModel::rowicon(int type, bool current) const
{
    if (!images_ || !isvalidblocktype(type))
        return {};
    const int size = images_->iconsize();
    // A new icon size from the images empties both sets, and each is refilled with blocktypecount
    // null pixmaps drawn on demand.
    if (size != iconsize_) {
        iconsize_ = size;
        for (auto& set : icons_)
            set.assign(blocktypecount, QPixmap());
    }
    QPixmap& icon = icons_[current ? 1 : 0][size_t(type)];
    if (icon.isNull()) {
        // The marker's place stands before every icon, so the icons line up.
        const int marker = size / 2 + 2;
        icon = QPixmap(marker + size, size);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        if (current) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0));
            const int h = size / 2;
            painter.drawPolygon(QPolygon({QPoint(1, size / 2 - h / 2 - 1), QPoint(marker - 2, size / 2),
                                          QPoint(1, size / 2 + h / 2 + 1)}));
        }
        painter.drawPixmap(marker, 0, rgbatopixmap(images_->image(type)));
    }
    return icon;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const
{
    // rows_ can lag the document until refresh, so rows past it answer nothing.
    if (!index.isValid() || index.row() >= rows_ || index.column() >= flc_count)
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const Tblocklistitem& item = cachedrow(row).item;
        if (column == flc_number)
            return toqstring(item.caption);
        // Column 1 reads subitems[0]; a column past the item's subitems stays blank.
        const size_t sub = size_t(column - 1);
        return sub < item.subitems.size() ? toqstring(item.subitems[sub]) : QVariant();
    }
    case Qt::DecorationRole:
        if (column != flc_number || !file_ || !file_->blocks().validindex(row))
            return {};
        // Without OnGetCurrentRow, no row is drawn as current.
        return rowicon(cachedrow(row).item.imageindex, OnGetCurrentRow && OnGetCurrentRow() == row);
    case Qt::BackgroundRole:
        if (OnGetCurrentRow && OnGetCurrentRow() == row)
            return QBrush(currentrowcolour);
        return {};
    case Qt::ForegroundRole:
        if (OnGetCurrentRow && OnGetCurrentRow() == row)
            return QBrush(Qt::black);  // readable on the yellow row in any theme
        // Rows the host's editor cannot take are drawn in the palette's disabled text colour.
        if (!cachedrow(row).editable)
            return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
        return {};
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= flc_count)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString(filelistcolumns[size_t(section)].caption);
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const
{
    // The invalid index is the space outside the rows, so a drop below the last row or into an
    // empty list is accepted.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList TFileListModel::mimeTypes() const
{
    return {blockclipboardmimetype()};
}

// Each selected cell gives an index, so a row can appear once per column: two full rows give 18
// indexes and are reduced to 2 sorted rows.
QMimeData* TFileListModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() || !OnDragRows)
        return nullptr;
    return OnDragRows(rows);
}

bool TFileListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex&) const
{
    // Only copy drops are accepted, including drops from this same list.
    return action == Qt::CopyAction && mimedatahasblocks(data) && OnDropBlocks;
}

bool TFileListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Dropped on a row: before its group; between rows: there; below: appended.
    const int at = parent.isValid() ? parent.row() : row;
    return OnDropBlocks(data, at);
}

// Negative counts become 0. The cache is dropped even when the count is unchanged, and only a
// changed count resets the model.
void TFileListModel::setitemcount(int count)
{
    count = std::max(count, 0);
    forget();
    if (count == rows_)
        return;
    beginResetModel();
    rows_ = count;
    endResetModel();
}

// A changed block count resets the model; otherwise every cell is repainted. refreshed is emitted
// in both cases, also for an empty list.
void TFileListModel::refresh()
{
    forget();
    if (file_ && file_->getblockcount() != rows_)
        setitemcount(file_->getblockcount());
    else if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, flc_count - 1));
    emit refreshed();
}

// Zeroing iconsize_ makes rowicon discard the cached icons on its next call, and only column 0's
// icons are repainted.
void TFileListModel::setsmallimages(const TSpectrumBlockImages* images)
{
    images_ = images;
    iconsize_ = 0;
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DecorationRole});
}
