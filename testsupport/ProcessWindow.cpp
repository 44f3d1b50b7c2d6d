#include <windows.h>

#include "ProcessWindow.h"

namespace {

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == s->process && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId)
{
    Search s = {processId, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitForProcessWindow(DWORD processId, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = FindProcessWindow(processId)) {
            return found;
        }
        if (GetTickCount() - start >= limitMs) {
            return nullptr;
        }
        Sleep(50);
    }
}
