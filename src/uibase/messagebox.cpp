// Message boxes for the message sink (see messagebox.h).
#include "uibase/messagebox.h"

#include "uibase/textbridge.h"

#include <QApplication>
#include <QMessageBox>

namespace {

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

void TMessageBoxSink::showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    QMessageBox::Icon icon = kind == mk_error     ? QMessageBox::Critical
                             : kind == mk_warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
    QMessageBox box(icon, captionof(caption), toqstring(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

Tquestionanswer TMessageBoxSink::askquestion(const std::string& text, Tquestionbuttons buttons,
                                             Tquestionanswer defaultanswer, const std::string& caption)
{
    QMessageBox::StandardButtons set = buttons == qb_yesno         ? QMessageBox::Yes | QMessageBox::No
                                       : buttons == qb_yesnocancel ? QMessageBox::Yes | QMessageBox::No |
                                                                         QMessageBox::Cancel
                                                                   : QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, captionof(caption), toqstring(text), set, QApplication::activeWindow());
    box.setDefaultButton(buttonof(defaultanswer));
    switch (box.exec()) {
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
