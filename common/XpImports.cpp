// Stands in for the one Vista function that the compiler's thread runtime imports, so that every module loads on
// Windows XP and Server 2003.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "XpImports.h"

ULONGLONG ExtendTickCount(DWORD now, std::atomic<ULONGLONG>& last)
{
    ULONGLONG seen = last.load();
    for (;;) {
        // Unsigned difference: across the 32-bit wrap too. More than half the range back is no step forward
        // but a reading older than the last one handed out (its thread stored late): time never runs back.
        DWORD ahead = now - static_cast<DWORD>(seen);
        if (ahead == 0 || ahead >= 0x80000000u) {
            return seen;
        }
        ULONGLONG next = seen + ahead;
        if (last.compare_exchange_weak(seen, next)) {
            return next;
        }
    }
}

namespace {

typedef ULONGLONG(WINAPI* TickCount64Function)();

// Resolved without a guarded static: the thread runtime calls this while it waits, also inside the waits that
// guarded statics themselves make.
std::atomic<TickCount64Function> g_system{nullptr};
std::atomic<bool> g_looked{false};
std::atomic<ULONGLONG> g_last{0};

ULONGLONG WINAPI TickCount64()
{
    if (!g_looked.load()) {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        g_system.store(kernel ? reinterpret_cast<TickCount64Function>(GetProcAddress(kernel, "GetTickCount64"))
                              : nullptr);
        g_looked.store(true);
    }
    TickCount64Function system = g_system.load();
    return system ? system() : ExtendTickCount(GetTickCount(), g_last);
}

}  // namespace

// The slot through which the runtime calls GetTickCount64. Defined here, it keeps the linker from binding the
// kernel's export (which XP lacks, so the loader would refuse the whole module).
extern "C" ULONGLONG(WINAPI* g_tickCount64Import)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* g_tickCount64Import)() = &TickCount64;
