// Why a Spectrum file did not load (see loadfailure.h).
#include "formats/loadfailure.h"

#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "formats/tape/mdrfile.h"
#include "formats/tape/warajevofile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <iterator>
#include <string_view>

namespace {

constexpr const char* messages[] = {
    /*0*/ "File \"%s\" could not be read: %s",
    /*1*/ "it is damaged, or it is not one of the %s.",
    /*2*/ ("a Microdrive cartridge image is made of whole sectors of %s bytes, %s at most, and perhaps one "
           "byte more; this file has %s bytes."),
    /*3*/ "the program reads no files of this kind.",
    /*4*/ "it cannot be opened: it is gone, it is no plain file, or you may not read it.",
};
static_assert(std::size(messages) == lfm_count, "one text per message");

// The message with its "%s" places filled in order.
std::string filled(Tloadfailuremessage code, std::initializer_list<std::string> values)
{
    std::string text = messages[code];
    size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

} // namespace

const char* loadfailuremessage(Tloadfailuremessage code)
{
    return code < lfm_count ? messages[code] : "";
}

std::string loadfailure(TMemoryStream& stream, size_t start, const std::string& filename, int64_t size)
{
    if (size <= 0)
        size = int64_t(stream.size());
    const int named = getfiletype(filename);
    stream.seek(start);
    const int type = refinefiletype(named, stream, size);
    stream.seek(start);
    TSpectrumFile scratch;
    if (type == ft_vrm) {
        const Tmetaresult code = readmetafile(scratch, stream, "", size, true, nullptr);
        if (code != meta_ok)
            return std::string(metaresultmessages[code]);
    } else if (type == ft_warajevo) {
        const Twarajevoresult code = readwarajevofile(true, scratch, stream, size, "");
        if (code != wj_ok)
            return std::string(warajevoresultmessages[code]);
    } else if (named == ft_mdr && type == ft_none) {
        if (size < mdrfilesectorsize)
            return std::string(mdrresultmessages[mdr_endoffile]);
        return filled(lfm_cartridgesize,
                      {std::to_string(mdrfilesectorsize), std::to_string(mdrsectorcount), std::to_string(size)});
    } else if (!readertable().find(type)) {
        return messages[lfm_notakind];
    }
    const std::string_view kind = filetypetable[named].description;
    return filled(lfm_damaged, {trim(kind.substr(0, kind.find('(')))});
}

std::string loadfailuretext(const std::string& filename, const std::string& why)
{
    return filled(lfm_notread, {filenametext(filename), why});
}

void TLoadMessageSink::showmessage(const std::string& text, Tmessagekind kind, const std::string& caption)
{
    held_.push_back({text, kind, caption});
}

Tquestionanswer TLoadMessageSink::askquestion(const std::string& text, Tquestionbuttons buttons,
                                              Tquestionanswer defaultanswer, const std::string& caption)
{
    if (beforequestion_)
        beforequestion_();
    passon();
    return next_.askquestion(text, buttons, defaultanswer, caption);
}

void TLoadMessageSink::passon()
{
    std::vector<Theld> held;
    held.swap(held_);
    for (const Theld& message : held)
        next_.showmessage(message.text, message.kind, message.caption);
}

std::string TLoadMessageSink::failure(const std::string& filename, const std::function<std::string()>& why) const
{
    std::string reason;
    for (const Theld& message : held_) {
        if (!reason.empty())
            reason += ' ';
        reason += message.text;
    }
    if (reason.empty() && why)
        reason = why();
    return loadfailuretext(filename, reason);
}

void TLoadMessageSink::sayfailure(const std::string& filename, const std::function<std::string()>& why)
{
    const std::string text = failure(filename, why);
    held_.clear();
    next_.showmessage(text, mk_error, {});
}
