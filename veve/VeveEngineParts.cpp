/*
 * Supplies the component with its default pieces through one interface, each request being
 * forwarded to a free function. The object holds no state, so a single one serves every caller.
 */
#include <windows.h>

#include "veve/VeveComponent.h"
#include "veve/VeveMovers.h"
#include "veve/VeveParts.h"
#include "veve/VeveScroller.h"
#include "veve/WindowEligibility.h"
#include "veve/WindowUpkeep.h"

// The Veve engine's pieces as the library ships them.
namespace {

class EngineParts final : public IVeveParts {
public:
    IVeveUpkeep* MakeUpkeep(VeveComponent* component) override { return NewWindowUpkeep(component); }
    IVeveMovers* MakeMovers(VeveComponent* component) override { return MakeVeveMovers(component); }
    IVeveScroller* MakeScroller(VeveComponent* component) override { return MakeVeveScroller(component); }
    IVeveDesktop* MakeDesktop(VeveComponent* component) override { return NewDesktopWindow(component); }
    // The leading :: is needed: without it the name would find this member, which would call
    // itself without end.
    bool IsVeveWindow(HWND window) override { return ::IsVeveWindow(window); }
};

}  // namespace

IVeveParts* DefaultVeveParts()
{
    // Built at the first call and kept until the library goes, so callers must not delete it.
    static EngineParts parts;
    return &parts;
}
