/*
 * Creates and closes the shutdown event, and makes and deletes dispatchers.
 */
#include <windows.h>

#include "TestHost.h"

#include <new>

TestHost::TestHost()
    : mainThread_(GetCurrentThreadId()), shutdown_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

TestHost::~TestHost()
{
    router_.Clear();
    CloseHandle(shutdown_);
}

IDispatcher* TestHost::CreateDispatcher()
{
    return new (std::nothrow) Dispatcher(this);
}

int TestHost::DestroyDispatcher(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    // The cast is unchecked: the pointer must be a Dispatcher made by new.
    delete static_cast<Dispatcher*>(dispatcher);
    return 0;
}
