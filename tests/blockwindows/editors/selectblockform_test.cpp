// The block selection dialog, answered by a modal handler that clicks its
// report and its thumbnails as a user would: the block picked comes back as
// its block number, records of other types than those accepted cannot be
// confirmed unless they hold a screen, the number passed in is preselected,
// and Cancel changes nothing.
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "controls/modalrun.h"
#include "model/spectrumfile.h"
#include "support/windowtesting.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The answer defaults to Rejected, so a run whose steps press nothing returns false and leaves the
// number as it was. The tests that pick a block end the run themselves, through OK or a double
// click.
Tmodalhandler answer(std::function<void(Tselectblockform&)> steps, int result = QDialog::Rejected)
{
    return showandanswer<Tselectblockform>(std::move(steps), result);
}

std::string screen(char fill)
{
    // 6144 bytes of fill plus 768 bytes make 6912, the length `fill` gives each picture record.
    // Only the first 6144 bytes depend on `fill`, so the three pictures hold different data.
    return std::string(6144, fill) + std::string(768, '\x38');
}

// Records 0..4: a program, two screens, a code block, a picture; numbers 1..5.
void fill(TSpectrumFile& file)
{
    file.addblock(programblock, std::string(10, '\x01'), 10, -1, false);
    file.addblock(screensblock, screen('\x0F'), 6912, -1, false);
    file.addblock(screensblock, screen('\xF0'), 6912, -1, false);
    file.addblock(mcodeblock, std::string(100, '\xC9'), 100, -1, false);
    // This is a `standardblock` of screen size, not a screen type. The first test counts it among
    // the thumbnails, and the second can confirm it though its type is not asked for.
    file.addblock(standardblock, screen('\x55'), 6912, -1, false);
}

void clickrow(Tselectblockform& form, int row, bool twice = false)
{
    QTreeView* view = form.sourceListView;
    // The click goes to the centre of the row's column 1 cell, in viewport coordinates, which is
    // where QTest places mouse events.
    const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // The double click follows a single click, so the row is already selected when the double
    // click arrives.
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

TEST(SelectBlockForm, APickedThumbnailReturnsItsBlockNumber)
{
    TSpectrumFile file;
    fill(file);
    Tselectblockform form;
    // Number 1 belongs to record 0, the program, which the accepted type `screensblock` does not
    // take, so OK should start disabled.
    int number = 1;
    bool wasenabled = true;
    // The start value is -2, so a `getselectedblock` that leaves it untouched or reports -1 both
    // fail the check below.
    int selectedindex = -2;
    TScopedModalHandler handler(answer([&](Tselectblockform& dialog) {
        ASSERT_EQ(dialog.TabSet->count(), 2);
        wasenabled = dialog.okbutton->isEnabled();  // the program is not acceptable
        dialog.TabSet->setCurrentIndex(1);
        EXPECT_EQ(dialog.PageList->currentWidget(), dialog.VisualBlocksView);
        TVisualBlocksView* view = dialog.VisualBlocksView;
        ASSERT_EQ(view->getvisualcount(), 3);  // two screens and the 6912-byte block
        // Thumbnail 1 of the three must be record 2, the second screen, as the expectation on
        // `selectedindex` states.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        dialog.getselectedblock(selectedindex);
        EXPECT_TRUE(dialog.okbutton->isEnabled());
        dialog.okbutton->click();
    }));
    // The last argument offers the picture tab; the fourth test shows that with false only the
    // report tab appears.
    EXPECT_TRUE(form.execute(nullptr, file, {screensblock}, number, true));
    EXPECT_FALSE(wasenabled);
    EXPECT_EQ(selectedindex, 2);
    // `number` comes back as a block number, not as the record's index.
    EXPECT_EQ(number, file.getblocknumber(2));
}

TEST(SelectBlockForm, ADoubleClickedRowIsPickedOnlyWhenAcceptable)
{
    TSpectrumFile file;
    fill(file);
    Tselectblockform form;
    int number = -1;
    bool stayedopen = false;
    TScopedModalHandler handler(answer([&](Tselectblockform& dialog) {
        clickrow(dialog, 3, true);  // code: not acceptable, the dialog stays
        stayedopen = dialog.isVisible() && !dialog.okbutton->isEnabled();
        clickrow(dialog, 4, true);  // 6912 bytes: acceptable whatever its type
    }));
    // No record is a `tzxpictureblock`, so only the 6912-byte record 4 can be confirmed. The
    // double click on it ends the run with true although the steps never press OK.
    EXPECT_TRUE(form.execute(nullptr, file, {tzxpictureblock}, number, true));
    EXPECT_TRUE(stayedopen);
    EXPECT_EQ(number, file.getblocknumber(4));
}

TEST(SelectBlockForm, TheNumberPassedIsPreselectedAtItsFirstRecordAndCancelChangesNothing)
{
    TSpectrumFile file;
    fill(file);
    // A group: the header and its data share one number.
    file.addblock(mcodeblock, std::string(4, '\0'), 4, -1, false);
    file.addblock(mcodeblock, std::string(4, '\0'), 4, -1, true);
    ASSERT_EQ(file.getblocknumber(5), file.getblocknumber(6));
    Tselectblockform form;
    // This is the number of the group's second record. The dialog should select record 5, the
    // first record that carries it.
    int number = file.getblocknumber(6);
    int preselected = -1;
    bool enabled = false;
    TScopedModalHandler handler(answer([&](Tselectblockform& dialog) {
        dialog.getselectedblock(preselected);
        enabled = dialog.okbutton->isEnabled();
        // After this click on another row, the default answer cancels, so `number` must stay
        // record 6's and not become record 1's.
        clickrow(dialog, 1);
    }));
    // An empty type list accepts every record.
    EXPECT_FALSE(form.execute(nullptr, file, {}, number, true));
    EXPECT_EQ(preselected, 5);
    EXPECT_TRUE(enabled);  // no types: any record
    EXPECT_EQ(number, file.getblocknumber(6));
}

TEST(SelectBlockForm, WithoutPicturesOnlyTheReportIsOffered)
{
    TSpectrumFile file;
    file.addblock(programblock, std::string(10, '\x01'), 10, -1, false);
    Tselectblockform form;
    int number = 1;
    int tabs = 0;
    TScopedModalHandler handler(answer([&](Tselectblockform& dialog) { tabs = dialog.TabSet->count(); }));
    // The same form runs three times, and `tabs` holds the count from the latest run only.
    form.execute(nullptr, file, {screensblock}, number, true);
    EXPECT_EQ(tabs, 1);
    // With pictures, but the visual view not offered.
    fill(file);
    // Pictures are present now, but false withholds the visual view.
    form.execute(nullptr, file, {screensblock}, number, false);
    EXPECT_EQ(tabs, 1);
    form.execute(nullptr, file, {screensblock}, number, true);
    EXPECT_EQ(tabs, 2);
}

TEST(SelectBlockForm, TheReportTakesTheColumnsOfAnotherAndShowsTheRecordsFields)
{
    QStandardItemModel columns(0, 3);
    columns.setHorizontalHeaderLabels({"No.", "Name", "Size"});
    // The right alignment set on column 2 must reach the target's header.
    columns.setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    QTreeView source;
    source.setModel(&columns);
    source.header()->resizeSection(1, 222);

    QTreeView target;
    TSelectBlockListModel model;
    // The tester checks the model's signals and indexes on every change below, including the reset
    // to no file.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    target.setModel(&model);
    // `copylistcolumns` copies the captions, the section widths and the alignment role from the
    // source header into the target's model and view.
    copylistcolumns(&source, &target);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString().toStdString(), "Name");
    EXPECT_EQ(target.header()->sectionSize(1), 222);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    TSpectrumFile file;
    fill(file);
    model.setspectrumfile(&file);
    ASSERT_EQ(model.rowCount(), 5);
    // Row 3 is the code block. Each column shows the file's own text for that record.
    EXPECT_EQ(model.data(model.index(3, 0)).toString().toStdString(), file.getblocknumbertext(3));
    EXPECT_EQ(model.data(model.index(3, 1)).toString().toStdString(), file.getblockname(3));
    EXPECT_EQ(model.data(model.index(3, 2)).toString().toStdString(), file.getblockinfo(3));
    EXPECT_FALSE(model.data(model.index(3, 0), Qt::DecorationRole).value<QPixmap>().isNull());
    // A null file empties the model.
    model.setspectrumfile(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
