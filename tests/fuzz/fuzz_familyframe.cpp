// Family protocol frames (the bytes another program writes to our socket)
// and window descriptions (the files the window listing reads). The first
// byte gives the size of the pieces in which the rest arrives, as a socket
// hands them over; every frame taken is decoded as a message and must frame
// again to the same message; whatever the bytes, the reader never keeps more
// than one frame's worth. A description that parses must write and parse back
// the same.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "platform/familyprotocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes = fuzzbytes(data, size);
    Twindowdescription description;
    if (parsewindowdescription(bytes, description)) {
        Twindowdescription again;
        const std::string written = encodewindowdescription(description);
        if (!parsewindowdescription(written, again) || encodewindowdescription(again) != written)
            std::abort();
    }
    if (bytes.empty())
        return 0;
    const size_t piece = size_t(uint8_t(bytes[0])) + 1;
    bytes.remove_prefix(1);
    Tframereader reader;
    for (size_t at = 0; at < bytes.size() && !reader.broken(); at += piece) {
        const size_t wanted = reader.wanted();
        if (wanted > frameheadersize + maxframebody)
            std::abort();
        reader.feed(bytes.substr(at, piece));
        Tremoteframe frame;
        while (reader.next(frame) == fr_ok) {
            if (frame.kind != fk_message)
                continue;
            std::string text;
            TMemoryStream stream;
            int32_t command = 0;
            const uint16_t code = readremotedata(frame.message, text, stream, command);
            if (code != frame.message.code() ||
                command != (code == rmc_command ? int32_t(int16_t(frame.message.low())) : -1))
                std::abort();
            if (text.size() + stream.size() > frame.message.payload.size())
                std::abort();
            std::string framed;
            if (!encodemessageframe(frame.message, framed))
                std::abort();
            Tframereader back;
            Tremoteframe again;
            back.feed(framed);
            if (back.next(again) != fr_ok || again.message.payload != frame.message.payload ||
                again.message.sender != frame.message.sender || again.message.data != frame.message.data)
                std::abort();
        }
    }
    return 0;
}
