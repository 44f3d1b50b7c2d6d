#include <windows.h>

#include "CaptureManager.h"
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

int WINAPI CreateInputManager(IDispatcher** out, IInputManager** out2)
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
        IDispatcher* dispatcher = g_host->CreateDispatcher();
        if (!dispatcher) {
            return -1;
        }
        // Success with no component would have the host run Init on a null owner: fail instead, leaving nothing.
        InputManager* component = new (std::nothrow) InputManager(g_host, dispatcher);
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

int WINAPI DestroyInputManager(IDispatcher* dispatcher)
{
    if (!dispatcher || !g_host) {
        return -1;
    }
    try {
        IComponent* owner = dispatcher->GetOwner();
        // Only a dispatcher that CreateInputManager made may be torn down here.
        InputManager* component = dynamic_cast<InputManager*>(owner);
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

int WINAPI CreateCaptureManager(IDispatcher** out, ICaptureManager** out2)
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
        IDispatcher* dispatcher = g_host->CreateThreadedDispatcher();
        if (!dispatcher) {
            return -1;
        }
        // Success with no component would have the host start a thread with no owner: fail, leaving nothing.
        CaptureManager* component = new (std::nothrow) CaptureManager(g_host, dispatcher);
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

int WINAPI DestroyCaptureManager(IDispatcher* dispatcher)
{
    if (!dispatcher || !g_host) {
        return -1;
    }
    try {
        IComponent* owner = dispatcher->GetOwner();
        // Only a dispatcher that CreateCaptureManager made may be torn down here; its thread ends with it.
        CaptureManager* component = dynamic_cast<CaptureManager*>(owner);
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

// The hook manager is not part of this build yet: its exports hold their ordinals and refuse, touching nothing.
int WINAPI CreateHookManager(IDispatcher**, IHookManager**)
{
    return -1;
}

int WINAPI DestroyHookManager(IDispatcher*)
{
    return -1;
}
