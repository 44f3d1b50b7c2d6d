#pragma once
#include <windows.h>

// The first visible, unowned top-level window of a process (another application the test started), or null.
HWND FindProcessWindow(DWORD processId);
// The same, waited for at most limitMs.
HWND WaitForProcessWindow(DWORD processId, DWORD limitMs);
