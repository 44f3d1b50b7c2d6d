// The TCP socket over loopback, with a clock of the test's own for the send limit and the wait's time limit.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/TcpSocket.h"

namespace {

DWORD g_now = 50000;
DWORD g_stepPerRead = 0;              // how far the clock moves each time it is read
std::function<void()> g_onRead;       // runs at each read of the clock (then is kept)
int g_sleeps = 0;

DWORD WINAPI FakeNow()
{
    if (g_onRead) {
        g_onRead();
    }
    g_now += g_stepPerRead;
    return g_now;
}

void WINAPI FakeSleep(DWORD ms)
{
    ++g_sleeps;
    g_now += ms;
}

SocketClock FakeClock()
{
    SocketClock clock;
    clock.now = FakeNow;
    clock.sleep = FakeSleep;
    return clock;
}

class TcpSocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 50000;
        g_stepPerRead = 0;
        g_onRead = nullptr;
        g_sleeps = 0;
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
        listener_.Reset(NewTcpSocket(FakeClock()));
        ASSERT_EQ(0, listener_->Open(true));
        ASSERT_EQ(0, listener_->Bind("127.0.0.1", 0));
        ASSERT_EQ(0, listener_->Listen());
        sockaddr_in address = {};
        int length = sizeof address;
        ASSERT_EQ(0, getsockname(listener_->GetSocket(), reinterpret_cast<sockaddr*>(&address), &length));
        port_ = ntohs(address.sin_port);
    }
    void TearDown() override
    {
        g_onRead = nullptr;
        listener_.Reset();
        WSACleanup();
    }

    // A connected pair: the client made here, the server end accepted from the listener.
    void Connect(Ref<ITcpSocket>& client, Ref<ITcpSocket>& server)
    {
        client.Reset(NewTcpSocket(FakeClock()));
        ASSERT_EQ(0, client->Open(true));
        ASSERT_EQ(0, client->Connect("127.0.0.1", port_));
        server.Reset(listener_->Accept());
        ASSERT_TRUE(server);
    }

    // Everything the socket can give until `want` bytes came or the peer closed.
    static std::string ReceiveAll(ITcpSocket* s, size_t want)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < want) {
            int n = s->Receive(buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, n);
        }
        return got;
    }

    static bool Readable(SOCKET s)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval none = {0, 0};
        return select(0, &set, nullptr, nullptr, &none) == 1;
    }

    Ref<ITcpSocket> listener_;
    unsigned short port_ = 0;
};

TEST_F(TcpSocketTest, ConnectsAcceptsAndCarriesDataBothWays)
{
    IObject* made = nullptr;
    ASSERT_EQ(0, CreateObject(ObjectTypeTcpSocket, &made));
    Ref<ITcpSocket> client(static_cast<ITcpSocket*>(made));
    EXPECT_FALSE(client->IsOpen());
    EXPECT_EQ(-1, client->Send("x", 1));
    ASSERT_EQ(0, client->Open(true));
    ASSERT_EQ(0, client->Connect("127.0.0.1", port_));
    Ref<ITcpSocket> server(listener_->Accept());
    ASSERT_TRUE(server);
    EXPECT_EQ(1, server->GetRefCount());
    EXPECT_EQ(0u, server->GetSendLimit());

    EXPECT_EQ(5, client->Send("hello", 5));
    EXPECT_EQ("hello", ReceiveAll(server.Get(), 5));
    EXPECT_EQ(3, server->SendAll("abc", 3));
    EXPECT_EQ("abc", ReceiveAll(client.Get(), 3));

    char text[kDottedAddressSize];
    EXPECT_EQ(0, server->GetLocalAddress(text, sizeof text));
    EXPECT_STREQ("127.0.0.1", text);
    EXPECT_EQ(0, client->GetPeerAddress(text, sizeof text));
    EXPECT_STREQ("127.0.0.1", text);
    char small[4];
    EXPECT_EQ(0, client->GetPeerAddress(small, sizeof small));
    EXPECT_STREQ("127", small);

    EXPECT_EQ(0, client->Close());
    EXPECT_FALSE(client->IsOpen());
    char buffer[8];
    EXPECT_EQ(0, server->Receive(buffer, sizeof buffer));  // the peer closed
}

TEST_F(TcpSocketTest, ABoundPortIsHeldForThisSocketAlone)
{
    Ref<ITcpSocket> second(NewTcpSocket());
    ASSERT_EQ(0, second->Open(true));
    EXPECT_EQ(-1, second->Bind("127.0.0.1", port_));
    EXPECT_EQ(-1, second->Bind("not an address", 0));

    // A program that asks for address reuse itself cannot bind beside it either.
    SOCKET intruder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, intruder);
    BOOL reuse = TRUE;
    setsockopt(intruder, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_NE(0, bind(intruder, reinterpret_cast<sockaddr*>(&address), sizeof address));
    closesocket(intruder);

    Ref<ITcpSocket> nobody(NewTcpSocket());
    ASSERT_EQ(0, nobody->Open(true));
    ASSERT_EQ(0, nobody->Bind(nullptr, 0));
    sockaddr_in own = {};
    int length = sizeof own;
    ASSERT_EQ(0, getsockname(nobody->GetSocket(), reinterpret_cast<sockaddr*>(&own), &length));
    unsigned short unused = ntohs(own.sin_port);
    nobody->Close();
    Ref<ITcpSocket> refused(NewTcpSocket());
    ASSERT_EQ(0, refused->Open(true));
    EXPECT_EQ(-1, refused->Connect("127.0.0.1", unused));  // nobody listens there
}

TEST_F(TcpSocketTest, SendLimitCountsBytesPerSecondOfTheClock)
{
    Ref<ITcpSocket> client, server;
    Connect(client, server);
    std::string data(1500, 'd');
    EXPECT_EQ(1500, client->Send(data.data(), 1500));  // no limit
    ASSERT_EQ(0, client->SetSendLimit(1000));
    EXPECT_EQ(1000u, client->GetSendLimit());
    g_now += 1000;  // a new second
    struct Step {
        DWORD advance;
        int length;
        int sent;
    } steps[] = {
        {0, 1500, 1000},  // cut to the limit
        {0, 500, 0},      // the second is used up
        {999, 500, 0},    // still the same second
        {1, 500, 500},    // a new one
        {0, 700, 500},    // what this second leaves
        {5000, 10, 10},
    };
    int total = 1500;
    for (const Step& s : steps) {
        g_now += s.advance;
        EXPECT_EQ(s.sent, client->Send(data.data(), s.length)) << "after " << s.advance;
        total += s.sent;
    }
    EXPECT_EQ(static_cast<size_t>(total), ReceiveAll(server.Get(), total).size());

    // SendAll waits out the limit in 30 ms pauses until everything has gone.
    g_sleeps = 0;
    std::string all(2500, 'a');
    EXPECT_EQ(2500, client->SendAll(all.data(), 2500));
    EXPECT_GE(g_sleeps, 2 * 1000 / 30 - 1);
    EXPECT_EQ(all, ReceiveAll(server.Get(), 2500));
}

TEST_F(TcpSocketTest, WaitReadableEndsOnDataTimeInterruptCloseOrAFailedWait)
{
    Ref<ITcpSocket> client, server;
    Connect(client, server);
    Ref<ITcpSocket> ringer, bell;
    Connect(ringer, bell);

    g_stepPerRead = 100;  // each slice of the wait takes the clock 100 ms on
    EXPECT_EQ(-1, server->WaitReadable(bell.Get(), 500));

    // Data on the interrupt socket is dropped and the wait goes on.
    ASSERT_EQ(3, ringer->Send("zzz", 3));
    EXPECT_EQ(-1, server->WaitReadable(bell.Get(), 800));
    EXPECT_FALSE(Readable(bell->GetSocket()));

    // Without a time limit the clock does not end the wait: data that comes after a long while does.
    g_stepPerRead = 3600000;
    int reads = 0;
    g_onRead = [&] {
        if (++reads == 4) {
            client->Send("!", 1);
        }
    };
    EXPECT_EQ(0, server->WaitReadable(bell.Get(), 0));
    EXPECT_GE(reads, 4);
    g_onRead = nullptr;
    char buffer[4];
    EXPECT_EQ(1, server->Receive(buffer, sizeof buffer));

    // The interrupt's peer closing ends it.
    ringer->Close();
    EXPECT_EQ(-2, server->WaitReadable(bell.Get(), 0));

    // A wait that cannot be made any more ends at once instead of being tried again for ever.
    Ref<ITcpSocket> stale(NewTcpSocket(FakeClock()));
    ASSERT_EQ(0, stale->Open(true));
    SOCKET gone = stale->GetSocket();
    closesocket(gone);
    EXPECT_EQ(-1, stale->WaitReadable(nullptr, 0));
    stale->Attach(INVALID_SOCKET);
}

TEST_F(TcpSocketTest, ResolveGivesDottedAddressesWithinTheirSize)
{
    Ref<ITcpSocket> s(NewTcpSocket());
    struct Case {
        const char* host;
        int result;
        const char* dotted;
    } cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"10.1.2.3", 0, "10.1.2.3"},
        {"localhost", 0, "127.0.0.1"},
        {"255.255.255.255", 0, "255.255.255.255"},
        {"1234567890.1234567890", -1, "untouched"},  // would not fit: no address
        {"", -1, "untouched"},
        {"0.0.0.0", 0, "0.0.0.0"},
        // text that starts with a digit is an address only when it is one, whole
        {"127.0.0.1x", -1, "untouched"},
        {"1.2.3.4.5", -1, "untouched"},
        {"999.1.1.1", -1, "untouched"},
        {"256.0.0.1", -1, "untouched"},
        {"1.2.3", -1, "untouched"},
        {"1..2.3", -1, "untouched"},
        {"1.2.3.", -1, "untouched"},
        {"1.2.3.4 ", -1, "untouched"},
        {"1.2.3.-4", -1, "untouched"},
        {"010.0.0.1", -1, "untouched"},  // the system would read it as octal: 8.0.0.1
        {"1.2.3.0004", -1, "untouched"},
        {"0x7f.0.0.1", -1, "untouched"},
    };
    for (const Case& c : cases) {
        char out[kDottedAddressSize + 4] = "untouched";
        EXPECT_EQ(c.result, s->Resolve(c.host, out)) << c.host;
        EXPECT_STREQ(c.dotted, out) << c.host;
        EXPECT_EQ('\0', out[kDottedAddressSize + 3]);
    }
    EXPECT_EQ(-1, s->Resolve(nullptr, nullptr));

    // A non-blocking connect still in progress counts as a failure; a non-blocking read with nothing waiting too.
    Ref<ITcpSocket> eager(NewTcpSocket());
    ASSERT_EQ(0, eager->Open(false));
    EXPECT_EQ(-1, eager->Connect("127.0.0.1", port_));
    Ref<ITcpSocket> pending(listener_->Accept());
    ASSERT_TRUE(pending);
    ASSERT_EQ(0, pending->SetBlocking(false));
    char buffer[4];
    EXPECT_EQ(-1, pending->Receive(buffer, sizeof buffer));
}

}  // namespace
