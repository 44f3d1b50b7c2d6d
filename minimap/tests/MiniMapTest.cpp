// Mini-map tests: modes and the view stamp, the rebuild, thumbnail rules, selection, gestures, menu, settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/GuiManager.h"
#include "host/Commands.h"
#include "minimap/MapControl.h"
#include "minimap/VeveMiniMap.h"
#include "testsupport/ModuleDoubles.h"
#include "veve/VeveModel.h"

namespace {

// Gives a distinct handle value per number without creating a window, for example 0x10004 for 1
// and 0x10024 for 9. Such handles serve as keys and as arguments for the doubles; anything that
// needs a real window cannot use them.
HWND FakeWindow(int n) { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x10000 + 4 * n)); }

// A mini-map attached to a map control (300 x 110) in a shown skinned window, over a live loop of its own;
// the window services hand out copies of that loop, as the Veve's copy command does.
class MiniMapTest : public ::testing::Test {
protected:
    // The host is filled completely before the mini-map is built and attached. The work area is
    // the whole screen, so that the tests can work out expected pixels from sw_ and sh_ alone.
    void SetUp() override
    {
        sw_ = GetSystemMetrics(SM_CXSCREEN);
        sh_ = GetSystemMetrics(SM_CYSCREEN);
        manager_ = GuiManager::Create();
        ASSERT_NE(manager_, nullptr);
        skin_ = new doubles::Skin();
        manager_->SetResourceProvider(skin_);
        ASSERT_EQ(manager_->RegisterControlKind(224, CreateMapControl), 0);
        RECT frame = {100, 100, 420, 230};
        window_ = manager_->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        window_->Show();
        RECT rect = {0, 0, 300, 110};
        control_ = window_->CreateControl(224, "", 0, &rect, 223);
        ASSERT_NE(control_, nullptr);
        ShowWindow(control_->GetQvWnd()->GetHwnd(), SW_SHOWNA);

        resources_ = new doubles::Resources();
        host_.gui = manager_;
        host_.resources = resources_;
        // Effects start switched off, so a view change does not begin a fade; the last test turns
        // them on.
        host_.settings.FX = 0;
        live_ = VeveModel::Make();
        // The length counts in screen widths: 4.0 on a screen 1920 wide makes a loop of 7680
        // pixels.
        live_->SetLength(4.0);
        host_.veveInfo.live = live_;
        // The lambda reads live_ and available_ at each call. A change to the live loop therefore
        // reaches the map with the next refresh and not before, and setting available_ to false
        // makes the next request fail.
        host_.services.copier = [this]() -> IVeveModel* {
            IVeveModel* copy = nullptr;
            return available_ && CloneVeve(live_, 0, &copy) == 0 ? copy : nullptr;
        };
        host_.newModel = []() -> IVeveModel* { return VeveModel::Make(); };
        host_.services.workArea = RECT{0, 0, sw_, sh_};
        miniMap_ = new VeveMiniMap(&host_);
        ASSERT_EQ(miniMap_->Attach(control_), 0);
    }
    void TearDown() override
    {
        // Deleted while the control and the host it was attached to still exist. The live loop is
        // released later, as the copier reads it.
        delete miniMap_;
        manager_->DestroyWindow(window_);
        manager_->Release();
        skin_->Release();
        live_->Release();
        resources_->Release();
        PumpQueued();
    }
    // A present window of the live loop at the loop rectangle; with a thumbnail taken at `thumbTime` when given.
    IVeveWindow* AddWindow(int n, double x1, double y1, double x2, double y2, unsigned thumbTime = 0)
    {
        IVeveWindow* w = live_->AddWindow(FakeWindow(n));
        // Coordinates are in screens, so x 1.0 is the start of the second screen and y 1.0 the
        // screen's bottom edge.
        double r[4] = {x1, y1, x2, y2};
        w->SetRect(r);
        // A time of 0 means no thumbnail at all, not an old one. Windows that get one share the
        // same surface.
        if (thumbTime) {
            w->SetThumbnail(surface_.AsSurface());
            w->SetThumbnailTime(thumbTime);
        }
        // This is the loop's own window, without an extra reference. Setting flags or a rectangle
        // through it changes live_ directly, and removing the window from the loop ends its use.
        return w;
    }
    MapItem* ItemByKey(intptr_t key)
    {
        return reinterpret_cast<MapItem*>(control_->Command(MapCommand::FindItem, key, 0));
    }
    // Works in the modes where a window handle is the key. After ShowVeve the keys are loop
    // windows, so use ItemByKey there.
    MapItem* ItemOf(int n) { return ItemByKey(reinterpret_cast<intptr_t>(FakeWindow(n))); }
    int Flags(MapItem* item) { return control_->Command(MapCommand::GetFlags, reinterpret_cast<intptr_t>(item), 0); }
    int Property(int id)
    {
        // Starts at 0, so a property the control does not fill in reads as 0.
        int value = 0;
        control_->GetProperty(id, &value);
        return value;
    }
    std::vector<intptr_t> Keys()
    {
        std::vector<intptr_t> keys;
        // Passing 0 asks for the first item and passing an item asks for the one after it; null
        // ends the walk. The keys come out in the map's own order, which the refresh test relies
        // on.
        for (auto* item = reinterpret_cast<MapItem*>(control_->Command(MapCommand::NextItem, 0, 0)); item;
             item = reinterpret_cast<MapItem*>(control_->Command(MapCommand::NextItem, (intptr_t)item, 0))) {
            keys.push_back(item->key);
        }
        return keys;
    }

    int sw_ = 0, sh_ = 0;
    GuiManager* manager_ = nullptr;
    doubles::Skin* skin_ = nullptr;
    doubles::Resources* resources_ = nullptr;
    doubles::Surface surface_;
    ISkinWindow* window_ = nullptr;
    IGuiControl* control_ = nullptr;
    doubles::Host host_;
    VeveModel* live_ = nullptr;
    bool available_ = true;
    VeveMiniMap* miniMap_ = nullptr;
};

// The stamp starts at 1000 and moves by one with each view change: 1001 and 1002 for the two calls
// of ShowVeve, 1003 for the selection and 1004 for the return to the current loop. A refused call
// or one that changes nothing leaves it alone.
TEST_F(MiniMapTest, ModesAdvanceTheViewStamp)
{
    EXPECT_EQ(miniMap_->GetMode(), 1);
    EXPECT_EQ(miniMap_->GetViewStamp(), 1000);
    EXPECT_EQ(miniMap_->ShowCurrentVeve(), 0);
    EXPECT_EQ(miniMap_->GetViewStamp(), 1000) << "already showing the current loop";

    VeveModel* other = VeveModel::Make();
    IVeveWindow* entry = other->AddWindow(FakeWindow(9));
    double r[4] = {0.1, 0.1, 0.4, 0.5};
    entry->SetRect(r);
    EXPECT_EQ(miniMap_->ShowVeve(nullptr), -1);
    EXPECT_EQ(miniMap_->ShowVeve(other), 0);
    // One reference is the test's and one the mini-map's, so the test may release its own without
    // taking the shown loop away.
    EXPECT_EQ(other->GetRefCount(), 2) << "the mini-map keeps a reference";
    EXPECT_EQ(miniMap_->GetViewStamp(), 1001);
    EXPECT_EQ(miniMap_->GetMode(), 3);
    EXPECT_FALSE(miniMap_->IsVeveMode());
    EXPECT_FALSE(miniMap_->DropEnabled());
    MapItem* shown = ItemByKey(reinterpret_cast<intptr_t>(entry));
    ASSERT_NE(shown, nullptr) << "in mode 3 the key is the loop window";
    // Starts as a real value on purpose, so that the null found below proves GetItemWindow wrote
    // it.
    HWND window = FakeWindow(1);
    IVeveWindow* veveWindow = nullptr;
    EXPECT_EQ(miniMap_->GetItemWindow(shown, &window, &veveWindow), 0);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(veveWindow, entry);

    EXPECT_EQ(miniMap_->ShowVeve(other), 0);
    EXPECT_EQ(miniMap_->GetViewStamp(), 1002) << "showing the same loop again still counts";
    EXPECT_EQ(ItemByKey(reinterpret_cast<intptr_t>(entry)), shown) << "and keeps the items";

    EXPECT_EQ(miniMap_->StartSelection(0), 0);
    EXPECT_EQ(miniMap_->GetMode(), 2);
    EXPECT_EQ(other->GetRefCount(), 1) << "the shown loop is given back";
    EXPECT_EQ(miniMap_->ShowCurrentVeve(), 0);
    EXPECT_EQ(miniMap_->GetViewStamp(), 1004);
    EXPECT_TRUE(miniMap_->IsCurrentMode());
    EXPECT_TRUE(miniMap_->DropEnabled());
    other->Release();

    // The stamp runs up to 10000 and starts again at 1000 (a mini-map without a control, which counts alike).
    VeveMiniMap bare(&host_);
    // Each round adds two, so from 1000 the stamp meets 10000 exactly after 4500 rounds. A change
    // to the start value or the step that makes it miss 10000 would keep this loop running.
    while (bare.GetViewStamp() != 10000) {
        bare.StartSelection(0);
        bare.ShowCurrentVeve();
    }
    bare.StartSelection(0);
    EXPECT_EQ(bare.GetViewStamp(), 1000);
}

// Seven windows go in and four items come out. Windows 4 and 6 lie outside the screen's height and
// 7 is flagged missing, while 5 stays because a top of exactly 1.0 still counts as touching.
TEST_F(MiniMapTest, RefreshBuildsItemsFromTheLoopAndSweepsTheGone)
{
    live_->SetPosition(0.5);
    AddWindow(1, 0.1, 0.1, 0.4, 0.5);
    IVeveWindow* pinned = AddWindow(2, 1.0, 0.0, 1.5, 0.5);
    pinned->SetFlags(VeveWindowPinned);
    IVeveWindow* roomy = AddWindow(3, 2.0, 0.2, 2.2, 0.4);
    roomy->SetFlags(VeveWindowMakeRoomWhenSmall);
    AddWindow(4, 3.0, 1.1, 3.2, 1.5);   // wholly below the screen
    AddWindow(5, 3.0, 1.0, 3.2, 1.5);   // touches the screen's bottom
    AddWindow(6, 3.0, -0.5, 3.2, -0.1); // wholly above it
    IVeveWindow* missing = AddWindow(7, 0.5, 0.1, 0.6, 0.2);
    missing->SetFlags(VeveWindowMissing);

    // Bit 0 asks for the loop's position to be taken over, here 0.5 of a screen width.
    ASSERT_EQ(miniMap_->Refresh(1), 0);
    std::vector<intptr_t> expected = {(intptr_t)FakeWindow(5), (intptr_t)FakeWindow(3), (intptr_t)FakeWindow(2),
                                      (intptr_t)FakeWindow(1)};
    EXPECT_EQ(Keys(), expected) << "visited from the last window; the first ends on top";
    EXPECT_EQ(Property(MapProperty::LoopWidth), static_cast<int>(sw_ * 4.0));
    EXPECT_EQ(Property(MapProperty::Position), static_cast<int>(sw_ * 0.5));
    EXPECT_EQ(Property(MapProperty::Background), static_cast<int>(doubles::Skin::Default(138)));
    EXPECT_EQ(Property(MapProperty::Flags) & (MapFlag::ItemDrag | MapFlag::ViewFrame),
              MapFlag::ItemDrag | MapFlag::ViewFrame);
    EXPECT_EQ(control_->GetStyle() & ControlStyle::NoPaint, 0) << "painting is let through again";
    EXPECT_EQ(Flags(ItemOf(2)), MapItemFlag::Pinned);
    EXPECT_EQ(Flags(ItemOf(3)), MapItemFlag::NotCounted);
    // Four items are on the map, but the one flagged NotCounted is left out of the number.
    EXPECT_EQ(miniMap_->GetWindowCount(), 3);
    RECT r = {};
    control_->Command(MapCommand::GetRect, (intptr_t)ItemOf(1), (intptr_t)&r);
    // Loop coordinates are multiplied by the screen's size and cut to whole pixels: on a screen
    // 1080 high, 0.5 becomes 540.
    EXPECT_EQ(r.left, static_cast<int>(0.1 * sw_));
    EXPECT_EQ(r.bottom, static_cast<int>(0.5 * sh_));

    // Without bit 0 the map keeps its own position; a window that left the loop leaves the map.
    control_->SetProperty(MapProperty::Position, 7);
    // Only the live loop changes here. The map still has the item until the refresh below compares
    // its items with a new copy and removes those no longer found.
    live_->RemoveWindow(live_->FindByHwnd(FakeWindow(3), nullptr));
    pinned->SetFlags(0);
    ASSERT_EQ(miniMap_->Refresh(0), 0);
    EXPECT_EQ(Property(MapProperty::Position), 7);
    EXPECT_EQ(ItemOf(3), nullptr);
    EXPECT_EQ(Flags(ItemOf(2)), 0) << "unpinned";
    EXPECT_EQ(Keys().size(), 3u);

    available_ = false;
    EXPECT_EQ(miniMap_->Refresh(0), -1) << "no copy of the loop";
    // Painting is held back during a rebuild, so the early way out has to let it through again as
    // well, or the map would stop drawing.
    EXPECT_EQ(control_->GetStyle() & ControlStyle::NoPaint, 0);
}

// The wait for a copy of the loop dispatches input: a click on a loop file in the Open panel shows its preview
// in the middle of a refresh (or of a thumbnail update). What the map then holds is the preview, keyed by the
// preview's own windows, never by windows of the released copy.
TEST_F(MiniMapTest, AViewChangedDuringTheWaitForTheLoopIsKept)
{
    AddWindow(1, 0.1, 0.1, 0.4, 0.5, 100);
    AddWindow(2, 1.0, 0.0, 1.5, 0.5);
    ASSERT_EQ(miniMap_->Refresh(1), 0);
    const struct Case {
        const char* name;
        bool thumbnailUpdate;  // the wait is that of UpdateThumbnail rather than of Refresh
    } cases[] = {{"refresh", false}, {"thumbnail update", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(miniMap_->ShowCurrentVeve(), 0);
        VeveModel* preview = VeveModel::Make();
        // A window without a handle, as a loop that is only previewed may hold. Its item must be
        // keyed by the loop window, since there is no handle to use.
        IVeveWindow* entry = preview->AddWindow(nullptr);
        double r[4] = {0.2, 0.2, 0.6, 0.6};
        entry->SetRect(r);
        bool clicked = false;
        // This copier captures locals of the round by reference, so it has to be replaced before
        // the round ends.
        host_.services.copier = [&]() -> IVeveModel* {
            IVeveModel* copy = nullptr;
            CloneVeve(live_, 0, &copy);
            // The flag lets the simulated click happen once, even if the copier is asked again
            // while the preview is being shown.
            if (!clicked) {
                clicked = true;
                EXPECT_EQ(miniMap_->ShowVeve(preview), 0);
            }
            return copy;
        };
        if (c.thumbnailUpdate) {
            // The two calls answer differently once the view has changed: the thumbnail update
            // fails, as the window it was asked about is no longer on the map, while the refresh
            // reports success and leaves the preview standing.
            EXPECT_EQ(miniMap_->UpdateThumbnail(FakeWindow(1)), -1);
        } else {
            EXPECT_EQ(miniMap_->Refresh(0), 0);
        }
        EXPECT_TRUE(clicked);
        EXPECT_EQ(miniMap_->GetMode(), 3);
        EXPECT_EQ(Keys(), std::vector<intptr_t>{reinterpret_cast<intptr_t>(entry)});
        EXPECT_EQ(control_->GetStyle() & ControlStyle::NoPaint, 0);
        host_.services.copier = [this]() -> IVeveModel* {
            IVeveModel* copy = nullptr;
            return CloneVeve(live_, 0, &copy) == 0 ? copy : nullptr;
        };
        // Makes the mini-map let go of the preview before the test gives up its own reference, and
        // puts the map back to the current loop for the next round.
        ASSERT_EQ(miniMap_->ShowCurrentVeve(), 0);
        preview->Release();
    }
}

TEST_F(MiniMapTest, ThumbnailRulesDecideWhenAPictureIsMade)
{
    // Quarters of the screen give whole loop pixels, so a move keeps the pixel size exactly.
    IVeveWindow* w = AddWindow(1, 0.0, 0.0, 0.25, 0.25, 100);
    AddWindow(2, 1.0, 0.0, 1.5, 0.5);  // no thumbnail: never a picture
    miniMap_->Refresh(1);
    // Two windows were added but one scaling was made, because a window without a thumbnail has
    // nothing to scale.
    ASSERT_EQ(resources_->scalings.size(), 1u) << "a new item gets its picture";
    // The quality is part of the recorded text. A window of 0.25 x 0.25 covers 0.0625 of the
    // screen, and 1 - 3 x 0.0625 is 0.8125, which the search matches by its first digits.
    EXPECT_NE(resources_->scalings[0].find(" 0.81"), std::string::npos) << resources_->scalings[0];
    MapItem* item = ItemOf(1);
    SIZE mapSize = {};
    control_->Command(MapCommand::GetMapSize, (intptr_t)item, (intptr_t)&mapSize);
    BITMAP picture = {};
    ASSERT_TRUE(GetObjectA(reinterpret_cast<HBITMAP>(control_->Command(MapCommand::GetPicture, (intptr_t)item, 0)),
                           sizeof picture, &picture));
    EXPECT_EQ(picture.bmWidth, mapSize.cx) << "made at the item's size on the map";
    EXPECT_EQ(picture.bmHeight, mapSize.cy);

    // The steps run in order, each on the state the last one left, and the counts are running
    // totals. A new picture is due for a newer thumbnail, a new size or a new scale of the map; a
    // plain move reuses the old one. Inserting a step means adjusting the counts after it.
    struct Step {
        const char* what;
        std::function<void()> change;
        size_t scalingsAfter;
    } steps[] = {
        {"nothing changed", [] {}, 1},
        {"a newer thumbnail", [&] { w->SetThumbnailTime(200); }, 2},
        {"moved without a new size", [&] { double r[4] = {0.25, 0.0, 0.5, 0.25}; w->SetRect(r); }, 2},
        {"a new size", [&] { double r[4] = {0.25, 0.0, 0.75, 0.25}; w->SetRect(r); }, 3},
        {"a new scale of the map", [&] { host_.services.workArea = RECT{0, 0, sw_, sh_ / 2}; }, 4},
    };
    for (const Step& s : steps) {
        s.change();
        miniMap_->Refresh(0);
        EXPECT_EQ(resources_->scalings.size(), s.scalingsAfter) << s.what;
    }
    // The third scaling belongs to the new size: 0.5 x 0.25 is 0.125 of the screen, giving 1 -
    // 0.375 = 0.625.
    EXPECT_NE(resources_->scalings[2].find(" 0.62"), std::string::npos) << resources_->scalings[2];

    // A failed scaling leaves the old picture.
    HBITMAP before = reinterpret_cast<HBITMAP>(control_->Command(MapCommand::GetPicture, (intptr_t)item, 0));
    resources_->refuseScaling = true;
    // Without a newer time the refresh would not try to scale at all, and the refusal would go
    // untested.
    w->SetThumbnailTime(300);
    miniMap_->Refresh(0);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(control_->Command(MapCommand::GetPicture, (intptr_t)item, 0)), before);

    struct Quality {
        double width, height;
        float expected;
    } qualities[] = {{0.5, 0.5, 0.4f}, {0.2, 0.3, 0.82f}, {0.1, 0.1, 0.97f}, {1.0, 1.0, 0.4f}};
    // The expected values fit 1 - 3 x width x height with a floor of 0.4. For 0.2 x 0.3 that is
    // 0.82; for 0.5 x 0.5 it would be 0.25, so the floor applies. The tolerance allows for float
    // rounding.
    for (const Quality& q : qualities) {
        EXPECT_NEAR(VeveMiniMap::ThumbnailQuality(q.width, q.height), q.expected, 1e-5) << q.width << "x" << q.height;
    }
}

// The return value tells whether the window could be dealt with, not whether a picture was made: 0
// also comes back when the existing picture is still current. A null handle, a window not on the
// map and a loop that cannot be copied each give -1.
TEST_F(MiniMapTest, UpdateThumbnailRemakesOnlyAKnownWindowsPicture)
{
    IVeveWindow* w = AddWindow(1, 0.0, 0.0, 0.2, 0.3, 100);
    miniMap_->Refresh(1);
    EXPECT_EQ(miniMap_->UpdateThumbnail(nullptr), -1);
    EXPECT_EQ(miniMap_->UpdateThumbnail(FakeWindow(5)), -1);
    EXPECT_EQ(miniMap_->UpdateThumbnail(FakeWindow(1)), 0);
    EXPECT_EQ(resources_->scalings.size(), 1u) << "the picture is current";
    // Later than the 100 the picture was made from, which is what makes it out of date.
    w->SetThumbnailTime(150);
    EXPECT_EQ(miniMap_->UpdateThumbnail(FakeWindow(1)), 0);
    EXPECT_EQ(resources_->scalings.size(), 2u);
    available_ = false;
    EXPECT_EQ(miniMap_->UpdateThumbnail(FakeWindow(1)), -1);
}

TEST_F(MiniMapTest, SelectionFilterTable)
{
    AddWindow(1, 0.0, 0.0, 0.3, 0.3);  // served, with documents
    AddWindow(2, 1.0, 0.0, 1.3, 0.3);  // served
    AddWindow(3, 2.0, 0.0, 2.3, 0.3);  // nobody serves it
    // Filter 1 keeps the served windows, and filters 2 and 3 keep just those with documents.
    // Window 2 is served but has no documents, which is what tells filter 1 from filter 2.
    host_.store.served = {FakeWindow(1), FakeWindow(2)};
    host_.store.withDocuments = {FakeWindow(1)};
    const int S = MapItemFlag::Selected, F = MapItemFlag::Filtered;
    struct Case {
        int filter;
        int flags[3];
        int count;
    } cases[] = {{0, {S, S, S}, 3}, {1, {S, S, F}, 2}, {2, {S, F, F}, 1}, {3, {S, F, F}, 1}};
    for (const Case& c : cases) {
        // Called again while already selecting, so a changed filter has to recompute the flags of
        // items that are on the map from the round before.
        miniMap_->StartSelection(c.filter);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Flags(ItemOf(i + 1)), c.flags[i]) << "filter " << c.filter << ", window " << i + 1;
        }
        EXPECT_EQ(miniMap_->GetWindowCount(), c.count) << "filter " << c.filter;
        // Items cannot be dragged while selecting, though the view frame stays; dragging would
        // move real windows.
        EXPECT_EQ(Property(MapProperty::Flags) & (MapFlag::ItemDrag | MapFlag::ViewFrame), MapFlag::ViewFrame);
        EXPECT_EQ(Property(MapProperty::Background), static_cast<int>(doubles::Skin::Default(140)));
    }

    // Clicks toggle what may be chosen and leave the filtered alone.
    miniMap_->StartSelection(1);
    miniMap_->OnClick(ItemOf(3));
    EXPECT_EQ(Flags(ItemOf(3)), F);
    miniMap_->OnClick(ItemOf(2));
    // Deselected is a flag of its own and replaces Selected, so an item the user turned off
    // differs from one that has no flag at all.
    EXPECT_EQ(Flags(ItemOf(2)), MapItemFlag::Deselected);
    miniMap_->OnClick(ItemOf(2));
    EXPECT_EQ(Flags(ItemOf(2)), S);
    // Turned off once more so that SelectAll has something to turn on.
    miniMap_->OnClick(ItemOf(2));
    miniMap_->SelectAll();
    EXPECT_EQ(Flags(ItemOf(2)), S);
    EXPECT_TRUE(host_.executed.empty()) << "a click while selecting goes nowhere";
}

TEST_F(MiniMapTest, CreateVeveFromSelectionCopiesTheChosenWindows)
{
    live_->SetPosition(1.25);
    AddWindow(1, 0.0, 0.0, 0.3, 0.3, 100);
    AddWindow(2, 1.0, 0.1, 1.3, 0.4, 100);
    EXPECT_EQ(miniMap_->CreateVeveFromSelection(), nullptr) << "only while selecting";
    miniMap_->StartSelection(0);
    miniMap_->OnClick(ItemOf(1));  // deselected
    IVeveModel* made = miniMap_->CreateVeveFromSelection();
    // The caller owns the new loop and releases it, as below.
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(made->GetLength(), 4.0);
    EXPECT_DOUBLE_EQ(made->GetPosition(), 1.25);
    ASSERT_EQ(made->GetCount(), 1);
    IVeveWindow* copied = made->First(nullptr);
    EXPECT_EQ(copied->GetHwnd(), FakeWindow(2));
    double r[4] = {};
    copied->GetRect(r);
    // The chosen window keeps its place in the loop; it does not move left to fill the gap of the
    // window left out.
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    EXPECT_DOUBLE_EQ(r[3], 0.4);
    EXPECT_EQ(copied->GetThumbnail(), surface_.AsSurface());
    made->Release();

    // Turns off the last chosen window. The result is still a loop and not null, so null can be
    // read as not selecting.
    miniMap_->OnClick(ItemOf(2));
    made = miniMap_->CreateVeveFromSelection();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCount(), 0) << "nothing chosen: an empty loop of the same length and position";
    EXPECT_DOUBLE_EQ(made->GetPosition(), 1.25);
    made->Release();
}

TEST_F(MiniMapTest, ClickGoesToTheWindowAndADropMovesIt)
{
    AddWindow(1, 0.5, 0.0, 0.9, 0.5);
    miniMap_->Refresh(1);
    // Driving the control directly needs no messages or real cursor; the next test covers that
    // way.
    auto* map = static_cast<MapControl*>(control_->GetBehaviour());
    RECT onMap = {};
    control_->Command(MapCommand::GetMapRect, (intptr_t)ItemOf(1), (intptr_t)&onMap);
    int x = (onMap.left + onMap.right) / 2, y = (onMap.top + onMap.bottom) / 2;
    // Press and release at the same point make a click, which both activates the window and sends
    // the command to move to it.
    map->LButtonDown(x, y);
    map->LButtonUp(x, y);
    ASSERT_EQ(host_.executed.size(), 1u);
    EXPECT_EQ(host_.executed[0].first, CmdMoveToWindow);
    EXPECT_EQ(host_.executed[0].second, (intptr_t)FakeWindow(1));
    EXPECT_EQ(host_.hook.activated, (std::vector<HWND>{FakeWindow(1)}));

    map->LButtonDown(x, y);
    // Ten pixels are enough to turn the press into a drag. From here the release drops the item
    // and no longer counts as a click.
    map->MouseMove(x + 10, y);
    EXPECT_TRUE(miniMap_->IsDragging());
    map->LButtonUp(x + 10, y);
    EXPECT_FALSE(miniMap_->IsDragging());
    RECT stored = {};
    control_->Command(MapCommand::GetRect, (intptr_t)ItemOf(1), (intptr_t)&stored);
    // Turns the item's dropped rectangle back into screens, the reverse of what the refresh does:
    // a left edge of 960 on a screen 1920 wide is 0.5. The live loop then converts it to screen
    // pixels, since that is where the real window has to go.
    double loop[4] = {stored.left / double(sw_), stored.top / double(sh_), stored.right / double(sw_),
                      stored.bottom / double(sh_)};
    RECT screen = {};
    live_->VeveRectToScreen(loop, &screen);
    char expected[96];
    std::snprintf(expected, sizeof expected, "%p %d %d %d", static_cast<void*>(FakeWindow(1)), int(screen.left),
                  int(screen.top), MovePseudoMaximize | MoveOwnedWindows | MoveAsync);
    // A single entry also shows that the click before the drag moved nothing.
    EXPECT_EQ(host_.services.moves, (std::vector<std::string>{expected}));
    EXPECT_GT(stored.left, static_cast<int>(0.5 * sw_)) << "dragged to the right";
}

using doubles::MoveMouse;
using doubles::PumpUntil;
using doubles::SendMouse;

TEST_F(MiniMapTest, RealMouseClicksAndDragsAThumbnail)
{
    AddWindow(1, 0.5, 0.0, 0.9, 0.5);
    miniMap_->Refresh(1);
    HWND map = control_->GetQvWnd()->GetHwnd();
    RECT onMap = {};
    control_->Command(MapCommand::GetMapRect, (intptr_t)ItemOf(1), (intptr_t)&onMap);
    POINT centre = {(onMap.left + onMap.right) / 2, (onMap.top + onMap.bottom) / 2};
    ClientToScreen(map, &centre);

    MoveMouse(centre);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    // Real input arrives through the message queue, so the test pumps until the effect shows.
    // Waiting for the capture makes sure the press was handled before the release is sent.
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == map; })) << "the press reaches the map";
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return !host_.executed.empty(); }));
    EXPECT_EQ(host_.executed[0], std::make_pair(static_cast<int>(CmdMoveToWindow), (intptr_t)FakeWindow(1)));
    // The capture must be given back on release, or the map would go on receiving the mouse.
    EXPECT_NE(GetCapture(), map);

    MoveMouse(centre);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == map; }));
    RECT clip = {};
    GetClipCursor(&clip);
    RECT mapWindow = {};
    GetWindowRect(map, &mapWindow);
    EXPECT_TRUE(EqualRect(&clip, &mapWindow)) << "the cursor stays on the map while pressed";
    MoveMouse(POINT{centre.x + 8, centre.y});
    ASSERT_TRUE(PumpUntil([&] { return miniMap_->IsDragging(); })) << "8 pixels start a drag";
    MoveMouse(POINT{centre.x + 20, centre.y});
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return !host_.services.moves.empty(); }));
    EXPECT_FALSE(miniMap_->IsDragging());
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN)) << "the cursor is free again";
    // The one entry is from the click in the first half, as both halves share the same record.
    EXPECT_EQ(host_.executed.size(), 1u) << "a drag is no click";
}

TEST_F(MiniMapTest, MenuUpdatesTheImageOfAWindowStillOnTheMap)
{
    AddWindow(1, 0.5, 0.0, 0.9, 0.5);
    miniMap_->Refresh(1);
    RECT onMap = {};
    control_->Command(MapCommand::GetMapRect, (intptr_t)ItemOf(1), (intptr_t)&onMap);
    // The count of loop requests stands in for the number of refreshes, as each refresh asks for
    // the loop.
    int refreshesBefore = host_.services.queries;
    miniMap_->OnRightClick(onMap.left + 2, onMap.top + 2);
    // The menu remembers the item's key and not the item, so a refresh while the menu is open
    // cannot leave it with an item that is gone.
    EXPECT_EQ(miniMap_->MenuKey(), (intptr_t)FakeWindow(1));
    miniMap_->OnMenuCommand(341);
    EXPECT_TRUE(host_.executed.empty()) << "only 342 acts";
    miniMap_->OnMenuCommand(kMiniMapMenuUpdateImage);
    ASSERT_EQ(host_.executed.size(), 1u);
    EXPECT_EQ(host_.executed[0].first, CmdCaptureWindow);
    EXPECT_EQ(host_.executed[0].second, (intptr_t)FakeWindow(1));
    EXPECT_EQ(host_.services.queries, refreshesBefore + 1) << "a capture that worked refreshes the map";

    // Makes every executed command report failure. The capture is still sent, but the map must not
    // be rebuilt for it.
    host_.answer = [](int, intptr_t) { return -1; };
    miniMap_->OnMenuCommand(kMiniMapMenuUpdateImage);
    EXPECT_EQ(host_.services.queries, refreshesBefore + 1) << "a failed capture does not";

    // The window closes while its menu is open: the refresh removes the item, and the menu's choice does nothing.
    host_.answer = nullptr;
    live_->RemoveAll();
    miniMap_->Refresh(0);
    // Cleared because the captures above are still recorded, and the check below is for an empty
    // list.
    host_.executed.clear();
    miniMap_->OnMenuCommand(kMiniMapMenuUpdateImage);
    EXPECT_TRUE(host_.executed.empty());

    // Off every item, or outside the current loop, there is no menu.
    miniMap_->OnRightClick(5, 5);
    EXPECT_EQ(miniMap_->MenuKey(), (intptr_t)FakeWindow(1)) << "unchanged";
    // Gives the selection a window to click on, so that the missing menu is due to the mode and
    // not to an empty spot.
    AddWindow(2, 0.5, 0.0, 0.9, 0.5);
    miniMap_->StartSelection(0);
    control_->Command(MapCommand::GetMapRect, (intptr_t)ItemOf(2), (intptr_t)&onMap);
    miniMap_->OnRightClick(onMap.left + 2, onMap.top + 2);
    EXPECT_EQ(miniMap_->MenuKey(), (intptr_t)FakeWindow(1)) << "no menu while selecting";
}

TEST_F(MiniMapTest, PopupCommandsPostForWindowsStillOnTheMap)
{
    AddWindow(1, 0.5, 0.0, 0.9, 0.5);
    miniMap_->Refresh(1);
    MapItem* item = ItemOf(1);
    // A command of 0 stands for an id that posts nothing; the call still returns 0 for it. The
    // others go through the posted list, not the executed one.
    struct Case {
        int id, command;
    } cases[] = {{234, CmdCloseWindow}, {332, CmdMaximizeWindow}, {333, CmdMinimizeWindow}, {334, CmdTogglePinned},
                 {335, 0}};
    for (const Case& c : cases) {
        host_.posted.clear();
        EXPECT_EQ(miniMap_->OnPopupCommand(c.id, item), 0);
        if (c.command) {
            ASSERT_EQ(host_.posted.size(), 1u) << c.id;
            EXPECT_EQ(host_.posted[0].first, c.command);
            EXPECT_EQ(host_.posted[0].second, (intptr_t)FakeWindow(1));
        } else {
            EXPECT_TRUE(host_.posted.empty()) << c.id;
        }
    }
    item->AddRef();  // held like a popup that still shows it
    live_->RemoveAll();
    miniMap_->Refresh(0);
    host_.posted.clear();
    // The reference keeps the item itself alive, but being alive is not enough: the command must
    // check that the item is still on the map before it posts for the window.
    miniMap_->OnPopupCommand(234, item);
    EXPECT_TRUE(host_.posted.empty()) << "the item left the map";
    item->Release();
}

TEST_F(MiniMapTest, SettingsGiveTheStepAndTheDrawingFlags)
{
    HDC screen = GetDC(nullptr);
    int perInch = GetDeviceCaps(screen, LOGPIXELSX);
    int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    // A rate of 0 or 1 means the display's default rate and not a real frequency, so 60 is taken
    // in its place. Dividing by it would make the step far too large.
    if (rate <= 1) {
        rate = 60;
    }
    host_.settings.StripScrollSpeed = 20.0f;
    host_.settings.WindowsCounter = 1;
    host_.settings.ShowIcons = 0;
    // Icons is set so that ApplySettings has something to clear, and ViewFrame to show that flags
    // belonging to the mode survive.
    control_->SetProperty(MapProperty::Flags, MapFlag::Icons | MapFlag::ViewFrame);
    miniMap_->ApplySettings();
    // The step is the speed in dots spread over the screen's refreshes: at 96 dots per inch, speed
    // 20 and 60 Hz it is 96 x 20 / 60 = 32 pixels.
    EXPECT_EQ(Property(MapProperty::Step), static_cast<int>(perInch * 20.0f / rate));
    EXPECT_EQ(Property(MapProperty::Flags), MapFlag::Count | MapFlag::ViewFrame);
    host_.settings.WindowsCounter = 0;
    host_.settings.ShowIcons = 1;
    miniMap_->ApplySettings();
    EXPECT_EQ(Property(MapProperty::Flags), MapFlag::Icons | MapFlag::ViewFrame);
}

TEST_F(MiniMapTest, FadeStartsOnAViewChangeWhenTheEffectIsOn)
{
    AddWindow(1, 0.5, 0.0, 0.9, 0.5);
    miniMap_->Refresh(1);
    // Empties the queue first, so that leftovers of the first refresh do not mix with the fade.
    PumpQueued();
    auto* map = static_cast<MapControl*>(control_->GetBehaviour());
    host_.settings.FX = 4;
    miniMap_->StartSelection(0);
    // Read straight after the change without pumping, while the fade is still under way; 1.0 would
    // mean there is none.
    EXPECT_LT(map->FadeAmount(), 1.0f);
}

}  // namespace
