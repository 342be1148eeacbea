// Family messages between endpoints: a block sent to a window arrives with
// the sender's handle and process; the socket lives in a private folder; a
// program of another user is refused before anything it sent is read (the
// credential check driven by a stand-in id on a socket pair and on a real
// endpoint); an over-long or malformed frame is dropped and logged; a window
// publishes itself for the listing and is gone when it closes; what ended
// copies left in the folder goes at the start.
#include "common/memorystream.h"
#include "platform/familytransport.h"
#include "platform/system.h"
#include "support/eventwait.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

mode_t modeof(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// A socket of the test's own connected to an endpoint, events served
// meanwhile; false when the endpoint refused it.
bool connectraw(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    return serveuntil([&] { return socket.state() != QLocalSocket::ConnectingState; }) &&
           socket.state() == QLocalSocket::ConnectedState;
}

// Every test runs with a runtime folder of its own.
class FamilyTransport : public ::testing::Test {
protected:
    TTempFolder runtime;
    TScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

struct Treceiver {
    TRemoteEndpoint endpoint;
    std::vector<Tremotemessage> messages;
    std::vector<std::string> log;

    Treceiver()
    {
        endpoint.OnMessage = [this](const Tremotemessage& m) { messages.push_back(m); };
        endpoint.OnLog = [this](const std::string& text) { log.push_back(text); };
    }
    bool logged(const std::string& part) const
    {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(FamilyTransport, SocketsLiveInAPrivateFolder)
{
    const std::string folder = familyfolder();
    ASSERT_EQ(folder, runtime.path() + "/tamsel/family/");
    EXPECT_EQ(modeof(folder), 0700u);
    TRemoteEndpoint endpoint;
    ASSERT_TRUE(endpoint.open());
    EXPECT_TRUE(isvalidwindowhandle(endpoint.handle()));
    EXPECT_EQ(endpoint.handle().rfind(std::to_string(getpid()) + "-", 0), 0u);
    struct stat st;
    ASSERT_EQ(lstat((folder + endpoint.handle()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    const std::string handle = endpoint.handle();
    endpoint.close();
    EXPECT_TRUE(endpoint.handle().empty());
    EXPECT_NE(lstat((folder + handle).c_str(), &st), 0);
}

TEST_F(FamilyTransport, ABlockArrivesWithItsSenderAndProcess)
{
    Treceiver receiver;
    ASSERT_TRUE(receiver.endpoint.open());
    const std::string data("\x3E\x01\xC9", 3);
    ASSERT_TRUE(sendremotedatablock("55-1", "record", data, receiver.endpoint.handle(), false));
    ASSERT_TRUE(serveuntil([&] { return receiver.messages.size() == 1; }));
    const Tremotemessage& m = receiver.messages[0];
    EXPECT_EQ(m.sender, "55-1");
    EXPECT_EQ(m.peerpid, int64_t(getpid()));
    std::string text;
    TMemoryStream stream;
    int32_t command;
    EXPECT_EQ(readremotedata(m, text, stream, command), rmc_datablock);
    EXPECT_EQ(text, "record");
    EXPECT_EQ(stream.bytes(), data);

    ASSERT_TRUE(sendremotecommand("55-1", receiver.endpoint.handle(), rmcmd_exit));
    ASSERT_TRUE(serveuntil([&] { return receiver.messages.size() == 2; }));
    EXPECT_EQ(receiver.messages[1].code(), rmc_command);
    EXPECT_EQ(receiver.messages[1].low(), rmcmd_exit);
    EXPECT_TRUE(receiver.log.empty());
}

TEST_F(FamilyTransport, ALargeBlockTravelsWhole)
{
    Treceiver receiver;
    ASSERT_TRUE(receiver.endpoint.open());
    std::string data(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_TRUE(sendremotedatablock("55-1", "big", data, receiver.endpoint.handle(), false));
    ASSERT_TRUE(serveuntil([&] { return receiver.messages.size() == 1; }));
    EXPECT_EQ(receiver.messages[0].payload.substr(4 + 3), data);
}

TEST_F(FamilyTransport, NothingIsSentWithoutAWindowToSendTo)
{
    Treceiver receiver;
    ASSERT_TRUE(receiver.endpoint.open());
    EXPECT_FALSE(sendremotecommand("1-1", "", rmcmd_accept));
    EXPECT_FALSE(sendremotecommand("1-1", "999999-9", rmcmd_accept));
    EXPECT_FALSE(sendremotecommand("1-1", "../" + receiver.endpoint.handle(), rmcmd_accept));
    EXPECT_FALSE(sendremotecommand("not a handle", receiver.endpoint.handle(), rmcmd_accept));
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.messages.empty());
}

TEST_F(FamilyTransport, PeerCheckOnASocketPair)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Tpeercredentials found;
    EXPECT_EQ(checkpeer(pair[0], {}, found), pc_sameuser);
    EXPECT_EQ(found.pid, int64_t(getpid()));
    EXPECT_EQ(found.uid, int64_t(geteuid()));

    auto otheruser = [](int, Tpeercredentials& c) {
        c.pid = 1;
        c.uid = int64_t(geteuid()) + 1;
        return true;
    };
    EXPECT_EQ(checkpeer(pair[0], otheruser, found), pc_otheruser);
    EXPECT_EQ(checkpeer(pair[0], [](int, Tpeercredentials&) { return false; }, found), pc_unknown);
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(checkpeer(-1, {}, found), pc_unknown);
}

TEST_F(FamilyTransport, AProgramOfAnotherUserIsRefusedUnread)
{
    Treceiver receiver;
    std::vector<int> asked;
    receiver.endpoint.setcredentialsource([&asked](int descriptor, Tpeercredentials& c) {
        asked.push_back(descriptor);
        c.pid = 4321;
        c.uid = int64_t(geteuid()) + 1;
        return true;
    });
    ASSERT_TRUE(receiver.endpoint.open());
    EXPECT_FALSE(sendremotedatablock("1-1", "record", "data", receiver.endpoint.handle(), false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.messages.empty());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(receiver.logged("another user")) << (receiver.log.empty() ? "" : receiver.log[0]);
    EXPECT_TRUE(receiver.logged("4321") || receiver.logged(std::to_string(geteuid() + 1)));

    // The same endpoint takes the message once the peer is this user.
    receiver.endpoint.setcredentialsource({});
    EXPECT_TRUE(sendremotedatablock("1-1", "record", "data", receiver.endpoint.handle(), false));
    EXPECT_TRUE(serveuntil([&] { return receiver.messages.size() == 1; }));
}

TEST_F(FamilyTransport, OverlongAndMalformedFramesAreDroppedAndLogged)
{
    struct Row {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    std::string good;
    ASSERT_TRUE(encodemessageframe(makeremotecommand("1-1", rmcmd_accept), good));
    std::string overlong = "VRKF";
    overlong += '\x01';
    overlong += char(fk_message);
    overlong += intasstring(int32_t(maxframebody + 1));
    const Row rows[] = {
        {"a frame longer than its cap", overlong, "longer"},
        {"bytes of another protocol", "hello, this is no frame", "no frame"},
        {"an acknowledgement sent to a window", encodeacknowledgement(ack_taken), "unknown kind"},
    };
    for (const Row& row : rows) {
        Treceiver receiver;
        ASSERT_TRUE(receiver.endpoint.open());
        QLocalSocket raw;
        ASSERT_TRUE(connectraw(raw, QString::fromStdString(familyfolder() + receiver.endpoint.handle()))) << row.what;
        raw.write(row.bytes.data(), qint64(row.bytes.size()));
        raw.flush();
        ASSERT_TRUE(serveuntil([&] { return raw.state() != QLocalSocket::ConnectedState; })) << row.what;
        EXPECT_EQ(raw.bytesAvailable(), 0) << row.what << ": no acknowledgement";
        EXPECT_TRUE(receiver.logged(row.logged)) << row.what;
        EXPECT_TRUE(receiver.messages.empty()) << row.what;
    }
}

// Any number of connections of this user were kept, each holding up to one
// frame of 16 MB unfinished (30 of them held 568 MB). The connections and
// the bytes held are bounded: past either bound the oldest unfinished frame
// goes, the newest connection stays, and a whole message still arrives.
TEST_F(FamilyTransport, ManyUnfinishedConnectionsAreBounded)
{
    struct Row {
        const char* what;
        Tendpointlimits limits;
        int connections;
        size_t bodybytes;  // sent of each frame, which never ends
        const char* logged;
    } rows[] = {
        {"frames holding too many bytes", {4, 64 * 1024}, 12, 30000, "too many bytes"},
        {"many connections, each a little", {4, 1024 * 1024}, 10, 1000, "too many connections"},
        {"the standard bounds", Tendpointlimits(), 30, 10, "too many connections"},
    };
    std::string header = "VRKF";
    header += '\x01';
    header += char(fk_message);
    header += intasstring(int32_t(maxframebody));
    for (const Row& row : rows) {
        Treceiver receiver;
        receiver.endpoint.setlimits(row.limits);
        ASSERT_TRUE(receiver.endpoint.open()) << row.what;
        const QString path = QString::fromStdString(familyfolder() + receiver.endpoint.handle());
        std::vector<std::unique_ptr<QLocalSocket>> raws;
        size_t mostconnections = 0, mostheld = 0;
        for (int k = 0; k < row.connections; ++k) {
            auto raw = std::make_unique<QLocalSocket>();
            ASSERT_TRUE(connectraw(*raw, path)) << row.what << " #" << k;
            const std::string bytes = header + std::string(row.bodybytes, char('a' + k % 26));
            raw->write(bytes.data(), qint64(bytes.size()));
            raw->flush();
            QLocalSocket* sent = raw.get();
            EXPECT_TRUE(serveuntil([&] { return sent->bytesToWrite() == 0; })) << row.what;
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            mostconnections = std::max(mostconnections, receiver.endpoint.connectioncount());
            mostheld = std::max(mostheld, receiver.endpoint.heldbytes());
            raws.push_back(std::move(raw));
        }
        EXPECT_LE(mostconnections, row.limits.connections) << row.what;
        EXPECT_LE(mostheld, row.limits.heldbytes) << row.what;
        EXPECT_TRUE(receiver.logged(row.logged)) << row.what;
        // The oldest went, the newest is kept.
        EXPECT_TRUE(serveuntil([&] { return raws.front()->state() != QLocalSocket::ConnectedState; })) << row.what;
        EXPECT_EQ(raws.back()->state(), QLocalSocket::ConnectedState) << row.what;
        // A whole message is taken all the same.
        EXPECT_TRUE(sendremotedatablock("1-1", "record", "data", receiver.endpoint.handle(), false)) << row.what;
        EXPECT_TRUE(serveuntil([&] { return receiver.messages.size() == 1; })) << row.what;
        EXPECT_LE(receiver.endpoint.connectioncount(), row.limits.connections) << row.what;
    }
}

TEST_F(FamilyTransport, WindowsArePublishedForTheListing)
{
    TRemoteEndpoint endpoint;
    Twindowdescription d;
    EXPECT_FALSE(endpoint.publish(d)) << "nothing is published before the socket is open";
    ASSERT_TRUE(endpoint.open());
    d.pid = getpid();
    d.windowclass = "Tmainform";
    d.caption = "Tamsel    ";
    d.visible = d.enabled = true;
    d.width = 900;
    d.height = 600;
    ASSERT_TRUE(endpoint.publish(d));
    EXPECT_EQ(modeof(familyfolder() + endpoint.handle() + ".window"), 0600u);

    // A description left by a program that ended is passed over.
    Twindowdescription dead = d;
    dead.pid = 0x7FFFFFF0;
    ASSERT_TRUE(writewholefile(familyfolder() + "2147483632-1.window", encodewindowdescription(dead)));
    ASSERT_TRUE(writewholefile(familyfolder() + "9-9.window", "damaged"));

    std::vector<Tfamilywindow> windows = listfamilywindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].handle, endpoint.handle());
    EXPECT_EQ(windows[0].description.caption, "Tamsel    ");
    EXPECT_EQ(windows[0].description.width, 900u);
    endpoint.close();
    EXPECT_TRUE(listfamilywindows().empty());
}

// Copies of the program that were killed left their sockets and window
// descriptions in the family folder for good. At the start the entries of
// ended processes go; those of a running one, links, folders and other
// names stay.
TEST_F(FamilyTransport, TheFilesOfEndedCopiesGoAtTheStart)
{
    const std::string folder = familyfolder();
    ASSERT_FALSE(folder.empty());
    TRemoteEndpoint endpoint;
    ASSERT_TRUE(endpoint.open());
    Twindowdescription d;
    d.pid = getpid();
    ASSERT_TRUE(endpoint.publish(d));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_TRUE(waitforchild(child, status));
    const std::string dead = std::to_string(child);
    // The socket a killed copy left: bound, never removed.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketname = folder + dead + "-1";
    ASSERT_LT(socketname.size(), sizeof address.sun_path);
    std::copy(socketname.begin(), socketname.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(writewholefile(folder + dead + "-1.window", "left"));
    ASSERT_EQ(symlink("elsewhere", (folder + dead + "-2.window").c_str()), 0);
    ASSERT_EQ(mkdir((folder + dead + "-3").c_str(), 0700), 0);
    ASSERT_TRUE(writewholefile(folder + dead + "-4", "a plain file under a socket's name"));
    ASSERT_TRUE(writewholefile(folder + "notes.txt", "x"));

    EXPECT_EQ(removestalefamilyfiles(), 2u);
    std::vector<std::string> left;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                left.push_back(entry->d_name);
        closedir(dir);
    }
    std::vector<std::string> expected = {dead + "-2.window", dead + "-3",          dead + "-4",
                                         endpoint.handle(),  endpoint.handle() + ".window", "notes.txt"};
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(removestalefamilyfiles(), 0u);
}
