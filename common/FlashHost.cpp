// The Shockwave Flash control on a control site, and the layered popup that shows it.
#include <windows.h>
#include <ole2.h>
#include <servprov.h>

#include "ComValues.h"
#include "ControlSiteParts.h"
#include "FlashHost.h"
#include "OleControlSite.h"
#include "Raii.h"
#include "RefCounted.h"
#include "Window.h"

#include <cstring>
#include <new>

namespace {

constexpr DWORD kPopupStyle = WS_POPUP;                                          // 0x80000000
constexpr DWORD kPopupExStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;  // 0x80088
constexpr DWORD kTransparentAspect = 32;  // DVASPECT_TRANSPARENT

// Answers the control's events and its questions for services, and does nothing with either.
class EventSink final : public NoTypeInfo<IDispatch>, public IServiceProvider {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        // Both bases carry an IUnknown, so identity is always answered through the IDispatch part;
        // COM requires the same IUnknown pointer for each query.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kFlashEventsId) {
            *out = static_cast<IDispatch*>(this);
        } else if (iid == IID_IServiceProvider) {
            *out = static_cast<IServiceProvider*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID, REFIID, void** out) override
    {
        if (out) {
            *out = nullptr;
        }
        return E_NOINTERFACE;
    }

private:
    // Private, so that the object can end only through Release; the control may still hold a
    // reference when the host lets go.
    ~EventSink() = default;
    // The first reference is the creator's: FlashHost gives it back in its destructor.
    LONG refs_ = 1;
};

class FlashHost final : public RefCounted<IFlashHost> {
public:
    ~FlashHost() override
    {
        // The order matters: the scripting pointer goes first, then the site closes the control
        // while the sink still exists, and the host's reference to the sink goes last.
        flash_.Reset();
        if (site_) {
            site_->Release();  // unadvises and closes the control
        }
        if (sink_) {
            sink_->Release();
        }
    }

    int Create(HWND window) override
    {
        // A host holds one control for its whole life; a second Create fails and leaves the first
        // untouched.
        if (site_) {
            return -1;
        }
        Ref<IControlSite> site(NewOleControlSite());
        // The site stays in a local Ref until everything needed has worked, so a failure releases
        // it here and site_ remains null, which lets Create be tried again.
        if (!site || site->Create(kFlashClassId, OLERENDER_DRAW, nullptr, window) != 0 ||
            site->QueryInterface(kFlashInterfaceId, reinterpret_cast<void**>(flash_.Out())) != 0) {
            flash_.Reset();
            return -1;
        }
        // Events are optional: if the sink cannot be allocated, the control still runs without
        // one.
        sink_ = new (std::nothrow) EventSink();
        if (sink_) {
            site->Advise(kFlashEventsId, static_cast<IDispatch*>(sink_));
        }
        site_ = site.Detach();
        return 0;
    }
    IControlSite* GetSite() override { return site_; }
    int SetWMode(const wchar_t* mode) override { return Put(L"WMode", mode); }
    int Show() override { return site_ ? site_->Show() : -1; }
    int Hide() override { return site_ ? site_->Hide() : -1; }
    int SetMovie(const wchar_t* movie) override { return Put(L"Movie", movie); }
    int Play() override { return Call(L"Play", DISPATCH_METHOD, nullptr, nullptr); }
    int Stop() override { return Call(L"Stop", DISPATCH_METHOD, nullptr, nullptr); }
    int GetFrameNum() override { return GetNumber(L"FrameNum", DISPATCH_PROPERTYGET); }
    int GetTotalFrames() override { return GetNumber(L"TotalFrames", DISPATCH_PROPERTYGET); }
    bool IsPlaying() override
    {
        // The answer is converted to VT_BOOL first, so a control that returns a number is
        // understood too. A failed call or conversion counts as not playing.
        UniqueVariant result;
        return Call(L"IsPlaying", DISPATCH_METHOD, nullptr, result.Get()) == 0 &&
               SUCCEEDED(VariantChangeType(result.Get(), result.Get(), 0, VT_BOOL)) &&
               result->boolVal != VARIANT_FALSE;
    }

private:
    // The control is driven by member names through its scripting interface's dispatch part, which does not
    // depend on the order of that interface's table.
    int Call(const wchar_t* name, WORD flags, VARIANT* argument, VARIANT* result)
    {
        // Empty until Create has succeeded, so the playback and property methods return -1 before
        // that.
        if (!flash_) {
            return -1;
        }
        DISPID member = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        if (FAILED(flash_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member))) {
            return -1;
        }
        // A property put must name its single argument DISPID_PROPERTYPUT, or IDispatch
        // implementations reject it. Method calls and property reads here pass no arguments, and
        // params stays zeroed.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {};
        if (argument) {
            params.rgvarg = argument;
            params.cArgs = 1;
            if (flags == DISPATCH_PROPERTYPUT) {
                params.rgdispidNamedArgs = &named;
                params.cNamedArgs = 1;
            }
        }
        HRESULT hr = flash_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
        return SUCCEEDED(hr) ? 0 : -1;
    }
    int Put(const wchar_t* name, const wchar_t* text)
    {
        if (!text) {
            return -1;
        }
        // The variant owns the copied string and frees it after the call, whether or not the call
        // succeeded.
        UniqueVariant value;
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(text);
        if (!value->bstrVal) {
            return -1;
        }
        return Call(name, DISPATCH_PROPERTYPUT, value.Get(), nullptr);
    }
    int GetNumber(const wchar_t* name, WORD flags)
    {
        // Returns -1 for any failure, so callers cannot tell a failure from a property whose value
        // is -1.
        UniqueVariant result;
        if (Call(name, flags, nullptr, result.Get()) != 0 ||
            FAILED(VariantChangeType(result.Get(), result.Get(), 0, VT_I4))) {
            return -1;
        }
        return result->lVal;
    }

    IControlSite* site_ = nullptr;
    Ref<IDispatch> flash_;
    EventSink* sink_ = nullptr;
};

class FlashPopup;

// The popup's companion: the window's handler and the site's invalidation target. Owned by the popup.
class PopupEvents final : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    explicit PopupEvents(FlashPopup& popup) : popup_(popup) {}
    int OnClose() override { return 0; }  // the popup stays open
    int OnSetCursor() override
    {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return -1;
    }
    int OnSize(WPARAM, int width, int height) override;

private:
    FlashPopup& popup_;
};

// Passes the site's invalidations to the popup. The whole picture is redrawn each time, since a
// layered window is updated from the complete bitmap; the rectangle is ignored.
class PopupRepaint final : public NotCounted<IInvalidateTarget> {
public:
    explicit PopupRepaint(FlashPopup& popup) : popup_(popup) {}
    int OnInvalidate(const RECT*, BOOL) override;

private:
    FlashPopup& popup_;
};

class FlashPopup final : public RefCounted<IFlashPopup> {
public:
    FlashPopup() : events_(*this), repaint_(*this) {}
    ~FlashPopup() override
    {
        // The host goes first because its site draws into this window and reports to repaint_. The
        // handler is then cleared so that a window outliving this reference does not call into the
        // destroyed events_.
        host_.Reset();
        if (window_) {
            window_->SetHandler(nullptr);
            window_.Reset();
        }
    }

    int Create(int, int left, int top, int right, int bottom) override
    {
        if (window_) {
            return -1;
        }
        window_.Reset(NewWindow());
        // The edges become a size: left 100 and right 740 give a width of 640. The size message
        // may arrive during this call and already make the bitmap through events_.
        if (!window_ || window_->Create("", kPopupStyle, kPopupExStyle, left, top, right - left, bottom - top, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), &events_) != 0) {
            window_.Reset();
            return -1;
        }
        host_.Reset(NewFlashHost());
        if (!host_ || host_->Create(window_->GetHwnd()) != 0) {
            host_.Reset();
            // The window is detached from events_ before it is released, as in the destructor, and
            // the popup is back in a state where Create can be called again.
            window_->SetHandler(nullptr);
            window_.Reset();
            bitmap_.Reset();
            return -1;
        }
        // Needed only when no size message has made a bitmap yet; otherwise the existing one is
        // kept.
        if (!bitmap_) {
            RECT client = {};
            GetClientRect(window_->GetHwnd(), &client);
            MakeBitmap(client.right, client.bottom);
        }
        // The target is set before Show so that the first invalidation already leads to a repaint,
        // and the mode is set before Show so that the control appears transparent from the start.
        host_->GetSite()->SetInvalidateTarget(&repaint_);
        host_->SetWMode(L"Transparent");
        host_->Show();
        return 0;
    }
    IWindow* GetWindow() override { return window_.Get(); }
    IFlashHost* GetFlashHost() override { return host_.Get(); }

    void MakeBitmap(int width, int height)
    {
        // The old bitmap and its size are dropped first, so an empty size or a failed allocation
        // leaves no bitmap, and Repaint then does nothing.
        bitmap_.Reset();
        bits_ = nullptr;
        width_ = height_ = 0;
        if (width <= 0 || height <= 0) {
            return;
        }
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // bottom-up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (bitmap_) {
            bits_ = bits;
            width_ = width;
            height_ = height;
        }
    }

    // Clears the bitmap, lets the control draw over it and hands the result to the layered window.
    // It returns quietly if any piece is missing, as can happen while Create is still running.
    void Repaint()
    {
        if (!bitmap_ || !bits_ || !window_ || !host_) {
            return;
        }
        // Zero is fully transparent, so pixels the control leaves alone show what is behind the
        // popup, and nothing remains of the previous frame. Rows of 32-bit pixels need no padding:
        // 300 by 200 takes 240000 bytes.
        memset(bits_, 0, static_cast<size_t>(width_) * height_ * 4);
        HWND hwnd = window_->GetHwnd();
        {
            // The block ends the selection before UpdateLayeredFromDib selects the same bitmap
            // into its own DC; GDI allows a bitmap in only one DC at a time.
            MemoryDc dc(nullptr);
            if (!dc) {
                return;
            }
            SelectedObject selected(dc.Get(), bitmap_.Get());
            RECT client = {};
            GetClientRect(hwnd, &client);
            host_->GetSite()->Draw(kTransparentAspect, dc.Get(), &client);
            // GDI may batch drawing, so it is flushed before the bits are used outside this DC.
            GdiFlush();
        }
        UpdateLayeredFromDib(hwnd, bitmap_.Get(), 1.0f, nullptr, nullptr, nullptr);
    }

private:
    // Declared before window_ and host_, and therefore destroyed after them, because both are
    // given plain pointers to these two objects.
    PopupEvents events_;
    PopupRepaint repaint_;
    Ref<IWindow> window_;
    Ref<IFlashHost> host_;
    UniqueBitmap bitmap_;
    void* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

int PopupEvents::OnSize(WPARAM, int width, int height)
{
    popup_.MakeBitmap(width, height);
    return -1;
}

int PopupRepaint::OnInvalidate(const RECT*, BOOL)
{
    popup_.Repaint();
    return 0;
}

}  // namespace

// Shows a 32-bit DIB section as the content of a layered window, with alpha scaling the whole
// picture. Colours must already be multiplied by their alpha, as AC_SRC_ALPHA requires. Returns 0,
// or -1 on failure.
int UpdateLayeredFromDib(HWND window, HBITMAP bitmap, float alpha, const POINT* destination, const POINT* source,
                         const SIZE* size)
{
    DIBSECTION dib = {};
    // For a bitmap that is not a DIB section, GetObject fills only the smaller BITMAP and returns
    // its size, so comparing the size rejects it.
    if (!window || !bitmap || GetObject(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib) ||
        dib.dsBm.bmBitsPixel != 32 || !dib.dsBm.bmBits) {
        return -1;
    }
    MemoryDc dc(nullptr);
    if (!dc) {
        return -1;
    }
    SelectedObject selected(dc.Get(), bitmap);
    SIZE extent = size ? *size : SIZE{dib.dsBm.bmWidth, dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight};
    POINT to = {};
    if (destination) {
        to = *destination;
    } else {
        // Without a destination the window stays where it is.
        RECT r = {};
        GetWindowRect(window, &r);
        to = {r.left, r.top};
    }
    POINT from = source ? *source : POINT{0, 0};
    // Clamped before the conversion to a byte, which would otherwise overflow: 1.5 becomes 255,
    // and 0.5 becomes 127 because the fraction is cut off.
    const float clamped = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(clamped * 255), AC_SRC_ALPHA};
    return UpdateLayeredWindow(window, nullptr, &to, &extent, dc.Get(), &from, 0, &blend, ULW_ALPHA) ? 0 : -1;
}

IFlashHost* NewFlashHost()
{
    return new (std::nothrow) FlashHost();
}

IFlashPopup* NewFlashPopup()
{
    return new (std::nothrow) FlashPopup();
}

IObject* MakeFlashHost()
{
    return NewFlashHost();
}

IObject* MakeFlashPopup()
{
    return NewFlashPopup();
}
