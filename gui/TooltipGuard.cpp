// The skinned windows' tooltip controls, guarded against messages from outside the program's own calls.
#include <windows.h>

#include "TooltipGuard.h"
#include "common/ThreadSlot.h"

#include <commctrl.h>

namespace {

// Every tooltip control has its class's procedure, kept here when the first one is guarded.
WNDPROC g_tooltipProc = nullptr;

// How deep the calling thread is in its own calls to tooltip controls.
DWORD OwnCallSlot()
{
    static LazyThreadSlot slot;
    return slot.Get();
}

bool InOwnCall()
{
    const DWORD slot = OwnCallSlot();
    return slot != TLS_OUT_OF_INDEXES && TlsGetValue(slot) != nullptr;
}

// The tooltip messages whose lParam (or wParam) the control takes for an address of the caller's.
bool CarriesPointer(UINT message)
{
    if (message < WM_USER) {
        return false;
    }
    const UINT n = message - WM_USER;
    return (n >= 4 && n <= 12) ||   // add, delete, new rectangle, relay, get and set tool, hit test, texts
           n == 14 || n == 15 ||    // enumerating, the current tool
           n == 26 || n == 27 ||    // margins
           (n >= 30 && n <= 33) ||  // bubble size, adjusting a rectangle, titles
           n == 35 ||               // getting the title
           (n >= 50 && n <= 59);    // the wide-character forms
}

// A message the control relays for its tools sits in a frame of this thread; reading it cannot fault, and
// whatever it says is only compared and passed to the system.
bool OnOwnStack(LPARAM address, SIZE_T size)
{
    const int here = 0;
    MEMORY_BASIC_INFORMATION stack = {}, at = {};
    const auto* p = reinterpret_cast<const char*>(address);
    if (!VirtualQuery(&here, &stack, sizeof stack) || !VirtualQuery(p, &at, sizeof at)) {
        return false;
    }
    const auto* end = static_cast<const char*>(at.BaseAddress) + at.RegionSize;
    return at.AllocationBase == stack.AllocationBase && at.State == MEM_COMMIT && !(at.Protect & PAGE_GUARD) &&
           static_cast<SIZE_T>(end - p) >= size;
}

LRESULT CALLBACK GuardedTooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CarriesPointer(message) && !InOwnCall() &&
        !(message == TTM_RELAYEVENT && !InSendMessage() && OnOwnStack(lParam, sizeof(MSG)))) {
        return 0;
    }
    return CallWindowProcA(g_tooltipProc, hwnd, message, wParam, lParam);
}

}  // namespace

HWND GuardTooltip(HWND tooltip)
{
    if (!tooltip) {
        return nullptr;
    }
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(tooltip, GWLP_WNDPROC));
    if (!proc || proc == GuardedTooltipProc) {
        return tooltip;
    }
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID*>(&g_tooltipProc), reinterpret_cast<PVOID>(proc),
                                      nullptr);
    if (g_tooltipProc == proc) {
        SetWindowLongPtrA(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GuardedTooltipProc));
    }
    return tooltip;
}

LRESULT SendToTooltip(HWND tooltip, UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD slot = OwnCallSlot();
    LPVOID depth = slot != TLS_OUT_OF_INDEXES ? TlsGetValue(slot) : nullptr;
    if (slot != TLS_OUT_OF_INDEXES) {
        TlsSetValue(slot, reinterpret_cast<LPVOID>(reinterpret_cast<INT_PTR>(depth) + 1));
    }
    const LRESULT result = SendMessageA(tooltip, message, wParam, lParam);
    if (slot != TLS_OUT_OF_INDEXES) {
        TlsSetValue(slot, depth);
    }
    return result;
}
