// Message boxes for the message sink (see messagebox.h).
#include "uibase/messagebox.h"

#include "uibase/apphelpers.h"
#include "uibase/helpwindow.h"
#include "uibase/textbridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace {

// A box over the window that asked: F1 opens the page of that window (a box
// is about the window's work, not about the part of it last focused); a
// window with no page of its own (the composer) gets the F1 itself and opens
// the page it would for its own F1.
class THelpMessageBox final : public QMessageBox {
public:
    THelpMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                    QWidget* asker)
        : QMessageBox(icon, caption, text, buttons, asker), asker_(asker)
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
        if (!asker_)
            return;
        if (const int context = helpcontextof(asker_)) {
            openhelp(context);
            return;
        }
        QKeyEvent help(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(asker_, &help);
    }

private:
    QPointer<QWidget> asker_;
};

QString captionof(const std::string& caption)
{
    return caption.empty() ? QString("Tamsel") : toqstring(caption);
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

} // namespace

TMessageBoxSink::TMessageBoxSink()
{
    OnShowModal = [](QMessageBox& box) { return box.exec(); };
}

void TMessageBoxSink::showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    QMessageBox::Icon icon = kind == mk_error     ? QMessageBox::Critical
                             : kind == mk_warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
    THelpMessageBox box(icon, captionof(caption), toqstring(text), QMessageBox::Ok, QApplication::activeWindow());
    OnShowModal(box);
}

Tquestionanswer TMessageBoxSink::askquestion(const std::string& text, Tquestionbuttons buttons,
                                             Tquestionanswer defaultanswer, const std::string& caption)
{
    QMessageBox::StandardButtons set = buttons == qb_yesno         ? QMessageBox::Yes | QMessageBox::No
                                       : buttons == qb_yesnocancel ? QMessageBox::Yes | QMessageBox::No |
                                                                         QMessageBox::Cancel
                                                                   : QMessageBox::Ok | QMessageBox::Cancel;
    THelpMessageBox box(QMessageBox::Question, captionof(caption), toqstring(text), set,
                        QApplication::activeWindow());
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
