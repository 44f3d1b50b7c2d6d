// The updater's own values: the maker's server, the maker's certificate, real message boxes and the browser.
#include <windows.h>
#include <shellapi.h>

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

void OpenProductPage(const char* parameters)
{
    ShellExecuteA(nullptr, "open", "iexplore.exe", parameters, nullptr, SW_SHOWNORMAL);
}

bool CopyModuleFile(const char* download, const char* target)
{
    return CopyFileA(download, target, FALSE) != FALSE;
}
