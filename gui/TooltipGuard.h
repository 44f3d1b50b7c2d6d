// The skinned windows' tooltip controls, guarded against messages from outside the program's own calls.
#pragma once
#include <windows.h>

// Makes the tooltip control take its pointer-carrying messages (tool records, relayed messages, rectangles,
// texts) only from SendToTooltip on its own thread, and the control's own relaying: anybody can post such a
// message to it with a pointer that means nothing here. Returns the control.
HWND GuardTooltip(HWND tooltip);

// The program's own call to a guarded tooltip control.
LRESULT SendToTooltip(HWND tooltip, UINT message, WPARAM wParam, LPARAM lParam);
