// The windows a new user meets first, opened as the program opens them on a
// screen of 1024 x 768 and of 800 x 600: every window and every button of it
// lies inside the screen, and no label, tab, column header or cell text of
// it is cut (a list wider than the window scrolls to its columns). The main
// window with its four tool windows, the file window on a tape, the composer
// as Compose opens it and after its memory editor is opened, the options on
// every page, the block picker of a "jump to block" row and the archive
// member chooser. Mended: on a real screen the composer with its memory
// editor ran 549 pixels past an 800 x 600 screen, and at 800 x 600 the main
// window, the file window, the options, the block picker and the archive
// chooser were wider than the screen with buttons out of reach.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"
#include "mainformfixture.h"
#include "shell/executionoptions.h"
#include "shell/optionsform.h"
#include "shell/sourcegridview.h"
#include "support/archivebuilder.h"
#include "support/screenfit.h"
#include "support/tapbuilder.h"
#include "support/textfit.h"
#include "support/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QListWidget>
#include <QSplitter>
#include <QStyleOptionDockWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum Twindowcase { wc_main, wc_file, wc_composer, wc_memoryeditor, wc_options, wc_picker, wc_archive };
const char* const casenames[] = {"MainWindow", "FileWindow", "Composer", "ComposerWithMemoryEditor",
                                 "Options", "BlockPicker", "ArchiveChooser"};

// A tool window's title is cut when the room its title bar leaves for the
// text (the style's, beside its buttons) is narrower than the text.
std::string cutdocktitle(const QDockWidget* dock)
{
    QStyleOptionDockWidget option;
    option.initFrom(dock);
    option.rect = QRect(0, 0, dock->width(), dock->fontMetrics().height() + 4);
    option.title = dock->windowTitle();
    option.closable = dock->features() & QDockWidget::DockWidgetClosable;
    option.movable = dock->features() & QDockWidget::DockWidgetMovable;
    option.floatable = dock->features() & QDockWidget::DockWidgetFloatable;
    const int room = dock->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, dock).width();
    const int needed = dock->fontMetrics().horizontalAdvance(dock->windowTitle());
    if (room >= needed)
        return {};
    return dock->objectName().toStdString() + " \"" + dock->windowTitle().toStdString() + "\" needs " +
           std::to_string(needed) + ", has " + std::to_string(room);
}

class ScreenFit : public TMainformFixture, public ::testing::WithParamInterface<std::tuple<Twindowcase, QSize>> {
protected:
    void SetUp() override
    {
        TMainformFixture::SetUp();
        screen = testscreen(std::get<1>(GetParam()));
        ASSERT_NE(screen, nullptr) << "the test screens are missing";
        area = screen->availableGeometry();
    }
    std::string tape() const
    {
        return tapheader(0, "loader", 4, 10, 4) + tapblock(255, std::string("\x00\x0A\x00\x00", 4)) +
               tapcode("screen", 16384, std::string(6912, '\x55')) + tapcode("code", 32768, "\x3E\x01\xC9");
    }
    // The main window shown on the screen (and the file window put there),
    // then started with the command line as the program starts it.
    std::unique_ptr<Tmainform> startonscreen(const TStringList& arguments)
    {
        auto form = std::make_unique<Tmainform>();
        form->OnGetCommandLineParameter = [arguments](const std::string& name, std::string& value) {
            return getcommandlineparameter(arguments, name, value);
        };
        // The file window, a window of its own, opens on the same screen.
        putonscreen(form.get(), screen);
        putonscreen(form->filewindow(), screen);
        form->show();
        QApplication::processEvents();
        form->ApplicationEvents1Activate();
        form->ApplicationEvents1Idle();
        QApplication::processEvents();
        return form;
    }
    // The window (and the lists named) checked as it stands.
    void check(QWidget* window, const std::string& what, std::initializer_list<QAbstractItemView*> lists = {})
    {
        ++checked;
        QApplication::processEvents();
        const std::string label = what + " at " + rectangletext(window->frameGeometry());
        for (const std::string& fault : outsidescreen(window, area))
            ADD_FAILURE() << label << ": " << fault;
        for (const std::string& fault : cuttexts(window, vc_scrolls))
            ADD_FAILURE() << label << ": " << fault;
        for (QAbstractItemView* list : lists)
            for (const std::string& fault : cutcells(list, vc_scrolls))
                ADD_FAILURE() << label << ": " << fault;
    }
    // The file window's Compose, with the composer's steps.
    void compose(Tmainform& form, const std::function<void(Tdatablockcomposerform&)>& steps)
    {
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            steps(composerof(dialog));
            return int(QDialog::Rejected);
        });
        form.filewindow()->ComposeAction->trigger();
    }
    QScreen* screen = nullptr;
    QRect area;
    int checked = 0;
};

TEST_P(ScreenFit, TheWindowLiesInsideTheScreenWithItsButtonsAndTextsWhole)
{
    const Twindowcase window = std::get<0>(GetParam());
    switch (window) {
    case wc_main: {
        auto form = startonscreen({});
        for (QAction* tool : {form->ErrorWindowAction, form->DisplayWindowAction, form->FoundLabelsWindowAction,
                              form->FileDropBoxWindowAction})
            if (!tool->isChecked())
                tool->trigger();
        QApplication::processEvents();
        QApplication::processEvents();
        check(form.get(), "main window", {static_cast<QAbstractItemView*>(form->grid())});
        int docks = 0;
        for (QDockWidget* dock : form->findChildren<QDockWidget*>()) {
            ASSERT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
            ++docks;
            if (const std::string fault = cutdocktitle(dock); !fault.empty())
                ADD_FAILURE() << fault;
        }
        EXPECT_EQ(docks, 4);
        break;
    }
    case wc_file: {
        auto form = startonscreen({writefile("fit.tap", tape())});
        ASSERT_TRUE(form->filewindow()->isVisible());
        check(form->filewindow(), "file window", {form->filewindow()->findChild<QTreeView*>("fileListView")});
        break;
    }
    case wc_composer:
    case wc_memoryeditor: {
        auto form = startonscreen({writefile("fit.tap", tape())});
        compose(*form, [&](Tdatablockcomposerform& composer) {
            check(&composer, "composer");
            if (window == wc_composer)
                return;
            const QSize alone = composer.size();
            composer.ShowByteEditorAction->trigger();
            composer.ByteEditor->setDataBlock(std::string(40000, 'W') + std::string(25000, '@'));
            composer.ByteEditor->scrollToBottom();
            QApplication::processEvents();
            ASSERT_TRUE(composer.ByteEditor->isVisible());
            check(&composer, "composer with its memory editor", {composer.ByteEditor});
            // Beside the values only where the screen has room for both.
            const auto* splitter = composer.findChild<QSplitter*>("byteeditorSplitter");
            ASSERT_NE(splitter, nullptr);
            if (area.width() <= 800) {
                EXPECT_EQ(splitter->orientation(), Qt::Vertical);
            }
            // Closed again, it leaves the window as it was.
            composer.ShowByteEditorAction->trigger();
            check(&composer, "composer, its memory editor closed");
            EXPECT_EQ(composer.size(), alone);
        });
        break;
    }
    case wc_options: {
        auto form = startonscreen({});
        form->optionsform().OnShowModal = [](Toptionsform& options) { return runmodal(options); };
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            auto* tree = dialog.findChild<QTreeWidget*>("SettingsTree");
            EXPECT_NE(tree, nullptr);
            if (!tree)
                return int(QDialog::Rejected);
            TDatabaseGrid* applications = form->optionsform().executionoptions()->applicationstable();
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                tree->setCurrentItem(*it);
                check(&dialog, "options, page " + (*it)->text(0).toStdString(), {tree, applications});
            }
            return int(QDialog::Rejected);
        });
        form->OptionsAction->trigger();
        break;
    }
    case wc_picker: {
        auto form = startonscreen({writefile("fit.tap", tape())});
        compose(*form, [&](Tdatablockcomposerform& composer) {
            ASSERT_TRUE(selectcomposertype(composer, tzxjumpblock));
            QApplication::processEvents();
            TScopedModalHandler picker([&](QDialog& dialog) {
                dialog.show();
                QApplication::processEvents();
                check(&dialog, "block picker", {dialog.findChild<QTreeView*>("sourceListView")});
                return int(QDialog::Rejected);
            });
            composer.selectcell(1, 1);
            ASSERT_NE(composer.searchfilebutton, nullptr);
            composer.searchfilebutton->click();
        });
        break;
    }
    case wc_archive: {
        const std::string longname = "a game with a rather long name that came in an archive from the net.tap";
        const std::string archive =
            writefile("game.zip", makearchive(ak_zip, {{"game.tap", tape()}, {longname, tape()}}));
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            check(&dialog, "archive chooser", {dialog.findChild<QTreeView*>("FileListView")});
            return int(QDialog::Rejected);
        });
        auto form = startonscreen({archive});
        break;
    }
    }
    const int expected[] = {1, 1, 1, 3, 9, 1, 1};
    EXPECT_EQ(checked, expected[window]);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsAndScreens, ScreenFit,
    ::testing::Combine(::testing::Values(wc_main, wc_file, wc_composer, wc_memoryeditor, wc_options, wc_picker,
                                         wc_archive),
                       ::testing::Values(QSize(1024, 768), QSize(800, 600))),
    [](const ::testing::TestParamInfo<std::tuple<Twindowcase, QSize>>& info) {
        return std::string(casenames[std::get<0>(info.param)]) + "_" +
               std::to_string(std::get<1>(info.param).width()) + "x" +
               std::to_string(std::get<1>(info.param).height());
    });

} // namespace
