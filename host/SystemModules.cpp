#include <windows.h>

#include <algorithm>

#include "CommandQueue.h"
#include "PageWindows.h"
#include "CrashPath.h"
#include "System.h"
#include "ThreadedDispatcher.h"

namespace {

// A module's create export succeeded only when it returned 0 with a dispatcher that has its component.
bool Made(int result, IDispatcher* dispatcher)
{
    return result >= 0 && dispatcher && dispatcher->GetOwner();
}

void PumpUpToUser()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, WM_USER, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

IVeveModel* System::CreateVeveModel()
{
    IVeveModel* model = nullptr;
    if (!libs_.NewVeveModel || libs_.NewVeveModel(&model) != 0) {
        return nullptr;
    }
    return model;
}

int System::AddComponent(IDispatcher* dispatcher)
{
    if (!dispatcher || !dispatcher->GetOwner()) {
        return -1;
    }
    for (int i = 0; i < components_.Count(); ++i) {
        if (components_.At(i) == dispatcher) {
            return -1;
        }
    }
    return components_.Add(dispatcher);
}

int System::CreateModules()
{
    if (!hostDispatcher_ && Init() != 0) {
        return -1;
    }
    const HostLibraries& l = libs_;
    if (!l.CreateStrip || !l.CreateVeve || !l.SetManagersHost || !l.CreateInputManager ||
        !l.CreateCaptureManager || !l.CreateHookManager) {
        return -1;
    }
    // Each export runs before its dispatcher is looked at.
    int r = l.CreateStrip(this, &stripDispatcher_, &strip_);
    if (!Made(r, stripDispatcher_)) {
        return -1;
    }
    r = l.CreateVeve(this, &veveDispatcher_, &veveInfo_);
    if (!Made(r, veveDispatcher_)) {
        return -1;
    }
    l.SetManagersHost(this);
    r = l.CreateInputManager(&inputDispatcher_, &inputManager_);
    if (!Made(r, inputDispatcher_)) {
        return -1;
    }
    r = l.CreateCaptureManager(&captureDispatcher_, &captureManager_);
    if (!Made(r, captureDispatcher_)) {
        return -1;
    }
    r = l.CreateHookManager(&hookDispatcher_, &hookManager_);
    if (!Made(r, hookDispatcher_)) {
        return -1;
    }
    if (components_.Add(hostDispatcher_) != 0) {
        return -1;
    }
    IDispatcher* const modules[] = {stripDispatcher_, veveDispatcher_, inputDispatcher_, captureDispatcher_,
                                    hookDispatcher_};
    for (IDispatcher* d : modules) {
        if (d->GetOwner()->Init() < 0 || AddComponent(d) != 0) {
            return -1;
        }
    }
    return 0;
}

int System::StartThreads()
{
    for (int i = 0; i < components_.Count(); ++i) {
        IDispatcher* d = components_.At(i);
        if (d->IsThreaded()) {
            static_cast<ThreadedDispatcher*>(d)->Start();
        }
    }
    const DWORD start = GetTickCount();
    for (;;) {
        bool pending = false;
        // A pending thread wakes the wait when it has been through its ThreadInit or has ended.
        HANDLE wake[MAXIMUM_WAIT_OBJECTS];
        DWORD wakes = 0;
        for (int i = 0; i < components_.Count(); ++i) {
            IDispatcher* d = components_.At(i);
            if (!d->IsThreaded()) {
                continue;
            }
            ThreadedDispatcher* threaded = static_cast<ThreadedDispatcher*>(d);
            IWorkerThread* w = threaded->GetWorker();
            // Read started first: a thread that passed its ThreadInit and ended at once is not a failure.
            bool started = w->HasStarted();
            bool running = w->IsRunning();
            started = started || w->HasStarted();
            if (!started && !running) {
                return -1;  // it ended without starting
            }
            if (!started) {
                pending = true;
                HANDLE handles[2] = {threaded->GetInitDoneEvent(), w->GetHandle()};
                for (HANDLE h : handles) {
                    if (h && wakes < MAXIMUM_WAIT_OBJECTS) {
                        wake[wakes++] = h;
                    }
                }
            }
        }
        const DWORD waited = GetTickCount() - start;
        if (!pending || waited >= threadStartLimit_) {
            return 0;
        }
        // Looked at again at least every poll interval, and never past the limit.
        const DWORD wait = std::min(threadStartPoll_, threadStartLimit_ - waited);
        if (wakes == 0 || WaitForMultipleObjects(wakes, wake, FALSE, wait) == WAIT_TIMEOUT) {
            if (wakes == 0) {
                Sleep(wait);
            }
            ++threadStartPollsRunOut_;
        }
    }
}

int System::StopThreads()
{
    if (components_.Count() == 0) {
        return -1;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        bool running = false;
        for (int i = 0; i < components_.Count(); ++i) {
            IDispatcher* d = components_.At(i);
            if (!d->IsThreaded()) {
                continue;
            }
            IWorkerThread* w = static_cast<ThreadedDispatcher*>(d)->GetWorker();
            if (w->IsRunning()) {
                w->RequestStop();
                running = true;
            }
        }
        if (!running || GetTickCount() - start >= threadStopLimit_) {
            return 0;
        }
        PumpUpToUser();
        Sleep(30);
    }
}

int System::EndSession()
{
    // A worker that waits in Execute for the main thread cannot see its stop request, and the main thread, here,
    // runs no command: the shutdown event answers it.
    SetEvent(shutdown_);
    StopThreads();
    for (int i = 0; i < components_.Count(); ++i) {
        IDispatcher* d = components_.At(i);
        if (d->IsThreaded() && static_cast<ThreadedDispatcher*>(d)->GetWorker()->IsRunning()) {
            BringBackParkedWindows();  // what its exit would have brought back
            break;
        }
    }
    return 0;
}

int System::DestroyModules()
{
    StopThreads();
    // The list goes first: nothing routes to a dispatcher that is being destroyed.
    components_.Clear();
    if (hostDispatcher_) {
        DestroyDispatcher(hostDispatcher_);
        hostDispatcher_ = nullptr;
    }
    struct {
        int(WINAPI* destroy)(IDispatcher*);
        IDispatcher*& dispatcher;
    } const modules[] = {
        {libs_.DestroyStrip, stripDispatcher_},
        {libs_.DestroyVeve, veveDispatcher_},
        {libs_.DestroyInputManager, inputDispatcher_},
        {libs_.DestroyCaptureManager, captureDispatcher_},
        {libs_.DestroyHookManager, hookDispatcher_},
    };
    for (const auto& m : modules) {
        if (m.dispatcher && m.destroy) {
            m.destroy(m.dispatcher);
        }
        m.dispatcher = nullptr;
    }
    strip_ = nullptr;
    veveInfo_ = nullptr;
    inputManager_ = nullptr;
    captureManager_ = nullptr;
    hookManager_ = nullptr;
    return 0;
}

// The very first run's tutorial comes last: played first, its full-screen window would make the system refuse
// to enable, and the first run would stay disabled; its question or page waits for the user after the turn.
int System::OnFirstTurn()
{
    const bool firstRun = settings_.Runs == 0;
    if (settings_.Runs < INT32_MAX) {
        ++settings_.Runs;  // a stored count at the limit stays there
    }
    Post(CmdStop, 0);
    Execute(CmdSetVeveName, 0);
    Execute(CmdEnable, EnableLevelAutomatic);
    ActivateProxy(true);
    if (environment_) {
        environment_->StartUpdater();
        if (firstRun) {
            environment_->PlayTutorial();
        }
    }
    return 0;
}

int System::RunMainVeve()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    const UINT_PTR timer = SetTimer(nullptr, 0, 0, nullptr);
    OnFirstTurn();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsCrashNoticed()) {
            RunCrashPath();  // a worker thread crashed
        }
        if (RouteToModelessDialog(&msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (hostDispatcher_ && hostDispatcher_->ProcessMessage(&msg) == 0) {
            continue;
        }
        if (!msg.hwnd && msg.message == WM_TIMER && msg.wParam == timer) {
            for (int i = 0; i < components_.Count(); ++i) {
                IDispatcher* d = components_.At(i);
                if (d != hostDispatcher_ && !d->IsThreaded() && d->GetOwner()) {
                    d->GetOwner()->OnTimer();
                }
            }
        }
    }
    KillTimer(nullptr, timer);
    StopThreads();
    // A worker that crashed while it stopped (bringing its windows back, say) has left them to the crash path.
    if (IsCrashNoticed()) {
        RunCrashPath();
    }
    return 0;
}
