#pragma once
#include <windows.h>
#include <wininet.h>

// Limits of one request: no server can keep the updater waiting for ever or fill the disk.
struct DownloadLimits {
    DWORD maxBytes;    // a longer body is no answer: the request fails
    DWORD readMs;      // connecting, sending, and waiting for each further part of the answer
    DWORD deadlineMs;  // the whole request, from connecting to the last byte
};
constexpr DWORD kHttpTimeoutMs = 30000;
constexpr DownloadLimits kNotifyLimits = {16, kHttpTimeoutMs, 60000};
// A version file lists the product and its modules in a few kilobytes.
constexpr DownloadLimits kVersionFileLimits = {1024 * 1024, kHttpTimeoutMs, 120000};
// The largest file of the product is its resource package, a few megabytes.
constexpr DownloadLimits kModuleLimits = {64 * 1024 * 1024, kHttpTimeoutMs, 600000};

// One GET of `path` from host:port. With `file` the body is written to that file (created, binary); otherwise
// it is read into (buffer, *length) until the buffer is full, and *length becomes the number of bytes read.
// 0 only for status 200 with the whole body read (as long as the answer announced, for a file) and written,
// within the limits; -1 for anything else, and then no file is left. `secure` speaks https.
int HttpGetWithPort(const char* host, const char* path, const char* file, char* buffer, DWORD* length,
                    INTERNET_PORT port, const DownloadLimits& limits, bool secure = false);
