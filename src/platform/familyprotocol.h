// The messages that programs of the Vorrekhaus family send each other, and the
// bytes they travel in. On Windows one message was a WM_COPYDATA sent to the
// other program's window: the sender's window as wParam, a 32-bit dwData
// (payload kind or command in the low word, message code in the high word)
// and the payload. Here the same record travels over a local socket as one
// frame, and the receiver answers every frame with an acknowledgement frame.
// This module holds the record, its decoding (readremotedata), the frame
// layout with its checks and the description a window publishes of itself
// for the window listing; familytransport.h moves the frames.
//
// Frame layout, revision 1 (all numbers little-endian):
//   0  4  "VRKF"
//   4  1  revision (1)
//   5  1  kind: 1 message, 2 acknowledgement
//   6  4  body length (at most maxframebody; checked before the body is read)
//  10     body
// Message body: u8 sender handle length (at most maxwindowhandle), the handle
// (digits, letters, ".", "-", "_"), u32 dwData, u32 payload length, then
// exactly that many payload bytes, ending the body.
// Acknowledgement body: one status byte (0 taken, 1 refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TMemoryStream;

// Payload kinds (low word of dwData for codes 0..4).
enum Tremotepayloadkind : uint16_t { rmk_text = 0, rmk_stream = 1, rmk_namedblock = 2 };

// Message codes (high word of dwData).
enum Tremotemessagecode : uint16_t { rmc_datablock = 1, rmc_datablockflagged = 4, rmc_command = 5 };

// Command values of code 5 (low word).
enum Tremotecommand : uint16_t { rmcmd_accept = 1003, rmcmd_exit = 1004 };

// The largest payload a message may carry: far above any block of a Spectrum
// file, far below what would strain the memory.
constexpr size_t maxremotepayload = 16u * 1024 * 1024;
// The longest window handle.
constexpr size_t maxwindowhandle = 64;
constexpr size_t frameheadersize = 10;
constexpr size_t maxframebody = 1 + maxwindowhandle + 4 + 4 + maxremotepayload;

// One message as it is sent and received.
struct Tremotemessage {
    std::string sender;  // the sending window's handle (wParam)
    uint32_t data = 0;   // dwData
    std::string payload; // lpData, cbData bytes
    // Set by the receiving transport from the socket's credentials (never
    // sent): the process that sent the message, -1 when unknown.
    int64_t peerpid = -1;

    uint16_t code() const { return uint16_t(data >> 16); }
    uint16_t low() const { return uint16_t(data & 0xFFFF); }
};

// The four bytes of n, low byte first.
std::string intasstring(int32_t n);
// The first four bytes as a little-endian 32-bit number; 0 when shorter.
int32_t stringasint(std::string_view text);

// Decodes a received message: the message code is the answer; text gets a
// kind-0 payload or a named block's name, stream a kind-1 payload or a named
// block's data (cleared first, position 0 afterwards), command the command
// value of code 5 (signed 16-bit), -1 for any other code.
uint16_t readremotedata(const Tremotemessage& message, std::string& text, TMemoryStream& stream, int32_t& command);

// A named block (kind 2) with code 1, or code 4 when flagged.
Tremotemessage makeremotedatablock(const std::string& sender, std::string_view descriptor, std::string_view data,
                                   bool flagged);
// Code 5 with the command value, no payload.
Tremotemessage makeremotecommand(const std::string& sender, uint16_t command);

// A window handle names a socket in the family folder: 1 to maxwindowhandle
// characters of digits, letters, ".", "-" and "_", not starting with ".".
bool isvalidwindowhandle(std::string_view handle);

// ---- Frames

enum Tframekind : uint8_t { fk_message = 1, fk_acknowledge = 2 };
enum Tacknowledgement : uint8_t { ack_taken = 0, ack_refused = 1 };

enum Tframeresult : uint8_t {
    fr_ok = 0,        // a whole frame was taken
    fr_needmore,      // the frame has not all arrived
    fr_badmagic,      // the bytes are no frame of this protocol
    fr_badrevision,   // a revision this program does not read
    fr_badkind,       // neither message nor acknowledgement
    fr_toolong,       // the body is longer than its cap
    fr_badbody,       // the body does not hold what its kind needs
    frameresultcount
};
extern const char* const frameresultmessages[frameresultcount];

struct Tremoteframe {
    Tframekind kind = fk_message;
    Tremotemessage message;                  // fk_message
    Tacknowledgement status = ack_taken;     // fk_acknowledge
};

// The bytes of one frame. False (nothing written) for a handle that is not
// valid or a payload over the cap.
bool encodemessageframe(const Tremotemessage& message, std::string& frame);
std::string encodeacknowledgement(Tacknowledgement status);

// Cuts frames out of the bytes of one connection. The header's length is
// checked before any of the body is kept, so an over-long message is
// refused without being read; after any error the reader stays broken (a
// byte stream cannot be resynchronised) and takes nothing more.
class Tframereader {
public:
    // Appends bytes; ignored once broken.
    void feed(std::string_view bytes);
    // The next whole frame; fr_needmore until it is all there.
    Tframeresult next(Tremoteframe& frame);
    // How many more bytes the frame under way needs (header first): the
    // transport reads no more than that, so a peer cannot make it hold more.
    size_t wanted() const;
    bool broken() const { return error_ != fr_ok; }
    // The bytes kept of the frame under way.
    size_t held() const { return buffer_.size(); }
    Tframeresult error() const { return error_; }

private:
    Tframeresult checkheader(size_t& bodylength);

    std::string buffer_;
    Tframeresult error_ = fr_ok;
};

// Parses a message body; fr_ok or fr_badbody.
Tframeresult parsemessagebody(std::string_view body, Tremotemessage& message);

// ---- Window descriptions

// What a window of the family publishes of itself for the listing: the
// fields a window listing of Windows gives (caption, class, process, size,
// styles), kept in the description file beside the window's socket.
struct Twindowdescription {
    int64_t pid = 0;
    std::string windowclass;  // at most 255 characters
    std::string caption;      // at most 255 characters
    std::string parent;       // handle of the parent window, empty when top-level
    bool visible = false;
    bool enabled = false;
    bool toolwindow = false;
    bool owned = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // The window system's id of the window (an X11 window id), 0 when the
    // window system gives none that another program may embed.
    uint64_t nativeid = 0;
};

constexpr size_t maxwindowtext = 255;
// A description file is never larger.
constexpr size_t maxwindowdescription = 1024;

// "VRKW", revision 1, u32 pid, u8 flags (1 visible, 2 enabled, 4 tool window,
// 8 owned), u32 width, u32 height, u32 native id low, u32 high, then u8
// length + class, u8 length + caption, u8 length + parent handle. Texts
// longer than 255 characters are cut.
std::string encodewindowdescription(const Twindowdescription& description);
// False for bytes that are not a whole description (or carry more).
bool parsewindowdescription(std::string_view bytes, Twindowdescription& description);
