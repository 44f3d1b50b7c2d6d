#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "TrayIcon.h"

#include "RefCounted.h"
#include "Text.h"
#include "Window.h"

static_assert(kTrayRecordSize == NOTIFYICONDATAA_V2_SIZE, "the record ends before the SDK's guidItem");

namespace {

// The shell's notifications (lParam of the callback message) and the listener operation each reaches.
struct TrayEvent {
    LPARAM event;
    int (ITrayListener::*call)();
};

const TrayEvent kTrayEvents[] = {
    {WM_LBUTTONDOWN, &ITrayListener::OnLButtonDown},
    {WM_LBUTTONUP, &ITrayListener::OnLButtonUp},
    {WM_LBUTTONDBLCLK, &ITrayListener::OnLButtonDblClk},
    {WM_RBUTTONDOWN, &ITrayListener::OnRButtonDown},
    {WM_RBUTTONUP, &ITrayListener::OnRButtonUp},
    {WM_RBUTTONDBLCLK, &ITrayListener::OnRButtonDblClk},
    {NIN_BALLOONSHOW, &ITrayListener::OnBalloonShow},
    {NIN_BALLOONHIDE, &ITrayListener::OnBalloonHide},
    {NIN_BALLOONTIMEOUT, &ITrayListener::OnBalloonTimeout},
    {NIN_BALLOONUSERCLICK, &ITrayListener::OnBalloonClick},
};

class TrayIcon : public RefCounted<DefaultWindowEvents<ITrayIcon>> {
public:
    TrayIcon(NotifyIconFunction notify, UINT reAddPeriod) : notify_(notify), reAddPeriod_(reAddPeriod)
    {
        memset(&record_, 0, sizeof record_);
    }

    // The hidden window's messages.

    int OnTimer(WPARAM id) override
    {
        // The shell refuses the add while the icon is there, so this only brings it back after the task bar
        // was restarted (or had not started yet).
        if (id == kTrayTimerId && window_) {
            notify_(NIM_ADD, &record_);
        }
        return -1;
    }

    int OnCommand(int code, int id, HWND) override
    {
        if (listener_ && code == 0) {
            Ref<ITrayListener> listener = Ref<ITrayListener>::AddRefOf(listener_);
            listener->OnCommand(id);
        }
        return 0;
    }

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kTrayCallbackMessage) {
            return -1;
        }
        if (wParam != 0 || !listener_) {
            return 1;
        }
        // The listener may let itself go while it runs.
        Ref<ITrayListener> listener = Ref<ITrayListener>::AddRefOf(listener_);
        for (const TrayEvent& event : kTrayEvents) {
            if (event.event == lParam) {
                (listener.Get()->*event.call)();
                break;
            }
        }
        return 1;
    }

    // The tray operations.

    int Create(HINSTANCE instance, HICON icon, HMENU menu, const char* tip, ITrayListener* listener) override
    {
        if (window_) {
            return -1;
        }
        Ref<IWindow> window(NewWindow());
        if (!window || window->Create(nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, instance, this) != 0) {
            return -1;  // the failed window lets go of this object as its handler
        }
        HWND hwnd = window->GetHwnd();
        SetListener(listener);
        menu_ = menu;
        memset(&record_, 0, sizeof record_);
        record_.cbSize = kTrayRecordSize;
        record_.hWnd = hwnd;
        record_.uID = 0;
        record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        record_.uCallbackMessage = kTrayCallbackMessage;
        record_.hIcon = icon;
        CopyText(record_.szTip, sizeof record_.szTip, tip);
        window_ = window.Detach();
        notify_(NIM_ADD, &record_);
        SetTimer(hwnd, kTrayTimerId, reAddPeriod_, nullptr);
        return 0;
    }

    int Destroy() override
    {
        if (!window_) {
            return -1;
        }
        notify_(NIM_DELETE, &record_);
        // The icon handle is left alone: it is the caller's shared resource icon.
        memset(&record_, 0, sizeof record_);
        IWindow* window = window_;
        window_ = nullptr;
        // Destroys the hidden window and its timer, and drops the window's reference to this object, which may
        // be the last one: nothing of this object is touched afterwards.
        window->Release();
        return 0;
    }

    int SetListener(ITrayListener* listener) override
    {
        KeepObject(listener_, listener);
        return 0;
    }

    int SetTip(const char* tip) override
    {
        if (!window_) {
            return -1;
        }
        CopyText(record_.szTip, sizeof record_.szTip, tip);
        Modify();
        return 0;
    }

    int SetIcon(HICON icon) override
    {
        if (!window_) {
            return -1;
        }
        record_.hIcon = icon;
        Modify();
        return 0;
    }

    int SetMenuItemText(unsigned id, const char* text) override
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        item.dwTypeData = const_cast<char*>(text ? text : "");
        return menu_ && SetMenuItemInfoA(menu_, id, FALSE, &item) ? 0 : -1;
    }

    int ShowMenu() override
    {
        if (!window_) {
            return -1;
        }
        // The menu runs its own message loop, in which the owner may destroy the tray.
        Ref<ITrayIcon> self = Ref<ITrayIcon>::AddRefOf(this);
        Ref<IWindow> window = Ref<IWindow>::AddRefOf(window_);
        HWND hwnd = window->GetHwnd();
        POINT cursor = {};
        GetCursorPos(&cursor);
        // Without the foreground switch before and the message after, the menu stays open when the user
        // clicks elsewhere.
        SetForegroundWindow(hwnd);
        TrackPopupMenu(menu_, TPM_RIGHTALIGN, cursor.x, cursor.y, 0, hwnd, nullptr);
        SendMessageA(hwnd, WM_NULL, 0, 0);
        return 0;
    }

    int ShowBalloon(const char* title, const char* text, int flags) override
    {
        if (!window_) {
            return -1;
        }
        record_.dwInfoFlags = flags < 0 ? 0 : static_cast<DWORD>(flags);
        record_.uFlags |= NIF_INFO;
        CopyText(record_.szInfoTitle, sizeof record_.szInfoTitle, title);
        CopyText(record_.szInfo, sizeof record_.szInfo, text);
        Modify();
        return 0;
    }

    int HideBalloon() override
    {
        if (!window_) {
            return -1;
        }
        // Dropping the info flag alone only stops later changes from showing the balloon again; the shell takes
        // a balloon that is up down when it is told of an empty one.
        record_.dwInfoFlags = 0;
        record_.szInfo[0] = '\0';
        record_.szInfoTitle[0] = '\0';
        record_.uFlags |= NIF_INFO;
        Modify();
        record_.uFlags &= ~NIF_INFO;
        return 0;
    }

    IWindow* GetWindow() override { return window_; }

protected:
    ~TrayIcon() override
    {
        // Only reached with a window when its handler was replaced by another, so the window no longer holds
        // this object.
        if (window_) {
            notify_(NIM_DELETE, &record_);
            window_->Release();
        }
        KeepObject(listener_, static_cast<ITrayListener*>(nullptr));
    }

private:
    // Every change goes to the shell as the whole record with its current flags.
    void Modify() { notify_(NIM_MODIFY, &record_); }

    NotifyIconFunction notify_;
    UINT reAddPeriod_;
    IWindow* window_ = nullptr;
    NOTIFYICONDATAA record_;
    HMENU menu_ = nullptr;
    ITrayListener* listener_ = nullptr;
};

}  // namespace

ITrayIcon* NewTrayIcon(NotifyIconFunction notify, UINT reAddPeriod)
{
    return new TrayIcon(notify ? notify : Shell_NotifyIconA, reAddPeriod);
}
