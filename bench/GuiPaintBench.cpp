// Painting one full-screen skinned window with a nine-cell skin background and 20 controls (each with a border,
// the window's background under it and a line of text), against a plain BitBlt of the same area, in the same run:
// - library paint: the window's background and every control's paint into an off-screen 32-bit DIB;
// - window repaint: the whole window and its controls repainted through the system (RedrawWindow, UPDATENOW).
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/RefCounted.h"
#include "gui/ControlHelpers.h"
#include "gui/GuiManager.h"

namespace {

double Ms(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Makes a 32-bit bitmap with every pixel set to fill. The caller owns the handle and deletes it;
// the pointer handed out through bits is good only as long as the bitmap exists.
HBITMAP Dib(int width, int height, DWORD fill, DWORD** bits = nullptr)
{
    BITMAPINFO info = {};
    // The negative height puts the top row first in memory. Rows of 32-bit pixels need no padding,
    // which is why the fill below can run over width * height values without a stride.
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB};
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    for (int i = 0; i < width * height; ++i) {
        static_cast<DWORD*>(memory)[i] = fill;
    }
    if (bits) {
        *bits = static_cast<DWORD*>(memory);
    }
    return bitmap;
}

// Owns its bitmap: the handle from GetBitmap is valid only while the image lives.
class Image : public RefCounted<ISkinImage> {
public:
    Image(int id, int w, int h, DWORD fill) : id_(id), w_(w), h_(h), bitmap_(Dib(w, h, fill)) {}
    ~Image() override { DeleteObject(bitmap_); }
    HBITMAP GetBitmap() override { return bitmap_; }
    int GetId() override { return id_; }
    int GetSize(SIZE* out) override
    {
        *out = SIZE{w_, h_};
        return 0;
    }

private:
    int id_, w_, h_;
    HBITMAP bitmap_;
};

// The nine cell images 100 to 108: 24-pixel corners and edges, a 64 x 64 centre stretched over the rest.
class Skin : public RefCounted<IResourceProvider> {
public:
    COLORREF GetColor(int id) override { return RGB(id * 20 % 256, id * 50 % 256, 128); }
    HFONT GetFont(int) override { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    // Each call builds a new image with its own bitmap; ids outside 100 to 108 give null. The cell
    // counts row by row: id 101 is cell 1, 64 wide and 24 high, id 103 is cell 3, 24 wide and 64
    // high, and id 104 is cell 4, 64 x 64 with fill 0x0050A0F0.
    ISkinImage* GetImage(int id) override
    {
        if (id < 100 || id > 108) {
            return nullptr;
        }
        int cell = id - 100;
        int w = cell % 3 == 1 ? 64 : 24;
        int h = cell / 3 == 1 ? 64 : 24;
        return new Image(id, w, h, 0x00102030u * static_cast<DWORD>(cell + 1));
    }
    // The skin keeps ownership of the brush and deletes it in its destructor, so callers must not.
    HBRUSH GetBrush(int which) override { return which == 0 ? brush_ : nullptr; }
    ~Skin() override { DeleteObject(brush_); }

private:
    HBRUSH brush_ = CreateSolidBrush(RGB(40, 40, 40));
};

// A control that draws its text, as labels and buttons do.
class TextBehaviour : public ControlBehaviourBase {
public:
    TextBehaviour(IGuiManager* manager) : manager_(manager) {}
    // Set after construction, because the control is made from the behaviour. Paint uses it
    // unchecked, so it must be set before the first paint.
    IGuiControl* control = nullptr;
    void Paint(HDC dc) override
    {
        RECT content = {};
        control->GetContentRect(&content);
        char text[64] = "";
        control->GetText(text, sizeof text);
        manager_->DrawText(dc, text, -1, &content, RGB(255, 255, 255), 0,
                           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | kDrawTextEllipsis);
    }

private:
    IGuiManager* manager_;
};

IGuiControl* CreateTextControl(IGuiManager* manager, ISkinWindow* parent)
{
    auto* behaviour = new TextBehaviour(manager);
    IGuiControl* control = MakeControl(manager, parent, 700, WS_CHILD | WS_VISIBLE, behaviour);
    behaviour->control = control;
    // Gives up this function's own reference, so the behaviour must not be touched past this
    // point; the assignment of control has to come first.
    behaviour->Release();
    return control;
}

}  // namespace

int main()
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    GuiManager* manager = GuiManager::Create();
    Skin* skin = new Skin();
    if (!manager) {
        std::printf("the manager could not be made\n");
        return 1;
    }
    manager->SetResourceProvider(skin);
    // The kind must be registered before CreateControl asks for 700 below.
    manager->RegisterControlKind(700, CreateTextControl);
    RECT screen = {0, 0, width, height};
    ISkinWindow* window = manager->CreateWindow(0, &screen, nullptr, nullptr, nullptr);
    for (int cell = 0; cell < 9; ++cell) {
        window->SetBackgroundImage(cell, 100 + cell);
    }
    IGuiControl* controls[20];
    for (int i = 0; i < 20; ++i) {
        // Four columns by five rows, 240 and 120 pixels apart. Control 7 is in column 3, row 1:
        // left 760, top 160, right 960, bottom 190. The last row ends at 550, so a smaller screen
        // would cut controls off.
        RECT rect = {40 + (i % 4) * 240, 40 + (i / 4) * 120, 40 + (i % 4) * 240 + 200, 40 + (i / 4) * 120 + 30};
        controls[i] = window->CreateControl(700, ("Control number " + std::to_string(i)).c_str(),
                                            ControlStyle::Border | ControlStyle::ParentBackground, &rect, i + 1);
    }
    window->Show();

    HDC screenDc = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screenDc);
    HDC source = CreateCompatibleDC(screenDc);
    HBITMAP targetBitmap = Dib(width, height, 0);
    HBITMAP sourceBitmap = Dib(width, height, 0x00336699);
    // A new memory DC holds only a 1 x 1 monochrome bitmap, so drawing needs these selected first.
    SelectObject(target, targetBitmap);
    SelectObject(source, sourceBitmap);
    ReleaseDC(nullptr, screenDc);

    const int rounds = 100;
    auto time = [&](auto&& body) {
        body();  // warm up
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int r = 0; r < rounds; ++r) {
            body();
        }
        // GDI may batch drawing calls; flushing before the second reading counts the work still
        // queued.
        GdiFlush();
        QueryPerformanceCounter(&b);
        return Ms(a, b) / rounds;
    };
    const double blit = time([&] { BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY); });
    const double library = time([&] {
        window->PaintBackground(target, 0, 0);
        for (IGuiControl* control : controls) {
            RECT rect = {};
            control->GetRect(&rect);
            POINT origin = {};
            // Moves the origin to the control's corner, since it paints in its own coordinates.
            // The old origin is put back afterwards so that shifts don't add up from one control
            // to the next.
            SetViewportOrgEx(target, rect.left, rect.top, &origin);
            control->Paint(target);
            SetViewportOrgEx(target, origin.x, origin.y, nullptr);
        }
    });
    // The background alone; what library paint takes beyond it is roughly the controls' share.
    const double background = time([&] { window->PaintBackground(target, 0, 0); });
    HWND hwnd = window->GetQvWnd()->GetHwnd();
    const double repaint = time([&] {
        // Without the invalidation later rounds would find nothing to paint, and without UPDATENOW
        // the painting could fall outside the timed span.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    });

    std::printf("full screen %d x %d, nine cells, 20 controls; %d rounds\n", width, height, rounds);
    std::printf("%-16s %12s %10s\n", "paint", "ms", "vs BitBlt");
    std::printf("%-16s %12.3f %9.1fx\n", "BitBlt", blit, 1.0);
    std::printf("%-16s %12.3f %9.1fx\n", "library paint", library, blit > 0 ? library / blit : 0.0);
    std::printf("%-16s %12.3f %9.1fx\n", "  background", background, blit > 0 ? background / blit : 0.0);
    std::printf("%-16s %12.3f %9.1fx\n", "window repaint", repaint, blit > 0 ? repaint / blit : 0.0);

    // The DCs go first, as a bitmap still selected into one cannot be deleted.
    DeleteDC(target);
    DeleteDC(source);
    DeleteObject(targetBitmap);
    DeleteObject(sourceBitmap);
    manager->Release();
    skin->Release();
    return 0;
}
