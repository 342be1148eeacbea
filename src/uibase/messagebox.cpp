// Message boxes for the message sink (see messagebox.h).
#include "uibase/messagebox.h"

#include "uibase/apphelpers.h"
#include "uibase/helpwindow.h"
#include "uibase/textbridge.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QToolBar>
#include <QWindow>

#include <vector>

namespace {

// The windows named in each role, innermost last. Only the user-interface
// thread says anything.
std::vector<QPointer<QObject>>& named(int role)
{
    static std::vector<QPointer<QObject>> stacks[2];
    return stacks[role];
}

// The window an object belongs to: a widget's window, a window system
// window's widget, or the widget an object (an action, a timer) hangs from.
QWidget* windowof(QObject* object)
{
    QWidget* widget = nullptr;
    for (QObject* o = object; o && !widget; o = o->parent())
        widget = qobject_cast<QWidget*>(o);
    if (!widget)
        if (auto* window = qobject_cast<QWindow*>(object))
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == window)
                    widget = w;
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    while ((window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
            qobject_cast<QToolBar*>(window)) &&
           window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// A box over the window that asked: F1 opens the page of that window (a box
// is about the window's work, not about the part of it last focused), or of
// the window the box is about where one is named; a window with no page of
// its own (the composer) gets the F1 itself and opens the page it would for
// its own F1. The box's parent is the asker unless the asker cannot take
// input: then the box stands alone.
class THelpMessageBox final : public QMessageBox {
public:
    THelpMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                    QWidget* helpfor, QWidget* parent)
        : QMessageBox(icon, caption, text, buttons, parent), helpfor_(helpfor)
    {
    }
    ~THelpMessageBox() override { releasehelpwindow(this); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!helpfor_)
            return;
        if (const int context = helpcontextof(helpfor_)) {
            openhelp(context);
            return;
        }
        QKeyEvent help(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(helpfor_, &help);
    }

private:
    QPointer<QWidget> helpfor_;
};

QString captionof(const std::string& caption)
{
    return caption.empty() ? QString("Tamsel") : messagetoqstring(caption);
}

QMessageBox::StandardButton buttonof(Tquestionanswer answer)
{
    switch (answer) {
    case qa_yes:
        return QMessageBox::Yes;
    case qa_no:
        return QMessageBox::No;
    case qa_ok:
        return QMessageBox::Ok;
    default:
        return QMessageBox::Cancel;
    }
}

// A window that stays on top, blocked by a modal window, steps down to the
// normal layer, and back up when unblocked. Only the window system window's
// flag changes, which a shown window takes as it stands (the window
// manager's "above" state); changing the widget's flags would hide it. A
// widget created while blocked takes its window's flags as its own, so it
// gets the flag back too. The mark is the window system window's: a widget
// that gets a new one meanwhile has new flags.
void stepasideformodal(QObject* receiver, const QEvent* event)
{
    const bool blocked = event->type() == QEvent::WindowBlocked;
    if (!blocked && event->type() != QEvent::WindowUnblocked)
        return;
    auto* widget = qobject_cast<QWidget*>(receiver);
    QWindow* window = widget && widget->isWindow() ? widget->windowHandle() : nullptr;
    if (!window)
        return;
    static const char* const steppeddown = "tamselsteppeddown";
    if (blocked && widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        window->setProperty(steppeddown, true);
        window->setFlag(Qt::WindowStaysOnTopHint, false);
    } else if (!blocked && window->property(steppeddown).toBool()) {
        window->setProperty(steppeddown, QVariant());
        widget->overrideWindowFlags(widget->windowFlags() | Qt::WindowStaysOnTopHint);
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    }
}

} // namespace

TMessageNaming::TMessageNaming(Trole role, QObject* object) : role_(role)
{
    named(role_).emplace_back(object);
}

TMessageNaming::~TMessageNaming()
{
    named(role_).pop_back();
}

namespace {

// The window of the innermost object of the stack that still stands.
QWidget* innermostwindow(const std::vector<QPointer<QObject>>& stack)
{
    for (auto at = stack.rbegin(); at != stack.rend(); ++at)
        if (QWidget* window = windowof(at->data()))
            return window;
    return nullptr;
}

} // namespace

QWidget* messageasker()
{
    return innermostwindow(named(TMessageNaming::mr_asker));
}

QWidget* messagesubject()
{
    return innermostwindow(named(TMessageNaming::mr_subject));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Only the user-interface thread says anything; the events of Qt's own
    // helper threads (a file dialog's folder watcher) name nobody.
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    stepasideformodal(receiver, event);
    const TMessageAsker asking(receiver);
    return QApplication::notify(receiver, event);
}

TMessageBoxSink::TMessageBoxSink()
{
    OnShowModal = [](QMessageBox& box) { return box.exec(); };
    OnFault = [](const std::string& text) { qWarning("%s", text.c_str()); };
}

namespace {

// The window whose page F1 in a box opens: the subject named, else the asker.
QWidget* helpsubject(QWidget* asker)
{
    QWidget* subject = messagesubject();
    return subject ? subject : asker;
}

// The parent of a box for the asker: the asker itself when it takes input.
QWidget* boxparent(QWidget* asker, const std::string& text, const std::function<void(const std::string&)>& fault)
{
    if (!asker || asker->isEnabled())
        return asker;
    if (fault)
        fault("A message box was asked for over the disabled window \"" + fromqstring(asker->windowTitle()) +
              "\": " + text);
    return nullptr;
}

} // namespace

void TMessageBoxSink::showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    QMessageBox::Icon icon = kind == mk_error     ? QMessageBox::Critical
                             : kind == mk_warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
    QWidget* asker = messageasker();
    THelpMessageBox box(icon, captionof(caption), messagetoqstring(text), QMessageBox::Ok, helpsubject(asker),
                        boxparent(asker, text, OnFault));
    OnShowModal(box);
}

Tquestionanswer TMessageBoxSink::askquestion(const std::string& text, Tquestionbuttons buttons,
                                             Tquestionanswer defaultanswer, const std::string& caption)
{
    QMessageBox::StandardButtons set = buttons == qb_yesno         ? QMessageBox::Yes | QMessageBox::No
                                       : buttons == qb_yesnocancel ? QMessageBox::Yes | QMessageBox::No |
                                                                         QMessageBox::Cancel
                                       : buttons == qb_yescancel   ? QMessageBox::Yes | QMessageBox::Cancel
                                                                   : QMessageBox::Ok | QMessageBox::Cancel;
    QWidget* asker = messageasker();
    THelpMessageBox box(QMessageBox::Question, captionof(caption), messagetoqstring(text), set, helpsubject(asker),
                        boxparent(asker, text, OnFault));
    box.setDefaultButton(buttonof(defaultanswer));
    switch (OnShowModal(box)) {
    case QMessageBox::Yes:
        return qa_yes;
    case QMessageBox::No:
        return qa_no;
    case QMessageBox::Ok:
        return qa_ok;
    case QMessageBox::Cancel:
        return qa_cancel;
    default:
        // The close box: the answer that does nothing.
        return buttons == qb_yesno ? qa_no : qa_cancel;
    }
}
