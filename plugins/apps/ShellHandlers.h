#pragma once
// The Explorer handler (the folder a window shows) and the PDF reader handler (the document it shows).
#include <windows.h>
#include <shlobj.h>

#include "HandlerBase.h"

// The file-system folder a shell window's browser shows, into path (MAX_PATH). False when a step is missing
// or the folder has no file-system path.
bool ShellWindowFolder(IShellBrowser* browser, char* path);

class ExplorerHandler final : public AppHandlerBase {
public:
    const char* GetWindowClass() override { return "CabinetWClass"; }
    const char* GetAppName() override { return "Explorer"; }
    int Restore(const char* stateText, const RECT* screenRect, const char* folder) override
    {
        return GuardStatus([&] { return RestoreWindow(stateText, screenRect, folder); });
    }
    char* Capture(HWND window, const char* dataFile) override
    {
        return GuardText([&] { return CaptureWindow(window, dataFile); });
    }

private:
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};

class AcrobatHandler final : public DocumentPackHandler {
public:
    const char* GetWindowClass() override { return "AdobeAcrobat"; }
    const char* GetAppName() override { return "Acrobat Reader"; }
    int Restore(const char* stateText, const RECT* screenRect, const char* folder) override
    {
        return GuardStatus([&] { return RestoreWindow(stateText, screenRect, folder); });
    }
    char* Capture(HWND window, const char* dataFile) override
    {
        return GuardText([&] { return CaptureWindow(window, dataFile); });
    }

private:
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};
