/*
 * Implements the library's flat exports on top of one host pointer kept for the whole module. Each
 * create export hands that pointer to a shared template that builds the component with its
 * dispatcher, and each destroy export names the same component class, so a dispatcher must go back
 * to the export that matches its creator.
 */
#include <windows.h>

#include "CaptureManager.h"
#include "HookManager.h"
#include "InputManager.h"
#include "ManagersExports.h"
#include "host/ComponentExports.h"

#include <new>

namespace {

IHost* g_host = nullptr;

}  // namespace

IHost* ManagersHost()
{
    return g_host;
}

int WINAPI SetManagersHost(IHost* host)
{
    // A null host is refused and leaves the pointer kept earlier in place.
    if (!host) {
        return -1;
    }
    g_host = host;
    return 0;
}

int WINAPI CreateInputManager(IDispatcher** out, IInputManager** out2)
{
    // False because this component works on the host's main thread; the other two get a threaded
    // dispatcher.
    return CreateComponentExport<InputManager>(g_host, false, out, out2);
}

int WINAPI DestroyInputManager(IDispatcher* dispatcher)
{
    return DestroyComponentExport<InputManager>(g_host, dispatcher);
}

int WINAPI CreateCaptureManager(IDispatcher** out, ICaptureManager** out2)
{
    return CreateComponentExport<CaptureManager>(g_host, true, out, out2);
}

int WINAPI DestroyCaptureManager(IDispatcher* dispatcher)
{
    return DestroyComponentExport<CaptureManager>(g_host, dispatcher);
}

int WINAPI CreateHookManager(IDispatcher** out, IHookManager** out2)
{
    return CreateComponentExport<HookManager>(g_host, true, out, out2);
}

// The hook manager's component removes hooks that its ended thread left in.
int WINAPI DestroyHookManager(IDispatcher* dispatcher)
{
    return DestroyComponentExport<HookManager>(g_host, dispatcher);
}
