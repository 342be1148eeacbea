// What the table grid tests share: a grid of the columns ID, Name and Size
// with ID as key, and typing into its cells as the user does.
#pragma once

#include "controls/databasegrid.h"

#include "common/utility.h"

#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// A grid of the columns ID and Name with ID as key, shown and focused.
class DatabaseGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(400, 300);
        grid.setdatabasecolumns("ID|Name|Size");
        grid.setprimarykeycolumn("id");
        grid.setcolumntypes("Text|Text|Number");
    }
    // Types text into a cell as the user does: the first key opens the editor.
    void typeinto(int column, int row, const QString& text, bool enter = true)
    {
        grid.setcurrentcell(column, row);
        QTest::keyClick(&grid, text[0].toLatin1());
        QLineEdit* editor = grid.celleditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text.mid(1));
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            // The editor commits and closes through a posted call.
            QApplication::processEvents();
        }
    }
    std::string records()
    {
        std::string out;
        for (int r = 1; r <= grid.RecordCount(); ++r) {
            if (r > 1)
                out += "/";
            for (int c = 0; c < grid.gridmodel()->columncount(); ++c)
                out += (c ? "," : "") + grid.cell(c, r);
        }
        return out;
    }

    TRecordedMessages recorded;
    TDatabaseGrid grid;
};
