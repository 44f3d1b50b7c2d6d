// Compiled against the C form of the interface declarations: each stand-in fills its interface tables itself,
// with only the operations the handlers call.
#define CINTERFACE
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <oleacc.h>
#include <servprov.h>

#include <string>

#include "StandInBrowsers.h"
#include "testsupport/StandInComTable.h"
#include "testsupport/StandInCallLog.h"

namespace standin {

namespace {

// Only Firefox content answers this id, and it answers with the hand-laid dom face; the other two
// kinds fall through to null in FaceFor.
const IID kSimpleDomDocument = {0x0D68D6D0, 0xD93D, 0x4D08, {0xA3, 0x0D, 0xF0, 0x0D, 0xD1, 0xF4, 0x5B, 0x24}};

// A null BSTR reads as an empty string. The text must fit 4096 bytes in the ANSI code page,
// terminator included.
std::string Narrow(BSTR text)
{
    char out[4096] = "";
    if (text) {
        WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr);
    }
    return out;
}

// The caller owns the returned BSTR and frees it with SysFreeString. The text must fit 4096 wide
// characters, terminator included.
BSTR Wide(const std::string& text)
{
    wchar_t wide[4096];
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 4096);
    return SysAllocString(wide);
}

// Every stand-in object here: one count, several interface faces, each face knowing its object.
struct Object : ComObject {
    std::string url;
    bool hasUrl = true;
    // Internet Explorer's document and browser.
    Face<Object, IHTMLDocument2> document;
    Face<Object, IServiceProvider> services;
    Face<Object, IWebBrowser2> browser;
    RECT rect = {};
    // Firefox's content.
    Face<Object, IAccessible> accessible;
    // COM callers reach operations by slot, so the order is fixed: the three IUnknown operations,
    // then get_URL fourth. Reordering these members would send a caller to the wrong function.
    struct DomTable {
        HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
        ULONG(STDMETHODCALLTYPE* AddRef)(void*);
        ULONG(STDMETHODCALLTYPE* Release)(void*);
        HRESULT(STDMETHODCALLTYPE* get_URL)(void*, BSTR*);
    };
    // The table pointer must stay the first member, because a COM caller reads it at the address
    // it was given. The object pointer behind it lets the Dom functions find the shared count and
    // address.
    struct DomFace {
        const DomTable* lpVtbl;
        Object* object;
    } dom;
    // Chosen once by NewObjectOf; it decides which faces FaceFor admits to, although all of them
    // are filled in.
    enum Kind { IeDocument, IeBrowserObject, FirefoxContent } kind;
};

template <class Iface>
Object* Of(Iface* iface)
{
    return OwnerOf<Object>(iface);
}

void Destroy(Object* o) { delete o; }

// Returns a bare pointer without counting a reference. One face serves an interface and its bases,
// since a derived table begins with its base's slots. IUnknown gives the same face each time, as
// COM identity requires.
void* FaceFor(Object* o, REFIID iid)
{
    switch (o->kind) {
    case Object::IeDocument:
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLDocument) ||
            IsEqualIID(iid, IID_IHTMLDocument2)) {
            return &o->document.iface;
        }
        if (IsEqualIID(iid, IID_IServiceProvider)) {
            return &o->services.iface;
        }
        break;
    case Object::IeBrowserObject:
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IWebBrowser) ||
            IsEqualIID(iid, IID_IWebBrowserApp) || IsEqualIID(iid, IID_IWebBrowser2)) {
            return &o->browser.iface;
        }
        break;
    case Object::FirefoxContent:
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IAccessible)) {
            return &o->accessible.iface;
        }
        if (IsEqualIID(iid, kSimpleDomDocument)) {
            return &o->dom;
        }
        break;
    }
    return nullptr;
}

// One table for each pair of types, built on first use. SetUnknown runs second so that its
// IUnknown operations replace what UnexpectedTable put in those slots. The result is const and
// shared: a face needing more operations copies it first.
template <class Vtbl, class Iface>
const Vtbl* CountedTable()
{
    static Vtbl table = [] {
        Vtbl t = UnexpectedTable<Vtbl>();
        SetUnknown<Object, Iface>(t);
        return t;
    }();
    return &table;
}

// ---- Internet Explorer ----

HRESULT STDMETHODCALLTYPE QueryService(IServiceProvider* self, REFGUID service, REFIID iid, void** out)
{
    *out = nullptr;
    Object* document = Of(self);
    if (!IsEqualGUID(service, IID_IWebBrowserApp) || !IsEqualIID(iid, IID_IWebBrowser2)) {
        return E_NOINTERFACE;
    }
    // Each query makes a separate browser, and its single reference passes to the caller. The
    // address is copied, so navigating that browser later leaves the document's address as it was.
    IUnknown* browser = NewIeBrowser();
    // The cast back is valid because NewIeBrowser returns the browser face itself, which Of needs
    // to find the object.
    Of(reinterpret_cast<IWebBrowser2*>(browser))->url = document->url;
    *out = browser;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetLocationUrl(IWebBrowser2* self, BSTR* url)
{
    *url = Wide(Of(self)->url);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Navigate(IWebBrowser2* self, BSTR url, VARIANT* a, VARIANT* b, VARIANT* c, VARIANT* d)
{
    std::string call = "Browser.Navigate('" + Narrow(url) + "'";
    for (VARIANT* v : {a, b, c, d}) {
        call += ", " + (v ? DescribeVariant(*v) : std::string("null"));
    }
    Calls().Add(call + ")");
    // The address changes even when navigateResult is a failure, so GetLocationUrl then reports
    // the address that was asked for.
    Of(self)->url = Narrow(url);
    return IeBrowser().navigateResult;
}

HRESULT STDMETHODCALLTYPE Quit(IWebBrowser2*)
{
    Calls().Add("Browser.Quit()");
    return S_OK;
}

// Which indexes both kNames and the switch, and must match the slot it is assigned to in
// NewObjectOf: 0 left, 1 top, 2 width, 3 height.
template <int Which>
HRESULT STDMETHODCALLTYPE PutPlace(IWebBrowser2* self, LONG value)
{
    static const char* const kNames[] = {"Left", "Top", "Width", "Height"};
    Calls().Add(std::string("Browser.") + kNames[Which] + "=" + std::to_string(value));
    RECT& r = Of(self)->rect;
    switch (Which) {
    case 0:
        // Moving keeps the size, so the right edge shifts before left is overwritten. With left
        // 100 and right 600, Left=150 gives right 650 and the width stays 500. From an empty
        // rectangle, Left=150 and Width=500 end at 150 to 650 in either order.
        r.right += value - r.left;
        r.left = value;
        break;
    case 1:
        r.bottom += value - r.top;
        r.top = value;
        break;
    case 2:
        r.right = r.left + value;
        break;
    default:
        r.bottom = r.top + value;
        break;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PutVisible(IWebBrowser2* self, VARIANT_BOOL visible)
{
    Calls().Add(std::string("Browser.Visible=") + (visible ? "true" : "false"));
    // The callback runs inside this call, on the caller's thread, and gets the rectangle as it
    // stands now; places set afterwards do not reach it. Hiding is only logged, while showing
    // again calls it again.
    if (visible && IeBrowser().onShown) {
        IeBrowser().onShown(Of(self)->url, Of(self)->rect);
    }
    return S_OK;
}

// ---- Firefox ----

HRESULT STDMETHODCALLTYPE DomQuery(void* self, REFIID iid, void** out)
{
    // The Dom functions use the object's own count, so a reference taken through this face keeps
    // the accessible face alive too.
    return QueryObject(static_cast<Object::DomFace*>(self)->object, iid, out);
}
ULONG STDMETHODCALLTYPE DomAddRef(void* self)
{
    return AddRefObject(static_cast<Object::DomFace*>(self)->object);
}
ULONG STDMETHODCALLTYPE DomRelease(void* self)
{
    return ReleaseObject(static_cast<Object::DomFace*>(self)->object);
}
HRESULT STDMETHODCALLTYPE DomUrl(void* self, BSTR* url)
{
    Object* o = static_cast<Object::DomFace*>(self)->object;
    *url = nullptr;
    // Only content made with a null address fails here. An empty address succeeds and gives an
    // empty BSTR.
    if (!o->hasUrl) {
        return E_FAIL;
    }
    *url = Wide(o->url);
    return S_OK;
}

// Fills every face whatever the kind. The operation tables are static because all objects point
// into them for as long as they live.
Object* NewObjectOf(Object::Kind kind)
{
    Object* o = new Object;
    o->kind = kind;
    // The document face gets no operations beyond IUnknown's; its address is reached through the
    // service provider and the browser. The cast only fits the C declaration's non-const pointer.
    o->document = {{const_cast<IHTMLDocument2Vtbl*>(CountedTable<IHTMLDocument2Vtbl, IHTMLDocument2>())}, o};
    static IServiceProviderVtbl services = [] {
        IServiceProviderVtbl t = *CountedTable<IServiceProviderVtbl, IServiceProvider>();
        t.QueryService = &QueryService;
        return t;
    }();
    o->services = {{&services}, o};
    static IWebBrowser2Vtbl browser = [] {
        IWebBrowser2Vtbl t = *CountedTable<IWebBrowser2Vtbl, IWebBrowser2>();
        t.get_LocationURL = &GetLocationUrl;
        t.Navigate = &Navigate;
        t.Quit = &Quit;
        t.put_Left = &PutPlace<0>;
        t.put_Top = &PutPlace<1>;
        t.put_Width = &PutPlace<2>;
        t.put_Height = &PutPlace<3>;
        t.put_Visible = &PutVisible;
        return t;
    }();
    o->browser = {{&browser}, o};
    o->accessible = {{const_cast<IAccessibleVtbl*>(CountedTable<IAccessibleVtbl, IAccessible>())}, o};
    static const Object::DomTable dom = {&DomQuery, &DomAddRef, &DomRelease, &DomUrl};
    o->dom = {&dom, o};
    return o;
}

}  // namespace

// One script for the whole process, read at the time of each call, so a change also affects
// browsers that already exist. Assigning a fresh IeBrowserScript restores the defaults.
IeBrowserScript& IeBrowser()
{
    static IeBrowserScript script;
    return script;
}

// The address must not be null, since it is assigned straight to a std::string.
IUnknown* NewIeDocument(const char* url)
{
    Object* o = NewObjectOf(Object::IeDocument);
    o->url = url;
    return reinterpret_cast<IUnknown*>(&o->document.iface);
}

// The address stays empty until Navigate or QueryService sets it.
IUnknown* NewIeBrowser()
{
    Object* o = NewObjectOf(Object::IeBrowserObject);
    return reinterpret_cast<IUnknown*>(&o->browser.iface);
}

IUnknown* NewFirefoxContent(const char* url)
{
    Object* o = NewObjectOf(Object::FirefoxContent);
    o->hasUrl = url != nullptr;
    o->url = url ? url : "";
    return reinterpret_cast<IUnknown*>(&o->accessible.iface);
}

}  // namespace standin
