// Map control tests: the transform, hit test and edge zones, gestures, wheel runs, painting, fade, commands.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/GuiManager.h"
#include "minimap/MapControl.h"
#include "testsupport/ModuleDoubles.h"

namespace {

// The clock and the cursor the control sees.
DWORD g_tick = 1000;
// Holds screen coordinates, as GetCursorPos gives them, so a test that wants a place in the
// control converts it with ClientToScreen first. SetUp resets the tick and the call list but not
// this point; a test that depends on the cursor has to set it.
POINT g_cursor = {};
// Keeps the order of the cursor calls as well as their number: a press and its release must leave
// exactly "clip", "free".
std::vector<std::string> g_cursorCalls;

// Time stands still until a test adds to g_tick, so the end of a timed run can be checked to the
// millisecond without waiting.
DWORD TestTick() { return g_tick; }
BOOL TestGetCursorPos(POINT* p)
{
    *p = g_cursor;
    return TRUE;
}
BOOL TestSetCursorPos(int x, int y)
{
    // The move is recorded but not carried out, and g_cursor keeps its value, so the real cursor
    // stays put while the tests run.
    g_cursorCalls.push_back("set " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
}
BOOL TestClipCursor(const RECT* r)
{
    // ClipCursor lifts the confinement when it gets a null rectangle, hence the two different
    // words.
    g_cursorCalls.push_back(r ? "clip" : "free");
    return TRUE;
}

// A gesture on the background reports no item, which then reads as "null" in the event text, for
// example "DragBegin null" for a pan.
std::string KeyOf(MapItem* item) { return item ? std::to_string(item->key) : "null"; }

// Turns callbacks into lines of text in the order they arrive, so one vector comparison checks
// kind, item, number and order together. An unexpected extra event fails a test just as a missing
// one does.
class RecordingMapListener : public IMapListener {
public:
    std::vector<std::string> events;
    void OnClick(MapItem* item) override { events.push_back("Click " + KeyOf(item)); }
    void OnDropped(MapItem* item, const RECT* rect) override
    {
        // Records only whether a rectangle came along. The item drags below expect "null" here, so
        // the new place has to be read from the item itself with GetRect.
        events.push_back("Dropped " + KeyOf(item) + (rect ? " rect" : " null"));
    }
    void OnHover(MapItem* item) override { events.push_back("Hover " + KeyOf(item)); }
    void OnAutoScrollBegin() override { events.push_back("AutoScrollBegin"); }
    void OnAutoScrollEnd() override { events.push_back("AutoScrollEnd"); }
    void OnDragBegin(MapItem* item) override { events.push_back("DragBegin " + KeyOf(item)); }
    void OnDragEnd(MapItem* item) override { events.push_back("DragEnd " + KeyOf(item)); }
    void OnRightClick(int x, int y) override
    {
        events.push_back("RightClick " + std::to_string(x) + " " + std::to_string(y));
    }
};

// Compares channel by channel, because blending rounds and may miss the computed colour by a step
// or two. The channel values are promoted to int before the subtraction, so a negative difference
// does not wrap around.
bool Near(COLORREF a, COLORREF b, int tolerance = 3)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A shown skinned window with one map control (id 223) of the given size at its top-left; the loop is 1000 pixels
// wide with the view 400 x 200 at 0,0, so at a content height of 110 the scale is 0.5.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system calls are process-wide, so the old set is kept for TearDown and the
        // replacements go in before any control exists that could use them.
        saved_ = MapSystemCalls();
        MapSystemCalls() = MapSystem{TestTick, TestGetCursorPos, TestSetCursorPos, TestClipCursor};
        g_tick = 1000;
        g_cursorCalls.clear();
        manager_ = GuiManager::Create();
        ASSERT_NE(manager_, nullptr);
        skin_ = new doubles::Skin();
        // Set before Make because the control reads its images when it is made; a badge added
        // later would not be painted. The value is opaque blue in ARGB order, which the paint test
        // finds as RGB(0, 0, 255).
        skin_->images[MapSkin::BadgeSelected] = {8, 8, 0xFF0000FF};
        manager_->SetResourceProvider(skin_);
        // Kind 224 must be known before Make asks the window for a control of that kind.
        ASSERT_EQ(manager_->RegisterControlKind(224, CreateMapControl), 0);
    }
    void TearDown() override
    {
        if (window_) {
            manager_->DestroyWindow(window_);
        }
        // The manager goes before the skin, since it was given the skin as its resource provider
        // and may use it until then.
        manager_->Release();
        skin_->Release();
        PumpQueued();
        // Restored last, so that whatever the releases and the pumping still set off runs against
        // the test's clock and cursor.
        MapSystemCalls() = saved_;
    }
    // Builds the window, the control and the loop that the tests share. An ASSERT in here leaves
    // only this function, not the calling test. Calling it a second time needs the first window
    // destroyed beforehand, because window_ holds just one and TearDown destroys just that one.
    void Make(int width = 300, int height = 110, int style = 0)
    {
        // The window is 20 pixels larger than the control both ways, so the control fits inside it
        // whole.
        RECT frame = {100, 100, 100 + width + 20, 100 + height + 20};
        window_ = manager_->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        window_->Show();
        RECT rect = {0, 0, width, height};
        control_ = window_->CreateControl(224, "", style, &rect, 223);
        ASSERT_NE(control_, nullptr);
        ShowWindow(Hwnd(), SW_SHOWNA);
        // The cast holds because kind 224 was registered with CreateMapControl. Through map_ the
        // tests call the mouse and timer handlers directly, without posting messages.
        map_ = static_cast<MapControl*>(control_->GetBehaviour());
        control_->Command(MapCommand::SetListener, reinterpret_cast<intptr_t>(&listener_), 0);
        // Loop width and view together give the geometry: at a height of 110, 5 pixels stay free
        // above and below, and the remaining 100 show a view 200 high, so the scale is 0.5.
        // Without a loop width nothing is hit or drawn.
        control_->SetProperty(MapProperty::LoopWidth, 1000);
        RECT view = {0, 0, 400, 200};
        control_->Command(MapCommand::SetViewRect, reinterpret_cast<intptr_t>(&view), 0);
    }
    HWND Hwnd() { return control_->GetQvWnd()->GetHwnd(); }
    MapItem* Add(intptr_t key, RECT rect)
    {
        // Items travel through the command interface as plain integers, so the result is turned
        // back into a pointer here. The rectangle is set in loop pixels, not map pixels.
        auto* item = reinterpret_cast<MapItem*>(control_->Command(MapCommand::AddItem, key, 0));
        control_->Command(MapCommand::SetRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&rect));
        return item;
    }
    MapItem* HitAt(int x, int y) { return reinterpret_cast<MapItem*>(control_->Command(MapCommand::HitTest, x, y)); }
    int Property(int id)
    {
        // An unlikely start value: a property that GetProperty leaves alone then shows up as
        // -12345 instead of a believable 0.
        int value = -12345;
        control_->GetProperty(id, &value);
        return value;
    }

    MapSystem saved_ = {};
    GuiManager* manager_ = nullptr;
    doubles::Skin* skin_ = nullptr;
    ISkinWindow* window_ = nullptr;
    IGuiControl* control_ = nullptr;
    MapControl* map_ = nullptr;
    RecordingMapListener listener_;
};

TEST(MapGeometryTest, WrapsAroundTheLoopAndCentresTheView)
{
    // In a 300-pixel control the 200-pixel view starts at x = 50, so an item's left edge is 50 +
    // 0.5 * (x - position), after wrapping that distance into half a loop. For x = 900 the
    // distance becomes -100 and the edge 0. For x = 501 it becomes -499, which gives -199 in whole
    // pixels.
    struct Case {
        const char* what;
        int loopWidth, position;
        RECT item;
        RECT expected;
    } cases[] = {
        {"at loop x 0", 1000, 0, {0, 0, 200, 200}, {50, 5, 150, 105}},
        {"at 900, more than half a loop to the right, goes left", 1000, 0, {900, 0, 1000, 100}, {0, 5, 50, 55}},
        {"at exactly half a loop stays right", 1000, 0, {500, 0, 600, 100}, {300, 5, 350, 55}},
        {"one pixel past half a loop goes left", 1000, 0, {501, 0, 601, 100}, {-199, 5, -149, 55}},
        {"the position moves the band", 1000, 100, {100, 40, 200, 200}, {50, 25, 100, 105}},
        {"a negative position wraps too", 1000, -100, {900, 0, 1000, 100}, {50, 5, 100, 55}},
    };
    for (const Case& c : cases) {
        MapGeometry g;
        g.loopWidth = c.loopWidth;
        g.position = c.position;
        g.view = RECT{0, 0, 400, 200};
        g.width = 300;
        g.height = 110;
        EXPECT_FLOAT_EQ(g.Scale(), 0.5f);
        RECT r = g.ToMap(c.item);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
    // A fresh geometry, since the loop above gave its own a loop width. The rest is filled in so
    // that the missing loop width alone makes it unusable.
    MapGeometry g;
    g.view = RECT{0, 0, 400, 200};
    g.width = 300;
    g.height = 110;
    EXPECT_FALSE(g.Usable()) << "no loop width: nothing to map";
    EXPECT_FALSE(g.Wider());
    // The limit is exclusive: 400 * 0.5 = 200 equals 300 - 100 and still fits, while 402 * 0.5 =
    // 201 is past it. Edge images, arrows and autoscroll depend on this answer.
    g.loopWidth = 400;
    EXPECT_FALSE(g.Wider()) << "200 pixels of band in a 300-pixel control is not wider than W - 100";
    g.loopWidth = 402;
    EXPECT_TRUE(g.Wider());
}

TEST_F(MapTest, HitTestTakesClientPixelsAndFindsTheTopmostItem)
{
    // The border takes one pixel on each side, so a height of 112 leaves 110 for the content and
    // the scale stays 0.5. The view then starts at (298 - 200) / 2 = 49 in the content, which is
    // client x 50.
    Make(300, 112, ControlStyle::Border);  // content 298 x 110 at 1,1
    MapItem* under = Add(1, {0, 0, 200, 200});
    MapItem* over = Add(2, {100, 0, 300, 200});
    MapItem* wrapped = Add(3, {900, 0, 1000, 100});
    // With the border the content starts at 1,1: map x 50 is client x 51.
    RECT mapRect = {};
    control_->Command(MapCommand::GetMapRect, reinterpret_cast<intptr_t>(under), reinterpret_cast<intptr_t>(&mapRect));
    EXPECT_EQ(mapRect.left, 50);
    EXPECT_EQ(mapRect.top, 6);
    EXPECT_EQ(HitAt(60, 20), under);
    EXPECT_EQ(HitAt(110, 20), over) << "the later item is drawn on top and found first";
    EXPECT_EQ(HitAt(10, 20), wrapped);
    // The wrapped item's rectangle runs from client x 0 to 50 and so covers this point; the miss
    // comes from the border alone.
    EXPECT_EQ(HitAt(0, 20), nullptr) << "the border is outside the content";
    EXPECT_EQ(HitAt(290, 100), nullptr);
    // Both items cover client x 110, the first from 50 to 150 and the second from 100 to 200, so
    // changing the order is enough to change the hit.
    control_->Command(MapCommand::BringToFront, reinterpret_cast<intptr_t>(under), 0);
    EXPECT_EQ(HitAt(110, 20), under);
    control_->SetProperty(MapProperty::LoopWidth, 0);
    EXPECT_EQ(HitAt(60, 20), nullptr) << "without a loop width nothing is hit";
}

TEST_F(MapTest, EdgeZonesAreFourPercentOfTheWidth)
{
    Make(200, 110);
    // Four percent of 200 is 8 pixels. Both limits belong to the zones, 8 on the left and 192 on
    // the right, while -1 and 200 lie outside the control and give no direction.
    struct Case {
        int x, expected;
    } cases[] = {{0, -1}, {8, -1}, {9, 0}, {100, 0}, {191, 0}, {192, 1}, {199, 1}, {200, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(map_->EdgeDirection(c.x, 50), c.expected) << c.x;
    }
}

// Gestures as tables: each step is a press, a move or a release at client pixels.
struct Step {
    char kind;  // 'd' down, 'm' move, 'u' up
    int x, y;
};

TEST_F(MapTest, GesturesReportClicksDragsPansAndHovers)
{
    // Movement is in client pixels and the expected rectangles in loop pixels, twice as many at
    // scale 0.5: a drag of 6 pixels moves the item by 12. Vertically the item keeps its height and
    // stops at the view, so 30 pixels up from top 40 would give -20 and ends at 0.
    struct Case {
        const char* what;
        int flags;
        RECT item;
        std::vector<Step> steps;
        std::vector<std::string> events;
        RECT expectedRect;
        int expectedPosition;
    } cases[] = {
        {"a press and release on an item is a click", MapFlag::ItemDrag, {0, 0, 200, 200},
         {{'d', 100, 50}, {'u', 100, 50}}, {"Click 1"}, {0, 0, 200, 200}, 0},
        {"5 pixels of movement is still a click", MapFlag::ItemDrag, {0, 0, 200, 200},
         {{'d', 100, 50}, {'m', 105, 55}, {'u', 105, 55}}, {"Click 1"}, {0, 0, 200, 200}, 0},
        {"6 pixels start a drag; the release drops it", MapFlag::ItemDrag, {0, 0, 200, 200},
         {{'d', 100, 50}, {'m', 106, 50}, {'u', 106, 50}}, {"DragBegin 1", "Dropped 1 null", "DragEnd 1"},
         {12, 0, 212, 200}, 0},
        {"without item dragging it stays a click", 0, {0, 0, 200, 200},
         {{'d', 100, 50}, {'m', 150, 50}, {'u', 150, 50}}, {"Click 1"}, {0, 0, 200, 200}, 0},
        {"the background pans the map", MapFlag::ItemDrag, {0, 0, 200, 200},
         {{'d', 200, 50}, {'m', 210, 50}, {'m', 214, 50}, {'u', 214, 50}}, {"DragBegin null", "DragEnd null"},
         {0, 0, 200, 200}, -28},
        {"dragging up stops at the top", MapFlag::ItemDrag, {0, 40, 200, 200},
         {{'d', 100, 50}, {'m', 100, 20}, {'u', 100, 20}}, {"DragBegin 1", "Dropped 1 null", "DragEnd 1"},
         {0, 0, 200, 160}, 0},
        {"dragging down stops at the view's bottom", MapFlag::ItemDrag, {0, 0, 200, 160},
         {{'d', 100, 50}, {'m', 100, 80}, {'u', 100, 80}}, {"DragBegin 1", "Dropped 1 null", "DragEnd 1"},
         {0, 40, 200, 200}, 0},
        {"hovering reports changes only", 0, {0, 0, 200, 200},
         {{'m', 100, 50}, {'m', 101, 50}, {'m', 200, 50}}, {"Hover 1", "Hover null"}, {0, 0, 200, 200}, 0},
    };
    Make();
    for (const Case& c : cases) {
        // One control serves all cases, so items, position and flags are set anew for each of
        // them.
        control_->Command(MapCommand::RemoveAll, 0, 0);
        control_->SetProperty(MapProperty::Position, 0);
        control_->SetProperty(MapProperty::Flags, c.flags);
        MapItem* item = Add(1, c.item);
        // Drops what the setup and the closing move of the case before may have reported, so the
        // comparison sees this case's steps alone.
        listener_.events.clear();
        for (const Step& s : c.steps) {
            if (s.kind == 'd') {
                map_->LButtonDown(s.x, s.y);
            } else if (s.kind == 'm') {
                map_->MouseMove(s.x, s.y);
            } else {
                map_->LButtonUp(s.x, s.y);
            }
        }
        EXPECT_EQ(listener_.events, c.events) << c.what;
        RECT r = {};
        control_->Command(MapCommand::GetRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&r));
        EXPECT_TRUE(EqualRect(&r, &c.expectedRect)) << c.what << ": " << r.left << "," << r.top << "," << r.right
                                                    << "," << r.bottom;
        // The position moves against the cursor and is not wrapped into the loop: 14 pixels to the
        // right give -28, not 972.
        EXPECT_EQ(Property(MapProperty::Position), c.expectedPosition) << c.what;
        EXPECT_FALSE(map_->IsPressed()) << c.what;
        map_->MouseMove(250, 100);  // off the item: the next case starts unhovered
    }
}

TEST_F(MapTest, CursorFollowsTheGesture)
{
    // The cursor set is shared by the process, so a copy is kept and put back at the end. The
    // three cursors must differ from one another, or a wrong choice would not show.
    MapCursors saved = MapCursorSet();
    MapCursors& cursors = MapCursorSet();
    cursors.open = LoadCursorA(nullptr, IDC_SIZEALL);
    cursors.closed = LoadCursorA(nullptr, IDC_CROSS);
    cursors.pointing = LoadCursorA(nullptr, IDC_HAND);
    Make();
    control_->SetProperty(MapProperty::Flags, MapFlag::ItemDrag);
    Add(1, {0, 0, 200, 200});
    // The cases build on each other and must keep their order: the pan leaves the button down and
    // the next case releases it. That pan of 10 pixels moves the item to 60..160 on the map, so x
    // = 100 still lies on it for the last case.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        HCURSOR expected;
    } cases[] = {
        {"over the background", {{'m', 200, 50}}, cursors.open},
        {"over an item", {{'m', 100, 50}}, cursors.pointing},
        {"panning", {{'m', 200, 50}, {'d', 200, 50}, {'m', 210, 50}}, cursors.closed},
        {"after the pan", {{'u', 210, 50}, {'m', 230, 60}}, cursors.open},
        {"dragging an item", {{'d', 100, 50}, {'m', 120, 50}}, cursors.pointing},
    };
    for (const Case& c : cases) {
        for (const Step& s : c.steps) {
            if (s.kind == 'd') {
                map_->LButtonDown(s.x, s.y);
            } else if (s.kind == 'm') {
                map_->MouseMove(s.x, s.y);
            } else {
                map_->LButtonUp(s.x, s.y);
            }
        }
        // The gesture alone does not settle what GetCursor returns; the control is asked to choose
        // its cursor first, as it would be for a mouse message.
        map_->SetCursor();
        EXPECT_EQ(control_->GetCursor(), c.expected) << c.what;
    }
    // Ends the last case's drag, so the capture and the confinement do not outlast the test.
    map_->LButtonUp(120, 50);
    MapCursorSet() = saved;
}

TEST_F(MapTest, PressConfinesTheCursorUntilReleaseOrCaptureLoss)
{
    Make();
    control_->SetProperty(MapProperty::Flags, MapFlag::ItemDrag);
    Add(1, {0, 0, 200, 200});
    map_->LButtonDown(100, 50);
    EXPECT_EQ(GetCapture(), Hwnd());
    map_->LButtonUp(100, 50);
    // The item stays unmoved, yet the press already confines the cursor: that belongs to the
    // press, not to the start of a drag.
    EXPECT_EQ(g_cursorCalls, (std::vector<std::string>{"clip", "free"}));
    EXPECT_NE(GetCapture(), Hwnd());

    // Another window takes the capture in the middle of a pan (a message box, say): the pan ends, the cursor is
    // freed, and the later release changes nothing.
    g_cursorCalls.clear();
    listener_.events.clear();
    map_->LButtonDown(250, 50);
    ASSERT_EQ(GetCapture(), Hwnd());
    // Windows tells the window that loses the capture with WM_CAPTURECHANGED, and does so before
    // ReleaseCapture returns. The press is therefore over by the next line, with no messages to
    // pump.
    ReleaseCapture();
    EXPECT_FALSE(map_->IsPressed());
    EXPECT_EQ(g_cursorCalls, (std::vector<std::string>{"clip", "free"}));
    map_->LButtonUp(250, 50);
    // There was no movement at all, so a pan begins with the press on the background and has no
    // 6-pixel threshold as an item drag does. The late release adds neither a second DragEnd nor a
    // click.
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"DragBegin null", "DragEnd null"}));
}

TEST_F(MapTest, DraggingAcrossTheSeamTakesTheCursorAlong)
{
    Make();
    // A loop of 600 puts the seam within reach: half of it is 300 loop pixels, or 150 pixels of
    // mouse movement.
    control_->SetProperty(MapProperty::LoopWidth, 600);
    control_->SetProperty(MapProperty::Flags, MapFlag::ItemDrag);
    MapItem* item = Add(1, {0, 0, 200, 200});
    map_->LButtonDown(100, 50);
    map_->MouseMove(120, 50);  // 40 loop pixels: no seam yet
    EXPECT_EQ(g_cursorCalls, (std::vector<std::string>{"clip"}));
    map_->MouseMove(260, 50);  // 320 loop pixels: past half the loop, the item shows 140 pixels left of its place
    // At 320 loop pixels the item is drawn at 320 - 600 = -280, which is 140 map pixels left of
    // where it began. The cursor has to jump by the loop's 300 map pixels, from 260 to -40, to
    // stay on the same spot of the item.
    POINT expected = {100 - 140, 50};
    ClientToScreen(Hwnd(), &expected);
    // Checked before the release, which adds its own "free". Stopping here on a mismatch keeps the
    // next line from reading past the end of the list.
    ASSERT_EQ(g_cursorCalls.size(), 2u);
    EXPECT_EQ(g_cursorCalls[1], "set " + std::to_string(expected.x) + " " + std::to_string(expected.y));
    map_->LButtonUp(260, 50);
    EXPECT_EQ(item->rect.left, 320) << "the new place is stored in loop pixels";
}

TEST_F(MapTest, RemovingThePressedItemEndsThePress)
{
    Make();
    control_->SetProperty(MapProperty::Flags, MapFlag::ItemDrag);
    Add(1, {0, 0, 200, 200});
    map_->LButtonDown(100, 50);
    map_->MouseMove(120, 50);
    // The item was never given a mark, so it still carries 0 and is swept. The control must forget
    // its pointer at this moment, as the move and the release that follow would otherwise use a
    // removed item.
    control_->Command(MapCommand::RemoveByMark, 0, 0);  // a refresh that no longer has the window
    map_->MouseMove(130, 50);
    map_->LButtonUp(130, 50);
    // There is no "Dropped", since nothing is left to drop, but DragEnd still comes, with null, so
    // a listener that saw DragBegin can leave its dragging state.
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"DragBegin 1", "DragEnd null"}));

    // A press without a drag: the release of a removed item is no click.
    listener_.events.clear();
    Add(2, {0, 0, 200, 200});
    // Hovers the item first, so that the control remembers it both as hovered and as pressed when
    // RemoveAll takes it away.
    map_->MouseMove(100, 50);
    map_->LButtonDown(100, 50);
    control_->Command(MapCommand::RemoveAll, 0, 0);
    map_->MouseMove(101, 50);
    map_->LButtonUp(101, 50);
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"Hover 2"}));
    EXPECT_EQ(HitAt(100, 50), nullptr);
}

TEST_F(MapTest, WheelRunsAutoscrollAgainstTheClock)
{
    Make();
    control_->Command(MapCommand::SetStep, 40, 0);
    POINT middle = {150, 50};
    ClientToScreen(Hwnd(), &middle);
    g_cursor = middle;
    // Two notches give 800 ms, 400 for each. From tick 1000 the run lasts through 1800: the timer
    // still moves the map at exactly 1800 and ends the run at 1801 without a further step.
    map_->Wheel(2);  // 800 ms to the right, wherever the cursor is
    EXPECT_TRUE(map_->IsAutoScrolling());
    map_->Timer(MapControl::kTimerAutoScroll);
    EXPECT_EQ(Property(MapProperty::Position), 40);
    g_tick += 800;
    map_->Timer(MapControl::kTimerAutoScroll);
    EXPECT_EQ(Property(MapProperty::Position), 80);
    g_tick += 1;
    map_->Timer(MapControl::kTimerAutoScroll);
    EXPECT_EQ(Property(MapProperty::Position), 80);
    EXPECT_FALSE(map_->IsAutoScrolling());
    // A negative count runs to the left, so one step takes the position from 80 back to 40. This
    // run is still going when the events are compared, hence the third entry without its end.
    map_->Wheel(-1);
    map_->Timer(MapControl::kTimerAutoScroll);
    EXPECT_EQ(Property(MapProperty::Position), 40);
    EXPECT_EQ(listener_.events,
              (std::vector<std::string>{"AutoScrollBegin", "AutoScrollEnd", "AutoScrollBegin"}));

    // A map that fits the control does not scroll.
    g_tick += 1000;
    map_->Timer(MapControl::kTimerAutoScroll);
    listener_.events.clear();
    // A band of 300 * 0.5 = 150 pixels is below the limit of 200. Neither the wheel nor x = 2,
    // inside the 12-pixel edge zone, may start a run.
    control_->SetProperty(MapProperty::LoopWidth, 300);
    map_->Wheel(3);
    map_->MouseMove(2, 50);
    EXPECT_FALSE(map_->IsAutoScrolling());
    EXPECT_TRUE(listener_.events.empty());
}

TEST_F(MapTest, EdgeZoneStartsAutoscrollThatEndsWhenTheCursorLeaves)
{
    Make();
    POINT edge = {295, 50};
    ClientToScreen(Hwnd(), &edge);
    // The timer looks at the cursor itself, not at the last mouse message, so this point must
    // agree with the move below or the run would end at its first tick.
    g_cursor = edge;
    map_->MouseMove(295, 50);
    ASSERT_TRUE(map_->IsAutoScrolling());
    map_->Timer(MapControl::kTimerAutoScroll);
    map_->Timer(MapControl::kTimerAutoScroll);
    // Two ticks at the starting step of 40. The clock has not moved, so unlike a wheel run this
    // one lasts as long as the cursor stays in the zone.
    EXPECT_EQ(Property(MapProperty::Position), 80);
    POINT middle = {150, 50};
    ClientToScreen(Hwnd(), &middle);
    g_cursor = middle;
    map_->Timer(MapControl::kTimerAutoScroll);
    EXPECT_FALSE(map_->IsAutoScrolling());
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"AutoScrollBegin", "AutoScrollEnd"}));
}

TEST_F(MapTest, PaintsItemsShadowsBadgesFrameAndCount)
{
    Make();
    const COLORREF background = RGB(10, 200, 30);
    control_->SetProperty(MapProperty::Background, background);
    control_->SetProperty(MapProperty::LoopWidth, 400);  // the band fits: no edge images
    MapItem* gray = Add(1, {0, 0, 100, 100});            // map 50..100 x 5..55, no picture
    MapItem* pinned = Add(2, {150, 0, 250, 100});         // map 125..175
    MapItem* plain = Add(3, {300, 100, 400, 200});        // map 0..50 x 55..105 (wraps)
    MapItem* filtered = Add(4, {0, 110, 60, 200});        // map 50..80 x 60..105
    auto picture = [](COLORREF c) { return reinterpret_cast<intptr_t>(MakeDib(16, 16, OpaqueDib(c))); };
    // The pictures share one colour, so differences between the probes come from the flags and the
    // blending, not from the pictures.
    control_->Command(MapCommand::SetPicture, reinterpret_cast<intptr_t>(pinned), picture(RGB(255, 0, 0)));
    control_->Command(MapCommand::SetPicture, reinterpret_cast<intptr_t>(plain), picture(RGB(255, 0, 0)));
    control_->Command(MapCommand::SetPicture, reinterpret_cast<intptr_t>(filtered), picture(RGB(255, 0, 0)));
    control_->Command(MapCommand::SetFlags, reinterpret_cast<intptr_t>(pinned),
                      MapItemFlag::Pinned | MapItemFlag::Selected);
    control_->Command(MapCommand::SetFlags, reinterpret_cast<intptr_t>(filtered), MapItemFlag::Filtered);
    (void)gray;

    doubles::Canvas canvas(300, 110);
    control_->Paint(canvas.dc());
    // Expected blends can be worked out by channel. The light shadow fits 40 percent background
    // and 60 percent of (240, 240, 0), so red is 4 + 144 = 148; the dark one does the same with
    // (10, 10, 10), so green is 80 + 6 = 86. The filtered red keeps 80 percent, 255 * 0.8 = 204.
    struct Probe {
        const char* what;
        int x, y;
        COLORREF expected;
    } probes[] = {
        {"background", 290, 10, background},
        {"an item without picture is gray", 75, 30, RGB(128, 128, 128)},
        {"a picture is stretched over its item", 150, 30, RGB(255, 0, 0)},
        {"a pinned item's shadow is light", 150, 56, RGB(148, 224, 12)},
        {"another item's shadow is dark", 25, 106, RGB(10, 86, 18)},
        {"the selected badge", 130, 10, RGB(0, 0, 255)},
        {"a filtered item is darkened", 60, 80, RGB(204, 0, 0)},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(Near(canvas.At(p.x, p.y), p.expected))
            << p.what << ": " << std::hex << canvas.At(p.x, p.y) << " against " << p.expected;
    }

    // The viewport frame: lines of skin colour 134 along its top and left; then the count in colour 137.
    control_->SetProperty(MapProperty::Flags, MapFlag::ViewFrame | MapFlag::Count);
    doubles::Canvas framed(300, 110);
    control_->Paint(framed.dc());
    EXPECT_EQ(framed.At(150, 0), doubles::Skin::Default(134));  // g = 45,0 .. 255,110
    EXPECT_EQ(framed.At(45, 80), doubles::Skin::Default(134));
    // The shape of the digits depends on the font, so the test looks for any pixel of the count's
    // colour in a strip right of the frame.
    int countPixels = 0;
    for (int y = 10; y < 102; ++y) {
        for (int x = 255; x < 286; ++x) {
            countPixels += framed.At(x, y) == doubles::Skin::Default(137);
        }
    }
    EXPECT_GT(countPixels, 0) << "the window count is drawn at the bottom right";

    control_->SetProperty(MapProperty::LoopWidth, 0);
    doubles::Canvas empty(300, 110, RGB(1, 2, 3));
    control_->Paint(empty.dc());
    // The canvas began in this colour, so not even the background has been filled. The point lay
    // on an item before the loop width was taken away.
    EXPECT_EQ(empty.At(75, 30), RGB(1, 2, 3)) << "without a loop nothing is drawn";
}

TEST_F(MapTest, AWiderMapShowsEdgesAndArrowsAndIconsWhenAsked)
{
    skin_->images[MapSkin::EdgeLeft] = {6, 4, OpaqueDib(RGB(0, 255, 0))};
    skin_->images[MapSkin::EdgeRight] = {6, 4, OpaqueDib(RGB(0, 0, 255))};
    skin_->images[MapSkin::ArrowLeft] = {10, 20, OpaqueDib(RGB(255, 255, 0))};
    skin_->images[MapSkin::ArrowRight] = {10, 20, OpaqueDib(RGB(0, 255, 255))};
    Make();  // the images are read when the control is made
    const COLORREF background = RGB(10, 200, 30);
    control_->SetProperty(MapProperty::Background, background);
    MapItem* item = Add(1, {0, 0, 200, 200});  // map 50..150 x 5..105
    control_->Command(MapCommand::SetPicture, reinterpret_cast<intptr_t>(item),
                      reinterpret_cast<intptr_t>(MakeDib(16, 16, OpaqueDib(RGB(255, 0, 0)))));
    control_->Command(MapCommand::SetIcon, reinterpret_cast<intptr_t>(item),
                      reinterpret_cast<intptr_t>(LoadIconA(nullptr, IDI_APPLICATION)));
    // Counts the pixels that are no longer the picture's red in a 32 x 32 square around the item's
    // centre at 100, 55. The icon's own look does not matter that way.
    auto iconPixels = [](const doubles::Canvas& c) {
        int n = 0;
        for (int y = 39; y < 71; ++y) {
            for (int x = 84; x < 116; ++x) {
                n += c.At(x, y) != RGB(255, 0, 0);
            }
        }
        return n;
    };

    doubles::Canvas wide(300, 110);
    control_->Paint(wide.dc());
    // The edge images are 6 pixels wide and cover x 0..5 and 294..299. The arrows, 10 x 20, are
    // centred on the height at y 45..64, so the probe at y 40 finds the edge image above the
    // arrow.
    EXPECT_EQ(wide.At(2, 100), RGB(0, 255, 0)) << "left edge, stretched to the full height";
    EXPECT_EQ(wide.At(297, 100), RGB(0, 0, 255)) << "right edge";
    EXPECT_EQ(wide.At(8, 50), RGB(255, 255, 0)) << "left arrow at 5, centred";
    EXPECT_EQ(wide.At(290, 50), RGB(0, 255, 255)) << "right arrow at W - 10 - 5";
    EXPECT_EQ(wide.At(5, 40), RGB(0, 255, 0)) << "above the arrow, the edge";
    EXPECT_EQ(iconPixels(wide), 0) << "no icons without map flag 2";

    control_->SetProperty(MapProperty::Flags, MapFlag::Icons);
    control_->SetProperty(MapProperty::LoopWidth, 400);  // the band fits now
    doubles::Canvas fits(300, 110);
    control_->Paint(fits.dc());
    EXPECT_EQ(fits.At(2, 100), background) << "no edges when the band fits";
    EXPECT_EQ(fits.At(8, 50), background);
    EXPECT_GT(iconPixels(fits), 0) << "the icon at the item's centre";
}

TEST_F(MapTest, FadeRunsEightTicksAndRefusesTallMaps)
{
    Make();
    // The answer is 0 although no fade runs, so the return value does not tell whether one
    // started; the amount, still 1, does.
    EXPECT_EQ(control_->Command(MapCommand::StartFade, 0, 0), 0) << "no back buffer yet: nothing to fade";
    EXPECT_EQ(map_->FadeAmount(), 1.0f);
    doubles::Canvas canvas(300, 110);
    control_->Paint(canvas.dc());
    ASSERT_EQ(control_->Command(MapCommand::StartFade, 0, 0), 0);
    EXPECT_EQ(map_->FadeAmount(), 0.0f);
    for (int i = 0; i < 7; ++i) {
        map_->Timer(MapControl::kTimerFade);
    }
    // The seventh tick must fall short of 1 and the eighth must reach it, which pins the number of
    // ticks without fixing the steps between.
    EXPECT_LT(map_->FadeAmount(), 1.0f);
    map_->Timer(MapControl::kTimerFade);
    EXPECT_EQ(map_->FadeAmount(), 1.0f);

    manager_->DestroyWindow(window_);
    // Cleared at once, so TearDown cannot destroy the old window again if making the next one
    // fails.
    window_ = nullptr;
    Make(300, 450);
    doubles::Canvas tall(300, 450);
    control_->Paint(tall.dc());
    // A back buffer exists this time, so the refusal comes from the height, and the amount stays
    // at 1 as if nothing had been asked.
    EXPECT_EQ(control_->Command(MapCommand::StartFade, 0, 0), -1);
    EXPECT_EQ(map_->FadeAmount(), 1.0f);
}

TEST_F(MapTest, CommandsAndPropertiesAnswerAsAgreed)
{
    Make();
    MapItem* item = Add(7, {0, 0, 100, 100});
    auto at = [](MapItem* i) { return reinterpret_cast<intptr_t>(i); };
    // A result of -1 does not always mean failure: SetFlags and SetListener take effect and still
    // return it, as the next line shows for the flags. Callers have to know the command before
    // they test its result.
    EXPECT_EQ(control_->Command(MapCommand::SetFlags, at(item), MapItemFlag::Selected), -1);
    EXPECT_EQ(control_->Command(MapCommand::GetFlags, at(item), 0), MapItemFlag::Selected);
    EXPECT_EQ(control_->Command(MapCommand::SetListener, reinterpret_cast<intptr_t>(&listener_), 0), -1);
    EXPECT_EQ(control_->Command(MapCommand::SetThumbTime, at(item), 55), 0);
    // Zero is refused and leaves the earlier time in place, so the query after it still gives 55.
    EXPECT_EQ(control_->Command(MapCommand::SetThumbTime, at(item), 0), -1);
    EXPECT_EQ(control_->Command(MapCommand::GetThumbTime, at(item), 0), 55);
    EXPECT_EQ(control_->Command(MapCommand::SetIcon, at(item), 0), -1);
    EXPECT_EQ(control_->Command(MapCommand::SetRect, at(item), 0), -1);
    EXPECT_EQ(control_->Command(MapCommand::SetViewRect, 0, 0), -1);
    EXPECT_EQ(control_->Command(MapCommand::GetKey, at(item), 0), 7);
    EXPECT_EQ(control_->Command(MapCommand::FindItem, 7, 0), at(item));
    EXPECT_EQ(control_->Command(MapCommand::FindItem, 8, 0), 0);
    SIZE size = {};
    control_->Command(MapCommand::GetMapSize, at(item), reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(size.cx, 50);
    EXPECT_EQ(size.cy, 50);
    for (int cmd : {4, 5, 16, 17, 33, 100}) {
        EXPECT_EQ(control_->Command(cmd, at(item), 0), -1) << cmd;
    }
    // The second argument is 1 so that the null item is what gets refused; some commands,
    // SetThumbTime among them, turn down a zero there as well.
    for (int cmd : {1, 7, 10, 11, 12, 13, 14, 21, 22, 23, 24, 25, 26, 27, 28, 29}) {
        EXPECT_EQ(control_->Command(cmd, 0, 1), -1) << "a null item: " << cmd;
    }
    Add(8, {0, 0, 10, 10});
    MapItem* uncounted = Add(9, {0, 0, 10, 10});
    control_->Command(MapCommand::SetFlags, at(uncounted), MapItemFlag::NotCounted);
    control_->Command(MapCommand::SetFlags, at(item), MapItemFlag::Filtered);
    // Three items exist and one counts: item 7 is filtered and item 9 is marked as not counted,
    // which leaves item 8.
    EXPECT_EQ(control_->Command(MapCommand::CountVisible, 0, 0), 1);
    control_->Command(MapCommand::SetMark, at(uncounted), 1);
    // Sweeps the items that carry the given mark, here just item 9; the other two still have mark
    // 0. A rebuild relies on this to drop windows it did not meet again.
    EXPECT_EQ(control_->Command(MapCommand::RemoveByMark, 1, 0), 0);
    EXPECT_EQ(control_->Command(MapCommand::FindItem, 9, 0), 0);
    // A null item asks for the first one in the list, which is the item added first.
    EXPECT_EQ(control_->Command(MapCommand::NextItem, 0, 0), at(item));

    EXPECT_EQ(Property(MapProperty::Step), 40) << "the step at start";
    EXPECT_EQ(control_->SetProperty(6, 1), -1);
    int untouched = 77;
    // An unknown property is refused when set, but reading it reports success and leaves the
    // caller's variable alone, so that variable needs a value beforehand.
    EXPECT_EQ(control_->GetProperty(6, &untouched), 0);
    EXPECT_EQ(untouched, 77);
    // The argument counts in hundredths and is signed: -10 takes the zoom from 1 to 0.9.
    EXPECT_EQ(control_->Command(MapCommand::SetZoom, -10, 0), 0);
    EXPECT_FLOAT_EQ(map_->Geometry().zoom, 0.9f);
}

}  // namespace
