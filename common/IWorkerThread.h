#pragma once
#include <windows.h>

#include "IObject.h"

// What a caller of WorkerThread implements: the body of one thread in three steps.
struct IRunnable : IObject {
    // First, on the new thread: 0 goes on; anything else ends the thread with exit code 1 (no Run, no Exit).
    virtual int Init() = 0;
    // After Run returned; only when Init returned 0.
    virtual void Exit() = 0;
    // The thread's body; its result is the thread's exit code.
    virtual int Run() = 0;
};

// The only way the system starts a thread. The flags are single bytes written whole by one thread (running and
// started by the worker's own thread, stop by the thread asking for it) and read by others without a lock.
struct IWorkerThread : IObject {
    virtual int SetRunnable(IRunnable* runnable) = 0;
    virtual IRunnable* GetRunnable() = 0;  // borrowed
    // -1 when running, without a runnable, or when the thread cannot be created.
    virtual int Start() = 0;
    // Sets the stop flag and posts WM_NULL to wake a thread waiting for messages; -1 when not running.
    virtual int RequestStop() = 0;
    // Kills the thread with exit code 1; -1 when not running.
    virtual int Terminate() = 0;
    // The thread id while running, else -1.
    virtual int GetThreadId() = 0;
    // The handle of the last thread started.
    virtual HANDLE GetHandle() = 0;
    virtual bool IsRunning() = 0;
    virtual bool HasStarted() = 0;
    virtual int Reserved(int unused) = 0;
    virtual bool IsStopRequested() = 0;
};

IWorkerThread* NewWorkerThread();
