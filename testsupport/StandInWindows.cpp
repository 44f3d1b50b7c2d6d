// Stand-in application windows on a thread of their own.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <set>

#include "StandInWindows.h"

namespace standin {

namespace {

// Posted to the thread, not to a window, with a RunRecord pointer in lParam. Main must pick it out
// itself, because DispatchMessageA has no window procedure to give it to.
const UINT kRunMessage = WM_APP + 0x31;
const char kPropertiesClass[] = "StandInPropertiesWindow";

// Lives in the frame of the waiting Run call. The window thread only borrows it and must not touch
// it once done is signalled.
struct RunRecord {
    const std::function<void()>* work;
    HANDLE done;
};

// The IID of MSHTML's document interface, written here so the stand-ins need no HTML headers.
const IID kHtmlDocument2 = {0x332c4425, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};

// Runs on the window thread inside StandInProc. The dialog gets no WindowScript, so its messages
// take the default handling and WM_CLOSE destroys it. Texts are stacked 18 pixels apart: y is 0,
// 18, 36.
void OpenProperties(const WindowScript& script)
{
    HWND dialog = CreateWindowExA(0, kPropertiesClass, "Document Properties", WS_OVERLAPPEDWINDOW, 10, 10, 300,
                                  200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    int y = 0;
    for (const std::string& text : script.properties) {
        CreateWindowExA(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE, 0, y, 280, 16, dialog, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
        y += 18;
    }
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null while CreateWindowExA still runs, since Create stores the script afterwards, and null
    // again from WM_NCDESTROY on. Messages at those times go to DefWindowProcA.
    WindowScript* script = reinterpret_cast<WindowScript*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    static const UINT htmlMessage = RegisterWindowMessageA("WM_HTML_GETOBJECT");
    if (script) {
        if (message == WM_GETOBJECT || (message == htmlMessage && script->htmlDocument)) {
            IUnknown* object = nullptr;
            // Object ids are negative 32-bit values. The cast to LONG makes OBJID_CLIENT (-4)
            // match whether lParam was sign-extended or arrives as 0xFFFFFFFC.
            REFIID iid = message == htmlMessage ? kHtmlDocument2
                         : static_cast<LONG>(lParam) == OBJID_NATIVEOM ? IID_IDispatch
                                                                        : IID_IAccessible;
            if (message == htmlMessage) {
                object = script->htmlDocument;
            } else if (static_cast<LONG>(lParam) == OBJID_NATIVEOM) {
                object = script->nativeObject;
            } else if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
                object = script->clientObject;
            }
            // With no object for the request, control falls through to DefWindowProcA, as for a
            // window without a script.
            if (object) {
                // The sleep holds up the whole window thread: its other windows and work queued by
                // Run wait as well.
                if (script->answerDelayMs) {
                    Sleep(script->answerDelayMs);
                }
                return LresultFromObject(iid, wParam, object);
            }
        } else if (message == WM_COMMAND && LOWORD(wParam) == 6014 && !script->properties.empty()) {
            if (script->propertiesDelayMs) {
                Sleep(script->propertiesDelayMs);
            }
            OpenProperties(*script);
            return 0;
        } else if (message == WM_USER + 18 && script->onWake) {
            script->onWake();
            return 0;
        } else if (message == WM_NCDESTROY) {
            // The pointer is cleared before the releases, so a message that arrives during them
            // finds no script. The references dropped here are the ones Create took.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            for (IUnknown* object : {script->nativeObject, script->clientObject, script->htmlDocument}) {
                if (object) {
                    object->Release();
                }
            }
            // The window owned this copy. Nothing below may use script; only DefWindowProcA still
            // follows.
            delete script;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A name this module has already registered, or a system class such as "Static", is left alone.
// Windows of a system class therefore keep the system's procedure and not StandInProc.
void RegisterStandInClass(const char* name)
{
    WNDCLASSA existing;
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &existing) || GetClassInfoA(nullptr, name, &existing)) {
        return;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// DestroyWindow works only on the thread that created the window, so the destructor has to call
// this through Run. Children go with their parents.
BOOL CALLBACK DestroyOwn(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) {
        DestroyWindow(window);
    }
    return TRUE;
}

BOOL CALLBACK CountProperties(HWND window, LPARAM param)
{
    DWORD process = 0;
    char title[64] = "";
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindow(window) && GetWindowTextA(window, title, sizeof title) &&
        strcmp(title, "Document Properties") == 0) {
        ++*reinterpret_cast<int*>(param);
    }
    return TRUE;
}

}  // namespace

WindowThread::WindowThread()
{
    // Made before the thread starts, because Main signals it as soon as its queue exists.
    ready_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, &threadId_);
    WaitForSingleObject(ready_, 10000);
}

// The order matters: the windows are destroyed on their own thread while its loop still runs, then
// WM_QUIT ends the loop, and the handles are closed after the wait.
WindowThread::~WindowThread()
{
    Run([this] { EnumThreadWindows(threadId_, DestroyOwn, 0); });
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(ready_);
}

DWORD WINAPI WindowThread::Main(LPVOID param)
{
    WindowThread* self = static_cast<WindowThread*>(param);
    // Calls into objects of the multithreaded apartment arrive on RPC threads and do not need this
    // message loop.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Registered before ready_ is set, so OpenProperties can rely on the class.
    RegisterStandInClass(kPropertiesClass);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts to it
    SetEvent(self->ready_);
    // WM_QUIT gives 0 and an error gives -1; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The null hwnd tells a thread message from a window message with the same number.
        if (!msg.hwnd && msg.message == kRunMessage) {
            RunRecord* record = reinterpret_cast<RunRecord*>(msg.lParam);
            (*record->work)();
            // From here on Run may return and its record be gone, so this is the last use of it.
            SetEvent(record->done);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CoUninitialize();
    return 0;
}

void WindowThread::Run(const std::function<void()>& work)
{
    // Work started on the window thread itself, for example from onWake, runs in place. Posting it
    // and waiting would block the only thread that could run it.
    if (GetCurrentThreadId() == threadId_) {
        work();
        return;
    }
    RunRecord record = {&work, CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    if (!PostThreadMessageA(threadId_, kRunMessage, 0, reinterpret_cast<LPARAM>(&record))) {
        // A thread without its queue yet (its start outlasted the constructor's wait) or one that has ended.
        fprintf(stderr, "the stand-in window thread takes no work (error %lu)\n", GetLastError());
        fflush(stderr);
        CloseHandle(record.done);
        return;  // the work never reaches the thread: nothing is left to wait for
    }
    // The record and the work live in this frame until the window thread is done with them: a thread that does
    // not come to it is named and waited for still, and the test program's watchdog ends the run.
    if (WaitForSingleObject(record.done, 30000) == WAIT_TIMEOUT) {
        fprintf(stderr, "the stand-in window thread has not run its work for 30 s\n");
        fflush(stderr);
        WaitForSingleObject(record.done, INFINITE);
    }
    CloseHandle(record.done);
}

// Returns null when the window could not be made or the thread took no work. The lambda may
// capture locals by reference because Run returns only after the work is done or was refused. For
// a child, rect is relative to the parent's client area.
HWND WindowThread::Create(const char* windowClass, HWND parent, const char* title, const WindowScript& script,
                          RECT rect, bool visible)
{
    HWND made = nullptr;
    Run([&] {
        RegisterStandInClass(windowClass);
        DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
        made = CreateWindowExA(0, windowClass, title, style | (visible ? WS_VISIBLE : 0), rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        if (made) {
            // The window keeps its own copy, so the caller's script may go away after the call.
            // Each object gets a reference that WM_NCDESTROY gives back.
            WindowScript* kept = new WindowScript(script);
            for (IUnknown* object : {kept->nativeObject, kept->clientObject, kept->htmlDocument}) {
                if (object) {
                    object->AddRef();
                }
            }
            SetWindowLongPtrA(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));
        }
    });
    return made;
}

// EnumWindows visits top-level windows only, so the Static children are not looked at. The
// callback adds to count through its LPARAM.
int CountPropertiesWindows()
{
    int count = 0;
    EnumWindows(CountProperties, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace standin
