// Modal dialogs and the input box (see modalrun.h).
#include "controls/modalrun.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

Tmodalhandler& handlerslot()
{
    static Tmodalhandler handler;
    return handler;
}

} // namespace

int runmodal(QDialog& dialog)
{
    if (const Tmodalhandler& handler = handlerslot())
        return handler(dialog);
    return dialog.exec();
}

Tmodalhandler installmodalhandler(Tmodalhandler handler)
{
    Tmodalhandler previous = std::move(handlerslot());
    handlerslot() = std::move(handler);
    return previous;
}

QDialogButtonBox* okcancelbuttons(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName("OkCancelButtons");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

bool inputquery(QWidget* parent, const QString& caption, const QString& prompt, QString& value, bool selected)
{
    QDialog dialog(parent);
    dialog.setObjectName("InputQueryForm");
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName("InputPrompt");
    auto* edit = new QLineEdit(value, &dialog);
    edit->setObjectName("InputEdit");
    if (selected)
        edit->selectAll();
    else
        edit->end(false);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(okcancelbuttons(dialog));
    if (runmodal(dialog) != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}
