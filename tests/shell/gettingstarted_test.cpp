// The road the getting-started page shows, taken as a user takes it: a
// program typed into the grid, assembled into the dropbox, its bytes and an
// empty tape exported, the tape opened and its blocks composed, and the
// tape saved, which a Spectrum loads with LOAD "" CODE.
#include "assembler/filedropbox.h"
#include "blockwindows/composer/composerform.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/filewindow/filelistform.h"
#include "controls/modalrun.h"
#include "mainformfixture.h"
#include "model/blocktypes.h"
#include "model/spectrumfile.h"
#include "shell/sourcegridmodel.h"
#include "support/tapbuilder.h"
#include "support/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <string>

namespace {

class GettingStarted : public TMainformFixture {};

// The program of the page's first step: the border in eight colours.
const char* const program[][3] = {
    {"", "OUTPUT \"border.bin\"", "the bytes go into the dropbox"},
    {"", "ORG 32768", "where the code goes"},
    {"start", "ld b,8", ""},
    {"loop", "ld a,b", ""},
    {"", "out (254),a", "border colour"},
    {"", "djnz loop", ""},
    {"", "ret", ""},
    {"", "OUTPUT \"border.tap\"", "an empty tape"},
};
const std::string code("\x06\x08\x78\xD3\xFE\x10\xFB\xC9", 8);

} // namespace

TEST_F(GettingStarted, TheRoadFromTypedCodeToATapeThatLoads)
{
    auto form = start();
    form->show();
    // 1. Type the program.
    while (form->model().getlinecount() < int(std::size(program)))
        form->model().insertline(1);
    for (int row = 0; row < int(std::size(program)); ++row) {
        form->model().validatecell(row + 1, sc_labels, program[row][0]);
        form->model().validatecell(row + 1, sc_commands, program[row][1]);
        form->model().validatecell(row + 1, sc_comments, program[row][2]);
    }
    // 2. Assemble: the dropbox holds the bytes and the empty tape.
    form->AssembleAction->trigger();
    ASSERT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    ASSERT_NE(form->dropbox().findfile("border.bin"), nullptr);
    ASSERT_NE(form->dropbox().findfile("border.tap"), nullptr);
    EXPECT_EQ(form->dropbox().findfile("border.bin")->bytes(), code);
    EXPECT_EQ(form->dropbox().findfile("border.tap")->size(), 0u);

    // 3. Export both from the dropbox to disk.
    auto* dropbox = form->findChild<QTreeWidget*>("FileDropBox");
    ASSERT_NE(dropbox, nullptr);
    for (const char* name : {"border.bin", "border.tap"}) {
        const auto found = dropbox->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        dropbox->setCurrentItem(found[0]);
        form->OnChooseExportFile = [&](const std::string&) { return files.file(name); };
        ASSERT_TRUE(form->ExportFileAction->isEnabled());
        form->ExportFileAction->trigger();
    }
    EXPECT_EQ(readfile(files.file("border.bin")), code);
    EXPECT_EQ(readfile(files.file("border.tap")), "");

    // 4. Save the source.
    savename = files.file("border.asm");
    form->FileSaveAction->trigger();
    EXPECT_EQ(form->documentname(), savename);

    // 5. Open the tape; the offer of an empty block is taken and its screen
    // header cancelled.
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    std::vector<std::string> captions;
    dialogs.steps.push_back([&](QDialog& dialog) {
        captions.push_back(dialog.windowTitle().toStdString());
        dialog.done(QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    recorded.sink.answers = {qa_yes};
    form->OnChooseOpenFile = [&] { return files.file("border.tap"); };
    form->FileOpenAction->trigger();
    QApplication::processEvents();
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(captions, std::vector<std::string>{"Add screen header..."});
    Tfilelistform* window = form->filewindow();
    ASSERT_TRUE(window->isVisible());
    const TSpectrumFile& tape = window->spectrumfile();
    const int screen = window->currentblock();
    ASSERT_GE(screen, 0);
    EXPECT_EQ(tape.getblocktype(screen), screensblock);

    // 6. and 7. Compose the code's header, then its data from border.bin.
    dialogs.steps.push_back(addcomposedblock(tapebyteheader, [&](Tdatablockcomposerform& composer) {
        typevalue(composer, "code name", "border");
        typevalue(composer, "start address", "32768");
        typevalue(composer, "code length", "8");
    }));
    dialogs.steps.push_back([&](QDialog& dialog) {
        // As the page says: the composer opens on its BASIC tab, and
        // standard data is on the TAP tab.
        Tdatablockcomposerform& composer = composerof(dialog);
        QTabBar* tabs = composer.PageControl1;
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "BASIC");
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->tabText(tab) == "TAP")
                tabs->setCurrentIndex(tab);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "TAP");
        const int item = composer.blocktype_ComboBox->findText("standard data");
        EXPECT_GE(item, 0);
        composer.blocktype_ComboBox->setCurrentIndex(item);
        EXPECT_EQ(composer.currentblocktype(), standardblock);
        if (!composer.ShowByteEditorAction->isChecked())
            composer.ShowByteEditorAction->trigger();
        composer.ByteEditor->OnChooseOpenFile = [&] { return files.file("border.bin"); };
        composer.OpenFileAction->trigger();
        composer.AddAction->trigger();
        return dialog.result();
    });
    window->ComposeAction->trigger();
    window->ComposeAction->trigger();
    EXPECT_EQ(dialogs.shown, 3);
    const int header = tape.getblockcount() - 2, data = tape.getblockcount() - 1;
    ASSERT_EQ(tape.getblocktype(header), tapebyteheader);
    ASSERT_EQ(tape.getblocktype(data), standardblock);
    EXPECT_EQ(tape.getblockdatastring(data), code);

    // 8. A double click makes the data block the one the grid edits; then
    // the screen goes with the Delete key.
    QTreeView* list = window->listview();
    emit list->doubleClicked(list->model()->index(data, 0));
    EXPECT_EQ(window->currentblock(), data);
    window->spectrumfile().selectlistrange(screen, screen);
    window->updateactions();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(window->spectrumfile().getblockcount(), data);

    // 9. Save the tape: a byte header and the code, as LOAD "" CODE finds them.
    form->FileSaveAction->trigger();
    EXPECT_EQ(readfile(files.file("border.tap")), tapcode("border", 32768, code));
    EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
}
