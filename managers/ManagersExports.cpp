#include <windows.h>

#include "CaptureManager.h"
#include "HookManager.h"
#include "InputManager.h"
#include "ManagersExports.h"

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
    if (!host) {
        return -1;
    }
    g_host = host;
    return 0;
}

namespace {

// Every manager is made the same way: a dispatcher from the host (threaded or not), the component as its owner.
// Success with no component would have the host run Init (or start a thread) on a null owner, so that fails
// instead, leaving nothing made. Out-parameters are nulled first and no exception leaves the library.
template <class Component, class Query>
int CreateManager(bool threaded, IDispatcher** out, Query** out2)
{
    if (out) {
        *out = nullptr;
    }
    if (out2) {
        *out2 = nullptr;
    }
    if (!out || !g_host) {
        return -1;
    }
    try {
        IDispatcher* dispatcher = threaded ? g_host->CreateThreadedDispatcher() : g_host->CreateDispatcher();
        if (!dispatcher) {
            return -1;
        }
        Component* component = new (std::nothrow) Component(g_host, dispatcher);
        if (!component) {
            g_host->DestroyDispatcher(dispatcher);
            return -1;
        }
        dispatcher->SetOwner(component);
        *out = dispatcher;
        if (out2) {
            *out2 = component;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

// Only a dispatcher that the matching create export made may be torn down: its owner must be that component.
// The dispatcher goes first (a worker thread ends with it), then the component.
template <class Component>
int DestroyManager(IDispatcher* dispatcher)
{
    if (!dispatcher || !g_host) {
        return -1;
    }
    try {
        IComponent* owner = dispatcher->GetOwner();
        Component* component = dynamic_cast<Component*>(owner);
        if (owner && !component) {
            return -1;
        }
        g_host->DestroyDispatcher(dispatcher);
        delete component;
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

int WINAPI CreateInputManager(IDispatcher** out, IInputManager** out2)
{
    return CreateManager<InputManager>(false, out, out2);
}

int WINAPI DestroyInputManager(IDispatcher* dispatcher)
{
    return DestroyManager<InputManager>(dispatcher);
}

int WINAPI CreateCaptureManager(IDispatcher** out, ICaptureManager** out2)
{
    return CreateManager<CaptureManager>(true, out, out2);
}

int WINAPI DestroyCaptureManager(IDispatcher* dispatcher)
{
    return DestroyManager<CaptureManager>(dispatcher);
}

int WINAPI CreateHookManager(IDispatcher** out, IHookManager** out2)
{
    return CreateManager<HookManager>(true, out, out2);
}

// The hook manager's component removes hooks that its ended thread left in.
int WINAPI DestroyHookManager(IDispatcher* dispatcher)
{
    return DestroyManager<HookManager>(dispatcher);
}
