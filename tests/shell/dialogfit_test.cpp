// The program's dialogs open at a size that shows their texts whole at the
// default font: each is opened as the program opens it, offscreen, and no
// label, button, check box, group title, tab or column header of it may be
// cut, nor a toolbar hide its buttons; the lists whose rows are the point of
// the window (the options' page tree, the archive's members, the memory
// editor's bytes, the error list) show their rows whole too.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editbytesform.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/headerchangerform.h"
#include "blockwindows/editors/pulsesequenceeditorform.h"
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/editors/ulapluspaletteeditorform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"
#include "mainformfixture.h"
#include "shell/aboutform.h"
#include "shell/appmonitor.h"
#include "shell/openzipfileform.h"
#include "shell/optionsform.h"
#include "shell/sourcegridmodel.h"
#include "support/archivebuilder.h"
#include "support/eventwait.h"
#include "support/tapbuilder.h"
#include "support/textfit.h"
#include "support/windowtesting.h"
#include "uibase/apphelpers.h"
#include "uibase/helppages.h"
#include "uibase/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

class DialogFit : public TMainformFixture {
protected:
    // Shows the dialog as it opens, records what is cut, and cancels it.
    Tmodalhandler checker(const std::string& what, std::function<void(QDialog&)> more = {})
    {
        return [this, what, more](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            ++checked;
            for (const std::string& fault : cuttexts(&dialog))
                ADD_FAILURE() << what << ": " << fault;
            if (more)
                more(dialog);
            dialog.hide();
            return int(QDialog::Rejected);
        };
    }
    std::string tape() const
    {
        return tapheader(0, "loader", 4, 10, 4) + tapblock(255, std::string("\x00\x0A\x00\x00", 4)) +
               tapcode("screen", 16384, std::string(6912, '\x55')) + tapcode("code", 32768, "\x3E\x01\xC9");
    }
    // The file window on the tape, its host editing standard blocks.
    void opentape(Tfilelistform& form, Tbyteshost& host)
    {
        host.editable = {standardblock};
        host.wire(form);
        ASSERT_TRUE(form.openfile(writefile("fit.tap", tape()), false, false));
    }
    // The composer as the file window's Compose opens it, checked as it
    // opens and then by more.
    void checkcomposer(const std::function<void(QDialog&)>& more)
    {
        Tfilelistform form;
        Tbyteshost host;
        opentape(form, host);
        TScopedModalHandler handler(checker("composer", more));
        form.ComposeAction->trigger();
        EXPECT_EQ(checked, 1);
    }
    int checked = 0;
};

} // namespace

TEST_F(DialogFit, TheComposerShowsItsTextsAndEveryRowLabelOnEveryTab)
{
    // Mended: the composer opened at 356x322 with its row labels cut
    // ("loader program ...").
    checkcomposer([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        TDatabaseGrid* grid = composer.valuelist;
        int types = 0;
        for (int page = 0; page < composer.PageControl1->count(); ++page) {
            if (!composer.PageControl1->isTabVisible(page))
                continue;
            composer.PageControl1->setCurrentIndex(page);
            for (int item = 0; item < composer.blocktype_ComboBox->count(); ++item) {
                composer.blocktype_ComboBox->setCurrentIndex(item);
                QApplication::processEvents();
                ++types;
                const QFontMetrics metrics = grid->fontMetrics();
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                    const QString label = grid->model()->index(row, 0).data().toString();
                    EXPECT_LE(metrics.horizontalAdvance(label) + 8, grid->columnWidth(0))
                        << composer.blocktype_ComboBox->currentText().toStdString() << ": " << label.toStdString();
                }
                for (const std::string& fault : cuttexts(&dialog))
                    ADD_FAILURE() << composer.blocktype_ComboBox->currentText().toStdString() << ": " << fault;
            }
        }
        EXPECT_GT(types, 50);
    });
}

TEST_F(DialogFit, TheComposerWithItsMemoryEditorShowsItsTabsAndItsBytesWhole)
{
    // Mended: with the memory editor open the sixteen tab names were cut to
    // "recen...", "B...", "di..." and the character column of the bytes.
    checkcomposer([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        ASSERT_TRUE(selectcomposertype(composer, standardblock));
        if (!composer.ShowByteEditorAction->isChecked())
            composer.ShowByteEditorAction->trigger();
        // The widest characters and the longest addresses a row can show.
        composer.ByteEditor->setDataBlock(std::string(40000, 'W') + std::string(25000, '@'));
        ASSERT_EQ(composer.ByteEditor->DataSize(), 65000);
        composer.ByteEditor->scrollToBottom();
        QApplication::processEvents();
        EXPECT_TRUE(composer.ByteEditor->isVisible());
        for (const std::string& fault : cuttexts(&dialog))
            ADD_FAILURE() << "composer with the memory editor: " << fault;
        for (const std::string& fault : cutcells(composer.ByteEditor))
            ADD_FAILURE() << "memory editor: " << fault;
    });
}

TEST_F(DialogFit, TheErrorListBesideTheDropboxShowsItsMessagesWhole)
{
    // Mended: the error list opened about 170 pixels wide beside the
    // dropbox, showing "Error in line 5, statement 1: Labe".
    auto form = start();
    form->show();
    form->setfiledropboxwindowvisible(true);
    QApplication::processEvents();
    form->model().validatecell(1, sc_commands, "OUTPUT \"fit.bin\"");
    form->model().insertline(2);
    form->model().validatecell(2, sc_commands, "jp nowhere_to_be_found");
    form->AssembleAction->trigger();
    // The window is widened once the main window has placed it.
    QApplication::processEvents();
    QApplication::processEvents();
    auto* errors = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_NE(errors, nullptr);
    ASSERT_TRUE(errors->isVisible());
    ASSERT_GT(errors->count(), 0);
    EXPECT_TRUE(form->findChild<QWidget*>("FileDropBox")->isVisible());
    for (const std::string& fault : cutcells(errors))
        ADD_FAILURE() << "error list: " << fault;
}

TEST_F(DialogFit, TheSmallDialogsOfTheBlocksShowTheirTexts)
{
    {
        TScopedModalHandler handler(checker("palette editor", [](QDialog& dialog) {
            // Mended: the colour swatches were squeezed into thin stripes.
            for (QWidget* grid : dialog.findChildren<QWidget*>(QRegularExpression("^palette[0-3]$"))) {
                const auto swatches = grid->findChildren<QToolButton*>();
                ASSERT_EQ(swatches.size(), 16);
                for (QToolButton* swatch : swatches) {
                    EXPECT_GE(swatch->height(), grid->height() / 2 - 1) << swatch->objectName().toStdString();
                    EXPECT_GE(swatch->iconSize().height(), swatch->height() - 8) << swatch->objectName().toStdString();
                    EXPECT_GE(swatch->iconSize().height(), 12) << swatch->objectName().toStdString();
                }
            }
        }));
        TULAPlusPaletteEditorForm palette;
        Tulaplusdata colours{};
        palette.execute(colours);
    }
    {
        TScopedModalHandler handler(checker("pulse editor"));
        TPulseSequenceEditorForm pulses;
        std::string sequence = "2168,667,735";
        pulses.execute(sequence, 65535, true, true, true, nullptr);
    }
    {
        TScopedModalHandler handler(checker("insert buffer"));
        Tinsertbufferform insert;
        int count = 1;
        std::string bytes;
        insert.execute(bd_decimal, "Insert buffer", count, bytes);
    }
    {
        TScopedModalHandler handler(checker("edit bytes"));
        Teditbytesform edit;
        std::string bytes = "abc";
        edit.execute("Edit bytes ...", 0, bytes, false, true);
    }
    {
        TScopedModalHandler handler(checker("file attributes"));
        TEditFileAttributesForm attributes;
        std::string letters = "R";
        attributes.execute(letters, true, true, true);
    }
    {
        TScopedModalHandler handler(checker("header changer"));
        THeaderChangerForm changer;
        int group = 0;
        changer.execute(group);
    }
    {
        // Mended: the thumbnails of the visual page were cut at the top.
        Tfilelistform form;
        Tbyteshost host;
        opentape(form, host);
        TScopedModalHandler handler(checker("select block", [](QDialog& dialog) {
            auto* tabs = dialog.findChild<QTabBar*>();
            ASSERT_NE(tabs, nullptr);
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                QApplication::processEvents();
                for (const std::string& fault : cuttexts(&dialog))
                    ADD_FAILURE() << "select block page " << page << ": " << fault;
                auto* view = dialog.findChild<TVisualBlocksView*>();
                if (view && view->isVisible() && view->model()->rowCount() > 0) {
                    // The whole thumbnail and its caption lie in the view.
                    const QRect item = view->visualRect(view->model()->index(0, 0));
                    EXPECT_GE(item.top(), 0);
                    EXPECT_GE(item.height(), view->iconSize().height() + view->fontMetrics().height());
                    EXPECT_LE(item.bottom(), view->viewport()->height());
                }
            }
        }));
        Tselectblockform select;
        int number = -1;
        select.execute(nullptr, form.spectrumfile(), {screensblock, standardblock}, number, true);
    }
    EXPECT_EQ(checked, 7);
}

TEST_F(DialogFit, TheMainWindowsDialogsShowTheirTexts)
{
    auto form = start();
    form->show();
    {
        TScopedModalHandler handler(checker("options", [](QDialog& dialog) {
            auto* tree = dialog.findChild<QTreeWidget*>("SettingsTree");
            ASSERT_NE(tree, nullptr);
            // Mended: the tree showed "Automatic screen block ...".
            for (const std::string& fault : cutcells(tree))
                ADD_FAILURE() << "options tree: " << fault;
            // Mended: the Applications page cut its Extension and Parameters
            // columns.
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                tree->setCurrentItem(*it);
                QApplication::processEvents();
                for (const std::string& fault : cuttexts(&dialog))
                    ADD_FAILURE() << "options page " << (*it)->text(0).toStdString() << ": " << fault;
            }
        }));
        form->optionsform().OnShowModal = [](Toptionsform& options) { return runmodal(options); };
        form->OptionsAction->trigger();
    }
    form->aboutform().OnShowModal = [this](Taboutform& about) { return checker("about")(about); };
    form->AboutAction->trigger();
    {
        // Mended: the Time column showed "2026-12-..." and the CRC column
        // was cut by the window's edge.
        TScopedModalHandler handler(checker("archive members", [](QDialog& dialog) {
            auto* list = dialog.findChild<QTreeView*>("FileListView");
            ASSERT_NE(list, nullptr);
            for (const std::string& fault : cutcells(list))
                ADD_FAILURE() << "archive members: " << fault;
        }));
        const std::string archive =
            writefile("game.zip", makearchive(ak_zip, {{"game.tap", tape()}, {"another game.tap", tape()}}));
        TOpenZipFileForm::execute(archive, "*.tap", form.get());
    }
    {
        TScopedModalHandler handler(checker("confirmation"));
        uint8_t answer = 0;
        TConfirmationForm::execute("The program that opened this dialog has ended. Do you want to save the block?",
                                   answer, "Tamsel", 0, 0, form.get());
    }
    {
        // The byte editor's box, opened under a byte.
        TScopedModalHandler handler(checker("byte box"));
        QString value = "2";
        inputquerypopup(form.get(), form->mapToGlobal(QPoint(10, 10)), "Change value (hexadecimal)",
                        "new value for address 65535:", value, false);
    }
    EXPECT_EQ(checked, 5);
    // The help window as F1 opens it.
    sethelpfile(std::string(TAMSEL_BINARY_DIR) + "/help/index.html");
    ASSERT_TRUE(openhelp(hc_mainwindow));
    QApplication::processEvents();
    for (const std::string& fault : cuttexts(helpwindow()))
        ADD_FAILURE() << "help window: " << fault;
    helpwindow()->close();
    sethelpfile("");
}

TEST_F(DialogFit, TheFileDialogShowsTheSizesWhole)
{
    // Mended: Qt's own file dialog (a desktop without one of its own) cut
    // the size column to "203...tes".
    writefile("sized.tap", std::string(203, 'x'));
    auto form = start();
    TScopedModalHandler handler([&](QDialog& dialog) {
        auto& chooser = static_cast<QFileDialog&>(dialog);
        chooser.setViewMode(QFileDialog::Detail);
        chooser.setDirectory(QString::fromStdString(files.path()));
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>("treeView");
        if (!view) {
            ADD_FAILURE() << "no detail view";
            return int(QDialog::Rejected);
        }
        // The folder is read in the background.
        int row = -1;
        serveuntil([&] {
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                if (view->model()->index(r, 0, root).data().toString() == "sized.tap")
                    row = r;
            return row >= 0;
        });
        EXPECT_GE(row, 0);
        if (row >= 0) {
            QApplication::processEvents();
            ++checked;
            for (int column = 0; column < view->model()->columnCount(view->rootIndex()); ++column) {
                // The width the cell's text takes, as the view's delegate gives it.
                const QModelIndex index = view->model()->index(row, column, view->rootIndex());
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.fontMetrics = view->fontMetrics();
                option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
                EXPECT_LE(view->itemDelegateForIndex(index)->sizeHint(option, index).width(),
                          view->header()->sectionSize(column))
                    << column << " \"" << index.data().toString().toStdString() << "\"";
            }
        }
        for (const std::string& fault : cuttexts(&dialog))
            ADD_FAILURE() << "file dialog: " << fault;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(form->OnChooseOpenFile(), "");
    EXPECT_EQ(checked, 1);
}
