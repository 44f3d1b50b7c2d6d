#pragma once
#include <windows.h>

#include <cstdint>

// What each module's component implements. Not reference counted: the module's destroy export deletes it.
// A main-thread component (the host, the input manager) is called only through the first two operations.
struct IComponent {
    // Main thread, during start-up, before any worker thread starts: registers the command handlers.
    // A result below 0 fails start-up.
    virtual int Init() = 0;
    // Periodic work from the component's thread timer (the main thread timer for main-thread components).
    virtual int OnTimer() = 0;
    // The component's own thread, first: 0 lets it run; anything else ends the thread at once.
    virtual int ThreadInit() = 0;
    // The thread body, as a rule IDispatcher::RunMessageVeve; its result is the thread's exit code.
    virtual int Run() = 0;
    // Clean-up on the thread after Run returned.
    virtual int ThreadExit() = 0;
    // Every message of the thread's loop that is neither the thread timer's nor a command.
    virtual void OnThreadMessage(MSG* msg) = 0;
};

// A component that lives on the main thread implements only Init and OnTimer.
struct MainThreadComponent : IComponent {
    int ThreadInit() override { return -1; }
    int Run() override { return -1; }
    int ThreadExit() override { return 0; }
    void OnThreadMessage(MSG*) override {}
};

// A command handler is called on the dispatcher's current owner, on the owner's thread, with the command's
// int-sized argument (a number, a handle or a pointer). A plain function keeps the binding independent of the
// component's class across module boundaries; CommandHandlerOf writes the trampoline for a member function.
typedef int (*CommandHandler)(IComponent* owner, intptr_t arg);

template <class Component, int (Component::*Method)(intptr_t)>
int CommandHandlerOf(IComponent* owner, intptr_t arg)
{
    return (static_cast<Component*>(owner)->*Method)(arg);
}

// Command registration and delivery for one component. Not reference counted: IHost::DestroyDispatcher
// deletes it.
struct IDispatcher {
    virtual int SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual int SetOwner(IComponent* owner) = 0;
    virtual IComponent* GetOwner() = 0;
    // Runs the command on the owner's thread and returns its result: directly on the same thread, otherwise
    // queued and waited for; -1 when it cannot run (no handler, the thread does not run or ended, shutdown).
    virtual int Execute(int cmd, intptr_t arg) = 0;
    // Queues the command for the owner's thread without waiting; -1 when it cannot be delivered.
    virtual int Post(int cmd, intptr_t arg) = 0;
    virtual bool HasCommand(int cmd) = 0;
    virtual bool IsThreaded() = 0;
    // -1 for a null handler or an id already registered here.
    virtual int RegisterCommand(int cmd, CommandHandler handler) = 0;
    // Runs the calling thread's queued commands when the message is their wake-up; -1 for any other message.
    virtual int ProcessMessage(MSG* msg) = 0;
    // The component thread's message loop (threaded dispatchers); -1 for a main-thread dispatcher.
    virtual int RunMessageVeve() = 0;
    virtual bool IsStopRequested() = 0;
};
