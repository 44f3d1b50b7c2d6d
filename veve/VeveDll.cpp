#include <windows.h>

#include "host/ComponentExports.h"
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

// The host of the component made, kept for the whole library; only that component is ever destroyed here.
extern "C" int WINAPI CreateVeve(IHost* host, IDispatcher** out, IVeveInfo** info)
{
    const int result = CreateComponentExport<VeveComponent>(host, true, out, info);
    if (result == 0) {
        g_host = host;
    }
    return result;
}

extern "C" int WINAPI DestroyVeve(IDispatcher* dispatcher)
{
    return DestroyComponentExport<VeveComponent>(g_host, dispatcher);
}
