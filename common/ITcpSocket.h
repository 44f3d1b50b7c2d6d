#pragma once
#include <windows.h>
#include <winsock2.h>

#include "IObject.h"

// One IPv4 stream socket of Windows sockets 1.1 (CreateObject type 5). The class does not start the sockets
// library: the process must have called WSAStartup before it uses a socket. Results are 0 or -1 unless said
// otherwise; every sockets-library failure is -1 and leaves the object as it was (Open has closed the earlier
// socket). Text goes into (buffer, size) cut to size - 1 characters and always terminated. The slot order is
// the library's contract: never reorder.
struct ITcpSocket : IObject {
    virtual bool IsOpen() = 0;
    // Closes any held socket, makes a new one and sets its blocking mode.
    virtual int Open(bool blocking) = 0;
    virtual int Close() = 0;
    virtual int SetBlocking(bool blocking) = 0;
    // Resolves the host and connects; a non-blocking connect still in progress is reported as -1.
    virtual int Connect(const char* host, unsigned short port) = 0;
    // Binds to the dotted address (null: every address) and the port. The address is taken for this socket
    // alone: no other socket, in this process or another, can bind it while this one holds it.
    virtual int Bind(const char* address, unsigned short port) = 0;
    // Backlog 5.
    virtual int Listen() = 0;
    // A new socket object (one reference, no send limit) for the next connection, or null.
    virtual ITcpSocket* Accept() = 0;
    // Takes the handle; an earlier handle is not closed.
    virtual int Attach(SOCKET socket) = 0;
    virtual SOCKET GetSocket() = 0;
    // Bytes per second; 0 = no limit.
    virtual int SetSendLimit(unsigned bytesPerSecond) = 0;
    virtual unsigned GetSendLimit() = 0;
    // Bytes received, 0 when the peer closed, -1 on error.
    virtual int Receive(char* buffer, int size) = 0;
    // One send, cut to what the limit leaves in the current second (which may be 0): the bytes taken, or -1.
    virtual int Send(const char* data, int length) = 0;
    // Sends until everything has gone, sleeping 30 ms between sends: length, or -1 on any send error.
    virtual int SendAll(const char* data, int length) = 0;
    virtual int GetLocalAddress(char* buffer, int size) = 0;
    virtual int GetPeerAddress(char* buffer, int size) = 0;
    // The first alias of the peer's address; -1 when the lookup fails or there is none.
    virtual int GetPeerName(char* buffer, int size) = 0;
    // A host that begins with a digit is taken as a dotted address as it stands, any other is looked up by name
    // and its first address taken; the dotted text goes to out, which holds kDottedAddressSize bytes.
    virtual int Resolve(const char* host, char* out) = 0;
    // 0 readable, -1 timeout (0 = none) or a failed wait, -2 the interrupt socket's peer closed or it failed.
    // Data arriving on the interrupt socket is dropped and does not end the wait.
    virtual int WaitReadable(ITcpSocket* interrupt, unsigned timeoutMs) = 0;
};

// "255.255.255.255" and its NUL.
constexpr int kDottedAddressSize = 16;
