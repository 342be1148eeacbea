// The program's spin box (see numberspinbox.h).
#include "controls/numberspinbox.h"

#include "common/cp1252.h"
#include "common/messages.h"
#include "controls/valueentry.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <string>

namespace {

// The field's text as the program's text, characters Windows-1252 lacks kept
// for the message that quotes them.
std::string typedtext(const QString& text) { return filenametext(text.toStdString()); }

} // namespace

TNumberSpinBox::TNumberSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // The value follows an entry taken, not each key of it.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

std::string TNumberSpinBox::texterror(const QString& text) const
{
    const std::string name = fieldname_.empty() ? std::string("The field") : fieldname_;
    return numbertexterror("The value", typedtext(text), minimum(), maximum(), false,
                           takestext(name, minimum(), maximum()));
}

bool TNumberSpinBox::commit()
{
    const QString text = lineEdit()->text();
    const std::string message = texterror(text);
    if (message.empty()) {
        interpretText();
        return true;
    }
    // The field shows the value it kept before the message is said, so that
    // leaving the field for the message box finds nothing left to refuse.
    lineEdit()->setText(textFromValue(value()));
    selectAll();
    showmessage(message, mk_error);
    return false;
}

void TNumberSpinBox::stepBy(int steps)
{
    // A step from a text that is no value of the field says so first.
    if (!texterror(lineEdit()->text()).empty() && !commit())
        return;
    QSpinBox::stepBy(steps);
}

QValidator::State TNumberSpinBox::validate(QString& text, int& pos) const
{
    (void)pos;
    // Anything may be typed; what is not taken is said when the entry ends.
    return texterror(text).empty() ? QValidator::Acceptable : QValidator::Intermediate;
}

int TNumberSpinBox::valueFromText(const QString& text) const
{
    int64_t number;
    if (!readnumbercell(typedtext(text), number) || number < minimum() || number > maximum())
        return value();
    return int(number);
}

QString TNumberSpinBox::textFromValue(int value) const { return QString::number(value); }

void TNumberSpinBox::fixup(QString& text) const
{
    // Nothing is made to fit: a text that is no value stays as typed, to be
    // refused by its entry's end.
    (void)text;
}

void TNumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !commit()) {
        // Refused: the entry stays in the field, the dialog stays open.
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    commit();
    QSpinBox::focusOutEvent(event);
}
