#include <windows.h>

#include <atomic>
#include <new>

#include "common/IWindow.h"
#include "common/IWindowEvents.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/ScreenSizeCache.h"
#include "host/IWindowServices.h"
#include "managers/IHookManager.h"
#include "veve/VeveComponent.h"
#include "veve/VeveModel.h"
#include "veve/WindowUpkeep.h"

namespace {

const char kTitle[] = "Marrowins Desktop Window";
const DWORD kStyle = WS_POPUP;
const DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;

// The invisible placeholder that holds the bare desktop's place on the Veve. Transparent, so the Veve View and
// the overview draw nothing where it stands; above the screen, so it never covers anything.
class DesktopWindow final : public IVeveDesktop, public NotCounted<DefaultWindowEvents<>> {
public:
    DesktopWindow(VeveComponent* component, const UpkeepSeams& seams)
        : c_(component), metrics_(seams.metrics ? seams.metrics : PrimaryScreenMetrics())
    {
    }
    ~DesktopWindow() override;

    int Create();
    bool IsShown() override
    {
        HWND hwnd = hwnd_;
        return hwnd && IsWindowVisible(hwnd);
    }
    int ShowDesktop() override;

    // Closing it (as the loop's close does with every window) changes nothing.
    int OnClose() override { return 0; }
    // The library's one top-level window while the Veve runs: it hears the system's broadcasts for the whole
    // library, whose conversions keep the screen's size.
    int OnDisplayChange(int, int, int) override
    {
        VeveScreenSizeCache().Renew();
        return -1;
    }
    int OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        VeveScreenSizeCache().RenewOn(message, wParam);
        return -1;
    }

private:
    void Show();
    void Hide();
    void HideWhenCovered();
    IWindowServices* Services() { return c_->Host()->GetWindowServices(); }

    VeveComponent* const c_;
    IScreenMetrics* const metrics_;
    IWindow* window_ = nullptr;
    std::atomic<HWND> hwnd_{nullptr};
    HWND foreground_ = nullptr;
};

int DesktopWindow::Create()
{
    window_ = NewObject<IWindow>(ObjectTypeWindow);
    if (!window_) {
        return -1;
    }
    if (window_->Create(kTitle, kStyle, kExStyle, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this) !=
        0) {
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
        return -1;
    }
    hwnd_ = window_->GetHwnd();
    // Nothing heard the display's changes before this window was there.
    VeveScreenSizeCache().Renew();
    if (IWindowServices* services = Services()) {
        services->SetWindowFlags(hwnd_, MarrowinsFlagOnVeve);
    }
    return 0;
}

DesktopWindow::~DesktopWindow()
{
    if (!window_) {
        return;
    }
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    if (IWindowServices* services = Services()) {
        services->RemoveWindowFlags(hwnd);
    }
    window_->Destroy();
    window_->SetHandler(nullptr);
    window_->Release();
}

void DesktopWindow::Show()
{
    const LONG cy = metrics_->GetScreenSize().cy;
    RECT work = {0, 0, metrics_->GetScreenSize().cx, cy};
    if (IWindowServices* services = Services()) {
        services->GetWorkArea(&work);
    }
    const RECT place = {0, -(cy / 2), work.right - work.left, -(cy / 4)};
    window_->SetRect(&place);
    foreground_ = GetForegroundWindow();
    window_->Show(SW_SHOW);
}

void DesktopWindow::Hide()
{
    window_->Show(SW_HIDE);
    HWND previous = foreground_;
    foreground_ = nullptr;
    IHookManager* hooks = c_->Host()->GetHookManager();
    if (previous && IsWindow(previous) && hooks) {
        hooks->ActivateWindow(previous);
    }
}

// Once windows have moved onto its place the desktop is no longer bare. Only the horizontal extents count: the
// placeholder stands above the screen, so no window on the screen ever meets it vertically.
void DesktopWindow::HideWhenCovered()
{
    IVeveModel* model = c_->Model();
    IVeveWindow* own = c_->FindOnVeve(hwnd_);
    if (!IsShown() || !own || !model) {
        return;
    }
    double desk[4];
    own->GetRect(desk);
    desk[1] = 0;
    desk[3] = 1;
    VeveCursor cursor;
    for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
        if (e == own || !e->IsPresentUnpinned()) {
            continue;
        }
        double other[4];
        e->GetRect(other);
        other[1] = 0;
        other[3] = 1;
        if (model->IntersectOnVeve(nullptr, desk, other)) {
            Hide();
            return;
        }
    }
}

int DesktopWindow::ShowDesktop()
{
    if (!c_->Host()->IsInteractiveMode()) {
        return -1;
    }
    c_->Refresh();
    HideWhenCovered();
    const intptr_t self = reinterpret_cast<intptr_t>(static_cast<HWND>(hwnd_));
    if (IsShown()) {
        IVeveWindow* own = c_->FindOnVeve(hwnd_);
        if (!own) {
            return -1;
        }
        if (c_->Upkeep()->FindCurrentWindow(0) == own) {
            Hide();  // the next refresh finds it gone, and the Veve closes its gap
            return 0;
        }
        c_->OnMoveToWindow(self);
        return 0;
    }
    Show();
    c_->Refresh();
    c_->OnMoveToWindow(self);
    return 0;
}

}  // namespace

IVeveDesktop* NewDesktopWindow(VeveComponent* component, const UpkeepSeams& seams)
{
    DesktopWindow* desktop = new (std::nothrow) DesktopWindow(component, seams);
    if (desktop && desktop->Create() != 0) {
        delete desktop;
        return nullptr;
    }
    return desktop;
}
