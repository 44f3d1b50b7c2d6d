/*
 * Runs an IRunnable on a Win32 thread and lets its owner ask it to stop, kill it or read its
 * state. A runnable has to be set before Start, whose new thread enters ThreadMain and goes
 * through Init, Run and Exit. The two sides meet in atomic flags: RequestStop raises one for the
 * runnable to notice, and ThreadMain lowers running_ at the end, which permits another Start.
 */
#include <windows.h>

#include "IWorkerThread.h"
#include "RefCounted.h"

#include <atomic>
#include <new>

namespace {

class WorkerThread final : public RefCounted<IWorkerThread> {
public:
    ~WorkerThread() override
    {
        if (running_) {
            TerminateThread(handle_, 1);
            running_ = false;
        }
        KeepObject<IRunnable>(runnable_, nullptr);
        if (handle_) {
            CloseHandle(handle_);
        }
    }

    int SetRunnable(IRunnable* runnable) override
    {
        if (runnable != runnable_) {
            KeepObject(runnable_, runnable);
        }
        return 0;
    }

    IRunnable* GetRunnable() override { return runnable_; }

    int Start() override
    {
        if (running_ || !runnable_) {
            return -1;
        }
        // The flags are set before the thread exists: a short run may clear running_ before Start
        // returns, and setting it later would undo that.
        stopRequested_ = false;
        started_ = false;
        running_ = true;
        DWORD id = 0;
        // Made suspended, so that its id and handle are in place before its own Init asks for them.
        HANDLE handle = CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, &id);
        if (!handle) {
            running_ = false;
            return -1;
        }
        // Only the newest thread's handle is kept: the previous one is closed rather than leaked.
        if (handle_) {
            CloseHandle(handle_);
        }
        handle_ = handle;
        threadId_ = id;
        if (ResumeThread(handle) == static_cast<DWORD>(-1)) {
            TerminateThread(handle, 1);
            running_ = false;
            return -1;
        }
        return 0;
    }

    int RequestStop() override
    {
        if (!running_) {
            return -1;
        }
        // The flag goes up before the post, so a message loop woken by WM_NULL finds it set. A
        // thread without a message queue gets no wake-up and has to poll IsStopRequested.
        stopRequested_ = true;
        PostThreadMessageA(threadId_, WM_NULL, 0, 0);
        return 0;
    }

    int Terminate() override
    {
        if (!running_) {
            return -1;
        }
        TerminateThread(handle_, 1);
        // A killed thread never reaches the end of ThreadMain, so the flag is cleared here.
        running_ = false;
        return 0;
    }

    int GetThreadId() override { return running_ ? static_cast<int>(threadId_) : -1; }
    HANDLE GetHandle() override { return handle_; }
    bool IsRunning() override { return running_; }
    bool HasStarted() override { return started_; }
    int Reserved(int) override { return 0; }
    bool IsStopRequested() override { return stopRequested_; }

private:
    static DWORD WINAPI ThreadMain(LPVOID param)
    {
        auto* self = static_cast<WorkerThread*>(param);
        IRunnable* runnable = self->GetRunnable();
        DWORD code = static_cast<DWORD>(-1);
        if (runnable) {
            // A nonzero Init skips both Run and Exit, and the thread's exit code is 1.
            if (runnable->Init() == 0) {
                self->started_ = true;
                code = static_cast<DWORD>(runnable->Run());
                runnable->Exit();
            } else {
                code = 1;
            }
        }
        self->running_ = false;  // the last touch of the worker: it may be gone from here on
        return code;
    }

    IRunnable* runnable_ = nullptr;
    HANDLE handle_ = nullptr;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> running_{false};
    // Stays true after the run ends, until the next Start.
    std::atomic<bool> started_{false};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace

IWorkerThread* NewWorkerThread()
{
    return new (std::nothrow) WorkerThread();
}
