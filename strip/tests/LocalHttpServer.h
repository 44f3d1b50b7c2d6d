#pragma once
#include <winsock2.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

// A small HTTP server on 127.0.0.1 for the Strip's web tests: answers each path with a canned reply and notes
// the request lines it got. One connection at a time, on its own thread; stopped when it goes.
class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string extraHeaders;   // "Location: ...\r\n" and the like
        bool cutShort = false;      // declares the whole body's length but sends only half of it, then closes
        bool endless = false;       // no length, and the body over and over for as long as the client takes it
        bool stalls = false;        // declares the whole body's length, sends half, then is silent until the
                                    // client goes
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    // Paths without a reply get a 404.
    void Set(const std::string& path, const Reply& reply);
    // The request targets seen so far, in order.
    std::vector<std::string> Requests();

private:
    static DWORD WINAPI Serve(LPVOID self);
    void Answer(SOCKET client);

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    HANDLE thread_ = nullptr;
    CRITICAL_SECTION lock_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> requests_;
    volatile LONG stop_ = 0;
};
