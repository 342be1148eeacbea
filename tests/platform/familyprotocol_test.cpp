// Family messages and their frames: what readremotedata makes of each kind of
// message (named blocks whose length prefix lies included), frames cut out of
// bytes that arrive in any pieces, every malformed or over-long frame refused
// before its body is kept, and window descriptions read back as written.
#include "common/memorystream.h"
#include "platform/familyprotocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Tremotemessage message(uint16_t code, uint16_t low, std::string payload)
{
    Tremotemessage m;
    m.sender = "100-1";
    m.data = (uint32_t(code) << 16) | low;
    m.payload = std::move(payload);
    return m;
}

std::string header(std::string_view magic, uint8_t revision, uint8_t kind, uint32_t length)
{
    std::string h(magic);
    h.push_back(char(revision));
    h.push_back(char(kind));
    h += intasstring(int32_t(length));
    return h;
}

Tframeresult feedall(Tframereader& reader, const std::string& bytes, Tremoteframe& frame)
{
    reader.feed(bytes);
    return reader.next(frame);
}

} // namespace

TEST(FamilyMessages, NumbersAsFourBytes)
{
    EXPECT_EQ(intasstring(0x12345678), std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(stringasint(std::string("\x78\x56\x34\x12\xFF", 5)), 0x12345678);
    EXPECT_EQ(stringasint(intasstring(-2)), -2);
    EXPECT_EQ(stringasint("abc"), 0);
}

TEST(FamilyMessages, ReadRemoteDataTable)
{
    struct Row {
        const char* what;
        Tremotemessage message;
        uint16_t code;
        std::string text;
        std::string stream;  // what the stream holds afterwards ("old" untouched)
        int32_t command;
    };
    const Row rows[] = {
        {"an empty named block is four zero bytes and reads back empty",
         makeremotedatablock("1-1", "", "", false), 1, "", "", -1},
        {"a named block", makeremotedatablock("1-1", "desc", "DATA", false), 1, "desc", "DATA", -1},
        {"a flagged block keeps its code", makeremotedatablock("1-1", "d", "x", true), 4, "d", "x", -1},
        {"a command carries no payload and leaves the stream alone", makeremotecommand("1-1", rmcmd_accept), 5, "",
         "old", 1003},
        {"a command value is signed 16-bit", message(5, 0xFFFF, ""), 5, "", "old", -1},
        {"kind 0 fills only the text", message(1, rmk_text, "hello"), 1, "hello", "old", -1},
        {"kind 1 clears the stream before it writes", message(1, rmk_stream, "raw"), 1, "", "raw", -1},
        {"a length prefix beyond the payload: the name is what there is", message(1, rmk_namedblock,
                                                                                   intasstring(50) + "abc"),
         1, "abc", "", -1},
        {"a payload shorter than four bytes: no name, no data", message(1, rmk_namedblock, "ab"), 1, "", "", -1},
        {"a negative length: no name, the rest is data", message(1, rmk_namedblock, intasstring(-3) + "xyz"), 1, "",
         "xyz", -1},
        {"an unknown kind does nothing", message(1, 9, "zz"), 1, "", "old", -1},
        {"an unknown code does nothing", message(7, rmk_text, "zz"), 7, "", "old", -1},
    };
    for (const Row& row : rows) {
        TMemoryStream stream(std::string("old"));
        std::string text = "stale";
        int32_t command = 0;
        EXPECT_EQ(readremotedata(row.message, text, stream, command), row.code) << row.what;
        EXPECT_EQ(text, row.text) << row.what;
        EXPECT_EQ(stream.bytes(), row.stream) << row.what;
        EXPECT_EQ(command, row.command) << row.what;
        if (row.stream != "old") {
            EXPECT_EQ(stream.position(), 0u) << row.what;
        }
    }
    EXPECT_EQ(makeremotedatablock("1-1", "", "", false).payload, std::string(4, '\0'));
}

TEST(FamilyFrames, MessageAndAcknowledgementRoundTripInAnyPieces)
{
    Tremotemessage sent = makeremotedatablock("4242-7", "record", std::string("\0\x01\x02", 3), false);
    std::string frame;
    ASSERT_TRUE(encodemessageframe(sent, frame));
    const std::string bytes = frame + encodeacknowledgement(ack_refused) + frame;
    for (size_t piece : {size_t(1), size_t(3), size_t(11), bytes.size()}) {
        Tframereader reader;
        std::vector<Tremoteframe> frames;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            reader.feed(std::string_view(bytes).substr(at, piece));
            Tremoteframe f;
            Tframeresult result;
            while ((result = reader.next(f)) == fr_ok)
                frames.push_back(f);
            ASSERT_EQ(result, fr_needmore) << piece;
        }
        ASSERT_EQ(frames.size(), 3u) << piece;
        EXPECT_EQ(frames[0].kind, fk_message);
        EXPECT_EQ(frames[0].message.sender, "4242-7");
        EXPECT_EQ(frames[0].message.data, sent.data);
        EXPECT_EQ(frames[0].message.payload, sent.payload);
        EXPECT_EQ(frames[1].kind, fk_acknowledge);
        EXPECT_EQ(frames[1].status, ack_refused);
        EXPECT_EQ(frames[2].message.payload, sent.payload);
        EXPECT_EQ(reader.wanted(), frameheadersize);
    }
}

TEST(FamilyFrames, MalformedFramesAreRefusedAndBreakTheConnection)
{
    Tremotemessage good = makeremotecommand("1-1", rmcmd_exit);
    std::string goodframe;
    ASSERT_TRUE(encodemessageframe(good, goodframe));
    const std::string body = goodframe.substr(frameheadersize);
    struct Row {
        const char* what;
        std::string bytes;
        Tframeresult result;
    };
    const Row rows[] = {
        {"another protocol's bytes", "GET / HTTP/1.1\r\n", fr_badmagic},
        {"a later revision", header("VRKF", 2, fk_message, uint32_t(body.size())) + body, fr_badrevision},
        {"a kind that does not exist", header("VRKF", 1, 9, uint32_t(body.size())) + body, fr_badkind},
        // Refused from the header alone: the body is never waited for.
        {"a body one byte over the cap", header("VRKF", 1, fk_message, uint32_t(maxframebody + 1)), fr_toolong},
        {"a body of 4 GB", header("VRKF", 1, fk_message, 0xFFFFFFFFu), fr_toolong},
        {"an acknowledgement of two bytes", header("VRKF", 1, fk_acknowledge, 2) + "\0\0", fr_badbody},
        {"an acknowledgement of an unknown status", header("VRKF", 1, fk_acknowledge, 1) + "\x07", fr_badbody},
        {"a payload length that does not end the body",
         header("VRKF", 1, fk_message, uint32_t(body.size() + 1)) + body + "x", fr_badbody},
        {"a sender handle with a slash",
         header("VRKF", 1, fk_message, 1 + 4 + 8) + "\x04../x" + std::string(8, '\0'), fr_badbody},
        {"an empty sender handle", header("VRKF", 1, fk_message, 1 + 8) + std::string(9, '\0'), fr_badbody},
        {"a payload length over the cap",
         header("VRKF", 1, fk_message, 1 + 3 + 8) + "\x03" "1-1" + std::string(4, '\0') +
             intasstring(int32_t(maxremotepayload + 1)),
         fr_badbody},
    };
    for (const Row& row : rows) {
        Tframereader reader;
        Tremoteframe frame;
        EXPECT_EQ(feedall(reader, row.bytes, frame), row.result) << row.what;
        EXPECT_TRUE(reader.broken()) << row.what;
        EXPECT_EQ(reader.wanted(), 0u) << row.what;
        // Nothing more is taken, not even a good frame.
        reader.feed(goodframe);
        EXPECT_EQ(reader.next(frame), row.result) << row.what;
        EXPECT_STRNE(frameresultmessages[row.result], "") << row.what;
    }
}

TEST(FamilyFrames, WantedNeverReachesBeyondOneFrame)
{
    std::string frame;
    ASSERT_TRUE(encodemessageframe(makeremotedatablock("9-9", "n", std::string(1000, 'x'), false), frame));
    Tframereader reader;
    EXPECT_EQ(reader.wanted(), frameheadersize);
    reader.feed(frame.substr(0, 4));
    EXPECT_EQ(reader.wanted(), frameheadersize - 4);
    reader.feed(frame.substr(4, 6));
    EXPECT_EQ(reader.wanted(), frame.size() - frameheadersize);
}

TEST(FamilyFrames, NothingThatCannotTravelIsFramed)
{
    std::string frame = "stale";
    Tremotemessage m = makeremotecommand("", rmcmd_accept);
    EXPECT_FALSE(encodemessageframe(m, frame));
    EXPECT_TRUE(frame.empty());
    m.sender = std::string(maxwindowhandle + 1, '1');
    EXPECT_FALSE(encodemessageframe(m, frame));
    m.sender = "1-1";
    m.payload.assign(maxremotepayload + 1, 'x');
    EXPECT_FALSE(encodemessageframe(m, frame));
    m.payload.assign(maxremotepayload, 'x');
    EXPECT_TRUE(encodemessageframe(m, frame));
}

TEST(FamilyFrames, WindowHandles)
{
    for (const char* good : {"1234-1", "a.b_c-D", "x"})
        EXPECT_TRUE(isvalidwindowhandle(good)) << good;
    for (const char* bad : {"", ".hidden", "../up", "a/b", "a b", "a\\b", "\xE4"})
        EXPECT_FALSE(isvalidwindowhandle(bad)) << bad;
    EXPECT_TRUE(isvalidwindowhandle(std::string(maxwindowhandle, '7')));
    EXPECT_FALSE(isvalidwindowhandle(std::string(maxwindowhandle + 1, '7')));
}

TEST(WindowDescriptions, ReadBackAsWrittenAndRefusedWhenDamaged)
{
    Twindowdescription d;
    d.pid = 31337;
    d.windowclass = "Tmainform";
    d.caption = "Tamsel    [demo.tap]";
    d.parent = "77-2";
    d.visible = true;
    d.toolwindow = true;
    d.width = 640;
    d.height = 480;
    d.nativeid = 0x1234567890ull;
    const std::string bytes = encodewindowdescription(d);
    Twindowdescription read;
    ASSERT_TRUE(parsewindowdescription(bytes, read));
    EXPECT_EQ(read.pid, d.pid);
    EXPECT_EQ(read.windowclass, d.windowclass);
    EXPECT_EQ(read.caption, d.caption);
    EXPECT_EQ(read.parent, d.parent);
    EXPECT_TRUE(read.visible);
    EXPECT_FALSE(read.enabled);
    EXPECT_TRUE(read.toolwindow);
    EXPECT_FALSE(read.owned);
    EXPECT_EQ(read.width, 640u);
    EXPECT_EQ(read.height, 480u);
    EXPECT_EQ(read.nativeid, d.nativeid);

    Twindowdescription untouched;
    untouched.caption = "kept";
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(parsewindowdescription(bytes.substr(0, n), untouched)) << n;
    EXPECT_FALSE(parsewindowdescription(bytes + "x", untouched));
    Twindowdescription badparent = d;
    badparent.parent = "../x";
    EXPECT_FALSE(parsewindowdescription(encodewindowdescription(badparent), untouched));
    EXPECT_EQ(untouched.caption, "kept");

    // Texts longer than a window's are cut, not refused.
    d.caption.assign(300, 'c');
    ASSERT_TRUE(parsewindowdescription(encodewindowdescription(d), read));
    EXPECT_EQ(read.caption, std::string(maxwindowtext, 'c'));
}
