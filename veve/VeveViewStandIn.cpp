/*
 * Supplies a view that does no work: its calls return 0, except the rectangle query.
 */
#include <windows.h>

#include "veve/IVeveView.h"

#include <new>

namespace {

class StandInVeveView final : public IVeveView {
public:
    int CreateViewWindow() override { return 0; }
    int SetModel(IVeveModel*) override { return 0; }
    int PrepareDevice(HDC, const RECT*) override { return 0; }
    int ShowViewWindow() override { return 0; }
    int HideViewWindow() override { return 0; }
    int ComputePieces() override { return 0; }
    int DrawView(int) override { return 0; }
    // Leaves the RECT unwritten; -1 tells the caller not to read it.
    int GetViewRect(RECT*) override { return -1; }
    int RecollectDesktop() override { return 0; }
};

}  // namespace

IVeveView* MakeStandInVeveView()
{
    // Null when memory runs out.
    return new (std::nothrow) StandInVeveView;
}
