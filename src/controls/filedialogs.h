// The program's file dialogs: the desktop's own where it has one, else Qt's
// dialog, whose detail view is made to show its texts whole (the size, type
// and date columns as wide as their texts, the name column taking the
// rest; Qt's first widths cut "203 bytes" to "203...tes"). The dialogs run
// through the modal door, so window tests answer them as they answer any
// dialog. Each answers the name chosen, or an empty text after Cancel. The
// open dialog answers a name whether or not a file is there: whoever reads
// it says what is wrong with it, in the program's one form.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

QString chooseopenfile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       QString* selectedfilter = nullptr);
QString choosesavefile(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                       QString* selectedfilter = nullptr);
QString choosefolder(QWidget* parent, const QString& caption);

// The column widths above, for a dialog built elsewhere.
void fitfiledialogcolumns(QFileDialog& dialog);
