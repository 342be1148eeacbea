// The chooser of an archive member ("Open compressed file..."): the members
// of an archive that match the filter, with their size, type, time,
// attributes and CRC, shown as large or small icons, a list or details; OK,
// or a double click on a member, chooses it. However long the names, the
// columns fit the screen: a name that fits the list is shown whole (the
// other columns scroll into sight), names too long for any list on the
// screen are cut in their middle, keeping their extension, so that the
// other columns stay in sight.
#pragma once

#include "platform/archives.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTreeView;

// The member lines of a Tcompressedfile as rows: the name, then the other
// five shown fields as columns (the place is not shown).
class TArchiveMemberModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { cl_name, cl_size, cl_type, cl_time, cl_attributes, cl_crc, columncount };
    explicit TArchiveMemberModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setmembers(const TStringList& members);
    const std::string& member(int row) const { return members_[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TStringList members_;
};

class TOpenZipFileForm : public QDialog {
    Q_OBJECT
public:
    explicit TOpenZipFileForm(QWidget* parent = nullptr);

    // Lists the archive's members that match the filter and lets the user
    // choose one; its name as the archive stores it and its place, an empty
    // name when none was chosen. An archive without such members, one that
    // cannot be read, a damaged one and one protected by a password each say
    // so; members protected by a password beside others, entries left out
    // with their reasons and a list cut short are named under the list.
    static Tarchivemember execute(const std::string& archivename, const std::string& filter,
                                  QWidget* parent = nullptr);

    // The chosen member; an empty name while none is.
    Tarchivemember chosen() const;
    // The text under the list; hidden when empty.
    void setnotes(const std::string& notes);

    QTreeView* FileListView;   // the details view
    QListView* FileIconView;   // icons and list
    QAction *LargesymbolsAction, *SmallsymbolsAction, *ListAction, *DetailsAction;
    QPushButton *OKButton, *CancelButton;
    QLabel* NotesLabel;
    TArchiveMemberModel* members;

private:
    void setview(QAction* action);
    void selectionchanged();
    void choose(const QModelIndex& index);
    // The columns as wide as their texts, the name's no wider than leaves
    // the others in sight on the screen; the dialog as wide as the columns.
    void fitcolumns();

    QStackedWidget* views_;
    Tarchivemember chosen_;
};
