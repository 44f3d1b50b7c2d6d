#pragma once
#include <windows.h>

#include "IComponent.h"
#include "IHost.h"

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
    int(WINAPI* SetManagersHost)(IHost* host);                                          // Managers #1
    int(WINAPI* CreateInputManager)(IDispatcher** out, IInputManager** out2);           // Managers #2
    int(WINAPI* DestroyInputManager)(IDispatcher* dispatcher);                          // Managers #3
    int(WINAPI* CreateCaptureManager)(IDispatcher** out, ICaptureManager** out2);       // Managers #4
    int(WINAPI* DestroyCaptureManager)(IDispatcher* dispatcher);                        // Managers #5
    int(WINAPI* CreateHookManager)(IDispatcher** out, IHookManager** out2);             // Managers #6
    int(WINAPI* DestroyHookManager)(IDispatcher* dispatcher);                           // Managers #7
    int(WINAPI* CreateVeveStore)(IHost* host, IVeveStore** out);  // Pellam #1
    int(WINAPI* DestroyVeveStore)(IVeveStore* store);             // Pellam #2
};
