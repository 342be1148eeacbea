#include "common/messages.h"

#include "common/cp1252.h"
#include "common/installedslot.h"

#include <cstdio>

namespace {
class TStderrSink final : public TMessageSink {
public:
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override
    {
        static const char* const names[] = {"information", "warning", "error", "confirmation"};
        std::fprintf(stderr, "tamsel %s: %s\n", names[kind], messagetoutf8(text).c_str());
    }
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        std::fprintf(stderr, "tamsel question: %s\n", messagetoutf8(text).c_str());
        return defaultanswer;
    }
};

TStderrSink stderrsink;
Tinstalledslot<TMessageSink> installed(stderrsink);
} // namespace

TMessageSink& messagesink()
{
    return installed.current();
}

TMessageSink* installmessagesink(TMessageSink* sink)
{
    return installed.install(sink);
}

void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    messagesink().showmessage(text, kind, caption);
}

Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                            const std::string& caption)
{
    return messagesink().askquestion(text, buttons, defaultanswer, caption);
}
