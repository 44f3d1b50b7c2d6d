/*
 * Embeds the system's web browser control in a parent window and offers navigation, page access
 * and script calls on it. Create makes the site objects, then Embed creates the control, shows it
 * and fetches its interfaces; until then there is no browser to work on. The control calls back
 * into the site objects, some of which share one query function and read the window from the host.
 * Document is the common way to the page for reading its HTML, wrapping it and running script.
 * DropControl undoes the embedding after a failed Create and on destruction.
 */
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <ole2.h>

#include "ComValues.h"
#include "ControlSiteParts.h"
#include "HtmlDocument.h"
#include "RefCounted.h"
#include "Text.h"
#include "WebBrowserHost.h"
#include "common/Messages.h"

#include <memory>
#include <new>

namespace {

// While a page loads only the control's own posted messages are run: they lie in WM_USER to WM_APP + 0x3FF.
// Input, paint and timer messages stay queued, and so does the command wake-up, which must only be taken by
// the thread's own command loop.
const UINT kPagePumpFirst = WM_USER;
const UINT kPagePumpLast = WM_APP + 0x3FF;
const DWORD kPagePollMs = 30;

class WebBrowserHost;

// The host's site objects live exactly as long as the host, so the references the control takes on them are
// not counted.
template <class Iface>
class HostPart : public Iface {
public:
    explicit HostPart(WebBrowserHost& host) : host_(host) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

protected:
    WebBrowserHost& host_;
};

// The site handed to OleCreate and DoVerb; through its QueryInterface the control finds the
// in-place site, the UI handler and the dispatch.
class ClientSite : public HostPart<IOleClientSite> {
public:
    using HostPart::HostPart;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        if (moniker) {
            *moniker = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        if (container) {
            *container = nullptr;
        }
        // There is no container to offer: the control is the only object embedded here.
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
};

// Reached through GetWindowContext, not through a query, and names the host's parent window as the
// frame.
class InPlaceFrame : public PlainFrame<HostPart<IOleInPlaceFrame>> {
public:
    using PlainFrame::PlainFrame;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        if (out) {
            *out = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
};

// Lets the control activate in place and tells it where. The activation notices are accepted
// without any work because the host keeps no activation state.
class InPlaceSite : public HostPart<IOleInPlaceSite> {
public:
    using HostPart::HostPart;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override;
};

class UiHandler : public PlainUiHandler<HostPart<IDocHostUIHandler>> {
public:
    using PlainUiHandler::PlainUiHandler;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
};

// The control is given a storage only because OLE's creation wants one; nothing is ever stored.
class NullStorage : public EmptyStorage<HostPart<IStorage>> {
public:
    using EmptyStorage::EmptyStorage;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { return NoObject(out, E_NOTIMPL); }
};

// The control asks its site for ambient properties and sends its events through this dispatch; both go to
// the optional handler.
class AmbientDispatch : public NoTypeInfo<HostPart<IDispatch>> {
public:
    using NoTypeInfo::NoTypeInfo;
    ~AmbientDispatch() { KeepObject(handler_, static_cast<IBrowserEvents*>(nullptr)); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override
    {
        // Without a handler events and property queries alike get S_OK, and result is left as it
        // came.
        if (!handler_) {
            return S_OK;
        }
        return handler_->OnEvent(member, iid, locale, flags, params, result, exception, argError);
    }
    void SetHandler(IBrowserEvents* handler) { KeepObject(handler_, handler); }

private:
    IBrowserEvents* handler_ = nullptr;
};

class WebBrowserHost : public RefCounted<IWebBrowserHost> {
public:
    explicit WebBrowserHost(const PageWaitSettings& settings) : settings_(settings) {}
    ~WebBrowserHost() override { DropControl(); }

    int Create(int reserved, HWND parent, const char* url, IBrowserEvents* handler) override;
    // Works only after Create has made the site objects. A handler that must see the events of the
    // control's creation has to be passed to Create instead.
    int SetEventHandler(IBrowserEvents* handler) override
    {
        if (!sites_) {
            return -1;
        }
        sites_->ambient.SetHandler(handler);
        return 0;
    }
    int Navigate(const char* url) override;
    // Hands out a reference of its own, which the caller must release.
    IWebBrowser2* GetWebBrowser2() override { return Ref<IWebBrowser2>::AddRefOf(browser_.Get()).Detach(); }
    IHtmlDocument* GetDocument() override
    {
        Ref<IHTMLDocument2> document = Document();
        return WrapHtmlDocument(document.Get());
    }
    int WaitComplete(unsigned ms) override;
    int SetRect(const RECT* rect) override;
    int GetHtml(char* buffer, int size) override;
    int GoBack() override { return browser_ && SUCCEEDED(browser_->GoBack()) ? 0 : -1; }
    int GoForward() override { return browser_ && SUCCEEDED(browser_->GoForward()) ? 0 : -1; }
    int GetLocationURL(char* buffer, int size) override;
    int TranslateAccelerator(MSG* message) override;
    int ExecScript(const char* code) override;

    HWND parent() const { return parent_; }
    IOleObject* control() const { return control_.Get(); }
    IOleInPlaceFrame* frame() { return sites_ ? &sites_->frame : nullptr; }
    HRESULT AnswerSiteQuery(REFIID iid, void** out);

private:
    // Groups the callback objects in one allocation, each tied to the same host, so that they
    // appear and vanish together.
    struct Sites {
        explicit Sites(WebBrowserHost& host)
            : client(host), inPlace(host), frame(host), ui(host), storage(host), ambient(host)
        {
        }
        ClientSite client;
        InPlaceSite inPlace;
        InPlaceFrame frame;
        UiHandler ui;
        NullStorage storage;
        AmbientDispatch ambient;
    };

    int Embed();
    void DropControl();
    Ref<IHTMLDocument2> Document();

    PageWaitSettings settings_;
    HWND parent_ = nullptr;
    // Made by the first Create and kept until the host dies, even when embedding fails. Declared
    // before the control's references because members are destroyed in reverse order, so the sites
    // outlast them.
    std::unique_ptr<Sites> sites_;
    Ref<IOleObject> control_;
    Ref<IWebBrowser2> browser_;
    // Optional: without it only TranslateAccelerator is unavailable.
    Ref<IOleInPlaceActiveObject> active_;
};

// The caller casts to the exact interface asked for, since the void pointer carries no type to
// adjust by later. No AddRef is needed because the site parts are not counted.
template <class T>
HRESULT Give(T* object, void** out)
{
    *out = object;
    return S_OK;
}

// Answers for four of the site parts, so the control can get from any of them to the others.
// IUnknown gives the client site whichever part was asked, which keeps COM's rule of one identity
// per object.
HRESULT WebBrowserHost::AnswerSiteQuery(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!sites_) {
        return E_NOINTERFACE;
    }
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        return Give(static_cast<IOleClientSite*>(&sites_->client), out);
    }
    if (iid == IID_IOleInPlaceSite) {
        return Give(static_cast<IOleInPlaceSite*>(&sites_->inPlace), out);
    }
    if (iid == IID_IDocHostUIHandler) {
        return Give(static_cast<IDocHostUIHandler*>(&sites_->ui), out);
    }
    // The browser's event interface is a pure dispatch interface, so its events arrive through
    // Invoke and the same object can serve both ids.
    if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
        return Give(static_cast<IDispatch*>(&sites_->ambient), out);
    }
    return E_NOINTERFACE;
}

HRESULT ClientSite::QueryInterface(REFIID iid, void** out) { return host_.AnswerSiteQuery(iid, out); }
HRESULT InPlaceSite::QueryInterface(REFIID iid, void** out) { return host_.AnswerSiteQuery(iid, out); }
HRESULT UiHandler::QueryInterface(REFIID iid, void** out) { return host_.AnswerSiteQuery(iid, out); }
HRESULT AmbientDispatch::QueryInterface(REFIID iid, void** out) { return host_.AnswerSiteQuery(iid, out); }

HRESULT InPlaceFrame::GetWindow(HWND* window)
{
    if (!window) {
        return E_POINTER;
    }
    *window = host_.parent();
    return S_OK;
}

HRESULT InPlaceSite::GetWindow(HWND* window)
{
    if (!window) {
        return E_POINTER;
    }
    *window = host_.parent();
    return S_OK;
}

// Gives the control the parent's whole client area as both its position and its clipping area. The
// null document window means that it is the same as the frame window, and no accelerator table is
// offered.
HRESULT InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (!frame || !document || !position || !clip || !info) {
        return E_POINTER;
    }
    *frame = host_.frame();
    *document = nullptr;
    RECT client = {};
    GetClientRect(host_.parent(), &client);
    *position = client;
    *clip = client;
    info->fMDIApp = FALSE;
    info->hwndFrame = host_.parent();
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

// The control asks for a new place and the host agrees by handing the same rectangle back. During
// OleCreate control_ is still empty, so a request made then is accepted without effect.
HRESULT InPlaceSite::OnPosRectChange(LPCRECT rect)
{
    if (!rect) {
        return E_POINTER;
    }
    Ref<IOleInPlaceObject> inPlace;
    if (host_.control() &&
        SUCCEEDED(host_.control()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(inPlace.Out())))) {
        inPlace->SetObjectRects(rect, rect);
    }
    return S_OK;
}

// Fails while a control exists, but may be tried again after a failure, since DropControl leaves
// control_ empty. A null handler keeps the one set before.
int WebBrowserHost::Create(int, HWND parent, const char* url, IBrowserEvents* handler)
{
    if (control_) {
        return -1;
    }
    parent_ = parent;
    if (!sites_) {
        sites_.reset(new (std::nothrow) Sites(*this));
        if (!sites_) {
            return -1;
        }
    }
    // Set before Embed, so that property queries and events during the control's creation already
    // reach the handler.
    if (handler) {
        sites_->ambient.SetHandler(handler);
    }
    if (Embed() != 0) {
        DropControl();
        return -1;
    }
    if (url) {
        // The result is not passed on: Create succeeds even when this navigation cannot start.
        Navigate(url);
    }
    return 0;
}

// May stop half-way with control_ already set; Create then calls DropControl to clean up.
int WebBrowserHost::Embed()
{
    IOleClientSite* site = &sites_->client;
    if (FAILED(OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr, site, &sites_->storage,
                         reinterpret_cast<void**>(control_.Out())))) {
        return -1;
    }
    control_->SetHostNames(L"", L"");
    if (FAILED(OleSetContainedObject(control_.Get(), TRUE))) {
        return -1;
    }
    RECT client = {};
    GetClientRect(parent_, &client);
    // Showing the control makes it call back for its window and rectangle before this returns, so
    // parent_ and the site objects must be in place by now.
    if (FAILED(control_->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, parent_, &client))) {
        return -1;
    }
    if (FAILED(control_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser_.Out())))) {
        return -1;
    }
    control_->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(active_.Out()));
    return 0;
}

// The control's interfaces go before the site objects they point to. Closing the control first and taking
// its site away means that nothing the control hands out (a document kept by a caller) can reach a freed site.
void WebBrowserHost::DropControl()
{
    // Also works after an Embed that stopped early, and a second call finds nothing left to do.
    active_.Reset();
    browser_.Reset();
    if (control_) {
        control_->Close(OLECLOSE_NOSAVE);
        control_->SetClientSite(nullptr);
        control_.Reset();
    }
}

// Returns 0 once the control has accepted the request; the page loads afterwards, and WaitComplete
// waits for it.
int WebBrowserHost::Navigate(const char* url)
{
    if (!url || !browser_) {
        return -1;
    }
    UniqueBstr wideUrl(AnsiToBstr(url));
    if (!wideUrl.Get()) {
        return -1;
    }
    // An empty variant stands for each optional argument: flags, target frame, post data and
    // headers.
    VARIANT none;
    VariantInit(&none);
    return SUCCEEDED(browser_->Navigate(wideUrl.Get(), &none, &none, &none, &none)) ? 0 : -1;
}

// Polls the ready state and runs the control's messages in between, because loading needs them on
// this thread. Handlers can therefore run inside this call and change the host. The result is 0
// when the page is complete, else -1.
int WebBrowserHost::WaitComplete(unsigned ms)
{
    if (!browser_) {
        return -1;
    }
    // A message run below may let go of the caller's last reference (a page window closed meanwhile): the host
    // lives until the wait is over, and a wait for nobody ends.
    AddRef();
    Ref<WebBrowserHost> self(this);
    // The settings cap what the caller asks for. With ms 0, only a page that is already complete
    // gives 0.
    DWORD limit = ms < settings_.longestWaitMs ? ms : settings_.longestWaitMs;
    DWORD start = settings_.now();
    READYSTATE state = READYSTATE_UNINITIALIZED;
    if (FAILED(browser_->get_ReadyState(&state))) {
        return -1;
    }
    for (;;) {
        if (state == READYSTATE_COMPLETE) {
            return 0;
        }
        if (settings_.now() - start >= limit) {
            return -1;
        }
        MSG message;
        // The two ranges leave out just WM_MW_COMMAND, which stays queued. The null window takes
        // in messages for any window of this thread.
        while (PeekMessage(&message, nullptr, kPagePumpFirst, WM_MW_COMMAND - 1, PM_REMOVE) ||
               PeekMessage(&message, nullptr, WM_MW_COMMAND + 1, kPagePumpLast, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        // A count of 1 means that only self is left, so nobody awaits the answer. The browser is
        // checked again because a message may have dropped it, and the next call would go through
        // a null pointer.
        if (GetRefCount() == 1 || !browser_) {
            return -1;
        }
        Sleep(kPagePollMs);
        if (FAILED(browser_->get_ReadyState(&state))) {
            return -1;
        }
    }
}

// Turns edges into position and size: left 10 and right 110 give a width of 100. The single
// results are not checked, so 0 means only that the values were handed over.
int WebBrowserHost::SetRect(const RECT* rect)
{
    if (!rect || !browser_) {
        return -1;
    }
    browser_->put_Left(rect->left);
    browser_->put_Top(rect->top);
    browser_->put_Width(rect->right - rect->left);
    browser_->put_Height(rect->bottom - rect->top);
    return 0;
}

// The result is empty before Create, while no page is loaded, or when what is shown is not an HTML
// document. Callers must test it.
Ref<IHTMLDocument2> WebBrowserHost::Document()
{
    Ref<IHTMLDocument2> document;
    Ref<IDispatch> dispatch;
    if (browser_ && SUCCEEDED(browser_->get_Document(dispatch.Out())) && dispatch) {
        dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document.Out()));
    }
    return document;
}

// Text that does not fit is cut to size - 1 characters and still gives 0, so a caller cannot tell
// from the result. Only a failed conversion gives -1.
int CopyWide(char* buffer, int size, BSTR text)
{
    char* ansi = BstrToAnsi(text);
    if (!ansi) {
        return -1;
    }
    CopyText(buffer, size, ansi);
    delete[] ansi;
    return 0;
}

int WebBrowserHost::GetHtml(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    // The temporary document reference lives to the end of this statement, so the pointer stays
    // valid during the call.
    Ref<IHTMLElement> root(RootElementOf(Document().Get()));
    UniqueBstr html;
    if (!root || FAILED(root->get_innerHTML(html.Out())) || !html.Get()) {
        return -1;
    }
    return CopyWide(buffer, size, html.Get());
}

int WebBrowserHost::GetLocationURL(char* buffer, int size)
{
    if (!buffer || size < 1 || !browser_) {
        return -1;
    }
    UniqueBstr location;
    if (FAILED(browser_->get_LocationURL(location.Out()))) {
        return -1;
    }
    // A null BSTR is a valid empty string, but CopyWide would report it as a failure.
    if (!location.Get()) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyWide(buffer, size, location.Get());
}

// Returns 1 when the control used the key, 0 when it did not, and -1 on an error or without an
// active object.
int WebBrowserHost::TranslateAccelerator(MSG* message)
{
    if (!message || !active_) {
        return -1;
    }
    // The caller needs to know whether the control used the key, so that it does not handle it a second time.
    HRESULT hr = active_->TranslateAccelerator(message);
    if (hr == S_OK) {
        return 1;
    }
    return hr == S_FALSE ? 0 : -1;
}

// Runs the code in the page's own window. A result of 0 means that the script was handed over:
// neither its value nor an error from it is reported.
int WebBrowserHost::ExecScript(const char* code)
{
    if (!code) {
        return -1;
    }
    Ref<IHTMLDocument2> document = Document();
    Ref<IHTMLWindow2> window;
    if (!document || FAILED(document->get_parentWindow(window.Out())) || !window) {
        return -1;
    }
    UniqueBstr script(AnsiToBstr(code));
    UniqueBstr language(L"javascript");
    if (!script.Get() || !language.Get()) {
        return -1;
    }
    // Takes the script's value only so that it is freed on return.
    UniqueVariant result;
    window->execScript(script.Get(), language.Get(), result.Get());
    return 0;
}

}  // namespace

// Null when memory runs out. Nothing is embedded until Create is called.
IWebBrowserHost* NewWebBrowserHost(const PageWaitSettings& settings)
{
    return new (std::nothrow) WebBrowserHost(settings);
}

IObject* MakeWebBrowserHost()
{
    return NewWebBrowserHost();
}
