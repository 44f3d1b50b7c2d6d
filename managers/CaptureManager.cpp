#include <windows.h>

#include <new>

#include "CaptureManager.h"
#include "IHookManager.h"
#include "veve/IVeveInfo.h"
#include "common/ObjectFactory.h"
#include "common/IObjectList.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "host/Commands.h"
#include "host/IWindowServices.h"
#include "veve/IVeveModel.h"
#include "video/IVideoSurface.h"

namespace {

// Where windows wait out of sight: below every screen, at the left edge.
const int kParkX = 0;
const int kParkY = 30000;
const UINT kCopyMove = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS;
const UINT kParkMove = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
const UINT kFullRedraw = RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME;
// What a window's own WM_PRINT handling (DefWindowProc's) needs to draw the frame, the client and the children.
const LPARAM kPrintEverything = PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN;

// A window of another thread gets this long to show that it still handles messages: the calls that change its
// style, position or paint it wait for its thread, and a hung application would hold this thread for ever.
const UINT kAnswerMs = 200;

// The idle test and the pass: a thumbnail is stale after 5 s; in the first second of a pass every stale
// thumbnail is refreshed, after that only the first one; passes come at most every 7 s, and only while the
// user and the Veve have been still for 2 s to 1 min.
const DWORD kStaleMs = 5000;
const DWORD kFirstSecondMs = 1000;
const DWORD kPassGapMs = 7000;
const DWORD kStillFromMs = 2000;
const DWORD kStillToMs = 60000;

// One window as it was collected: the handle and its window rectangle at that time.
class CapturedWindow final : public RefCounted<IListItem> {
public:
    CapturedWindow(HWND window, const RECT& rect) : window(window), rect(rect) {}
    // Sorted inserts append: the list keeps the order in which the windows were found.
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }

    HWND window;
    RECT rect;
};

bool OnCallingThread(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool Answers(HWND window)
{
    if (OnCallingThread(window)) {
        return true;
    }
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &result) != 0;
}

// GetCapture names only the calling thread's capture, so the window's own thread is asked as well; a capture
// held by one of the window's children counts as the window's.
bool HoldsMouseCapture(HWND window)
{
    auto isWindowOrChild = [window](HWND held) {
        return held && (held == window || GetAncestor(held, GA_ROOT) == window);
    };
    if (isWindowOrChild(GetCapture())) {
        return true;
    }
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && isWindowOrChild(info.hwndCapture);
}

bool CopyWindowDc(HWND window, HDC target, int width, int height)
{
    HDC source = GetWindowDC(window);
    if (!source) {
        return false;
    }
    defer { ReleaseDC(window, source); };
    return BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
}

// Whether a copy brought a picture at all: a window has a frame, a caption or some text, so a copy that is black
// at every point of a coarse grid holds nothing. Some systems keep the off-screen picture of a layered window
// only inside the window's own process, and a copy from any other process then comes out black.
bool HoldsAPicture(HDC dc, int width, int height)
{
    const int kGrid = 8;
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            const COLORREF pixel = GetPixel(dc, (2 * column + 1) * width / (2 * kGrid),
                                            (2 * row + 1) * height / (2 * kGrid));
            if (pixel != CLR_INVALID && (pixel & 0x00FFFFFF) != 0) {
                return true;
            }
        }
    }
    return false;
}

// A window that lies wholly on one monitor, with no visible window above it over any part of it and nothing left
// to paint, shows its whole picture on the screen: a plain copy gives what the layered round trip would.
bool ShowsItsPictureOnScreen(HWND window, const RECT& rect)
{
    RECT pending;
    if (GetUpdateRect(window, &pending, FALSE)) {
        return false;
    }
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    HMONITOR on = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    RECT inside;
    if (!on || !GetMonitorInfoA(on, &monitor) || !IntersectRect(&inside, &rect, &monitor.rcMonitor) ||
        !EqualRect(&inside, &rect)) {
        return false;
    }
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        RECT other, overlap;
        if (IsWindowVisible(above) && !IsIconic(above) && GetWindowRect(above, &other) &&
            IntersectRect(&overlap, &other, &rect)) {
            return false;
        }
    }
    return true;
}

// A colour as the pixel value of a 24- or 32-bit surface (0x00RRGGBB), the layout the surface's keys compare.
DWORD PixelValue(COLORREF colour)
{
    return (DWORD(GetRValue(colour)) << 16) | (DWORD(GetGValue(colour)) << 8) | GetBValue(colour);
}

bool StillLongEnough(DWORD elapsed)
{
    return elapsed >= kStillFromMs && elapsed <= kStillToMs;
}

struct CollectWalk {
    IObjectList* list;
    RECT area;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param)
{
    auto* walk = reinterpret_cast<CollectWalk*>(param);
    RECT rect, overlap;
    if (!IsWindowVisible(window) || IsIconic(window) || !GetWindowRect(window, &rect) ||
        !IntersectRect(&overlap, &rect, &walk->area)) {
        return TRUE;
    }
    // The shell's desktop is what the snapshot is meant to show.
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, "Progman") == 0) {
        return TRUE;
    }
    CapturedWindow* item = new (std::nothrow) CapturedWindow(window, rect);
    if (item) {
        walk->list->Insert(item, true);
        item->Release();  // the list holds the only reference
    }
    return TRUE;
}

}  // namespace

CaptureManager::CaptureManager(IHost* host, IDispatcher* dispatcher, CaptureSource* source)
    : host_(host), hostSource_(host), source_(source ? source : &hostSource_), dispatcher(dispatcher)
{
}

CaptureManager::~CaptureManager()
{
    // Only now: the Veve's thread works with the list and the snapshot through its own calls, and at the end it
    // may still draw a frame (the snapshot in it) or collect the desktop after this manager's thread has ended.
    // The host destroys the managers once every thread has stopped.
    if (collected) {
        collected->Release();
        collected = nullptr;
    }
    if (desktopSnapshot) {
        desktopSnapshot->Release();
        desktopSnapshot = nullptr;
    }
}

int CaptureManager::Init()
{
    if (!dispatcher) {
        return -1;
    }
    // As the other components do, a refused registration leaves the command unserved and fails nothing.
    dispatcher->RegisterCommand(CmdCaptureAllWindows,
                                CommandHandlerOf<CaptureManager, &CaptureManager::OnCaptureAllWindows>);
    return 0;
}

int CaptureManager::OnTimer()
{
    if (!host_ || host_->GetMode() != HostModeNormal) {
        return -1;
    }
    const DWORD now = source_->Now();
    // The user's last input is a question to the window server: asked only when a pass is due by the clock,
    // not on every tick of the gap between passes.
    if (now - lastPassTick < kPassGapMs) {
        return 0;
    }
    DWORD lastInput = 0;
    if (!source_->ReadLastInput(&lastInput)) {
        lastInput = 0;
    }
    // Without the Veve there is no apply time, and no moment after windows moved can be avoided.
    IVeveInfo* veve = host_->GetVeveInfo();
    const DWORD applied = veve ? now - static_cast<DWORD>(veve->GetLastApplyTime()) : 0;
    if (StillLongEnough(now - lastInput) && StillLongEnough(applied)) {
        CapturePass();
    }
    return 0;
}

int CaptureManager::ThreadInit()
{
    lastPassTick = 0;
    // A thread started again finds the list of the one before: the Veve may be using it.
    if (collected) {
        collected->RemoveAll();
    } else {
        collected = NewObject<IObjectList>(ObjectTypeObjectList);
    }
    desktopClear = false;
    return 0;
}

int CaptureManager::Run()
{
    // Passes must never take time from what the user is doing.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    return dispatcher ? dispatcher->RunMessageVeve() : -1;
}

// The list and the snapshot outlive the thread (see the destructor): the threads stop together, in no order.
int CaptureManager::ThreadExit()
{
    return 0;
}

int CaptureManager::OnCaptureAllWindows(intptr_t)
{
    CapturePass();
    return 0;
}

IVideoDevice* CaptureManager::Video()
{
    return host_ ? host_->GetVideo() : nullptr;
}

bool CaptureManager::IsWindowMoving()
{
    IHookManager* hook = host_ ? host_->GetHookManager() : nullptr;
    return hook && hook->IsWindowMoving();
}

IVideoSurface* CaptureManager::SurfaceFor(IVideoSurface* reuse, int width, int height)
{
    if (reuse && reuse->GetWidth() == width && reuse->GetHeight() == height && !reuse->IsLost()) {
        reuse->AddRef();
        return reuse;
    }
    // In system memory: a thumbnail is drawn into through its DC and read back for loop files, and a surface in
    // video memory would keep a second copy of every picture for that (the platform's own bookkeeping), twice
    // the memory per window; blits from it cost the view no more.
    IVideoDevice* video = Video();
    return video ? video->CreateSurface(width, height, false, false, true) : nullptr;
}

IVideoSurface* CaptureManager::CaptureWindow(HWND window, IVideoSurface* reuse, int flags)
{
    return Capture(window, reuse, flags, true);
}

IVideoSurface* CaptureManager::Capture(HWND window, IVideoSurface* reuse, int flags, bool mayLayer)
{
    if (!window || !IsWindow(window) || !Answers(window)) {
        return nullptr;
    }
    // Protected windows refuse a change of style: rewriting the same value tells.
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (SetWindowLongA(window, GWL_STYLE, style) == 0) {
        return nullptr;
    }
    if ((flags & CaptureOutOfSight) && HoldsMouseCapture(window)) {
        return nullptr;
    }
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE) || (exStyle & WS_EX_TRANSPARENT)) {
        return nullptr;
    }
    const bool layered = (exStyle & WS_EX_LAYERED) != 0;
    // Only this process's own windows (the dial) print themselves: a DC means nothing in another process,
    // and the print below waits for the window's thread without a limit.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const bool ownProcess = owner == GetCurrentProcessId();
    const bool print = ownProcess && (source_->GetWindowFlags(window) & MarrowinsFlagCaptureByPrint) != 0;
    RECT rect;
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
        return nullptr;
    }
    const bool plainCopy = !print && (layered || ShowsItsPictureOnScreen(window, rect));
    if (!print && !plainCopy && !mayLayer) {
        return nullptr;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A layered copy of another process's window may come out empty, and the thumbnail it would replace is the
    // better picture: that copy goes into a surface of its own.
    const bool mayComeOutEmpty = !print && !plainCopy && !ownProcess;
    Ref<IVideoSurface> surface(SurfaceFor(mayComeOutEmpty ? nullptr : reuse, width, height));
    if (!surface) {
        return nullptr;
    }
    HDC dc = surface->GetDC();
    if (!dc) {
        return nullptr;
    }
    bool keyed = false;
    bool copied = true;
    COLORREF key = 0;
    if (print) {
        // Not cut short: the window's thread draws into the surface's DC, which must stay taken until it is
        // done. That thread is one of this process's and has just answered.
        SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), kPrintEverything);
        keyed = GetBkMode(dc) == TRANSPARENT;
        key = GetBkColor(dc);
    } else if (plainCopy) {
        copied = CopyWindowDc(window, dc, width, height);
    } else {
        // While a window is layered the system draws it into a bitmap of its own, so the copy holds the whole
        // window also where it is covered or off the screen.
        if (flags & CaptureOutOfSight) {
            SetWindowPos(window, nullptr, kParkX, kParkY, 0, 0, kCopyMove);
        }
        SetWindowLongA(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        SetLayeredWindowAttributes(window, 0, 0, 0);
        RedrawWindow(window, nullptr, nullptr, kFullRedraw);
        copied = CopyWindowDc(window, dc, width, height);
        SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        if (flags & CaptureOutOfSight) {
            SetWindowPos(window, nullptr, rect.left, rect.top, 0, 0, kCopyMove);
            RedrawWindow(window, nullptr, nullptr, kFullRedraw);
        }
        copied = copied && (!mayComeOutEmpty || HoldsAPicture(dc, width, height));
    }
    surface->ReleaseDC(dc);
    if (!copied) {
        return nullptr;  // whatever thumbnail the window had stays
    }
    if (keyed) {
        surface->SetColorKey(PixelValue(key));
    }
    if (flags & CaptureToAtlas) {
        surface->AttachToAtlas(nullptr);
    }
    return surface.Detach();
}

bool CaptureManager::UserInputSince(DWORD start)
{
    DWORD lastInput = 0;
    if (!source_->ReadLastInput(&lastInput)) {
        return false;
    }
    const DWORD now = source_->Now();
    return now - lastInput <= now - start;
}

int CaptureManager::CapturePass()
{
    Ref<IVeveModel> copy(source_->QueryVeveModel());
    if (!copy) {
        return -1;
    }
    copy->Sort(VeveSortByThumbnailTime);  // oldest first
    const DWORD start = source_->Now();
    int captured = 0;
    VeveCursor cursor;
    for (IVeveWindow* entry = copy->First(&cursor); entry; entry = copy->Next(&cursor, false)) {
        if (UserInputSince(start)) {
            break;
        }
        HWND window = entry->GetHwnd();
        if (!window || !IsWindow(window)) {
            continue;
        }
        // A window on the screen would flicker while it is layered for the copy: it is copied only when the
        // screen shows its whole picture. That is also the one moment when every window's picture can be had:
        // the thumbnail taken then stays while the window is away.
        const bool onScreen = source_->GetMonitorCoverage(window) > 0.0f;
        const DWORD now = source_->Now();
        const DWORD taken = entry->GetThumbnailTime();
        const bool due = taken == 0 || (now - taken >= kStaleMs && (now - start < kFirstSecondMs || captured == 0));
        if (!due) {
            continue;
        }
        IVideoSurface* surface = Capture(window, entry->GetThumbnail(), CaptureToAtlas, !onScreen);
        if (!surface) {
            continue;  // the old thumbnail stays
        }
        entry->SetThumbnail(surface);
        entry->SetThumbnailTime(now);
        surface->Release();
        ++captured;
    }
    // The command carries a reference of its own, which the Veve releases; a refused post leaves it with us.
    copy->AddRef();
    if (!host_ || host_->Post(CmdApplyThumbnails, reinterpret_cast<intptr_t>(copy.Get())) < 0) {
        copy->Release();
    }
    lastPassTick = source_->Now();
    return 0;
}

template <class Visit>
int CaptureManager::ForEachCollected(Visit visit)
{
    if (!collected) {
        return -1;
    }
    for (IListNode* node = collected->First(); node; node = node->Next()) {
        visit(*static_cast<CapturedWindow*>(node->GetItem()));
    }
    return 0;
}

int CaptureManager::CollectDesktopWindows()
{
    if (!collected) {
        return -1;
    }
    collected->RemoveAll();
    CollectWalk walk = {collected, {}};
    if (source_->GetWorkArea(&walk.area) != 0) {
        SetRect(&walk.area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&walk));
    desktopClear = collected->Count() == 0;
    return 0;
}

int CaptureManager::RedrawCollected(UINT redrawFlags)
{
    return ForEachCollected([redrawFlags](CapturedWindow& c) {
        if (IsWindow(c.window) && Answers(c.window)) {
            RedrawWindow(c.window, nullptr, nullptr, redrawFlags);
        }
    });
}

int CaptureManager::ParkCollected()
{
    // A window that does not answer is moved without waiting for it: it follows once its thread runs again.
    const int result = ForEachCollected([](CapturedWindow& c) {
        if (IsWindow(c.window)) {
            SetWindowPos(c.window, nullptr, kParkX, kParkY, 0, 0,
                         kParkMove | (Answers(c.window) ? 0 : SWP_ASYNCWINDOWPOS));
        }
    });
    if (result < 0) {
        return -1;
    }
    if (collected->Count() > 0) {
        if (HWND shell = GetShellWindow()) {
            RedrawWindow(shell, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
    }
    desktopClear = true;
    return 0;
}

int CaptureManager::RestoreCollected()
{
    const int result = ForEachCollected([](CapturedWindow& c) {
        if (IsWindow(c.window)) {
            SetWindowPos(c.window, nullptr, c.rect.left, c.rect.top, 0, 0,
                         kParkMove | (Answers(c.window) ? 0 : SWP_ASYNCWINDOWPOS));
        }
    });
    if (result < 0) {
        return -1;
    }
    desktopClear = false;
    return 0;
}

int CaptureManager::SnapshotDesktop()
{
    if (!desktopClear || IsWindowMoving()) {
        return -1;
    }
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (!desktopSnapshot || desktopSnapshot->IsLost()) {
        if (desktopSnapshot) {
            desktopSnapshot->Release();
            desktopSnapshot = nullptr;
        }
        IVideoDevice* video = Video();
        desktopSnapshot = video ? video->CreateSurface(width, height, false, false, false) : nullptr;
        if (!desktopSnapshot) {
            return -1;
        }
        desktopSnapshot->Clear(0);
    }
    HDC dc = desktopSnapshot->GetDC();
    if (!dc) {
        return -1;
    }
    WindowDc screen(nullptr);
    if (screen) {
        BitBlt(dc, 0, 0, width, height, screen.Get(), 0, 0, SRCCOPY);
    }
    desktopSnapshot->ReleaseDC(dc);
    return 0;
}
