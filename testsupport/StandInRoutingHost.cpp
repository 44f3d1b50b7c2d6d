/*
 * Fills in the state inherited from the base host and makes heap dispatchers bound to this host,
 * which callers give back through DestroyDispatcher.
 */
#include <windows.h>

#include "testsupport/StandInRoutingHost.h"

#include <new>

StandInRoutingHost::StandInRoutingHost()
{
    mainThreadId = GetCurrentThreadId();
    // Manual reset: once signalled, it stays signalled for every waiter.
    shutdownEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    enabled = true;
    mode = 1;
    interactive = true;
}

StandInRoutingHost::~StandInRoutingHost()
{
    // The router is cleared while the event is still open.
    router_.Clear();
    CloseHandle(shutdownEvent);
}

IDispatcher* StandInRoutingHost::CreateDispatcher()
{
    return new (std::nothrow) Dispatcher(this);
}

int StandInRoutingHost::DestroyDispatcher(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    delete static_cast<Dispatcher*>(dispatcher);
    return 0;
}
