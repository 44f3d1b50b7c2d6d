#include <windows.h>

#include "video/tests/VideoTestSupport.h"

namespace {

std::string Describe(const std::vector<RECT>& rects)
{
    std::string s;
    for (const RECT& r : rects) {
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ")";
    }
    return s;
}

// Walks up from 0 until Get returns null, so it relies on the ring answering null one past its
// last surface. A surface that is not in the ring gives -1.
int IndexOf(ISurfaceRing* ring, IVideoSurface* s)
{
    for (int i = 0; ring->Get(i); ++i) {
        if (ring->Get(i) == s) {
            return i;
        }
    }
    return -1;
}

}  // namespace

TEST_F(VideoTest, RingShowsTheSurfaceDrawnBeforeTheCurrentOneOnceItWasDrawn)
{
    // current is advances modulo count: 12 advances in a ring of 5 give 2. Rings of 2 to 4 show
    // the surface one step behind, the ring of 5 the one two steps behind, so after 5 advances
    // current is 0 and shown is 3. Nothing is shown until that many advances were made; a ring of
    // 1 shows its only surface from the start.
    struct {
        int count;
        int advances;
        int current;
        int shown;  // -1: none yet
    } cases[] = {
        {1, 0, 0, 0}, {1, 3, 0, 0},
        {2, 0, 0, -1}, {2, 1, 1, 0}, {2, 2, 0, 1},
        {3, 0, 0, -1}, {3, 1, 1, 0}, {3, 2, 2, 1}, {3, 3, 0, 2},
        {4, 0, 0, -1}, {4, 1, 1, 0}, {4, 3, 3, 2}, {4, 4, 0, 3},
        {5, 1, 1, -1}, {5, 2, 2, 0}, {5, 5, 0, 3}, {5, 12, 2, 0},
    };
    for (const auto& c : cases) {
        ISurfaceRing* made = nullptr;
        ASSERT_EQ(0, device->CreateRing(nullptr, &made, c.count, 8, 8, false));
        Ref<ISurfaceRing> ring(made);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass after a reset
            for (int i = 0; i < c.advances; ++i) {
                ring->Advance();
            }
            EXPECT_EQ(c.current, IndexOf(ring.Get(), ring->GetCurrent())) << c.count << "/" << c.advances;
            EXPECT_EQ(c.shown, ring->GetShown() ? IndexOf(ring.Get(), ring->GetShown()) : -1)
                << c.count << "/" << c.advances;
            // Has to bring back both index 0 and the nothing-shown state: without it the second
            // pass of 5/12 would end on 4 instead of 2.
            ring->Reset();
        }
        EXPECT_EQ(nullptr, ring->Get(-1));
        EXPECT_EQ(nullptr, ring->Get(c.count));
    }
}

TEST_F(VideoTest, BandedPresentCopiesBehindTheBeam)
{
    const DWORD kBlank = ScriptedBeam::kBlank;
    // A reading closes a band at that line once it is 10 lines or more below the last end: of 5,
    // 12, 18 and 30, the 5 and the 18 are passed over and bands end at 12 and 30. A blank, a beam
    // that jumped back up or the end of the script releases the rest in one band. Bands keep to
    // the destination's width, even with a source of 160.
    struct {
        const char* name;
        int width, height, sourceWidth;
        std::vector<DWORD> lines;
        std::vector<RECT> bands;
    } cases[] = {
        {"blank at once", 100, 300, 100, {kBlank}, {{0, 0, 100, 300}}},
        {"beam moving", 100, 300, 100, {50, 120, 250}, {{0, 0, 100, 50}, {0, 50, 100, 120}, {0, 120, 100, 250},
                                                        {0, 250, 100, 300}}},
        {"bands of 10 lines at least", 100, 300, 100, {5, 12, 18, 30}, {{0, 0, 100, 12}, {0, 12, 100, 30},
                                                                        {0, 30, 100, 300}}},
        {"beam wrapped", 100, 300, 100, {100, 40}, {{0, 0, 100, 100}, {0, 100, 100, 300}}},
        {"no first band past line 1000", 100, 1200, 100, {1100, 1150, 5}, {{0, 0, 100, 1200}}},
        {"wider source", 100, 300, 160, {kBlank}, {{0, 0, 100, 300}}},
    };
    for (const auto& c : cases) {
        StandInSurface* standIn = nullptr;
        Ref<IVideoSurface> primary(MakeStandInSurface(device, c.width, c.height, &standIn));
        Ref<IVideoSurface> source = Filled(c.sourceWidth, c.height, RGB(255, 0, 0));
        ASSERT_TRUE(primary && source);
        ScriptedBeam beam(c.lines);
        device->SetScanLineSource(&beam);
        EXPECT_EQ(DD_OK, primary->PresentBanded(source.Get(), device)) << c.name;
        EXPECT_EQ(Describe(c.bands), Describe(standIn->blits)) << c.name;
        EXPECT_EQ(0x00FF0000u, PixelAt(primary.Get(), c.width - 1, c.height - 1)) << c.name;
        device->SetScanLineSource(nullptr);
    }
}

TEST_F(VideoTest, AfterBeamPresentWaitsForTheLastHundredLines)
{
    struct {
        std::vector<DWORD> lines;
        int reads;
    } cases[] = {{{10, 150, 199, 200}, 4}, {{ScriptedBeam::kBlank}, 1}, {{250}, 1}};
    for (const auto& c : cases) {
        StandInSurface* standIn = nullptr;
        Ref<IVideoSurface> primary(MakeStandInSurface(device, 64, 300, &standIn));
        Ref<IVideoSurface> source = Filled(64, 300, RGB(0, 0, 255));
        ScriptedBeam beam(c.lines);
        device->SetScanLineSource(&beam);
        EXPECT_EQ(DD_OK, primary->PresentAfterBeam(source.Get(), device));
        EXPECT_EQ(c.reads, beam.reads);
        EXPECT_EQ(Describe({{0, 0, 0, 0}}), Describe(standIn->blits));  // one blit of the whole surface
        EXPECT_EQ(0x000000FFu, PixelAt(primary.Get(), 10, 299));
        device->SetScanLineSource(nullptr);
    }
}

TEST(WindowPresenter, PresentsTheShownSurfaceIntoThePrimaryAndAdvances)
{
    TestDevice* device = MakeTestDevice([](TestDevice& d) { d.standInPrimary = true; });
    ASSERT_NE(nullptr, device);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ScriptedBeam beam({});
    device->SetScanLineSource(&beam);
    {
        // The inner scope ends the presenter before the window and the device it was made with.
        IWindowPresenter* made = nullptr;
        ASSERT_EQ(0, device->CreatePresenter(window, 64, 48, &made, 2));
        Ref<IWindowPresenter> presenter(made);
        EXPECT_EQ(device->GetPrimary(), presenter->GetPrimary());
        std::vector<RECT>& blits = device->standIns[0]->blits;

        IVideoSurface* first = presenter->GetCurrent();
        EXPECT_EQ(DD_OK, presenter->ClearCurrent());
        EXPECT_EQ(0u, PixelAt(first, 5, 5));
        EXPECT_EQ(DD_OK, presenter->Present(2));  // nothing drawn yet to show: only the ring moves
        EXPECT_TRUE(blits.empty());
        EXPECT_NE(first, presenter->GetCurrent());

        EXPECT_EQ(DD_OK, presenter->Present(2));  // banded: the first surface, in one band while in the blank
        EXPECT_EQ(Describe({{0, 0, 64, 48}}), Describe(blits));
        EXPECT_EQ(first, presenter->GetCurrent());
        blits.clear();
        presenter->Present(1);  // after the beam: one blit of the whole surface
        EXPECT_EQ(Describe({{0, 0, 0, 0}}), Describe(blits));

        presenter->ResetRing();
        EXPECT_EQ(first, presenter->GetCurrent());
    }
    DestroyWindow(window);
    device->SetScanLineSource(nullptr);
    device->Drop();
}

TEST(WindowPresenter, WithoutAPrimarySurfaceNothingHappens)
{
    TestDevice* device = MakeTestDevice([](TestDevice& d) { d.refusePrimary = true; });
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(nullptr, device->GetPrimary());
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    {
        IWindowPresenter* made = nullptr;
        ASSERT_EQ(0, device->CreatePresenter(window, 64, 48, &made, 2));
        Ref<IWindowPresenter> presenter(made);
        IVideoSurface* current = presenter->GetCurrent();
        // S_FALSE passes SUCCEEDED, so it is compared by value to tell it from DD_OK. The ring
        // stays put too, unlike a present with nothing shown yet, which returns DD_OK and
        // advances.
        EXPECT_EQ(S_FALSE, presenter->Present(2));
        EXPECT_EQ(S_FALSE, presenter->Present(1));
        EXPECT_EQ(current, presenter->GetCurrent());
    }
    DestroyWindow(window);
    device->Drop();
}
