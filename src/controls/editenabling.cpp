#include "controls/editenabling.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {
void paintbase(QWidget* edit, const QColor& colour)
{
    QPalette palette = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
}
} // namespace

void disableedit(QWidget* companion, QWidget* edit)
{
    if (companion)
        companion->setEnabled(false);
    if (!edit)
        return;
    edit->setEnabled(false);
    paintbase(edit, edit->palette().color(QPalette::Active, QPalette::Button));
}

void enableedit(QWidget* companion, QWidget* edit)
{
    if (companion)
        companion->setEnabled(true);
    if (!edit)
        return;
    edit->setEnabled(true);
    // Back to the background colour of text fields in the palette in force (the
    // desktop's theme, a dark one included), not the style's built-in one.
    paintbase(edit, QApplication::palette(edit).color(QPalette::Active, QPalette::Base));
}
