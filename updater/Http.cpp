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

}  // namespace

int HttpGetWithPort(const char* host, const char* path, const char* file, char* buffer, DWORD* length,
                    INTERNET_PORT port, bool secure)
{
    if (!host || !path || (!file && (!buffer || !length))) {
        return -1;
    }
    const DWORD capacity = file ? 0 : *length;
    if (!file) {
        *length = 0;
    }
    const WinInetFunctions* api = GetWinInet();
    if (!api) {
        return -1;
    }
    Inet session(api, api->InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        return -1;
    }
    DWORD timeout = kHttpTimeoutMs;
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
    if (!request || !api->HttpSendRequestA(request.Get(), nullptr, 0, nullptr, 0)) {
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
    const DWORD start = GetTickCount();
    if (!file) {
        DWORD total = 0;
        while (total < capacity) {
            DWORD got = 0;
            if (!api->InternetReadFile(request.Get(), buffer + total, capacity - total, &got)) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            total += got;
            if (GetTickCount() - start > kHttpRequestLimitMs) {
                return -1;
            }
        }
        *length = total;
        return 0;
    }
    FILE* out = fopen(file, "wb");
    if (!out) {
        return -1;
    }
    char piece[4096];
    int result = 0;
    DWORD total = 0;
    for (;;) {
        DWORD got = 0;
        // A failed read is a broken download, not its end; so is a failed write.
        if (!api->InternetReadFile(request.Get(), piece, sizeof piece, &got) ||
            GetTickCount() - start > kHttpRequestLimitMs) {
            result = -1;
            break;
        }
        if (got == 0) {
            break;
        }
        if (fwrite(piece, 1, got, out) != got) {
            result = -1;
            break;
        }
        total += got;
    }
    if (hasLength && total != announced) {
        result = -1;
    }
    if (fclose(out) != 0) {
        result = -1;
    }
    return result;
}
