// The display readers give what the X display shows: two plain windows of this process, one inside the other, each
// in its own colour where the display shows it (xwd read the upper one black).
#include <windows.h>

#include <gtest/gtest.h>

#include "testsupport/DesktopDriver.h"
#include "testsupport/DisplayPicture.h"

namespace {

const char kClass[] = "MWDisplayReadTest";

LRESULT CALLBACK Paint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Painted {
    HWND hwnd = nullptr;
    Painted(const RECT& r, COLORREF colour, DWORD exStyle)
    {
        hwnd = CreateWindowExA(exStyle, kClass, "", WS_POPUP, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
    }
    ~Painted() { DestroyWindow(hwnd); }
};

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

// 0x00RRGGBB as the pictures hold it.
DWORD Pixel(COLORREF c) { return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c); }

template <typename Picture>
double Share(const Picture& picture, const RECT& r, COLORREF colour)
{
    long total = 0, same = 0;
    for (int y = r.top; y < r.bottom && y < picture.height; ++y) {
        for (int x = r.left; x < r.right && x < picture.width; ++x) {
            ++total;
            same += picture.At(x, y) == Pixel(colour);
        }
    }
    return total ? double(same) / total : 0.0;
}

struct Place {
    const char* what;
    RECT area;
    COLORREF colour;
};

const COLORREF kLower = RGB(200, 40, 40), kUpper = RGB(40, 160, 220);
// The lower one from the screen's top-left corner, as the strip lies, the upper one inside it, as the strip's
// tooltips show.
const RECT kLowerRect = {0, 0, 600, 120}, kUpperRect = {149, 74, 247, 92};
const Place kPlaces[] = {
    {"the lower window where nothing covers it", {10, 10, 590, 60}, kLower},
    {"the upper window over the lower one", {150, 75, 246, 91}, kUpper},
};

}  // namespace

TEST(DisplayRead, BothReadersShowEachWindowInItsColourWhereTheDisplayShowsIt)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Paint;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    {
        // The upper one above the other as a tooltip or popup menu is.
        const Painted lower(kLowerRect, kLower, 0);
        const Painted upper(kUpperRect, kUpper, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        ASSERT_TRUE(lower.hwnd && upper.hwnd);
        auto allShown = [](auto& picture) {
            for (const Place& place : kPlaces) {
                if (Share(picture, place.area, place.colour) < 0.95) {
                    return false;
                }
            }
            return true;
        };
        XPicture x;
        DisplayPicture d;
        // Until the windows' pixels have reached the display.
        WaitUntil([&] { Pump(); return ReadXDisplay(&x) && allShown(x); }, 10000);
        ASSERT_TRUE(ReadXDisplay(&x));
        ASSERT_TRUE(ReadDisplay(&d));
        for (const Place& place : kPlaces) {
            EXPECT_GT(Share(x, place.area, place.colour), 0.95) << place.what << " (ReadXDisplay)";
            EXPECT_GT(Share(d, place.area, place.colour), 0.95) << place.what << " (ReadDisplay)";
        }
    }
    UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}
