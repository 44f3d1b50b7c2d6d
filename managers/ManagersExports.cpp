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

int WINAPI CreateHookManager(IDispatcher** out, IHookManager** out2)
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
        HookManager* component = new (std::nothrow) HookManager(g_host, dispatcher);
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

int WINAPI DestroyHookManager(IDispatcher* dispatcher)
{
    if (!dispatcher || !g_host) {
        return -1;
    }
    try {
        IComponent* owner = dispatcher->GetOwner();
        HookManager* component = dynamic_cast<HookManager*>(owner);
        if (owner && !component) {
            return -1;
        }
        // The thread goes with the dispatcher; the component then removes hooks that its thread left in.
        g_host->DestroyDispatcher(dispatcher);
        delete component;
        return 0;
    } catch (...) {
        return -1;
    }
}
