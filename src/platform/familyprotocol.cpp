// Family messages, their frames and window descriptions (see familyprotocol.h).
#include "platform/familyprotocol.h"

#include "common/bytereader.h"
#include "common/memorystream.h"

#include <algorithm>

const char* const frameresultmessages[frameresultcount] = {
    "Frame taken.",
    "The frame has not all arrived.",
    "The bytes are no frame of the family protocol.",
    "The frame is of a protocol revision this program does not read.",
    "The frame is of an unknown kind.",
    "The message is longer than a message may be.",
    "The frame does not hold what its kind needs.",
};
static_assert(sizeof frameresultmessages / sizeof frameresultmessages[0] == frameresultcount);

namespace {

constexpr std::string_view framemagic = "VRKF";
constexpr std::string_view descriptionmagic = "VRKW";
constexpr uint8_t protocolrevision = 1;

enum Tdescriptionflag : uint8_t { wdf_visible = 1, wdf_enabled = 2, wdf_toolwindow = 4, wdf_owned = 8 };

bool handlecharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
           c == '_';
}

std::string_view cut(std::string_view text)
{
    return text.substr(0, std::min(text.size(), maxwindowtext));
}

} // namespace

std::string intasstring(int32_t n)
{
    const auto u = uint32_t(n);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

int32_t stringasint(std::string_view text)
{
    TByteReader reader(text);
    uint32_t value = 0;
    return reader.u32le(value) ? int32_t(value) : 0;
}

uint16_t readremotedata(const Tremotemessage& message, std::string& text, TMemoryStream& stream, int32_t& command)
{
    text.clear();
    command = -1;
    const uint16_t code = message.code();
    const uint16_t kind = message.low();
    if (code < rmc_command) {
        switch (kind) {
        case rmk_text:
            text = message.payload;
            break;
        case rmk_stream:
            stream.clear();
            stream.write(message.payload);
            stream.seek(0);
            break;
        case rmk_namedblock: {
            stream.clear();
            std::string_view rest(message.payload);
            const int32_t n = stringasint(rest);
            rest.remove_prefix(std::min<size_t>(4, rest.size()));
            if (n > 0) {
                const size_t namelength = std::min(size_t(n), rest.size());
                text.assign(rest.substr(0, namelength));
                rest.remove_prefix(namelength);
            }
            if (!rest.empty())
                stream.write(rest);
            stream.seek(0);
            break;
        }
        default:
            break;
        }
    } else if (code == rmc_command) {
        command = int16_t(kind);
    }
    return code;
}

Tremotemessage makeremotedatablock(const std::string& sender, std::string_view descriptor, std::string_view data,
                                   bool flagged)
{
    Tremotemessage message;
    message.sender = sender;
    message.data = (uint32_t(flagged ? rmc_datablockflagged : rmc_datablock) << 16) | rmk_namedblock;
    message.payload = intasstring(int32_t(std::min<size_t>(descriptor.size(), INT32_MAX)));
    message.payload.append(descriptor);
    message.payload.append(data);
    return message;
}

Tremotemessage makeremotecommand(const std::string& sender, uint16_t command)
{
    Tremotemessage message;
    message.sender = sender;
    message.data = (uint32_t(rmc_command) << 16) | command;
    return message;
}

bool isvalidwindowhandle(std::string_view handle)
{
    return !handle.empty() && handle.size() <= maxwindowhandle && handle[0] != '.' &&
           std::all_of(handle.begin(), handle.end(), handlecharacter);
}

// ---- Frames ------------------------------------------------------------------------

namespace {

void frameheader(std::string& frame, Tframekind kind, size_t bodylength)
{
    TByteWriter writer(frame);
    writer.bytes(framemagic);
    writer.u8(protocolrevision);
    writer.u8(kind);
    writer.u32le(bodylength);
}

} // namespace

bool encodemessageframe(const Tremotemessage& message, std::string& frame)
{
    frame.clear();
    if (!isvalidwindowhandle(message.sender) || message.payload.size() > maxremotepayload)
        return false;
    const size_t bodylength = 1 + message.sender.size() + 4 + 4 + message.payload.size();
    frame.reserve(frameheadersize + bodylength);
    frameheader(frame, fk_message, bodylength);
    TByteWriter writer(frame);
    writer.u8(message.sender.size());
    writer.bytes(message.sender);
    writer.u32le(message.data);
    writer.u32le(message.payload.size());
    writer.bytes(message.payload);
    return true;
}

std::string encodeacknowledgement(Tacknowledgement status)
{
    std::string frame;
    frameheader(frame, fk_acknowledge, 1);
    TByteWriter(frame).u8(status);
    return frame;
}

Tframeresult parsemessagebody(std::string_view body, Tremotemessage& message)
{
    TByteReader reader(body);
    uint8_t handlelength = 0;
    uint32_t data = 0, payloadlength = 0;
    std::string sender;
    if (!reader.u8(handlelength) || !reader.bytes(handlelength, sender) || !isvalidwindowhandle(sender) ||
        !reader.u32le(data) || !reader.u32le(payloadlength) || payloadlength > maxremotepayload ||
        payloadlength != reader.left())
        return fr_badbody;
    message.sender = std::move(sender);
    message.data = data;
    message.payload.assign(reader.rest());
    message.peerpid = -1;
    return fr_ok;
}

void Tframereader::feed(std::string_view bytes)
{
    if (!broken())
        buffer_.append(bytes);
}

Tframeresult Tframereader::checkheader(size_t& bodylength)
{
    TByteReader reader(buffer_);
    std::string_view magic;
    uint8_t revision = 0, kind = 0;
    uint32_t length = 0;
    if (!reader.view(framemagic.size(), magic) || !reader.u8(revision) || !reader.u8(kind) || !reader.u32le(length))
        return fr_needmore;
    if (magic != framemagic)
        return fr_badmagic;
    if (revision != protocolrevision)
        return fr_badrevision;
    if (kind != fk_message && kind != fk_acknowledge)
        return fr_badkind;
    if (length > maxframebody)
        return fr_toolong;
    if (kind == fk_acknowledge && length != 1)
        return fr_badbody;
    bodylength = length;
    return fr_ok;
}

size_t Tframereader::wanted() const
{
    if (broken())
        return 0;
    if (buffer_.size() < frameheadersize)
        return frameheadersize - buffer_.size();
    TByteReader reader(std::string_view(buffer_).substr(6, 4));
    uint32_t length = 0;
    reader.u32le(length);
    const size_t whole = frameheadersize + std::min<size_t>(length, maxframebody);
    return whole > buffer_.size() ? whole - buffer_.size() : 0;
}

Tframeresult Tframereader::next(Tremoteframe& frame)
{
    if (broken())
        return error_;
    size_t bodylength = 0;
    Tframeresult result = checkheader(bodylength);
    if (result == fr_needmore)
        return result;
    if (result != fr_ok) {
        // Nothing more of this connection is looked at.
        error_ = result;
        std::string().swap(buffer_);
        return result;
    }
    if (buffer_.size() - frameheadersize < bodylength)
        return fr_needmore;
    const std::string_view body = std::string_view(buffer_).substr(frameheadersize, bodylength);
    const auto kind = Tframekind(uint8_t(buffer_[5]));
    frame.kind = kind;
    if (kind == fk_acknowledge) {
        const uint8_t status = uint8_t(body[0]);
        if (status != ack_taken && status != ack_refused)
            result = fr_badbody;
        frame.status = Tacknowledgement(status);
    } else {
        result = parsemessagebody(body, frame.message);
    }
    if (result != fr_ok) {
        error_ = result;
        std::string().swap(buffer_);
        return result;
    }
    buffer_.erase(0, frameheadersize + bodylength);
    return fr_ok;
}

// ---- Window descriptions ---------------------------------------------------------------

std::string encodewindowdescription(const Twindowdescription& d)
{
    std::string bytes;
    TByteWriter writer(bytes);
    writer.bytes(descriptionmagic);
    writer.u8(protocolrevision);
    writer.u32le(uint32_t(std::clamp<int64_t>(d.pid, 0, UINT32_MAX)));
    writer.u8((d.visible ? wdf_visible : 0) | (d.enabled ? wdf_enabled : 0) | (d.toolwindow ? wdf_toolwindow : 0) |
              (d.owned ? wdf_owned : 0));
    writer.u32le(d.width);
    writer.u32le(d.height);
    writer.u32le(d.nativeid & 0xFFFFFFFFu);
    writer.u32le(d.nativeid >> 32);
    for (std::string_view text : {cut(d.windowclass), cut(d.caption), cut(d.parent)}) {
        writer.u8(text.size());
        writer.bytes(text);
    }
    return bytes;
}

bool parsewindowdescription(std::string_view bytes, Twindowdescription& d)
{
    if (bytes.size() > maxwindowdescription)
        return false;
    TByteReader reader(bytes);
    std::string_view magic;
    uint8_t revision = 0, flags = 0;
    uint32_t pid = 0, low = 0, high = 0;
    Twindowdescription read;
    if (!reader.view(descriptionmagic.size(), magic) || magic != descriptionmagic || !reader.u8(revision) ||
        revision != protocolrevision || !reader.u32le(pid) || !reader.u8(flags) || !reader.u32le(read.width) ||
        !reader.u32le(read.height) || !reader.u32le(low) || !reader.u32le(high))
        return false;
    for (std::string* text : {&read.windowclass, &read.caption, &read.parent}) {
        uint8_t length = 0;
        if (!reader.u8(length) || !reader.bytes(length, *text))
            return false;
    }
    if (!reader.atend() || (!read.parent.empty() && !isvalidwindowhandle(read.parent)))
        return false;
    read.pid = pid;
    read.visible = flags & wdf_visible;
    read.enabled = flags & wdf_enabled;
    read.toolwindow = flags & wdf_toolwindow;
    read.owned = flags & wdf_owned;
    read.nativeid = (uint64_t(high) << 32) | low;
    d = std::move(read);
    return true;
}
