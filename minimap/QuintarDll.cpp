// Quintar.dll's exports: the entry point with the map's cursors, the map control kind, the mini-map.
#include <windows.h>

#include <new>

#include "gui/IGuiManager.h"
#include "host/IHost.h"
#include "minimap/MapControl.h"
#include "minimap/QuintarExports.h"
#include "minimap/VeveMiniMap.h"

namespace {

// Connects the host to the map control and its mini-map through C entry points that report 0 or
// -1. The host is remembered in g_host by RegisterMapControl and CreateMiniMap, so the latest
// caller wins. The entry points catch exceptions themselves, so that none crosses the C boundary.
// A mini-map made here must go back through DestroyMiniMap, which deletes it with this module's
// own allocator.
IHost* g_host = nullptr;

}  // namespace

IHost* QuintarHost() { return g_host; }

void LoadMapCursors(HINSTANCE module)
{
    MapCursors& cursors = MapCursorSet();
    cursors.open = LoadCursorA(module, MAKEINTRESOURCEA(102));
    cursors.closed = LoadCursorA(module, MAKEINTRESOURCEA(101));
    cursors.pointing = LoadCursorA(nullptr, IDC_HAND);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        LoadMapCursors(module);
    }
    return TRUE;
}

extern "C" int WINAPI RegisterMapControl(IHost* host)
{
    if (!host) {
        return -1;
    }
    try {
        g_host = host;
        IGuiManager* gui = host->GetGui();
        return gui ? gui->RegisterControlKind(224, CreateMapControl) : -1;
    } catch (...) {
        return -1;
    }
}

extern "C" int WINAPI CreateMiniMap(IHost* host, IVeveMiniMap** out, IGuiControl* mapControl)
{
    // Cleared before the checks, so a caller who passes an out pointer finds null there after a
    // failure.
    if (out) {
        *out = nullptr;
    }
    if (!host || !out) {
        return -1;
    }
    try {
        g_host = host;
        auto* miniMap = new (std::nothrow) VeveMiniMap(host);
        if (!miniMap) {
            return -1;
        }
        if (miniMap->Attach(mapControl) != 0) {
            delete miniMap;
            return -1;
        }
        *out = miniMap;
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int WINAPI DestroyMiniMap(IVeveMiniMap* miniMap)
{
    if (!miniMap) {
        return -1;
    }
    try {
        // The cast back to the concrete class makes the right destructor run, so the pointer must
        // come from CreateMiniMap.
        delete static_cast<VeveMiniMap*>(miniMap);
        return 0;
    } catch (...) {
        return -1;
    }
}
