// The byte-string dialog: a short byte string edited as text in one of three
// notations (decimal numbers, hexadecimal pairs, characters in double quotes
// with other bytes as "[n]"), chosen with three radio actions. The host's
// editor uses it for the bytes of one grid row or dropbox file ("Edit bytes
// ..."), the composer for its search ("Find bytes ..."). The notation last
// used stays for the next call. A typing slip is refused with a message that
// quotes the item and says what the notation takes, so no byte goes missing
// unseen.
#pragma once

#include <QDialog>

#include <string>

class QAction;
class QPlainTextEdit;

class Teditbytesform : public QDialog {
    Q_OBJECT
public:
    explicit Teditbytesform(QWidget* parent = nullptr);

    // Shows the bytes in the notation (0 decimal, 1 hexadecimal, 2
    // characters) under the caption. True after OK, with the bytes replaced;
    // with onlywhenchanged only when they differ from before; unless
    // emptyallowed, false for no bytes.
    bool execute(const std::string& caption, int mode, std::string& bytes, bool onlywhenchanged, bool emptyallowed);

    int displaymode() const { return mode_; }
    // Rewrites the field in another notation; a field that does not read in
    // the old one keeps its notation (and says so).
    void setdisplaymode(int mode);

    static std::string bytestotext(int mode, const std::string& bytes);
    // False when an item is no byte in that notation; message then quotes
    // the first such item and says what the notation takes.
    static bool texttobytes(int mode, const std::string& text, std::string& bytes);
    static bool texttobytes(int mode, const std::string& text, std::string& bytes, std::string& message);

    // OK with a field that does not read keeps the dialog open.
    void done(int result) override;

    QAction *decaction, *hexaction, *charaction;

private:
    // The field's lines joined by blanks, read in the current notation;
    // false with the message that refuses them.
    bool fieldbytes(std::string& bytes, std::string& message) const;
    void checkaction();

    QPlainTextEdit* memo_;
    int mode_ = 0;
};
