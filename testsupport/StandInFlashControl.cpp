// Compiled against the C form of the interface declarations: the stand-in fills the interface tables itself.
#define CINTERFACE
#include <windows.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <servprov.h>

#include "StandInComTable.h"
#include "StandInFlashControl.h"

namespace standin {

// Acts as an in-process player control towards the host under test, and records how the host
// treats it. The test fills the script before the host acts; the control reads its answers from
// there at the moment of each call and writes what it sees to the record. A registered class
// factory creates the control, the host gives it a site, and the show verb makes it call back
// through that site and ask for drawing. Each interface is a face with a shared function table,
// leading back to one counted object. Script, record and the pointer to the live control are
// process-wide and carry no lock.
FlashScript& Flash()
{
    static FlashScript script;
    return script;
}

FlashRecord& FlashSeen()
{
    static FlashRecord record;
    return record;
}

// Replaces script and record but does not touch a control that still lives. Such a control would
// go on writing into the new record, so the host has to release it first.
void ResetFlash()
{
    Flash() = FlashScript();
    FlashSeen() = FlashRecord();
}

namespace {

// Registered with COM, and reported back by both GetClassID and GetUserClassID.
const CLSID kPlayerClass = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Accepted by FaceFor as another name for the IDispatch face.
const IID kPlayerInterface = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The only connection point on offer, and the interface a sink is asked for when it connects.
const IID kPlayerEvents = {0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// One constant is enough because the control keeps a single sink. It must not be 0, which
// PointAdvise leaves in the cookie when it refuses.
const DWORD kCookie = 41;

// Ids shared by ScriptNames and ScriptInvoke. They start at 1 because 0 is DISPID_VALUE, the
// default member.
enum Member { WMode = 1, Movie, PlayMember, StopMember, FrameNum, TotalFrames, IsPlayingMember };
const struct {
    const wchar_t* name;
    DISPID id;
} kMembers[] = {{L"WMode", WMode},         {L"Movie", Movie},           {L"Play", PlayMember},
                {L"Stop", StopMember},     {L"FrameNum", FrameNum},     {L"TotalFrames", TotalFrames},
                {L"IsPlaying", IsPlayingMember}};

// One face for each interface, all sharing the count in ComObject. The faces are filled in by
// FactoryCreate; site and sink each own a reference while set.
struct Control : ComObject {
    Face<Control, IOleObject> ole;
    Face<Control, IViewObject> view;
    Face<Control, IConnectionPointContainer> points;
    Face<Control, IConnectionPoint> point;
    Face<Control, IPersistStorage> persist;
    Face<Control, IDispatch> script;
    IOleClientSite* site = nullptr;
    IUnknown* sink = nullptr;
};

// The control created last, held without a reference, so Destroy has to clear it.
Control* g_live = nullptr;

template <class Iface>
Control* ControlOf(Iface* iface)
{
    return OwnerOf<Control>(iface);
}

// Releases a C-form interface pointer and nulls it, so dropping it again does nothing. A null
// pointer is accepted.
template <class T>
void Drop(T*& p)
{
    if (p) {
        p->lpVtbl->Release(p);
        p = nullptr;
    }
}

// Run by ReleaseObject when the count reaches 0. The references to the host's site and sink are
// given back before the memory goes.
void Destroy(Control* c)
{
    Drop(c->site);
    Drop(c->sink);
    // An older control that ends late must not wipe out the pointer to a newer one.
    if (g_live == c) {
        g_live = nullptr;
    }
    FlashSeen().alive = false;
    delete c;
}

// Returns the face without counting it; QueryObject adds the reference. IUnknown leads to the same
// face whichever interface is asked, as COM identity demands. The connection point is absent here
// because PointsFind hands it out.
void* FaceFor(Control* c, REFIID iid)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject)) {
        return &c->ole.iface;
    }
    if (IsEqualIID(iid, IID_IViewObject)) {
        return &c->view.iface;
    }
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
        return &c->points.iface;
    }
    if (IsEqualIID(iid, IID_IPersistStorage)) {
        return &c->persist.iface;
    }
    if (IsEqualIID(iid, kPlayerInterface) || IsEqualIID(iid, IID_IDispatch)) {
        return &c->script.iface;
    }
    return nullptr;
}

// Asks the site for another of its interfaces. The result carries a reference that the caller must
// Drop; it is null when there is no site or the site refuses.
template <class Iface>
Iface* SitePart(Control* c, REFIID iid)
{
    Iface* part = nullptr;
    if (!c->site || FAILED(c->site->lpVtbl->QueryInterface(c->site, iid, reinterpret_cast<void**>(&part)))) {
        return nullptr;
    }
    return part;
}

// ---- activation through the site, as a windowless control does it

void AskTheSite(Control* c)
{
    // Needs a site, which OleDoVerb checks. Each answer is kept under a name, and showing again
    // overwrites the earlier one. Checks on returned values are stored as S_OK or E_FAIL beside
    // the real results.
    FlashRecord& seen = FlashSeen();
    std::map<std::string, HRESULT>& a = seen.answers;
    // Starts as a non-null marker, so a site that leaves the pointer unwritten is told apart from
    // one that sets it to null.
    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    a["ShowObject"] = c->site->lpVtbl->ShowObject(c->site);
    a["GetContainer"] = c->site->lpVtbl->GetContainer(c->site, &container);
    a["GetContainer gives null"] = container == nullptr ? S_OK : E_FAIL;

    IOleInPlaceSiteWindowless* site = SitePart<IOleInPlaceSiteWindowless>(c, IID_IOleInPlaceSiteWindowless);
    seen.siteHasWindowless = site != nullptr;
    if (site) {
        a["CanInPlaceActivate"] = site->lpVtbl->CanInPlaceActivate(site);
        a["CanWindowlessActivate"] = site->lpVtbl->CanWindowlessActivate(site);
        // Starts as TRUE, so S_OK below proves that the site wrote FALSE.
        BOOL noRedraw = TRUE;
        a["OnInPlaceActivateEx"] = site->lpVtbl->OnInPlaceActivateEx(site, &noRedraw, ACTIVATE_WINDOWLESS);
        a["OnInPlaceActivateEx redraws"] = noRedraw ? E_FAIL : S_OK;
        site->lpVtbl->GetWindow(site, &seen.siteWindow);
        IOleInPlaceFrame* frame = nullptr;
        // The same marker again: documentGiven becomes false only if the site really wrote null.
        IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
        OLEINPLACEFRAMEINFO info = {};
        info.cb = sizeof info;
        // Set to the opposite of the expected answer, so an untouched structure is recorded as
        // E_FAIL.
        info.fMDIApp = TRUE;
        a["GetWindowContext"] =
            site->lpVtbl->GetWindowContext(site, &frame, &document, &seen.position, &seen.clip, &info);
        seen.frameGiven = frame != nullptr;
        seen.documentGiven = document != nullptr;
        a["frame info not MDI"] = info.fMDIApp ? E_FAIL : S_OK;
        // The frame comes with a reference, dropped after its own methods have been tried. A site
        // that gives none skips these answers, and their names stay out of the map.
        if (frame) {
            frame->lpVtbl->GetWindow(frame, &seen.frameWindow);
            a["Frame SetActiveObject"] = frame->lpVtbl->SetActiveObject(frame, nullptr, nullptr);
            a["Frame SetMenu"] = frame->lpVtbl->SetMenu(frame, nullptr, nullptr, nullptr);
            a["Frame SetStatusText"] = frame->lpVtbl->SetStatusText(frame, L"");
            a["Frame EnableModeless"] = frame->lpVtbl->EnableModeless(frame, TRUE);
            Drop(frame);
        }
        a["OnUIActivate"] = site->lpVtbl->OnUIActivate(site);
        a["RequestUIActivate"] = site->lpVtbl->RequestUIActivate(site);
        a["GetCapture"] = site->lpVtbl->GetCapture(site);
        a["SetCapture"] = site->lpVtbl->SetCapture(site, TRUE);
        a["GetFocus"] = site->lpVtbl->GetFocus(site);
        a["SetFocus"] = site->lpVtbl->SetFocus(site, TRUE);
        HDC dc = reinterpret_cast<HDC>(1);
        a["GetDC"] = site->lpVtbl->GetDC(site, nullptr, 0, &dc);
        a["ReleaseDC"] = site->lpVtbl->ReleaseDC(site, nullptr);
        RECT r = {};
        a["AdjustRect"] = site->lpVtbl->AdjustRect(site, &r);
        LRESULT result = 0;
        // WM_NULL asks for nothing, so this tests the call itself without side effects.
        a["OnDefWindowMessage"] = site->lpVtbl->OnDefWindowMessage(site, WM_NULL, 0, 0, &result);
        a["InvalidateRgn"] = site->lpVtbl->InvalidateRgn(site, nullptr, FALSE);
        a["OnPosRectChange"] = site->lpVtbl->OnPosRectChange(site, &r);
        Drop(site);
    }
    // The remaining interfaces are optional: where the site refuses one, its answers are missing
    // instead of marked as failures.
    if (IOleControlSite* control = SitePart<IOleControlSite>(c, IID_IOleControlSite)) {
        a["OnControlInfoChanged"] = control->lpVtbl->OnControlInfoChanged(control);
        POINTL himetric = {};
        POINTF container2 = {};
        a["TransformCoords"] = control->lpVtbl->TransformCoords(control, &himetric, &container2, 0);
        a["OnFocus"] = control->lpVtbl->OnFocus(control, TRUE);
        Drop(control);
    }
    if (IStorage* storage = SitePart<IStorage>(c, IID_IStorage)) {
        a["Storage SetClass"] = storage->lpVtbl->SetClass(storage, kPlayerClass);
        Drop(storage);
    }
    if (IDocHostUIHandler* ui = SitePart<IDocHostUIHandler>(c, IID_IDocHostUIHandler)) {
        DOCHOSTUIINFO info = {};
        info.cbSize = sizeof info;
        a["GetHostInfo"] = ui->lpVtbl->GetHostInfo(ui, &info);
        // Kept as the host gave them; judging the flags is left to the test.
        seen.hostInfoFlags = info.dwFlags;
        a["ShowContextMenu"] = ui->lpVtbl->ShowContextMenu(ui, 0, nullptr, nullptr, nullptr);
        Drop(ui);
    }
}

// Asks the site to redraw the whole control: a null rectangle means everything, and FALSE leaves
// the background unerased. Returns false when no windowless site can be reached; the result of the
// request itself is not looked at.
bool Invalidate(Control* c)
{
    IOleInPlaceSiteWindowless* site = SitePart<IOleInPlaceSiteWindowless>(c, IID_IOleInPlaceSiteWindowless);
    if (!site) {
        return false;
    }
    site->lpVtbl->InvalidateRect(site, nullptr, FALSE);
    Drop(site);
    return true;
}

// ---- IOleObject

HRESULT STDMETHODCALLTYPE OleSetClientSite(IOleObject* This, IOleClientSite* site)
{
    Control* c = ControlOf(This);
    // The new site is counted before the old one is dropped. If the host sets the same site twice,
    // the other order could release its last reference in between.
    if (site) {
        site->lpVtbl->AddRef(site);
    } else {
        FlashSeen().siteCleared = true;
    }
    Drop(c->site);
    c->site = site;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleGetClientSite(IOleObject* This, IOleClientSite** site)
{
    if (!site) {
        return E_POINTER;
    }
    *site = ControlOf(This)->site;
    // The caller gets a reference of its own. Having no site is no error: the result is null with
    // S_OK.
    if (*site) {
        (*site)->lpVtbl->AddRef(*site);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleSetHostNames(IOleObject*, LPCOLESTR application, LPCOLESTR object)
{
    // A null name is written as (null), so the test can tell it from an empty one.
    FlashSeen().hostNames[0] = application ? application : L"(null)";
    FlashSeen().hostNames[1] = object ? object : L"(null)";
    return S_OK;
}

// Only notes the call. Site and sink stay until they are replaced or cleared, or the last release
// frees the control.
HRESULT STDMETHODCALLTYPE OleClose(IOleObject*, DWORD)
{
    FlashSeen().closed = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDoVerb(IOleObject* This, LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT)
{
    Control* c = ControlOf(This);
    // Every verb is noted, including those that do nothing further. All of them succeed, with or
    // without a site.
    FlashSeen().verbs.push_back(verb);
    if (verb == OLEIVERB_SHOW && c->site) {
        AskTheSite(c);
        Invalidate(c);  // the first frame wants drawing
    }
    // Hiding deactivates through the windowless site; TRUE tells the site that no redraw is
    // needed.
    if (verb == OLEIVERB_HIDE && c->site) {
        if (IOleInPlaceSiteWindowless* site = SitePart<IOleInPlaceSiteWindowless>(c, IID_IOleInPlaceSiteWindowless)) {
            FlashSeen().answers["OnInPlaceDeactivateEx"] = site->lpVtbl->OnInPlaceDeactivateEx(site, TRUE);
            Drop(site);
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleGetUserClassID(IOleObject*, CLSID* id)
{
    if (!id) {
        return E_POINTER;
    }
    *id = kPlayerClass;
    return S_OK;
}

// Gives the same status for any aspect. OLEMISC_SETCLIENTSITEFIRST asks the host to set the site
// before it initializes the control.
HRESULT STDMETHODCALLTYPE OleGetMiscStatus(IOleObject*, DWORD, DWORD* status)
{
    if (!status) {
        return E_POINTER;
    }
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT;
    return S_OK;
}

// Refuses advisory connections, clearing the caller's connection number so that it does not keep a
// stale value.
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
    *id = kPlayerClass;
    return S_OK;
}

// Accepts the storage without keeping it, so there is nothing to release later.
HRESULT STDMETHODCALLTYPE PersistInitNew(IPersistStorage*, IStorage*) { return S_OK; }

// ---- IViewObject: paints the scripted pixel over the bounds of a 32-bit bitmap

HRESULT STDMETHODCALLTYPE ViewDraw(IViewObject*, DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                   LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    FlashRecord& seen = FlashSeen();
    seen.draws++;
    seen.drawAspect = aspect;
    // The bounds are only recorded; the painting below covers the whole bitmap. Without bounds the
    // previous ones stay in the record.
    if (bounds) {
        seen.drawBounds = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    }
    DIBSECTION dib = {};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    // GetObject fills a whole DIBSECTION only for a bitmap made as a DIB section; for others it
    // returns a smaller size. Such a bitmap, or one without 32 bits per pixel, is left unpainted,
    // yet the call still succeeds.
    if (!bitmap || GetObject(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib) ||
        dib.dsBm.bmBitsPixel != 32 || !dib.dsBm.bmBits) {
        seen.drawnIntoClearBitmap = false;
        return S_OK;
    }
    DWORD* pixels = static_cast<DWORD*>(dib.dsBm.bmBits);
    // At 32 bits per pixel the rows have no padding, so width times height counts every DWORD. The
    // sign of the height is removed because it may only tell the row order.
    const int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    bool clear = true;
    // Has to run before the painting, which destroys the evidence. It stops at the first pixel
    // that is not 0: in a 2 by 2 bitmap with pixels[1] set, it ends after i = 1 with clear false,
    // and all four pixels are then painted.
    for (int i = 0; i < width * height && clear; ++i) {
        clear = pixels[i] == 0;
    }
    seen.drawnIntoClearBitmap = clear;
    for (int i = 0; i < width * height; ++i) {
        pixels[i] = Flash().pixel;
    }
    return S_OK;
}

// ---- the events' connection point

HRESULT STDMETHODCALLTYPE PointsFind(IConnectionPointContainer* This, REFIID iid, IConnectionPoint** point)
{
    if (!point) {
        return E_POINTER;
    }
    *point = nullptr;
    // The script can take the events away, which the host sees as a control without that
    // connection point.
    if (!Flash().hasEvents || !IsEqualIID(iid, kPlayerEvents)) {
        return CONNECT_E_NOCONNECTION;
    }
    Control* c = ControlOf(This);
    *point = &c->point.iface;
    // The point is part of the control, so a reference to it is a reference to the control.
    AddRefObject(c);
    return S_OK;
}

// Counts each attempt, probes what the sink answers, then accepts or refuses as scripted. The
// probes come first so that the record holds them for a refused connection too.
HRESULT STDMETHODCALLTYPE PointAdvise(IConnectionPoint* This, IUnknown* sink, DWORD* cookie)
{
    FlashRecord& seen = FlashSeen();
    seen.advises++;
    if (!sink || !cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    IUnknown* events = nullptr;
    seen.sinkAnswersEvents =
        SUCCEEDED(sink->lpVtbl->QueryInterface(sink, kPlayerEvents, reinterpret_cast<void**>(&events)));
    // Only the answer matters; the interface is given back at once.
    Drop(events);
    IServiceProvider* services = nullptr;
    if (SUCCEEDED(sink->lpVtbl->QueryInterface(sink, IID_IServiceProvider, reinterpret_cast<void**>(&services)))) {
        // The sink is expected to hand out no service. The marker and null both count as none; any
        // other pointer turns the recorded result into E_UNEXPECTED, even if the call reported
        // success.
        IUnknown* service = reinterpret_cast<IUnknown*>(1);
        seen.sinkService = services->lpVtbl->QueryService(services, IID_IUnknown, IID_IUnknown,
                                                          reinterpret_cast<void**>(&service));
        if (service && service != reinterpret_cast<IUnknown*>(1)) {
            seen.sinkService = E_UNEXPECTED;
        }
        Drop(services);
    }
    if (FAILED(Flash().adviseResult)) {
        return Flash().adviseResult;
    }
    Control* c = ControlOf(This);
    // Counted before the previous sink is dropped, for the same reason as in OleSetClientSite. A
    // second connection replaces the first.
    sink->lpVtbl->AddRef(sink);
    Drop(c->sink);
    c->sink = sink;
    *cookie = kCookie;
    return S_OK;
}

// Only calls with the cookie from PointAdvise are counted; a wrong one changes nothing and leaves
// the sink connected.
HRESULT STDMETHODCALLTYPE PointUnadvise(IConnectionPoint* This, DWORD cookie)
{
    if (cookie != kCookie) {
        return CONNECT_E_NOCONNECTION;
    }
    FlashSeen().unadvises++;
    Drop(ControlOf(This)->sink);
    return S_OK;
}

// ---- the scripting members, by name

HRESULT STDMETHODCALLTYPE ScriptNames(IDispatch*, REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    // One name for each call, so names of arguments cannot be resolved.
    if (!names || !ids || count != 1) {
        return E_INVALIDARG;
    }
    for (const auto& m : kMembers) {
        // Case is ignored, as automation names require: "movie" finds Movie and gives id 2.
        if (_wcsicmp(m.name, names[0]) == 0) {
            ids[0] = m.id;
            return S_OK;
        }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE ScriptInvoke(IDispatch*, DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO*, UINT*)
{
    // A scripted failure goes before everything else, so it answers for every member and leaves
    // the record unchanged.
    if (FAILED(Flash().invokeResult)) {
        return Flash().invokeResult;
    }
    FlashRecord& seen = FlashSeen();
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // Set only when there is exactly one argument, so later code need not look at params again for
    // null.
    const VARIANT* argument = params && params->cArgs == 1 ? &params->rgvarg[0] : nullptr;
    switch (member) {
    case WMode:
    case Movie:
        // WMode and Movie can only be written, with one string named as a property put. Reading
        // them ends here as well.
        if (!put || !argument || argument->vt != VT_BSTR || params->cNamedArgs != 1 ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_BADPARAMCOUNT;
        }
        (member == WMode ? seen.wmode : seen.movie) = argument->bstrVal ? argument->bstrVal : L"";
        return S_OK;
    // Playing is just a mark in the record: it does not advance FrameNum, whose value the test
    // sets in the script.
    case PlayMember:
        seen.playing = true;
        return S_OK;
    case StopMember:
        seen.playing = false;
        return S_OK;
    case FrameNum:
    case TotalFrames:
        if (!result) {
            return E_POINTER;
        }
        result->vt = VT_I4;
        result->lVal = member == FrameNum ? Flash().frame : Flash().totalFrames;
        return S_OK;
    // Answers from the record, so it follows the last Play or Stop and starts over after
    // ResetFlash.
    case IsPlayingMember:
        if (!result) {
            return E_POINTER;
        }
        result->vt = VT_BOOL;
        result->boolVal = seen.playing ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// The member initializers first fill every slot with a trap; the constructor then puts the
// answered operations over them. A host that calls anything else, such as Freeze on the view,
// stops the program. One set serves all controls, since each function finds its control through
// the face.
struct Tables {
    IOleObjectVtbl ole = UnexpectedTable<IOleObjectVtbl>();
    IViewObjectVtbl view = UnexpectedTable<IViewObjectVtbl>();
    IConnectionPointContainerVtbl points = UnexpectedTable<IConnectionPointContainerVtbl>();
    IConnectionPointVtbl point = UnexpectedTable<IConnectionPointVtbl>();
    IPersistStorageVtbl persist = UnexpectedTable<IPersistStorageVtbl>();
    IDispatchVtbl script = UnexpectedTable<IDispatchVtbl>();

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

        SetUnknown<Control, IViewObject>(view);
        view.Draw = ViewDraw;

        SetUnknown<Control, IConnectionPointContainer>(points);
        points.FindConnectionPoint = PointsFind;

        SetUnknown<Control, IConnectionPoint>(point);
        point.Advise = PointAdvise;
        point.Unadvise = PointUnadvise;

        SetUnknown<Control, IPersistStorage>(persist);
        persist.GetClassID = PersistClassId;
        persist.InitNew = PersistInitNew;

        SetUnknown<Control, IDispatch>(script);
        script.GetIDsOfNames = ScriptNames;
        script.Invoke = ScriptInvoke;
    }
};

// Built when the first control is created and kept to the end of the program, because live faces
// point into it.
Tables& ControlTables()
{
    static Tables tables;
    return tables;
}

// ---- the class factory

HRESULT STDMETHODCALLTYPE FactoryQuery(IClassFactory* This, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // No reference is counted, since the factory is a static object that is never freed.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = This;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The fixed count only satisfies the interface; callers cannot end the factory's life.
ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory*) { return 1; }
ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory*) { return 1; }
HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory*, BOOL) { return S_OK; }

HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory*, IUnknown* outer, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    // Fails before anything is made, so made and alive do not change.
    if (FAILED(Flash().createResult)) {
        return Flash().createResult;
    }
    Tables& t = ControlTables();
    // Starts with one reference, held by this function until the end.
    Control* c = new Control();
    // Each face gets its shared table and the way back to the control. A face left out here would
    // have a null table and crash on its first call.
    c->ole = {{&t.ole}, c};
    c->view = {{&t.view}, c};
    c->points = {{&t.points}, c};
    c->point = {{&t.point}, c};
    c->persist = {{&t.persist}, c};
    c->script = {{&t.script}, c};
    g_live = c;
    FlashSeen().made++;
    FlashSeen().alive = true;
    // On success the count goes from 1 to 2 and back to 1, leaving the caller's reference. If iid
    // is refused it goes from 1 to 0, and the release destroys the control.
    HRESULT hr = QueryObject(c, iid, out);
    ReleaseObject(c);
    return hr;
}

// A function instead of a plain global, so the table is complete when the initializer of g_factory
// asks for it.
IClassFactoryVtbl* FactoryTable()
{
    static IClassFactoryVtbl table = [] {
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

IClassFactory g_factory = {FactoryTable()};

}  // namespace

// Lets the test play the control that wants a new frame. False means no control lives or its site
// is not windowless.
bool InvalidateFlash()
{
    return g_live && Invalidate(g_live);
}

FlashRegistration::FlashRegistration()
{
    // In the C form IClassFactory is not derived from IUnknown, so a cast is needed; it holds
    // because the first three slots of both tables are the same.
    CoRegisterClassObject(kPlayerClass, reinterpret_cast<IUnknown*>(&g_factory), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie_);
}

FlashRegistration::~FlashRegistration()
{
    // A cookie of 0 means nothing was registered, so there is nothing to revoke.
    if (cookie_) {
        CoRevokeClassObject(cookie_);
    }
}

}  // namespace standin
