// The rows of the file window: a table model over the records of the
// document the window shows. The document is the model's list view: it says
// when its record count changes and when to redraw, and the model reads each
// row from it on demand (fillitem), so a file of thousands of records costs
// nothing until rows are painted. The selection lives in the document (the
// copy, cut, delete and move operations work from it); the window mirrors it
// into the view. The current record is painted yellow with a marker before
// its icon, records the host cannot edit in grey. Records are dragged out and
// dropped in as block-clipboard data.
#pragma once

#include "model/spectrumfile.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <array>
#include <functional>
#include <vector>

enum Tfilelistcolumn : int {
    flc_number,
    flc_name,
    flc_info,
    flc_length,
    flc_address,
    flc_skip,
    flc_expand,
    flc_crc,
    flc_pause,
    flc_count
};

struct Tfilelistcolumndescriptor {
    const char* caption;
    int width;  // pixels
};
extern const std::array<Tfilelistcolumndescriptor, flc_count> filelistcolumns;

class TFileListModel : public QAbstractTableModel, public TSpectrumFileView {
    Q_OBJECT
public:
    explicit TFileListModel(QObject* parent = nullptr);
    ~TFileListModel() override;

    // Binds the model to a document as its list view (null unbinds).
    void setdocument(TSpectrumFile* file);
    TSpectrumFile* document() const { return file_; }

    // What the window answers: the row of the current record (-1 none),
    // whether the host can edit a row, the data of dragged rows and a drop.
    std::function<int()> OnGetCurrentRow;
    std::function<bool(int row)> OnCanEditRow;
    std::function<QMimeData*(const std::vector<int>& rows)> OnDragRows;
    std::function<bool(const QMimeData* data, int row)> OnDropBlocks;

    // The icon of a row as drawn: the marker place (filled for the current
    // record) and the block type's icon.
    QPixmap rowicon(int type, bool current) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

    // The document's side.
    void beginupdate() override {}
    void endupdate() override {}
    void setitemcount(int count) override;
    void refresh() override;
    void setsmallimages(const TSpectrumBlockImages* images) override;

signals:
    // The document asked for a redraw: its records or its selection changed.
    void refreshed();

private:
    // One row read from the document, kept until the document changes.
    struct Trowcache {
        int row = -1;
        Tblocklistitem item;
        bool editable = false;
    };
    const Trowcache& cachedrow(int row) const;
    void forget() const;

    TSpectrumFile* file_ = nullptr;
    const TSpectrumBlockImages* images_ = nullptr;
    int rows_ = 0;
    mutable Trowcache cache_;
    mutable int iconsize_ = 0;
    mutable std::array<std::vector<QPixmap>, 2> icons_;  // plain, current
};
