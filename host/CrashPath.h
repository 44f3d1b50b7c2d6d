#pragma once
#include <windows.h>

// What the program does when one of its threads crashes: every window that may have been parked off screen is
// brought back, the user is told, and the process ends with exit code 1.
//
// A crash is a structured exception that nobody handles, or a C++ exception that nobody catches (the program's
// own, and through the shared C runtime's abort those of every module). The notice of a crash on a worker thread
// stays inside the process (a flag and a wake-up of the main thread): no message from another process can start
// the crash path.

// How the user is told; MessageBoxA in the program, answered by tests.
typedef int(WINAPI* CrashMessageFn)(HWND, LPCSTR, LPCSTR, UINT);

// Installs the crash handlers; crashes of the thread `mainThread` run the crash path at once, telling the user
// through `show`.
void InstallCrashFilter(DWORD mainThread, CrashMessageFn show = MessageBoxA);

// True once a worker thread has crashed; the main thread then runs the crash path, also after its main loop.
bool IsCrashNoticed();

// Every move of a window by the program's threads is made between these two: once the crash path has begun,
// BeginWindowMove is false and the window is left where the crash path put it, and the crash path waits (within
// a short limit) for the moves already under way before it brings the windows back.
bool BeginWindowMove();
void EndWindowMove();

// Brings back every visible top-level window with a system menu that is neither minimized nor maximized: to
// x = 0 keeping its y, or into the screen when it was parked above or below it, keeping its size, z-order and
// the activation; pseudo-maximized windows are maximized again (their style and restore place are put back only
// when their thread answers within a short limit). Asynchronous: a hung application does not hold it up.
void BringBackParkedWindows();

// The main thread's crash path: the windows back first (nothing before it can run messages), then the message
// (through `show`, or the one installed when null), then the end of the process with exit code 1 (or a return,
// for tests, when `exitProcess` is false). A fault inside the crash path, or a crash while its message is up,
// goes on with the windows not yet back and ends the process without a second message.
void RunCrashPath(CrashMessageFn show = nullptr, bool exitProcess = true);
