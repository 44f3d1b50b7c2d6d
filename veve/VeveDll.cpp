#include <windows.h>

#include <new>

#include "host/IHost.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"
#include "veve/VeveComponent.h"

namespace {

// The host that made the component, for the whole library.
IHost* g_host = nullptr;

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI CreateVeve(IHost* host, IDispatcher** out, IVeveInfo** info)
{
    if (out) {
        *out = nullptr;
    }
    if (info) {
        *info = nullptr;
    }
    if (!host || !out) {
        return -1;
    }
    IDispatcher* dispatcher = host->CreateThreadedDispatcher();
    if (!dispatcher) {
        return -1;
    }
    VeveComponent* component = new (std::nothrow) VeveComponent(host, dispatcher);
    if (!component) {
        host->DestroyDispatcher(dispatcher);
        return -1;
    }
    g_host = host;
    dispatcher->SetOwner(component);
    *out = dispatcher;
    if (info) {
        *info = component;
    }
    return 0;
}

extern "C" int WINAPI DestroyVeve(IDispatcher* dispatcher)
{
    if (!dispatcher || !g_host) {
        return -1;
    }
    IComponent* owner = dispatcher->GetOwner();
    // The thread ends with its dispatcher, so the component is gone only after nothing can run on it.
    g_host->DestroyDispatcher(dispatcher);
    delete static_cast<VeveComponent*>(owner);
    return 0;
}
