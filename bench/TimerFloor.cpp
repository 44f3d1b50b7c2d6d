// The floor under the program's cost at rest: threads that do nothing but run the message loop of a component
// thread, with its thread timer at the shortest period (SetTimer with 0), the main thread included. Started by
// bench/idle-cpu beside the real program, with as many threads as the program's component threads:
//   timer_floor.exe [threads]      (6 unless given; runs until ended)
#include <windows.h>

#include <cstdlib>

namespace {

DWORD WINAPI Loop(void*)
{
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetTimer(nullptr, 0, 0, nullptr);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int)
{
    int threads = line && *line ? std::atoi(line) : 6;
    for (int i = 1; i < threads; ++i) {
        CloseHandle(CreateThread(nullptr, 0, Loop, nullptr, 0, nullptr));
    }
    return static_cast<int>(Loop(nullptr));
}
