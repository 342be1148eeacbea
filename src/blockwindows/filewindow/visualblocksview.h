// The visual blocks view: the picture records of a block list (screens,
// pictures, char maps, tiles, whatever block types its filter names, and any
// record of a screen's 6912 bytes) shown as large thumbnails. It fills the
// visual page of the file window and of the block selection dialog.
//
// The view is a QListView in icon mode over TVisualBlocksModel. The model
// holds no pictures up front: it keeps the record index of every item (one
// pass over the list when the list changes) and renders a thumbnail only when
// the view asks for an item's picture, which it does for the items it paints.
// A file of thousands of screens therefore opens at once and costs the
// renderer only the screenful on show. Thumbnails are kept in a cache limited
// in bytes, each stamped with what it was drawn from (the record's text with
// its CRC, the palette record that follows a screen, the global palette), so
// a changed record or palette is drawn again and an unchanged one is not. A
// record the renderer cannot draw shows a placeholder: its block icon on an
// empty thumbnail; it never stops the items after it.
#pragma once

#include "formats/pictures/ulapalette.h"
#include "model/blocktypes.h"
#include "model/iconscaling.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QListView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSpectrumFile;

class TVisualBlocksModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TVisualBlocksModel(QObject* parent = nullptr);

    // The block list shown (none allowed); it must outlive the binding.
    void setspectrumfile(const TSpectrumFile* file);
    const TSpectrumFile* spectrumfile() const { return file_; }
    // The block types listed besides every 6912-byte record.
    void setblocktypes(const Tblockarray& types);
    const Tblockarray& blocktypes() const { return types_; }
    // The size every thumbnail is drawn at; the thumbnails kept are dropped.
    void setthumbnailsize(int width, int height);
    int thumbnailwidth() const { return width_; }
    int thumbnailheight() const { return height_; }
    // The size of an item's cell in the view.
    void setcellsize(const QSize& size);
    // The ground a thumbnail is drawn on (the window colour).
    void setground(QRgb colour);

    // Works the items out again from the block list: the view resets when
    // they differ, and repaints (drawing what changed) when they do not.
    void update();

    // The record of item row, -1 outside; the item of record index, -1 none.
    int recordindex(int row) const;
    int itemofrecord(int index) const;
    // The record's block number and name; "<error>" without a block list.
    QString getitemdata(int row) const;
    // The thumbnail of item row as the view shows it (rendered on the first
    // request, then taken from the cache); a null image outside the items.
    QImage thumbnail(int row) const;
    // What a record that cannot be drawn shows.
    QImage placeholder(int type) const;
    // Thumbnails rendered since the model was made (cache misses).
    int64_t renderedcount() const { return rendered_; }
    // The cache's limit in bytes of pixels.
    static constexpr int cachebytes = 48 * 1024 * 1024;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Tthumbnail {
        std::string stamp;
        QImage image;
    };
    // What a record's picture is drawn from, less the global palette.
    std::string stampof(int index) const;
    void forgetthumbnails();
    std::vector<int> collectrecords() const;

    const TSpectrumFile* file_ = nullptr;
    Tblockarray types_;
    std::vector<int> records_;
    // Record identities of the items, to tell a changed list from a repaint.
    std::vector<uint64_t> ids_;
    int width_ = 120;
    int height_ = 96;
    QRgb ground_ = 0xFFFFFFFF;
    QSize cellsize_;
    mutable QCache<uint64_t, Tthumbnail> cache_;
    // The global palette the cached thumbnails were drawn with.
    mutable Tulacolors palette_{};
    mutable int64_t rendered_ = 0;
};

class TVisualBlocksView : public QListView {
    Q_OBJECT
public:
    explicit TVisualBlocksView(QWidget* parent = nullptr);

    // (view, item, record index) when an item becomes selected.
    using TSelectVisualBlockEvent = std::function<void(TVisualBlocksView* sender, int item, int blockindex)>;
    TSelectVisualBlockEvent OnSelectVisualBlock;

    void setSpectrumFile(const TSpectrumFile* file);
    const TSpectrumFile* SpectrumFile() const { return model_->spectrumfile(); }
    void setblocktypes(const Tblockarray& types);

    int IconWidth() const { return iconwidth_; }
    int IconHeight() const { return iconheight_; }
    int SpacingWidth() const { return spacingwidth_; }
    int SpacingHeight() const { return spacingheight_; }
    void setIconWidth(int value);
    void setIconHeight(int value);
    void setSpacingWidth(int value);
    void setSpacingHeight(int value);
    // The distance from one icon to the next: icon plus twice the spacing.
    QSize iconspacing() const;
    // Icons of 120 x 96 and spacing of 16 x 20, times 1.0, 1.5 or 2.0.
    void applyscaling(Ticonscaling scaling);

    // Counts the items again (after the block list changed).
    void updateitems();
    int getvisualcount() const { return model_->rowCount(); }
    // The selected item, -1 none; setting -1 clears the selection.
    int itemindex() const;
    void setitemindex(int item);
    TVisualBlocksModel* visualmodel() const { return model_; }

private:
    void applysizes();
    void selectitem(const QModelIndex& item);

    TVisualBlocksModel* model_;
    int iconwidth_ = 120;
    int iconheight_ = 96;
    int spacingwidth_ = 8;
    int spacingheight_ = 4;
};
