// A stand-in for an application program that the test machine lacks (built once per program name): it notes
// its command line, shows a top-level window of the application's class, and ends when that window closes.
//   MW_STANDIN_LOG        a file its parameters are appended to, one line per start
//   MW_STANDIN_NO_WINDOW  when set, it hands its work to a window already open and shows none, as a browser
//                         that reuses its window does
//   MW_STANDIN_ANSWER_MS  when set, its window answers the null message that asks whether it is alive only after
//                         this many milliseconds, as a busy application does (a loop save then takes that long)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD gAnswerMs = 0;

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NULL && gAnswerMs) {
        Sleep(gAnswerMs);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The command line after the program's own name.
const char* Parameters()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p ? p + 1 : "";
    } else {
        while (*p && *p != ' ') {
            ++p;
        }
    }
    while (*p == ' ') {
        ++p;
    }
    return p;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    char log[MAX_PATH];
    if (GetEnvironmentVariableA("MW_STANDIN_LOG", log, sizeof log) > 0) {
        if (FILE* f = fopen(log, "ab")) {
            fprintf(f, "%s\n", Parameters());
            fclose(f);
        }
    }
    char flag[8];
    if (GetEnvironmentVariableA("MW_STANDIN_NO_WINDOW", flag, sizeof flag) > 0) {
        return 0;
    }
    char answer[16];
    if (GetEnvironmentVariableA("MW_STANDIN_ANSWER_MS", answer, sizeof answer) > 0) {
        gAnswerMs = strtoul(answer, nullptr, 10);
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = STANDIN_WINDOW_CLASS;
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, STANDIN_WINDOW_CLASS, Parameters(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                  320, 240, nullptr, nullptr, instance, nullptr);
    if (!window) {
        return 1;
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
