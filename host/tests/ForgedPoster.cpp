// Plays a hostile process on the same desktop: posts command wake-ups with made-up parameters to a thread and
// to a window of the process under test; with "send", sends a wake-up to that window instead; with "close",
// posts and sends WM_CLOSE to it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    DWORD thread = strtoul(argv[1], nullptr, 0);
    HWND window = reinterpret_cast<HWND>(strtoul(argv[2], nullptr, 0));
    const UINT command = WM_USER + 100;
    const char* mode = argc > 3 ? argv[3] : "";
    DWORD_PTR answer = 0;
    if (strcmp(mode, "send") == 0) {
        return SendMessageTimeoutA(window, command, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) ? 0 : 1;
    }
    if (strcmp(mode, "close") == 0) {
        BOOL posted = PostMessageA(window, WM_CLOSE, 0, 0);
        SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        return posted ? 0 : 1;
    }
    BOOL a = PostThreadMessageA(thread, command, 0x0BAD, 0xDEADBEEF);
    BOOL b = PostMessageA(window, command, 0x0BAD, 0x12345678);
    BOOL c = PostThreadMessageA(thread, command, 0, 0x1234);
    return (a && b && c) ? 0 : 1;
}
