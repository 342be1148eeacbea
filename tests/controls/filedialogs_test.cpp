// The open dialog hands on the name a user chose, whether or not a file is
// there: a missing file, a dangling link and a link loop reach the program,
// whose check says what is wrong in its one form, where Qt's dialog answered
// them with a "File not found" box of its own that named no reason. A
// folder's name opens the folder in the dialog.
#include "controls/filedialogs.h"
#include "controls/modalrun.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The dialog given the name as a user types it and answered with Open. A
// box the dialog shows of its own is noted and closed.
struct Tchoice {
    QString chosen;
    bool boxshown = false;
    bool accepted = false;
};

Tchoice choose(const QString& name)
{
    Tchoice choice;
    QObject guard;
    TScopedModalHandler handler([&](QDialog& dialog) -> int {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_NE(files, nullptr);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(name);
        // Qt's own box runs modally inside accept(): it is closed as it shows.
        QTimer::singleShot(0, &guard, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                choice.boxshown = true;
                box->done(QMessageBox::Ok);
            }
        });
        static_cast<QDialog*>(files)->accept();  // Open, as the button answers
        QApplication::processEvents();
        choice.accepted = files->result() == QDialog::Accepted;
        return files->result();
    });
    choice.chosen = chooseopenfile(nullptr, "Open file", QString(), "All files (*)");
    return choice;
}

} // namespace

TEST(FileDialogs, TheOpenDialogHandsOnEveryNameChosen)
{
    TTempFolder folder;
    const std::string present = folder.write("present.tap", "abc");
    const std::string missing = folder.file("missing.tap");
    const std::string dangling = folder.file("dangling.tap");
    ASSERT_EQ(::symlink("gone.tap", dangling.c_str()), 0);
    const std::string loop = folder.file("loop.tap");
    ASSERT_EQ(::symlink("loop.tap", loop.c_str()), 0);
    for (const std::string& name : {present, missing, dangling, loop}) {
        SCOPED_TRACE(name);
        const Tchoice choice = choose(QString::fromStdString(name));
        EXPECT_FALSE(choice.boxshown) << "the dialog answered with a box of its own";
        EXPECT_TRUE(choice.accepted);
        EXPECT_EQ(choice.chosen.toStdString(), name);
    }
    // A folder's name opens the folder: nothing is chosen yet.
    const Tchoice into = choose(QString::fromStdString(folder.path()));
    EXPECT_FALSE(into.boxshown);
    EXPECT_FALSE(into.accepted);
    EXPECT_TRUE(into.chosen.isEmpty());
}
