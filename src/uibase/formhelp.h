// The help key of the dialogs: F1 opens the help page of the control that has
// the focus, or of the nearest window around it that has a help context.
#pragma once

class QKeyEvent;
class QWidget;

// The help context of the focused control within form (0 when none).
int focusedhelpcontext(QWidget* form);
// For a dialog's key handler: F1 shows the help and takes the key.
bool handlehelpkey(QWidget* form, QKeyEvent* event);
