// The help key of the dialogs (see formhelp.h).
#include "uibase/formhelp.h"

#include "uibase/apphelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

int focusedhelpcontext(QWidget* form)
{
    QWidget* widget = QApplication::focusWidget();
    // With no focus, or with focus in another window, the search starts at form itself.
    if (!widget || (widget != form && !form->isAncestorOf(widget)))
        widget = form;
    // The walk goes up through the parents but stops at form, so a context on a window around the
    // dialog is never used; 0 means none was found.
    for (; widget; widget = widget->parentWidget()) {
        if (const int context = helpcontextof(widget))
            return context;
        if (widget == form)
            break;
    }
    return 0;
}

bool handlehelpkey(QWidget* form, QKeyEvent* event)
{
    if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier)
        return false;
    openhelp(focusedhelpcontext(form));
    event->accept();
    return true;
}
