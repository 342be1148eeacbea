// Steps the window tests take as a user would: typing into a table grid's
// cell through its editor, and picking a block type in a composer window.
#pragma once

#include "blockwindows/composer/composerform.h"
#include "controls/databasegrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

// Types the text into a cell through its editor and presses Enter; the text
// is stored when this returns (the editor stores it through a queued call).
inline void typeintocell(TDatabaseGrid* grid, int column, int row, const QString& text)
{
    grid->setcurrentcell(column, row);
    grid->seteditormode(true);
    QLineEdit* editor = grid->celleditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Picks the type in the composer's type list, walking the tabs shown.
inline bool selectcomposertype(Tdatablockcomposerform& form, int type)
{
    if (form.currentblocktype() == type)
        return true;
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        if (!form.PageControl1->isTabVisible(page))
            continue;
        form.PageControl1->setCurrentIndex(page);
        for (int item = 0; item < form.blocktype_ComboBox->count(); ++item)
            if (form.blocktype_ComboBox->itemData(item).toString().startsWith(QString::number(type) + "|")) {
                form.blocktype_ComboBox->setCurrentIndex(item);
                return form.currentblocktype() == type;
            }
    }
    return false;
}
