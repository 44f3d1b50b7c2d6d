// The loop store's surroundings as the running system has them.
#include <windows.h>
#include <shlobj.h>

#include "common/Text.h"
#include "loopfiles/StoreEnvironment.h"

namespace {

const DWORD kRelaunchLimitMs = 60000;
const DWORD kCaptureLimitMs = 1000;

}  // namespace

// The codec is made once and shared by everyone who calls GetCodec; it stays owned here, so
// callers must not delete it.
StoreEnvironment::StoreEnvironment(IHost* host) : codec_(NewImageCodec(host)) {}

StoreEnvironment::~StoreEnvironment()
{
    delete codec_;
}

bool StoreEnvironment::GetScreenSize(int* width, int* height)
{
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
    // GetSystemMetrics reports failure as 0, which would otherwise become a divisor when pixels
    // are converted to screens.
    return *width > 0 && *height > 0;
}

int StoreEnvironment::GetTempFolder(char* buffer, int size)
{
    char temp[MAX_PATH] = "";
    DWORD n = GetTempPathA(sizeof temp, temp);
    // A result of at least the buffer size is the length needed, with no usable path in temp. On
    // success the path ends in a backslash, so a 20-character path plus the nine letters appended
    // below must give 29.
    if (n == 0 || n >= sizeof temp) {
        return -1;
    }
    // The host's own temporary folder, which it makes at start-up and removes when it is empty at the end.
    return FormatText(buffer, size, "%sMarrowins", temp) == static_cast<int>(n + 9) ? 0 : -1;
}

int StoreEnvironment::GetDocumentsFolder(char* buffer, int size)
{
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &items)) || !items) {
        return -1;
    }
    char path[MAX_PATH] = "";
    BOOL found = SHGetPathFromIDListA(items, path);
    // Freed before the checks, so the failure return does not leak the list.
    CoTaskMemFree(items);
    // Equality fails too, because the NUL needs a place: a size of 260 takes at most 259
    // characters.
    if (!found || !path[0] || static_cast<int>(lstrlenA(path)) >= size) {
        return -1;
    }
    CopyText(buffer, size, path);
    return 0;
}

DWORD StoreEnvironment::GetRelaunchLimit()
{
    return kRelaunchLimitMs;
}

DWORD StoreEnvironment::GetCaptureLimit()
{
    return kCaptureLimitMs;
}

void StoreEnvironment::Note(const char* text)
{
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
}

uint64_t StoreEnvironment::GetMaxDataBytes()
{
    return 0x7FFFFFFF;
}

bool StoreEnvironment::WriteBytes(HANDLE file, const void* bytes, DWORD size)
{
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes on some handles, so the count is compared as well.
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

ThumbnailCodec* StoreEnvironment::GetCodec()
{
    return codec_;
}
