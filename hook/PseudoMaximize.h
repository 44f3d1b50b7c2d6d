#pragma once
#include <windows.h>

// Pseudo-maximized windows: a maximized window that must be able to leave the screen sideways loses WS_MAXIMIZE and
// WS_MAXIMIZEBOX but keeps the maximized size; its restore rectangle is kept in window properties, because the
// system overwrites the normal position while the window is not maximized. The host, the Veve and the hook library
// (inside other processes) all compile these helpers in: the window properties are the contract between them.

#define MW_PROP_PSEUDO_MAXIMIZED "MW_Hook_PseudoMaximized"
#define MW_PROP_RESTORED_LEFT "MW_Hook_Restored_left"
#define MW_PROP_RESTORED_TOP "MW_Hook_Restored_top"
#define MW_PROP_RESTORED_RIGHT "MW_Hook_Restored_right"
#define MW_PROP_RESTORED_BOTTOM "MW_Hook_Restored_bottom"
// Per-window flags of the system, stored as the property's handle value; bit 0: on the Veve and managed by the hook.
#define MW_PROP_WINDOW_FLAGS "MarrowinsFlags"

// How far a window's workspace coordinates (those of its placement) lie from its screen coordinates: the corner
// of its monitor's work area less the monitor's own corner. Tests hand in a task bar at the top or the left; null
// puts the system's answer back.
typedef POINT (*WorkspaceOriginFn)(HWND window);
void SetWorkspaceOriginSource(WorkspaceOriginFn source);

// The primary monitor's work area; the whole primary screen when the system cannot say. -1 for null.
int GetWorkAreaRect(RECT* out);
// The work area widened by the sizing frame on every side: where a maximized window stands. -1 for null.
int GetMaximizedRect(RECT* out);
bool IsPseudoMaximizedWindow(HWND window);
// Makes a pseudo-maximized window truly maximized again, with its saved restore rectangle. -1 when it is not one.
int EndPseudoMaximizeWindow(HWND window);
// The same for a window of another thread that may not answer: it is moved onto the maximized rectangle without
// waiting; its style and restore place need its thread's answers, so they are changed only when it answers
// (asked beforehand, with a time limit, by the caller).
void EndPseudoMaximizeWithoutWaiting(HWND window, bool answers);
// The window reaches every edge of the work area within 10 pixels.
bool CoversWorkArea(HWND window);
// The same test of a rectangle: where a window was sent, which a move without waiting has not reached yet.
bool RectCoversWorkArea(const RECT& r);
// restore: the rectangle to restore to later, in screen coordinates (shifted into the work area in place), or null
// for the window's own normal position. -1 when the window has no maximize box.
int PseudoMaximize(HWND window, RECT* restore);
// Ends the state without moving the window, after the user restored or resized it himself.
void ClearPseudoMaximized(HWND window);
// Removes the pseudo-maximized flag and the four restore sides.
void RemovePseudoMaximizeProperties(HWND window);
