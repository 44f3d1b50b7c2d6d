// The windowless OLE container of one ActiveX control.
#include <windows.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>

#include "OleControlSite.h"
#include "RefCounted.h"

#include <memory>
#include <new>

namespace {

// As the web-browser host tells its control: no 3-D borders inside or outside.
const ULONG kHostInfoSize = 20;
const DWORD kHostInfoFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER;  // 0x200004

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
                         public IOleInPlaceFrame,
                         public ::IOleControlSite,
                         public IStorage,
                         public IDocHostUIHandler {
public:
    SiteObject(HWND window, IInvalidateTarget** target) : window_(window), target_(target) {}

    // IUnknown, shared by all six.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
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
        if (*target_) {
            (*target_)->OnInvalidate(rect, erase);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    // Also the UI handler's.
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }

    // IOleControlSite
    HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override { return Nothing(control); }
    HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

    // IStorage: the control is given one only because OLE's creation wants it; nothing is ever stored.
    HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR*, DWORD, DWORD, DWORD, IStream** out) override
    {
        return Nothing(out);
    }
    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR*, void*, DWORD, DWORD, IStream** out) override
    {
        return Nothing(out);
    }
    HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR*, DWORD, DWORD, DWORD, IStorage** out) override
    {
        return Nothing(out);
    }
    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage** out) override
    {
        return Nothing(out);
    }
    HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*,
                                              const FILETIME*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetClass(REFCLSID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

    // IDocHostUIHandler, as the web-browser host answers: no context menu, no 3-D borders.
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override
    {
        if (!info) {
            return E_POINTER;
        }
        info->cbSize = kHostInfoSize;
        info->dwFlags = kHostInfoFlags;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                     IOleInPlaceUIWindow*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override { return Nothing(key, S_FALSE); }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override
    {
        return Nothing(target, S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override { return Nothing(external, S_FALSE); }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override
    {
        return Nothing(translated, S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** filtered) override
    {
        return Nothing(filtered, S_FALSE);
    }

private:
    HWND window_;
    IInvalidateTarget** target_;  // the container's slot, read at each call
};

class OleControlSite final : public RefCounted<IControlSite> {
public:
    ~OleControlSite() override
    {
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
        site_.reset(new (std::nothrow) SiteObject(window, &target_));
        if (!site_) {
            return -1;
        }
        IOleClientSite* client = site_.get();
        if (FAILED(OleCreate(classId, IID_IOleObject, renderOption, format, client, site_.get(),
                             reinterpret_cast<void**>(control_.Out()))) ||
            !control_) {
            control_.Reset();
            site_.reset();
            return -1;
        }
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
        return control_ && SUCCEEDED(control_->QueryInterface(iid, out)) && *out ? 0 : -1;
    }

    int Draw(DWORD aspect, HDC dc, const RECT* bounds) override
    {
        Ref<IViewObject> view;
        if (!control_ || !dc ||
            FAILED(control_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(view.Out()))) || !view) {
            return -1;
        }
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
    IInvalidateTarget* target_ = nullptr;
};

}  // namespace

IControlSite* NewOleControlSite()
{
    return new (std::nothrow) OleControlSite();
}

IObject* MakeOleControlSite()
{
    return NewOleControlSite();
}
