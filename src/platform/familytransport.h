// How family messages travel between programs: each window that takes part
// owns an endpoint, a local socket in the user's private family folder
// (gettempdirectory() + "family/", mode 0700) whose name is the window's
// handle, with a description file beside it from which the window listing
// reads the window's caption, class, process and size. A send connects to the
// target's socket, checks that the program listening there is this user's,
// writes one frame and waits for the receiver's acknowledgement, as
// SendMessage waited for the receiving window (events other than user input
// are served meanwhile, so a program that sends to itself, or that is sent
// to while it waits, goes on). The receiver checks the connecting program's
// user id (SO_PEERCRED) before it reads anything, reads at most one frame's
// length, drops and logs a frame that is too long or malformed, answers a
// good one at once and hands the message, with the sender's process id from
// the socket, to its handler from the event loop. An endpoint keeps a bounded
// number of connections and of bytes of unfinished frames (Tendpointlimits).
#pragma once

#include "platform/familyprotocol.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The family folder, created when missing, ending in "/"; empty when no
// private folder can be had.
std::string familyfolder();

// The process and user at the other end of a connected local socket.
struct Tpeercredentials {
    int64_t pid = -1;
    int64_t uid = -1;
};
// Reads them from a socket descriptor; the standard source is SO_PEERCRED.
using Tcredentialsource = std::function<bool(int descriptor, Tpeercredentials& credentials)>;
bool socketpeercredentials(int descriptor, Tpeercredentials& credentials);

enum Tpeercheck : uint8_t { pc_sameuser = 0, pc_otheruser, pc_unknown, peercheckcount };
extern const char* const peercheckmessages[peercheckcount];
// Whether the peer runs as this program's user (the effective user id).
Tpeercheck checkpeer(int descriptor, const Tcredentialsource& source, Tpeercredentials& credentials);

// What an endpoint holds for messages under way: the connections it keeps
// open and the bytes of unfinished frames over all of them (one connection
// holds at most one frame, and the socket's own buffer of 64 KB). Past either
// bound the connection whose unfinished frame is the oldest is dropped, so a
// program that opens connections and never finishes a frame can neither fill
// the memory nor keep other programs out.
struct Tendpointlimits {
    size_t connections = 16;
    size_t heldbytes = 3 * (frameheadersize + maxframebody);
};

class TRemoteEndpoint : public QObject {
    Q_OBJECT
public:
    explicit TRemoteEndpoint(QObject* parent = nullptr);
    ~TRemoteEndpoint() override;

    // Starts listening under a new handle; false when there is no family
    // folder or the socket cannot be made.
    bool open();
    // Stops listening and removes the socket and the description.
    void close();
    bool isopen() const;
    // The window handle ("<process id>-<number>"); empty while closed.
    const std::string& handle() const { return handle_; }

    // Writes the description the window listing reads (replaced whole).
    bool publish(const Twindowdescription& description);

    // A message that was taken, called from the event loop after it was acknowledged.
    std::function<void(const Tremotemessage& message)> OnMessage;
    // What was refused or dropped, and why; standard error when not set.
    std::function<void(const std::string& text)> OnLog;
    // Where the peer's credentials come from (tests stand in another user).
    void setcredentialsource(Tcredentialsource source) { credentials_ = std::move(source); }
    void setlimits(const Tendpointlimits& limits) { limits_ = limits; }
    // The connections open now and the bytes their unfinished frames hold.
    size_t connectioncount() const { return connections_.size(); }
    size_t heldbytes() const;

private:
    struct Tconnection;
    void acceptconnections();
    void readconnection(Tconnection* connection);
    void dropconnection(Tconnection* connection);
    // Drops the connection whose unfinished frame began first (the given one
    // counts as holding one); answers the one dropped.
    Tconnection* dropoldest(Tconnection* holding, const char* why);
    void log(const std::string& text);

    std::unique_ptr<QLocalServer> server_;
    std::vector<std::unique_ptr<Tconnection>> connections_;
    std::string handle_;
    Tcredentialsource credentials_;
    Tendpointlimits limits_;
    // Orders the connections by when their frame under way began.
    uint64_t serial_ = 0;
};

// Sends one message to the window with that handle and waits for its
// acknowledgement. False, and nothing sent, for an empty or malformed handle
// or a message that cannot be framed; false when no program of this user
// listens there or the receiver refuses or does not answer.
bool sendremotedata(const Tremotemessage& message, const std::string& target);
// A named block (descriptor and data) with code 1, or 4 when flagged.
bool sendremotedatablock(const std::string& sender, std::string_view descriptor, std::string_view data,
                         const std::string& target, bool flagged);
// Code 5 with the command value.
bool sendremotecommand(const std::string& sender, const std::string& target, uint16_t command);

// At the program's start: removes the sockets and window descriptions that
// ended copies left in the family folder (killed or crashed before they
// closed their windows): entries of this user named for a window handle
// ("<process id>-<number>", the description with ".window") whose process
// has ended or has since been given to another program; a link, a folder
// or any other name stays. Answers how many went.
size_t removestalefamilyfiles();

// One window of the family listing.
struct Tfamilywindow {
    std::string handle;
    Twindowdescription description;
};
// The windows whose sockets and descriptions are in the family folder and
// whose process still runs; descriptions that cannot be read are passed over.
std::vector<Tfamilywindow> listfamilywindows();
