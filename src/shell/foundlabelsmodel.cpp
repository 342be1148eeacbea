// The found-labels list (see foundlabelsmodel.h).
#include "shell/foundlabelsmodel.h"

#include "assembler/labellist.h"
#include "common/utility.h"
#include "uibase/textbridge.h"

#include <QBrush>

namespace {

std::string withoutfolder(const std::string& filename)
{
    // Both separators are accepted, so "lib\\x.asm" and "lib/x.asm" both give "x.asm"; a name with
    // no separator is returned unchanged.
    size_t slash = filename.find_last_of("/\\");
    return slash == std::string::npos ? filename : filename.substr(slash + 1);
}

// Four headers, one per column; columnCount and data both assume four.
const char* const headers[] = {"Address:", "Name:", "Type:", "SourceFile:"};

} // namespace

TFoundLabelsModel::TFoundLabelsModel(TLabelList* labels, QObject* parent) : QAbstractTableModel(parent), labels_(labels)
{
}

// A flat table: children of any row have no rows, and the count is the snapshot taken in refresh,
// not the list's live count.
int TFoundLabelsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int TFoundLabelsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TFoundLabelsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
        return QString(headers[section]);
    return QVariant();
}

QVariant TFoundLabelsModel::data(const QModelIndex& index, int role) const
{
    // Rows at or beyond the refresh snapshot are rejected, even if the list has grown since.
    if (!index.isValid() || index.row() >= count_ || index.column() >= 4)
        return QVariant();
    const Tlabelentry* entry = labels_->getentry(index.row());
    // A row the list can no longer supply shows as an empty cell instead of failing.
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return toqstring(hexadecimal_ ? hextext(static_cast<uint32_t>(entry->value()), 4)
                                          : inttotext(entry->value()));
        case 1:
            return toqstring(std::string(entry->name()));
        case 2:
            return toqstring(labelkindtext(entry->kind));
        default:
            return toqstring(withoutfolder(entry->getsourcefile()));
        }
    case Qt::ForegroundRole:
        // A label whose name is missing from gridlabels is drawn red; the rest keep the view's
        // default colour.
        if (!gridlabels_.contains(std::string(entry->name())))
            return QBrush(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

void TFoundLabelsModel::refresh(std::unordered_set<std::string> gridlabels, bool hexadecimal)
{
    beginResetModel();
    gridlabels_ = std::move(gridlabels);
    hexadecimal_ = hexadecimal;
    // A null labels_ leaves zero rows, so data() never dereferences it.
    count_ = labels_ ? static_cast<int>(labels_->count()) : 0;
    endResetModel();
}
