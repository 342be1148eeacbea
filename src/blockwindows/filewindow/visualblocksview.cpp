// The visual blocks view and its model (see visualblocksview.h).
#include "blockwindows/filewindow/visualblocksview.h"

#include "common/rgbaimage.h"
#include "formats/pictures/blockpreview.h"
#include "model/spectrumblockimages.h"
#include "model/spectrumfile.h"
#include "uibase/textbridge.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int screenbytes = 6912;
constexpr int placeholdericonsize = 32;

// The core's image as a QImage of its own (the core's pixels are ARGB32).
QImage toqimage(const TRgbaImage& image)
{
    if (image.empty())
        return {};
    return QImage(reinterpret_cast<const uchar*>(image.bits()), image.width(), image.height(), image.bytesperline(),
                  QImage::Format_ARGB32)
        .copy();
}

Trgba torgba(QRgb colour)
{
    return makergba(uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour)));
}

} // namespace

// ---- The model ----------------------------------------------------------------------

TVisualBlocksModel::TVisualBlocksModel(QObject* parent) : QAbstractListModel(parent)
{
    cache_.setMaxCost(cachebytes);
}

void TVisualBlocksModel::setspectrumfile(const TSpectrumFile* file)
{
    beginResetModel();
    file_ = file;
    records_.clear();
    ids_.clear();
    forgetthumbnails();
    endResetModel();
    update();
}

void TVisualBlocksModel::setblocktypes(const Tblockarray& types)
{
    types_ = types;
    update();
}

void TVisualBlocksModel::setthumbnailsize(int width, int height)
{
    width = std::clamp(width, 1, 1024);
    height = std::clamp(height, 1, 1024);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    forgetthumbnails();
    if (!records_.empty())
        emit dataChanged(index(0), index(int(records_.size()) - 1), {Qt::DecorationRole, Qt::SizeHintRole});
}

void TVisualBlocksModel::setcellsize(const QSize& size)
{
    cellsize_ = size;
}

void TVisualBlocksModel::setground(QRgb colour)
{
    if (colour == ground_)
        return;
    ground_ = colour;
    forgetthumbnails();
}

void TVisualBlocksModel::forgetthumbnails()
{
    cache_.clear();
}

std::vector<int> TVisualBlocksModel::collectrecords() const
{
    // The picture test of TSpectrumFile::countpictureblocks (length test on),
    // made once for the whole list: asking it for the n-th picture item by
    // item would walk the list again for every one.
    std::vector<int> records;
    if (!file_)
        return records;
    const int count = file_->getblockcount();
    for (int i = 0; i < count; ++i)
        if (file_->getblockexpand(i) == screenbytes || file_->getblocklength(i) == screenbytes ||
            isblocktypein(uint16_t(file_->getblocktype(i)), types_))
            records.push_back(i);
    return records;
}

void TVisualBlocksModel::update()
{
    std::vector<int> records = collectrecords();
    std::vector<uint64_t> ids;
    ids.reserve(records.size());
    for (int index : records)
        ids.push_back(file_->getrecordid(index));
    if (ids != ids_) {
        beginResetModel();
        records_ = std::move(records);
        ids_ = std::move(ids);
        endResetModel();
        return;
    }
    records_ = std::move(records);
    // The same records: their thumbnails are drawn again only where their
    // stamps changed.
    if (!records_.empty())
        emit dataChanged(index(0), index(int(records_.size()) - 1), {Qt::DisplayRole, Qt::DecorationRole});
}

int TVisualBlocksModel::recordindex(int row) const
{
    return row >= 0 && row < int(records_.size()) ? records_[size_t(row)] : -1;
}

int TVisualBlocksModel::itemofrecord(int index) const
{
    const auto at = std::lower_bound(records_.begin(), records_.end(), index);
    return at != records_.end() && *at == index ? int(at - records_.begin()) : -1;
}

QString TVisualBlocksModel::getitemdata(int row) const
{
    if (!file_)
        return QStringLiteral("<error>");
    const int index = recordindex(row);
    if (index < 0)
        return {};
    return toqstring(file_->getblocknumbertext(index) + " " + file_->getblockname(index));
}

std::string TVisualBlocksModel::stampof(int index) const
{
    // The record's text carries its length, skip, expand, parameters and the
    // CRC of its data, which every change of the data renews; a screen is
    // drawn with the palette record that follows it.
    std::string stamp = file_->getblockrecord(index);
    const std::string* data = file_->getblockdata(index);
    stamp += '\x01' + std::to_string(data ? data->size() : 0);
    if (file_->getblocktype(index + 1) == ulapluspalette)
        stamp += '\x01' + file_->getblockrecord(index + 1);
    return stamp;
}

QImage TVisualBlocksModel::placeholder(int type) const
{
    TRgbaImage image(width_, height_, torgba(ground_));
    const Trgba frame = makergba(160, 160, 160);
    image.rectangle(0, 0, width_, height_, frame);
    const int size = std::min({placeholdericonsize, width_ - 2, height_ - 2});
    if (size >= 8) {
        const TRgbaImage icon = TSpectrumBlockImages::drawblockicon(type, size);
        image.draw(icon, (width_ - icon.width()) / 2, (height_ - icon.height()) / 2, true);
    }
    return toqimage(image);
}

QImage TVisualBlocksModel::thumbnail(int row) const
{
    const int index = recordindex(row);
    if (!file_ || index < 0)
        return {};
    // A change of the global palette (the palette editor) changes every picture.
    if (ulacolorpalette.colors != palette_) {
        cache_.clear();
        palette_ = ulacolorpalette.colors;
    }
    const uint64_t id = file_->getrecordid(index);
    std::string stamp = stampof(index);
    if (const Tthumbnail* kept = cache_.object(id); kept && kept->stamp == stamp)
        return kept->image;
    ++rendered_;
    TRgbaImage bitmap(width_, height_, torgba(ground_));
    QImage image = drawblockpreview(bitmap, *file_, index, nullptr, false) ? toqimage(bitmap)
                                                                            : placeholder(file_->getblocktype(index));
    const int cost = int(std::min<int64_t>(int64_t(width_) * height_ * 4, cachebytes));
    cache_.insert(id, new Tthumbnail{std::move(stamp), image}, cost);
    return image;
}

int TVisualBlocksModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

QVariant TVisualBlocksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(records_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return getitemdata(index.row());
    case Qt::DecorationRole:
        return thumbnail(index.row());
    case Qt::SizeHintRole:
        // Given, so that the view never draws a thumbnail to measure an item.
        return cellsize_.isValid() ? QVariant(cellsize_) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TVisualBlocksModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- The view -----------------------------------------------------------------------

TVisualBlocksView::TVisualBlocksView(QWidget* parent) : QListView(parent), model_(new TVisualBlocksModel(this))
{
    setObjectName("VisualBlocksView");
    model_->setObjectName("VisualBlocksModel");
    setViewMode(QListView::IconMode);
    // Static placement with one item size: the layout never asks an item
    // for its size, so no thumbnail is drawn before it is painted.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setModel(model_);
    model_->setground(palette().color(QPalette::Base).rgb());
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                if (!selected.indexes().isEmpty())
                    selectitem(selected.indexes().first());
            });
    applysizes();
}

void TVisualBlocksView::setSpectrumFile(const TSpectrumFile* file)
{
    model_->setspectrumfile(file);
}

void TVisualBlocksView::setblocktypes(const Tblockarray& types)
{
    model_->setblocktypes(types);
}

void TVisualBlocksView::updateitems()
{
    model_->update();
}

void TVisualBlocksView::setIconWidth(int value)
{
    iconwidth_ = std::clamp(value, 1, 1024);
    applysizes();
}

void TVisualBlocksView::setIconHeight(int value)
{
    iconheight_ = std::clamp(value, 1, 1024);
    applysizes();
}

void TVisualBlocksView::setSpacingWidth(int value)
{
    spacingwidth_ = std::clamp(value, 0, 1024);
    applysizes();
}

void TVisualBlocksView::setSpacingHeight(int value)
{
    spacingheight_ = std::clamp(value, 0, 1024);
    applysizes();
}

QSize TVisualBlocksView::iconspacing() const
{
    return {iconwidth_ + 2 * spacingwidth_, iconheight_ + 2 * spacingheight_};
}

void TVisualBlocksView::applyscaling(Ticonscaling scaling)
{
    const double f = scaling == ics_large ? 2.0 : scaling == ics_medium ? 1.5 : 1.0;
    spacingwidth_ = int(std::lround(16 * f));
    spacingheight_ = int(std::lround(20 * f));
    iconwidth_ = int(std::lround(120 * f));
    iconheight_ = int(std::lround(96 * f));
    applysizes();
}

void TVisualBlocksView::applysizes()
{
    model_->setthumbnailsize(iconwidth_, iconheight_);
    setIconSize(QSize(iconwidth_, iconheight_));
    // Each item's cell is the icon spacing, with the caption's line below
    // the icon (a list view of the platform puts it inside the spacing).
    const QSize spacing = iconspacing();
    const QSize cell(spacing.width(), spacing.height() + fontMetrics().height() + 4);
    model_->setcellsize(cell);
    setGridSize(cell);
    viewport()->update();
}

int TVisualBlocksView::itemindex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TVisualBlocksView::setitemindex(int item)
{
    if (item < 0 || item >= model_->rowCount()) {
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(item), QItemSelectionModel::ClearAndSelect);
}

void TVisualBlocksView::selectitem(const QModelIndex& item)
{
    if (!item.isValid() || !OnSelectVisualBlock)
        return;
    OnSelectVisualBlock(this, item.row(), model_->recordindex(item.row()));
}
