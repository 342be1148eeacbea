// The message sink of the running program: messages and questions of the core
// and the windows appear as message boxes over the window that asked. F1 in a
// box opens the help of that window, as F1 in that window would, or of the
// window the box is about where the code that asks names one.
//
// The window that asked is named, never guessed from whichever window is
// active (none is, for a moment, after a file dialog closes): the program's
// application object names the window of every event it delivers for what is
// said while the event is handled, and code that works outside such an event
// (a block from another program, a timer of no window) names its window with
// a TMessageAsker. A box never goes over a disabled window: it could not be
// answered, and the program would wait for it for ever.
#pragma once

#include "common/messages.h"

#include <QApplication>

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

// Names a window (or an object of it) for what is said while the object
// lives, in one of two roles below. Namings nest: the innermost of a role
// that still stands and belongs to a window counts.
class TMessageNaming {
public:
    enum Trole { mr_asker, mr_subject };
    TMessageNaming(const TMessageNaming&) = delete;
    TMessageNaming& operator=(const TMessageNaming&) = delete;

protected:
    TMessageNaming(Trole role, QObject* object);
    ~TMessageNaming();

private:
    Trole role_;
};

// The window on whose behalf what is said is said.
class TMessageAsker : public TMessageNaming {
public:
    explicit TMessageAsker(QObject* asker) : TMessageNaming(mr_asker, asker) {}
};

// The window a box said now goes over: the window of the innermost asker (a
// menu or a floating toolbar speaks for the window it belongs to); null when
// no asker names one.
QWidget* messageasker();

// The window that what is said is about, where that is another than the
// window that asked: the box still goes over the asker, and F1 in it opens
// the page of the subject (the file window's question about a file the main
// window opens is explained on the file window's page).
class TMessageSubject : public TMessageNaming {
public:
    explicit TMessageSubject(QObject* subject) : TMessageNaming(mr_subject, subject) {}
};

// The window of the innermost subject; null when none.
QWidget* messagesubject();

// The program's application object: every event it delivers names the
// window of its receiver as the asker while it is handled. While a modal
// window (a box, a dialog) blocks a window that stays on top (the file
// window, the progress window), that window steps down to the normal layer,
// so it cannot cover the modal window's buttons; it is on top again when the
// last modal window that blocked it closes.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

class TMessageBoxSink final : public TMessageSink {
public:
    TMessageBoxSink();
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override;
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override;
    // Runs a box modally and answers its button (exec(); tests answer as a
    // user would).
    std::function<int(QMessageBox& box)> OnShowModal;
    // A box asked for over a disabled window: a fault of the program. The box
    // then stands alone (it can still be answered, and F1 still opens the
    // asker's page) and this says so (a warning on standard error; tests
    // fail).
    std::function<void(const std::string& text)> OnFault;
};
