// The program's file dialogs (see filedialogs.h).
#include "controls/filedialogs.h"

#include "controls/modalrun.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

void fitfiledialogcolumns(QFileDialog& dialog)
{
    // Only Qt's own dialog has a detail view; the desktop's has no children.
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

namespace {

QString run(QFileDialog& dialog)
{
    fitfiledialogcolumns(dialog);
    if (runmodal(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QString chooseopenfile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       QString* selectedfilter)
{
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setObjectName("filedialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog does not look whether the file is there: its own "File not
    // found" box, which a missing file, a dangling link or a link loop got,
    // said neither the whole name nor why. The program's check of the name
    // chosen speaks instead, in the one form every way of choosing a file
    // has ("File "x" could not be read: it does not exist.").
    dialog.setFileMode(QFileDialog::AnyFile);
    if (selectedfilter && !selectedfilter->isEmpty())
        dialog.selectNameFilter(*selectedfilter);
    const QString name = run(dialog);
    if (selectedfilter && !name.isEmpty())
        *selectedfilter = dialog.selectedNameFilter();
    return name;
}

QString choosesavefile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       QString* selectedfilter)
{
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setObjectName("filedialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (selectedfilter && !selectedfilter->isEmpty())
        dialog.selectNameFilter(*selectedfilter);
    const QString name = run(dialog);
    if (selectedfilter && !name.isEmpty())
        *selectedfilter = dialog.selectedNameFilter();
    return name;
}

QString choosefolder(QWidget* parent, const QString& caption)
{
    QFileDialog dialog(parent, caption);
    dialog.setObjectName("filedialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return run(dialog);
}
