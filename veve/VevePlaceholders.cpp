#include <windows.h>

#include "veve/VeveComponent.h"
#include "veve/VeveMovers.h"
#include "veve/VeveParts.h"
#include "veve/VeveScroller.h"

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
    IVeveMovers* MakeMovers(VeveComponent* component) override { return MakeVeveMovers(component); }
    IVeveScroller* MakeScroller(VeveComponent* component) override { return MakeVeveScroller(component); }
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
