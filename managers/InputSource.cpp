#include <windows.h>

#include "InputSource.h"
#include "common/Raii.h"

namespace {

// What XP assumes when the screen DC gives no resolution.
const int kDefaultPixelsPerInch = 96;

class Win32InputSource final : public InputSource {
public:
    DWORD Now() override { return GetTickCount(); }

    // Read on every tick, while the system answers the screen's size and resolution only slowly (a round trip
    // to the window server on some systems): they are kept as long as the work area, which the system answers
    // at once and which changes with every change of the display, stays the same.
    Screen ReadScreen() override
    {
        RECT work;
        const bool keyed = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) != FALSE;
        Lock lock(lock_);
        if (keyed && known_ && EqualRect(&work, &work_)) {
            return screen_;
        }
        Screen screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), kDefaultPixelsPerInch,
                         kDefaultPixelsPerInch};
        WindowDc dc(nullptr);
        if (dc) {
            screen.ppiX = GetDeviceCaps(dc.Get(), LOGPIXELSX);
            screen.ppiY = GetDeviceCaps(dc.Get(), LOGPIXELSY);
        }
        screen_ = screen;
        work_ = work;
        known_ = keyed;
        return screen;
    }

    bool ReadCursor(POINT* at) override { return GetCursorPos(at) != FALSE; }
    SHORT AsyncKeyState(int vk) override { return GetAsyncKeyState(vk); }

private:
    CriticalSection lock_;
    bool known_ = false;
    RECT work_ = {0, 0, 0, 0};
    Screen screen_ = {0, 0, 0, 0};
};

}  // namespace

InputSource* Win32Input()
{
    static Win32InputSource source;
    return &source;
}
