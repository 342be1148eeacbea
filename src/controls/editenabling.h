// Switching an edit field on and off in the dialogs: a disabled field is also
// painted in the colour of button faces, so it reads as "not in use" even in
// styles that draw disabled fields like enabled ones. A companion control (the
// label or check box that belongs to the field) follows the field.
#pragma once

class QWidget;

void disableedit(QWidget* companion, QWidget* edit);
void enableedit(QWidget* companion, QWidget* edit);
