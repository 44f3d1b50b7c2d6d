/*
 * Gathers the modules' create and destroy functions into one HostLibraries table, which the
 * program hands to the System before it runs. The host then calls the modules through these
 * pointers and not by name.
 */
#include <windows.h>

#include "ProgramImports.h"

#include "common/ObjectFactory.h"

// Each declaration matches an ordinal of its library's .def file; the import libraries bind them by number.
// The Managers library's are declared in its own header (HostLibraries.h includes it).
extern "C" {
int WINAPI CreateGuiManager(IGuiManager** out);
int WINAPI CreateResourceManager(IResourceManager** out);
#ifdef MW_HAVE_VIDEO
int WINAPI CreateVideoDevice(IVideoDevice** out);
#endif
// Two interfaces come out of the create call, but the dispatcher alone is what the matching
// destroy call takes.
int WINAPI CreateStrip(IHost* host, IDispatcher** out, IStrip** out2);
int WINAPI DestroyStrip(IDispatcher* dispatcher);
int WINAPI CreateVeve(IHost* host, IDispatcher** out, IVeveInfo** out2);
int WINAPI DestroyVeve(IDispatcher* dispatcher);
int WINAPI NewVeveModel(IVeveModel** out);
int WINAPI CreateVeveStore(IHost* host, IVeveStore** out);
int WINAPI DestroyVeveStore(IVeveStore* store);
}

HostLibraries BindProgramLibraries()
{
    // Zeroing comes first because the conditional blocks below may be left out: their entries then
    // stay null instead of holding indeterminate values.
    HostLibraries l = {};
    l.CreateObject = CreateObject;
    l.CreateGuiManager = CreateGuiManager;
    l.CreateResourceManager = CreateResourceManager;
#ifdef MW_HAVE_VIDEO
    l.CreateVideoDevice = CreateVideoDevice;
#endif
    l.CreateStrip = CreateStrip;
    l.DestroyStrip = DestroyStrip;
    l.CreateVeve = CreateVeve;
    l.DestroyVeve = DestroyVeve;
    l.NewVeveModel = NewVeveModel;
#ifdef MW_HAVE_MANAGERS
    // Taking an address makes the linker look for the function, so these lines must be skipped
    // when the library is not built.
    l.SetManagersHost = SetManagersHost;
    l.CreateInputManager = CreateInputManager;
    l.DestroyInputManager = DestroyInputManager;
    l.CreateCaptureManager = CreateCaptureManager;
    l.DestroyCaptureManager = DestroyCaptureManager;
    l.CreateHookManager = CreateHookManager;
    l.DestroyHookManager = DestroyHookManager;
#endif
    l.CreateVeveStore = CreateVeveStore;
    l.DestroyVeveStore = DestroyVeveStore;
    return l;
}
