// The block selection dialog: the user picks one block of a block list, from
// a report like the file window's or from the thumbnails of its picture
// records. The data-block composer uses it for parameters that name another
// block of the file being built: it passes the block list, the report whose
// columns to copy, the types it accepts and the block number chosen so far,
// and gets back the block number picked. A record is acceptable when its type
// is accepted (no types: any), or else when its data is a screen's 6912 bytes.
#pragma once

#include "model/blocktypes.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPixmap>

#include <vector>

class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeView;
class TDialogResizing;
class TSpectrumFile;
class TVisualBlocksView;

// The report's rows: one per record, the block number and the block-type
// icon in column 0, the record's fields from the name on in the others.
// Its columns are those copied from another report (copylistcolumns).
class TSelectBlockListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSelectBlockListModel(QObject* parent = nullptr);

    // The block list shown (none allowed); the rows follow its record count.
    void setspectrumfile(const TSpectrumFile* file);
    const TSpectrumFile* spectrumfile() const { return file_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Tcolumn {
        QString caption;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    const TSpectrumFile* file_ = nullptr;
    int rows_ = 0;
    std::vector<Tcolumn> columns_;
    mutable std::vector<QPixmap> icons_;
    mutable int iconsize_ = 0;
};

// Gives the second report the caption, width and alignment of every column
// of the first, adding columns as needed.
void copylistcolumns(const QTreeView* from, QTreeView* to);

class Tselectblockform : public QDialog {
    Q_OBJECT
public:
    explicit Tselectblockform(QWidget* parent = nullptr);
    ~Tselectblockform() override;

    // Shows the block list, with the record of blocknumber selected. True
    // when the user confirmed; blocknumber then holds the number of the
    // record picked (-1 when it was not acceptable). columnsource gives the
    // report's columns (none: the file window's columns).
    bool execute(const QTreeView* columnsource, const TSpectrumFile& file, const Tblockarray& types,
                 int& blocknumber, bool offervisual);

    // The selected report row, and whether its record is acceptable.
    bool getselectedblock(int& index) const;
    bool acceptable(int index) const;

    // The handlers, named as on the form.
    void sourceListViewClick();
    void sourceListViewDblClick();
    void okbuttonClick();
    void VisualBlocksViewSelectVisualBlock(int item, int blockindex);
    void TabSetChange(int tab);

    QTreeView* sourceListView;
    TVisualBlocksView* VisualBlocksView;
    QTabBar* TabSet;
    QStackedWidget* PageList;
    QPushButton* okbutton;
    TSelectBlockListModel* listmodel;
    TDialogResizing* DialogResizer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectrow(int row);

    const TSpectrumFile* file_ = nullptr;
    Tblockarray types_;
    int result_ = -1;
    // The tab chosen last time (the visual page is offered again there).
    int lasttab_ = 0;
};
