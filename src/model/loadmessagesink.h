// The one message of a read that failed, and the sink a read runs under.
// Every read that fails, in the main window, the file window and the
// composer, is said once in one form: "File "name" could not be read: why",
// the reason in the reader's own words where it has them (what it said while
// it read, held back by TLoadMessageSink), else in the words the caller
// gives (formats/failedread/loadfailure.h finds them for a Spectrum file).
// Nothing here knows a format, so every format module and every window may
// use it.
#pragma once

#include "common/messages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

enum Tloadfailuremessage : uint8_t {
    lfm_notread = 0,        // a load that failed: the file's name and why
    lfm_damaged = 1,        // why, where the reader has no words of its own: the kind of file
    lfm_cartridgesize = 2,  // why, for a cartridge image of no cartridge's size
    lfm_notakind = 3,       // why, for a file of a kind no reader reads
    lfm_cannotopen = 4,     // why, for a file that cannot be opened at all
    lfm_missing = 5,        // why, for a file that does not exist
    lfm_folder = 6,         // why, for a folder given as a file
    lfm_notplain = 7,       // why, for a device, a pipe or a socket
    lfm_denied = 8,         // why, for a file the user may not read
    lfm_toolarge = 9,       // why, for a file larger than a load reads
    lfm_archive = 10,       // why, for an archive where no archive is read
    lfm_linkloop = 11,      // why, for symbolic links that lead round in a loop
    lfm_danglinglink = 12,  // why, for a symbolic link to a file that does not exist
    lfm_count
};
const char* loadfailuremessage(Tloadfailuremessage code);
// The message with its "%s" places filled in order.
std::string loadfailuremessage(Tloadfailuremessage code, std::initializer_list<std::string> values);

// Why the file cannot be opened for reading, as the system tells it
// (lfm_cannotopen when it tells nothing more, or when the file opens now).
std::string unreadablereason(const std::string& filename);
// Why a read of a whole file (readwholefile under a display) failed: empty
// when it did not (a read the user stopped needs no reason either).
enum Tfilereadresult : uint8_t;
std::string filereadreason(Tfilereadresult result, const std::string& filename);

// The one message of a read that failed: the file's name as the user knows
// it (the system's bytes shown as text) and why.
std::string loadfailuretext(const std::string& filename, const std::string& why);

// The sink a read runs under: what readers say is held back. A read that
// went well says it afterwards, in order (passon); a read that failed says it
// as the reason of its one message (sayfailure), or gives it to a caller
// that returns the message (failure). A question cannot wait: what was held
// is said first, then the question is asked (beforequestion lets the caller
// make way for the box first).
class TLoadMessageSink final : public TMessageSink {
public:
    explicit TLoadMessageSink(TMessageSink& next, std::function<void()> beforequestion = {})
        : next_(next), beforequestion_(std::move(beforequestion))
    {
    }
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override;
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override;
    // Says what was held, in order.
    void passon();
    // The message of the failed read of the file: the reason the reader gave
    // (what was held, in order), else the one why answers (asked only then).
    std::string failure(const std::string& filename, const std::function<std::string()>& why) const;
    // Says that message as an error and forgets what was held.
    void sayfailure(const std::string& filename, const std::function<std::string()>& why);
    // The message of a read that went well but whose content the caller
    // refuses (a snapshot without its memory): the caller's reason, then
    // what the reader said while it read (the files of a damaged cartridge
    // it left out), in the one message of a failed read.
    std::string refusal(const std::string& filename, const std::string& reason) const;
    // Forgets what was held, unsaid.
    void forget() { held_.clear(); }

private:
    struct Theld {
        std::string text;
        Tmessagekind kind;
        std::string caption;
    };
    // What was held, in order, as one text.
    std::string heldtext() const;
    TMessageSink& next_;
    std::function<void()> beforequestion_;
    std::vector<Theld> held_;
};
