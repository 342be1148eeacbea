// The found-labels list: a table model that reads the label table as it
// stands (value, name, kind, source file), so the view costs nothing until
// rows are painted however many labels a run leaves. Labels that no row of
// the grid defines (ROM labels, labels of included files) are drawn in red.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <unordered_set>

class TLabelList;

class TFoundLabelsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TFoundLabelsModel(TLabelList* labels, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The table changed (a run, a sort, a disassembly): every row is read
    // again. gridlabels are the full names of the labels the grid's rows
    // define (letter case significant, as in the label table).
    void refresh(std::unordered_set<std::string> gridlabels, bool hexadecimal);

private:
    TLabelList* labels_;
    std::unordered_set<std::string> gridlabels_;
    bool hexadecimal_ = false;
    int count_ = 0;
};
