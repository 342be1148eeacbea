// Modal dialogs of the program run through one door: the running program
// shows them with exec(), tests install a handler that fills in the dialog's
// fields (found by objectName) and answers as a user would, so that no test
// waits on a timer for a dialog to appear. The input box of the windows (a
// caption, a prompt and one line of text, opened where the value is typed)
// is answered through the same door.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QPoint;
class QDialogButtonBox;
class QWidget;

// Answers QDialog::Accepted or QDialog::Rejected (or another done() code).
using Tmodalhandler = std::function<int(QDialog& dialog)>;

// Runs the dialog modally, through the installed handler when there is one.
int runmodal(QDialog& dialog);
// Installs a handler (empty: exec() again) and answers the one before.
Tmodalhandler installmodalhandler(Tmodalhandler handler);

// Installs a handler for the life of the object, then puts the old one back.
class TScopedModalHandler {
public:
    explicit TScopedModalHandler(Tmodalhandler handler) : previous_(installmodalhandler(std::move(handler))) {}
    ~TScopedModalHandler() { installmodalhandler(std::move(previous_)); }
    TScopedModalHandler(const TScopedModalHandler&) = delete;
    TScopedModalHandler& operator=(const TScopedModalHandler&) = delete;

private:
    Tmodalhandler previous_;
};

// OK and Cancel buttons that accept and reject the dialog, for its layout.
QDialogButtonBox* okcancelbuttons(QDialog& dialog);

// The input box: a caption, a prompt and a one-line field ("InputEdit")
// holding value, selected (typing replaces it) or with the caret behind it
// (typing goes on from it); true after OK, with value the text typed. It
// opens as a popup at a place of the parent (global coordinates), for a
// value the user is typing already: a popup takes every key of the program,
// so the keys typed on go into its field in order, also those the window
// system still sends to the parent's window before the box has the focus
// (a modal box would lose them to the window it blocks). A click outside it
// cancels it. Run through the installed handler like runmodal, else in an
// event loop of its own until it is answered.
bool inputquerypopup(QWidget* parent, const QPoint& place, const QString& caption, const QString& prompt,
                     QString& value, bool selected = true);
