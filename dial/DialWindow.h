#pragma once
#include <windows.h>

#include "common/IWindow.h"
#include "common/RefCounted.h"
#include "dial/IDial.h"

struct IHost;
class DialWindow;

// What the dial takes from the system, replaceable by tests: the tick count and the window under the cursor.
struct DialSystem {
    DWORD (*tickCount)();
    HWND (*windowUnderCursor)();
};
DialSystem& DialSystemCalls();

// The hover popup: a picture over the dial that asks the Strip for its "Send to a Friend" window when clicked.
class DialPopup {
public:
    explicit DialPopup(DialWindow* dial);
    ~DialPopup();
    DialPopup(const DialPopup&) = delete;
    DialPopup& operator=(const DialPopup&) = delete;

    int Create();  // once; -1 when the window cannot be made
    bool IsCreated() const { return window_ != nullptr; }
    void Place();
    void Show();
    void Hide();
    bool IsVisible() const;
    HWND Hwnd() const { return window_ ? window_->GetHwnd() : nullptr; }

    static constexpr int kWidth = 198;
    static constexpr int kHeight = 253;

private:
    class Events : public NotCounted<DefaultWindowEvents<>> {
    public:
        explicit Events(DialPopup* popup) : popup_(popup) {}
        int OnClose() override { return 0; }
        int OnSetCursor() override;
        int OnLButtonDown(int x, int y) override;

    private:
        DialPopup* popup_;
    };

    DialWindow* dial_;
    Events events_;
    IWindow* window_ = nullptr;
    HCURSOR cursor_ = nullptr;
    HBITMAP image_ = nullptr;
};

// The dial object. IDial comes first, so the object's address is its IDial*.
class DialWindow final : public IDial {
public:
    explicit DialWindow(IHost* host);
    ~DialWindow();
    DialWindow(const DialWindow&) = delete;
    DialWindow& operator=(const DialWindow&) = delete;

    int Create();  // the hidden window; -1 when it cannot be made

    int SetType(int look) override;
    int Show() override;
    int Hide() override;
    int IsVisible() override;
    int Toggle() override;

    // The timer step (window timer 3 while shown).
    void Tick();
    HWND Hwnd() const { return window_ ? window_->GetHwnd() : nullptr; }
    IHost* Host() const { return host_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Look() const { return look_; }
    HBITMAP Image() const { return image_; }
    DialPopup* Popup() const { return popup_; }
    bool IsMoving() const { return moving_; }

    static constexpr UINT_PTR kTimer = 3;
    static constexpr UINT kTimerPeriod = 30;
    static constexpr DWORD kRestMs = 1500;

private:
    class Events : public NotCounted<DefaultWindowEvents<>> {
    public:
        explicit Events(DialWindow* dial) : dial_(dial) {}
        int OnClose() override { return 0; }
        int OnKeyDown(WPARAM key) override;
        int OnSetCursor() override;
        int OnTimer(WPARAM id) override;
        int OnLButtonDown(int x, int y) override;
        int OnEnterSizeMove() override;
        int OnExitSizeMove() override;
        int OnMove(int x, int y) override;
        int OnPrint(HDC dc) override;
        int OnCommand(int code, int id, HWND control) override;
        int OnDisplayChange(int width, int height, int bits) override;

    private:
        DialWindow* dial_;
    };

    void ComputeSize();
    void Place();
    void RebuildImage();
    void PushImage();
    void HoverCheck();
    void DestroyPopup();
    void Print(HDC dc);
    void PopupClicked();

    IHost* host_;
    Events events_;
    IWindow* window_ = nullptr;
    HBITMAP image_ = nullptr;
    HCURSOR cursor_ = nullptr;
    float opacity_ = 0.0f;
    DWORD hoverTick_ = 0;
    DWORD awayTick_ = 0;
    bool moving_ = false;
    DialPopup* popup_ = nullptr;
    int width_ = 84;
    int height_ = 701;
    int look_ = -1;
};

// The size of the dial for a work area of that height: 94% of it tall, 84 pixels wide at 700 and 12 more per 100.
SIZE DialSizeFor(int workAreaHeight);
