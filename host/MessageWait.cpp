#include <windows.h>

#include "MessageWait.h"

DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (ms != INFINITE && GetTickCount() - start >= ms) {
            return WAIT_TIMEOUT;
        }
        DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), handles, waitAll, 30);
        if (result != WAIT_TIMEOUT) {
            return result;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, WM_USER, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(30);
    }
}
