// The Veve View: its pieces, its window's life, and frames drawn by the real video library and read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Raii.h"
#include "common/RefCounted.h"
#include "veve/Overview3D.h"
#include "veve/VeveModel.h"
#include "veve/VeveView.h"
#include "veve/tests/ViewDoubles.h"
#include "video/IRenderContext3D.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

namespace {

const RECT kWork = {0, 0, 1024, 768};

POINT& Cursor()
{
    static POINT cursor = {0, 0};
    return cursor;
}
BOOL WINAPI CursorAt(POINT* out)
{
    *out = Cursor();
    return TRUE;
}

// Solid bitmaps for the arrows.
struct Images : IViewImages {
    HBITMAP LoadImage(int id) override
    {
        ++loads;
        return Solid(id == VeveViewWnd::kLeftArrow ? RGB(0, 200, 0) : RGB(200, 0, 200), 20, 30);
    }
    static HBITMAP Solid(COLORREF colour, int width, int height)
    {
        WindowDc screen(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), width, height);
        MemoryDc dc(screen.Get());
        HGDIOBJ old = SelectObject(dc.Get(), bitmap);
        RECT all = {0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc.Get(), &all, brush);
        DeleteObject(brush);
        SelectObject(dc.Get(), old);
        return bitmap;
    }
    int loads = 0;
};

// A view over the whole 1024 x 768 work area with the real video device, its device readied and its window shown;
// a loop of length 6 at position 0.
class ViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        IVideoDevice* made = nullptr;
        ASSERT_EQ(0, CreateVideoDevice(&made));
        device.Reset(made);
        host.video = device.Get();
        host.capture = &capture;
        model.Reset(VeveModel::Make(&host.screen));
        model->SetLength(6);
        VeveViewSeams seams;
        seams.images = &images;
        seams.screen = &host.screen;
        seams.cursorPos = CursorAt;
        view.reset(new VeveViewWnd(&host, seams));
        view->SetModel(model.Get());
        ASSERT_EQ(0, view->CreateViewWindow());
        WindowDc screen(nullptr);
        ASSERT_EQ(0, view->PrepareDevice(screen.Get(), &kWork));
        ASSERT_EQ(0, view->ShowViewWindow());
        capture.calls.clear();
    }
    void TearDown() override
    {
        view.reset();
        model.Reset();  // the entries' thumbnails go before the device
        surfaces.clear();
        device.Reset();
    }
    // A window by its screen rectangle at position 0.
    IVeveWindow* Add(int n, const RECT& r, IVideoSurface* thumbnail = nullptr)
    {
        IVeveWindow* entry = model->AddWindow(scrollertest::Window(n));
        const double loop[4] = {r.left / 1024.0, r.top / 768.0, r.right / 1024.0, r.bottom / 768.0};
        entry->SetRect(loop);
        if (thumbnail) {
            entry->SetThumbnail(thumbnail);
        }
        return entry;
    }
    IVideoSurface* Surface(int width, int height, COLORREF colour)
    {
        IVideoSurface* s = device->CreateSurface(width, height, false, false, true);
        EXPECT_NE(nullptr, s);
        s->ColorFill(nullptr, colour);
        surfaces.emplace_back(s);
        return s;
    }
    IVideoSurface* Keyed(int width, int height)
    {
        IVideoSurface* s = Surface(width, height, RGB(255, 0, 255));
        s->SetColorKey(0x00FF00FF);
        return s;
    }
    COLORREF At(int x, int y)
    {
        IVideoSurface* back = view->GetContext()->GetBackBuffer();
        HDC dc = back->GetDC();
        COLORREF c = GetPixel(dc, x, y);
        back->ReleaseDC(dc);
        return c;
    }

    Ref<IVideoDevice> device;
    viewtest::Host host;
    viewtest::Capture capture;
    Images images;
    Ref<IVeveModel> model;
    std::vector<Ref<IVideoSurface>> surfaces;
    std::unique_ptr<VeveViewWnd> view;
};

struct PieceWindow {
    RECT rect;
    bool keyed;
    bool missing;
};
struct ExpectedPiece {
    RECT rect;
    int window;  // index into the case's windows, -1 for the desktop
};
struct PieceCase {
    const char* name;
    std::vector<PieceWindow> windows;  // top of the z-order first, as in the loop's list
    std::vector<ExpectedPiece> pieces;
    int windowCount;
};

bool Same(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST_F(ViewTest, PiecesAreTheVisiblePartsOfEveryWindow)
{
    const RECT a = {100, 100, 300, 200};
    const PieceCase cases[] = {
        {"no window: the desktop alone", {}, {{kWork, -1}}, 0},
        {"one window cuts the desktop left, right, above and below",
         {{a, false, false}},
         {{{0, 0, 100, 768}, -1}, {{300, 0, 1024, 768}, -1}, {{100, 0, 300, 100}, -1}, {{100, 200, 300, 768}, -1},
          {a, 0}},
         1},
        {"a missing window is not drawn and not counted",
         {{kWork, false, true}, {a, false, false}},
         {{{0, 0, 100, 768}, -1}, {{300, 0, 1024, 768}, -1}, {{100, 0, 300, 100}, -1}, {{100, 200, 300, 768}, -1},
          {a, 1}},
         1},
        {"overlapping windows",
         {{{200, 150, 400, 250}, false, false}, {a, false, false}},
         {{{0, 0, 100, 768}, -1},
          {{400, 0, 1024, 768}, -1},
          {{300, 0, 400, 150}, -1},
          {{300, 250, 400, 768}, -1},
          {{100, 0, 300, 100}, -1},
          {{100, 200, 200, 768}, -1},
          {{200, 250, 300, 768}, -1},
          {{100, 100, 200, 200}, 1},
          {{200, 100, 300, 150}, 1},
          {{200, 150, 400, 250}, 0}},
         2},
        {"a fully covered window leaves no piece",
         {{{50, 50, 500, 500}, false, false}, {a, false, false}},
         {{{0, 0, 50, 768}, -1},
          {{50, 0, 100, 50}, -1},
          {{50, 500, 100, 768}, -1},
          {{500, 0, 1024, 768}, -1},
          {{300, 0, 500, 50}, -1},
          {{300, 500, 500, 768}, -1},
          {{100, 0, 300, 50}, -1},
          {{100, 500, 300, 768}, -1},
          {{50, 50, 500, 500}, 0}},
         2},
        {"a colour-keyed window over an opaque one keeps it whole",
         {{{150, 120, 250, 180}, true, false}, {a, false, false}},
         {{{0, 0, 100, 768}, -1},
          {{300, 0, 1024, 768}, -1},
          {{100, 0, 300, 100}, -1},
          {{100, 200, 300, 768}, -1},
          {a, 1},
          {{150, 120, 250, 180}, 0}},
         2},
        {"a window partly off the view is cut to it",
         {{{900, 600, 1200, 900}, false, false}},
         {{{0, 0, 900, 768}, -1}, {{900, 0, 1024, 600}, -1}, {{900, 600, 1024, 768}, 0}},
         1},
    };
    IVideoSurface* key = Keyed(8, 8);
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        model->RemoveAll();
        std::vector<IVeveWindow*> entries;
        for (size_t i = 0; i < c.windows.size(); ++i) {
            IVeveWindow* e = Add(static_cast<int>(i) + 1, c.windows[i].rect, c.windows[i].keyed ? key : nullptr);
            if (c.windows[i].missing) {
                e->SetFlags(VeveWindowMissing);
            }
            entries.push_back(e);
        }
        ASSERT_EQ(0, view->ComputePieces());
        EXPECT_EQ(c.windowCount, view->GetWindowCount());
        ASSERT_EQ(static_cast<int>(c.pieces.size()), view->GetPieceCount());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const ViewPiece& got = view->GetPieces()[i];
            EXPECT_TRUE(Same(c.pieces[i].rect, got.rect)) << i << " " << Text(got.rect);
            EXPECT_EQ(c.pieces[i].window < 0 ? nullptr : entries[static_cast<size_t>(c.pieces[i].window)], got.entry)
                << i;
        }
    }
}

// The screen shows the Veve from the position on: a window just past the seam on the far side of the loop shows
// at the screen's left, one half a loop away does not show.
TEST_F(ViewTest, PiecesFollowWindowsRoundTheSeam)
{
    model->SetPosition(2.9);
    IVeveWindow* wrapped = model->AddWindow(scrollertest::Window(1));
    const double across[4] = {-2.95, 0.25, -2.75, 0.5};
    wrapped->SetRect(across);
    IVeveWindow* away = model->AddWindow(scrollertest::Window(2));
    const double halfLoopAway[4] = {0.0, 0.0, 0.3, 1.0};
    away->SetRect(halfLoopAway);
    ASSERT_EQ(0, view->ComputePieces());
    EXPECT_EQ(2, view->GetWindowCount());
    ASSERT_EQ(5, view->GetPieceCount());
    const ViewPiece& last = view->GetPieces()[4];
    EXPECT_EQ(wrapped, last.entry);
    EXPECT_TRUE(Same(RECT{154, 192, 359, 384}, last.rect)) << Text(last.rect);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nullptr, view->GetPieces()[i].entry);
    }
}

// Colour-keyed windows below many crossing ones make more pieces than the arrays' usual bound: the frame fails
// instead of writing past its array, and the next one works again. Too many windows for the pool fail as well.
TEST_F(ViewTest, PieceArraysNeverOverflow)
{
    const int kStrips = 34;
    int n = 0;
    for (int i = kStrips - 1; i >= 0; --i) {
        const int y = 10 + i * (740 / kStrips), x = 10 + i * (1000 / kStrips);
        Add(++n, RECT{0, y, 1024, y + 10});
        Add(++n, RECT{x, 0, x + 14, 768});
    }
    IVideoSurface* key = Keyed(8, 8);
    std::vector<IVeveWindow*> keyed;
    for (int i = 0; i < kStrips; ++i) {
        keyed.push_back(Add(++n, kWork, key));
    }
    EXPECT_EQ(-1, view->ComputePieces());
    EXPECT_EQ(nullptr, view->GetPieces());
    EXPECT_EQ(-1, view->DrawView(VeveViewThumbnails));
    for (IVeveWindow* e : keyed) {
        e->SetFlags(VeveWindowMissing);
    }
    ASSERT_EQ(0, view->ComputePieces());
    const int bound = (2 * 2 * kStrips + 1) * (2 * 2 * kStrips + 1);
    EXPECT_GT(view->GetPieceCount(), 1000);
    EXPECT_LE(view->GetPieceCount(), bound);

    model->RemoveAll();
    for (int i = 0; i < 115; ++i) {
        Add(i + 1, RECT{i * 8, 0, i * 8 + 8, 8});
    }
    EXPECT_EQ(-1, view->ComputePieces());
    model->RemoveAll();
    Add(1, RECT{0, 0, 8, 8});
    EXPECT_EQ(0, view->ComputePieces());
}

// One frame of thumbnails drawn into the back buffer: the desktop picture where no window is, copies and
// stretches of the thumbnails, grey for a window without one, and a colour-keyed window showing what is below.
TEST_F(ViewTest, ThumbnailFrameIsDrawnIntoTheBackBuffer)
{
    capture.snapshot = Surface(1024, 768, RGB(0, 0, 255));
    IVideoSurface* half = Surface(100, 50, RGB(0, 255, 0));
    RECT right = {50, 0, 100, 50};
    half->ColorFill(&right, RGB(0, 255, 255));
    IVideoSurface* keyed = Keyed(100, 60);
    RECT opaque = {50, 0, 100, 60};
    keyed->ColorFill(&opaque, RGB(255, 255, 0));
    Add(1, RECT{150, 120, 250, 180}, keyed);
    Add(2, RECT{100, 100, 300, 200}, Surface(200, 100, RGB(255, 0, 0)));
    Add(3, RECT{400, 100, 600, 200}, half);
    Add(4, RECT{700, 100, 800, 200});
    ASSERT_EQ(0, view->ComputePieces());
    ASSERT_EQ(0, view->DrawView(VeveViewThumbnails));
    struct {
        const char* name;
        int x, y;
        COLORREF expected;
    } cases[] = {
        {"desktop", 10, 10, RGB(0, 0, 255)},
        {"desktop between windows", 350, 150, RGB(0, 0, 255)},
        {"copied thumbnail", 110, 110, RGB(255, 0, 0)},
        {"copied thumbnail's last pixel", 299, 199, RGB(255, 0, 0)},
        {"stretched thumbnail, left half", 440, 150, RGB(0, 255, 0)},
        {"stretched thumbnail, right half", 560, 150, RGB(0, 255, 255)},
        {"no thumbnail", 750, 150, RGB(0x3C, 0x3C, 0x3C)},
        {"through the colour key", 170, 150, RGB(255, 0, 0)},
        {"the keyed window's own pixels", 230, 150, RGB(255, 255, 0)},
        {"below every window", 500, 700, RGB(0, 0, 255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, At(c.x, c.y)) << c.name;
    }

    // Without a desktop picture the desktop is the system's background colour.
    capture.snapshot = nullptr;
    ASSERT_EQ(0, view->ComputePieces());
    ASSERT_EQ(0, view->DrawView(VeveViewThumbnails));
    const COLORREF background = GetSysColor(COLOR_BACKGROUND);
    EXPECT_EQ(background, At(10, 10));
    EXPECT_EQ(RGB(255, 0, 0), At(110, 110));
}

// A window that leaves the Veve after the last frame (closed while the view was up) is not in the frame that
// hiding the view draws once more: its entry is gone, and only the windows still on the Veve are drawn.
TEST_F(ViewTest, HidingDrawsOnlyTheWindowsStillOnTheVeve)
{
    capture.snapshot = Surface(1024, 768, RGB(0, 0, 255));
    Add(1, RECT{100, 100, 300, 200}, Surface(200, 100, RGB(255, 0, 0)));
    IVeveWindow* closed = Add(2, RECT{400, 100, 600, 200}, Surface(200, 100, RGB(0, 255, 0)));
    ASSERT_EQ(0, view->ComputePieces());
    ASSERT_EQ(0, view->DrawView(VeveViewThumbnails));
    EXPECT_EQ(RGB(0, 255, 0), At(500, 150));
    ASSERT_EQ(0, model->RemoveWindow(closed));
    ASSERT_EQ(0, view->HideViewWindow());
    EXPECT_EQ(RGB(255, 0, 0), At(110, 110));
    EXPECT_EQ(RGB(0, 0, 255), At(500, 150)) << "the closed window's picture was drawn";
}

// The overview drawn over a black frame: the window in front shows its red thumbnail near the middle of the
// screen, curved or flat; the corners stay black.
TEST_F(ViewTest, OverviewFrameShowsTheWindowOnTheCylinder)
{
    model->SetLength(2.5);
    model->SetPosition(-0.5);
    IVeveWindow* entry = model->AddWindow(scrollertest::Window(1));
    const double rect[4] = {-0.25, 0.0, 0.25, 1.0};
    entry->SetRect(rect);
    // Thumbnails reach the overview through their cells of the atlas, the one texture it draws from.
    IVideoSurface* thumbnail = Surface(128, 128, RGB(255, 0, 0));
    ASSERT_GE(thumbnail->AttachToAtlas(nullptr), 0);
    entry->SetThumbnail(thumbnail);
    for (int tangent = 0; tangent < 2; ++tangent) {
        SCOPED_TRACE(tangent ? "tangent quad" : "curved band");
        host.settings.DrawTangent3D = tangent;
        view->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
        ASSERT_EQ(0, view->ComputePieces());
        ASSERT_EQ(0, view->DrawView(VeveViewOverview));
        int red = 0, redOutsideMiddle = 0;
        IVideoSurface* back = view->GetContext()->GetBackBuffer();
        HDC dc = back->GetDC();
        for (int y = 0; y < 768; y += 4) {
            for (int x = 0; x < 1024; x += 4) {
                const COLORREF c = GetPixel(dc, x, y);
                if (GetRValue(c) > 100 && GetRValue(c) > 2 * GetGValue(c) && GetRValue(c) > 2 * GetBValue(c)) {
                    ++red;
                    redOutsideMiddle += x < 256 || x >= 768;
                }
            }
        }
        const COLORREF corner = GetPixel(dc, 2, 2), otherCorner = GetPixel(dc, 1020, 764);
        back->ReleaseDC(dc);
        EXPECT_GT(red, 100);
        EXPECT_EQ(0, redOutsideMiddle);
        EXPECT_EQ(0u, corner);
        EXPECT_EQ(0u, otherCorner);
    }
}

TEST_F(ViewTest, ArrowsPointWhereTheVeveScrollsAndCountTheRows)
{
    ASSERT_EQ(2, images.loads);  // both, once, with the first context
    host.viewInput.edge = true;
    struct {
        const char* name;
        float velocity;
        int cursorY;
        int direction, count;
        POINT inside, outside;
        COLORREF colour;
    } cases[] = {
        {"right, upper third", 12, 0, 1, 3, {955, 20}, {940, 20}, RGB(200, 0, 200)},
        {"right, middle", 12, 384, 1, 2, {975, 384}, {960, 384}, RGB(200, 0, 200)},
        {"left, last row", -12, 767, -1, 1, {15, 740}, {35, 740}, RGB(0, 200, 0)},
    };
    ASSERT_EQ(0, view->ComputePieces());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.viewInput.velocity = c.velocity;
        Cursor() = POINT{500, c.cursorY};
        view->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
        ASSERT_EQ(0, view->DrawView(VeveViewScrollArrows));
        EXPECT_EQ(c.direction, view->GetArrowDirection());
        EXPECT_EQ(c.count, view->GetArrowCount());
        EXPECT_EQ(c.colour, At(c.inside.x, c.inside.y));
        EXPECT_EQ(0u, At(c.outside.x, c.outside.y));
    }
    // Not at an edge (a middle-button drag): no arrows.
    host.viewInput.edge = false;
    ASSERT_EQ(0, view->DrawView(VeveViewScrollArrows));
    EXPECT_EQ(0, view->GetArrowCount());
}

TEST_F(ViewTest, WindowIsATopmostDisabledPopupThatHidesTheCursorAtTheEdge)
{
    HWND hwnd = view->GetHwnd();
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ("Marrowins Veve View", title);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    EXPECT_EQ(DWORD(WS_POPUP | WS_DISABLED), style & DWORD(WS_POPUP | WS_DISABLED | WS_CHILD | WS_CAPTION));
    EXPECT_EQ(DWORD(WS_EX_TOPMOST | WS_EX_TOOLWINDOW), GetWindowLongA(hwnd, GWL_EXSTYLE) & 0xFF);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT r;
    ASSERT_EQ(0, view->GetViewRect(&r));
    EXPECT_TRUE(Same(kWork, r));
    EXPECT_EQ(-1, view->CreateViewWindow());  // one window per view

    host.viewInput.edge = true;
    EXPECT_EQ(0, view->OnSetCursor());
    EXPECT_EQ(nullptr, GetCursor());
    host.viewInput.edge = false;
    EXPECT_EQ(0, view->OnSetCursor());
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), GetCursor());
}

namespace {

// The view window's z-order changes as its procedure sees them: whether it was topmost after each.
std::vector<bool> zOrderChanges;
WNDPROC viewProcedure = nullptr;

LRESULT CALLBACK RecordZOrder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WINDOWPOSCHANGED && !(reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_NOZORDER)) {
        zOrderChanges.push_back((GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    }
    return CallWindowProcA(viewProcedure, hwnd, message, wParam, lParam);
}

}  // namespace

// Each frame sets the view topmost; the first frame after a window got a new thumbnail (the copy may have
// stacked that window above the view on the display) takes it out of the topmost band and back, so that it is
// stacked anew; frames without a new thumbnail leave the band alone. The view ends every frame topmost.
TEST_F(ViewTest, AFrameAfterANewThumbnailStacksTheViewAnew)
{
    IVeveWindow* entry = Add(1, RECT{100, 100, 300, 200}, Surface(200, 100, RGB(255, 0, 0)));
    entry->SetThumbnailTime(5000);
    HWND hwnd = view->GetHwnd();
    viewProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordZOrder)));
    ASSERT_NE(nullptr, viewProcedure);
    struct {
        const char* name;
        unsigned thumbnailTime;  // 0: the thumbnail stays as it was
        bool leavesTheBand;
    } frames[] = {
        {"a thumbnail taken since the show", 0, true},
        {"nothing new", 0, false},
        {"a new thumbnail", 7000, true},
        {"nothing new again", 0, false},
    };
    for (const auto& f : frames) {
        if (f.thumbnailTime) {
            entry->SetThumbnailTime(f.thumbnailTime);
        }
        zOrderChanges.clear();
        ASSERT_EQ(0, view->ComputePieces());
        ASSERT_EQ(0, view->DrawView(VeveViewThumbnails));
        bool left = false;
        for (bool topmost : zOrderChanges) {
            left = left || !topmost;
        }
        EXPECT_EQ(f.leavesTheBand, left) << f.name;
        EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) << f.name;
    }
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(viewProcedure));
}

// The desktop is photographed at the first show and after a request; the windows below are repainted through
// the layered view as it hides, unless a window is being moved; the pool is emptied when hidden.
TEST_F(ViewTest, ShowAndHideCollectTheDesktopAndRepaintTheWindowsBelow)
{
    HWND hwnd = view->GetHwnd();
    Add(1, RECT{100, 100, 300, 200});
    ASSERT_EQ(0, view->ComputePieces());
    ASSERT_EQ(0, view->HideViewWindow());
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(0, GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(std::vector<std::string>({"collect", "redraw"}), capture.calls);
    EXPECT_EQ(UINT(0x531), capture.redrawFlags);
    EXPECT_EQ(nullptr, view->GetPieces());
    EXPECT_EQ(-1, view->ComputePieces());  // no pool until the next show
    EXPECT_EQ(-1, view->DrawView(VeveViewThumbnails));

    struct {
        const char* name;
        bool recollect;
        bool moving;
        std::vector<std::string> show, hide;
    } cases[] = {
        {"shown again: the old desktop picture", false, false, {}, {"collect", "redraw"}},
        {"after a request: a new picture", true, false, {"collect", "park", "snapshot", "restore"}, {"collect", "redraw"}},
        {"a window being moved: simply hidden", false, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.recollect) {
            view->RecollectDesktop();
        }
        capture.calls.clear();
        ASSERT_EQ(0, view->ShowViewWindow());
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(c.show, capture.calls);
        EXPECT_EQ(0, view->ComputePieces());
        host.hooks.moving = c.moving;
        capture.calls.clear();
        ASSERT_EQ(0, view->HideViewWindow());
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_EQ(c.hide, capture.calls);
        host.hooks.moving = false;
    }
}

TEST(ViewDeviceTest, WithoutAVideoDeviceTheViewDrawsNothingAndHasNoRect)
{
    viewtest::Host host;
    VeveViewSeams seams;
    seams.screen = &host.screen;
    VeveViewWnd view(&host, seams);
    EXPECT_EQ(-1, view.PrepareDevice(nullptr, &kWork));  // no window yet
    ASSERT_EQ(0, view.CreateViewWindow());
    WindowDc screen(nullptr);
    EXPECT_EQ(-1, view.PrepareDevice(screen.Get(), &kWork));
    RECT r;
    EXPECT_EQ(-1, view.GetViewRect(&r));
    EXPECT_TRUE(view.IsDeviceLost());
    ASSERT_EQ(0, view.ShowViewWindow());
    EXPECT_EQ(-1, view.ComputePieces());  // no model
    EXPECT_EQ(-1, view.DrawView(VeveViewThumbnails | VeveViewOverview));
    EXPECT_EQ(0, view.HideViewWindow());
}

}  // namespace
