// Compiled against the C form of the interface declarations: each stand-in fills its interface tables itself,
// with only the operations the Explorer handler calls.
#define CINTERFACE
#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <mutex>
#include <vector>

#include "StandInShell.h"
#include "testsupport/StandInComTable.h"

namespace standin {

namespace {

struct Entry {
    HWND window;
    std::string folder;
};

// Guards g_entries. It is not recursive, and ListItem calls NewItem while holding it, so NewItem
// must not take it.
std::mutex g_lock;
std::vector<Entry> g_entries;

// Plays two roles: the list itself, or one folder window. A window item is also its own service
// provider, shell browser, view and folder, so a caller walking from one to the next stays on one
// object with one count.
struct Item : ComObject {
    bool isList = false;
    // A copy, so an item already handed out keeps its window and folder after ClearShellWindows.
    Entry entry;
    Face<Item, IShellWindows> list;
    Face<Item, IWebBrowserApp> app;
    Face<Item, IServiceProvider> services;
    Face<Item, IShellBrowser> browser;
    Face<Item, IShellView> view;
    Face<Item, IFolderView> folderView;
    Face<Item, IPersistFolder2> folder;
};

template <class Iface>
Item* Of(Iface* iface)
{
    return OwnerOf<Item>(iface);
}

void Destroy(Item* i) { delete i; }

void* FaceFor(Item* i, REFIID iid)
{
    // A list has only its list face filled in by NewShellWindows, so it must not hand out the
    // others.
    if (i->isList) {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IShellWindows)) {
            return &i->list.iface;
        }
        return nullptr;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IWebBrowser) ||
        IsEqualIID(iid, IID_IWebBrowserApp)) {
        return &i->app.iface;
    }
    if (IsEqualIID(iid, IID_IServiceProvider)) {
        return &i->services.iface;
    }
    if (IsEqualIID(iid, IID_IShellBrowser)) {
        return &i->browser.iface;
    }
    if (IsEqualIID(iid, IID_IShellView)) {
        return &i->view.iface;
    }
    if (IsEqualIID(iid, IID_IFolderView)) {
        return &i->folderView.iface;
    }
    if (IsEqualIID(iid, IID_IPersistFolder2) || IsEqualIID(iid, IID_IPersistFolder) ||
        IsEqualIID(iid, IID_IPersist)) {
        return &i->folder.iface;
    }
    return nullptr;
}

// Returns a copy, which each caller keeps in a static of its own and completes with the operations
// it supports. SetUnknown comes after UnexpectedTable to replace the IUnknown slots.
template <class Vtbl, class Iface>
Vtbl CountedTable()
{
    Vtbl t = UnexpectedTable<Vtbl>();
    SetUnknown<Item, Iface>(t);
    return t;
}

Item* NewItem(const Entry& entry);

HRESULT STDMETHODCALLTYPE ListItem(IShellWindows*, VARIANT index, IDispatch** out)
{
    *out = nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    // An index of another variant type, below zero or past the end gives S_FALSE with a null
    // result. With two entries, index 1 gives the second and index 2 gives S_FALSE. Asking twice
    // for the same index gives two separate objects.
    if (index.vt != VT_I4 || index.lVal < 0 || static_cast<size_t>(index.lVal) >= g_entries.size()) {
        return S_FALSE;
    }
    *out = reinterpret_cast<IDispatch*>(&NewItem(g_entries[index.lVal])->app.iface);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetHwnd(IWebBrowserApp* self, SHANDLE_PTR* handle)
{
    *handle = reinterpret_cast<SHANDLE_PTR>(Of(self)->entry.window);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE QueryService(IServiceProvider* self, REFGUID service, REFIID iid, void** out)
{
    *out = nullptr;
    if (!IsEqualGUID(service, SID_STopLevelBrowser)) {
        return E_NOINTERFACE;
    }
    // The same item answers for whatever interface is asked of the top-level browser, normally
    // IShellBrowser.
    return QueryObject(Of(self), iid, out);
}

HRESULT STDMETHODCALLTYPE ActiveView(IShellBrowser* self, IShellView** out)
{
    *out = &Of(self)->view.iface;
    // The view pointer is a new reference for the caller to release. Without this count, that
    // release would use up a reference someone else still holds.
    AddRefObject(Of(self));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetFolder(IFolderView* self, REFIID iid, void** out)
{
    // The view and its folder are one item, so this is a plain query, for IPersistFolder2 for
    // example.
    return QueryObject(Of(self), iid, out);
}

// The caller owns the returned id list and frees it with the COM task allocator. The folder's path
// must fit MAX_PATH wide characters, terminator included.
HRESULT STDMETHODCALLTYPE GetCurFolder(IPersistFolder2* self, LPITEMIDLIST* out)
{
    const std::string& folder = Of(self)->entry.folder;
    *out = nullptr;
    // The drives folder is a virtual one, so its id list yields no file-system path.
    if (folder.empty()) {
        return SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, out);
    }
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH);
    *out = ILCreateFromPathW(wide);
    // ILCreateFromPathW gives null for a path the shell cannot resolve, which is reported as a
    // failure.
    return *out ? S_OK : E_FAIL;
}

// Fills every face except list, which FaceFor refuses for an item that is not a list. The new
// item's reference belongs to the caller.
Item* NewItem(const Entry& entry)
{
    static IWebBrowserAppVtbl app = [] {
        IWebBrowserAppVtbl t = CountedTable<IWebBrowserAppVtbl, IWebBrowserApp>();
        t.get_HWND = &GetHwnd;
        return t;
    }();
    static IServiceProviderVtbl services = [] {
        IServiceProviderVtbl t = CountedTable<IServiceProviderVtbl, IServiceProvider>();
        t.QueryService = &QueryService;
        return t;
    }();
    static IShellBrowserVtbl browser = [] {
        IShellBrowserVtbl t = CountedTable<IShellBrowserVtbl, IShellBrowser>();
        t.QueryActiveShellView = &ActiveView;
        return t;
    }();
    // The view needs no operations of its own: callers only query it for IFolderView.
    static IShellViewVtbl view = CountedTable<IShellViewVtbl, IShellView>();
    static IFolderViewVtbl folderView = [] {
        IFolderViewVtbl t = CountedTable<IFolderViewVtbl, IFolderView>();
        t.GetFolder = &GetFolder;
        return t;
    }();
    static IPersistFolder2Vtbl folder = [] {
        IPersistFolder2Vtbl t = CountedTable<IPersistFolder2Vtbl, IPersistFolder2>();
        t.GetCurFolder = &GetCurFolder;
        return t;
    }();
    Item* i = new Item;
    i->entry = entry;
    i->app = {{&app}, i};
    i->services = {{&services}, i};
    i->browser = {{&browser}, i};
    i->view = {{&view}, i};
    i->folderView = {{&folderView}, i};
    i->folder = {{&folder}, i};
    return i;
}

}  // namespace

// Order of adding is index order, and duplicates are kept. Lists already handed out see the new
// entry too, because ListItem reads the shared entries at each call.
void AddShellWindow(HWND window, const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_entries.push_back({window, folder});
}

void ClearShellWindows()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_entries.clear();
}

// The list object stores no entries, so any number of lists show the same windows. Setting isList
// is what makes FaceFor answer as a list.
IUnknown* NewShellWindows()
{
    static IShellWindowsVtbl list = [] {
        IShellWindowsVtbl t = CountedTable<IShellWindowsVtbl, IShellWindows>();
        t.Item = &ListItem;
        return t;
    }();
    Item* i = new Item;
    i->isList = true;
    i->list = {{&list}, i};
    return reinterpret_cast<IUnknown*>(&i->list.iface);
}

}  // namespace standin
