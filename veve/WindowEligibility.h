#pragma once
#include <windows.h>

struct IScreenMetrics;

// Which top-level windows of the desktop belong on the Veve. Both tests read only the window (its styles, place,
// class, owner and "MarrowinsFlags" property) and may be called from any thread. The screen size comes from the
// given metrics, or the primary screen for null.
bool IsAppWindow(HWND window, IScreenMetrics* metrics = nullptr);
bool IsVeveWindow(HWND window, IScreenMetrics* metrics = nullptr);

// The "MarrowinsFlags" property of a window (0 when it has none).
DWORD ReadMarrowinsFlags(HWND window);
