// The host every class of the Strip reaches the system through.
#include <windows.h>

#include "strip/StripHost.h"

namespace {
IHost* g_host = nullptr;
}  // namespace

IHost* StripHost()
{
    return g_host;
}

void SetStripHost(IHost* host)
{
    g_host = host;
}
