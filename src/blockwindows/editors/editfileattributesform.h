// The file-attribute dialog: the attribute letters of a disk file entry
// ("R" read-only, "H" hidden, "A" archive) as three check boxes. The caller
// says which boxes may be used (an M.G.T. file has no archive attribute);
// after OK the text holds the letters of the enabled, ticked boxes in the
// order R, H, A.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;

class TEditFileAttributesForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditFileAttributesForm(QWidget* parent = nullptr);

    bool execute(std::string& attributes, bool readonlyenabled, bool hiddenenabled, bool archiveenabled);

    QCheckBox *ReadOnlyCheckBox, *HiddenCheckBox, *ArchiveCheckBox;
};
