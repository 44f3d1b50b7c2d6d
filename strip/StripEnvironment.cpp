// The running system's side of the Strip's environment.
#include <windows.h>

#include "strip/StripEnvironment.h"
#include "strip/StripWebPages.h"

// Answers the strip's questions about clock, screen, input and user from Win32, and refuses
// mini-map and dial requests with -1 unless a derived class replaces them. GetStripEnvironment
// picks the installed environment or, when none is set, one shared standard object. The two
// message box helpers go through it, so a replaced Ask catches them as well.
DWORD StripEnvironment::Now()
{
    return GetTickCount();
}

int StripEnvironment::RowFillPeriod()
{
    return 100;
}

int StripEnvironment::ScreenWidth()
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int StripEnvironment::ScreenHeight()
{
    return GetSystemMetrics(SM_CYSCREEN);
}

void StripEnvironment::ReadInput(StripInput* out)
{
    *out = StripInput();
    GetCursorPos(&out->cursor);
    out->focus = GetFocus();
    // The high bit means the button is down at this moment; the mask drops the low bit, which
    // speaks of earlier presses.
    out->leftButtonDown = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    HWND foreground = GetForegroundWindow();
    out->foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    if (out->foregroundThread) {
        GUITHREADINFO info = {};
        // GetGUIThreadInfo fails unless cbSize is set before the call.
        info.cbSize = sizeof info;
        out->foregroundMoveSize = GetGUIThreadInfo(out->foregroundThread, &info) && info.hwndMoveSize;
    }
}

int StripEnvironment::Ask(const char* text, UINT flags)
{
    return MessageBoxA(nullptr, text, "Marrowins", flags | MB_TOPMOST);
}

int StripEnvironment::RegisterMapControl(IHost*)
{
    return -1;
}

int StripEnvironment::CreateMiniMap(IHost*, IVeveMiniMap** out, IGuiControl*)
{
    if (out) {
        *out = nullptr;
    }
    return -1;
}

int StripEnvironment::DestroyMiniMap(IVeveMiniMap*)
{
    return -1;
}

int StripEnvironment::CreateDial(IHost*, IDial** out)
{
    if (out) {
        *out = nullptr;
    }
    return -1;
}

int StripEnvironment::DestroyDial(IDial*)
{
    return -1;
}

int StripEnvironment::OpenInBrowser(const char* url)
{
    return ::OpenInBrowser(url);
}

static StripEnvironment* CurrentEnvironment()
{
    static StripEnvironment standard;
    return &standard;
}

static StripEnvironment* g_environment = nullptr;

StripEnvironment* GetStripEnvironment()
{
    return g_environment ? g_environment : CurrentEnvironment();
}

// Returns the environment that was in effect, the standard one included, so handing the result
// back later restores it. Null selects the standard one. Only the pointer is kept: the object must
// outlive its use here.
StripEnvironment* SetStripEnvironment(StripEnvironment* environment)
{
    StripEnvironment* old = GetStripEnvironment();
    g_environment = environment;
    return old;
}

int ShowError(const char* text)
{
    return GetStripEnvironment()->Ask(text, MB_ICONERROR | MB_OK);
}

int AskQuestion(const char* text, UINT buttons)
{
    return GetStripEnvironment()->Ask(text, MB_ICONQUESTION | buttons);
}
