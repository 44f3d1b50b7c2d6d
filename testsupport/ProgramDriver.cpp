#include <windows.h>
#include <shlobj.h>

#include "ProgramDriver.h"

#include "DesktopDriver.h"
#include "TestRegistry.h"

std::string QuickSaveFile()
{
    char documents[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
    return std::string(documents) + "\\My Loops\\!QuickSave!.lp";
}

std::string ProgramBoxText()
{
    HWND box = FindWindowA("#32770", "Marrowins");
    char text[256] = "";
    if (box) {
        GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
    }
    return text;
}

bool AnswerProgramBox(int button)
{
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindWindowA("#32770", "Marrowins")) != nullptr; }, 10000)) {
        return false;
    }
    WaitUntil([&] { return IsWindowVisible(box) != FALSE; }, 5000);
    // The box may still be moving to its place when it first shows: the button is looked up again for a second
    // press when the first found it elsewhere.
    for (int attempt = 0; attempt < 3; ++attempt) {
        HWND b = GetDlgItem(box, button);
        RECT r;
        if (!b || !GetWindowRect(b, &r)) {
            return false;
        }
        Xdotool("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
                " click 1");
        if (WaitUntil([&] { return !IsWindow(box); }, 3000)) {
            return true;
        }
    }
    return false;
}

void ClearProgramSettings()
{
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quorvane\\Marrowins2");
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quorvane\\QuorvaneUpdate\\Marrowins2");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane\\QuorvaneUpdate");  // only when nothing else is in it
}
