// The windowless OLE container of one ActiveX control.
#include <windows.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>

#include "ControlSiteParts.h"
#include "OleControlSite.h"
#include "RefCounted.h"

#include <memory>
#include <new>

namespace {

// Clears the out pointer before failing, since a COM caller may look at it even after an error
// code. GetDC and GetContainer pass their own result; the others take E_NOTIMPL.
template <class T>
HRESULT Nothing(T** out, HRESULT result = E_NOTIMPL)
{
    if (out) {
        *out = nullptr;
    }
    return result;
}

// The control's one site: six interfaces on one object that lives exactly as long as the container, so the
// references the control takes on it are not counted.
class SiteObject final : public IOleClientSite,
                         public IOleInPlaceSiteWindowless,
                         public PlainFrame<IOleInPlaceFrame>,
                         public ::IOleControlSite,
                         public EmptyStorage<IStorage>,
                         public PlainUiHandler<IDocHostUIHandler> {
public:
    SiteObject(HWND window, IInvalidateTarget** target) : window_(window), target_(target) {}

    // IUnknown, shared by all six.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        // Each cast picks the base whose method table the caller will use; a plain this would make
        // calls land in the wrong interface. Base interfaces are answered by the derived one, so
        // IOleWindow arrives as the windowless site. IUnknown must give the same pointer at each
        // query, as COM compares objects by it.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (iid == IID_IOleInPlaceSiteWindowless || iid == IID_IOleInPlaceSiteEx ||
                   iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
            *out = static_cast<IOleInPlaceSiteWindowless*>(this);
        } else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (iid == IID_IOleControlSite) {
            *out = static_cast<::IOleControlSite*>(this);
        } else if (iid == IID_IStorage) {
            *out = static_cast<IStorage*>(this);
        } else if (iid == IID_IDocHostUIHandler) {
            *out = static_cast<IDocHostUIHandler*>(this);
        } else {
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // The constant 1 means that no Release by the control can free the site; its life is decided
    // by site_ in OleControlSite.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override { return Nothing(moniker); }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        return Nothing(container, E_NOINTERFACE);
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the in-place site and the frame alike.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window) {
            return E_POINTER;
        }
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    // Tells the control where it lives: this object as the frame, no separate document window, and
    // the whole client area as both position and clip. A client area of 800 by 600 gives 0, 0,
    // 800, 600 for the two rectangles.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        if (!frame || !document || !position || !clip || !info) {
            return E_POINTER;
        }
        *frame = static_cast<IOleInPlaceFrame*>(this);
        *document = nullptr;
        RECT client = {};
        ::GetClientRect(window_, &client);
        *position = client;
        *clip = client;
        info->fMDIApp = FALSE;
        info->hwndFrame = window_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceSiteEx
    HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* noRedraw, DWORD) override
    {
        if (noRedraw) {
            *noRedraw = FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_FALSE; }

    // IOleInPlaceSiteWindowless
    HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCapture() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetCapture(BOOL) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetFocus() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFocus(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD, HDC* dc) override { return Nothing(dc, S_FALSE); }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT rect, BOOL erase) override
    {
        // The slot is read anew at each call. While it is null the request is dropped, yet the
        // control still gets S_OK.
        if (*target_) {
            (*target_)->OnInvalidate(rect, erase);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    // IOleControlSite
    HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override { return Nothing(control); }
    HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

private:
    HWND window_;
    IInvalidateTarget** target_;  // the container's slot, read at each call
};

// Owns the control, its site and at most one event connection, and turns HRESULTs into 0 for
// success and -1 for failure. Create must succeed before Draw, Show, Hide, Advise or
// QueryInterface can; setting the invalidate target does not depend on it.
class OleControlSite final : public RefCounted<IControlSite> {
public:
    ~OleControlSite() override
    {
        // The order matters: the event connection goes while the control is alive, the control
        // goes while the site is there for callbacks from Close, and the target goes last because
        // the site reads it through target_. The members' own destructors would free site_ before
        // control_, since they run in reverse order of declaration.
        Unadvise();
        if (control_) {
            control_->Close(OLECLOSE_NOSAVE);
            // Nothing the control keeps may reach the site once it is freed below.
            control_->SetClientSite(nullptr);
            control_.Reset();
        }
        site_.reset();
        KeepObject(target_, static_cast<IInvalidateTarget*>(nullptr));
    }

    int Create(REFCLSID classId, DWORD renderOption, FORMATETC* format, HWND window) override
    {
        if (control_) {
            return -1;
        }
        // The site has to exist before OleCreate, which hands it to the control and may call back
        // into it at once.
        site_.reset(new (std::nothrow) SiteObject(window, &target_));
        if (!site_) {
            return -1;
        }
        IOleClientSite* client = site_.get();
        // The same site object serves twice, as the client site and as the storage the control is
        // created in. A success code without an object counts as failure as well.
        if (FAILED(OleCreate(classId, IID_IOleObject, renderOption, format, client, site_.get(),
                             reinterpret_cast<void**>(control_.Out()))) ||
            !control_) {
            control_.Reset();
            site_.reset();
            return -1;
        }
        // Marks the control as embedded, so that outside links to it do not keep it running. If
        // that fails, the control is closed and cut off from the site before the site is freed, as
        // in the destructor.
        if (FAILED(OleSetContainedObject(control_.Get(), TRUE))) {
            control_->Close(OLECLOSE_NOSAVE);
            control_->SetClientSite(nullptr);
            control_.Reset();
            site_.reset();
            return -1;
        }
        control_->SetHostNames(L"", L"");
        return 0;
    }

    int QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return -1;
        }
        *out = nullptr;
        // Success needs both a good HRESULT and a pointer that is not null. The reference the
        // control added belongs to the caller.
        return control_ && SUCCEEDED(control_->QueryInterface(iid, out)) && *out ? 0 : -1;
    }

    int Draw(DWORD aspect, HDC dc, const RECT* bounds) override
    {
        Ref<IViewObject> view;
        if (!control_ || !dc ||
            FAILED(control_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(view.Out()))) || !view) {
            return -1;
        }
        // RECTL takes edges, not width and height: bounds of 10, 20, 110, 70 go through as they
        // are and cover 100 by 50. Null bounds stay null, which OLE provides for a windowless
        // control that is active in place.
        RECTL area = {};
        if (bounds) {
            area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
        }
        HRESULT hr = view->Draw(aspect, -1, nullptr, nullptr, nullptr, dc, bounds ? &area : nullptr, nullptr,
                                nullptr, 0);
        return SUCCEEDED(hr) ? 0 : -1;
    }

    int Show() override { return Verb(OLEIVERB_SHOW); }
    int Hide() override { return Verb(OLEIVERB_HIDE); }

    int Advise(REFIID events, IUnknown* sink) override
    {
        if (point_ || !sink || !control_) {
            return -1;
        }
        Ref<IConnectionPointContainer> container;
        // The control exposes its events through a connection point container, and the events id
        // picks one point in it. point_ doubles as the sign that a connection exists, so it is
        // reset when a lookup fails.
        if (FAILED(control_->QueryInterface(IID_IConnectionPointContainer,
                                            reinterpret_cast<void**>(container.Out()))) ||
            !container || FAILED(container->FindConnectionPoint(events, point_.Out())) || !point_) {
            point_.Reset();
            return -1;
        }
        if (FAILED(point_->Advise(sink, &cookie_))) {
            point_.Reset();  // nothing advised
            cookie_ = 0;
            return 0;
        }
        container_ = std::move(container);
        return 0;
    }

    int Unadvise() override
    {
        if (!point_) {
            return -1;
        }
        point_->Unadvise(cookie_);
        point_.Reset();
        container_.Reset();
        cookie_ = 0;
        return 0;
    }

    int SetInvalidateTarget(IInvalidateTarget* target) override
    {
        KeepObject(target_, target);
        return 0;
    }
    IInvalidateTarget* GetInvalidateTarget() override { return target_; }

private:
    // Runs one OLE verb with the site as the active client site. No message, parent window or
    // position is passed; the control can ask the site through GetWindow and GetWindowContext.
    int Verb(LONG verb)
    {
        if (!control_) {
            return -1;
        }
        return SUCCEEDED(control_->DoVerb(verb, nullptr, site_.get(), 0, nullptr, nullptr)) ? 0 : -1;
    }

    Ref<IOleObject> control_;
    Ref<IConnectionPointContainer> container_;
    Ref<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    std::unique_ptr<SiteObject> site_;
    // Its address is given to SiteObject, so the slot must stay in place for as long as site_
    // exists.
    IInvalidateTarget* target_ = nullptr;
};

}  // namespace

// Returns null when memory runs out. The new object has no control until Create is called on it.
IControlSite* NewOleControlSite()
{
    return new (std::nothrow) OleControlSite();
}

IObject* MakeOleControlSite()
{
    return NewOleControlSite();
}
