#pragma once
#include <windows.h>

#include "Dispatcher.h"
#include "common/IWorkerThread.h"
#include "common/RefCounted.h"

// The dispatcher of a component that lives on a worker thread of its own: the thread runs the owner's
// ThreadInit, Run (as a rule RunMessageVeve) and ThreadExit, and its message loop delivers the component's
// commands, drives its OnTimer from a thread timer and hands every other message to OnThreadMessage.
class ThreadedDispatcher : public Dispatcher {
public:
    explicit ThreadedDispatcher(IHost* host);
    ~ThreadedDispatcher() override;

    bool IsThreaded() override;
    int RunMessageVeve() override;
    bool IsStopRequested() override;

    // The worker thread (owned); the host starts it and asks it to stop.
    IWorkerThread* GetWorker() { return worker_; }
    bool IsValid() const { return Dispatcher::IsValid() && worker_ != nullptr; }
    // Set once the thread has been through the owner's ThreadInit, whatever it returned; reset at each start,
    // so that whoever waits for the start wakes at once instead of looking again later.
    HANDLE GetInitDoneEvent() const { return initDone_; }
    int Start();

protected:
    DWORD TargetThread() override;
    HANDLE SecondWaitHandle() override;

private:
    // The thread's body, forwarding to the owner. Not counted: it lives inside the dispatcher.
    class Body final : public NotCounted<IRunnable> {
    public:
        explicit Body(ThreadedDispatcher* d) : d_(d) {}
        int Init() override;
        void Exit() override;
        int Run() override;

    private:
        ThreadedDispatcher* d_;
    };

    Body body_;
    IWorkerThread* worker_;
    HANDLE initDone_;
};
