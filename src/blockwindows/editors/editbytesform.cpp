// The byte-string dialog (see editbytesform.h).
#include "blockwindows/editors/editbytesform.h"

#include "common/messages.h"
#include "controls/modalrun.h"
#include "uibase/apphelpers.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int editbyteshelpcontext = 350;
const char* const invalidbytes = "Invalid byte value! The bytes are unchanged.";

} // namespace

Teditbytesform::Teditbytesform(QWidget* parent) : QDialog(parent)
{
    setObjectName("editbytesform");
    sethelpcontext(this, editbyteshelpcontext);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("EditBytesToolBar");
    auto* group = new QActionGroup(this);
    auto make = [&](const char* name, const char* caption, const char* hint, int mode) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setCheckable(true);
        group->addAction(action);
        toolbar->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] { setdisplaymode(mode); });
        return action;
    };
    decaction = make("decaction", "dec", "display bytes decimal", 0);
    hexaction = make("hexaction", "hex", "display bytes hexadecimal", 1);
    charaction = make("charaction", "char", "display bytes as characters", 2);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("BytesMemo");
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QDialogButtonBox* buttons = okcancelbuttons(*this);
    layout->addWidget(toolbar);
    layout->addWidget(memo_, 1);
    layout->addWidget(buttons);
    resize(400, 200);
    checkaction();
}

std::string Teditbytesform::bytestotext(int mode, const std::string& bytes)
{
    return bytestoviewtext(bytes, mode);
}

bool Teditbytesform::texttobytes(int mode, const std::string& text, std::string& bytes)
{
    return viewtexttobytes(text, mode, bytes);
}

bool Teditbytesform::fieldbytes(std::string& bytes) const
{
    std::string text = fromqstring(memo_->toPlainText());
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return texttobytes(mode_, text, bytes);
}

void Teditbytesform::checkaction()
{
    (mode_ == 1 ? hexaction : mode_ == 2 ? charaction : decaction)->setChecked(true);
}

void Teditbytesform::setdisplaymode(int mode)
{
    if (mode < 0 || mode > 2 || mode == mode_) {
        checkaction();
        return;
    }
    std::string bytes;
    if (!fieldbytes(bytes)) {
        showmessage(invalidbytes, mk_error);
        checkaction();
        return;
    }
    mode_ = mode;
    checkaction();
    memo_->setPlainText(toqstring(bytestotext(mode_, bytes)));
}

void Teditbytesform::done(int result)
{
    // OK with a field that does not read keeps the dialog open.
    std::string bytes;
    if (result == QDialog::Accepted && !fieldbytes(bytes)) {
        showmessage(invalidbytes, mk_error);
        return;
    }
    QDialog::done(result);
}

bool Teditbytesform::execute(const std::string& caption, int mode, std::string& bytes, bool onlywhenchanged,
                             bool emptyallowed)
{
    const std::string before = bytes;
    setWindowTitle(toqstring(caption));
    mode_ = mode >= 0 && mode <= 2 ? mode : 0;
    checkaction();
    memo_->setPlainText(toqstring(bytestotext(mode_, bytes)));
    memo_->setFocus();
    setResult(QDialog::Rejected);
    if (runmodal(*this) != QDialog::Accepted)
        return false;
    std::string edited;
    if (!fieldbytes(edited)) {
        showmessage(invalidbytes, mk_error);
        return false;
    }
    bytes = edited;
    bool result = !onlywhenchanged || bytes != before;
    if (!emptyallowed && bytes.empty())
        result = false;
    return result;
}
