// The updater's HTTP requests over WinINet.
#include <windows.h>
#include <wininet.h>

#include <cstdio>

#include "updater/Http.h"
#include "updater/SystemLibraries.h"

namespace {

class Inet {
public:
    Inet(const WinInetFunctions* api, HINTERNET h) : api_(api), h_(h) {}
    ~Inet()
    {
        if (h_) {
            api_->InternetCloseHandle(h_);
        }
    }
    Inet(const Inet&) = delete;
    Inet& operator=(const Inet&) = delete;
    HINTERNET Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    const WinInetFunctions* api_;
    HINTERNET h_;
};

// The request's flags: no cache write, no cookies, no authentication, no user interface.
constexpr DWORD kRequestFlags = 0x040C0200;

// Reads the next part of the body into (to, room): waits for data first (each wait ends at the request's
// receive timeout), then takes only what has come, so that no read outlasts one such wait. 0 with *got 0 at the
// end of the body; -1 for a broken transfer or when the whole request's time is up.
int ReadPart(const WinInetFunctions* api, HINTERNET request, char* to, DWORD room, DWORD* got, DWORD start,
             DWORD deadlineMs)
{
    *got = 0;
    DWORD available = 0;
    if (GetTickCount() - start >= deadlineMs ||
        !api->InternetQueryDataAvailable(request, &available, 0, 0)) {
        return -1;
    }
    if (available == 0) {
        return 0;
    }
    if (GetTickCount() - start >= deadlineMs ||
        !api->InternetReadFile(request, to, available < room ? available : room, got)) {
        return -1;
    }
    return 0;
}

int Fetch(const char* host, const char* path, FILE* out, char* buffer, DWORD* length, INTERNET_PORT port,
          const DownloadLimits& limits, bool secure)
{
    const DWORD start = GetTickCount();
    const WinInetFunctions* api = GetWinInet();
    if (!api) {
        return -1;
    }
    Inet session(api, api->InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        return -1;
    }
    // The receive timeout is what ends a read that waits on a silent peer; it is taken when the request is sent,
    // so it is set on every handle before that.
    DWORD timeout = limits.readMs < limits.deadlineMs ? limits.readMs : limits.deadlineMs;
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options) {
        api->InternetSetOptionA(session.Get(), option, &timeout, sizeof timeout);
    }
    Inet connection(api,
                    api->InternetConnectA(session.Get(), host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        return -1;
    }
    DWORD flags = kRequestFlags | (secure ? INTERNET_FLAG_SECURE : 0);
    Inet request(api, api->HttpOpenRequestA(connection.Get(), "GET", path, nullptr, nullptr, nullptr, flags, 0));
    if (!request) {
        return -1;
    }
    for (DWORD option : options) {
        api->InternetSetOptionA(request.Get(), option, &timeout, sizeof timeout);
    }
    if (!api->HttpSendRequestA(request.Get(), nullptr, 0, nullptr, 0)) {
        return -1;
    }
    DWORD status = 0, size = sizeof status;
    if (!api->HttpQueryInfoA(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != 200) {
        return -1;
    }
    // WinINet takes a connection that ends early for the end of the body: the announced length tells them apart.
    DWORD announced = 0;
    size = sizeof announced;
    const bool hasLength = api->HttpQueryInfoA(request.Get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                               &announced, &size, nullptr) != FALSE;
    if (!out) {
        const DWORD capacity = *length;
        DWORD total = 0;
        while (total < capacity) {
            DWORD got = 0;
            if (ReadPart(api, request.Get(), buffer + total, capacity - total, &got, start, limits.deadlineMs) != 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            total += got;
        }
        *length = total;
        return 0;
    }
    if (hasLength && announced > limits.maxBytes) {
        return -1;
    }
    char piece[4096];
    DWORD total = 0;
    for (;;) {
        DWORD got = 0;
        // A failed read is a broken download, not its end; so is a failed write.
        if (ReadPart(api, request.Get(), piece, sizeof piece, &got, start, limits.deadlineMs) != 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        if (got > limits.maxBytes - total || fwrite(piece, 1, got, out) != got) {
            return -1;
        }
        total += got;
    }
    return hasLength && total != announced ? -1 : 0;
}

}  // namespace

int HttpGetWithPort(const char* host, const char* path, const char* file, char* buffer, DWORD* length,
                    INTERNET_PORT port, const DownloadLimits& limits, bool secure)
{
    if (!host || !path || (!file && (!buffer || !length))) {
        return -1;
    }
    if (!file) {
        DWORD capacity = *length;
        *length = 0;
        DWORD got = capacity;
        if (Fetch(host, path, nullptr, buffer, &got, port, limits, secure) != 0) {
            return -1;
        }
        *length = got;
        return 0;
    }
    FILE* out = fopen(file, "wb");
    if (!out) {
        return -1;
    }
    int result = Fetch(host, path, out, nullptr, nullptr, port, limits, secure);
    if (fclose(out) != 0) {
        result = -1;
    }
    if (result != 0) {
        DeleteFileA(file);  // a part of an answer is no file of its own
    }
    return result;
}
