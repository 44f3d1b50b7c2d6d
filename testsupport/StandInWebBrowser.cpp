// Compiled against the C form of the interface declarations: the stand-in fills the interface tables itself.
#define CINTERFACE
#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>

#include "StandInComTable.h"
#include "StandInMshtml.h"
#include "StandInWebBrowser.h"
#include "common/HtmlClassIds.h"

namespace standin {

// Made on first use and read afresh at each call, so a changed setting also reaches a control that
// already exists.
BrowserScript& Browser()
{
    static BrowserScript script;
    return script;
}

BrowserRecord& BrowserSeen()
{
    static BrowserRecord record;
    return record;
}

// Replaces both structures whole, so counters restart and the borrowed document pointer is dropped
// without a Release. A living control keeps its own site, loader window and loaded flag.
void ResetBrowser()
{
    Browser() = BrowserScript();
    BrowserSeen() = BrowserRecord();
}

namespace {

// The control posts itself this message when it starts loading, as the real one does with its own messages.
const UINT kLoadStepMessage = WM_APP + 0x10;
const wchar_t kLoadWindowClass[] = L"StandInWebBrowserLoader";

// One object behind five interface faces. Each face pairs a method table with a pointer back to
// the control, which is how a method given only an interface pointer reaches the shared state. The
// control holds a counted reference on site and owns the loader window.
struct Control : ComObject {
    Face<Control, IOleObject> ole;
    Face<Control, IOleInPlaceObject> inPlace;
    Face<Control, IOleInPlaceActiveObject> active;
    Face<Control, IWebBrowser2> browser;
    Face<Control, IPersistStorage> persist;
    IOleClientSite* site = nullptr;
    HWND loader = nullptr;
    bool loaded = false;
};

template <class Iface>
Control* ControlOf(Iface* iface)
{
    return OwnerOf<Control>(iface);
}

// The new site is referenced before the old one is released, so setting the same site again cannot
// drop its last reference. The record gets an uncounted copy; null clears both.
void SetSite(Control* c, IOleClientSite* site)
{
    if (site) {
        site->lpVtbl->AddRef(site);
    }
    if (c->site) {
        c->site->lpVtbl->Release(c->site);
    }
    c->site = site;
    BrowserSeen().site = reinterpret_cast<IUnknown*>(site);
}

// The loader window must go before the control is deleted, because LoaderProc reads the control's
// address from it. DestroyWindow works only on the thread that made the window, so the last
// release belongs on that thread.
void Destroy(Control* c)
{
    SetSite(c, nullptr);
    if (c->loader) {
        DestroyWindow(c->loader);
    }
    BrowserSeen().alive = false;
    delete c;
}

// Finds the face for an interface id without adding a reference. IUnknown maps to the same face
// every time, as COM identity requires. A base interface shares the face of the one derived from
// it, since the derived table begins with the base's slots; thus IDispatch is answered by the
// browser face.
void* FaceFor(Control* c, REFIID iid)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject)) {
        return &c->ole.iface;
    }
    if (IsEqualIID(iid, IID_IOleInPlaceObject) || IsEqualIID(iid, IID_IOleWindow)) {
        return &c->inPlace.iface;
    }
    // The setting is looked up at each query, so a test can withdraw this interface after the
    // control was made.
    if (IsEqualIID(iid, IID_IOleInPlaceActiveObject) && Browser().inPlaceActive) {
        return &c->active.iface;
    }
    if (IsEqualIID(iid, IID_IWebBrowser2) || IsEqualIID(iid, IID_IWebBrowserApp) ||
        IsEqualIID(iid, IID_IWebBrowser) || IsEqualIID(iid, IID_IDispatch)) {
        return &c->browser.iface;
    }
    if (IsEqualIID(iid, IID_IPersistStorage)) {
        return &c->persist.iface;
    }
    return nullptr;
}

// Serves both interfaces that have GetWindow. The window given is the hidden loader, and it is
// null with S_OK if that window could not be made.
template <class Iface>
HRESULT STDMETHODCALLTYPE WindowOf(Iface* This, HWND* window)
{
    if (!window) {
        return E_POINTER;
    }
    *window = ControlOf(This)->loader;
    return S_OK;
}


// ---- IOleObject

HRESULT STDMETHODCALLTYPE OleSetClientSite(IOleObject* This, IOleClientSite* site)
{
    SetSite(ControlOf(This), site);
    // Only an explicit null from the host sets this flag. Destroy also drops the site but leaves
    // the flag alone, so the two cases can be told apart.
    if (!site) {
        BrowserSeen().siteCleared = true;
    }
    return S_OK;
}

// The caller gets its own reference to release. Having no site is a success with a null result.
HRESULT STDMETHODCALLTYPE OleGetClientSite(IOleObject* This, IOleClientSite** site)
{
    if (!site) {
        return E_POINTER;
    }
    *site = ControlOf(This)->site;
    if (*site) {
        (*site)->lpVtbl->AddRef(*site);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleSetHostNames(IOleObject*, LPCOLESTR application, LPCOLESTR object)
{
    // A null name is recorded as the text (null), because a wstring cannot be assigned from a null
    // pointer and an empty name must stay distinguishable.
    BrowserSeen().hostNames[0] = application ? application : L"(null)";
    BrowserSeen().hostNames[1] = object ? object : L"(null)";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleClose(IOleObject*, DWORD)
{
    // Closing is only recorded; the control lives until its references are gone.
    BrowserSeen().closed = true;
    return S_OK;
}

// In-place activation as a control does it: through the client site's in-place site and UI handler.
void Activate(Control* c)
{
    BrowserRecord& seen = BrowserSeen();
    IOleInPlaceSite* inPlace = nullptr;
    // Without a site, or with one that lacks IOleInPlaceSite, activation ends here and the UI
    // handler is not asked either.
    if (!c->site || FAILED(c->site->lpVtbl->QueryInterface(c->site, IID_IOleInPlaceSite,
                                                            reinterpret_cast<void**>(&inPlace)))) {
        return;
    }
    // The first answer is compared with S_OK because S_FALSE means no and would still pass
    // SUCCEEDED.
    if (inPlace->lpVtbl->CanInPlaceActivate(inPlace) == S_OK && SUCCEEDED(inPlace->lpVtbl->OnInPlaceActivate(inPlace))) {
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT position = {}, clip = {};
        OLEINPLACEFRAMEINFO info = {};
        info.cb = sizeof(info);
        // The frame and document windows arrive with references, which are released below; the
        // record keeps only whether a frame came. If this call fails, activated stays as it was,
        // but OnUIActivate still follows.
        if (SUCCEEDED(inPlace->lpVtbl->GetWindowContext(inPlace, &frame, &document, &position, &clip, &info))) {
            seen.activated = true;
            seen.windowRect = position;
            seen.frameWindow = info.hwndFrame;
            seen.frameGiven = frame != nullptr;
            if (frame) {
                frame->lpVtbl->Release(frame);
            }
            if (document) {
                document->lpVtbl->Release(document);
            }
        }
        inPlace->lpVtbl->OnUIActivate(inPlace);
    }
    inPlace->lpVtbl->Release(inPlace);

    // Asked even when the site refused in-place activation. The size and flags are recorded after
    // the call, so they show what the handler left in the structure.
    IDocHostUIHandler* ui = nullptr;
    if (SUCCEEDED(c->site->lpVtbl->QueryInterface(c->site, IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)))) {
        DOCHOSTUIINFO info = {};
        info.cbSize = sizeof(info);
        if (SUCCEEDED(ui->lpVtbl->GetHostInfo(ui, &info))) {
            seen.hostInfoSize = info.cbSize;
            seen.hostInfoFlags = info.dwFlags;
        }
        ui->lpVtbl->Release(ui);
    }
}

// A scripted failure returns before the site or the record is touched. Otherwise a different,
// non-null site replaces the held one before activation, which works through the held site. Verbs
// other than the three activating ones succeed and do nothing.
HRESULT STDMETHODCALLTYPE OleDoVerb(IOleObject* This, LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT)
{
    if (FAILED(Browser().doVerbResult)) {
        return Browser().doVerbResult;
    }
    Control* c = ControlOf(This);
    if (site && site != c->site) {
        SetSite(c, site);
    }
    if (verb == OLEIVERB_SHOW || verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE) {
        Activate(c);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleGetUserClassID(IOleObject*, CLSID* id)
{
    if (!id) {
        return E_POINTER;
    }
    *id = CLSID_WebBrowser;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleGetMiscStatus(IOleObject*, DWORD, DWORD* status)
{
    if (!status) {
        return E_POINTER;
    }
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleAdvise(IOleObject*, IAdviseSink*, DWORD* connection)
{
    if (connection) {
        *connection = 0;
    }
    return OLE_E_ADVISENOTSUPPORTED;
}

// ---- IPersistStorage: OLE's creation hands the control its (empty) storage

HRESULT STDMETHODCALLTYPE PersistClassId(IPersistStorage*, CLSID* id)
{
    if (!id) {
        return E_POINTER;
    }
    *id = CLSID_WebBrowser;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PersistInitNew(IPersistStorage*, IStorage*) { return S_OK; }

// ---- IOleInPlaceObject

HRESULT STDMETHODCALLTYPE InPlaceDeactivate(IOleInPlaceObject*) { return S_OK; }

HRESULT STDMETHODCALLTYPE InPlaceSetObjectRects(IOleInPlaceObject*, LPCRECT position, LPCRECT clip)
{
    if (!position || !clip) {
        return E_POINTER;
    }
    BrowserSeen().objectRect = *position;
    BrowserSeen().clipRect = *clip;
    return S_OK;
}

// ---- IOleInPlaceActiveObject

HRESULT STDMETHODCALLTYPE ActiveTranslate(IOleInPlaceActiveObject*, LPMSG message)
{
    if (!message) {
        return E_INVALIDARG;
    }
    // Counted whatever the scripted answer is. The default S_FALSE tells the host that the key was
    // not used, so the host goes on handling it.
    BrowserSeen().translated++;
    return Browser().translateResult;
}

// ---- IWebBrowser2

LRESULT CALLBACK LoaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kLoadStepMessage) {
        Control* c = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The control's address is stored only after the window has been created, so it can be
        // null before then.
        if (c) {
            c->loaded = true;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The address, the count and the load message are all handled even when the scripted result is a
// failure. The message is posted, not sent, so loaded turns true only when this thread next
// dispatches its messages.
HRESULT STDMETHODCALLTYPE BrowserNavigate(IWebBrowser2* This, BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
{
    BrowserRecord& seen = BrowserSeen();
    seen.navigations++;
    seen.url = url ? url : L"";
    Control* c = ControlOf(This);
    c->loaded = false;
    if (c->loader) {
        PostMessageW(c->loader, kLoadStepMessage, 0, 0);
    }
    return Browser().navigateResult;
}

HRESULT STDMETHODCALLTYPE BrowserReadyState(IWebBrowser2* This, READYSTATE* state)
{
    if (!state) {
        return E_POINTER;
    }
    const BrowserScript& script = Browser();
    // Holds the number of earlier reads. With readsUntilComplete 2 and readsUntilFailure 4, reads
    // one and two give loading, three and four give complete, and the fifth fails. Navigation does
    // not restart the count, so a second page would be complete at its first read.
    int reads = BrowserSeen().readyStateReads++;
    if (script.readsUntilFailure >= 0 && reads >= script.readsUntilFailure) {
        return E_FAIL;
    }
    // In message mode the read count no longer decides completion: a host that polls without
    // dispatching messages keeps getting loading. The failure limit above still applies.
    bool complete = script.completeByMessage
                        ? ControlOf(This)->loaded
                        : script.readsUntilComplete >= 0 && reads >= script.readsUntilComplete;
    *state = complete ? READYSTATE_COMPLETE : READYSTATE_LOADING;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserDocument(IWebBrowser2* This, IDispatch** document)
{
    if (!document) {
        return E_POINTER;
    }
    *document = nullptr;
    // Takes precedence over a given document. The control hands out its own browser face, which is
    // a valid IDispatch but has no IHTMLDocument2.
    if (Browser().documentNotHtml) {
        return QueryObject(ControlOf(This), IID_IDispatch, reinterpret_cast<void**>(document));
    }
    IUnknown* given = Browser().document;
    if (!given) {
        return S_FALSE;  // as the control answers before a page has loaded
    }
    // The query gives the caller its own reference, while the script's pointer stays borrowed.
    return given->lpVtbl->QueryInterface(given, IID_IDispatch, reinterpret_cast<void**>(document));
}

// The record field is a template argument, so each position property gets its own function with
// the plain signature the table slot needs.
template <long BrowserRecord::*Field>
HRESULT STDMETHODCALLTYPE BrowserPut(IWebBrowser2*, LONG value)
{
    BrowserSeen().*Field = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserBack(IWebBrowser2*)
{
    // Only counted: the recorded address does not change, so the reported location stays the same
    // after going back.
    BrowserSeen().backs++;
    return Browser().historyResult;
}

HRESULT STDMETHODCALLTYPE BrowserForward(IWebBrowser2*)
{
    BrowserSeen().forwards++;
    return Browser().historyResult;
}

HRESULT STDMETHODCALLTYPE BrowserLocation(IWebBrowser2*, BSTR* location)
{
    if (!location) {
        return E_POINTER;
    }
    // A scripted location wins; otherwise the last address navigated to is reported, which is
    // empty before any navigation. The caller frees the string.
    const std::wstring& reported = Browser().location.empty() ? BrowserSeen().url : Browser().location;
    *location = SysAllocString(reported.c_str());
    return S_OK;
}

// Each table starts from UnexpectedTable, and the constructor then overwrites the slots that have
// an answer here. When the host begins to use another method, its slot must be set here too.
struct Tables {
    IOleObjectVtbl ole = UnexpectedTable<IOleObjectVtbl>();
    IOleInPlaceObjectVtbl inPlace = UnexpectedTable<IOleInPlaceObjectVtbl>();
    IOleInPlaceActiveObjectVtbl active = UnexpectedTable<IOleInPlaceActiveObjectVtbl>();
    IWebBrowser2Vtbl browser = UnexpectedTable<IWebBrowser2Vtbl>();
    IPersistStorageVtbl persist = UnexpectedTable<IPersistStorageVtbl>();

    Tables()
    {
        SetUnknown<Control, IOleObject>(ole);
        ole.SetClientSite = OleSetClientSite;
        ole.GetClientSite = OleGetClientSite;
        ole.SetHostNames = OleSetHostNames;
        ole.Close = OleClose;
        ole.DoVerb = OleDoVerb;
        ole.GetUserClassID = OleGetUserClassID;
        ole.GetMiscStatus = OleGetMiscStatus;
        ole.Advise = OleAdvise;

        SetUnknown<Control, IOleInPlaceObject>(inPlace);
        inPlace.GetWindow = WindowOf<IOleInPlaceObject>;
        inPlace.InPlaceDeactivate = InPlaceDeactivate;
        // Both deactivation slots share one function, as their signatures match and neither
        // changes anything.
        inPlace.UIDeactivate = InPlaceDeactivate;
        inPlace.SetObjectRects = InPlaceSetObjectRects;

        SetUnknown<Control, IOleInPlaceActiveObject>(active);
        active.GetWindow = WindowOf<IOleInPlaceActiveObject>;
        active.TranslateAccelerator = ActiveTranslate;

        SetUnknown<Control, IPersistStorage>(persist);
        persist.GetClassID = PersistClassId;
        persist.InitNew = PersistInitNew;

        SetUnknown<Control, IWebBrowser2>(browser);
        browser.Navigate = BrowserNavigate;
        browser.get_ReadyState = BrowserReadyState;
        browser.get_Document = BrowserDocument;
        browser.put_Left = BrowserPut<&BrowserRecord::left>;
        browser.put_Top = BrowserPut<&BrowserRecord::top>;
        browser.put_Width = BrowserPut<&BrowserRecord::width>;
        browser.put_Height = BrowserPut<&BrowserRecord::height>;
        browser.GoBack = BrowserBack;
        browser.GoForward = BrowserForward;
        browser.get_LocationURL = BrowserLocation;
    }
};

// One set of tables serves every control. It is static because the faces point into it for as long
// as they live.
Tables& ControlTables()
{
    static Tables tables;
    return tables;
}

// Makes a message-only window, which is never shown but can receive posted messages. They arrive
// on the thread that called this, so that thread must dispatch them. On failure null is returned
// and navigation posts nothing.
HWND MakeLoader(Control* c)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = LoaderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kLoadWindowClass;
    RegisterClassW(&wc);  // already registered for a second control: fine
    HWND window = CreateWindowExW(0, kLoadWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    }
    return window;
}

// Wires each face to its table and to the control, then returns the IUnknown face with the first
// reference, which the caller must release. The record is not reset: made goes up and values left
// by an earlier control remain.
IUnknown* NewControl()
{
    Tables& t = ControlTables();
    Control* c = new Control();
    c->ole = {{&t.ole}, c};
    c->inPlace = {{&t.inPlace}, c};
    c->active = {{&t.active}, c};
    c->browser = {{&t.browser}, c};
    c->persist = {{&t.persist}, c};
    c->loader = MakeLoader(c);
    BrowserRecord& seen = BrowserSeen();
    seen.made++;
    seen.alive = true;
    return reinterpret_cast<IUnknown*>(&c->ole.iface);
}

// ---- class factories

typedef IUnknown* (*Maker)();

// iface is the first member, so its address is also the factory's, and one set of methods can
// serve both factories.
struct Factory {
    IClassFactory iface;
    Maker make;
    bool scripted;  // answers with Browser().createResult
};

HRESULT STDMETHODCALLTYPE FactoryQuery(IClassFactory* This, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = This;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The factories are static objects that no release may destroy, so the count is a constant and
// FactoryQuery adds no reference.
ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory*) { return 1; }
ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory*) { return 1; }

HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory* This, IUnknown* outer, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    Factory* f = ObjectOf<Factory>(This);
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    // A scripted failure comes before anything is made, so the made count does not rise.
    if (f->scripted && FAILED(Browser().createResult)) {
        return Browser().createResult;
    }
    // The maker's reference keeps the object alive during the query. On success the count goes 1,
    // 2, 1 and the caller owns what is left; for an unknown interface it goes 1, 0 and the object
    // is destroyed.
    IUnknown* object = f->make();
    HRESULT hr = object->lpVtbl->QueryInterface(object, iid, out);
    object->lpVtbl->Release(object);
    return hr;
}

HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory*, BOOL) { return S_OK; }

// Built on the first call, which comes from the initialisers of the two factories below.
const IClassFactoryVtbl* FactoryTable()
{
    static const IClassFactoryVtbl table = [] {
        IClassFactoryVtbl t = UnexpectedTable<IClassFactoryVtbl>();
        t.QueryInterface = FactoryQuery;
        t.AddRef = FactoryAddRef;
        t.Release = FactoryRelease;
        t.CreateInstance = FactoryCreate;
        t.LockServer = FactoryLock;
        return t;
    }();
    return &table;
}

// Maker takes no arguments, and a default argument does not change a function's pointer type,
// hence this wrapper.
IUnknown* NewEmptyHtmlDocument() { return NewHtmlDocument(nullptr); }

Factory g_browserFactory = {{const_cast<IClassFactoryVtbl*>(FactoryTable())}, NewControl, true};
// Not scripted, so a failing createResult stops controls but not documents.
Factory g_documentFactory = {{const_cast<IClassFactoryVtbl*>(FactoryTable())}, NewEmptyHtmlDocument, false};

}  // namespace

// COM must already be initialised on this thread. Results are not returned: a failed registration
// leaves its cookie at zero, which ok() reports.
ClassRegistration::ClassRegistration()
{
    CoRegisterClassObject(CLSID_WebBrowser, reinterpret_cast<IUnknown*>(&g_browserFactory.iface),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &browserCookie_);
    CoRegisterClassObject(kHtmlDocumentClassId, reinterpret_cast<IUnknown*>(&g_documentFactory.iface),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &documentCookie_);
}

// Must run before COM is uninitialised. A zero cookie means there is nothing to revoke, so a
// half-failed registration is undone correctly.
ClassRegistration::~ClassRegistration()
{
    if (browserCookie_) {
        CoRevokeClassObject(browserCookie_);
    }
    if (documentCookie_) {
        CoRevokeClassObject(documentCookie_);
    }
}

}  // namespace standin
