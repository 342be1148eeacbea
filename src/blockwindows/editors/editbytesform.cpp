// The byte-string dialog (see editbytesform.h).
#include "blockwindows/editors/editbytesform.h"

#include "common/messages.h"
#include "controls/modalrun.h"
#include "controls/valueentry.h"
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
const char* const unchanged = " The bytes are unchanged.";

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
    std::string message;
    return texttobytes(mode, text, bytes, message);
}

bool Teditbytesform::texttobytes(int mode, const std::string& text, std::string& bytes, std::string& message)
{
    std::string bad;
    if (viewtexttobytes(text, mode, bytes, &bad)) {
        message.clear();
        return true;
    }
    // The item refused, quoted, in the words of the byte box of the memory
    // editor: a byte reads the same in both.
    uint8_t byte;
    readbytetext(bad, mode == 1 ? br_hexadecimal : br_decimal, byte, message);
    if (message.empty())
        message = quotedvalue(bad) + " is no byte.";
    return false;
}

bool Teditbytesform::fieldbytes(std::string& bytes, std::string& message) const
{
    // A character the bytes cannot hold is said, not read as "?".
    const QString field = memo_->toPlainText();
    message = cp1252texterror("The text", field.toStdString());
    if (!message.empty())
        return false;
    std::string text = fromqstring(field);
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return texttobytes(mode_, text, bytes, message);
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
    std::string bytes, message;
    if (!fieldbytes(bytes, message)) {
        showmessage(message + unchanged, mk_error);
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
    std::string bytes, message;
    if (result == QDialog::Accepted && !fieldbytes(bytes, message)) {
        showmessage(message, mk_error);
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
    std::string edited, message;
    if (!fieldbytes(edited, message)) {
        showmessage(message + unchanged, mk_error);
        return false;
    }
    bytes = edited;
    bool result = !onlywhenchanged || bytes != before;
    if (!emptyallowed && bytes.empty())
        result = false;
    return result;
}
