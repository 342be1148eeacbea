// The header changer's dialog: the file group (tape, +3 DSK, TR-DOS, M.G.T.)
// to which the headers of a selection are to be converted, picked from a list
// of four large icons. The groups are the header groups of the header-kind
// table.
#pragma once

#include <QDialog>

class QListWidget;

class THeaderChangerForm : public QDialog {
    Q_OBJECT
public:
    explicit THeaderChangerForm(QWidget* parent = nullptr);

    // The group whose code is passed is preselected; true after OK with a
    // group selected, the code then that group's.
    bool execute(int& groupcode);

    QListWidget* GroupList;
};
