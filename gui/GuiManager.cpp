/*
 * Makes and tracks skinned windows, keeps a registry of control kinds with their creators, and
 * draws text, bitmaps, gradients and fills with GDI. Create sets up two lists, one for windows and
 * one for kinds, before the manager is handed out. CreateWindow puts a finished window in the
 * first list; DestroyWindow and FindWindowByHwnd search it, and the destructor empties it through
 * DestroyWindow. Colours, images, fonts and brushes come from the resource provider, with 0 or
 * null as the answer while none is set. The shadow pattern has to be set before a window is
 * created for that window to get a shadow.
 */
#include <windows.h>

#include "GuiManager.h"

#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "../common/IWebBrowserHost.h"
#include "../common/ObjectFactory.h"
#include "../common/ObjectList.h"
#include "BuiltInKinds.h"
#include "GuiControl.h"
#include "PopupMenu.h"
#include "ShadowWindow.h"
#include "SkinWindow.h"

namespace {

// One registered control kind. Looked up with a pointer to the kind id as the key.
class ControlKindEntry : public PlainListItem<> {
public:
    ControlKindEntry(int kind, ControlCreator creator) : kind_(kind), creator_(creator) {}
    // The key is the address of an int, not the number itself; a null key matches no entry.
    bool Equals(ListKey key) override { return key && *reinterpret_cast<const int*>(key) == kind_; }
    ControlCreator Creator() const { return creator_; }

private:
    int kind_;
    ControlCreator creator_;
};

// The key points at the caller's variable, so it is good only while that variable lives. The
// lookups here pass their own parameter and use the key within the one call.
ListKey KeyOf(const int& value) { return reinterpret_cast<ListKey>(&value); }

bool AlphaInRange(float alpha) { return alpha >= 0.0f && alpha <= 1.0f; }  // false for NaN too

// Truncates: 0.5 gives 127 and 1.0 gives 255. Callers check the range with AlphaInRange first,
// because a value outside it would not fit a byte.
BYTE AlphaByte(float alpha) { return static_cast<BYTE>(alpha * 255.0f); }

// The colour record of blends and gradients.
struct Rgb {
    int red, green, blue;
    // A COLORREF holds red in its lowest byte: 0x00FF8040 splits into red 64, green 128 and blue
    // 255.
    explicit Rgb(COLORREF c) : red(c & 0xFF), green((c >> 8) & 0xFF), blue((c >> 16) & 0xFF) {}
};

// Each channel has to be within 0 to 255. Nothing is masked, so a larger value would spill into
// the next channel.
COLORREF Pack(int red, int green, int blue)
{
    return static_cast<COLORREF>(blue << 16 | green << 8 | red);
}

// A GDI object selected into a DC for the length of a scope.
class Selected {
public:
    // With a null object nothing is selected and old_ stays null, so the destructor leaves the DC
    // as it is. DrawText relies on this when there is no font.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~Selected()
    {
        if (old_) {
            SelectObject(dc_, old_);
        }
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Owns a memory DC for the length of a scope. Declare it before the Selected that uses it:
// destructors run in reverse order, so the bitmap is deselected before the DC is deleted.
class MemoryDc {
public:
    explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
    ~MemoryDc()
    {
        if (dc_) {
            DeleteDC(dc_);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

bool GetDib32(HBITMAP bitmap, DIBSECTION* out)
{
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
    // returns the smaller size of a BITMAP, which fails this comparison.
    if (!bitmap || GetObjectA(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib)) {
        return false;
    }
    if (dib.dsBm.bmBitsPixel != 32 || !dib.dsBm.bmBits) {
        return false;
    }
    // A null out turns the call into a plain test of the bitmap.
    if (out) {
        *out = dib;
    }
    return true;
}

GuiManager* GuiManager::Create()
{
    GuiManager* manager = new (std::nothrow) GuiManager();
    if (!manager) {
        return nullptr;
    }
    manager->windows_ = NewObject<IObjectList>(ObjectTypeObjectList);
    manager->kinds_ = NewObject<IObjectList>(ObjectTypeObjectList);
    if (!manager->windows_ || !manager->kinds_) {
        // Release runs the destructor, which tests each list for null because only one of them may
        // have been made.
        manager->Release();
        return nullptr;
    }
    // Has to follow the check of the lists, as RegisterControlKind uses kinds_ without testing it.
    for (const BuiltInKind& entry : kBuiltInKinds) {
        manager->RegisterControlKind(entry.kind, entry.creator);
    }
    // The hot-key and pager classes, and the tooltip class that every skinned window makes.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_HOTKEY_CLASS | ICC_PAGESCROLLER_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    return manager;
}

// Windows go first, while the provider, the kinds and the shadow pattern still exist, so code that
// runs during a window's teardown can still ask the manager for them.
GuiManager::~GuiManager()
{
    if (windows_) {
        // Each destroy takes the window out of the list.
        while (IListNode* node = windows_->First()) {
            DestroyWindow(static_cast<SkinWindow*>(node->GetItem()));
        }
        windows_->Release();
    }
    if (kinds_) {
        kinds_->RemoveAll();
        kinds_->Release();
    }
    KeepObject(provider_, static_cast<IResourceProvider*>(nullptr));
    if (shadowPattern_) {
        delete[] shadowPattern_->pixels;
        delete shadowPattern_;
    }
}

// The getters below ask the provider on each call and cache nothing, so a new provider answers
// from the next call on.
int GuiManager::SetResourceProvider(IResourceProvider* provider)
{
    KeepObject(provider_, provider);
    return 0;
}

COLORREF GuiManager::GetColor(int colorId) { return provider_ ? provider_->GetColor(colorId) : 0; }

// With t = 0.25, channels of 200 and 100 mix to 0.75 x 200 + 0.25 x 100 = 175. The caller keeps t
// within 0 to 1, so that each result fits the byte Pack gives it.
COLORREF GuiManager::BlendColors(int colorIdA, int colorIdB, float t)
{
    Rgb a(GetColor(colorIdA));
    Rgb b(GetColor(colorIdB));
    auto mix = [t](int x, int y) { return static_cast<int>((1.0f - t) * x + t * y); };
    return Pack(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue));
}

ISkinImage* GuiManager::GetImage(int imageId) { return provider_ ? provider_->GetImage(imageId) : nullptr; }

HFONT GuiManager::GetFont(int fontId) { return provider_ ? provider_->GetFont(fontId) : nullptr; }

HBRUSH GuiManager::GetBrush(int which) { return provider_ ? provider_->GetBrush(which) : nullptr; }

// Builds the system window, wraps it in a SkinWindow, applies style, shadow and rectangle, then
// lists it. A failure on the way releases what was made so far and answers null. The pointer
// returned carries no reference for the caller; the window lives until DestroyWindow or the
// manager's end.
ISkinWindow* GuiManager::CreateWindow(int flags, const RECT* rect, ISkinWindow* owner, IWindowListener* listener,
                                      IWindow* parent)
{
    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    HWND parentHwnd = nullptr;
    // A parent decides alone: the TaskBar flag, the owner and the drop shadow count only for
    // top-level windows.
    if (parent) {
        style = WS_CHILD;
        exStyle = 0;
        parentHwnd = parent->GetHwnd();
    } else if (flags & SkinWindowStyle::TaskBar) {
        style = WS_CLIPCHILDREN | WS_SYSMENU;
        exStyle = WS_EX_LAYERED | WS_EX_TOPMOST;
    }
    // For a window that is not a child, the system takes the parent handle as its owner, which
    // keeps the new window above it.
    if (!parent && owner && owner->GetQvWnd()) {
        parentHwnd = owner->GetQvWnd()->GetHwnd();
    }
    // The shadow's window first: see ShadowWindow::MakeWindow.
    IWindow* shadow = !parent && (flags & SkinWindowStyle::DropShadow) && shadowPattern_
                          ? ShadowWindow::MakeWindow(parentHwnd, 0, 0)
                          : nullptr;
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    // Created with no size and without WS_VISIBLE; the size comes from SetRect below, and showing
    // it is left to the caller.
    if (!window || window->Create("", style, exStyle, 0, 0, 0, 0, parentHwnd, nullptr, GetModuleHandleA(nullptr),
                                  nullptr) != 0) {
        if (window) {
            window->Release();
        }
        if (shadow) {
            shadow->Release();
        }
        return nullptr;
    }
    SkinWindow* skin = SkinWindow::Create(this, window, listener, parent);  // takes the window's reference
    // Only the shadow is left to release here, since the window's reference was handed over in the
    // call above.
    if (!skin) {
        if (shadow) {
            shadow->Release();
        }
        return nullptr;
    }
    skin->SetStyle(flags);
    if (shadow) {
        skin->AdoptShadowWindow(shadow);
    }
    if (rect) {
        skin->SetRect(rect);
    }
    windows_->Insert(skin, false);
    skin->Release();  // the list's hold and the window's remain
    return skin;
}

ISkinWindow* GuiManager::ShowPopupMenu(HMENU menu, ISkinWindow* owner, IGuiControl* ownerControl, int x, int y,
                                       MenuStyle* style)
{
    // The leading :: picks the free function; without it the name would find this method instead.
    return ::ShowPopupMenu(this, menu, owner, ownerControl, x, y, style);
}

// Accepts a pointer that may be stale, or null, which ends the search at once; both answer -1.
int GuiManager::DestroyWindow(ISkinWindow* window)
{
    // Looked up by address only: a window that is gone already must not be touched.
    SkinWindow* skin = nullptr;
    for (IListNode* node = windows_->First(); node && window; node = node->Next()) {
        auto* candidate = static_cast<SkinWindow*>(node->GetItem());
        // Converted to the interface type first, so that both sides are addresses of the same base
        // part of the object.
        if (static_cast<ISkinWindow*>(candidate) == window) {
            skin = candidate;
            break;
        }
    }
    if (!skin) {
        return -1;
    }
    // Removing the window from the list drops the list's hold, so this one keeps the object alive
    // until TearDown has returned.
    ScopedHold<SkinWindow> hold(skin);
    // Taken out before the teardown, so a handler that asks again to destroy the same window finds
    // nothing and gets -1 instead of a second teardown.
    windows_->Remove(skin);
    skin->TearDown();
    return 0;
}

// A negative length means that text is null-terminated. Without a font, the one already in the DC
// is used. The font is put back on return, but the transparent background mode and the text colour
// stay set in the DC.
int GuiManager::DrawText(HDC dc, const char* text, int length, RECT* rect, COLORREF color, int fontId,
                         unsigned format)
{
    if (!dc || !text || !rect) {
        return -1;
    }
    HFONT font = GetFont(fontId);
    Selected selectedFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    int count = length < 0 ? static_cast<int>(strlen(text)) : length;
    // Declared outside the block below because text may point into it until the last draw.
    std::string cut;
    if (format & kDrawTextEllipsis) {
        int fit = 0;
        SIZE extent = {};
        if (GetTextExtentExPointA(dc, text, count, rect->right - rect->left, &fit, nullptr, &extent) &&
            fit < count) {
            // The text drawn never holds more characters than fit: when fewer than the three dots fit, only
            // as many dots as do.
            int keep = fit > 3 ? fit - 3 : 0;
            // If 10 of 20 characters fit, 7 are kept and 3 dots added; if 2 fit, none is kept and
            // 2 dots are drawn.
            int dots = fit < 3 ? (fit > 0 ? fit : 0) : 3;
            cut.assign(text, static_cast<size_t>(keep));
            cut.append(static_cast<size_t>(dots), '.');
            text = cut.c_str();
            count = static_cast<int>(cut.size());
        }
    }
    // The shadow is drawn first, so the coloured text lies over it. The caller's rectangle is
    // moved by 2 and moved back.
    if (format & kDrawTextShadow) {
        SetTextColor(dc, RGB(0, 0, 0));
        OffsetRect(rect, 2, 2);
        ::DrawTextA(dc, text, count, rect, format);
        OffsetRect(rect, -2, -2);
    }
    SetTextColor(dc, color);
    ::DrawTextA(dc, text, count, rect, format);
    return 0;
}

// Takes one of three paths: AlphaBlend when any transparency is involved, a StretchBlt cut to the
// clip box when the DC has a clip region, and otherwise a plain StretchBlt. An alpha of 0 succeeds
// before the DC and bitmap are even looked at.
int GuiManager::DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight, float alpha, bool sourceAlpha)
{
    if (!AlphaInRange(alpha)) {
        return -1;
    }
    if (alpha == 0.0f) {
        return 0;
    }
    BITMAP info = {};
    if (!dc || !bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return -1;
    }
    if (sourceWidth < 0) {
        sourceWidth = info.bmWidth;
    }
    if (sourceHeight < 0) {
        sourceHeight = info.bmHeight;
    }
    if (width == 0 || height == 0) {
        return 0;
    }
    MemoryDc memory(dc);
    if (!memory.Get()) {
        return -1;
    }
    Selected selected(memory.Get(), bitmap);
    if (alpha < 1.0f || sourceAlpha) {
        // With AC_SRC_ALPHA the system expects premultiplied pixels, and the constant alpha scales
        // them further. An alpha of 1 gives 255, which leaves only the per-pixel alpha at work.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, AlphaByte(alpha),
                               static_cast<BYTE>(sourceAlpha ? AC_SRC_ALPHA : 0)};
        AlphaBlend(dc, x, y, width, height, memory.Get(), sourceX, sourceY, sourceWidth, sourceHeight, blend);
        return 0;
    }
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn needs an existing region to copy into and returns 1 only when a clip region is
    // set. Just that answer is used, so the region can be deleted at once.
    bool clipped = clip && GetClipRgn(dc, clip) == 1;
    if (clip) {
        DeleteObject(clip);
    }
    RECT box = {};
    // A negative width or height mirrors the image and would make an empty target rectangle, so it
    // goes to the plain StretchBlt below.
    if (clipped && width > 0 && height > 0 && GetClipBox(dc, &box) != ERROR) {
        RECT target = {x, y, x + width, y + height};
        RECT visible = {};
        if (!IntersectRect(&visible, &target, &box)) {
            return 0;
        }
        // Only the visible part is blitted, from the matching part of the source.
        double factorX = static_cast<double>(sourceWidth) / width;
        double factorY = static_cast<double>(sourceHeight) / height;
        // Example: a source 50 wide drawn 100 wide at x = 10 has factor 0.5. If 30 to 70 is
        // visible, the copy starts 0.5 x 20 = 10 pixels into the source and takes 0.5 x 40 = 20.
        int sx = sourceX + static_cast<int>(factorX * (visible.left - x));
        int sy = sourceY + static_cast<int>(factorY * (visible.top - y));
        int sw = static_cast<int>(factorX * (visible.right - visible.left));
        int sh = static_cast<int>(factorY * (visible.bottom - visible.top));
        StretchBlt(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top,
                   memory.Get(), sx, sy, sw, sh, SRCCOPY);
        return 0;
    }
    StretchBlt(dc, x, y, width, height, memory.Get(), sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
    return 0;
}

// The kind is handed to the control without a look into the registry, and a null behaviour is
// simply not set.
IGuiControl* GuiManager::CreateControl(IWindow* window, ISkinWindow* parent, IControlBehaviour* behaviour,
                                       int kind)
{
    GuiControl* control = new (std::nothrow) GuiControl(this, window, parent, kind);
    if (!control) {
        return nullptr;
    }
    if (behaviour) {
        control->SetBehaviour(behaviour);
    }
    return control;
}

// A kind has one creator at a time; to replace it, unregister the kind first.
int GuiManager::RegisterControlKind(int kind, ControlCreator creator)
{
    if (!creator || kinds_->Find(KeyOf(kind))) {
        return -1;
    }
    ControlKindEntry* entry = new (std::nothrow) ControlKindEntry(kind, creator);
    if (!entry) {
        return -1;
    }
    kinds_->Insert(entry, false);
    // Gives up the creator's reference, so the entry belongs to the list and goes when it is
    // removed.
    entry->Release();
    return 0;
}

// Affects only later lookups through FindCreator; no existing control is touched here.
int GuiManager::UnregisterControlKind(int kind)
{
    IListItem* entry = kinds_->Find(KeyOf(kind));
    if (!entry) {
        return -1;
    }
    kinds_->Remove(entry);
    return 0;
}

ControlCreator GuiManager::FindCreator(int kind)
{
    // The cast holds because RegisterControlKind puts nothing but ControlKindEntry objects in this
    // list.
    auto* entry = static_cast<ControlKindEntry*>(kinds_->Find(KeyOf(kind)));
    return entry ? entry->Creator() : nullptr;
}

SkinWindow* GuiManager::FindWindowByHwnd(HWND hwnd)
{
    // Without this test, null could match a window whose system window has no handle.
    if (!hwnd) {
        return nullptr;
    }
    for (IListNode* node = windows_->First(); node; node = node->Next()) {
        auto* skin = static_cast<SkinWindow*>(node->GetItem());
        if (skin->GetQvWnd() && skin->GetQvWnd()->GetHwnd() == hwnd) {
            return skin;
        }
    }
    return nullptr;
}

int GuiManager::GradientRect(HDC dc, const RECT* rect, COLORREF from, COLORREF to, int mode)
{
    if (!dc || !rect) {
        return -1;
    }
    Rgb a(from);
    Rgb b(to);
    // GradientFill takes 16-bit channels, so each 8-bit value moves to the high byte: 0x80 becomes
    // 0x8000.
    TRIVERTEX vertices[2] = {
        {rect->left, rect->top, static_cast<COLOR16>(a.red << 8), static_cast<COLOR16>(a.green << 8),
         static_cast<COLOR16>(a.blue << 8), 0},
        {rect->right, rect->bottom, static_cast<COLOR16>(b.red << 8), static_cast<COLOR16>(b.green << 8),
         static_cast<COLOR16>(b.blue << 8), 0},
    };
    // Indices into vertices: the first is the upper left corner, the second the lower right.
    GRADIENT_RECT corners = {0, 1};
    // The mode is passed on unchecked; 0 and 1 are the system's GRADIENT_FILL_RECT_H and
    // GRADIENT_FILL_RECT_V, the two that go with a GRADIENT_RECT.
    GradientFill(dc, vertices, 2, &corners, 1, static_cast<ULONG>(mode));
    return 0;
}

// An opaque fill uses a brush. Anything between stretches a single pixel of the colour over the
// rectangle through DrawBitmap, which blends it with the constant alpha.
int GuiManager::FillAlpha(HDC dc, const RECT* rect, COLORREF color, float alpha)
{
    if (!AlphaInRange(alpha)) {
        return -1;
    }
    if (alpha == 0.0f) {
        return 0;
    }
    if (!dc || !rect) {
        return -1;
    }
    if (alpha == 1.0f) {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, rect, brush);
        DeleteObject(brush);
        return 0;
    }
    HBITMAP pixel = CreateCompatibleBitmap(dc, 1, 1);
    if (!pixel) {
        return -1;
    }
    {
        // The pixel has to leave this DC before DrawBitmap runs, because a bitmap can be selected
        // into only one DC at a time; the end of the block sees to that.
        MemoryDc memory(dc);
        Selected selected(memory.Get(), pixel);
        SetPixel(memory.Get(), 0, 0, color);
    }
    int result = DrawBitmap(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, pixel, 0,
                            0, 1, 1, alpha, false);
    DeleteObject(pixel);
    return result;
}

// Offers a key press to the browser of the HTML view that has the focus. The answer is 0 for any
// message that is not null, so it does not tell whether the browser used the key.
int GuiManager::FilterKeyMessage(MSG* message)
{
    if (!message) {
        return -1;
    }
    if (message->message != WM_KEYDOWN) {
        return 0;
    }
    HWND foreground = GetForegroundWindow();
    SkinWindow* skin = FindWindowByHwnd(foreground);
    HWND focus = GetFocus();
    if (!skin || !focus || !(GetWindowLongA(focus, GWL_STYLE) & WS_CHILD)) {
        return 0;
    }
    // The child of the top-level window that holds the focus window (a browser's own windows lie below it).
    HWND child = focus;
    // If the foreground window A holds B and B holds the focus window C, the walk goes from C to B
    // and stops, as B's parent is A. B is the window that a control can be found by.
    for (HWND up = GetParent(child); up && up != foreground; up = GetParent(child)) {
        child = up;
    }
    IGuiControl* control = skin->FindControlByHwnd(child);
    if (control && control->GetKind() == ControlKind::HtmlView) {
        auto* browser = reinterpret_cast<IWebBrowserHost*>(control->Command(HtmlViewCommand::GetBrowser, 0, 0));
        // -1 is what a behaviour answers to a command it does not handle, so it must not be taken
        // for a pointer.
        if (browser && reinterpret_cast<intptr_t>(browser) != -1) {
            browser->TranslateAccelerator(message);
        }
    }
    return 0;
}

// The old pattern goes before the new bitmap is checked, so a failed call, also one with null,
// leaves no pattern, and windows made after it get no shadow. A pointer obtained earlier from
// GetShadowPattern is no longer valid after this call.
int GuiManager::SetShadowPattern(HBITMAP dibSection32)
{
    if (shadowPattern_) {
        delete[] shadowPattern_->pixels;
        delete shadowPattern_;
        shadowPattern_ = nullptr;
    }
    DIBSECTION dib = {};
    if (!GetDib32(dibSection32, &dib)) {
        return -1;
    }
    int width = dib.dsBm.bmWidth;
    // The height may carry a sign for the row order; only its size counts here.
    int height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    auto* pattern = new (std::nothrow) ShadowPattern{width, height, nullptr};
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!pattern || !(pattern->pixels = new (std::nothrow) DWORD[count ? count : 1])) {
        delete pattern;
        return -1;
    }
    // Rows of 32-bit pixels have no padding, so the image is one block: 10 x 4 pixels are 40
    // DWORDs, or 160 bytes.
    memcpy(pattern->pixels, dib.dsBm.bmBits, count * sizeof(DWORD));
    shadowPattern_ = pattern;
    return 0;
}

// Replaces the whole picture of a window that has WS_EX_LAYERED, as CreateWindow gives its
// top-level windows. The destination is in screen coordinates.
int GuiManager::UpdateLayered(HWND window, HBITMAP dibSection32, float alpha, POINT* destination, POINT* source,
                              SIZE* size)
{
    DIBSECTION dib = {};
    if (!window || !GetDib32(dibSection32, &dib) || !AlphaInRange(alpha)) {
        return -1;
    }
    POINT where = {};
    if (destination) {
        where = *destination;
    } else {
        RECT current = {};
        GetWindowRect(window, &current);
        where = {current.left, current.top};
    }
    SIZE extent = size ? *size : SIZE{dib.dsBm.bmWidth, dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight
                                                                             : dib.dsBm.bmHeight};
    POINT from = source ? *source : POINT{0, 0};
    HDC screen = GetDC(nullptr);
    {
        // The inner block deselects the bitmap and deletes the memory DC before the screen DC is
        // released.
        MemoryDc memory(screen);
        Selected selected(memory.Get(), dibSection32);
        // An alpha of 0 is passed on, not skipped as in DrawBitmap, because the window has to take
        // on the fully transparent state.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, AlphaByte(alpha), AC_SRC_ALPHA};
        UpdateLayeredWindow(window, screen, &where, &extent, memory.Get(), &from, 0, &blend, ULW_ALPHA);
    }
    ReleaseDC(nullptr, screen);
    return 0;
}
