#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "gui/GuiManager.h"

// Test doubles and fixtures of the GUI library's tests: a skin held in memory, a recording listener and behaviour,
// and 32-bit pixel canvases that are read back without the screen.

// A 32-bit top-down DIB section filled with one DIB pixel value (0xAARRGGBB). `bits` may be null.
inline HBITMAP MakeDib(int width, int height, DWORD fill, DWORD** bits = nullptr, bool bottomUp = false)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(memory);
    for (int i = 0; i < width * height; ++i) {
        pixels[i] = fill;
    }
    if (bits) {
        *bits = pixels;
    }
    return bitmap;
}

// A COLORREF as a DIB pixel without alpha, and back.
inline DWORD Dib(COLORREF c) { return (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c); }

// A memory DC with a top-down 32-bit DIB selected: what is drawn is read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : width_(width), height_(height)
    {
        bitmap_ = MakeDib(width, height, Dib(fill), &bits_);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    // The pixel as a COLORREF (alpha dropped).
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        DWORD p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    DWORD Raw(int x, int y) const
    {
        GdiFlush();
        return bits_[y * width_ + x];
    }
    // Pixels of the rectangle that differ from `c`.
    int CountNot(RECT r, COLORREF c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += At(x, y) != c;
            }
        }
        return n;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    HBITMAP bitmap_ = nullptr;
    DWORD* bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// One picture of the fake skin.
class FakeImage : public RefCounted<ISkinImage> {
public:
    FakeImage(int id, int width, int height, COLORREF fill) : id_(id)
    {
        bitmap_ = MakeDib(width, height, Dib(fill));
    }
    ~FakeImage() override { DeleteObject(bitmap_); }
    HBITMAP GetBitmap() override { return bitmap_; }
    int GetId() override { return id_; }
    int GetSize(SIZE* out) override
    {
        BITMAP b = {};
        if (!out || !GetObjectA(bitmap_, sizeof b, &b)) {
            return -1;
        }
        *out = SIZE{b.bmWidth, b.bmHeight};
        return 0;
    }

private:
    int id_;
    HBITMAP bitmap_;
};

// A skin held in memory: colours, stock fonts, images made on request, the background brush of colour 0.
class FakeProvider : public RefCounted<IResourceProvider> {
public:
    std::map<int, COLORREF> colors;
    std::map<int, HFONT> fonts;
    struct ImageSpec {
        int width, height;
        COLORREF fill;
    };
    std::map<int, ImageSpec> images;
    int imagesHandedOut = 0;

    FakeProvider()
    {
        colors = {{0, RGB(10, 20, 30)}, {1, RGB(200, 210, 220)}, {2, RGB(0, 0, 255)}, {4, RGB(255, 0, 0)},
                  {9, RGB(240, 240, 240)}, {10, RGB(1, 2, 3)}, {11, RGB(0, 128, 0)}};
        fonts = {{0, static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT))},
                 {1, static_cast<HFONT>(GetStockObject(SYSTEM_FONT))}};
    }
    ~FakeProvider() override
    {
        if (brush_) {
            DeleteObject(brush_);
        }
    }
    COLORREF GetColor(int id) override
    {
        auto it = colors.find(id);
        return it == colors.end() ? 0 : it->second;
    }
    HFONT GetFont(int id) override
    {
        auto it = fonts.find(id);
        return it == fonts.end() ? nullptr : it->second;
    }
    ISkinImage* GetImage(int id) override
    {
        auto it = images.find(id);
        if (it == images.end()) {
            return nullptr;
        }
        ++imagesHandedOut;
        return new FakeImage(id, it->second.width, it->second.height, it->second.fill);
    }
    HBRUSH GetBrush(int which) override
    {
        if (which != 0) {
            return nullptr;
        }
        if (!brush_) {
            brush_ = CreateSolidBrush(GetColor(0));
        }
        return brush_;
    }

private:
    HBRUSH brush_ = nullptr;
};

// What a recording double has seen, in order, as text; `react` (when set) runs on each call as it is noted.
class CallRecord {
public:
    std::vector<std::string> calls;
    std::function<void(const std::string&)> react;

    // The calls that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

protected:
    void Note(const std::string& call)
    {
        calls.push_back(call);
        if (react) {
            react(call);
        }
    }
};

// Every listener notification, in order, as text ("OnCommand 3 0").
class RecordingListener : public DefaultWindowListener, public CallRecord {
public:
    int paintAnswer = -1;

    void OnDestroy() override { Note("OnDestroy"); }
    void OnCommand(int id, int code) override { Note("OnCommand " + std::to_string(id) + " " + std::to_string(code)); }
    void OnShown() override { Note("OnShown"); }
    void OnHidden() override { Note("OnHidden"); }
    void OnOwnedShown(ISkinWindow*) override { Note("OnOwnedShown"); }
    void OnOwnedHidden(ISkinWindow*) override { Note("OnOwnedHidden"); }
    void OnSize(int w, int h) override { Note("OnSize " + std::to_string(w) + " " + std::to_string(h)); }
    void OnTimer(int id) override { Note("OnTimer " + std::to_string(id)); }
    void OnEnterSizeMove() override { Note("OnEnterSizeMove"); }
    void OnExitSizeMove() override { Note("OnExitSizeMove"); }
    int PaintBackground(HDC, int dx, int dy) override
    {
        Note("PaintBackground " + std::to_string(dx) + " " + std::to_string(dy));
        return paintAnswer;
    }
    void OnLButtonDown(int x, int y) override { Note("OnLButtonDown " + std::to_string(x) + " " + std::to_string(y)); }
    void OnLButtonUp(int x, int y) override { Note("OnLButtonUp " + std::to_string(x) + " " + std::to_string(y)); }
};

// A behaviour that records what reaches it and serves properties 1 and 2 and command 7 of a test kind.
class RecordingBehaviour : public ControlBehaviourBase, public CallRecord {
public:
    std::map<int, intptr_t> properties;
    bool keepsText = false;
    std::string text;
    float borderBlend = -1.0f;  // negative: none

    void MouseEnter() override { Note("MouseEnter"); }
    void MouseLeave() override { Note("MouseLeave"); }
    void Timer(int id) override { Note("Timer " + std::to_string(id)); }
    void Paint(HDC) override { Note("Paint"); }
    void LButtonDown(int x, int y) override { Note("LButtonDown " + std::to_string(x) + " " + std::to_string(y)); }
    void LButtonUp(int x, int y) override { Note("LButtonUp " + std::to_string(x) + " " + std::to_string(y)); }
    void Size(int w, int h) override { Note("Size " + std::to_string(w) + " " + std::to_string(h)); }
    void HighlightChanged() override { Note("HighlightChanged"); }
    void FontChanged() override { Note("FontChanged"); }
    void SetFocus(HWND) override { Note("SetFocus"); }
    void KillFocus(HWND) override { Note("KillFocus"); }
    void Notify(int code, int id) override { Note("Notify " + std::to_string(code) + " " + std::to_string(id)); }
    int KeyDown(WPARAM key) override
    {
        Note("KeyDown " + std::to_string(key));
        return 0;
    }
    void OnScroll(int position) override { Note("OnScroll " + std::to_string(position)); }
    int Command(int cmd, intptr_t a, intptr_t b) override
    {
        Note("Command " + std::to_string(cmd));
        return cmd == 7 ? static_cast<int>(a + b) : -1;
    }
    int SetText(const char* t) override
    {
        if (!keepsText) {
            return -1;
        }
        text = t;
        return 0;
    }
    int GetText(char* buffer, int size) override
    {
        if (!keepsText) {
            return -1;
        }
        lstrcpynA(buffer, text.c_str(), size);
        return 0;
    }
    int SetProperty(int id, intptr_t value) override
    {
        if (id < 1 || (id > 2 && id != 14 && id != 15 && id != 16)) {
            return -1;
        }
        properties[id] = value;
        Note("SetProperty " + std::to_string(id) + " " + std::to_string(value));
        return 0;
    }
    int GetProperty(int id, int* out) override
    {
        auto it = properties.find(id);
        if (it == properties.end()) {
            return -1;
        }
        *out = static_cast<int>(it->second);
        return 0;
    }
    int GetBorderBlend(float* out) override
    {
        if (borderBlend < 0.0f) {
            return -1;
        }
        *out = borderBlend;
        return 0;
    }
};

// The kind that tests register from outside, and the behaviour its last control got.
constexpr int kTestKind = 500;
RecordingBehaviour*& LastTestBehaviour();
IGuiControl* MakeTestControl(IGuiManager* manager, ISkinWindow* parent, int kind);
IGuiControl* CreateTestControl(IGuiManager* manager, ISkinWindow* parent);
// A recording control registered in place of a built-in kind.
template <int Kind>
IGuiControl* CreateTestControlOf(IGuiManager* manager, ISkinWindow* parent)
{
    return MakeTestControl(manager, parent, Kind);
}

// Runs the messages that are already queued (no waiting).
inline void Pump()
{
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A manager with the fake skin and the test kind.
class GuiFixture : public testing::Test {
protected:
    void SetUp() override
    {
        manager = GuiManager::Create();
        ASSERT_NE(manager, nullptr);
        provider = new FakeProvider();
        manager->SetResourceProvider(provider);
        ASSERT_EQ(manager->RegisterControlKind(kTestKind, CreateTestControl), 0);
    }
    void TearDown() override
    {
        // The reactions of a test refer to its own locals, which are gone by now.
        for (auto& listener : listeners) {
            listener->react = nullptr;
        }
        if (manager) {
            manager->Release();
        }
        if (provider) {
            provider->Release();
        }
        Pump();
    }
    // A top-level skinned window at the rectangle, shown at once (no effect).
    ISkinWindow* ShownWindow(RECT rect, IWindowListener* listener = nullptr, int flags = 0)
    {
        ISkinWindow* w = manager->CreateWindow(flags, &rect, nullptr, listener, nullptr);
        EXPECT_NE(w, nullptr);
        if (w) {
            w->Show();
        }
        return w;
    }
    HWND Hwnd(ISkinWindow* w) { return w->GetQvWnd()->GetHwnd(); }
    // A listener that lives until the manager and its windows have gone.
    template <class T = RecordingListener>
    T& Listener()
    {
        listeners.push_back(std::make_unique<T>());
        return static_cast<T&>(*listeners.back());
    }
    HWND Hwnd(IGuiControl* c) { return c->GetQvWnd()->GetHwnd(); }

    std::vector<std::unique_ptr<RecordingListener>> listeners;
    GuiManager* manager = nullptr;
    FakeProvider* provider = nullptr;
};
