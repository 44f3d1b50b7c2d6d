// Strip.dll: its exports, and the environment that binds the mini-map and dial libraries.
#include <windows.h>

#include <new>

#include "host/IHost.h"
#include "strip/StripComponent.h"
#include "strip/StripEnvironment.h"

// Exports the strip as a dispatcher whose owner is a StripComponent, and turns failures and
// exceptions into -1 at the DLL boundary. On process attach DllMain installs an environment whose
// mini-map and dial calls go straight to the two libraries, while the clock, screen and input keep
// the defaults of StripEnvironment. CreateStrip stores the host before it builds anything, and
// DestroyStrip reaches that stored host again to take the pair apart.
struct IGuiControl;
struct IVeveMiniMap;
struct IDial;

// Quintar.dll and Dial.dll, bound by ordinal (see their .def files).
extern "C" int WINAPI RegisterMapControl(IHost* host);
extern "C" int WINAPI CreateMiniMap(IHost* host, IVeveMiniMap** out, IGuiControl* mapControl);
extern "C" int WINAPI DestroyMiniMap(IVeveMiniMap* miniMap);
extern "C" int WINAPI CreateDial(IHost* host, IDial** out);
extern "C" int WINAPI DestroyDial(IDial* dial);

namespace {

class ModuleEnvironment final : public StripEnvironment {
public:
    // The leading :: matters in these overrides: without it the name finds the member itself and
    // the call recurses without end.
    int RegisterMapControl(IHost* host) override { return ::RegisterMapControl(host); }
    int CreateMiniMap(IHost* host, IVeveMiniMap** out, IGuiControl* control) override
    {
        return ::CreateMiniMap(host, out, control);
    }
    int DestroyMiniMap(IVeveMiniMap* miniMap) override { return ::DestroyMiniMap(miniMap); }
    int CreateDial(IHost* host, IDial** out) override { return ::CreateDial(host, out); }
    int DestroyDial(IDial* dial) override { return ::DestroyDial(dial); }
};

ModuleEnvironment g_moduleEnvironment;

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        SetStripEnvironment(&g_moduleEnvironment);
    }
    return TRUE;
}

extern "C" int WINAPI CreateStrip(IHost* host, IDispatcher** out, IStrip** out2)
{
    // Both results are cleared before the arguments are checked, so a refused call leaves null
    // behind. Only out is required; out2 may be null.
    if (out) {
        *out = nullptr;
    }
    if (out2) {
        *out2 = nullptr;
    }
    if (!host || !out) {
        return -1;
    }
    try {
        SetStripHost(host);
        IDispatcher* dispatcher = host->CreateThreadedDispatcher();
        if (!dispatcher) {
            return -1;
        }
        auto* strip = new (std::nothrow) StripComponent(dispatcher);
        if (!strip) {
            host->DestroyDispatcher(dispatcher);
            return -1;
        }
        dispatcher->SetName("Strip");
        dispatcher->SetOwner(strip);
        *out = dispatcher;
        if (out2) {
            *out2 = strip;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int WINAPI DestroyStrip(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    try {
        // The owner is read while the dispatcher still exists, and the strip is deleted last, so
        // the dispatcher never holds a pointer to a deleted owner.
        auto* strip = static_cast<StripComponent*>(dispatcher->GetOwner());
        StripHost()->DestroyDispatcher(dispatcher);
        delete strip;
        return 0;
    } catch (...) {
        return -1;
    }
}
