// The second process of the hook tests: a few windows that report what reaches them, with a message loop.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "HookTargetProtocol.h"

namespace {

// Plays the hooked program: it makes three top-level windows and two children, hands their handles
// to the observer thread and then runs a message loop until the main window is closed. The window
// procedure posts selected input messages to the observer, answers the commands sent by the tests
// and turns a drop into a window title that another process can read. The observer's id and the
// window table are shared by all of this and are filled in main; a window missing from the table
// reports nothing.
DWORD g_observer = 0;
HWND g_windows[kTargetWindowCount] = {};

// Posted rather than sent, so the target never waits for the test. The message number carries the
// window: one on the edge popup (index 2) arrives as kReportBase + 2.
void ReportTo(int index, UINT message, WPARAM wParam)
{
    PostThreadMessageA(g_observer, kReportBase + index, message, wParam);
}

bool IsReported(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONUP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// The size must be at least 1. The name is emptied first, so a failed query yields an empty name,
// and the last byte is forced to zero so that the result is terminated at any length.
void FirstFile(HDROP drop, char* name, UINT size)
{
    name[0] = 0;
    DragQueryFileA(drop, 0, name, size);
    name[size - 1] = 0;
}

void OnDropFiles(HWND window, WPARAM wParam)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    // A movable handle is not its own memory address; a locked block passed as a handle would be.
    void* data = GlobalLock(reinterpret_cast<HGLOBAL>(drop));
    bool movable = data && data != reinterpret_cast<void*>(drop);
    if (data) {
        GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
    }
    char name[MAX_PATH];
    FirstFile(drop, name, MAX_PATH);
    // Frees the memory behind the handle, so both the lock test and the reading of the name have
    // to come before it.
    DragFinish(drop);
    char title[MAX_PATH + 16];
    // The prefix takes 8 characters, so the 16 spare bytes hold it next to the longest name that
    // fits in MAX_PATH.
    snprintf(title, sizeof(title), "files:%d:%s", movable ? 1 : 0, name);
    SetWindowTextA(window, title);
}

// The OLE drop target of the main window's second child.
class ChildDropTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The one instance is a global that lives as long as the process, so nothing is counted and
    // Release never deletes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        char name[MAX_PATH] = "";
        // When the source offers no file list the name stays empty and the title becomes just
        // "ole:", which still shows that the drop arrived here.
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            FirstFile(static_cast<HDROP>(medium.hGlobal), name, MAX_PATH);
            // The name has been copied out by now; the medium must not be touched after this.
            ReleaseStgMedium(&medium);
        }
        char title[MAX_PATH + 8];
        snprintf(title, sizeof(title), "ole:%s", name);
        SetWindowTextA(g_windows[kTargetMain], title);
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};

ChildDropTarget g_dropTarget;

int IndexOf(HWND window)
{
    for (int i = 0; i < kTargetWindowCount; ++i) {
        if (g_windows[i] == window) {
            return i;
        }
    }
    // Also the answer for messages that arrive while a window is still being created, because its
    // handle enters the table only afterwards.
    return -1;
}

LRESULT OnCommand(UINT message, LPARAM lParam)
{
    switch (message) {
    case kCmdCreateWindow:
        // Has the same window procedure as the main window but no entry in g_windows, so its input
        // is not reported.
        return reinterpret_cast<LRESULT>(CreateWindowExA(0, "HookTarget", "Extra", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                                         650, 350, 200, 150, nullptr, nullptr,
                                                         GetModuleHandleA(nullptr), nullptr));
    case kCmdDestroyWindow:
        // A window can be destroyed only by the thread that created it, so the tests have to ask
        // for it.
        return DestroyWindow(reinterpret_cast<HWND>(lParam));
    case kCmdIsHookLoaded:
        return GetModuleHandleA("MWHook.DLL") != nullptr;
    case kCmdSetForeground:
        return SetForegroundWindow(reinterpret_cast<HWND>(lParam));
    case kCmdCursorPos: {
        POINT p = {};
        GetCursorPos(&p);
        return MAKELONG(p.x, p.y);
    }
    case kCmdSetRunValue: {
        typedef int(WINAPI * SetRunValueFn)(DWORD);
        HMODULE hook = GetModuleHandleA("MWHook.DLL");
        auto set = hook ? reinterpret_cast<SetRunValueFn>(
                              reinterpret_cast<void*>(GetProcAddress(hook, MAKEINTRESOURCEA(7))))
                        : nullptr;
        // -2 means that the library or its export was not found, which keeps this apart from the
        // -1 with which the library refuses a value.
        return set ? set(static_cast<DWORD>(lParam)) : -2;
    }
    case kCmdUnloadHook:
        // Each FreeLibrary takes back one reference, so it is repeated until the module is gone;
        // the limit keeps the loop finite if the library stays mapped.
        for (int i = 0; i < 16; ++i) {
            HMODULE hook = GetModuleHandleA("MWHook.DLL");
            if (!hook) {
                return 1;
            }
            FreeLibrary(hook);
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    int index = IndexOf(window);
    if (index == kTargetEdge && (message == WM_RBUTTONDOWN || message == WM_LBUTTONUP)) {
        // Where the click happened; the popup's client coordinates are screen coordinates.
        ReportTo(index, message, static_cast<WPARAM>(lParam));
    } else if (index >= 0 && IsReported(message)) {
        ReportTo(index, message, wParam);
    }
    switch (message) {
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // Alt pressed and released alone must not put the window into menu mode while keys are being typed.
        return 0;
    case WM_DROPFILES:
        OnDropFiles(window, wParam);
        return 0;
    case WM_CLOSE:
        if (window == g_windows[kTargetMain]) {
            PostQuitMessage(0);
        }
        break;
    default:
        // The commands are one unbroken range of numbers; a new one outside these two bounds would
        // fall through to DefWindowProcA.
        if (message >= kCmdCreateWindow && message <= kCmdSetRunValue) {
            return OnCommand(message, lParam);
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The parent also selects the class: children get DefWindowProcA, so their input is not reported.
HWND MakeWindow(DWORD exStyle, const char* title, DWORD style, int x, int y, int w, int h, HWND parent = nullptr)
{
    return CreateWindowExA(exStyle, parent ? "HookTargetChild" : "HookTarget", title, style, x, y, w, h, parent,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    // Base 0 accepts the thread id in decimal or, with 0x in front, in hexadecimal.
    g_observer = strtoul(argv[1], nullptr, 0);
    // RegisterDragDrop works only on a thread that has initialized OLE.
    OleInitialize(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "HookTarget";
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "HookTargetChild";
    RegisterClassA(&wc);

    const DWORD overlapped = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    g_windows[kTargetMain] = MakeWindow(WS_EX_ACCEPTFILES, TARGET_IDLE_TITLE, overlapped, 100, 100, 400, 300);
    g_windows[kTargetSecond] = MakeWindow(0, "HookTarget 2", overlapped, 550, 100, 300, 200);
    g_windows[kTargetEdge] = MakeWindow(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "HookTarget edge", WS_POPUP, 0, 0,
                                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_BORDER;
    MakeWindow(0, "plain", child, kPlainChildAt.x, kPlainChildAt.y, 100, 100, g_windows[kTargetMain]);
    HWND oleChild = MakeWindow(0, "ole", child, kOleChildAt.x, kOleChildAt.y, 100, 100, g_windows[kTargetMain]);
    RegisterDragDrop(oleChild, &g_dropTarget);

    // Sent last, when all windows and the drop target exist, so the tests cannot reach a
    // half-built target.
    for (int i = 0; i < kTargetWindowCount; ++i) {
        PostThreadMessageA(g_observer, kReportReady, i, reinterpret_cast<LPARAM>(g_windows[i]));
    }
    MSG msg;
    // Ends on WM_QUIT (0) and on an error (-1) alike.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    RevokeDragDrop(oleChild);
    OleUninitialize();
    return 0;
}
