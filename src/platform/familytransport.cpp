// Family messages over local sockets (see familytransport.h).
#include "platform/familytransport.h"

#include "common/memorystream.h"
#include "platform/processlist.h"
#include "platform/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Indexed by Tpeercheck, so the texts must stay in the enum's order: same user, other user,
// unknown.
const char* const peercheckmessages[peercheckcount] = {
    "The peer runs as this user.",
    "The peer runs as another user.",
    "The peer's user cannot be found out.",
};
// A new Tpeercheck value without a text here stops the build instead of reading past the table.
static_assert(sizeof peercheckmessages / sizeof peercheckmessages[0] == peercheckcount);

namespace {

// How long a sender waits for the connection and for the receiver's answer.
constexpr int connecttimeout = 3000;
// In milliseconds. The receiver acknowledges before its handler runs, so only delivery counts
// against these 15 seconds, not the handling.
constexpr int acknowledgetimeout = 15000;
// The socket's own read buffer; the frame reader decides what is kept.
constexpr qint64 socketreadbuffer = 64 * 1024;

constexpr const char* descriptionsuffix = ".window";

// lstat does not follow links, so a link at the path fails S_ISDIR. The folder must belong to the
// effective user and grant group and others nothing (mode & 077 == 0).
bool isprivatefolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The folder from familyfolder() already ends in "/", and a valid handle holds no "/", so the
// socket stays directly inside the folder.
std::string socketpath(const std::string& folder, const std::string& handle)
{
    return folder + handle;
}

// For handle "1234-5" this gives folder + "1234-5.window", which is the name listfamilywindows and
// removestalefamilyfiles look for.
std::string descriptionpath(const std::string& folder, const std::string& handle)
{
    return folder + handle + descriptionsuffix;
}

// Used by the endpoint with its OnLog and by the sending side with no sink, which then goes to
// qWarning.
void logtext(const std::function<void(const std::string&)>& sink, const std::string& text)
{
    if (sink)
        sink(text);
    else
        qWarning("Family protocol: %s", text.c_str());
}

} // namespace

// mkdir with 0700 creates the folder. EEXIST is accepted, but the existing folder must then pass
// isprivatefolder, so a folder made by another user or opened to others gives an empty answer,
// never a path.
std::string familyfolder()
{
    const std::string temp = gettempdirectory();
    if (temp.empty())
        return std::string();
    const std::string folder = temp + "family";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return isprivatefolder(folder) ? folder + "/" : std::string();
}

// SO_PEERCRED reports the pid and uid of the process at the other end of a connected local socket.
// A negative descriptor or a short answer gives false and leaves credentials untouched.
bool socketpeercredentials(int descriptor, Tpeercredentials& credentials)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof peer)
        return false;
    credentials.pid = peer.pid;
    credentials.uid = peer.uid;
    return true;
}

// credentials is reset first, so a failed source leaves pid and uid at -1 for the caller's log. A
// negative uid counts as unknown even when the source reports success.
Tpeercheck checkpeer(int descriptor, const Tcredentialsource& source, Tpeercredentials& credentials)
{
    credentials = Tpeercredentials();
    const bool known = source ? source(descriptor, credentials) : socketpeercredentials(descriptor, credentials);
    if (!known || credentials.uid < 0)
        return pc_unknown;
    return credentials.uid == int64_t(geteuid()) ? pc_sameuser : pc_otheruser;
}

// ---- The receiving side ------------------------------------------------------------

struct TRemoteEndpoint::Tconnection {
    // Owned here, not by the server: acceptconnections unparents it. dropconnection releases it to
    // deleteLater.
    std::unique_ptr<QLocalSocket> socket;
    Tframereader reader;
    // Copied into each message's peerpid. It comes from the socket, never from the frame.
    int64_t pid = -1;
    // When the frame under way began (when the connection came, before its first).
    uint64_t started = 0;
};

TRemoteEndpoint::TRemoteEndpoint(QObject* parent) : QObject(parent) {}

TRemoteEndpoint::~TRemoteEndpoint()
{
    // Closing on destruction removes the socket and description files, so the listing does not
    // show a window that is gone.
    close();
}

bool TRemoteEndpoint::isopen() const
{
    return server_ && server_->isListening();
}

// A second call while listening keeps the current handle and socket.
bool TRemoteEndpoint::open()
{
    if (isopen())
        return true;
    const std::string folder = familyfolder();
    if (folder.empty()) {
        log("no private folder for the family's sockets.");
        return false;
    }
    // Shared by every endpoint in the process and never reused, so handles differ. Process 1234
    // opening twice gets "1234-1", then "1234-2", even after a close.
    static std::atomic<int> serial{0};
    const std::string handle = std::to_string(getpid()) + "-" + std::to_string(++serial);
    const QString path = QString::fromStdString(socketpath(folder, handle));
    // A socket left by an ended process that had the same id.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    // Restricts the socket file to this user on top of the private folder.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        log("cannot listen at " + path.toStdString() + ": " + server->errorString().toStdString());
        return false;
    }
    // server_ and handle_ are set only after listen succeeds, so a failed open leaves the endpoint
    // closed with an empty handle.
    connect(server.get(), &QLocalServer::newConnection, this, &TRemoteEndpoint::acceptconnections);
    server_ = std::move(server);
    handle_ = handle;
    return true;
}

void TRemoteEndpoint::close()
{
    // The connections go before the server. Destroying each Tconnection deletes its socket through
    // the unique_ptr.
    connections_.clear();
    if (server_) {
        server_->close();
        server_.reset();
    }
    // An empty handle means the endpoint never opened, so no file is unlinked.
    if (!handle_.empty()) {
        const std::string folder = familyfolder();
        if (!folder.empty()) {
            unlink(descriptionpath(folder, handle_).c_str());
            unlink(socketpath(folder, handle_).c_str());
        }
        handle_.clear();
    }
}

// The file name comes from handle_, so nothing is written while closed.
bool TRemoteEndpoint::publish(const Twindowdescription& description)
{
    const std::string folder = familyfolder();
    if (!isopen() || folder.empty())
        return false;
    return writewholefile(descriptionpath(folder, handle_), encodewindowdescription(description), nullptr,
                          wk_privatefile);
}

void TRemoteEndpoint::log(const std::string& text)
{
    logtext(OnLog, text);
}

// Counts only what the frame readers keep; bytes still in the sockets' own buffers are not
// included.
size_t TRemoteEndpoint::heldbytes() const
{
    size_t total = 0;
    for (const auto& connection : connections_)
        total += connection->reader.held();
    return total;
}

// Candidates are connections holding unfinished bytes, plus holding even if it holds none; the
// smallest started wins. The pointer returned is already freed and is only compared, never used.
TRemoteEndpoint::Tconnection* TRemoteEndpoint::dropoldest(Tconnection* holding, const char* why)
{
    Tconnection* oldest = nullptr;
    for (const auto& connection : connections_)
        if ((connection->reader.held() > 0 || connection.get() == holding) &&
            (!oldest || connection->started < oldest->started))
            oldest = connection.get();
    if (!oldest)
        return nullptr;
    log(std::string("unfinished message dropped: ") + why);
    // Its signals go first: nothing of it runs once it is gone.
    QObject::disconnect(oldest->socket.get(), nullptr, this, nullptr);
    // abort closes at once and discards unread bytes. The sender then sees the disconnect without
    // an acknowledgement, and its send returns false.
    oldest->socket->abort();
    dropconnection(oldest);
    return oldest;
}

void TRemoteEndpoint::acceptconnections()
{
    // One newConnection signal may stand for several pending sockets, so all of them are taken.
    while (QLocalSocket* incoming = server_->nextPendingConnection()) {
        auto connection = std::make_unique<Tconnection>();
        connection->socket.reset(incoming);
        // A pending socket is a child of the server. Unparenting it leaves the unique_ptr as its
        // only owner, so destroying the server does not delete it too.
        incoming->setParent(nullptr);
        Tpeercredentials credentials;
        const Tpeercheck check = checkpeer(int(incoming->socketDescriptor()), credentials_, credentials);
        if (check != pc_sameuser) {
            // Nothing of what it sent is read.
            log(std::string("connection refused: ") + peercheckmessages[check] +
                (credentials.uid >= 0 ? " (user id " + std::to_string(credentials.uid) + ")" : std::string()));
            // Once the loop continues, connection goes out of scope and deletes the socket.
            incoming->abort();
            continue;
        }
        connection->pid = credentials.pid;
        // Stamped on arrival, so an idle connection that never sends still has an age for
        // dropoldest.
        connection->started = ++serial_;
        // Room for the newcomer: a program that keeps connections open
        // without finishing them does not keep the others out.
        while (!connections_.empty() && connections_.size() >= std::max<size_t>(limits_.connections, 1))
            if (!dropoldest(connections_.front().get(), "too many connections under way"))
                break;
        incoming->setReadBufferSize(socketreadbuffer);
        Tconnection* raw = connection.get();
        // raw stays valid while the connection is in connections_. A disconnect defers the drop to
        // the event loop; if the connection is already gone, dropconnection finds nothing.
        connect(incoming, &QLocalSocket::readyRead, this, [this, raw] { readconnection(raw); });
        connect(incoming, &QLocalSocket::disconnected, this, [this, raw] {
            QTimer::singleShot(0, this, [this, raw] { dropconnection(raw); });
        });
        connections_.push_back(std::move(connection));
        // Bytes may have arrived before readyRead was connected, so they are read at once.
        readconnection(raw);
    }
}

void TRemoteEndpoint::dropconnection(Tconnection* connection)
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->get() == connection) {
            // Deleted from the event loop: this may run inside its signals.
            (*it)->socket.release()->deleteLater();
            connections_.erase(it);
            return;
        }
}

void TRemoteEndpoint::readconnection(Tconnection* connection)
{
    QLocalSocket& socket = *connection->socket;
    for (;;) {
        Tremoteframe frame;
        Tframeresult result = connection->reader.next(frame);
        if (result == fr_needmore) {
            // Reading at most wanted() bytes stops at the end of the current frame, so the next
            // frame's bytes stay in the socket.
            const qint64 wanted = qint64(connection->reader.wanted());
            if (wanted <= 0 || socket.bytesAvailable() <= 0)
                return;
            const qint64 count = std::min(wanted, socket.bytesAvailable());
            // The frames under way hold no more than their bound together:
            // the oldest unfinished one goes first, this one too if it is.
            if (connection->reader.held() == 0)
                connection->started = ++serial_;
            // Holders are dropped oldest first until this read fits. If none can go, or this
            // connection is the one dropped, it is gone or blocked, so the function returns
            // without touching it.
            while (heldbytes() + size_t(count) > limits_.heldbytes) {
                const Tconnection* dropped = dropoldest(connection, "the messages under way hold too many bytes");
                if (!dropped || dropped == connection)
                    return;
            }
            const QByteArray bytes = socket.read(count);
            connection->reader.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
            continue;
        }
        // A receiver expects only messages; an acknowledgement sent to it is treated like any
        // other bad frame.
        if (result == fr_ok && frame.kind != fk_message)
            result = fr_badkind;
        if (result != fr_ok) {
            log(std::string("message dropped: ") + frameresultmessages[result]);
            // After any error the reader stays broken, so the connection is closed rather than
            // kept.
            socket.abort();
            return;
        }
        // The sender counts the message as taken from here, whatever the handler later does with
        // it.
        socket.write(QByteArray::fromStdString(encodeacknowledgement(ack_taken)));
        socket.flush();
        frame.message.peerpid = connection->pid;
        // The handler runs from the event loop, never inside the socket's
        // signal: it may show a window or send a message of its own.
        QTimer::singleShot(0, this, [this, message = std::move(frame.message)] {
            if (OnMessage)
                OnMessage(message);
        });
    }
}

// ---- The sending side --------------------------------------------------------------

bool sendremotedata(const Tremotemessage& message, const std::string& target)
{
    // Every check before connectToServer, so a bad handle or unframeable message sends nothing.
    if (target.empty())
        return false;
    std::string frame;
    if (!isvalidwindowhandle(target) || !encodemessageframe(message, frame))
        return false;
    const std::string folder = familyfolder();
    if (folder.empty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketpath(folder, target)));
    if (!socket.waitForConnected(connecttimeout))
        return false;
    Tpeercredentials credentials;
    // The listener's user is checked as well, so a socket at that name run by another user
    // receives no frame.
    if (checkpeer(int(socket.socketDescriptor()), {}, credentials) != pc_sameuser) {
        logtext({}, "not sent to a window of another user.");
        socket.abort();
        return false;
    }

    // Writing and waiting go on in a loop of their own, so that a receiver
    // in this same program, or one that sends to this program meanwhile, is
    // served.
    QEventLoop loop;
    Tframereader reader;
    bool acknowledged = false;
    auto readanswer = [&] {
        Tremoteframe answer;
        for (;;) {
            const Tframeresult result = reader.next(answer);
            if (result == fr_needmore) {
                const qint64 wanted = qint64(reader.wanted());
                if (wanted <= 0 || socket.bytesAvailable() <= 0)
                    return;
                const QByteArray bytes = socket.read(std::min(wanted, socket.bytesAvailable()));
                reader.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
                continue;
            }
            // Any whole frame or reader error ends the wait. Only an acknowledgement with
            // ack_taken gives true; a refusal, a message frame or a bad frame gives false.
            acknowledged = result == fr_ok && answer.kind == fk_acknowledge && answer.status == ack_taken;
            loop.quit();
            return;
        }
    };
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, readanswer);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    // Quits the loop after 15 seconds if no answer, disconnect or error has come.
    QTimer::singleShot(acknowledgetimeout, &loop, &QEventLoop::quit);
    socket.write(frame.data(), qint64(frame.size()));
    // The answer may already be buffered. If it is, acknowledged is set and the check below skips
    // exec, because a quit before exec would not end the loop.
    readanswer();
    if (!acknowledged && socket.state() == QLocalSocket::ConnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The connection is closed whatever the outcome; the receiver sees the disconnect and drops
    // its side.
    socket.abort();
    return acknowledged;
}

bool sendremotedatablock(const std::string& sender, std::string_view descriptor, std::string_view data,
                         const std::string& target, bool flagged)
{
    return sendremotedata(makeremotedatablock(sender, descriptor, data, flagged), target);
}

bool sendremotecommand(const std::string& sender, const std::string& target, uint16_t command)
{
    return sendremotedata(makeremotecommand(sender, command), target);
}

// ---- The listing -------------------------------------------------------------------

namespace {

// The process of a window handle ("1234-5"); -1 for any other name.
int64_t handleowner(std::string_view handle)
{
    if (!isvalidwindowhandle(handle))
        return -1;
    return processidinname(handle, 0, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

} // namespace

size_t removestalefamilyfiles()
{
    const std::string folder = familyfolder();
    if (folder.empty())
        return 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    // fstatat and unlinkat work relative to the open directory, so each name is checked and
    // removed in the same folder.
    const int fd = dirfd(dir);
    const std::string_view suffix = descriptionsuffix;
    size_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        // "1234-5.window" becomes "1234-5". A name that is only ".window" stays whole and fails
        // the handle check.
        const bool description = name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
        if (description)
            name.remove_suffix(suffix.size());
        const int64_t owner = handleowner(name);
        if (owner < 0)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW inspects a link itself, so it is neither a regular file nor a socket
        // and stays. Descriptions must be regular files and handles must be sockets.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid() ||
            !(description ? S_ISREG(st.st_mode) : S_ISSOCK(st.st_mode)))
            continue;
        // A file counts as removed only when unlinkat succeeds.
        if (processendedsince(long(owner), st.st_mtim) && unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

std::vector<Tfamilywindow> listfamilywindows()
{
    std::vector<Tfamilywindow> windows;
    const std::string folder = familyfolder();
    if (folder.empty())
        return windows;
    const QStringList names =
        QDir(QString::fromStdString(folder)).entryList({QString("*") + descriptionsuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        std::string handle = name.toStdString();
        // The name matched "*.window", so at least the suffix can be cut.
        handle.resize(handle.size() - std::char_traits<char>::length(descriptionsuffix));
        if (!isvalidwindowhandle(handle))
            continue;
        const std::string path = descriptionpath(folder, handle);
        struct stat st;
        std::string bytes;
        Tfamilywindow window;
        // The size is checked with lstat before reading, so a link or an oversized file is skipped
        // without being read.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(maxwindowdescription) ||
            !readwholefile(path, bytes) || !parsewindowdescription(bytes, window.description))
            continue;
        // A description whose process no longer runs is skipped here but left in place;
        // removestalefamilyfiles is the one that deletes files.
        if (!processrunning(window.description.pid))
            continue;
        window.handle = std::move(handle);
        windows.push_back(std::move(window));
    }
    return windows;
}
