// The updater's own values: the maker's server, the maker's certificate, real message boxes and the browser.
#include <windows.h>

#include "common/Text.h"
#include "updater/UpdaterSeams.h"

namespace {

// The maker's update server, reached by plain HTTP on port 80.
const char kUpdateHost[] = "update.quorvane.com";
const INTERNET_PORT kUpdatePort = 80;

// The SHA-1 thumbprint of the maker's code-signing certificate. Until the maker's certificate is entered here
// no download matches it, so no module is ever installed: the safe default.
const BYTE kMakerThumbprint[kThumbprintSize] = {};

}  // namespace

void GetUpdateServer(char* host, int size, INTERNET_PORT* port)
{
    CopyText(host, size, kUpdateHost);
    *port = kUpdatePort;
}

const BYTE* GetMakerThumbprint()
{
    return kMakerThumbprint;
}

int ShowUpdaterMessage(const char* text, UINT type)
{
    return MessageBoxA(nullptr, text, "Quorvane Update", type);
}

// The shell's library is loaded only for this: it is the costliest of all to load, and the updater runs at every
// start of the program but opens a page at most every three days.
void OpenProductPage(const char* parameters)
{
    typedef HINSTANCE(WINAPI * ShellExecuteFn)(HWND, const char*, const char*, const char*, const char*, int);
    HMODULE shell = LoadLibraryA("shell32.dll");
    auto open = shell ? reinterpret_cast<ShellExecuteFn>(GetProcAddress(shell, "ShellExecuteA")) : nullptr;
    if (open) {
        open(nullptr, "open", "iexplore.exe", parameters, nullptr, SW_SHOWNORMAL);
    }
    if (shell) {
        FreeLibrary(shell);
    }
}

DownloadLimits LimitDownload(const DownloadLimits& limits)
{
    return limits;
}

bool CopyModuleFile(const char* download, const char* target)
{
    return CopyFileA(download, target, FALSE) != FALSE;
}
