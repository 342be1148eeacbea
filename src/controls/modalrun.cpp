// Modal dialogs and the input box (see modalrun.h).
#include "controls/modalrun.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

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

namespace {

// The box's widgets in the dialog; its field.
QLineEdit* buildinputbox(QDialog& dialog, const QString& prompt, const QString& value, bool selected)
{
    dialog.setObjectName("InputQueryForm");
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
    return edit;
}

} // namespace

bool inputquerypopup(QWidget* parent, const QPoint& place, const QString& caption, const QString& prompt,
                     QString& value, bool selected)
{
    QDialog dialog(parent, Qt::Popup);
    dialog.setWindowTitle(caption);
    // A popup has no title bar: the caption heads the box.
    auto* heading = new QLabel(caption, &dialog);
    heading->setObjectName("InputCaption");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    QLineEdit* edit = buildinputbox(dialog, prompt, value, selected);
    static_cast<QVBoxLayout*>(dialog.layout())->insertWidget(0, heading);
    edit->setFocus();
    dialog.adjustSize();
    QRect area(place, dialog.size());
    if (const QScreen* screen = QGuiApplication::screenAt(place)) {
        const QRect available = screen->availableGeometry();
        area.moveRight(std::min(area.right(), available.right()));
        area.moveBottom(std::min(area.bottom(), available.bottom()));
        area.moveLeft(std::max(area.left(), available.left()));
        area.moveTop(std::max(area.top(), available.top()));
    }
    dialog.move(area.topLeft());
    int answer;
    if (const Tmodalhandler& handler = handlerslot()) {
        answer = handler(dialog);
    } else {
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        dialog.show();
        loop.exec(QEventLoop::DialogExec);
        answer = dialog.result();
    }
    if (answer != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}
