// Dial.dll's exports: making and ending the dial.
#include <windows.h>

#include <new>

#include "dial/DialExports.h"
#include "dial/DialWindow.h"

namespace {

// Makes and destroys the dial for callers outside the DLL, turning failures and exceptions into -1
// and keeping the host pointer for DialHost to return.
IHost* g_host = nullptr;

}  // namespace

IHost* DialHost() { return g_host; }

extern "C" int WINAPI CreateDial(IHost* host, IDial** out)
{
    if (out) {
        *out = nullptr;
    }
    if (!host || !out) {
        return -1;
    }
    try {
        g_host = host;
        auto* dial = new (std::nothrow) DialWindow(host);
        if (!dial) {
            return -1;
        }
        if (dial->Create() != 0) {
            delete dial;
            return -1;
        }
        *out = dial;
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int WINAPI DestroyDial(IDial* dial)
{
    if (!dial) {
        return -1;
    }
    try {
        // IDial declares no virtual destructor, so the object must be deleted as the DialWindow it
        // is.
        delete static_cast<DialWindow*>(dial);
        return 0;
    } catch (...) {
        return -1;
    }
}
