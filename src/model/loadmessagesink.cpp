// The message of a failed read and the sink a read runs under (see
// loadmessagesink.h).
#include "model/loadmessagesink.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "platform/system.h"

#include <iterator>

#include <unistd.h>

namespace {

// The texts, indexed by Tloadfailuremessage; each "%s" is a place that the two-argument
// loadfailuremessage fills in order, as the value list gives them.
constexpr const char* messages[] = {
    /*0*/ "File \"%s\" could not be read: %s",
    /*1*/ "it is damaged, or it is not one of the %s.",
    /*2*/ ("a Microdrive cartridge image is made of whole sectors of %s bytes, %s at most, and perhaps one "
           "byte more; this file has %s bytes."),
    /*3*/ "the program reads no files of this kind.",
    /*4*/ "it cannot be opened: it is gone, it is no plain file, or you may not read it.",
    /*5*/ "it does not exist.",
    /*6*/ "it is a folder, not a file.",
    /*7*/ "it is no plain file (a device, a pipe or a socket).",
    /*8*/ "you may not read it: its permissions do not let you.",
    /*9*/ "it is larger than 2 GB, more than any file the program reads.",
    /*10*/ "it is an archive, and only the main window opens archives: open it there.",
    /*11*/ "too many levels of symbolic links: a link on its way leads round in a loop.",
    /*12*/ "it is a symbolic link to \"%s\", which does not exist.",
};
// Keeps the table and the enum the same length, so every code below lfm_count has its text.
static_assert(std::size(messages) == lfm_count, "one text per message");

} // namespace

const char* loadfailuremessage(Tloadfailuremessage code)
{
    // A code outside the table gives an empty text rather than reading past the array.
    return code < lfm_count ? messages[code] : "";
}

std::string loadfailuremessage(Tloadfailuremessage code, std::initializer_list<std::string> values)
{
    // Fills the places left to right: with {"a.tap", "it is damaged"}, message 0 becomes "File
    // "a.tap" could not be read: it is damaged". Places left over stay as "%s"; values left over
    // are dropped.
    std::string text = loadfailuremessage(code);
    size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        // The search goes on after the inserted value, so a value that itself holds "%s" is never
        // filled in turn.
        at += value.size();
    }
    return text;
}

std::string unreadablereason(const std::string& filename)
{
    int64_t size = 0;
    switch (whyunreadable(filename, size)) {
    case ur_missing:
        return messages[lfm_missing];
    case ur_folder:
        return messages[lfm_folder];
    case ur_notplain:
        return messages[lfm_notplain];
    case ur_denied:
        return messages[lfm_denied];
    case ur_linkloop:
        return messages[lfm_linkloop];
    // readlink writes no terminator, so only the length it returns is taken; a failed read (-1) or
    // an empty target leaves the quotes empty.
    case ur_danglinglink: {
        char target[4096];
        const ssize_t length = readlink(filename.c_str(), target, sizeof target);
        return loadfailuremessage(lfm_danglinglink,
                                  {length > 0 ? filenametext(std::string(target, size_t(length))) : std::string()});
    }
    default:
        return messages[lfm_cannotopen];
    }
}

std::string filereadreason(Tfilereadresult result, const std::string& filename)
{
    switch (result) {
    case frr_cannotopen: return unreadablereason(filename);
    case frr_toolarge: return messages[lfm_toolarge];
    // A read that went well or that the user stopped has no reason, so both fall through to the
    // empty text.
    case frr_ok:
    case frr_stopped: break;
    }
    return {};
}

std::string loadfailuretext(const std::string& filename, const std::string& why)
{
    return loadfailuremessage(lfm_notread, {filenametext(filename), why});
}

void TLoadMessageSink::showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    held_.push_back({text, kind, caption});
}

Tquestionanswer TLoadMessageSink::askquestion(const std::string& text, Tquestionbuttons buttons,
                                              Tquestionanswer defaultanswer, const std::string& caption)
{
    // The caller's hook runs first, then what was held is said, so the user sees the earlier
    // messages before the question box.
    if (beforequestion_)
        beforequestion_();
    passon();
    return next_.askquestion(text, buttons, defaultanswer, caption);
}

void TLoadMessageSink::passon()
{
    std::vector<Theld> held;
    // The list is swapped out before anything is said, so a message that comes back into this sink
    // while passing on is held again and not lost.
    held.swap(held_);
    for (const Theld& message : held)
        next_.showmessage(message.text, message.kind, message.caption);
}

std::string TLoadMessageSink::heldtext() const
{
    std::string text;
    for (const Theld& message : held_) {
        if (!text.empty())
            text += ' ';
        text += message.text;
    }
    return text;
}

std::string TLoadMessageSink::failure(const std::string& filename, const std::function<std::string()>& why) const
{
    std::string reason = heldtext();
    // The caller's reason is worked out only when the reader said nothing, since why may be
    // costly.
    if (reason.empty() && why)
        reason = why();
    return loadfailuretext(filename, reason);
}

std::string TLoadMessageSink::refusal(const std::string& filename, const std::string& reason) const
{
    const std::string said = heldtext();
    // The caller's reason comes first, then what the reader said, joined by one space.
    return loadfailuretext(filename, said.empty() ? reason : reason + " " + said);
}

void TLoadMessageSink::sayfailure(const std::string& filename, const std::function<std::string()>& why)
{
    const std::string text = failure(filename, why);
    // What was held is dropped so that a later passon does not say it a second time.
    held_.clear();
    next_.showmessage(text, mk_error, {});
}
