#pragma once
#include <windows.h>

struct IHost;
struct IDispatcher;
struct IInputManager;
struct ICaptureManager;
struct IHookManager;

// The exports of Managers.dll, bound by ordinal only (Managers.def). The host calls SetManagersHost first, then
// the create exports; a destroy export destroys the dispatcher first and deletes its component afterwards.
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
