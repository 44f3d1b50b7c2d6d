#pragma once
#include <windows.h>
#include <wininet.h>

// Limits of one request: no server can keep the updater waiting for ever.
constexpr DWORD kHttpTimeoutMs = 30000;        // connecting, and each send and read
constexpr DWORD kHttpRequestLimitMs = 600000;  // a whole download

// One GET of `path` from host:port. With `file` the body is written to that file (created, binary); otherwise
// it is read into (buffer, *length) until the buffer is full, and *length becomes the number of bytes read.
// 0 only for status 200 with the whole body read (as long as the answer announced, for a file) and written;
// -1 for anything else. `secure` speaks https.
int HttpGetWithPort(const char* host, const char* path, const char* file, char* buffer, DWORD* length,
                    INTERNET_PORT port, bool secure = false);
