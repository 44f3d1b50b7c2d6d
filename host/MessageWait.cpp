#include <windows.h>

#include "CommandQueue.h"
#include "MessageWait.h"
#include "common/ThreadSlot.h"

namespace {

// Waiting for all handles and for input at once is not one wait of the platform (its "wait all" also waits
// for input), so that rare case looks at the handles this often while it pumps.
const DWORD kWaitAllSliceMs = 10;

// A quit message taken out by the pump belongs to the thread's own loop: it is put back when the wait ends.
struct PumpState {
    bool quit = false;
    int quitCode = 0;
};

void PumpBelowCommands(PumpState& state)
{
    MSG msg;
    // Removing a message also delivers whatever was sent to this thread meanwhile.
    while (PeekMessageA(&msg, nullptr, 0, WM_USER, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            state.quit = true;
            state.quitCode = static_cast<int>(msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// How deep the thread is in waits, in a thread slot of its own.
DWORD WaitDepthIndex()
{
    static LazyThreadSlot slot;
    return slot.Get();
}

void AddWaitDepth(int step)
{
    const DWORD index = WaitDepthIndex();
    if (index != TLS_OUT_OF_INDEXES) {
        const intptr_t depth = reinterpret_cast<intptr_t>(TlsGetValue(index)) + step;
        TlsSetValue(index, reinterpret_cast<LPVOID>(depth));
    }
}

// Inside the wait no command runs, not even through a modal loop that a pumped message starts; the end of the
// wait hands back what the pump held.
class WaitScope {
public:
    WaitScope()
    {
        AddWaitDepth(1);
        CommandQueue::MarkWait(true);
    }
    ~WaitScope()
    {
        CommandQueue::MarkWait(false);
        AddWaitDepth(-1);
        if (pump.quit) {
            PostQuitMessage(pump.quitCode);
        }
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    PumpState pump;
};

}  // namespace

bool IsInsideWait()
{
    const DWORD index = WaitDepthIndex();
    return index != TLS_OUT_OF_INDEXES && TlsGetValue(index) != nullptr;
}

DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    if (count < 0 || count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && !handles)) {
        return WAIT_FAILED;
    }
    const DWORD n = static_cast<DWORD>(count);
    const DWORD start = GetTickCount();
    WaitScope scope;
    for (;;) {
        PumpBelowCommands(scope.pump);
        // Once the limit has passed the handles are still looked at once, so that a limit of 0 polls them.
        DWORD remaining = INFINITE;
        bool last = false;
        if (ms != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            last = elapsed >= ms;
            remaining = last ? 0 : ms - elapsed;
        }
        if (waitAll && n > 0) {
            const DWORD all = WaitForMultipleObjects(n, handles, TRUE, 0);
            if (all != WAIT_TIMEOUT) {
                return all;
            }
            if (last) {
                return WAIT_TIMEOUT;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining < kWaitAllSliceMs ? remaining : kWaitAllSliceMs,
                                      QS_ALLINPUT);
            continue;
        }
        // Wakes for a signalled handle, a message sent to this thread or one posted to it. A message left
        // queued (a command wake-up) wakes this wait once, when it arrives, not again at every turn.
        const DWORD result = MsgWaitForMultipleObjects(n, handles, FALSE, remaining, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + n && result != WAIT_TIMEOUT) {
            return result;
        }
        if (last) {
            return WAIT_TIMEOUT;
        }
        // Messages to pump, or the limit, which the next turn reports.
    }
}
