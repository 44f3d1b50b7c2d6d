#pragma once
#include <windows.h>

#include "IComponent.h"
#include "common/IObjectList.h"

// The host's ordered list of dispatchers (host, Strip, Veve, input manager, capture manager, hook manager)
// and the routing of IHost::Execute and IHost::Post over it. Built on the main thread before any worker thread
// starts and unchanged until they have stopped, so it takes no lock.
class CommandRouter {
public:
    CommandRouter();
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;
    ~CommandRouter();

    // Appends a dispatcher (not owned); -1 for null or when it cannot be added.
    int Add(IDispatcher* dispatcher);
    // Drops every entry (the dispatchers themselves are not touched).
    void Clear();
    int Count();
    IDispatcher* At(int index);

    // The first dispatcher in list order that has the command runs it; -1 when none has it.
    int Execute(int cmd, intptr_t arg);
    // Every dispatcher that has the command gets its own record; 0 when at least one accepted it, -1 when
    // none did (nobody has the command, or every post failed).
    int Post(int cmd, intptr_t arg);

private:
    IObjectList* list_;
};
