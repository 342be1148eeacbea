// How core code talks to the user without knowing about windows. A module that
// must show a message box or ask a question calls showmessage / askquestion;
// the program installs a sink that shows a QMessageBox, tests install one that
// records what was said and answers from a script. Without an installed sink,
// messages go to standard error and questions take their default answer.
#pragma once

#include <string>

enum Tmessagekind { mk_information, mk_warning, mk_error, mk_confirmation };

// The buttons a question offers and the answer it got.
enum Tquestionbuttons { qb_yesno, qb_yesnocancel, qb_okcancel, qb_yescancel };
enum Tquestionanswer { qa_yes, qa_no, qa_cancel, qa_ok };

class TMessageSink {
public:
    virtual ~TMessageSink() = default;
    // caption may be empty (the program's caption is used); text is Windows-1252.
    virtual void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) = 0;
    virtual Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons,
                                        Tquestionanswer defaultanswer, const std::string& caption) = 0;
};

// A sink that says nothing and takes the default answer of every question
// (trial builds, fuzzing).
class TQuietMessageSink final : public TMessageSink {
public:
    void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        return defaultanswer;
    }
};

// The sink in force; never null.
TMessageSink& messagesink();
// Installs a sink (null: the standard-error default) and answers the one before.
TMessageSink* installmessagesink(TMessageSink* sink);

// Installs a sink for the life of the object, then puts the old one back.
class TScopedMessageSink {
public:
    explicit TScopedMessageSink(TMessageSink* sink) : previous_(installmessagesink(sink)) {}
    ~TScopedMessageSink() { installmessagesink(previous_); }
    TScopedMessageSink(const TScopedMessageSink&) = delete;
    TScopedMessageSink& operator=(const TScopedMessageSink&) = delete;

private:
    TMessageSink* previous_;
};

void showmessage(const std::string& text, Tmessagekind kind = mk_information, const std::string& caption = {});
Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons = qb_yesno,
                            Tquestionanswer defaultanswer = qa_yes, const std::string& caption = {});
