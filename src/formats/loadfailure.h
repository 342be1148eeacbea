// Why a Spectrum file did not load, in words for the user. A load that fails
// is said as "File "name" could not be read: why" wherever a file is read
// (the file window, the composer's snapshot row), unless the reader has said
// why itself. The meta file and the Warajevo tape readers answer a code with
// a text of their own: they read the file again into a document of no use to
// learn it. A cartridge image of no cartridge's size reaches no reader, nor
// does a file of a kind no reader reads. The other readers answer only that
// they failed: the file is damaged, or not of the kind its name says.
#pragma once

#include "common/messages.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TMemoryStream;

enum Tloadfailuremessage : uint8_t {
    lfm_notread = 0,        // a load that failed: the file's name and why
    lfm_damaged = 1,        // why, where the reader has no words of its own: the kind of file
    lfm_cartridgesize = 2,  // why, for a cartridge image of no cartridge's size
    lfm_notakind = 3,       // why, for a file of a kind no reader reads
    lfm_count
};
const char* loadfailuremessage(Tloadfailuremessage code);

// Why the file did not load: the stream holds its bytes from start, size of
// them as the load dispatch took them (0: the stream's size).
std::string loadfailure(TMemoryStream& stream, size_t start, const std::string& filename, int64_t size);

// Passes on what is said, counting it: a load whose reader said why it
// failed needs no word more.
class TCountingMessageSink final : public TMessageSink {
public:
    explicit TCountingMessageSink(TMessageSink& next) : next_(next) {}
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override
    {
        ++said;
        next_.showmessage(text, kind, caption);
    }
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override
    {
        ++said;
        return next_.askquestion(text, buttons, defaultanswer, caption);
    }
    int said = 0;

private:
    TMessageSink& next_;
};
