// The program's spin box: a whole number within a range, typed in decimal
// digits or stepped with the arrows. Every character typed or pasted stays in
// the field until the entry ends (Enter, the field left, a step): then the
// text is taken when it is a decimal number within the range, and otherwise
// refused with a message that quotes it and says what the field takes
// (valueentry.h), the field showing the value it kept. No character is
// dropped while typing, no group separator is read and nothing is cut to the
// range: "70000" in a field of 0 to 7 is refused, not taken as 7, and
// "1,000" is no number, not 1. The value changes only when an entry is taken,
// never half way through the typing.
#pragma once

#include <QSpinBox>

#include <string>

class TNumberSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TNumberSpinBox(QWidget* parent = nullptr);

    // The field's name as its messages give it ("start address").
    void setfieldname(const std::string& name) { fieldname_ = name; }
    const std::string& fieldname() const { return fieldname_; }
    // Why a text would be refused; empty when the field takes it.
    std::string texterror(const QString& text) const;
    // Ends the entry as Enter does: true when the text was taken, false when
    // it was refused (said, and the field shows the value it kept).
    bool commit();

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string fieldname_;
};
