/*
 * Runs a loopback HTTP server whose replies are set by the test. The constructor opens the
 * listener and starts a thread on Serve, which accepts one client at a time and passes it to
 * Answer. Answer reads the request head, notes its target and sends the reply stored for it. The
 * test's thread and the server's share the replies and the noted targets under lock_, while stop_
 * tells the loops to end.
 */
#include <winsock2.h>
#include <windows.h>

#include "strip/tests/LocalHttpServer.h"

#include <cstdio>

LocalHttpServer::LocalHttpServer()
{
    // Comes before the steps that can fail, because the destructor deletes the lock in any case.
    InitializeCriticalSection(&lock_);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) {
        return;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads back which one it was.
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return;
    }
    thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
    if (thread_) {
        // Set last, so ok() is true only when every step before has worked.
        port_ = ntohs(address.sin_port);
    }
}

LocalHttpServer::~LocalHttpServer()
{
    // stop_ is set before the listener closes: the close makes a blocked accept fail, and Answer's
    // long loops see the flag.
    InterlockedExchange(&stop_, 1);
    if (listener_ != INVALID_SOCKET) {
        closesocket(listener_);
    }
    if (thread_) {
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    WSACleanup();
    DeleteCriticalSection(&lock_);
}

// Replaces an earlier reply for the same path and may be called while the server runs. The key is
// compared with the whole request target, query included.
void LocalHttpServer::Set(const std::string& path, const Reply& reply)
{
    EnterCriticalSection(&lock_);
    replies_[path] = reply;
    LeaveCriticalSection(&lock_);
}

std::vector<std::string> LocalHttpServer::Requests()
{
    EnterCriticalSection(&lock_);
    std::vector<std::string> seen = requests_;
    LeaveCriticalSection(&lock_);
    return seen;
}

DWORD WINAPI LocalHttpServer::Serve(LPVOID param)
{
    LocalHttpServer* self = static_cast<LocalHttpServer*>(param);
    while (!self->stop_) {
        SOCKET client = accept(self->listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            break;
        }
        self->Answer(client);
        closesocket(client);
    }
    return 0;
}

void LocalHttpServer::Answer(SOCKET client)
{
    // Each recv gives up after 5 s, so a silent client cannot hold the only serving thread for
    // good.
    DWORD timeout = 5000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string request;
    char block[2048];
    // A blank line ends the request head. A client that leaves or falls silent before it gets no
    // answer and is not noted.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, block, sizeof block, 0);
        if (got <= 0) {
            return;
        }
        request.append(block, got);
    }
    // In "GET /a?x=1 HTTP/1.0" the blanks are at 3 and 10, so the target is the 6 characters from
    // 4.
    const size_t space = request.find(' ');
    const size_t end = request.find(' ', space + 1);
    const std::string target = request.substr(space + 1, end - space - 1);
    Reply reply;
    reply.status = 404;
    EnterCriticalSection(&lock_);
    requests_.push_back(target);
    auto found = replies_.find(target);
    if (found != replies_.end()) {
        // Copied under the lock, so that Set can change the map while this reply is being sent.
        reply = found->second;
    }
    LeaveCriticalSection(&lock_);
    if (reply.endless && !reply.body.empty()) {
        const char head[] = "HTTP/1.0 200 X\r\nContent-Type: text/html\r\n\r\n";
        send(client, head, sizeof head - 1, 0);
        // Ends when the client closes; 2 GiB at the most.
        for (unsigned long long sent = 0; sent < (2ull << 30) && !stop_;) {
            const int n = send(client, reply.body.data(), static_cast<int>(reply.body.size()), 0);
            if (n <= 0) {
                break;
            }
            sent += static_cast<unsigned>(n);
        }
        return;
    }
    char head[512];
    // The last \r\n is the blank line that ends the head, so extraHeaders must close each of its
    // lines with \r\n itself. Content-Length gives the full body even when only half follows.
    std::snprintf(head, sizeof head, "HTTP/1.0 %d X\r\nContent-Type: text/html\r\nContent-Length: %u\r\n%s\r\n",
                  reply.status, static_cast<unsigned>(reply.body.size()), reply.extraHeaders.c_str());
    std::string answer = head;
    answer += reply.cutShort || reply.stalls ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    send(client, answer.data(), static_cast<int>(answer.size()), 0);
    // Silence until the client gives up (its end reads as 0 or an error), at most 120 s.
    for (int waited = 0; reply.stalls && waited < 24 && !stop_; ++waited) {
        char ignored[64];
        const int n = recv(client, ignored, sizeof ignored, 0);  // each ends after the 5 s receive limit
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) {
            break;
        }
    }
    // Ends the sending side after the data already queued, so the client reads the end of the
    // reply before Serve closes the socket.
    shutdown(client, SD_SEND);
}
