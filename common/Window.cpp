#include <windows.h>

#include "Window.h"

#include "RefCounted.h"

namespace {

int SignedLow(LPARAM v) { return static_cast<short>(LOWORD(v)); }
int SignedHigh(LPARAM v) { return static_cast<short>(HIWORD(v)); }
int UnsignedLow(LPARAM v) { return LOWORD(v); }
int UnsignedHigh(LPARAM v) { return HIWORD(v); }

// What becomes of a handler's answer.
enum class Answer {
    MinusOneForDefault,  // -1 sends the message on to the default processing
    AsItStands,          // returned unchanged, -1 included
    Ignored,             // WM_DESTROY: the default processing always follows, see Destroyed
};

struct MessageRoute {
    UINT message;
    Answer answer;
    int (*call)(IWindowEvents& h, WPARAM w, LPARAM l);
};

#define MW_ROUTE(message, answer, call) \
    { message, Answer::answer, [](IWindowEvents& h, WPARAM w, LPARAM l) -> int { return h.call; } }

// The whole dispatch: the operation each message reaches and how its parameters are unpacked. A new message is
// one line here and one operation at the end of IWindowEvents. Messages that are not here go to OnMessage.
const MessageRoute kRoutes[] = {
    MW_ROUTE(WM_CREATE, MinusOneForDefault, OnCreate(reinterpret_cast<CREATESTRUCTA*>(l))),
    MW_ROUTE(WM_DESTROY, Ignored, OnDestroy()),
    MW_ROUTE(WM_CLOSE, MinusOneForDefault, OnClose()),
    MW_ROUTE(WM_KEYDOWN, MinusOneForDefault, OnKeyDown(w)),
    MW_ROUTE(WM_KEYUP, MinusOneForDefault, OnKeyUp(w)),
    MW_ROUTE(WM_PAINT, MinusOneForDefault, OnPaint()),
    MW_ROUTE(WM_SETCURSOR, MinusOneForDefault, OnSetCursor()),
    MW_ROUTE(WM_TIMER, MinusOneForDefault, OnTimer(w)),
    MW_ROUTE(WM_LBUTTONDOWN, MinusOneForDefault, OnLButtonDown(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_LBUTTONUP, MinusOneForDefault, OnLButtonUp(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_LBUTTONDBLCLK, MinusOneForDefault, OnLButtonDblClk(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_RBUTTONDOWN, MinusOneForDefault, OnRButtonDown(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_RBUTTONUP, MinusOneForDefault, OnRButtonUp(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_RBUTTONDBLCLK, MinusOneForDefault, OnRButtonDblClk(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_MOUSEMOVE, MinusOneForDefault, OnMouseMove(SignedLow(l), SignedHigh(l))),
    MW_ROUTE(WM_MOUSEWHEEL, MinusOneForDefault, OnMouseWheel(static_cast<short>(HIWORD(w)) / WHEEL_DELTA)),
    MW_ROUTE(WM_MOVE, MinusOneForDefault, OnMove(UnsignedLow(l), UnsignedHigh(l))),
    MW_ROUTE(WM_SIZE, MinusOneForDefault, OnSize(w, UnsignedLow(l), UnsignedHigh(l))),
    MW_ROUTE(WM_SIZING, MinusOneForDefault, OnSizing(w, reinterpret_cast<RECT*>(l))),
    MW_ROUTE(WM_MOVING, MinusOneForDefault, OnMoving(reinterpret_cast<RECT*>(l))),
    MW_ROUTE(WM_SHOWWINDOW, MinusOneForDefault, OnShowWindow(w != 0)),
    MW_ROUTE(WM_PRINT, MinusOneForDefault, OnPrint(reinterpret_cast<HDC>(w))),
    MW_ROUTE(WM_COMMAND, MinusOneForDefault,
             OnCommand(static_cast<short>(HIWORD(w)), LOWORD(w), reinterpret_cast<HWND>(l))),
    MW_ROUTE(WM_SETFOCUS, MinusOneForDefault, OnSetFocus(reinterpret_cast<HWND>(w))),
    MW_ROUTE(WM_KILLFOCUS, MinusOneForDefault, OnKillFocus(reinterpret_cast<HWND>(w))),
    MW_ROUTE(WM_ERASEBKGND, MinusOneForDefault, OnEraseBkgnd(reinterpret_cast<HDC>(w))),
    MW_ROUTE(WM_NCHITTEST, MinusOneForDefault, OnNcHitTest(UnsignedLow(l), UnsignedHigh(l))),
    MW_ROUTE(WM_DISPLAYCHANGE, MinusOneForDefault,
             OnDisplayChange(UnsignedLow(l), UnsignedHigh(l), static_cast<int>(w))),
    MW_ROUTE(WM_COPYDATA, MinusOneForDefault, OnCopyData(reinterpret_cast<COPYDATASTRUCT*>(l))),
    MW_ROUTE(WM_USER, AsItStands, OnUserMessage(w, l)),
    MW_ROUTE(WM_ENTERSIZEMOVE, MinusOneForDefault, OnEnterSizeMove()),
    MW_ROUTE(WM_EXITSIZEMOVE, MinusOneForDefault, OnExitSizeMove()),
    MW_ROUTE(WM_SYSKEYDOWN, MinusOneForDefault, OnSysKeyDown(w, l)),
    MW_ROUTE(WM_CHAR, MinusOneForDefault, OnChar(w)),
    MW_ROUTE(WM_WINDOWPOSCHANGED, MinusOneForDefault, OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(l))),
};

#undef MW_ROUTE

const MessageRoute* FindRoute(UINT message)
{
    for (const MessageRoute& route : kRoutes) {
        if (route.message == message) {
            return &route;
        }
    }
    return nullptr;
}

class Window : public RefCounted<IWindow> {
public:
    // While the destructor runs (and destroys the window, whose handler may still touch this object) the count
    // is already 0 and must stay there.
    int AddRef() override { return dying_ ? 0 : RefCounted::AddRef(); }
    int Release() override { return dying_ ? 0 : RefCounted::Release(); }

    int SetHandler(IWindowEvents* handler) override
    {
        KeepObject(handler_, handler);
        return 0;
    }
    IWindowEvents* GetHandler() override { return handler_; }

    int Subclass(HWND hwnd) override
    {
        if (hwnd_ || previous_) {
            return -1;
        }
        auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
        if (!current) {
            return -1;
        }
        LONG_PTR userData = SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetLastError(0);
        if (!SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)) && GetLastError()) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, userData);
            return -1;
        }
        previous_ = current;
        hwnd_ = hwnd;
        return 0;
    }

    int Unsubclass() override
    {
        if (!previous_) {
            return -1;
        }
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        previous_ = nullptr;
        hwnd_ = nullptr;
        return 0;
    }

    bool IsSubclassed() override { return previous_ != nullptr; }

    int Create(const char* title, DWORD style, DWORD exStyle, int x, int y, int width, int height, HWND parent,
               HMENU menu, HINSTANCE instance, IWindowEvents* handler) override
    {
        if (hwnd_) {
            return -1;
        }
        if (handler) {
            SetHandler(handler);
        }
        RegisterWindowClass();
        // A handler may drop the last reference while the window is made (and dies again): the object must
        // outlive this frame, which writes to it afterwards.
        Ref<IWindow> keep = Ref<IWindow>::AddRefOf(this);
        HWND made = CreateWindowExA(exStyle, kWindowClassName, title, style, x, y, width, height, parent, menu,
                                    instance, this);
        // A window that died during creation has been through WM_DESTROY already: nothing of it is kept.
        hwnd_ = made;
        gone_ = false;
        return made ? 0 : -1;
    }

    int Destroy() override
    {
        if (!hwnd_ || gone_) {
            return -1;
        }
        // The handler may release the last reference in OnDestroy; this frame still writes to the object.
        Ref<IWindow> keep = Ref<IWindow>::AddRefOf(this);
        if (!DestroyWindow(hwnd_)) {
            return -1;
        }
        hwnd_ = nullptr;
        previous_ = nullptr;
        gone_ = false;
        return 0;
    }

    int Show(int showCommand) override
    {
        ShowWindow(hwnd_, showCommand);
        return 0;
    }

    HWND GetHwnd() override { return hwnd_; }

    int SetRect(const RECT* rect) override
    {
        if (!rect) {
            return -1;
        }
        SetWindowPos(hwnd_, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOACTIVATE | SWP_NOZORDER);
        return 0;
    }

    int GetRect(RECT* out) override
    {
        if (!out || !GetWindowRect(hwnd_, out)) {
            return -1;
        }
        if (GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD) {
            HWND root = GetAncestor(hwnd_, GA_ROOT);
            if (root && root != hwnd_) {
                MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(out), 2);
            }
        }
        return 0;
    }

    int SetAlpha(float alpha, COLORREF key, int flags) override
    {
        // Written so that NaN is refused too.
        if (!(alpha >= 0.0f && alpha <= 1.0f)) {
            return -1;
        }
        auto byte = static_cast<BYTE>(alpha * 255.0f);
        return SetLayeredWindowAttributes(hwnd_, key, byte, static_cast<DWORD>(flags)) ? 0 : -1;
    }

    bool IsTopAtScreen(int x, int y) override
    {
        POINT point = {x, y};
        return hwnd_ && WindowFromPoint(point) == hwnd_;
    }

    bool IsTopAtClient(int x, int y) override
    {
        POINT point = {x, y};
        return hwnd_ && ClientToScreen(hwnd_, &point) && IsTopAtScreen(point.x, point.y);
    }

    int CallOldProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (!previous_) {
            return -1;
        }
        return static_cast<int>(CallWindowProcA(previous_, hwnd_, message, wParam, lParam));
    }

    int SetText(const char* text) override
    {
        SetWindowTextA(hwnd_, text);
        return 0;
    }

    int GetText(char* buffer, int size) override
    {
        if (!buffer || size < 1) {
            return -1;
        }
        buffer[0] = '\0';
        GetWindowTextA(hwnd_, buffer, size);
        buffer[size - 1] = '\0';
        return 0;
    }

    int SetIcon(int which, HICON icon) override
    {
        SendMessageA(hwnd_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon));
        return 0;
    }

    HICON GetIcon(int which) override
    {
        return reinterpret_cast<HICON>(SendMessageA(hwnd_, WM_GETICON, static_cast<WPARAM>(which), 0));
    }

    int MessageBox(const char* text, const char* caption, unsigned type) override
    {
        return ::MessageBoxA(hwnd_, text, caption, type);
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_CREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* window = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!window) {
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        return window->Dispatch(hwnd, message, wParam, lParam);
    }

protected:
    ~Window() override
    {
        dying_ = true;
        if (hwnd_ && !gone_) {
            if (DestroyWindow(hwnd_)) {
                hwnd_ = nullptr;
                previous_ = nullptr;
            } else {
                LetGo();
            }
        }
        KeepObject(handler_, static_cast<IWindowEvents*>(nullptr));
    }

private:
    static void RegisterWindowClass()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClassName;
        // Refused when the class exists already, which leaves it as it was.
        RegisterClassA(&windowClass);
    }

    // The system refused to destroy the window (it belongs to another thread): it outlives this object, so it
    // must no longer lead here. A control gets its own procedure back; a "QVWnd" window falls to DefWindowProc.
    void LetGo()
    {
        if (previous_) {
            SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        }
        if (GetWindowLongPtrA(hwnd_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
            SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        }
        hwnd_ = nullptr;
        previous_ = nullptr;
    }

    LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The one deferred destroy of the library: a handler that releases the last reference to its window inside
        // a message (a window closing itself) does not delete the object under this stack frame; the reference
        // held here is the last one then, and the object and its window go when the message is done.
        AddRef();
        LRESULT result = Route(hwnd, message, wParam, lParam);
        Release();
        return result;
    }

    LRESULT Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_CREATE) {
            hwnd_ = hwnd;
        }
        // Read before the handler runs: it may unsubclass the control meanwhile.
        WNDPROC next = previous_;
        const MessageRoute* route = FindRoute(message);
        int answer = -1;
        // A notification's header lives in the sender's memory, and our windows' child controls live on their
        // parent's thread: one sent from another thread or process is not ours, and never reaches the handler.
        if (handler_ && !(message == WM_NOTIFY && InSendMessage())) {
            // The handler may replace itself (and so drop its last reference) while it runs.
            Ref<IWindowEvents> handler = Ref<IWindowEvents>::AddRefOf(handler_);
            try {
                answer = route ? route->call(*handler.Get(), wParam, lParam)
                               : handler->OnMessage(message, wParam, lParam);
            } catch (...) {
                // No exception may unwind through the system's frames; the message gets its default processing.
                answer = -1;
            }
            if (route && route->answer == Answer::AsItStands) {
                return answer;
            }
        }
        if (route && route->answer == Answer::Ignored) {
            return Destroyed(hwnd, next, wParam, lParam);
        }
        if (answer != -1) {
            return answer;
        }
        if (!IsWindow(hwnd)) {
            return 0;  // the handler destroyed the window: there is nothing left to process
        }
        return next ? CallWindowProcA(next, hwnd, message, wParam, lParam)
                    : DefWindowProcA(hwnd, message, wParam, lParam);
    }

    LRESULT Destroyed(HWND hwnd, WNDPROC next, WPARAM wParam, LPARAM lParam)
    {
        // The handler may have released the last reference in OnDestroy, and the object goes as soon as this
        // message is done: WM_NCDESTROY and whatever else the dying window still gets must not lead here.
        if (GetWindowLongPtrA(hwnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        }
        if (!next) {
            // A created window keeps its handle recorded, but it is never destroyed a second time: the value may
            // belong to another window by then.
            gone_ = true;
            return DefWindowProcA(hwnd, WM_DESTROY, wParam, lParam);
        }
        // A control's own procedure sees its WM_DESTROY (it frees what it holds there) and is back in place for
        // the messages that follow.
        Unsubclass();
        return CallWindowProcA(next, hwnd, WM_DESTROY, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
    IWindowEvents* handler_ = nullptr;
    bool gone_ = false;   // the created window has had its WM_DESTROY
    bool dying_ = false;  // the last reference has gone; the destructor runs
};

}  // namespace

IWindow* NewWindow()
{
    return new Window();
}
