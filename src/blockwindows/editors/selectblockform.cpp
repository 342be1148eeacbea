// The block selection dialog (see selectblockform.h).
#include "blockwindows/editors/selectblockform.h"

#include "blockwindows/filewindow/filelistmodel.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "common/utility.h"
#include "controls/dialogresizing.h"
#include "controls/modalrun.h"
#include "controls/rgbapixmap.h"
#include "controls/viewfit.h"
#include "model/spectrumfile.h"
#include "uibase/apphelpers.h"
#include "uibase/helppages.h"
#include "uibase/textbridge.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int screenbytes = 6912;

} // namespace

// ---- The report's model ------------------------------------------------------------

TSelectBlockListModel::TSelectBlockListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSelectBlockListModel::setspectrumfile(const TSpectrumFile* file)
{
    beginResetModel();
    file_ = file;
    rows_ = file ? file->getblockcount() : 0;
    endResetModel();
}

int TSelectBlockListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TSelectBlockListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TSelectBlockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !file_ || index.row() >= rows_ || index.column() >= int(columns_.size()))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return toqstring(file_->getblocknumbertext(row));
        // Sub-item n is field n + 2 of the record: the name, information,
        // length, address, skip, expand, CRC and pause.
        return column + 2 <= blockrecordfieldcount
                   ? toqstring(getfield(file_->getblockrecord(row), column + 2, blockrecordseparator))
                   : QVariant();
    case Qt::DecorationRole: {
        if (column != 0)
            return {};
        const int type = file_->getblocktype(row);
        if (!isvalidblocktype(type))
            return {};
        const TSpectrumBlockImages& images = file_->BlkImages();
        if (images.iconsize() != iconsize_) {
            iconsize_ = images.iconsize();
            icons_.assign(blocktypecount, QPixmap());
        }
        QPixmap& icon = icons_[size_t(type)];
        if (icon.isNull())
            icon = rgbatopixmap(images.image(type));
        return icon;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_[size_t(column)].alignment);
    default:
        return {};
    }
}

QVariant TSelectBlockListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[size_t(section)].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[size_t(section)].alignment);
    return {};
}

bool TSelectBlockListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return false;
    Tcolumn& column = columns_[size_t(section)];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        column.caption = value.toString();
    else if (role == Qt::TextAlignmentRole)
        column.alignment = Qt::Alignment(value.toInt());
    else
        return false;
    emit headerDataChanged(orientation, section, section);
    if (rows_ > 0 && role == Qt::TextAlignmentRole)
        emit dataChanged(index(0, section), index(rows_ - 1, section), {Qt::TextAlignmentRole});
    return true;
}

bool TSelectBlockListModel::insertColumns(int column, int count, const QModelIndex& parent)
{
    if (parent.isValid() || column < 0 || column > int(columns_.size()) || count <= 0)
        return false;
    beginInsertColumns(parent, column, column + count - 1);
    columns_.insert(columns_.begin() + column, size_t(count), Tcolumn());
    endInsertColumns();
    return true;
}

Qt::ItemFlags TSelectBlockListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void copylistcolumns(const QTreeView* from, QTreeView* to)
{
    if (!from || !to || !from->model() || !to->model())
        return;
    const QAbstractItemModel* source = from->model();
    QAbstractItemModel* target = to->model();
    const int count = source->columnCount();
    if (target->columnCount() < count)
        target->insertColumns(target->columnCount(), count - target->columnCount());
    for (int c = 0; c < count && c < target->columnCount(); ++c) {
        target->setHeaderData(c, Qt::Horizontal, source->headerData(c, Qt::Horizontal, Qt::DisplayRole),
                              Qt::DisplayRole);
        const QVariant alignment = source->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        target->setHeaderData(c, Qt::Horizontal, alignment.isValid() ? alignment : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)),
                              Qt::TextAlignmentRole);
        to->header()->resizeSection(c, from->header()->sectionSize(c));
    }
}

// ---- The dialog -----------------------------------------------------------------------

Tselectblockform::Tselectblockform(QWidget* parent) : QDialog(parent)
{
    setObjectName("selectblockform");
    setWindowTitle("Selecting datablock...");
    sethelpcontext(this, hc_selectblock);

    listmodel = new TSelectBlockListModel(this);
    listmodel->setObjectName("sourceListModel");
    // The file window's columns until a caller gives its own.
    listmodel->insertColumns(0, flc_count);
    sourceListView = new QTreeView(this);
    sourceListView->setObjectName("sourceListView");
    sourceListView->setModel(listmodel);
    sourceListView->setRootIsDecorated(false);
    sourceListView->setItemsExpandable(false);
    sourceListView->setUniformRowHeights(true);
    sourceListView->setAllColumnsShowFocus(true);
    sourceListView->setSelectionMode(QAbstractItemView::SingleSelection);
    sourceListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    sourceListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sourceListView->header()->setStretchLastSection(false);
    for (int c = 0; c < flc_count; ++c) {
        listmodel->setHeaderData(c, Qt::Horizontal, QString(filelistcolumns[size_t(c)].caption), Qt::DisplayRole);
        sourceListView->header()->resizeSection(c, filelistcolumns[size_t(c)].width);
    }
    connect(sourceListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tselectblockform::sourceListViewClick);
    connect(sourceListView, &QAbstractItemView::clicked, this, &Tselectblockform::sourceListViewClick);
    connect(sourceListView, &QAbstractItemView::doubleClicked, this, &Tselectblockform::sourceListViewDblClick);

    VisualBlocksView = new TVisualBlocksView(this);
    VisualBlocksView->applyscaling(ics_small);
    VisualBlocksView->OnSelectVisualBlock = [this](TVisualBlocksView*, int item, int blockindex) {
        VisualBlocksViewSelectVisualBlock(item, blockindex);
    };
    connect(VisualBlocksView, &QAbstractItemView::doubleClicked, this, &Tselectblockform::sourceListViewDblClick);

    PageList = new QStackedWidget(this);
    PageList->setObjectName("PageList");
    PageList->addWidget(sourceListView);
    PageList->addWidget(VisualBlocksView);
    TabSet = new QTabBar(this);
    TabSet->setObjectName("TabSet");
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setExpanding(false);
    connect(TabSet, &QTabBar::currentChanged, this, &Tselectblockform::TabSetChange);

    QDialogButtonBox* buttons = okcancelbuttons(*this);
    okbutton = buttons->button(QDialogButtonBox::Ok);
    okbutton->setObjectName("okbutton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelbutton");
    // OK stores the pick before the dialog closes.
    disconnect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &Tselectblockform::okbuttonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageList, 1);
    layout->addWidget(TabSet);
    layout->addWidget(buttons);
    resize(640, 400);
    DialogResizer = new TDialogResizing(this);
    DialogResizer->OnAfterScaling = [this](Ticonscaling scaling) { VisualBlocksView->applyscaling(scaling); };
}

Tselectblockform::~Tselectblockform()
{
    VisualBlocksView->setSpectrumFile(nullptr);
    listmodel->setspectrumfile(nullptr);
}

bool Tselectblockform::acceptable(int index) const
{
    if (!file_ || !file_->blocks().validindex(index))
        return false;
    return types_.empty() || isblocktypein(uint16_t(file_->getblocktype(index)), types_) ||
           file_->getblocklength(index) == screenbytes;
}

bool Tselectblockform::getselectedblock(int& index) const
{
    const QModelIndexList rows = sourceListView->selectionModel()->selectedRows();
    index = rows.isEmpty() ? -1 : rows.first().row();
    return acceptable(index);
}

bool Tselectblockform::execute(const QTreeView* columnsource, const TSpectrumFile& file, const Tblockarray& types,
                               int& blocknumber, bool offervisual)
{
    file_ = &file;
    types_ = types;
    VisualBlocksView->setSpectrumFile(&file);
    VisualBlocksView->setblocktypes(types);

    {
        const QSignalBlocker blocker(TabSet);
        while (TabSet->count() > 0)
            TabSet->removeTab(0);
        TabSet->addTab("all blocks list");
        if (offervisual && VisualBlocksView->getvisualcount() > 0) {
            TabSet->addTab("visual blocks list");
            TabSet->setCurrentIndex(lasttab_);
        } else {
            TabSet->setCurrentIndex(0);
        }
        PageList->setCurrentIndex(TabSet->currentIndex());
    }

    sourceListView->selectionModel()->clear();
    okbutton->setEnabled(false);
    copylistcolumns(columnsource, sourceListView);
    listmodel->setspectrumfile(&file);
    result_ = -1;
    // Every column as wide as its caption and the blocks' texts, and the
    // dialog as wide as the columns: the list shows each block whole.
    widencolumnstotexts(sourceListView, sourceListView->header());
    growforwidth(this, PageList, widthforcolumns(sourceListView, sourceListView->header()));

    for (int i = 0; i < file.getblockcount(); ++i)
        if (file.getblocknumber(i) == blocknumber) {
            selectrow(i);
            break;
        }

    const bool confirmed = runmodal(*this) == QDialog::Accepted;
    if (TabSet->count() > 1)
        lasttab_ = TabSet->currentIndex();
    if (confirmed)
        blocknumber = result_;
    VisualBlocksView->setSpectrumFile(nullptr);
    listmodel->setspectrumfile(nullptr);
    file_ = nullptr;
    return confirmed;
}

void Tselectblockform::selectrow(int row)
{
    const QModelIndex index = listmodel->index(row, 0);
    sourceListView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sourceListView->scrollTo(index);
    sourceListViewClick();
}

void Tselectblockform::sourceListViewClick()
{
    int index;
    okbutton->setEnabled(getselectedblock(index));
}

void Tselectblockform::sourceListViewDblClick()
{
    int index;
    if (getselectedblock(index)) {
        result_ = file_->getblocknumber(index);
        accept();
    } else {
        result_ = -1;
    }
}

void Tselectblockform::okbuttonClick()
{
    int index;
    result_ = getselectedblock(index) ? file_->getblocknumber(index) : -1;
    accept();
}

void Tselectblockform::VisualBlocksViewSelectVisualBlock(int, int blockindex)
{
    if (blockindex >= 0)
        selectrow(blockindex);
}

void Tselectblockform::TabSetChange(int tab)
{
    if (tab >= 0 && tab < PageList->count())
        PageList->setCurrentIndex(tab);
    VisualBlocksView->setitemindex(-1);
}

void Tselectblockform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    sourceListView->setFocus();
}
