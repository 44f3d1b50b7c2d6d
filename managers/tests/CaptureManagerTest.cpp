#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "testsupport/ProcessWindow.h"

#include <memory>
#include <thread>
#include <vector>

#include "CaptureFakes.h"
#include "host/Commands.h"
#include "testsupport/StandInWindowServices.h"
#include "managers/CaptureManager.h"
#include "veve/VeveModel.h"

namespace {

const UINT kRepaint = RDW_INVALIDATE | RDW_UPDATENOW;

// A manager over the fake source and a dispatcher that runs commands at once, with its list made as the
// capture thread makes it. Every surface a test made must be gone at its end.
class CaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, host.video) << "no video device";
        baseline = host.video->GetSurfaceCount();
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &source.workArea, 0);
        dispatcher.SetOwner(&manager);
        ASSERT_EQ(0, manager.ThreadInit());
    }
    void TearDown() override
    {
        manager.ThreadExit();
        host.applied.clear();
        if (host.video) {
            // The desktop snapshot is the manager's own until it goes.
            const int snapshot = manager.GetDesktopSnapshot() ? 1 : 0;
            EXPECT_EQ(baseline + snapshot, host.video->GetSurfaceCount()) << "surfaces left alive";
        }
    }
    Ref<IVideoSurface> Capture(HWND window, int flags = 0, IVideoSurface* reuse = nullptr)
    {
        return Ref<IVideoSurface>(manager.CaptureWindow(window, reuse, flags));
    }
    // The window's two colours at the middle of each half.
    void ExpectHalves(IVideoSurface* surface, const TestWindow& window)
    {
        const int w = surface->GetWidth(), h = surface->GetHeight();
        EXPECT_PRED3(NearColour, AsPixel(window.GetLook().left), SurfacePixel(surface, w / 4, h / 2), 8);
        EXPECT_PRED3(NearColour, AsPixel(window.GetLook().right), SurfacePixel(surface, 3 * w / 4, h / 2), 8);
    }

    CaptureHost host;
    FakeCaptureSource source;
    FakeDispatcher dispatcher;
    CaptureManager manager{&host, &dispatcher, &source};
    int baseline = 0;
};

// ---- copying one window

TEST_F(CaptureTest, RefusesWindowsThatMustNotOrCannotBeCopied)
{
    struct Case {
        const char* name;
        void (*prepare)(HWND window);
        int flags;
    };
    const Case cases[] = {
        {"a destroyed window", [](HWND w) { DestroyWindow(w); }, 0},
        {"a hidden window", [](HWND w) { ShowWindow(w, SW_HIDE); }, 0},
        {"a minimized window", [](HWND w) { ShowWindow(w, SW_SHOWMINNOACTIVE); }, 0},
        {"a click-through window",
         [](HWND w) { SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_TRANSPARENT); }, 0},
        {"the mouse-capture window, moved out of sight", [](HWND w) { SetCapture(w); }, CaptureOutOfSight},
    };
    EXPECT_EQ(nullptr, manager.CaptureWindow(nullptr, nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window(120, 120, 60, 40);
        c.prepare(window.Get());
        const LONG prepared = GetWindowLongA(window.Get(), GWL_EXSTYLE);
        EXPECT_EQ(nullptr, manager.CaptureWindow(window.Get(), nullptr, c.flags));
        EXPECT_EQ(baseline, host.video->GetSurfaceCount());
        if (IsWindow(window.Get())) {
            EXPECT_EQ(prepared, GetWindowLongA(window.Get(), GWL_EXSTYLE));
        }
        ReleaseCapture();
    }
    // Holding the capture refuses only when the window would be moved away.
    TestWindow held(120, 120, 60, 40);
    SetCapture(held.Get());
    EXPECT_TRUE(Capture(held.Get(), 0));
    ReleaseCapture();
}

TEST_F(CaptureTest, OnScreenWindowIsCopiedAsItPaintedAndKeepsItsStyle)
{
    TestWindow window(200, 150, 120, 80);
    ASSERT_TRUE(WaitUntil([&] { return window.Paints() > 0; }));
    const LONG exStyle = GetWindowLongA(window.Get(), GWL_EXSTYLE);
    const RECT before = window.Rect();

    Ref<IVideoSurface> surface = Capture(window.Get());
    ASSERT_TRUE(surface);
    EXPECT_EQ(1, surface->GetRefCount());
    EXPECT_EQ(120, surface->GetWidth());
    EXPECT_EQ(80, surface->GetHeight());
    ExpectHalves(surface.Get(), window);
    EXPECT_EQ(exStyle, GetWindowLongA(window.Get(), GWL_EXSTYLE)) << "the copy's layering is taken off again";
    const RECT after = window.Rect();
    EXPECT_TRUE(EqualRect(&before, &after));
    DWORD key = 0;
    EXPECT_EQ(-1, surface->GetColorKey(&key));
    EXPECT_EQ(-1, surface->GetAtlasCell());
}

// Counts the changes of a window's extended style that it is told of (the layered copy makes two).
struct ExStyleChanges {
    explicit ExStyleChanges(HWND window) : window_(window)
    {
        SetPropA(window, "ExStyleChanges", this);
        old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    ~ExStyleChanges()
    {
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
        RemovePropA(window_, "ExStyleChanges");
    }
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = static_cast<ExStyleChanges*>(GetPropA(w, "ExStyleChanges"));
        if (msg == WM_STYLECHANGED && wp == static_cast<WPARAM>(GWL_EXSTYLE)) {
            ++self->count;
        }
        return CallWindowProcA(self->old_, w, msg, wp, lp);
    }
    HWND window_;
    WNDPROC old_;
    int count = 0;
};

// A window that shows its whole picture on the screen (on it, uncovered, painted) is copied from the screen as
// it is; one that another window covers in part, or that has something left to paint, goes through the layered
// copy. Both thumbnails show the window's own picture.
TEST_F(CaptureTest, OnlyAWindowThatShowsItsWholePictureIsCopiedWithoutLayering)
{
    TestWindow window(200, 300, 120, 80);
    ASSERT_TRUE(WaitUntil([&] { return window.Paints() > 0; }));
    ExStyleChanges changes(window.Get());
    TestWindow::Look yellow;
    yellow.left = yellow.right = RGB(250, 250, 0);
    struct Case {
        const char* name;
        bool covered, unpainted;
        int changes;
    } cases[] = {
        {"uncovered and painted", false, false, false},
        {"covered in part", true, false, 2},
        {"something left to paint", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestWindow> cover;
        if (c.covered) {
            cover.reset(new TestWindow(170, 300, 90, 80, yellow));  // over the left half
            ASSERT_TRUE(WaitUntil([&] { return cover->Paints() > 0; }));
            SetWindowPos(cover->Get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        if (c.unpainted) {
            InvalidateRect(window.Get(), nullptr, FALSE);
        }
        changes.count = 0;
        Ref<IVideoSurface> surface = Capture(window.Get());
        ASSERT_TRUE(surface);
        ExpectHalves(surface.Get(), window);
        EXPECT_EQ(c.changes, changes.count);
    }
}

TEST_F(CaptureTest, AlreadyLayeredWindowIsCopiedWithoutChangingItsStyle)
{
    TestWindow window(340, 150, 100, 60, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(window.Get(), 0, 255, LWA_ALPHA));
    RedrawWindow(window.Get(), nullptr, nullptr, kRepaint);
    const LONG exStyle = GetWindowLongA(window.Get(), GWL_EXSTYLE);
    ASSERT_TRUE(exStyle & WS_EX_LAYERED);

    Ref<IVideoSurface> surface = Capture(window.Get());
    ASSERT_TRUE(surface);
    ExpectHalves(surface.Get(), window);
    EXPECT_EQ(exStyle, GetWindowLongA(window.Get(), GWL_EXSTYLE));
    BYTE alpha = 0;
    DWORD how = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window.Get(), nullptr, &alpha, &how));
    EXPECT_EQ(255, alpha);
    EXPECT_EQ(DWORD(LWA_ALPHA), how);
}

TEST_F(CaptureTest, OffScreenWindowMarkedForPrintingIsCopiedByPrinting)
{
    TestWindow window(-3000, 200, 90, 50);
    source.flags[window.Get()] = MarrowinsFlagCaptureByPrint;
    const LONG exStyle = GetWindowLongA(window.Get(), GWL_EXSTYLE);

    Ref<IVideoSurface> surface = Capture(window.Get());
    ASSERT_TRUE(surface);
    EXPECT_EQ(90, surface->GetWidth());
    ExpectHalves(surface.Get(), window);
    EXPECT_EQ(exStyle, GetWindowLongA(window.Get(), GWL_EXSTYLE)) << "printing needs no layering";
    DWORD key = 0;
    EXPECT_EQ(-1, surface->GetColorKey(&key)) << "an opaque background sets no key";
}

// A window of another thread of this process that takes its time to print: the surface's DC stays taken until
// it has drawn, so the copy holds its picture.
TEST_F(CaptureTest, PrintingWaitsForASlowWindowOfAnotherThread)
{
    TestWindow::Look look;
    look.printDelayMs = 700;  // longer than the capture gives a window to answer
    HWND hwnd = nullptr;
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread painter([&] {
        TestWindow window(-3000, 250, 80, 40, look);
        hwnd = window.Get();
        SetEvent(made);
        while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
            }
        }
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(made, 10000));
    source.flags[hwnd] = MarrowinsFlagCaptureByPrint;
    Ref<IVideoSurface> surface = Capture(hwnd);
    SetEvent(done);
    painter.join();
    CloseHandle(made);
    CloseHandle(done);
    ASSERT_TRUE(surface);
    const int w = surface->GetWidth(), h = surface->GetHeight();
    EXPECT_PRED3(NearColour, AsPixel(look.left), SurfacePixel(surface.Get(), w / 4, h / 2), 8);
    EXPECT_PRED3(NearColour, AsPixel(look.right), SurfacePixel(surface.Get(), 3 * w / 4, h / 2), 8);
}

TEST_F(CaptureTest, TransparentPrintBackgroundBecomesTheColourKey)
{
    TestWindow::Look look;
    look.ownPrint = true;
    look.printKey = RGB(10, 20, 200);  // red and blue differ, so a swapped key would show
    TestWindow window(-3000, 300, 40, 30, look);
    source.flags[window.Get()] = MarrowinsFlagCaptureByPrint | MarrowinsFlagOnVeve;

    Ref<IVideoSurface> surface = Capture(window.Get());
    ASSERT_TRUE(surface);
    DWORD key = 0;
    ASSERT_EQ(0, surface->GetColorKey(&key));
    EXPECT_EQ(0x000A14C8u, key);
    EXPECT_EQ(key, SurfacePixel(surface.Get(), 5, 5));
}

TEST_F(CaptureTest, SurfaceOfTheWindowsSizeIsReusedAndAnyOtherReplaced)
{
    TestWindow window(-3000, 400, 64, 48);
    source.flags[window.Get()] = MarrowinsFlagCaptureByPrint;
    Ref<IVideoSurface> first = Capture(window.Get());
    ASSERT_TRUE(first);

    Ref<IVideoSurface> again = Capture(window.Get(), 0, first.Get());
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_EQ(2, first->GetRefCount()) << "the caller receives a reference of its own";
    again.Reset();

    SetWindowPos(window.Get(), nullptr, 0, 0, 32, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Ref<IVideoSurface> resized = Capture(window.Get(), 0, first.Get());
    ASSERT_TRUE(resized);
    EXPECT_NE(first.Get(), resized.Get());
    EXPECT_EQ(32, resized->GetWidth());
    EXPECT_EQ(24, resized->GetHeight());
    EXPECT_EQ(1, first->GetRefCount()) << "the surface passed in stays the caller's";
    ExpectHalves(resized.Get(), window);
}

// One copy of each picture: thumbnails live in system memory, where drawing into them and reading them back
// needs no second copy.
TEST_F(CaptureTest, ThumbnailsAreKeptInSystemMemory)
{
    TestWindow window(60, 60, 64, 48);
    Ref<IVideoSurface> surface = Capture(window.Get(), CaptureToAtlas);
    ASSERT_TRUE(surface);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_TRUE(SUCCEEDED(surface->GetDirectDrawSurface()->GetSurfaceDesc(&desc)));
    EXPECT_NE(0u, desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(0u, desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    ExpectHalves(surface.Get(), window);
}

TEST_F(CaptureTest, AtlasCellAndOutOfSightCopyPutTheWindowBack)
{
    TestWindow window(460, 150, 80, 60);
    ASSERT_TRUE(WaitUntil([&] { return window.Paints() > 0; }));
    const RECT before = window.Rect();
    const LONG exStyle = GetWindowLongA(window.Get(), GWL_EXSTYLE);

    Ref<IVideoSurface> inAtlas = Capture(window.Get(), CaptureToAtlas);
    ASSERT_TRUE(inAtlas);
    EXPECT_GE(inAtlas->GetAtlasCell(), 0);

    Ref<IVideoSurface> away = Capture(window.Get(), CaptureToAtlas | CaptureOutOfSight);
    ASSERT_TRUE(away);
    const RECT after = window.Rect();
    EXPECT_TRUE(EqualRect(&before, &after)) << "moved back to " << after.left << ", " << after.top;
    EXPECT_EQ(exStyle, GetWindowLongA(window.Get(), GWL_EXSTYLE));
}

// A window on a thread of its own, which either keeps handling messages (holding the mouse capture) or stops
// handling them, as a hung application does.
class WindowThread {
public:
    enum Mode { HoldCapture, Hang };
    explicit WindowThread(Mode mode) : mode_(mode)
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        quit_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Body, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    ~WindowThread()
    {
        SetEvent(quit_);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(quit_);
        CloseHandle(ready_);
    }
    HWND Get() const { return hwnd_; }

private:
    static DWORD WINAPI Body(void* param)
    {
        auto* self = static_cast<WindowThread*>(param);
        TestWindow window(560, 150, 50, 40);
        self->hwnd_ = window.Get();
        if (self->mode_ == HoldCapture) {
            SetCapture(window.Get());
        }
        PumpMessages();
        SetEvent(self->ready_);
        if (self->mode_ == Hang) {
            WaitForSingleObject(self->quit_, 10000);
        } else {
            while (MsgWaitForMultipleObjects(1, &self->quit_, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                PumpMessages();
            }
            ReleaseCapture();
        }
        return 0;
    }

    Mode mode_;
    HANDLE ready_;
    HANDLE quit_;
    HANDLE thread_;
    HWND hwnd_ = nullptr;
};

TEST_F(CaptureTest, WindowsOfOtherThreads)
{
    {
        SCOPED_TRACE("the window's own thread holds the mouse capture");
        WindowThread other(WindowThread::HoldCapture);
        ASSERT_TRUE(other.Get());
        EXPECT_EQ(nullptr, manager.CaptureWindow(other.Get(), nullptr, CaptureOutOfSight));
        EXPECT_TRUE(Capture(other.Get(), 0));
    }
    {
        SCOPED_TRACE("a thread that handles no messages is left alone instead of waited for");
        WindowThread hung(WindowThread::Hang);
        ASSERT_TRUE(hung.Get());
        const LONG exStyle = GetWindowLongA(hung.Get(), GWL_EXSTYLE);
        EXPECT_EQ(nullptr, manager.CaptureWindow(hung.Get(), nullptr, 0));
        EXPECT_EQ(exStyle, GetWindowLongA(hung.Get(), GWL_EXSTYLE));
    }
}

// ---- another application's window

// What the screen shows over a rectangle, as 32-bit pixels (0x00RRGGBB) row by row from the top.
std::vector<DWORD> ScreenPixels(const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    Canvas copy(w, h);
    HDC screen = GetDC(nullptr);
    BitBlt(copy.dc(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    std::vector<DWORD> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels[size_t(y) * w + x] = copy.Raw(x, y) & 0x00FFFFFF;
        }
    }
    return pixels;
}

TEST_F(CaptureTest, NotepadOnScreenIsCopiedAsTheScreenShowsIt)
{
    OtherApplication notepad("notepad.exe");
    ASSERT_NE(nullptr, notepad.Window()) << "no notepad window";
    HWND window = notepad.Window();
    SetWindowPos(window, HWND_TOPMOST, 40, 60, 360, 260, SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The edit area is white once notepad has painted.
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<DWORD> shown = ScreenPixels(rect);
        return NearColour(shown[size_t(h * 2 / 3) * w + w / 2], 0xFFFFFF, 16);
    })) << "notepad did not paint";
    const std::vector<DWORD> shown = ScreenPixels(rect);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);

    Ref<IVideoSurface> surface = Capture(window);
    ASSERT_TRUE(surface);
    ASSERT_EQ(w, surface->GetWidth());
    ASSERT_EQ(h, surface->GetHeight());
    EXPECT_EQ(exStyle, GetWindowLongA(window, GWL_EXSTYLE));
    // A coarse grid of points: the caption, the menu, the frame and the edit area all show what the screen
    // showed, apart from a few points where the platform draws the layered copy slightly differently.
    int matching = 0, points = 0;
    for (int y = h / 40; y < h; y += h / 20) {
        for (int x = w / 40; x < w; x += w / 20) {
            ++points;
            matching += NearColour(shown[size_t(y) * w + x], SurfacePixel(surface.Get(), x, y), 24);
        }
    }
    EXPECT_GE(matching * 10, points * 9) << matching << " of " << points << " points match";
    EXPECT_PRED3(NearColour, 0xFFFFFFu, SurfacePixel(surface.Get(), w / 2, h * 2 / 3), 16);
}

// Another process's window that the screen does not show whole: where the platform keeps the layered picture
// only inside that process, the copy comes out black, and the thumbnail the window already has is kept.
TEST_F(CaptureTest, NotepadAwayFromTheScreenKeepsItsThumbnail)
{
    OtherApplication notepad("notepad.exe");
    ASSERT_NE(nullptr, notepad.Window()) << "no notepad window";
    HWND window = notepad.Window();
    struct Case {
        const char* name;
        int x;  // where notepad lies
        int flags;
        bool covered;
    };
    const Case cases[] = {
        {"off the screen", 3000, CaptureToAtlas, false},
        {"covered, moved out of sight for the copy", 40, CaptureToAtlas | CaptureOutOfSight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowPos(window, HWND_TOP, c.x, 60, 360, 260, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        TestWindow cover(c.x + 100, 100, 100, 100, WS_EX_TOPMOST);
        ShowWindow(cover.Get(), c.covered ? SW_SHOWNOACTIVATE : SW_HIDE);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        Ref<IVideoSurface> old(host.video->CreateSurface(360, 260, false, false, false));
        ASSERT_TRUE(old);
        old->ColorFill(nullptr, RGB(20, 200, 90));
        RECT rect;
        ASSERT_TRUE(GetWindowRect(window, &rect));

        Ref<IVideoSurface> surface = Capture(window, c.flags, old.Get());
        if (surface) {
            // A platform that keeps the layered picture for every process: a real copy.
            EXPECT_PRED3(NearColour, 0xFFFFFFu, SurfacePixel(surface.Get(), 180, 170), 16);
        }
        EXPECT_EQ(AsPixel(RGB(20, 200, 90)), SurfacePixel(old.Get(), 180, 170)) << "the old thumbnail was overwritten";
        RECT after;
        ASSERT_TRUE(GetWindowRect(window, &after));
        EXPECT_TRUE(EqualRect(&rect, &after)) << "notepad was not put back";
    }
}

// ---- capture passes

// Windows on the Veve as a pass sees them: a loop copy with one entry per window, each with an old thumbnail
// of another size (so that a capture replaces it) and a thumbnail time.
class PassTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        model.Reset(VeveModel::Make());
        ASSERT_TRUE(model);
        source.model = model.Get();
    }
    void TearDown() override
    {
        host.applied.clear();
        EXPECT_EQ(1, model->GetRefCount());
        model.Reset();
        windows.clear();
        CaptureTest::TearDown();
    }
    // ageMs 0 leaves the entry without a thumbnail.
    IVeveWindow* AddWindow(DWORD ageMs)
    {
        const int i = static_cast<int>(windows.size());
        windows.push_back(std::make_unique<TestWindow>(20 + 50 * i, 620, 40, 30));
        IVeveWindow* entry = model->AddWindow(windows.back()->Get());
        if (ageMs) {
            Ref<IVideoSurface> old(host.video->CreateSurface(8, 8, false, false, true));
            entry->SetThumbnail(old.Get());
            entry->SetThumbnailTime(source.now - ageMs);
        }
        return entry;
    }
    bool Refreshed(IVeveWindow* entry) { return entry->GetThumbnail() && entry->GetThumbnail()->GetWidth() == 40; }

    Ref<IVeveModel> model;
    std::vector<std::unique_ptr<TestWindow>> windows;
};

TEST_F(PassTest, RefreshesStaleThumbnailsOldestFirstUntilTheUserActs)
{
    struct Case {
        const char* name;
        DWORD clockStep;          // ms per reading of the clock (each window costs two readings)
        int inputAtRead;          // the user acts at this reading of the last input (from 1); 0 never
        int onScreen;             // the oldest ones lie on a monitor, covered
        std::vector<bool> refreshed;  // oldest first
    };
    const Case cases[] = {
        {"five stale windows in the first second", 10, 0, 0, {true, true, true, true, true}},
        {"a slow pass refreshes only the oldest", 300, 0, 0, {true, false, false, false, false}},
        {"a slow pass still refreshes one after its first second", 300, 0, 2, {false, false, true, false, false}},
        {"input during the pass stops it", 10, 3, 0, {true, true, false, false, false}},
        {"input at the start captures nothing", 10, 1, 0, {false, false, false, false, false}},
    };
    // Over the row of windows: those on a monitor could be copied only through layering, which would flicker.
    TestWindow cover(0, 600, 400, 80, WS_EX_TOPMOST);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->RemoveAll();
        windows.clear();
        host.posts.clear();
        host.applied.clear();
        source.step = 0;
        // Added newest first, so that only the sort puts them in capture order.
        std::vector<IVeveWindow*> oldestFirst(5);
        for (int i = 4; i >= 0; --i) {
            oldestFirst[i] = AddWindow(6000 + 1000 * (4 - i));
            source.coverage[windows.back()->Get()] = i < c.onScreen ? 1.0f : 0.0f;
        }
        int reads = 0;
        source.lastInput = source.now - 100000;
        source.onRead = [&](FakeCaptureSource& s) {
            if (++reads == c.inputAtRead) {
                s.lastInput = s.now;
            }
        };
        source.step = c.clockStep;

        EXPECT_EQ(0, manager.CapturePass());
        source.onRead = nullptr;
        DWORD previous = 0;
        for (size_t i = 0; i < oldestFirst.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.refreshed[i], Refreshed(oldestFirst[i]));
            if (c.refreshed[i]) {
                EXPECT_GT(oldestFirst[i]->GetThumbnailTime(), previous) << "captured oldest first";
                EXPECT_GE(oldestFirst[i]->GetThumbnail()->GetAtlasCell(), 0);
                previous = oldestFirst[i]->GetThumbnailTime();
            }
        }
        // The copy goes to the Veve whatever was captured.
        ASSERT_EQ((std::vector<Posted>{{CmdApplyThumbnails, reinterpret_cast<intptr_t>(model.Get())}}), host.Posts());
        EXPECT_EQ(2, model->GetRefCount()) << "one reference for the receiver";
    }
}

TEST_F(PassTest, SkipsWindowsOnScreenFreshOrGone)
{
    IVeveWindow* onScreen = AddWindow(9000);
    source.coverage[windows.back()->Get()] = 0.25f;
    TestWindow cover(0, 600, 60, 80, WS_EX_TOPMOST);
    IVeveWindow* fresh = AddWindow(4999);
    IVeveWindow* never = AddWindow(0);
    IVeveWindow* gone = AddWindow(9000);
    DestroyWindow(windows.back()->Get());
    IVeveWindow* noWindow = model->AddWindow(nullptr);
    IVeveWindow* stale = AddWindow(5000);

    EXPECT_EQ(0, manager.CapturePass());
    EXPECT_FALSE(Refreshed(onScreen));
    EXPECT_FALSE(Refreshed(fresh));
    EXPECT_TRUE(Refreshed(never)) << "a window without a thumbnail time is always captured";
    EXPECT_FALSE(Refreshed(gone));
    EXPECT_EQ(nullptr, noWindow->GetThumbnail());
    EXPECT_TRUE(Refreshed(stale));
    EXPECT_EQ(1u, host.applied.size());
}

TEST_F(PassTest, RefusedPostAndMissingCopy)
{
    AddWindow(9000);
    host.acceptPosts = false;
    EXPECT_EQ(0, manager.CapturePass());
    EXPECT_EQ(1u, host.Posts().size());
    EXPECT_EQ(1, model->GetRefCount()) << "the refused command's reference is given back";

    host.acceptPosts = true;
    host.posts.clear();
    source.model = nullptr;
    EXPECT_EQ(-1, manager.CapturePass());
    EXPECT_TRUE(host.Posts().empty());

    // The command runs a pass and succeeds even when the pass could not.
    ASSERT_EQ(0, manager.Init());
    EXPECT_EQ(1u, dispatcher.handlers.size());
    EXPECT_EQ(0, dispatcher.Execute(CmdCaptureAllWindows, 0));
    source.model = model.Get();
    EXPECT_EQ(0, dispatcher.Execute(CmdCaptureAllWindows, 0));
    EXPECT_EQ(1u, host.applied.size());

    FakeDispatcher refusing(false);
    CaptureManager unregistered(&host, &refusing, &source);
    EXPECT_EQ(0, unregistered.Init()) << "a refused registration fails nothing";
    CaptureManager noDispatcher(&host, nullptr, &source);
    EXPECT_EQ(-1, noDispatcher.Init());
}

TEST_F(PassTest, IdleTestRunsPassesOnlyWhenUserAndVeveHaveBeenStill)
{
    struct Case {
        const char* name;
        int mode;
        DWORD idle, applied, sincePass;  // sincePass 0: no pass yet
        bool veveInfo, inputKnown;
        int result;
        bool pass;
        bool asksInput;  // the last input is asked only when a pass is due by the clock
    };
    const Case cases[] = {
        {"still for two seconds", HostModeNormal, 2000, 2000, 0, true, true, 0, true, true},
        {"user active 1999 ms ago", HostModeNormal, 1999, 5000, 0, true, true, 0, false, true},
        {"user away a minute", HostModeNormal, 60000, 5000, 0, true, true, 0, true, true},
        {"user away longer", HostModeNormal, 60001, 5000, 0, true, true, 0, false, true},
        {"windows moved 1999 ms ago", HostModeNormal, 5000, 1999, 0, true, true, 0, false, true},
        {"windows moved a minute ago", HostModeNormal, 5000, 60000, 0, true, true, 0, true, true},
        {"windows moved longer ago", HostModeNormal, 5000, 60001, 0, true, true, 0, false, true},
        {"last pass 6999 ms ago", HostModeNormal, 5000, 5000, 6999, true, true, 0, false, false},
        {"last pass 7000 ms ago", HostModeNormal, 5000, 5000, 7000, true, true, 0, true, true},
        {"no Veve to ask", HostModeNormal, 5000, 5000, 0, false, true, 0, false, true},
        {"last input unknown", HostModeNormal, 5000, 5000, 0, true, false, 0, false, true},
        {"Veve View shown", HostModeScrolling, 5000, 5000, 0, true, true, -1, false, false},
        {"busy", HostModeBusy, 5000, 5000, 0, true, true, -1, false, false},
        {"disabled", 0, 5000, 5000, 0, true, true, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, manager.ThreadInit());  // no pass yet
        source.step = 0;
        if (c.sincePass) {
            manager.CapturePass();
            source.now += c.sincePass;
        }
        source.queries = 0;
        source.inputReads = 0;
        host.mode = c.mode;
        host.giveVeveInfo = c.veveInfo;
        source.inputKnown = c.inputKnown;
        source.lastInput = source.now - c.idle;
        host.veveInfo.lastApply = source.now - c.applied;
        EXPECT_EQ(c.result, manager.OnTimer());
        EXPECT_EQ(c.pass ? 1 : 0, source.queries);
        EXPECT_EQ(c.asksInput, source.inputReads > 0);
        host.applied.clear();
        source.now += 100000;
    }
}

// ---- the desktop cycle

typedef std::vector<std::pair<HWND, RECT>> WindowRects;

BOOL CALLBACK NoteWindowRect(HWND window, LPARAM param)
{
    RECT r;
    GetWindowRect(window, &r);
    reinterpret_cast<WindowRects*>(param)->push_back({window, r});
    return TRUE;
}

// The rectangles of every top-level window of this thread.
WindowRects ThreadWindowRects()
{
    WindowRects found;
    EnumThreadWindows(GetCurrentThreadId(), NoteWindowRect, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool IsAt(HWND window, int x, int y)
{
    RECT r;
    return GetWindowRect(window, &r) && r.left == x && r.top == y;
}

TEST_F(CaptureTest, CollectParkAndRestoreLeaveEveryWindowWhereItWas)
{
    // A work area of its own, far from the other tests' windows.
    SetRect(&source.workArea, 20000, 0, 21000, 1000);
    TestWindow inside(20100, 100, 80, 60);
    TestWindow second(20300, 200, 80, 60);
    TestWindow overlapping(19950, 500, 80, 60);
    TestWindow hidden(20500, 100, 80, 60);
    ShowWindow(hidden.Get(), SW_HIDE);
    TestWindow minimized(20600, 100, 80, 60);
    ShowWindow(minimized.Get(), SW_SHOWMINNOACTIVE);
    TestWindow shell(20700, 100, 80, 60, 0, "Progman");
    TestWindow outside(22000, 100, 80, 60);
    PumpMessages();
    const auto before = ThreadWindowRects();
    const HWND collectedWindows[] = {inside.Get(), second.Get(), overlapping.Get()};

    ASSERT_EQ(0, manager.CollectDesktopWindows());
    EXPECT_EQ(-1, manager.SnapshotDesktop()) << "windows still cover the desktop";
    ASSERT_EQ(0, manager.ParkCollected());
    for (HWND w : collectedWindows) {
        EXPECT_TRUE(IsAt(w, 0, 30000));
    }
    for (const auto& entry : before) {
        bool collected = false;
        for (HWND w : collectedWindows) {
            collected |= w == entry.first;
        }
        RECT now;
        GetWindowRect(entry.first, &now);
        if (!collected) {
            EXPECT_TRUE(EqualRect(&now, &entry.second)) << "a window that was not collected moved";
        }
    }

    PumpMessages();
    const TestWindow* windows[] = {&inside, &second, &overlapping, &shell, &outside};
    int paints[5];
    for (int i = 0; i < 5; ++i) {
        paints[i] = windows[i]->Paints();
    }
    ASSERT_EQ(0, manager.RedrawCollected(kRepaint));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i < 3, windows[i]->Paints() > paints[i]) << "only the collected windows are redrawn";
    }

    ASSERT_EQ(0, manager.RestoreCollected());
    for (const auto& entry : before) {
        RECT now;
        GetWindowRect(entry.first, &now);
        EXPECT_TRUE(EqualRect(&now, &entry.second))
            << "at " << now.left << ", " << now.top << " instead of " << entry.second.left << ", " << entry.second.top;
    }
    EXPECT_EQ(-1, manager.SnapshotDesktop()) << "the windows are back over the desktop";

    // A second collection starts afresh: a window destroyed since then is simply left out.
    ASSERT_EQ(0, manager.CollectDesktopWindows());
    DestroyWindow(second.Get());
    EXPECT_EQ(0, manager.ParkCollected());
    EXPECT_EQ(0, manager.RestoreCollected());
    EXPECT_TRUE(IsAt(inside.Get(), 20100, 100));
}

TEST_F(CaptureTest, SnapshotShowsTheDesktopOnlyWhileNothingCoversIt)
{
    // Nothing lies on this work area: the desktop is clear without parking.
    SetRect(&source.workArea, -20000, -20000, -19000, -19000);
    ASSERT_EQ(0, manager.CollectDesktopWindows());
    ASSERT_EQ(0, manager.SnapshotDesktop());
    IVideoSurface* snapshot = manager.GetDesktopSnapshot();
    ASSERT_NE(nullptr, snapshot);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), snapshot->GetWidth());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), snapshot->GetHeight());
    ASSERT_EQ(0, manager.SnapshotDesktop());
    EXPECT_EQ(snapshot, manager.GetDesktopSnapshot()) << "a surface that is not lost is reused";
    EXPECT_EQ(1, snapshot->GetRefCount());

    FakeHookManager hook;
    hook.moving = true;
    host.hookManager = &hook;
    EXPECT_EQ(-1, manager.SnapshotDesktop()) << "a window is being moved";
    host.hookManager = nullptr;

    // A window over the desktop: it must be parked before the snapshot, and is not in it.
    TestWindow::Look red;
    red.left = red.right = RGB(250, 10, 10);
    TestWindow window(904, 668, 100, 80, red, WS_EX_TOPMOST);
    ASSERT_TRUE(WaitUntil([&] { return window.Paints() > 0; }));
    source.workArea = window.Rect();
    ASSERT_EQ(0, manager.CollectDesktopWindows());
    EXPECT_EQ(-1, manager.SnapshotDesktop());
    ASSERT_EQ(0, manager.ParkCollected());
    ASSERT_EQ(0, manager.SnapshotDesktop());
    EXPECT_FALSE(NearColour(AsPixel(red.left), SurfacePixel(manager.GetDesktopSnapshot(), 954, 708), 40));
    ASSERT_EQ(0, manager.RestoreCollected());
    EXPECT_TRUE(IsAt(window.Get(), 904, 668));
}

TEST(CaptureManagerLifecycle, WithoutItsThreadThereIsNoListAndNoSnapshot)
{
    CaptureHost host;
    FakeCaptureSource source;
    FakeDispatcher dispatcher;
    CaptureManager manager(&host, &dispatcher, &source);
    EXPECT_EQ(-1, manager.CollectDesktopWindows());
    EXPECT_EQ(-1, manager.ParkCollected());
    EXPECT_EQ(-1, manager.RestoreCollected());
    EXPECT_EQ(-1, manager.RedrawCollected(kRepaint));
    EXPECT_EQ(-1, manager.SnapshotDesktop());
    EXPECT_EQ(nullptr, manager.GetDesktopSnapshot());

    // The host's own window services are not there: no copy of the loop, so a pass does nothing.
    CaptureManager real(&host, &dispatcher);
    EXPECT_EQ(-1, real.CapturePass());
    EXPECT_TRUE(host.Posts().empty());
    ASSERT_EQ(0, real.ThreadInit());
    EXPECT_EQ(0, real.CollectDesktopWindows()) << "the system's work area stands in";
    EXPECT_EQ(0, real.ThreadExit());
}

TEST(CaptureManagerLifecycle, PassesRunOnItsOwnThreadAtIdlePriority)
{
    CaptureHost host;
    ASSERT_NE(nullptr, host.video);
    const int baseline = host.video->GetSurfaceCount();
    FakeCaptureSource source;
    Ref<IVeveModel> model(VeveModel::Make());
    source.model = model.Get();
    SetRect(&source.workArea, -20000, -20000, -19000, -19000);
    auto* dispatcher = static_cast<ThreadedDispatcher*>(host.CreateThreadedDispatcher());
    ASSERT_TRUE(dispatcher->IsValid());
    {
        CaptureManager manager(&host, dispatcher, &source);
        dispatcher->SetOwner(&manager);
        ASSERT_EQ(0, manager.Init());
        EXPECT_TRUE(dispatcher->HasCommand(CmdCaptureAllWindows));
        ASSERT_EQ(0, dispatcher->GetWorker()->Start());
        ASSERT_TRUE(WaitUntil([&] { return dispatcher->Execute(CmdCaptureAllWindows, 0) == 0; }));
        EXPECT_NE(GetCurrentThreadId(), source.queryThread);
        EXPECT_EQ(THREAD_PRIORITY_IDLE, source.queryPriority);
        ASSERT_EQ(1u, host.applied.size());
        EXPECT_EQ(model.Get(), host.applied[0].Get());

        // The Veve's calls come from other threads. At the program's end the threads stop together, in no
        // order: the Veve may still draw the snapshot it holds, or show its view and collect the desktop, after
        // this thread has ended. The list and the snapshot go with the manager.
        EXPECT_EQ(0, manager.CollectDesktopWindows());
        EXPECT_EQ(0, manager.SnapshotDesktop());
        IVideoSurface* drawn = manager.GetDesktopSnapshot();
        ASSERT_NE(nullptr, drawn);
        EXPECT_EQ(baseline + 1, host.video->GetSurfaceCount());
        EXPECT_EQ(0, dispatcher->GetWorker()->RequestStop());
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(dispatcher->GetWorker()->GetHandle(), 5000));
        EXPECT_EQ(baseline + 1, host.video->GetSurfaceCount()) << "the snapshot the Veve draws went with the thread";
        EXPECT_EQ(drawn, manager.GetDesktopSnapshot());
        EXPECT_EQ(1, drawn->GetRefCount());
        EXPECT_FALSE(drawn->IsLost());
        struct Call {
            const char* what;
            std::function<int()> call;
        } const calls[] = {
            {"collect", [&] { return manager.CollectDesktopWindows(); }},
            {"park", [&] { return manager.ParkCollected(); }},
            {"snapshot", [&] { return manager.SnapshotDesktop(); }},
            {"restore", [&] { return manager.RestoreCollected(); }},
            {"redraw", [&] { return manager.RedrawCollected(kRepaint); }},
        };
        for (const Call& c : calls) {
            EXPECT_EQ(0, c.call()) << c.what << " after the manager's thread ended";
        }
    }
    EXPECT_EQ(baseline, host.video->GetSurfaceCount()) << "the snapshot outlived the manager";
    EXPECT_EQ(0, host.DestroyDispatcher(dispatcher));
    host.applied.clear();
    EXPECT_EQ(1, model->GetRefCount());
}

}  // namespace


// The screen shows an uncovered window's whole picture: a pass copies it from there, as it is, without making it
// layered, whichever process it belongs to; a window away from the screen keeps that picture.
TEST_F(PassTest, WindowShowingItsWholePictureIsCopiedFromTheScreen)
{
    IVeveWindow* shown = AddWindow(9000);
    HWND window = windows.back()->Get();
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, kRepaint);
    source.coverage[window] = 1.0f;
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);

    EXPECT_EQ(0, manager.CapturePass());
    ASSERT_TRUE(Refreshed(shown));
    ExpectHalves(shown->GetThumbnail(), *windows.back());
    EXPECT_EQ(exStyle, GetWindowLongA(window, GWL_EXSTYLE));
}
