#include <windows.h>

#include "ProgramEnvironment.h"

#include "ProgramFolder.h"
#include "common/Text.h"

#include <shellapi.h>

#include <cstring>

bool IsFullScreenWindow(HWND root, int screenWidth, int screenHeight)
{
    if (!root || root == GetDesktopWindow()) {
        return false;
    }
    char className[16] = "";
    GetClassNameA(root, className, sizeof className);
    if (strcmp(className, "Progman") == 0 || !IsWindowEnabled(root)) {
        return false;
    }
    RECT r;
    if (!GetWindowRect(root, &r)) {
        return false;
    }
    return r.left <= 0 && r.top <= 0 && r.right >= screenWidth && r.bottom >= screenHeight;
}

HWND FindFullScreenWindow()
{
    const POINT corner = {0, 0};
    HWND at = WindowFromPoint(corner);
    if (!at) {
        return nullptr;
    }
    HWND root = GetAncestor(at, GA_ROOT);
    if (!root) {
        root = at;  // the desktop window has no root of its own
    }
    return IsFullScreenWindow(root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) ? root : nullptr;
}

void ProgramEnvironment::StartUpdater()
{
    char folder[MAX_PATH];
    if (GetProgramFolder(folder, sizeof folder) != 0) {
        return;
    }
    char updater[MAX_PATH];
    FormatText(updater, sizeof updater, "%s\\QuorvaneUpdate.exe", folder);
    ShellExecuteA(nullptr, "open", updater, "Marrowins.exe Marrowins2 Marrowins", folder, SW_HIDE);
}
