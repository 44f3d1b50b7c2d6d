// The map's hover popup: placement, content and buttons per mode, and the hover check.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/GuiManager.h"
#include "minimap/IVeveMiniMap.h"
#include "minimap/MapControl.h"
#include "minimap/MapDropTarget.h"
#include "minimap/MapPopup.h"
#include "minimap/VeveMiniMap.h"
#include "testsupport/ModuleDoubles.h"

// The popup goes below a thumbnail up to twice its own height, otherwise over the thumbnail's top.
// Its width is the largest of 100, the thumbnail's width and what the buttons need; only then is
// it shifted into the screen. For the thumbnail at 1000 to 1020 with 220 wide buttons, the right
// edge would be 1220, so the popup moves left by 196 to 804.
TEST(MapPopupPlace, OverTallThumbnailsBelowOthersAtLeast100WideAndWideEnoughForTheButtonsOnTheScreen)
{
    const RECT screen = {0, 0, 1024, 768};
    const struct {
        RECT thumbnail;
        int height;
        int buttons;
        RECT expected;
    } cases[] = {
        {{10, 20, 130, 80}, 40, 0, {10, 80, 130, 120}},      // 60 tall: below
        {{10, 20, 130, 110}, 40, 0, {10, 20, 130, 60}},      // 90 tall: over its top
        {{10, 20, 60, 110}, 40, 0, {10, 20, 110, 60}},       // 50 wide: widened to 100
        {{10, 20, 130, 100}, 40, 0, {10, 100, 130, 140}},    // exactly twice: below
        {{10, 20, 60, 110}, 40, 220, {10, 20, 230, 60}},     // buttons to x 218: as wide as they need
        {{10, 20, 300, 110}, 40, 220, {10, 20, 300, 60}},    // a wider thumbnail keeps its width
        {{1000, 20, 1020, 80}, 40, 220, {804, 80, 1024, 120}},  // at the screen's right edge: moved inside
        {{-30, 20, 10, 80}, 40, 0, {0, 80, 100, 120}},       // hanging over the left edge: moved inside
    };
    for (const auto& c : cases) {
        RECT r = MapPopup::Place(c.thumbnail, c.height, c.buttons, screen);
        EXPECT_EQ(c.expected.left, r.left);
        EXPECT_EQ(c.expected.top, r.top);
        EXPECT_EQ(c.expected.right, r.right);
        EXPECT_EQ(c.expected.bottom, r.bottom);
    }
}

namespace {

// Layout 330 for the popup: the title and its four buttons, where the program's layout puts them.
class PopupResources : public doubles::Resources {
public:
    explicit PopupResources(IGuiManager* gui) : gui_(gui) {}
    ISkinWindow* BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent) override
    {
        if (id != kPopupLayout) {
            return nullptr;
        }
        // The last button ends at x 218, so the layout's width of 220 leaves two pixels beside it.
        // Place has to receive at least that much width, or the buttons would stick out of a
        // narrow popup.
        RECT rect = {0, 0, 220, 30};
        ISkinWindow* w = gui_->CreateWindow(0, &rect, owner, listener, parent);
        const struct {
            int kind, id;
            RECT r;
        } controls[] = {{8, kPopupTitleId, {6, 6, 130, 24}},
                        {1, kPopupPinId, {134, 5, 154, 25}},
                        {1, kPopupMinimizeId, {156, 5, 176, 25}},
                        {1, kPopupMaximizeId, {178, 5, 198, 25}},
                        {1, kPopupCloseId, {200, 5, 218, 25}}};
        for (const auto& c : controls) {
            w->CreateControl(c.kind, "", 0, &c.r, c.id);
        }
        return w;
    }

private:
    // Held without a reference of its own, so the manager has to live for as long as layouts are
    // built from here.
    IGuiManager* gui_;
};

// The mini-map as the popup sees it.
class PopupMiniMap final : public IVeveMiniMap {
public:
    // Drives both queries below. MiniMapSelection still counts as Veve mode but not as current
    // mode, while MiniMapOther is neither.
    int mode = MiniMapCurrent;
    bool autoScrolling = false;
    bool dropBusy = false;
    // Popup commands in the order they arrive. The item pointers are stored without AddRef, so
    // compare them but do not look through them once the map has dropped the item.
    std::vector<std::pair<int, MapItem*>> commands;
    int ShowCurrentVeve() override { return 0; }
    int ShowVeve(IVeveModel*) override { return 0; }
    int Refresh(int) override { return 0; }
    int UpdateThumbnail(HWND) override { return 0; }
    int GetMode() override { return mode; }
    int StartSelection(int) override { return 0; }
    IVeveModel* CreateVeveFromSelection() override { return nullptr; }
    int SelectAll() override { return 0; }
    // Fails and leaves both out parameters untouched. The popup opens in these tests all the same,
    // so showing an item cannot depend on this answer.
    int GetItemWindow(MapItem*, HWND*, IVeveWindow**) override { return -1; }
    int ApplySettings() override { return 0; }
    int OnMenuCommand(int) override { return 0; }
    bool IsVeveMode() override { return mode != MiniMapOther; }
    bool IsCurrentMode() override { return mode == MiniMapCurrent; }
    bool IsDragging() override { return false; }
    bool IsAutoScrolling() override { return autoScrolling; }
    int OnPopupCommand(int id, MapItem* item) override { return commands.push_back({id, item}), 0; }
    bool IsDropBusy() override { return dropBusy; }
    int GetWindowCount() override { return 0; }
    int GetViewStamp() override { return 0; }
};

}  // namespace

// Sets up a map control with one item and a popup over them. The item's key is the handle of a
// real window, because the tests expect that window's own title and a maximize button that follows
// its style. The popup is built on the doubles above, so a test steers it by changing map_ or
// host_ between calls.
class MapPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_ = GuiManager::Create();
        skin_ = new doubles::Skin();
        manager_->SetResourceProvider(skin_);
        // Kind 224 has to be known to the manager before CreateControl asks for it below;
        // otherwise there is no map to test against.
        ASSERT_EQ(manager_->RegisterControlKind(224, CreateMapControl), 0);
        RECT frame = {100, 100, 420, 230};
        window_ = manager_->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
        window_->Show();
        RECT rect = {0, 0, 300, 110};
        control_ = window_->CreateControl(224, "", 0, &rect, 223);
        ASSERT_NE(control_, nullptr);
        resources_ = new PopupResources(manager_);
        host_.gui = manager_;
        host_.resources = resources_;
        // A real window to show: a caption and a minimize box, but no maximize box.
        app_ = CreateWindowExA(0, "STATIC", "Report - Editor", WS_OVERLAPPED | WS_CAPTION | WS_MINIMIZEBOX, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
        // The window handle serves as the item's key. The popup later uses the same key to find
        // the item again after the map was refilled.
        item_ = AddItem(reinterpret_cast<intptr_t>(app_));
        // The host needs its gui and resources by now: the popup's window is expected right after
        // construction, and it comes from layout 330.
        popup_ = new MapPopup(&host_, control_, &map_);
        ASSERT_NE(nullptr, popup_->Window());
    }
    // The popup goes first, while the control, the map and the manager it was given still exist.
    // The window goes before the manager that made it, and the fixture's own references to the
    // skin and the resources are given up after that. Pumping at the end clears messages left in
    // the queue.
    void TearDown() override
    {
        delete popup_;
        DestroyWindow(app_);
        manager_->DestroyWindow(window_);
        manager_->Release();
        skin_->Release();
        resources_->Release();
        PumpQueued();
    }
    // Adds an item and gives it a rectangle of 200 x 100 in loop pixels. The pointer comes back
    // without a reference taken here, so it is good only while the item stays on the map;
    // RemoveAll ends that.
    MapItem* AddItem(intptr_t key)
    {
        auto* item = reinterpret_cast<MapItem*>(control_->Command(MapCommand::AddItem, key, 0));
        RECT loop = {0, 0, 200, 100};
        control_->Command(MapCommand::SetRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&loop));
        return item;
    }
    // IsWindowVisible also looks at the parents, so this is false for every button of a hidden
    // popup. Ask it only while the popup is open, or a false says nothing about the button.
    bool Visible(int id) { return IsWindowVisible(popup_->Window()->FindControlById(id)->GetQvWnd()->GetHwnd()); }
    // Reads the button's own enabled state, which does not depend on whether the popup is shown.
    bool Enabled(int id) { return IsWindowEnabled(popup_->Window()->FindControlById(id)->GetQvWnd()->GetHwnd()); }

    GuiManager* manager_ = nullptr;
    doubles::Skin* skin_ = nullptr;
    PopupResources* resources_ = nullptr;
    ISkinWindow* window_ = nullptr;
    IGuiControl* control_ = nullptr;
    doubles::Host host_;
    PopupMiniMap map_;
    MapPopup* popup_ = nullptr;
    HWND app_ = nullptr;
    MapItem* item_ = nullptr;
};

TEST_F(MapPopupTest, OpensBesideTheThumbnailWithTheButtonsOfTheMode)
{
    // With an item given, the cursor position plays no part in the choice; it matters when the
    // item is null, as the refusal test shows.
    ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
    EXPECT_TRUE(popup_->IsShown());
    char title[64];
    popup_->Window()->FindControlById(kPopupTitleId)->GetText(title, sizeof title);
    EXPECT_STREQ("Report - Editor", title);
    EXPECT_TRUE(Visible(kPopupPinId));
    EXPECT_FALSE(Enabled(kPopupMaximizeId));  // the window has no maximize box
    EXPECT_TRUE(Enabled(kPopupMinimizeId));
    // Placed in screen coordinates beside the thumbnail's place on the map.
    RECT m = {};
    control_->Command(MapCommand::GetMapRect, reinterpret_cast<intptr_t>(item_), reinterpret_cast<intptr_t>(&m));
    POINT corner = {m.left, m.top};
    ClientToScreen(control_->GetQvWnd()->GetHwnd(), &corner);
    RECT placed;
    popup_->Window()->GetRect(&placed);
    // Only the left edge is compared, since the top depends on whether the popup lies below or
    // over the thumbnail. The edges agree because the window stands at x 100, far enough from the
    // screen's right side that nothing is shifted.
    EXPECT_EQ(corner.x, placed.left);

    popup_->Hide(0);
    // The mode is changed while the popup is hidden, so the next opening has to work out the
    // buttons anew. Pin and close belong to the current loop and must be gone while selecting.
    map_.mode = MiniMapSelection;
    ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
    EXPECT_FALSE(Visible(kPopupPinId));
    EXPECT_FALSE(Visible(kPopupCloseId));
}

// Layout 330 puts its four buttons right of the title up to x 218; the map's thumbnails are often narrower.
TEST_F(MapPopupTest, ItsButtonsLieInsideItForEveryThumbnailWidth)
{
    // The widths run from far under the minimum of 100 to beyond the layout's 220, with 219 just
    // past the last button's edge at 218. The popup is reopened for each one because its place is
    // worked out on opening.
    for (int width : {8, 50, 100, 150, 219, 300}) {
        SCOPED_TRACE(testing::Message() << "a thumbnail " << width << " wide");
        RECT loop = {0, 0, width, 40};
        control_->Command(MapCommand::SetRect, reinterpret_cast<intptr_t>(item_), reinterpret_cast<intptr_t>(&loop));
        ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
        RECT popup = {};
        // GetWindowRect gives screen coordinates for the popup and for its buttons alike, so the
        // edges can be compared without any conversion.
        GetWindowRect(popup_->Window()->GetQvWnd()->GetHwnd(), &popup);
        for (int id : {kPopupCloseId, kPopupMaximizeId, kPopupMinimizeId, kPopupPinId}) {
            RECT button = {};
            GetWindowRect(popup_->Window()->FindControlById(id)->GetQvWnd()->GetHwnd(), &button);
            EXPECT_GE(button.left, popup.left) << "button " << id;
            EXPECT_LE(button.right, popup.right) << "button " << id;
            EXPECT_GE(button.top, popup.top) << "button " << id;
            EXPECT_LE(button.bottom, popup.bottom) << "button " << id;
        }
        popup_->Hide(0);
    }
}

// A show fades in for 150 ms; a hide asked for meanwhile (the cursor rested only briefly) still hides it.
TEST_F(MapPopupTest, ItHidesAfterAShortHoverWhileItsShowStillFadesIn)
{
    // Effect 1 makes the show fade in, which leaves a transition running when Hide is called.
    popup_->Window()->SetShowEffect(1);
    for (int effect : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "hidden with effect " << effect);
        ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
        HWND hwnd = popup_->Window()->GetQvWnd()->GetHwnd();
        popup_->Window()->OnTimer(1);  // one step of the fade-in
        // The popup must really be on screen halfway through the fade, or the check after the hide
        // would pass for a popup that was never shown.
        ASSERT_TRUE(IsWindowVisible(hwnd));
        popup_->Hide(effect);
        // The timer handler is called directly, so the test need not wait for real time. Ten steps
        // have to be enough to finish whatever fade is still running.
        for (int tick = 0; tick < 10; ++tick) {
            popup_->Window()->OnTimer(1);  // what is left of the fade
        }
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_FALSE(popup_->IsShown());
        // Set again so that the second round also opens with a fade, whatever the hide did to the
        // effect.
        popup_->Window()->SetShowEffect(1);
    }
}

// The map reports a hover only when the hovered item changes: after an autoscroll or a drag the mini-map opens
// the popup again for the item under the cursor.
TEST_F(MapPopupTest, AfterAnAutoscrollOrADragThePopupReopensForTheItemUnderTheCursor)
{
    // OLE drag and drop needs OLE initialised on the thread before a drop target is registered.
    // The mini-map is deleted before OleUninitialize for the same reason.
    OleInitialize(nullptr);
    auto* miniMap = new VeveMiniMap(&host_);
    ASSERT_EQ(0, miniMap->Attach(control_));
    // A loop of three screens whose view is the first: the item has its place on the map.
    control_->SetProperty(MapProperty::LoopWidth, 3072);
    RECT view = {0, 0, 1024, 768};
    control_->Command(MapCommand::SetViewRect, reinterpret_cast<intptr_t>(&view), 0);
    RECT m = {};
    control_->Command(MapCommand::GetMapRect, reinterpret_cast<intptr_t>(item_), reinterpret_cast<intptr_t>(&m));
    POINT over = {(m.left + m.right) / 2, (m.top + m.bottom) / 2};
    ClientToScreen(control_->GetQvWnd()->GetHwnd(), &over);
    // The real cursor is moved because reopening looks for the item under it. The middle of the
    // thumbnail keeps rounding at the edges out of the result.
    SetCursorPos(over.x, over.y);
    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "a drag" : "an autoscroll");
        miniMap->OnHover(item_);
        ASSERT_TRUE(miniMap->Popup()->IsShown() || IsWindowVisible(miniMap->Popup()->Window()->GetQvWnd()->GetHwnd()));
        if (drag) {
            miniMap->OnDragBegin(item_);
            // OnDragBegin is not what is tested here, so the popup is hidden by hand. That way a
            // visible popup afterwards can only come from OnDragEnd. An autoscroll has to hide the
            // popup itself, which the other branch asserts.
            miniMap->Popup()->Hide(0);
            miniMap->OnDragEnd(item_);
        } else {
            miniMap->OnAutoScrollBegin();
            ASSERT_FALSE(IsWindowVisible(miniMap->Popup()->Window()->GetQvWnd()->GetHwnd()));
            miniMap->OnAutoScrollEnd();
        }
        EXPECT_TRUE(IsWindowVisible(miniMap->Popup()->Window()->GetQvWnd()->GetHwnd())) << "not reopened";
        miniMap->Popup()->Hide(0);
    }
    delete miniMap;
    OleUninitialize();
}

// Each obstacle is set alone and taken back before the next, so every -1 has a single cause. A
// refused opening must also leave the popup hidden.
TEST_F(MapPopupTest, RefusedWhileScrollingRightButtonOrAStripNotShown)
{
    EXPECT_EQ(-1, popup_->OpenWith(item_, true, POINT{0, 0}));
    map_.autoScrolling = true;
    EXPECT_EQ(-1, popup_->OpenWith(item_, false, POINT{0, 0}));
    map_.autoScrolling = false;
    host_.strip.shown = false;
    EXPECT_EQ(-1, popup_->OpenWith(item_, false, POINT{0, 0}));
    EXPECT_FALSE(popup_->IsShown());
    host_.strip.shown = true;
    // Nothing under the cursor: nothing to show.
    EXPECT_EQ(-1, popup_->OpenWith(nullptr, false, POINT{5000, 5000}));
}

TEST_F(MapPopupTest, ButtonsReachTheMiniMapWithTheItemStillOnTheMap)
{
    ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
    // The message carries the control id in wParam, as a button's click does. SendMessage returns
    // after it was handled, so the recorded command can be read at once.
    SendMessageA(popup_->Window()->GetQvWnd()->GetHwnd(), WM_COMMAND, kPopupPinId, 0);
    ASSERT_EQ(1u, map_.commands.size());
    EXPECT_EQ(kPopupPinId, map_.commands[0].first);
    EXPECT_EQ(item_, map_.commands[0].second);

    // A refresh replaced the item: the popup finds the new one by its window.
    control_->Command(MapCommand::RemoveAll, 0, 0);
    // Same key, different item. The popup is not reopened in between, so it must look the item up
    // when the button is pressed instead of handing on the one it was opened with.
    MapItem* again = AddItem(reinterpret_cast<intptr_t>(app_));
    SendMessageA(popup_->Window()->GetQvWnd()->GetHwnd(), WM_COMMAND, kPopupCloseId, 0);
    ASSERT_EQ(2u, map_.commands.size());
    EXPECT_EQ(again, map_.commands[1].second);
    // The window went away: the button hands on no item.
    control_->Command(MapCommand::RemoveAll, 0, 0);
    SendMessageA(popup_->Window()->GetQvWnd()->GetHwnd(), WM_COMMAND, kPopupCloseId, 0);
    // The command still arrives, with a null item, so whoever implements OnPopupCommand has to
    // accept null.
    EXPECT_EQ(nullptr, map_.commands[2].second);
}

// HoverCheck takes the cursor, the window under it and whether a mouse button is down. When it
// answers false it has already hidden the popup, so the caller needs no Hide of its own. The
// values are passed in, and the real cursor stays where it is.
TEST_F(MapPopupTest, HoverCheckKeepsThePopupOnlyWhileTheCursorIsNear)
{
    ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
    RECT placed;
    popup_->Window()->GetRect(&placed);
    POINT inside = {placed.left + 5, placed.top + 5};
    EXPECT_TRUE(popup_->HoverCheck({inside, nullptr, false}));
    EXPECT_TRUE(popup_->IsShown());
    HWND pin = popup_->Window()->FindControlById(kPopupPinId)->GetQvWnd()->GetHwnd();
    // Being over one of the popup's own buttons outweighs both the distant cursor and the pressed
    // mouse button; otherwise pressing a popup button would close the popup before its click
    // arrived.
    EXPECT_TRUE(popup_->HoverCheck({POINT{5000, 5000}, pin, true}));  // over a button
    map_.dropBusy = true;
    EXPECT_TRUE(popup_->HoverCheck({POINT{5000, 5000}, nullptr, false}));
    map_.dropBusy = false;
    // The cursor is near, but no popup window is reported under it, so the press counts as one
    // made elsewhere and ends the hover.
    EXPECT_FALSE(popup_->HoverCheck({inside, nullptr, true}));  // a button is down
    EXPECT_FALSE(popup_->IsShown());

    ASSERT_EQ(0, popup_->OpenWith(item_, false, POINT{0, 0}));
    host_.strip.shown = false;  // the strip began hiding
    // A strip that is going away wins over a near cursor, so the popup cannot outlive the strip it
    // belongs to.
    EXPECT_FALSE(popup_->HoverCheck({inside, nullptr, false}));
    EXPECT_FALSE(popup_->IsShown());
}

// The mini-map creates its own popup in Attach, apart from the fixture's popup_. Hover opens it,
// while a click, an autoscroll and the minimize button hide it.
TEST_F(MapPopupTest, TheMiniMapOpensAndHidesItsPopupWithTheMapsGestures)
{
    OleInitialize(nullptr);
    auto* miniMap = new VeveMiniMap(&host_);
    ASSERT_EQ(0, miniMap->Attach(control_));
    ASSERT_NE(nullptr, miniMap->Popup());
    ASSERT_NE(nullptr, miniMap->DropTarget());
    EXPECT_TRUE(miniMap->DropTarget()->IsEnabled());
    EXPECT_FALSE(miniMap->IsDropBusy());

    miniMap->OnHover(item_);
    EXPECT_TRUE(miniMap->Popup()->IsShown());
    miniMap->OnClick(item_);
    EXPECT_FALSE(miniMap->Popup()->IsShown());
    miniMap->OnHover(item_);
    miniMap->OnAutoScrollBegin();
    EXPECT_FALSE(miniMap->Popup()->IsShown());
    // The scroll has to end before the next hover, since the popup refuses to open while the map
    // is scrolling by itself.
    miniMap->OnAutoScrollEnd();
    miniMap->OnHover(item_);
    miniMap->OnPopupCommand(kPopupPinId, item_);
    EXPECT_TRUE(miniMap->Popup()->IsShown());  // pinning keeps the popup
    miniMap->OnPopupCommand(kPopupMinimizeId, item_);
    EXPECT_FALSE(miniMap->Popup()->IsShown());

    // Only the current loop takes drops.
    miniMap->StartSelection(1);
    EXPECT_FALSE(miniMap->DropTarget()->IsEnabled());
    delete miniMap;
    OleUninitialize();
}
