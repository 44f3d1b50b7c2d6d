// A stand-in for the user's web browser in the Strip's tests: notes its command line in the file that
// MW_STANDIN_BROWSER_LOG names, then behaves as MW_STANDIN_BROWSER says: "window" (a hidden helper window,
// then a visible one a moment later), "hidden" (only a hidden window) or "exit" (ends at once). It ends by
// itself after a few seconds.
#include <windows.h>

#include <cstdio>

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    char log[MAX_PATH] = {};
    char mode[32] = {};
    GetEnvironmentVariableA("MW_STANDIN_BROWSER_LOG", log, sizeof log);
    GetEnvironmentVariableA("MW_STANDIN_BROWSER", mode, sizeof mode);
    if (log[0]) {
        if (FILE* file = std::fopen(log, "wb")) {
            std::fputs(GetCommandLineA(), file);
            std::fclose(file);
        }
    }
    if (lstrcmpA(mode, "exit") == 0) {
        return 0;
    }
    WNDCLASSA kind = {};
    kind.lpfnWndProc = Procedure;
    kind.hInstance = instance;
    kind.lpszClassName = "MWStandInBrowser";
    RegisterClassA(&kind);
    CreateWindowA("MWStandInBrowser", "helper", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    const DWORD start = GetTickCount();
    bool shown = lstrcmpA(mode, "window") != 0;
    while (GetTickCount() - start < 4000) {
        if (!shown && GetTickCount() - start >= 300) {
            HWND main = CreateWindowA("MWStandInBrowser", "Stand-in browser", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                      nullptr, nullptr, instance, nullptr);
            ShowWindow(main, SW_SHOWNORMAL);
            shown = true;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return 0;
}
