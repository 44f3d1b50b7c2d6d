#include <windows.h>

#include "InputSource.h"
#include "common/Raii.h"

namespace {

// What XP assumes when the screen DC gives no resolution.
const int kDefaultPixelsPerInch = 96;

class Win32InputSource final : public InputSource {
public:
    DWORD Now() override { return GetTickCount(); }

    Screen ReadScreen() override
    {
        Screen screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), kDefaultPixelsPerInch,
                         kDefaultPixelsPerInch};
        WindowDc dc(nullptr);
        if (dc) {
            screen.ppiX = GetDeviceCaps(dc.Get(), LOGPIXELSX);
            screen.ppiY = GetDeviceCaps(dc.Get(), LOGPIXELSY);
        }
        return screen;
    }

    bool ReadCursor(POINT* at) override { return GetCursorPos(at) != FALSE; }
    SHORT AsyncKeyState(int vk) override { return GetAsyncKeyState(vk); }
};

}  // namespace

InputSource* Win32Input()
{
    static Win32InputSource source;
    return &source;
}
