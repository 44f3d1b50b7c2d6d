#pragma once
#include <windows.h>

#include "IComponent.h"
#include "IHost.h"
#include "managers/ManagersExports.h"

struct IObject;
struct IVeveStore;

// The exports of the libraries and modules that the host calls, all bound by ordinal. Marrowins.exe fills the
// table from its ordinal imports; tests fill it with fakes. A null entry is a library that is not there.
struct HostLibraries {
    int(WINAPI* CreateObject)(int type, IObject** out);                       // qvlib #1
    int(WINAPI* CreateGuiManager)(IGuiManager** out);                         // qvgui #1
    int(WINAPI* CreateResourceManager)(IResourceManager** out);               // qvres #1
    int(WINAPI* CreateVideoDevice)(IVideoDevice** out);                       // qvvideo #1
    int(WINAPI* CreateStrip)(IHost* host, IDispatcher** out, IStrip** out2);  // Strip #1
    int(WINAPI* DestroyStrip)(IDispatcher* dispatcher);                       // Strip #2
    int(WINAPI* CreateVeve)(IHost* host, IDispatcher** out, IVeveInfo** out2);  // Veve #1
    int(WINAPI* DestroyVeve)(IDispatcher* dispatcher);                          // Veve #2
    int(WINAPI* NewVeveModel)(IVeveModel** out);                                // Veve #3
    SetManagersHostFn SetManagersHost;              // Managers #1
    CreateInputManagerFn CreateInputManager;        // Managers #2
    DestroyInputManagerFn DestroyInputManager;      // Managers #3
    CreateCaptureManagerFn CreateCaptureManager;    // Managers #4
    DestroyCaptureManagerFn DestroyCaptureManager;  // Managers #5
    CreateHookManagerFn CreateHookManager;          // Managers #6
    DestroyHookManagerFn DestroyHookManager;        // Managers #7
    int(WINAPI* CreateVeveStore)(IHost* host, IVeveStore** out);  // Pellam #1
    int(WINAPI* DestroyVeveStore)(IVeveStore* store);             // Pellam #2
};
