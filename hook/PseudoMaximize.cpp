#include <windows.h>

#include "PseudoMaximize.h"

#ifndef WPF_ASYNCWINDOWPLACEMENT
#define WPF_ASYNCWINDOWPLACEMENT 0x0004
#endif

namespace {

const char* const kRestoredSides[4] = {MW_PROP_RESTORED_LEFT, MW_PROP_RESTORED_TOP, MW_PROP_RESTORED_RIGHT,
                                       MW_PROP_RESTORED_BOTTOM};

// Property values are signed 32-bit numbers kept in the handle.
void SetNumberProp(HWND window, const char* name, LONG value)
{
    SetPropA(window, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}

LONG GetNumberProp(HWND window, const char* name)
{
    return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropA(window, name)));
}

POINT SystemWorkspaceOrigin(HWND window)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) {
        return POINT{0, 0};
    }
    return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

WorkspaceOriginFn g_workspaceOrigin = SystemWorkspaceOrigin;

// A placement's normal position is in workspace coordinates (from the corner of the monitor's work area) unless
// the window is a tool window; the saved restore rectangle is in screen coordinates like every other rectangle
// here. The two differ by the task bar's size when it stands at the top or the left.
POINT WorkspaceOrigin(HWND window)
{
    if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) {
        return POINT{0, 0};
    }
    return g_workspaceOrigin(window);
}

void RedrawFrame(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

}  // namespace

void SetWorkspaceOriginSource(WorkspaceOriginFn source)
{
    g_workspaceOrigin = source ? source : SystemWorkspaceOrigin;
}

int GetWorkAreaRect(RECT* out)
{
    if (!out) {
        return -1;
    }
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, out, 0)) {
        SetRect(out, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    return 0;
}

int GetMaximizedRect(RECT* out)
{
    if (GetWorkAreaRect(out) < 0) {
        return -1;
    }
    InflateRect(out, GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME));
    return 0;
}

bool IsPseudoMaximizedWindow(HWND window)
{
    return GetPropA(window, MW_PROP_PSEUDO_MAXIMIZED) == reinterpret_cast<HANDLE>(1);
}

namespace {

// The saved restore rectangle in the placement's coordinates; false when none was saved (equal sides).
bool SavedNormalPosition(HWND window, RECT* out)
{
    RECT restored = {GetNumberProp(window, MW_PROP_RESTORED_LEFT), GetNumberProp(window, MW_PROP_RESTORED_TOP),
                     GetNumberProp(window, MW_PROP_RESTORED_RIGHT), GetNumberProp(window, MW_PROP_RESTORED_BOTTOM)};
    if (restored.left == restored.right && restored.top == restored.bottom) {
        return false;
    }
    const POINT origin = WorkspaceOrigin(window);
    OffsetRect(&restored, -origin.x, -origin.y);
    *out = restored;
    return true;
}

}  // namespace

int EndPseudoMaximizeWindow(HWND window)
{
    if (!IsPseudoMaximizedWindow(window)) {
        return -1;
    }
    RECT max;
    GetMaximizedRect(&max);
    SetWindowPos(window, HWND_TOP, max.left, max.top, max.right - max.left, max.bottom - max.top, 0);
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | WS_MAXIMIZE | WS_MAXIMIZEBOX);
    RedrawFrame(window);
    SetPropA(window, MW_PROP_PSEUDO_MAXIMIZED, nullptr);

    RECT normal;
    // Nothing saved: the placement is left as the system has it.
    if (SavedNormalPosition(window, &normal)) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        if (GetWindowPlacement(window, &placement)) {
            placement.rcNormalPosition = normal;
            SetWindowPlacement(window, &placement);
            // Applying the placement of a maximized window may also move it onto the work area (its frame must
            // stay outside): put it back where a maximized window stands, which keeps the new restore rectangle.
            RECT now;
            if (GetWindowRect(window, &now) && !EqualRect(&now, &max)) {
                SetWindowPos(window, nullptr, max.left, max.top, max.right - max.left, max.bottom - max.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            }
        }
    }
    return 0;
}

void EndPseudoMaximizeWithoutWaiting(HWND window, bool answers)
{
    RECT max;
    GetMaximizedRect(&max);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS;
    if (answers) {
        SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | WS_MAXIMIZE | WS_MAXIMIZEBOX);
        SetPropA(window, MW_PROP_PSEUDO_MAXIMIZED, nullptr);
        RECT normal;
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        if (SavedNormalPosition(window, &normal) && GetWindowPlacement(window, &placement)) {
            placement.flags = WPF_ASYNCWINDOWPLACEMENT;
            placement.showCmd = SW_SHOWNA;  // the style says maximized already; nothing is activated
            placement.rcNormalPosition = normal;
            SetWindowPlacement(window, &placement);
        }
        flags |= SWP_FRAMECHANGED;
    }
    SetWindowPos(window, nullptr, max.left, max.top, max.right - max.left, max.bottom - max.top, flags);
}

bool CoversWorkArea(HWND window)
{
    RECT r;
    return GetWindowRect(window, &r) && RectCoversWorkArea(r);
}

bool RectCoversWorkArea(const RECT& r)
{
    RECT area;
    GetWorkAreaRect(&area);
    return r.left <= area.left + 10 && r.right >= area.right - 10 && r.top <= area.top + 10 &&
           r.bottom >= area.bottom - 10;
}

int PseudoMaximize(HWND window, RECT* restore)
{
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (!(style & WS_MAXIMIZEBOX)) {
        return -1;
    }
    SetPropA(window, MW_PROP_PSEUDO_MAXIMIZED, reinterpret_cast<HANDLE>(1));

    RECT own = {};
    if (!restore) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        GetWindowPlacement(window, &placement);
        own = placement.rcNormalPosition;
        const POINT origin = WorkspaceOrigin(window);
        OffsetRect(&own, origin.x, origin.y);
        restore = &own;
    }
    RECT area;
    GetWorkAreaRect(&area);
    LONG width = restore->right - restore->left;
    if (restore->left < area.left) {
        restore->left = area.left;
        restore->right = area.left + width;
    } else if (restore->right > area.right) {
        restore->right = area.right;
        restore->left = area.right - width;
    }
    const LONG sides[4] = {restore->left, restore->top, restore->right, restore->bottom};
    for (int i = 0; i < 4; ++i) {
        SetNumberProp(window, kRestoredSides[i], sides[i]);
    }

    SetWindowLongA(window, GWL_STYLE, style & ~(WS_MAXIMIZE | WS_MAXIMIZEBOX));
    RedrawFrame(window);
    return 0;
}

void ClearPseudoMaximized(HWND window)
{
    SetPropA(window, MW_PROP_PSEUDO_MAXIMIZED, nullptr);
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | WS_MAXIMIZEBOX);
    // Only the caption changes: no frame recalculation, so no new size message while the window is sizing.
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void RemovePseudoMaximizeProperties(HWND window)
{
    RemovePropA(window, MW_PROP_PSEUDO_MAXIMIZED);
    for (const char* side : kRestoredSides) {
        RemovePropA(window, side);
    }
}
