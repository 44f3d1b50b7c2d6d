// The skin, listener, window and input helpers of the control kinds' tests.
#include <windows.h>

#include "KindTestSupport.h"

namespace kindtest {

// Derives a colour from the id alone, so tests can predict what a control paints: id 0 gives (20,
// 40, 60) and id 1 gives (57, 111, 73). As 37 is odd, the red byte differs for all ids from 0 to
// 255.
COLORREF SkinColor(int id)
{
    return RGB((id * 37 + 20) & 0xFF, (id * 71 + 40) & 0xFF, (id * 13 + 60) & 0xFF);
}

TestImage::TestImage(int id, int width, int height, int bits, COLORREF color, bool holeInLeftHalf)
    : id_(id), width_(width), height_(height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // Leaves the image without a bitmap; GetSize then answers -1 and the destructor has nothing to
    // delete.
    if (!bitmap_) {
        return;
    }
    const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    // DIB rows are padded to a multiple of four bytes: 20 pixels of 24 bits take 60 bytes, while
    // 21 pixels take 63 and are padded to 64.
    const int stride = ((width * bits / 8) + 3) & ~3;
    for (int y = 0; y < height; ++y) {
        BYTE* row = static_cast<BYTE*>(pixels) + y * stride;
        for (int x = 0; x < width; ++x) {
            BYTE* p = row + x * (bits / 8);
            // The positive height makes the bitmap bottom-up, but the colour depends on x only, so
            // the row order does not matter. At width 20 the hole is columns 0 to 9.
            const bool hole = holeInLeftHalf && x < width / 2;
            // DIB pixels store blue first, then green and red.
            p[0] = hole ? 0 : b;
            p[1] = hole ? 0 : g;
            p[2] = hole ? 0 : r;
            if (bits == 32) {
                p[3] = hole ? 0 : 0xFF;  // premultiplied: a hole is all zero
            }
        }
    }
}

TestImage::~TestImage()
{
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
}

int TestImage::GetSize(SIZE* out)
{
    if (!out || !bitmap_) {
        return -1;
    }
    out->cx = width_;
    out->cy = height_;
    return 0;
}

// The font is not antialiased, so that text pixels carry the exact skin colour and tests can
// search for it without blended shades.
TestSkin::TestSkin()
    : font_(CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma")),
      background_(CreateSolidBrush(SkinColor(0)))
{
}

TestSkin::~TestSkin()
{
    for (auto& entry : images_) {
        entry.second->Release();
    }
    DeleteObject(font_);
    DeleteObject(background_);
}

// Each successful call adds a reference that the caller has to release; the map keeps its own
// until the image is replaced or the skin goes.
ISkinImage* TestSkin::GetImage(int id)
{
    auto found = images_.find(id);
    if (found == images_.end()) {
        return nullptr;
    }
    found->second->AddRef();
    return found->second;
}

void TestSkin::AddImage(int id, int width, int height, int bits, COLORREF color, bool hole)
{
    auto found = images_.find(id);
    if (found != images_.end()) {
        // Gives up the map's reference before the slot is overwritten; holders of their own
        // reference keep the old image.
        found->second->Release();
    }
    images_[id] = new TestImage(id, width, height, bits, color, hole);
}

// Drains the queue three times with 20 ms pauses between, because injected input and messages
// caused by earlier ones can arrive after the queue first looks empty.
void Pump()
{
    for (int round = 0; round < 2; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

namespace {

void SendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

void MoveCursorTo(int screenX, int screenY)
{
    SetCursorPos(screenX, screenY);
    // A real move event, so that the window under the cursor hears WM_MOUSEMOVE.
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // The offsets stay 0, so this relative move leaves the cursor where SetCursorPos put it.
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof input);
    Pump();
}

void PressLeft()
{
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump();
}

void ReleaseLeft()
{
    SendMouse(MOUSEEVENTF_LEFTUP);
    Pump();
}

// This is real system input: it goes to whatever window lies at the screen point, so the test's
// window must be visible there.
void ClickAt(int screenX, int screenY)
{
    MoveCursorTo(screenX, screenY);
    PressLeft();
    ReleaseLeft();
}

void Key(WORD vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
    Pump();
}

void TapKey(WORD vk)
{
    Key(vk, false);
    Key(vk, true);
}

namespace {

SIZE ClientSize(IGuiControl* control)
{
    RECT client = {};
    control->GetClientRect(&client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

}  // namespace

// Paints at the control's current client size over black, independently of what is on the screen.
Snapshot::Snapshot(IGuiControl* control)
    : Canvas(ClientSize(control).cx, ClientSize(control).cy, RGB(0, 0, 0))
{
    control->Paint(dc());
    // GDI may batch drawing calls; flushing completes them before pixels are read from memory.
    GdiFlush();
}

COLORREF Snapshot::At(int x, int y) const
{
    // CLR_INVALID equals no RGB value, so a point outside the picture fails a colour comparison
    // instead of reading past the pixels.
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return CLR_INVALID;
    }
    return Canvas::At(x, y);
}

void KindTest::SetUp()
{
    skin_ = new TestSkin();
    manager_ = GuiManager::Create();
    ASSERT_NE(nullptr, manager_);
    manager_->SetResourceProvider(skin_);
    RECT rect = {100, 100, 500, 400};
    window_ = manager_->CreateWindow(0, &rect, nullptr, &listener_, nullptr);
    ASSERT_NE(nullptr, window_);
    window_->Show();
    HWND hwnd = window_->GetQvWnd()->GetHwnd();
    // Keyboard input goes to the foreground window's focus, so both are set before a test sends
    // keys.
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Out of the way, so that the cursor rests over nothing of the test's.
    SetCursorPos(700, 700);
    Pump();
}

// Runs even when SetUp stopped early, hence the null checks. The window goes first and its
// remaining messages are pumped while the manager still exists; the skin is released after the
// manager that uses it.
void KindTest::TearDown()
{
    if (manager_) {
        manager_->DestroyWindow(window_);
        Pump();
        manager_->Release();
    }
    if (skin_) {
        skin_->Release();
    }
    // A test that ended between press and release may have left the mouse captured, which would
    // disturb the next one.
    if (GetCapture()) {
        ReleaseCapture();
    }
    Pump();
}

IGuiControl* KindTest::Make(int kind, int x, int y, int width, int height, int id, int style, const char* text)
{
    RECT rect = {x, y, x + width, y + height};
    IGuiControl* control = window_->CreateControl(kind, text, style, &rect, id);
    if (control) {
        ShowWindow(HwndOf(control), SW_SHOW);
        // Paints at once instead of waiting for the queue, so the control has been drawn when the
        // test gets it. A failed creation skips this and returns null.
        UpdateWindow(HwndOf(control));
    }
    return control;
}

POINT KindTest::ScreenPointOf(IGuiControl* control, int x, int y)
{
    POINT point = {x, y};
    ClientToScreen(HwndOf(control), &point);
    return point;
}

void KindTest::ClickControl(IGuiControl* control, int x, int y)
{
    const POINT point = ScreenPointOf(control, x, y);
    ClickAt(point.x, point.y);
}

}  // namespace kindtest
