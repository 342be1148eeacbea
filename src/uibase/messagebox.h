// The message sink of the running program: messages and questions of the core
// and the windows appear as message boxes over the active window.
#pragma once

#include "common/messages.h"

class TMessageBoxSink final : public TMessageSink {
public:
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override;
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override;
};
