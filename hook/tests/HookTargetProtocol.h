#pragma once
#include <windows.h>

// How the hook tests and their target program (hook_target.exe, a second process that the hooks are loaded into)
// talk. The target posts what its windows receive to the observer thread given on its command line; the tests
// drive the target's windows directly and ask the rest with the commands below, sent to its main window.

enum TargetWindow : int {
    kTargetMain = 0,    // overlapped, accepts files; holds a plain child and a child with an OLE drop target
    kTargetSecond = 1,  // overlapped
    kTargetEdge = 2,    // hidden borderless topmost popup over the whole screen, for clicks at the screen edges
    kTargetWindowCount = 3,
};

enum : UINT {
    // Target -> observer: wParam the window message received, lParam its wParam (its lParam, the point, for
    // WM_RBUTTONDOWN and WM_LBUTTONUP on the edge popup). Message kReportBase + window.
    kReportBase = WM_APP + 1,
    // Target -> observer at start-up: wParam the window index, lParam its handle.
    kReportReady = WM_APP + 10,

    // Observer -> target main window (sent):
    kCmdCreateWindow = WM_APP + 20,   // -> a new visible overlapped window of the target
    kCmdDestroyWindow = WM_APP + 21,  // lParam a window of the target
    kCmdIsHookLoaded = WM_APP + 22,   // -> 1 while the target maps the hook library
    kCmdSetForeground = WM_APP + 23,  // lParam a window: SetForegroundWindow from inside the target
    kCmdUnloadHook = WM_APP + 24,     // lets go of the hook library as the system does -> 1 once it is gone
    kCmdCursorPos = WM_APP + 25,      // -> the cursor position as the target reads it, x low word, y high word
    kCmdSetRunValue = WM_APP + 26,    // lParam a run value: the library's export 7 called by the target -> its result
};

// Client points of the main window's children (both 100 x 100 at these corners).
const POINT kPlainChildAt = {10, 10};
const POINT kOleChildAt = {150, 10};

// The title of the main window after a drop: "files:<1 when the handle was movable>:<first file>" for
// WM_DROPFILES, "ole:<first file>" for a drop onto the OLE drop target.
#define TARGET_IDLE_TITLE "HookTarget"
