// The archive member chooser on the offscreen platform, with archives made in
// the test: an archive that cannot be listed is named with the reason the
// archive layer gave, an empty one says that no file was found; an archive of protected
// and plain members lists the plain ones, names the protected ones under the
// list, and opens a plain one.
#include "shell/openzipfileform.h"

#include "common/utility.h"
#include "controls/modalrun.h"
#include "platform/archives.h"
#include "support/archivebuilder.h"
#include "support/testsupport.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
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
        EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr), "");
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
    EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr), "plain.tap");
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(notesshown);
    EXPECT_EQ(notes.toStdString(), "Protected by a password, not listed: \"secret.tap\".");
    EXPECT_TRUE(recorded.sink.messages.empty());

    // An archive with nothing to say shows no notes.
    const std::string plain = files.write("plain.zip", makearchive(ak_zip, {{"plain.tap", tapbytes}}));
    EXPECT_EQ(TOpenZipFileForm::execute(plain, "", nullptr), "plain.tap");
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
        EXPECT_EQ(TOpenZipFileForm::execute(path, "", nullptr), c.member);
        EXPECT_EQ(listed, c.shown);
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
}
