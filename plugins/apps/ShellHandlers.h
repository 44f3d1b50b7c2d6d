#pragma once
// The Explorer handler (the folder a window shows) and the PDF reader handler (the document it shows).
#include <windows.h>
#include <shlobj.h>

#include "HandlerBase.h"

// The file-system folder a shell window's browser shows, into path (MAX_PATH). False when a step is missing
// or the folder has no file-system path.
bool ShellWindowFolder(IShellBrowser* browser, char* path);

class ExplorerHandler final : public GuardedHandler<ExplorerHandler, AppHandlerBase> {
public:
    const char* GetWindowClass() override { return "CabinetWClass"; }
    const char* GetAppName() override { return "Explorer"; }

private:
    friend class GuardedHandler<ExplorerHandler, AppHandlerBase>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};

class AcrobatHandler final : public GuardedHandler<AcrobatHandler, DocumentPackHandler> {
public:
    const char* GetWindowClass() override { return "AdobeAcrobat"; }
    const char* GetAppName() override { return "Acrobat Reader"; }

private:
    friend class GuardedHandler<AcrobatHandler, DocumentPackHandler>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};
