// The TCP socket class over Windows sockets 1.1.
#include <windows.h>
#include <winsock2.h>

#include "RefCounted.h"
#include "TcpSocket.h"
#include "Text.h"

#include <cstring>
#include <new>

#ifndef SO_EXCLUSIVEADDRUSE
#define SO_EXCLUSIVEADDRUSE ((int)(~SO_REUSEADDR))
#endif

namespace {

constexpr DWORD kSendWindowMs = 1000;
constexpr DWORD kSendAllPauseMs = 30;
constexpr DWORD kWaitSliceMs = 100;
constexpr int kListenBacklog = 5;
constexpr int kInterruptDrain = 256;

// Owns one socket handle, which Open creates and Accept or Attach hands over, and closes it in
// Close or on destruction. Most failures come back as -1, with the reason left in WSAGetLastError
// at best.
class TcpSocket final : public RefCounted<ITcpSocket> {
public:
    explicit TcpSocket(const SocketClock& clock) : clock_(clock) {}
    ~TcpSocket() override { Close(); }

    bool IsOpen() override { return socket_ != INVALID_SOCKET; }
    int Open(bool blocking) override;
    int Close() override;
    int SetBlocking(bool blocking) override;
    int Connect(const char* host, unsigned short port) override;
    int Bind(const char* address, unsigned short port) override;
    int Listen() override { return IsOpen() && listen(socket_, kListenBacklog) == 0 ? 0 : -1; }
    ITcpSocket* Accept() override;
    // The object becomes the owner and will close this handle. Attach only while no socket is
    // held, because the old handle is overwritten, not closed.
    int Attach(SOCKET socket) override
    {
        socket_ = socket;
        return 0;
    }
    SOCKET GetSocket() override { return socket_; }
    int SetSendLimit(unsigned bytesPerSecond) override
    {
        limit_ = bytesPerSecond;
        return 0;
    }
    unsigned GetSendLimit() override { return limit_; }
    int Receive(char* buffer, int size) override;
    int Send(const char* data, int length) override;
    int SendAll(const char* data, int length) override;
    int GetLocalAddress(char* buffer, int size) override;
    int GetPeerAddress(char* buffer, int size) override;
    int GetPeerName(char* buffer, int size) override;
    int Resolve(const char* host, char* out) override;
    int WaitReadable(ITcpSocket* interrupt, unsigned timeoutMs) override;

private:
    int CopyAddress(const sockaddr_in& address, char* buffer, int size);

    SocketClock clock_;
    SOCKET socket_ = INVALID_SOCKET;
    unsigned limit_ = 0;
    DWORD windowStart_ = 0;
    unsigned windowSent_ = 0;
};

// Any socket already held is closed first. If only the mode change fails, the result is -1 while
// the new socket stays open until Close.
int TcpSocket::Open(bool blocking)
{
    Close();
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        return -1;
    }
    return SetBlocking(blocking);
}

int TcpSocket::Close()
{
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    return 0;
}

int TcpSocket::SetBlocking(bool blocking)
{
    // FIONBIO takes 1 for non-blocking, the reverse of this parameter.
    u_long nonBlocking = blocking ? 0 : 1;
    return IsOpen() && ioctlsocket(socket_, FIONBIO, &nonBlocking) == 0 ? 0 : -1;
}

// Resolve turns names and addresses alike into dotted text, which inet_addr then parses. On a
// non-blocking socket a connection still in progress also gives -1, since connect reports it as an
// error.
int TcpSocket::Connect(const char* host, unsigned short port)
{
    char dotted[kDottedAddressSize];
    if (!IsOpen() || Resolve(host, dotted) != 0) {
        return -1;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(dotted);
    return connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

// Plain address reuse would let any other program bind the same port beside this socket and take its
// connections; the exclusive form keeps the port to this socket.
int TcpSocket::Bind(const char* text, unsigned short port)
{
    if (!IsOpen()) {
        return -1;
    }
    // The option has to be set before bind to have any effect on it.
    BOOL exclusive = TRUE;
    if (setsockopt(socket_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0) {
        return -1;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (text) {
        address.sin_addr.s_addr = inet_addr(text);
        if (address.sin_addr.s_addr == INADDR_NONE && strcmp(text, "255.255.255.255") != 0) {
            return -1;
        }
    }
    return bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

ITcpSocket* TcpSocket::Accept()
{
    if (!IsOpen()) {
        return nullptr;
    }
    SOCKET accepted = accept(socket_, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
        return nullptr;
    }
    // The new object shares the clock functions but not the send limit: it starts unlimited, with
    // its own window.
    TcpSocket* peer = new (std::nothrow) TcpSocket(clock_);
    if (!peer) {
        // Nothing owns the accepted handle yet, so it would leak without this.
        closesocket(accepted);
        return nullptr;
    }
    peer->socket_ = accepted;
    return peer;
}

// With a size above 0, a result of 0 means the peer closed its side. A non-blocking socket with no
// data waiting gives -1.
int TcpSocket::Receive(char* buffer, int size)
{
    if (!IsOpen() || !buffer || size < 0) {
        return -1;
    }
    int got = recv(socket_, buffer, size, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

// May take fewer bytes than asked, so callers must use the result. With a limit of 1000 and 900
// bytes already sent in this window, a call with 300 offers 100; once those are sent, the next
// call in the same window returns 0.
int TcpSocket::Send(const char* data, int length)
{
    if (!IsOpen() || !data || length < 0) {
        return -1;
    }
    int offered = length;
    if (limit_ != 0) {
        DWORD now = clock_.now();
        // Unsigned subtraction stays right when the tick counter wraps. A new window starts at the
        // first limited send after the old one ran out, not on a fixed beat.
        if (now - windowStart_ >= kSendWindowMs) {
            windowStart_ = now;
            windowSent_ = 0;
        }
        // SetSendLimit may have lowered the limit below what this window already sent; a plain
        // subtraction would then wrap to a huge allowance.
        unsigned left = windowSent_ < limit_ ? limit_ - windowSent_ : 0;
        if (static_cast<unsigned>(offered) > left) {
            offered = static_cast<int>(left);
        }
        if (offered == 0) {
            return 0;
        }
    }
    int sent = send(socket_, data, offered, 0);
    if (sent == SOCKET_ERROR) {
        return -1;
    }
    // Counts what the system accepted, which can be less than was offered.
    windowSent_ += static_cast<unsigned>(sent);
    return sent;
}

// Repeats Send until all is gone, blocking the caller meanwhile. With a limit of 1000, a fresh
// window and 2500 bytes, 1000 go at once, 1000 in the next window and 500 in the third. Any
// failure gives -1 without telling how much was already sent, and a full buffer on a non-blocking
// socket counts as one.
int TcpSocket::SendAll(const char* data, int length)
{
    int sent = Send(data, length);
    if (sent < 0) {
        return -1;
    }
    int gone = sent;
    while (gone < length) {
        clock_.sleep(kSendAllPauseMs);
        sent = Send(data + gone, length - gone);
        if (sent < 0) {
            return -1;
        }
        gone += sent;
    }
    return length;
}

// inet_ntoa returns storage that the thread's next Winsock call may overwrite, so the text is
// copied at once.
int TcpSocket::CopyAddress(const sockaddr_in& address, char* buffer, int size)
{
    const char* dotted = inet_ntoa(address.sin_addr);
    if (!dotted) {
        return -1;
    }
    CopyText(buffer, size, dotted);
    return 0;
}

int TcpSocket::GetLocalAddress(char* buffer, int size)
{
    sockaddr_in address = {};
    int length = sizeof address;
    if (!buffer || size < 1 || !IsOpen() ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    return CopyAddress(address, buffer, size);
}

int TcpSocket::GetPeerAddress(char* buffer, int size)
{
    sockaddr_in address = {};
    int length = sizeof address;
    if (!buffer || size < 1 || !IsOpen() ||
        getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    return CopyAddress(address, buffer, size);
}

int TcpSocket::GetPeerName(char* buffer, int size)
{
    sockaddr_in address = {};
    int length = sizeof address;
    if (!buffer || size < 1 || !IsOpen() ||
        getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    // The reverse lookup can block the calling thread even when the socket is non-blocking.
    const hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&address.sin_addr), sizeof address.sin_addr,
                                         AF_INET);
    if (!entry || !entry->h_aliases || !entry->h_aliases[0]) {
        return -1;
    }
    CopyText(buffer, size, entry->h_aliases[0]);
    return 0;
}

// out holds kDottedAddressSize bytes: a dotted address that would not fit there is no IPv4 address.
// Four decimal numbers of 0 to 255 joined by dots and nothing else. A leading zero is refused too: the system's
// conversion reads "010" as octal, so such text would reach another address than the one it shows.
bool IsDottedAddress(const char* text)
{
    for (int part = 0; part < 4; ++part) {
        // Parts after the first need a dot before them; text that ends early fails here on its
        // NUL.
        if (part > 0 && *text++ != '.') {
            return false;
        }
        int value = 0, digits = 0;
        // Reading stops at four digits, enough to detect a part that is too long while value
        // cannot overflow.
        for (; *text >= '0' && *text <= '9' && digits < 4; ++text, ++digits) {
            value = value * 10 + (*text - '0');
        }
        // text[-digits] is the first digit of the part just read: "010" is refused, a lone "0"
        // passes.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[-digits] == '0')) {
            return false;
        }
    }
    return *text == '\0';
}

// Needs no open socket. Text that starts with a digit is taken as an address and is not looked up,
// so a host named "1host" gives -1. For other names the first IPv4 address found is used, and the
// lookup may block.
int TcpSocket::Resolve(const char* host, char* out)
{
    if (!host || !out || !*host) {
        return -1;
    }
    if (host[0] >= '0' && host[0] <= '9') {
        if (!IsDottedAddress(host)) {
            return -1;
        }
        CopyText(out, kDottedAddressSize, host);
        return 0;
    }
    const hostent* entry = gethostbyname(host);
    // The length check guards the fixed-size copy below.
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != static_cast<int>(sizeof(in_addr)) ||
        !entry->h_addr_list || !entry->h_addr_list[0]) {
        return -1;
    }
    in_addr first;
    memcpy(&first, entry->h_addr_list[0], sizeof first);
    const char* dotted = inet_ntoa(first);
    if (!dotted) {
        return -1;
    }
    CopyText(out, kDottedAddressSize, dotted);
    return 0;
}

// A failed select is not tried again: a socket closed under the wait would fail every select at once, and a
// wait without a time limit would then spin for ever.
int TcpSocket::WaitReadable(ITcpSocket* interrupt, unsigned timeoutMs)
{
    if (!IsOpen()) {
        return -1;
    }
    const SOCKET other = interrupt ? interrupt->GetSocket() : INVALID_SOCKET;
    const DWORD start = clock_.now();
    for (;;) {
        // A timeout of 0 means no limit. The time is checked once per slice, so a quiet wait of
        // 250 ms ends after about 300.
        const DWORD waited = clock_.now() - start;
        if (timeoutMs != 0 && waited >= timeoutMs) {
            return -1;
        }
        // select overwrites the set with its answer, so it is rebuilt for each round.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        if (other != INVALID_SOCKET) {
            FD_SET(other, &readable);
        }
        // The second field is in microseconds: 100 ms becomes 100000.
        timeval slice = {0, static_cast<long>(kWaitSliceMs * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (ready == SOCKET_ERROR) {
            return -1;
        }
        if (ready == 0) {
            continue;
        }
        // This socket goes first: when both are readable the result is 0 and the interrupt's bytes
        // stay queued. A closed connection, or one waiting on a listening socket, also counts as
        // readable.
        if (FD_ISSET(socket_, &readable)) {
            return 0;
        }
        if (other != INVALID_SOCKET && FD_ISSET(other, &readable)) {
            char drained[kInterruptDrain];
            // Bytes on the interrupt socket are discarded and the wait goes on; its closing or a
            // failed read ends the wait with -2.
            if (recv(other, drained, sizeof drained, 0) <= 0) {
                return -2;
            }
        }
    }
}

}  // namespace

ITcpSocket* NewTcpSocket(const SocketClock& clock)
{
    return new (std::nothrow) TcpSocket(clock);
}

IObject* MakeTcpSocket()
{
    return NewTcpSocket();
}
