// The byte-string, file-attribute and header-changer dialogs, answered by a
// modal handler that works their fields as a user would.
#include "blockwindows/editors/editbytesform.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/headerchangerform.h"
#include "controls/modalrun.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs the dialog through the steps, then closes it with the answer.
Tmodalhandler answer(std::function<void(QDialog&)> steps, int result = QDialog::Accepted)
{
    // `steps` and `result` are captured by value because the handler is called after `answer` has
    // returned. `done` sets the result that is then returned.
    return [steps, result](QDialog& dialog) {
        steps(dialog);
        dialog.done(result);
        return dialog.result();
    };
}

QString memotext(QDialog& dialog)
{
    return dialog.findChild<QPlainTextEdit*>("BytesMemo")->toPlainText();
}

} // namespace

TEST(EditBytesForm, NotationsSwitchAndTheResultFollowsTheFlags)
{
    // Messages the forms show are collected in `recorded.sink` instead of appearing on screen.
    TRecordedMessages recorded;
    Teditbytesform form;
    std::vector<QString> shown;
    {
        // The first text shown is decimal (0 is "65 66"). The hex action gives "41 42", and the
        // char action gives the quoted text, which leaves the form in mode 2.
        TScopedModalHandler handler(answer([&](QDialog& dialog) {
            shown.push_back(dialog.windowTitle());
            shown.push_back(memotext(dialog));
            form.hexaction->trigger();
            shown.push_back(memotext(dialog));
            form.charaction->trigger();
            shown.push_back(memotext(dialog));
        }));
        std::string bytes = "AB";
        // The dialog is accepted, but the bytes are unchanged and `onlywhenchanged` is set, so
        // `execute` returns false.
        EXPECT_FALSE(form.execute("Edit bytes ...", 0, bytes, true, true));  // unchanged
        EXPECT_EQ(bytes, "AB");
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Edit bytes ...", "65 66", "41 42", "\"AB\""}));
    EXPECT_EQ(form.displaymode(), 2);

    struct Tcase {
        std::string typed;
        int mode;
        bool onlywhenchanged, emptyallowed;
        bool result;
        std::string bytes;
    };
    // Each case replaces the memo text and accepts. `result` false means `bytes` keeps "AB" or
    // another value the case names. "\"A\" [0]" in char notation yields 'A' and a zero byte, which
    // is written with an explicit length because the literal would stop at the NUL.
    const Tcase cases[] = {
        {"1 2 3", 0, true, true, true, "\x01\x02\x03"},
        {"AB", 0, true, false, false, "AB"},        // letters are no decimal bytes
        {"65 66", 0, true, true, false, "AB"},      // unchanged
        {"65 66", 0, false, true, true, "AB"},      // unchanged, but asked without the flag
        {"", 1, true, false, false, ""},            // empty, not allowed
        {"", 1, true, true, true, ""},
        {"\"A\" [0]", 2, true, true, true, std::string("A\0", 2)},
        {"0a\n0b", 1, true, true, true, "\x0a\x0b"},  // lines are joined with blanks
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.typed);
        recorded.sink.messages.clear();
        TScopedModalHandler handler(answer([&](QDialog& dialog) {
            dialog.findChild<QPlainTextEdit*>("BytesMemo")->setPlainText(QString::fromStdString(c.typed));
        }));
        // Starting from "AB" means "65 66" in decimal reproduces the old bytes exactly.
        std::string bytes = "AB";
        EXPECT_EQ(form.execute("Edit bytes ...", c.mode, bytes, c.onlywhenchanged, c.emptyallowed), c.result);
        EXPECT_EQ(bytes, c.bytes);
    }
    // A field that does not read: OK keeps the dialog open and says why,
    // quoting the item (mended: "Invalid byte value!" named none).
    recorded.sink.messages.clear();
    form.setdisplaymode(0);
    QPlainTextEdit* memo = form.findChild<QPlainTextEdit*>("BytesMemo");
    memo->setPlainText("1 300");
    // `done` is called on the form directly, outside `execute`, so the accept check runs without a
    // modal loop. 300 is over 255, so exactly one message is recorded.
    form.done(QDialog::Accepted);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "The value \"300\" is too large: a byte holds 0 to 255.");
    // Nor does it change its notation: the text would be lost.
    recorded.sink.messages.clear();
    // The decimal text still holds 300, so the switch to hex is refused: the mode stays 0, the
    // decimal action stays checked and the memo text is kept.
    form.hexaction->trigger();
    EXPECT_EQ(form.displaymode(), 0);
    EXPECT_TRUE(form.decaction->isChecked());
    EXPECT_EQ(memo->toPlainText(), "1 300");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "The value \"300\" is too large: a byte holds 0 to 255. The bytes are unchanged.");
}

TEST(EditFileAttributesForm, LettersFollowTheEnabledTickedBoxes)
{
    TEditFileAttributesForm form;
    EXPECT_EQ(form.windowTitle(), "Edit file attributes...");
    struct Tcase {
        bool r, h, a;
        std::string result;
    };
    // Each case starts from "HRX". The letters of enabled boxes that the string held come back in
    // R, H, A order, a disabled box contributes nothing, and X has no box, so it is dropped.
    const Tcase cases[] = {{true, true, true, "RH"}, {true, false, true, "R"}, {false, false, false, ""}};
    for (const Tcase& c : cases) {
        TScopedModalHandler handler(answer([](QDialog&) {}));
        std::string attributes = "HRX";
        EXPECT_TRUE(form.execute(attributes, c.r, c.h, c.a));
        EXPECT_EQ(attributes, c.result);
    }
    {
        // Ticking the archive box while it is enabled adds A after R.
        TScopedModalHandler handler(answer([&](QDialog&) { form.ArchiveCheckBox->setChecked(true); }));
        std::string attributes = "R";
        EXPECT_TRUE(form.execute(attributes, true, true, true));
        EXPECT_EQ(attributes, "RA");
    }
    // The run is rejected, so the ticked hidden box must not reach `attributes`.
    TScopedModalHandler handler(answer([&](QDialog&) { form.HiddenCheckBox->setChecked(true); }, QDialog::Rejected));
    std::string attributes = "R";
    EXPECT_FALSE(form.execute(attributes, true, true, true));
    EXPECT_EQ(attributes, "R");
}

TEST(HeaderChangerForm, TheGroupPassedIsPreselected)
{
    THeaderChangerForm form;
    EXPECT_EQ(form.windowTitle(), "Header changer...");
    ASSERT_EQ(form.GroupList->count(), 4);
    QString preselected;
    {
        TScopedModalHandler handler(answer([&](QDialog&) { preselected = form.GroupList->currentItem()->text(); }));
        int code = 3;
        // Code 3 preselects the row "TRD/SCL headers", as checked after the run.
        EXPECT_TRUE(form.execute(code));
        EXPECT_EQ(code, 3);
    }
    EXPECT_EQ(preselected, "TRD/SCL headers");
    {
        TScopedModalHandler handler(answer([&](QDialog&) { form.GroupList->setCurrentRow(1); }));
        int code = 3;
        EXPECT_TRUE(form.execute(code));
        // Row 1 returns code 2, so codes are not row indexes.
        EXPECT_EQ(code, 2);  // DSK headers
    }
    {
        TScopedModalHandler handler(answer([&](QDialog&) { form.GroupList->setCurrentRow(3); }, QDialog::Rejected));
        int code = 1;
        EXPECT_FALSE(form.execute(code));
        EXPECT_EQ(code, 1);
    }
    TScopedModalHandler handler(answer([](QDialog&) {}));
    int code = 9;  // no such group: nothing is selected
    // The answer accepts, yet `execute` returns false and leaves the code untouched, because code
    // 9 matched no row.
    EXPECT_FALSE(form.execute(code));
    EXPECT_EQ(code, 9);
}
