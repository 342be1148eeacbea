// Steps the window tests take as a user would: typing into a table grid's
// cell through its editor, picking a block type in a composer window and
// typing a value into its rows, answering the dialogs that come up in turn,
// and a file window's host whose editor holds bytes.
#pragma once

#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// The texts every field that takes a number is given (a group separator, an
// exponent of digits, a sign, two notations of hexadecimal, a blank, a line
// break): each is kept exactly or refused with a message that quotes it.
inline const std::vector<std::string>& reportedtexts()
{
    static const std::vector<std::string> texts = {"256", "1,000", "12345678901", "-5",
                                                   "0x10", "$FF", "1 2", "12\n34"};
    return texts;
}

// A text as a refusal quotes it: in double quotes, a line break as a pilcrow.
inline std::string quotedtext(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', '\xB6');
    return "\"" + text + "\"";
}

// Enters the text into a field as a user does: typed, or pasted when it holds
// a line break (no key types one into a line), replacing what the field held.
inline void typeorpaste(QLineEdit* field, const std::string& text)
{
    field->selectAll();
    if (text.empty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    if (text.find('\n') == std::string::npos) {
        QTest::keyClicks(field, QString::fromStdString(text));
        return;
    }
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// The same into a cell through its editor, then Enter.
inline void entercell(TDatabaseGrid* grid, int column, int row, const std::string& text)
{
    grid->setcurrentcell(column, row);
    grid->seteditormode(true);
    QLineEdit* editor = grid->celleditor();
    ASSERT_NE(editor, nullptr);
    typeorpaste(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// A step a user takes once the widget has shown (a click on a stop button
// that is on the screen): run at the first look at the events after the
// widget first shows, during the life of the object.
class TWhenShown : public QObject {
public:
    TWhenShown(QWidget* widget, std::function<void()> step) : widget_(widget), step_(std::move(step))
    {
        widget->installEventFilter(this);
    }
    ~TWhenShown() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    TWhenShown(const TWhenShown&) = delete;
    TWhenShown& operator=(const TWhenShown&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Show && step_)
            QTimer::singleShot(0, this, [this] {
                if (std::function<void()> step = std::exchange(step_, nullptr))
                    step();
            });
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> step_;
};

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

// The composer's row of the label (0 when it has none).
inline int rowoflabel(Tdatablockcomposerform& form, const std::string& label)
{
    int row = 0;
    std::string value;
    form.composer().findrowbylabel(label, row, value);
    return row;
}

// Types a value into the composer's row of the label, as the cell editor stores it.
inline void typevalue(Tdatablockcomposerform& form, const std::string& label, const std::string& text)
{
    int row;
    std::string old;
    ASSERT_TRUE(form.composer().findrowbylabel(label, row, old)) << label;
    TDatabaseGridModel* model = form.valuelist->gridmodel();
    ASSERT_TRUE(model->setData(model->index(row - 1, 1), QString::fromStdString(text), Qt::EditRole));
}

inline Tdatablockcomposerform& composerof(QDialog& dialog) { return dynamic_cast<Tdatablockcomposerform&>(dialog); }

// Shows the dialog and runs the steps on it as the form it is; a dialog the
// steps left open is closed with the answer.
template <class Tform>
Tmodalhandler showandanswer(std::function<void(Tform&)> steps, int result)
{
    return [steps, result](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        steps(static_cast<Tform&>(dialog));
        if (dialog.isVisible())
            dialog.done(result);
        return dialog.result();
    };
}

// A dialog step that picks the block type in a composer window, lets fill
// type its values and adds the block.
inline std::function<int(QDialog&)> addcomposedblock(int type, std::function<void(Tdatablockcomposerform&)> fill)
{
    return [type, fill](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(selectcomposertype(composer, type));
        fill(composer);
        composer.AddAction->trigger();
        return dialog.result();
    };
}

// Answers the dialogs that come up, one step each, in order; a dialog with
// no step left is cancelled.
class Tdialogsteps {
public:
    std::deque<std::function<int(QDialog&)>> steps;
    int shown = 0;
    Tmodalhandler handler()
    {
        return [this](QDialog& dialog) {
            ++shown;
            if (steps.empty()) {
                dialog.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            }
            auto step = steps.front();
            steps.pop_front();
            return step(dialog);
        };
    }
};

// A file window's host whose editor takes the block types given: what it
// loads it keeps, what it gives back is what the test put there.
struct Tbyteshost {
    std::string editor;
    Tblockarray editable;
    int modifiednotes = 0;

    void wire(Tfilelistform& form)
    {
        form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
        form.OnCanEditBlock = [this](int type, const std::string*, Teditorblockinfo&, int32_t) {
            return isblocktypein(uint16_t(type), editable);
        };
        form.OnGetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo&) {
            stream.write(editor);
            return true;
        };
        form.OnSetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo&) {
            editor = std::string(stream.remaining());
            return true;
        };
        form.OnFileModified = [this](bool) { ++modifiednotes; };
    }
};

// A file's records but its own information records, each as its record text
// and its data; the record fields named are emptied first (what a format keeps
// of its own, as a TZX block's pause, or what a reread renumbers).
inline std::vector<std::string> datarecords(const TSpectrumFile& f, const std::vector<int>& cleared)
{
    std::vector<std::string> all;
    for (int i = 0; i < f.getblockcount(); ++i) {
        const int type = f.getblocktype(i);
        if (type == commonfiletypeinfo || type == commonfileinfo || type == commonversioninfo)
            continue;
        std::string record = f.getblockrecord(i);
        for (int field : cleared)
            setfield(record, field, blockrecordseparator, "");
        all.push_back(record + "|" + f.getblockdatastring(i));
    }
    return all;
}
