#include <windows.h>

#include "veve/VeveComponent.h"
#include "veve/VeveParts.h"

#include <new>

// Placeholders for the Veve engine's pieces that are not built yet. Each keeps the component's commands
// running and touches nothing outside the live loop: no window is moved, captured, shown or closed.
namespace {

class PlaceholderUpkeep final : public IVeveUpkeep {
public:
    explicit PlaceholderUpkeep(VeveComponent* component) : component_(component) {}
    int RefreshWindows() override
    {
        component_->SetLastRefreshTime(component_->Now());
        return 0;
    }
    IVeveWindow* FindCurrentWindow(int) override { return nullptr; }
    int CaptureThumbnail(IVeveWindow*, int) override { return -1; }
    bool IsThumbnailFresh(IVeveWindow*) override { return false; }
    int ApplyPositions() override { return RefreshWindows(); }
    int MoveIntoArea(IVeveWindow* entry, const RECT*) override { return entry ? 0 : -1; }
    int RestoreAllWindows() override { return RefreshWindows(); }
    int MarkMissing(IVeveWindow* entry) override
    {
        if (!entry || (entry->GetFlags() & VeveWindowMissing)) {
            return -1;
        }
        entry->SetFlags(entry->GetFlags() | VeveWindowMissing);
        entry->SetMissingSince(component_->Now());
        return 0;
    }

private:
    VeveComponent* component_;
};

class PlaceholderMovers final : public IVeveMovers {
public:
    int ArrangeVeveWindows(int) override { return 0; }
    int DragBegin(HWND) override { return 0; }
    int DragEnd(HWND) override { return 0; }
    int MakeRoom(IVeveWindow*) override { return 0; }
    int CloseGap(IVeveWindow*) override { return 0; }
};

// Never moves and never shows its view, so the thread stays in its message-driven loop.
class PlaceholderScroller final : public IVeveScroller {
public:
    int CreateView() override { return 0; }
    int SetModel(IVeveModel*) override { return 0; }
    int ScrollerTick() override { return 0; }
    int BeginUserScroll() override { return 0; }
    int EndUserScroll() override { return 0; }
    int BeginMoveToWindow(HWND, unsigned) override { return 0; }
    int EndMotion() override { return 0; }
    bool IsMoving() override { return false; }
    double GetFrameTime() override { return 20.0; }
    int RecollectDesktop() override { return 0; }
};

// Holds no window, so there is no desktop to show.
class PlaceholderDesktop final : public IVeveDesktop {
public:
    bool IsShown() override { return false; }
    int ShowDesktop() override { return -1; }
};

class PlaceholderParts final : public IVeveParts {
public:
    IVeveUpkeep* MakeUpkeep(VeveComponent* component) override
    {
        return new (std::nothrow) PlaceholderUpkeep(component);
    }
    IVeveMovers* MakeMovers(VeveComponent*) override { return new (std::nothrow) PlaceholderMovers; }
    IVeveScroller* MakeScroller(VeveComponent*) override { return new (std::nothrow) PlaceholderScroller; }
    IVeveDesktop* MakeDesktop(VeveComponent*) override { return new (std::nothrow) PlaceholderDesktop; }
    // No window joins the Veve until the eligibility test exists.
    bool IsVeveWindow(HWND) override { return false; }
};

}  // namespace

IVeveParts* PlaceholderVeveParts()
{
    static PlaceholderParts parts;
    return &parts;
}
