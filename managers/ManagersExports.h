#pragma once
#include <windows.h>

struct IHost;
struct IDispatcher;
struct IInputManager;
struct ICaptureManager;
struct IHookManager;

// The exports of Managers.dll, bound by ordinal only (Managers.def): declared here and nowhere else. The host
// calls SetManagersHost first, then the create exports; a destroy export destroys the dispatcher first and
// deletes its component afterwards.
typedef int(WINAPI* SetManagersHostFn)(IHost* host);                                   // #1
typedef int(WINAPI* CreateInputManagerFn)(IDispatcher** out, IInputManager** out2);     // #2
typedef int(WINAPI* DestroyInputManagerFn)(IDispatcher* dispatcher);                    // #3
typedef int(WINAPI* CreateCaptureManagerFn)(IDispatcher** out, ICaptureManager** out2); // #4
typedef int(WINAPI* DestroyCaptureManagerFn)(IDispatcher* dispatcher);                  // #5
typedef int(WINAPI* CreateHookManagerFn)(IDispatcher** out, IHookManager** out2);       // #6
typedef int(WINAPI* DestroyHookManagerFn)(IDispatcher* dispatcher);                     // #7

extern "C" {
int WINAPI SetManagersHost(IHost* host);
int WINAPI CreateInputManager(IDispatcher** out, IInputManager** out2);
int WINAPI DestroyInputManager(IDispatcher* dispatcher);
int WINAPI CreateCaptureManager(IDispatcher** out, ICaptureManager** out2);
int WINAPI DestroyCaptureManager(IDispatcher* dispatcher);
int WINAPI CreateHookManager(IDispatcher** out, IHookManager** out2);
int WINAPI DestroyHookManager(IDispatcher* dispatcher);
}

// The host kept by SetManagersHost, through which every component of the library reaches the host, its
// settings and the other components; null until it is set.
IHost* ManagersHost();
