#pragma once
#include <windows.h>

#include "veve/VeveParts.h"

struct IScreenMetrics;

// How the upkeep and the desktop window meet the desktop; tests replace them. The grace times run on the
// component's clock.
struct UpkeepSeams {
    typedef BOOL(WINAPI* EnumTopWindowsFn)(WNDENUMPROC callback, LPARAM param);
    typedef BOOL(WINAPI* SetPlacementFn)(HWND window, const WINDOWPLACEMENT* placement);

    IScreenMetrics* metrics = nullptr;   // the primary screen
    EnumTopWindowsFn enumerate = EnumWindows;
    // Wine waits for the window's thread even when asked to post the placement (WPF_ASYNCWINDOWPLACEMENT),
    // which the target systems honour; tests see what is asked here.
    SetPlacementFn setPlacement = SetWindowPlacement;
    // How long a window of another thread may take to answer before it is moved without waiting for it, and
    // how long all the waits of one placing may take together.
    DWORD answerLimitMs = 200;
    DWORD placingLimitMs = 2000;
};

IVeveUpkeep* NewWindowUpkeep(VeveComponent* component, const UpkeepSeams& seams = UpkeepSeams());
// Null when the window cannot be made.
IVeveDesktop* NewDesktopWindow(VeveComponent* component, const UpkeepSeams& seams = UpkeepSeams());
