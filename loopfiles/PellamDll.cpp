// Pellam.dll. The loop store comes in a later step; until then its exports give a placeholder store, so that the
// program runs: it loads no plug-ins, reads and writes no loop files and names no loops folder.
#include <windows.h>

#include <new>

#include "loopfiles/IVeveStore.h"

struct IHost;

namespace {

class PlaceholderStore final : public IVeveStore {
public:
    int LoadPlugins(const char*) override { return -1; }
    int UnloadPlugins() override { return 0; }
    IVeveModel* ReadVeveFile(const char*) override { return nullptr; }
    int WriteVeveFile(IVeveModel*, const char*) override { return -1; }
    int LaunchVeveWindows(IVeveModel*, const char*) override { return -1; }
    int CaptureVeveWindows(IVeveModel*, int) override { return -1; }
    IAppHandler* FindAppHandler(const char*) override { return nullptr; }
    int GetMyLoopsFolder(char*, int) override { return -1; }
    int GetVeveFileInfo(const char*, VeveFileInfo*) override { return -1; }
    bool HasAppHandler(HWND) override { return false; }
    bool AppHandlerHasDocuments(HWND) override { return false; }
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI CreateVeveStore(IHost*, IVeveStore** out)
{
    if (!out) {
        return -1;
    }
    *out = new (std::nothrow) PlaceholderStore();
    return *out ? 0 : -1;
}

extern "C" int WINAPI DestroyVeveStore(IVeveStore* store)
{
    if (!store) {
        return -1;
    }
    delete static_cast<PlaceholderStore*>(store);
    return 0;
}
