// What the tape fuzz targets share: a message sink that says nothing and
// answers every question with its default, and the walk over a document's
// records that the writers and the file window make.
#pragma once

#include "common/messages.h"
#include "model/spectrumfile.h"

#include <string>

namespace tapefuzz {

class Tquiet final : public TMessageSink {
public:
    void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer answer,
                                const std::string&) override
    {
        return answer;
    }
};

// Installs the quiet sink once for the life of the fuzz program.
inline void quiet()
{
    static Tquiet sink;
    static TScopedMessageSink scope(&sink);
}

inline void walk(const TSpectrumFile& file)
{
    for (int i = 0; i < file.getblockcount(); ++i) {
        int type;
        std::string params;
        const std::string* data;
        int32_t length, pause;
        file.getblock(i, type, params, data, length, pause, 0);
        int first, last;
        file.getblockgroup(i, first, last);
    }
}

}  // namespace tapefuzz
