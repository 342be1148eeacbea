#include "controls/editenabling.h"

#include <QPalette>
#include <QStyle>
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
    // Back to the style's own background colour for text fields.
    paintbase(edit, edit->style()->standardPalette().color(QPalette::Active, QPalette::Base));
}
