// Modal dialogs and the input box (see modalrun.h).
#include "controls/modalrun.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Cancels a popup when the widget it was opened for is hidden or its window
// closed, by any means (the window manager's close button, the window's own
// Cancel, a hide): a popup is a window of its own and would stay on the
// screen over whatever lies below, answering into a window that is gone.
class Tpopupowner final : public QObject {
public:
    Tpopupowner(QDialog& popup, QWidget* owner) : popup_(&popup)
    {
        for (QWidget* w = owner; w; w = w->isWindow() ? nullptr : w->parentWidget())
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window closed is hidden (a close the window refuses leaves it,
        // and the popup, open); hiding a window hides its children.
        if (event->type() == QEvent::Hide && popup_ && popup_->isVisible())
            popup_->reject();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> popup_;
};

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
    Tpopupowner owner(dialog, parent);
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
