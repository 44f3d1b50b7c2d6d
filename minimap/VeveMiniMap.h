#pragma once
#include <windows.h>

#include "minimap/IVeveMiniMap.h"
#include "minimap/MapControl.h"

struct IHost;
struct IGuiControl;
class MapPopup;
class MapDropTarget;

// The mini-map object: fills the map control from a loop model and turns the control's gestures into commands.
class VeveMiniMap final : public IVeveMiniMap, public IMapListener {
public:
    explicit VeveMiniMap(IHost* host);
    ~VeveMiniMap();
    VeveMiniMap(const VeveMiniMap&) = delete;
    VeveMiniMap& operator=(const VeveMiniMap&) = delete;

    // Becomes the control's listener. -1 for a null control.
    int Attach(IGuiControl* control);

    int ShowCurrentVeve() override;
    int ShowVeve(IVeveModel* model) override;
    int Refresh(int flags) override;
    int UpdateThumbnail(HWND window) override;
    int GetMode() override { return mode_; }
    int StartSelection(int filter) override;
    IVeveModel* CreateVeveFromSelection() override;
    int SelectAll() override;
    int GetItemWindow(MapItem* item, HWND* outWindow, IVeveWindow** outVeveWindow) override;
    int ApplySettings() override;
    int OnMenuCommand(int id) override;
    bool IsVeveMode() override { return mode_ == MiniMapCurrent || mode_ == MiniMapSelection; }
    bool IsCurrentMode() override { return mode_ == MiniMapCurrent; }
    bool IsDragging() override { return dragging_; }
    bool IsAutoScrolling() override { return autoScrolling_; }
    int OnPopupCommand(int id, MapItem* item) override;
    bool IsDropBusy() override;
    int GetWindowCount() override;
    int GetViewStamp() override { return viewStamp_; }

    void OnClick(MapItem* item) override;
    void OnDropped(MapItem* item, const RECT* rect) override;
    void OnHover(MapItem* item) override;
    void OnAutoScrollBegin() override;
    void OnAutoScrollEnd() override;
    void OnDragBegin(MapItem* item) override;
    void OnDragEnd(MapItem* item) override;
    void OnRightClick(int x, int y) override;

    // The quality of a window's thumbnail on the map: small windows get the best.
    static float ThumbnailQuality(double width, double height);
    // The key of the item the right-click menu was opened on, 0 when none.
    intptr_t MenuKey() const { return menuKey_; }
    bool DropEnabled() const { return dropEnabled_; }
    // The hover popup and the drop target, made on attaching; null before.
    MapPopup* Popup() { return popup_; }
    MapDropTarget* DropTarget() { return drop_; }

private:
    intptr_t Cmd(int cmd, intptr_t a = 0, intptr_t b = 0);
    // An item result of a command; null without a control (whose -1 is no item).
    MapItem* Item(int cmd, intptr_t a = 0, intptr_t b = 0)
    {
        return control_ ? reinterpret_cast<MapItem*>(Cmd(cmd, a, b)) : nullptr;
    }
    void AdvanceStamp();
    void StartFadeIfWanted();
    void EnterMode(int mode);
    HWND WindowOf(MapItem* item);
    bool NeedsPicture(MapItem* item, IVeveWindow* window, const RECT& loopRect);
    void MakePicture(MapItem* item, IVeveWindow* window);
    // One window of the rebuild: its item found or added, its picture, flags and rectangle, moved to the top.
    void RebuildItem(IVeveWindow* window, int mark, int sw, int sh);

    IHost* host_;
    IGuiControl* control_ = nullptr;
    IVeveModel* shown_ = nullptr;
    int mode_ = MiniMapCurrent;
    int filter_ = 0;
    bool autoScrolling_ = false;
    bool dragging_ = false;
    bool dropEnabled_ = true;
    intptr_t menuKey_ = 0;
    int viewStamp_ = 1000;
    // Changes with every change of mode or shown loop: the wait for a copy of the loop dispatches input, which may
    // change the view (a click on a loop file shows its preview), and what was found before the wait is gone then.
    unsigned viewGeneration_ = 0;
    MapPopup* popup_ = nullptr;
    MapDropTarget* drop_ = nullptr;
};

// The process-wide mark that each rebuild toggles; items still carrying the old one are swept.
int& MiniMapMark();
