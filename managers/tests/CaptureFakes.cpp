/*
 * Gives the capture tests real things to capture and ways to check the result: a shared video
 * device, a window painted in two colours, and readers for single surface pixels. A test window's
 * procedure draws from the state held in its TestWindow object, and that object must stay at its
 * address while the window exists. The waiting helper keeps dispatching messages, so these windows
 * go on answering while a test waits for another thread.
 */
#include <windows.h>

#include "CaptureFakes.h"

#include <cstdlib>

IVideoDevice* TestVideo()
{
    // Made on the first call only; a failed creation is remembered too, so later calls return null
    // without trying again.
    static IVideoDevice* device = [] {
        IVideoDevice* made = nullptr;
        return CreateVideoDevice(&made) == 0 ? made : nullptr;
    }();
    return device;
}

DWORD SurfacePixel(IVideoSurface* surface, int x, int y)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    IDirectDrawSurface7* s = surface ? surface->GetDirectDrawSurface() : nullptr;
    if (!s || x < 0 || y < 0 || FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
        // No pixel can be mistaken for this value, since real ones come back with the top byte
        // cleared.
        return 0xDEADBEEF;
    }
    DWORD value = 0xDEADBEEF;
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32 && DWORD(x) < desc.dwWidth && DWORD(y) < desc.dwHeight) {
        // Rows are lPitch bytes apart, which may exceed the width times 4, so the row is found in
        // bytes: with a pitch of 1024, pixel (3, 2) lies at 2048 + 12.
        auto* row = reinterpret_cast<const BYTE*>(desc.lpSurface) + y * desc.lPitch;
        value = reinterpret_cast<const DWORD*>(row)[x] & 0x00FFFFFF;
    }
    s->Unlock(nullptr);
    return value;
}

bool NearColour(DWORD a, DWORD b, int tolerance)
{
    // Compares the three low bytes one by one: 0x102030 and 0x102033 match with a tolerance of 3,
    // but not of 2.
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

namespace {

const char kClassName[] = "MarrowinsCaptureTestWindow";

void PaintHalves(HWND hwnd, HDC dc, const TestWindow::Look& look)
{
    RECT client;
    GetClientRect(hwnd, &client);
    RECT left = client, right = client;
    // FillRect leaves out the right edge, so the halves share this value without overlapping: a
    // width of 101 gives 0 to 50 and 50 to 101.
    left.right = right.left = (client.left + client.right) / 2;
    HBRUSH a = CreateSolidBrush(look.left);
    HBRUSH b = CreateSolidBrush(look.right);
    FillRect(dc, &left, a);
    FillRect(dc, &right, b);
    DeleteObject(a);
    DeleteObject(b);
}

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* state = reinterpret_cast<TestWindow::State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        state = static_cast<TestWindow::State*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    // Some messages arrive before WM_NCCREATE has stored the state.
    if (!state) {
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintHalves(hwnd, dc, state->look);
        EndPaint(hwnd, &ps);
        ++state->paints;
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintHalves(hwnd, reinterpret_cast<HDC>(wp), state->look);
        return 0;
    case WM_PRINT:
        if (state->look.printDelayMs) {
            Sleep(state->look.printDelayMs);
        }
        if (state->look.ownPrint) {
            HDC dc = reinterpret_cast<HDC>(wp);
            RECT r;
            GetClientRect(hwnd, &r);
            HBRUSH key = CreateSolidBrush(state->look.printKey);
            FillRect(dc, &r, key);
            DeleteObject(key);
            SetBkMode(dc, TRANSPARENT);
            SetBkColor(dc, state->look.printKey);
            return 0;
        }
        // Without ownPrint the default handling goes on to send WM_PRINTCLIENT for the client
        // area, which paints the halves.
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterOnce(const char* name)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // a second registration fails harmlessly
}

}  // namespace

TestWindow::TestWindow(int x, int y, int width, int height, DWORD exStyle, const char* className)
{
    Make(x, y, width, height, exStyle, className);
}

TestWindow::TestWindow(int x, int y, int width, int height, const Look& look, DWORD exStyle)
{
    // Set before the window is made, because Make already paints it.
    state_.look = look;
    Make(x, y, width, height, exStyle, nullptr);
}

void TestWindow::Make(int x, int y, int width, int height, DWORD exStyle, const char* className)
{
    const char* name = className ? className : kClassName;
    RegisterOnce(name);
    // Tool windows take no activation away from the other tests' windows.
    hwnd_ = CreateWindowExA(exStyle | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, name, "capture test",
                            WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                            &state_);
    if (hwnd_) {
        // Sends WM_PAINT at once, so the halves are drawn before the constructor returns.
        UpdateWindow(hwnd_);
    }
}

TestWindow::~TestWindow()
{
    if (hwnd_) {
        // Must run on the thread that created the window; state_ is still alive for the messages
        // sent meanwhile.
        DestroyWindow(hwnd_);
    }
}

RECT TestWindow::Rect() const
{
    RECT r = {};
    GetWindowRect(hwnd_, &r);
    return r;
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= limitMs) {
            // One last look, in case the condition came true during the final sleep.
            return done();
        }
        PumpMessages();
        Sleep(10);
    }
    return true;
}
