// Plays a hostile process on the same desktop: posts command wake-ups with made-up parameters to a thread and
// to a window of the process under test.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    DWORD thread = strtoul(argv[1], nullptr, 0);
    HWND window = reinterpret_cast<HWND>(strtoul(argv[2], nullptr, 0));
    const UINT command = WM_USER + 100;
    BOOL a = PostThreadMessageA(thread, command, 0x0BAD, 0xDEADBEEF);
    BOOL b = PostMessageA(window, command, 0x0BAD, 0x12345678);
    BOOL c = PostThreadMessageA(thread, command, 0, 0x1234);
    return (a && b && c) ? 0 : 1;
}
