#pragma once
#include <windows.h>

#include "CommandQueue.h"
#include "IComponent.h"
#include "IHost.h"
#include "common/IObjectList.h"
#include "common/StringHolder.h"

// The dispatcher of a component that lives on the main thread.
class Dispatcher : public IDispatcher, public ICommandRunner {
public:
    explicit Dispatcher(IHost* host);
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    virtual ~Dispatcher();

    int SetName(const char* name) override;
    const char* GetName() override;
    int SetOwner(IComponent* owner) override;
    IComponent* GetOwner() override;
    int Execute(int cmd, intptr_t arg) override;
    int Post(int cmd, intptr_t arg) override;
    bool HasCommand(int cmd) override;
    bool IsThreaded() override;
    int RegisterCommand(int cmd, CommandHandler handler) override;
    int ProcessMessage(MSG* msg) override;
    int RunMessageVeve() override;
    bool IsStopRequested() override;

    // Runs the handler on the owner on the calling thread; -1 without an owner or a handler.
    int RunCommand(int cmd, intptr_t arg) override;

    // True when the list allocation at construction worked.
    bool IsValid() const { return commands_ != nullptr; }

protected:
    // The thread whose queue runs this dispatcher's commands; (DWORD)-1 while it does not run.
    virtual DWORD TargetThread();
    // The handle that ends an Execute wait when the target can no longer answer.
    virtual HANDLE SecondWaitHandle();

    IHost* host_;

private:
    StringHolder name_;
    IObjectList* commands_;
    IComponent* owner_ = nullptr;
};
