// The create and destroy exports of a module's component, written once for every module.
#pragma once
#include <windows.h>

#include <new>

#include "host/IComponent.h"
#include "host/IHost.h"

// Every component is made the same way: a dispatcher from the host (threaded or not), the component as its
// owner. Success with no component would have the host run Init (or start a thread) on a null owner, so that
// fails instead, leaving nothing made. Out-parameters are nulled first and no exception leaves the library.
template <class Component, class Query>
int CreateComponentExport(IHost* host, bool threaded, IDispatcher** out, Query** out2)
{
    if (out) {
        *out = nullptr;
    }
    if (out2) {
        *out2 = nullptr;
    }
    if (!out || !host) {
        return -1;
    }
    try {
        IDispatcher* dispatcher = threaded ? host->CreateThreadedDispatcher() : host->CreateDispatcher();
        if (!dispatcher) {
            return -1;
        }
        Component* component = new (std::nothrow) Component(host, dispatcher);
        if (!component) {
            host->DestroyDispatcher(dispatcher);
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

// Only a dispatcher that the matching create export made may be torn down: its owner must be that component.
// The dispatcher goes first (a worker thread ends with it), then the component.
template <class Component>
int DestroyComponentExport(IHost* host, IDispatcher* dispatcher)
{
    if (!dispatcher || !host) {
        return -1;
    }
    try {
        IComponent* owner = dispatcher->GetOwner();
        Component* component = dynamic_cast<Component*>(owner);
        if (owner && !component) {
            return -1;
        }
        host->DestroyDispatcher(dispatcher);
        delete component;
        return 0;
    } catch (...) {
        return -1;
    }
}
