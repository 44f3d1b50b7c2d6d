// A stand-in host for command dispatch: the stand-in host that also routes commands and makes dispatchers.
#pragma once
#include <windows.h>

#include "host/CommandRouter.h"
#include "host/Dispatcher.h"
#include "testsupport/StandInHost.h"

// The main thread is the one that made it; the shutdown event, the routing over a component list and the
// main-thread dispatchers are the host's own; the heap is the process heap. It is enabled, in normal mode and
// interactive; every other slot answers as the stand-in host does.
class StandInRoutingHost : public StandInHostWithHeap {
public:
    StandInRoutingHost();
    ~StandInRoutingHost() override;

    CommandRouter& Router() { return router_; }
    void SignalShutdown() { SetEvent(shutdownEvent); }

    int Execute(int cmd, intptr_t arg) override { return router_.Execute(cmd, arg); }
    int Post(int cmd, intptr_t arg) override { return router_.Post(cmd, arg); }
    IDispatcher* CreateDispatcher() override;
    int DestroyDispatcher(IDispatcher* dispatcher) override;

private:
    CommandRouter router_;
};
