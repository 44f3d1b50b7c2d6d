#pragma once
#include <windows.h>

// What the program does when one of its threads crashes: the user is told, every window that may have been
// parked off screen is brought back, and the process ends.
//
// The notice of a crash on a worker thread stays inside the process (a flag and a wake-up of the main thread):
// no message from another process can start the crash path.

// Installs the filter for unhandled exceptions; crashes of the thread `mainThread` run the crash path at once.
void InstallCrashFilter(DWORD mainThread);

// True once a worker thread has crashed; the main loop then runs the crash path.
bool IsCrashNoticed();

// Brings back every visible top-level window with a system menu that is neither minimized nor maximized: to
// x = 0 keeping its y, or into the screen when it was parked above or below it, keeping its size, z-order and
// the activation; pseudo-maximized windows are made truly maximized again. Asynchronous.
void BringBackParkedWindows();

// The main thread's crash path: the message (answered through `show`, default MessageBoxA), the windows back,
// and the end of the process with exit code 1 (or a return with exit code when `exitProcess` is false, for tests).
typedef int(WINAPI* CrashMessageFn)(HWND, LPCSTR, LPCSTR, UINT);
void RunCrashPath(CrashMessageFn show = MessageBoxA, bool exitProcess = true);
