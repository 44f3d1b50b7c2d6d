#include <windows.h>

#include "PseudoMaximize.h"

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

void RedrawFrame(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

}  // namespace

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

    RECT restored = {GetNumberProp(window, MW_PROP_RESTORED_LEFT), GetNumberProp(window, MW_PROP_RESTORED_TOP),
                     GetNumberProp(window, MW_PROP_RESTORED_RIGHT), GetNumberProp(window, MW_PROP_RESTORED_BOTTOM)};
    // Equal sides mean nothing was saved: the placement is left as the system has it.
    if (restored.left != restored.right || restored.top != restored.bottom) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        if (GetWindowPlacement(window, &placement)) {
            placement.rcNormalPosition = restored;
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

bool CoversWorkArea(HWND window)
{
    RECT r, area;
    if (!GetWindowRect(window, &r)) {
        return false;
    }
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
