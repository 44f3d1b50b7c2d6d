/*
 * Keeps a popup window that stands in for the bare desktop on the Veve and brings it in and out of
 * view. The factory runs Create straight after construction and hands out only an object whose
 * window exists. ShowDesktop then drives the rest: it refreshes the component, lets CoveredCheck
 * retire a desktop that windows now overlap, and only then decides between showing, moving to and
 * hiding the placeholder. Show and Hide work as a pair around the remembered foreground window.
 */
#include <windows.h>

#include "veve/VeveDesktop.h"

#include "common/IWindow.h"
#include "common/IWindowEvents.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "host/IHost.h"
#include "host/WindowServices.h"
#include "managers/IHookManager.h"
#include "veve/VeveComponent.h"

#include <new>

namespace {

class VeveDesktop final : public NotCounted<DefaultWindowEvents<IWindowEvents>>, public IVeveDesktop {
public:
    explicit VeveDesktop(VeveComponent* component) : c_(component) {}
    ~VeveDesktop() override
    {
        // Null after a failed Create, which has already released the window. The flags go first,
        // while the handle still names a live window, and our reference goes last.
        if (window_) {
            if (WindowServices* services = Services()) {
                services->RemoveWindowFlags(window_->GetHwnd());
            }
            window_->Destroy();
            window_->Release();
        }
    }

    int Create()
    {
        window_ = NewObject<IWindow>(ObjectTypeWindow);
        // Either extended style alone would fail the application-window test. The flag set below
        // makes that test accept the window before it looks at styles.
        if (!window_ || window_->Create("Marrowins Desktop Window", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                        0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this) != 0) {
            if (window_) {
                window_->Release();
                window_ = nullptr;
            }
            return -1;
        }
        if (WindowServices* services = Services()) {
            services->SetWindowFlags(window_->GetHwnd(), MarrowinsFlagOnVeve);
        } else {
            // Without the services the flag is written straight into the window property that the
            // eligibility test reads.
            SetPropA(window_->GetHwnd(), "MarrowinsFlags", reinterpret_cast<HANDLE>(MarrowinsFlagOnVeve));
        }
        return 0;
    }

    // Closing it (for example when the loop is closed) does nothing.
    int OnClose() override { return 0; }

    bool IsShown() override { return window_ && IsWindowVisible(window_->GetHwnd()); }

    // Works as a toggle: a hidden placeholder is shown and moved to, a shown one that is not the
    // current window is moved to, and a shown one that is current is hidden. Returns -1 without a
    // window or a host, or outside interactive mode.
    int ShowDesktop() override
    {
        IHost* host = c_->Host();
        if (!window_ || !host || !host->IsInteractiveMode()) {
            return -1;
        }
        c_->Refresh();
        // This may hide the placeholder, so IsShown is asked only afterwards: a covered desktop
        // then takes the path below that shows it at a fresh place.
        CoveredCheck();
        HWND self = window_->GetHwnd();
        if (IsShown()) {
            IVeveWindow* entry = c_->FindOnVeve(self);
            if (!entry) {
                return -1;
            }
            if (c_->Upkeep()->FindCurrentWindow(0) == entry) {
                Hide();  // the Veve closes its gap
                return 0;
            }
            c_->OnMoveToWindow(reinterpret_cast<intptr_t>(self));
            return 0;
        }
        Show();
        // The window has only now become visible, and eligibility demands visibility, so a second
        // refresh is needed for it to get its entry before the move.
        c_->Refresh();
        c_->OnMoveToWindow(reinterpret_cast<intptr_t>(self));
        return 0;
    }

private:
    WindowServices* Services()
    {
        IHost* host = c_->Host();
        return host ? host->GetWindowServices() : nullptr;
    }

    // Above the top of the screen, inside the band of application windows, a work area wide and a quarter of the
    // screen high.
    void Show()
    {
        const int cy = GetSystemMetrics(SM_CYSCREEN);
        // The whole screen serves as the work area when there are no services.
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), cy};
        if (WindowServices* services = Services()) {
            services->GetWorkArea(&work);
        }
        // With a screen 1080 high and a work area 1920 wide this gives left 0, top -540, right
        // 1920, bottom -270: 270 pixels high and wholly above the screen.
        const RECT place = {0, -(cy / 2), work.right - work.left, -(cy / 4)};
        window_->SetRect(&place);
        // Read before the window is shown, because SW_SHOW activates it and would make the
        // placeholder itself the foreground window.
        foreground_ = GetForegroundWindow();
        window_->Show(SW_SHOW);
    }

    void Hide()
    {
        window_->Show(SW_HIDE);
        // The remembered window may have been destroyed while the desktop was shown.
        if (foreground_ && IsWindow(foreground_)) {
            IHost* host = c_->Host();
            if (IHookManager* hooks = host ? host->GetHookManager() : nullptr) {
                hooks->ActivateWindow(foreground_);
            }
        }
        foreground_ = nullptr;
    }

    // A desktop that windows have moved onto is no longer a bare desktop. Only the horizontal extents count:
    // the placeholder stands above the screen, so it never meets a window vertically.
    void CoveredCheck()
    {
        IVeveModel* model = c_->Model();
        IVeveWindow* desktop = IsShown() && model ? c_->FindOnVeve(window_->GetHwnd()) : nullptr;
        if (!desktop) {
            return;
        }
        double d[4];
        desktop->GetRect(d);
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (e == desktop || !e->IsPresentUnpinned()) {
                continue;
            }
            double r[4], overlap[4];
            e->GetRect(r);
            // Same vertical extent as the placeholder, so the test compares x alone.
            double a[4] = {d[0], 0.0, d[2], 1.0};
            double b[4] = {r[0], 0.0, r[2], 1.0};
            // Edges that merely touch do not count. A placeholder over 0 to 1 is covered by a
            // window over 0.9 to 1.5, but not by one over 1 to 1.5.
            if (model->IntersectOnVeve(overlap, a, b)) {
                Hide();
                return;
            }
        }
    }

    VeveComponent* c_;
    // Owned: made in Create, destroyed and released in the destructor.
    IWindow* window_ = nullptr;
    // The window to activate again when the desktop is hidden; set by Show and cleared by Hide.
    HWND foreground_ = nullptr;
};

}  // namespace

IVeveDesktop* NewVeveDesktop(VeveComponent* component)
{
    auto* desktop = new (std::nothrow) VeveDesktop(component);
    if (desktop && desktop->Create() != 0) {
        delete desktop;
        return nullptr;
    }
    return desktop;
}
