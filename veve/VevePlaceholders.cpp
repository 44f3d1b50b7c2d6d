#include <windows.h>

#include "veve/VeveComponent.h"
#include "veve/VeveParts.h"
#include "veve/WindowEligibility.h"
#include "veve/WindowUpkeep.h"

#include <new>

// The pieces the library is made with: the window-list upkeep, the desktop window and the eligibility test, and
// placeholders for the movers and the scroller, which keep the component's commands running without animating
// or drawing anything.
namespace {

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

class PlaceholderParts final : public IVeveParts {
public:
    IVeveUpkeep* MakeUpkeep(VeveComponent* component) override { return NewWindowUpkeep(component); }
    IVeveMovers* MakeMovers(VeveComponent*) override { return new (std::nothrow) PlaceholderMovers; }
    IVeveScroller* MakeScroller(VeveComponent*) override { return new (std::nothrow) PlaceholderScroller; }
    IVeveDesktop* MakeDesktop(VeveComponent* component) override { return NewDesktopWindow(component); }
    bool IsVeveWindow(HWND window) override { return ::IsVeveWindow(window); }
};

}  // namespace

IVeveParts* PlaceholderVeveParts()
{
    static PlaceholderParts parts;
    return &parts;
}
