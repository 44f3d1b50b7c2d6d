#include <windows.h>

#include "CommandQueue.h"
#include "ThreadedDispatcher.h"
#include "common/ObjectFactory.h"

ThreadedDispatcher::ThreadedDispatcher(IHost* host)
    : Dispatcher(host), body_(this), worker_(NewObject<IWorkerThread>(ObjectTypeWorkerThread)),
      initDone_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    if (worker_) {
        worker_->SetRunnable(&body_);
    }
}

ThreadedDispatcher::~ThreadedDispatcher()
{
    if (worker_) {
        worker_->Release();  // kills a thread that still runs
    }
    if (initDone_) {
        CloseHandle(initDone_);
    }
}

int ThreadedDispatcher::Start()
{
    if (!worker_) {
        return -1;
    }
    if (initDone_) {
        ResetEvent(initDone_);
    }
    return worker_->Start();
}

bool ThreadedDispatcher::IsThreaded()
{
    return true;
}

bool ThreadedDispatcher::IsStopRequested()
{
    return worker_ && worker_->IsStopRequested();
}

DWORD ThreadedDispatcher::TargetThread()
{
    return worker_ ? static_cast<DWORD>(worker_->GetThreadId()) : static_cast<DWORD>(-1);
}

HANDLE ThreadedDispatcher::SecondWaitHandle()
{
    HANDLE thread = worker_ ? worker_->GetHandle() : nullptr;
    return thread ? thread : (host_ ? host_->GetShutdownEvent() : nullptr);
}

int ThreadedDispatcher::RunMessageVeve()
{
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's message queue
    if (!CommandQueue::Open()) {  // open since the thread began; this only finds it
        return 0;
    }
    UINT_PTR timer = SetTimer(nullptr, 0, 0, nullptr);
    IComponent* owner = GetOwner();
    while (!IsStopRequested()) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        if (got == 0) {
            continue;  // WM_QUIT only leads to the stop test
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (!msg.hwnd && msg.message == WM_TIMER && msg.wParam == timer) {
            if (owner) {
                owner->OnTimer();
            }
            continue;
        }
        if (ProcessMessage(&msg) == 0) {
            continue;
        }
        if (owner) {
            owner->OnThreadMessage(&msg);
        }
    }
    KillTimer(nullptr, timer);
    CommandQueue::Close();
    return 0;
}

// The thread's command queue opens before the component's ThreadInit, so that commands sent as soon as the
// host sees the thread started wait for its loop instead of failing; it closes when the loop has ended, so
// that nothing is accepted that no loop would run.
int ThreadedDispatcher::Body::Init()
{
    IComponent* owner = d_->GetOwner();
    if (!owner) {
        return -1;
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's message queue
    if (!CommandQueue::Open()) {
        return -1;
    }
    const int result = owner->ThreadInit();
    if (result != 0) {
        CommandQueue::Close();
    }
    if (d_->initDone_) {
        SetEvent(d_->initDone_);
    }
    return result;
}

void ThreadedDispatcher::Body::Exit()
{
    if (IComponent* owner = d_->GetOwner()) {
        owner->ThreadExit();
    }
}

int ThreadedDispatcher::Body::Run()
{
    IComponent* owner = d_->GetOwner();
    const int result = owner ? owner->Run() : -1;
    CommandQueue::Close();
    return result;
}
