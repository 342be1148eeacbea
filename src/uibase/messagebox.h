// The message sink of the running program: messages and questions of the core
// and the windows appear as message boxes over the active window. F1 in a box
// opens the help of the window that asked, as F1 in that window would.
#pragma once

#include "common/messages.h"

#include <functional>

class QMessageBox;

class TMessageBoxSink final : public TMessageSink {
public:
    TMessageBoxSink();
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override;
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override;
    // Runs a box modally and answers its button (exec(); tests answer as a
    // user would).
    std::function<int(QMessageBox& box)> OnShowModal;
};
