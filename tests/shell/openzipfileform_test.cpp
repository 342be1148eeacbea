// The archive member chooser on the offscreen platform, with archives made in
// the test: an archive that cannot be listed is named with the reason the
// archive layer gave, an empty one says that no file was found, one of
// nothing but unsafe entries names them; an archive of protected and plain
// members lists the plain ones, names the protected ones under the list, and
// opens a plain one; of two members of one name the one chosen is answered;
// a very long name leaves the columns on every screen.
#include "shell/openzipfileform.h"

#include "common/utility.h"
#include "controls/modalrun.h"
#include "platform/archives.h"
#include "support/archivebuilder.h"
#include "support/screenfit.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

const std::string tapbytes = std::string("\x05\x00\xFF" "abc", 6) + char(0xFF ^ 'a' ^ 'b' ^ 'c');

class OpenZipFileFormTest : public ::testing::Test {
protected:
    TTempFolder runtime;
    TScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    TTempFolder files;
    TRecordedMessages recorded;
};

} // namespace

TEST_F(OpenZipFileFormTest, AnArchiveThatCannotBeListedSaysWhy)
{
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
        std::string message;  // its start
    };
    const Row rows[] = {
        {"damaged", "damaged.zip", makearchive(ak_zip, {{"d.tap", tapbytes}}).substr(0, 20), "The archive "},
        {"protected", "secret.zip", makearchive(ak_zip, {{"s.tap", tapbytes}}, "pass"),
         "The archive's member \"s.tap\" is protected by a password."},
        {"empty", "empty.tar", makearchive(ak_tar, {}), "No compressed file found!"},
        {"no such file", "", "", "The archive does not exist."},
    };
    int shown = 0;
    TScopedModalHandler handler([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recorded.sink.messages.clear();
        const std::string path = row.name.empty() ? files.file("missing.zip") : files.write(row.name, row.bytes);
        EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr).name, "");
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        // An archive that holds nothing to open says so; one that cannot be
        // listed is a failed read, said as every one is, naming the archive.
        const bool empty = row.message == archivelistmessages[arl_nomember];
        const std::string start = empty ? row.message : "File \"" + path + "\" could not be read: " + row.message;
        EXPECT_EQ(recorded.sink.messages[0].text.substr(0, start.size()), start);
        EXPECT_EQ(recorded.sink.messages[0].kind, empty ? mk_information : mk_error);
        if (!empty) {
            EXPECT_NE(recorded.sink.messages[0].text, archivelistmessages[arl_nomember]);
        }
    }
    EXPECT_EQ(shown, 0);
}

TEST_F(OpenZipFileFormTest, PlainMembersAreListedAndTheProtectedOnesNamedUnderTheList)
{
    const std::string mixed = joinzips(makearchive(ak_zip, {{"secret.tap", tapbytes}}, "pass"),
                                       makearchive(ak_zip, {{"plain.tap", tapbytes}}));
    const std::string path = files.write("mixed.zip", mixed);
    int rows = -1;
    QString notes;
    bool notesshown = false;
    TScopedModalHandler handler([&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeView*>("FileListView");
        auto* label = dialog.findChild<QLabel*>("NotesLabel");
        if (!list || !label)
            return int(QDialog::Rejected);
        rows = list->model()->rowCount();
        notes = label->text();
        notesshown = !label->isHidden();
        list->setCurrentIndex(list->model()->index(0, 0));
        dialog.findChild<QPushButton*>("OKButton")->click();
        return dialog.result();
    });
    EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr).name, "plain.tap");
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(notesshown);
    EXPECT_EQ(notes.toStdString(), "Protected by a password, not listed: \"secret.tap\".");
    EXPECT_TRUE(recorded.sink.messages.empty());

    // An archive with nothing to say shows no notes.
    const std::string plain = files.write("plain.zip", makearchive(ak_zip, {{"plain.tap", tapbytes}}));
    EXPECT_EQ(TOpenZipFileForm::execute(plain, "", nullptr).name, "plain.tap");
    EXPECT_FALSE(notesshown);
}

// Members are listed by their names as the archive writes them, in any
// letters, and the one chosen is answered in those bytes. Mended: a Latin
// name showed as a replacement character and a Cyrillic one as "????".
TEST_F(OpenZipFileFormTest, MembersInAnyLettersAreListedWhole)
{
    const struct {
        std::string member;  // UTF-8, as the archive holds it
        QString shown;
    } cases[] = {
        {"caf\xC3\xA9.tap", QString::fromUtf8("caf\u00E9.tap")},
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 3.tap", QString::fromUtf8("\u0418\u0433\u0440\u0430 3.tap")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string path = files.write("names.zip", makearchive(ak_zip, {{c.member, tapbytes}}));
        QString listed;
        TScopedModalHandler handler([&](QDialog& dialog) {
            auto* list = dialog.findChild<QTreeView*>("FileListView");
            if (!list || list->model()->rowCount() != 1)
                return int(QDialog::Rejected);
            listed = list->model()->index(0, 0).data().toString();
            list->setCurrentIndex(list->model()->index(0, 0));
            dialog.findChild<QPushButton*>("OKButton")->click();
            return dialog.result();
        });
        EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr).name, c.member);
        EXPECT_EQ(listed, c.shown);
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
}

// Two members of one name: the chooser answers the one chosen, by its place,
// and its extraction gives that member's bytes. Mended: the second of two
// "same.tap" (21 and 26 bytes) opened with the first's 21 bytes.
TEST_F(OpenZipFileFormTest, TheSecondOfTwoMembersOfOneNameGivesItsOwnBytes)
{
    const std::string first(21, '1'), second(26, '2');
    const std::string path = files.write("same.zip", makearchive(ak_zip, {{"same.tap", first}, {"same.tap", second}}));
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        TScopedModalHandler handler([&](QDialog& dialog) {
            auto* list = dialog.findChild<QTreeView*>("FileListView");
            if (!list || list->model()->rowCount() != 2)
                return int(QDialog::Rejected);
            list->setCurrentIndex(list->model()->index(row, 0));
            dialog.findChild<QPushButton*>("OKButton")->click();
            return dialog.result();
        });
        const Tarchivemember chosen = TOpenZipFileForm::execute(path, "*.tap", nullptr);
        EXPECT_EQ(chosen.name, "same.tap");
        EXPECT_EQ(chosen.place, row);
        Tcompressedfile archive;
        std::string extracted;
        uint32_t crc = 0;
        int64_t size = 0;
        ASSERT_EQ(archive.extracttotemp(path, chosen, false, extracted, crc, size), are_extracted);
        EXPECT_EQ(readtestfile(extracted), row == 0 ? first : second);
    }
}

// An archive of nothing but entries left out names them and their reasons,
// as a failed read; before, it said "No compressed file found!" alone.
TEST_F(OpenZipFileFormTest, AnArchiveOfNothingButUnsafeEntriesSaysWhy)
{
    const std::string path = files.write("unsafe.zip", makearchive(ak_zip, {{"../x.tap", "x"}, {"/abs.tap", "y"}}));
    int shown = 0;
    TScopedModalHandler handler([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(TOpenZipFileForm::execute(path, "*.tap", nullptr).name, "");
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "File \"" + path + "\" could not be read: "
              "One entry not listed, as the name leads out of its folder (\"..\"): \"../x.tap\".\n"
              "One entry not listed, as the name is absolute: \"/abs.tap\".");
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
}

// A member of a 65,000-character name made the chooser as wide as the name,
// past a 1280-pixel screen, its other columns out of sight. On every screen
// the dialog now fits, every column but the name's is whole in sight without
// scrolling, and the name is cut in its middle, its extension kept; the notes
// under the list name a long name short.
TEST_F(OpenZipFileFormTest, AVeryLongMemberNameLeavesTheColumnsOnTheScreen)
{
    const std::string longname = std::string(65000, 'w') + ".tap";
    const std::string path = files.write(
        "long.zip", makearchive(ak_zip, {{"short.tap", tapbytes}, {longname, tapbytes}, {"../" + longname, "x"}}));
    for (const QSize size : {QSize(1280, 1024), QSize(1024, 768), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        QScreen* screen = testscreen(size);
        ASSERT_NE(screen, nullptr) << "the test screens are missing";
        QWidget owner;
        owner.setGeometry(QRect(screen->availableGeometry().topLeft() + QPoint(10, 10), QSize(200, 100)));
        owner.show();
        QApplication::processEvents();
        bool checked = false;
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            auto* list = dialog.findChild<QTreeView*>("FileListView");
            auto* notes = dialog.findChild<QLabel*>("NotesLabel");
            if (!list || !notes)
                return int(QDialog::Rejected);
            checked = true;
            const QRect area = screen->availableGeometry();
            EXPECT_TRUE(area.contains(dialog.frameGeometry()))
                << rectangletext(dialog.frameGeometry()) << " on " << rectangletext(area);
            QHeaderView* header = list->header();
            const int room = list->viewport()->width();
            for (int column = 1; column < header->count(); ++column)
                EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), room) << column;
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            EXPECT_LT(header->sectionSize(0), list->fontMetrics().horizontalAdvance(QString::fromStdString(longname)));
            // The name takes the room the screen leaves, not only its design width.
            EXPECT_GT(header->sectionSize(0), 200);
            EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
            EXPECT_LT(notes->text().size(), 200);
            EXPECT_LE(notes->sizeHint().width(), area.width());
            // The list and the icons: no item wider than the view.
            auto* icons = dialog.findChild<QListView*>("FileIconView");
            for (const char* action : {"ListAction", "LargesymbolsAction", "SmallsymbolsAction"}) {
                SCOPED_TRACE(action);
                dialog.findChild<QAction*>(action)->trigger();
                QApplication::processEvents();
                for (int row = 0; row < icons->model()->rowCount(); ++row)
                    EXPECT_LE(icons->visualRect(icons->model()->index(row, 0)).width(), icons->viewport()->width());
                EXPECT_EQ(icons->horizontalScrollBar()->maximum(), 0);
            }
            return int(QDialog::Rejected);
        });
        TOpenZipFileForm::execute(path, "*.tap", &owner);
        EXPECT_TRUE(checked);
    }
}
