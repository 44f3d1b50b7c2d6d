#pragma once
#include <windows.h>

// Which top-level windows of the desktop belong on the Veve.

// The application-window test that eligibility builds on.
bool IsAppWindow(HWND window);
// The eligibility test: the refresh adds every window that passes it, the hook manager asks it too.
bool IsVeveWindow(HWND window);
// The window's class name (first 16 characters) begins with '#', as the system's own dialog and menu classes do.
bool IsHashClassWindow(HWND window);
