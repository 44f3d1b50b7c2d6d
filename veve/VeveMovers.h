#pragma once
#include <windows.h>

#include "common/RefCounted.h"
#include "veve/IWindowMover.h"
#include "veve/VeveParts.h"

struct IMoverSupport;
class VeveComponent;

// What the make-room step learns about the windows around one window.
struct NeighbourReport {
    IVeveWindow* left = nullptr;
    IVeveWindow* right = nullptr;
    IVeveWindow* mostOverlapping = nullptr;
    double leftOverlap = 0;
    double rightOverlap = 0;
    double largestOverlap = 0;
};

// Closes the gap of a window that vanished: its neighbours move towards each other and the Veve shrinks.
class CloseGapMover final : public RefCounted<IWindowMover> {
public:
    explicit CloseGapMover(IMoverSupport* support) : support_(support) {}
    void SetUp(IVeveWindow* entry);
    int Step(IVeveWindow* entry) override;
    double Budget() const { return budget_; }

private:
    IMoverSupport* const support_;
    double budget_ = 0;
};

// A window that appeared pushes into place: it moves away from its neighbours, or pushes both apart.
class MakeRoomMover final : public RefCounted<IWindowMover> {
public:
    explicit MakeRoomMover(IMoverSupport* support) : support_(support) {}
    // -1 when the window is too small to make room.
    int SetUp(IVeveWindow* entry);
    int Step(IVeveWindow* entry) override;
    NeighbourReport Report(IVeveWindow* entry);
    double Budget() const { return budget_; }
    bool IsForced() const { return forced_; }
    int Direction() const { return direction_; }

private:
    IMoverSupport* const support_;
    double budget_ = 0;
    bool forced_ = false;
    int direction_ = 0;
};

// Arranging, dragging, making room and closing gaps on the live loop. The shifts go through the scroller's
// motion while there is one.
class VeveMovers final : public IVeveMovers {
public:
    explicit VeveMovers(VeveComponent* component) : component_(component) {}
    VeveMovers(const VeveMovers&) = delete;
    VeveMovers& operator=(const VeveMovers&) = delete;

    int ArrangeVeveWindows(int flags) override;
    int DragBegin(HWND window) override;
    int DragEnd(HWND window) override;
    int MakeRoom(IVeveWindow* entry) override;
    int CloseGap(IVeveWindow* entry) override;

    int DropAndCloseGap(IVeveWindow* entry, IVeveWindow* placeholder);
    int MaximizeAll();
    // The scroller that the movers shift through, or null.
    void SetMotion(IMoverSupport* support) { support_ = support; }

private:
    int Refresh();

    VeveComponent* const component_;
    IMoverSupport* support_ = nullptr;
};

IVeveMovers* MakeVeveMovers(VeveComponent* component);
