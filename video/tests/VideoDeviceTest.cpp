#include <windows.h>

#include "testsupport/PeExports.h"
#include "video/tests/VideoTestSupport.h"

namespace {

TestDevice* shared = nullptr;

// googletest calls TearDown once after the last test, and owns the object from
// AddGlobalTestEnvironment on, so nothing here may delete it. The constant below exists to have
// the registration done during static initialisation.
class SharedDeviceEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Stays null in a run whose tests never asked for the device.
        if (shared) {
            shared->Drop();
            shared = nullptr;
        }
    }
};
::testing::Environment* const kSharedDeviceEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedDeviceEnvironment);

}  // namespace

TestDevice* SharedDevice()
{
    // No lock guards this, so call it from the test thread. If making the device fails, the
    // pointer stays null and the next call tries again.
    if (!shared) {
        shared = MakeTestDevice();
    }
    return shared;
}

TEST(CreateVideoDevice, RefusesANullOutPointerAndMakesAWorkingDevice)
{
    EXPECT_EQ(-1, CreateVideoDevice(nullptr));
    WNDCLASSA windowClass;
    // Another live device, such as the shared one, may have registered the class already, so the
    // last check compares with this state and does not simply expect the class to be gone.
    bool registeredBefore = GetClassInfoA(GetModuleHandleA(nullptr), "QVV_Dev3DWin", &windowClass);
    // A made-up address, so that a call which never wrote the pointer would be noticed.
    IVideoDevice* device = reinterpret_cast<IVideoDevice*>(0x1234);
    ASSERT_EQ(0, CreateVideoDevice(&device));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(1, device->GetRefCount());
    EXPECT_NE(nullptr, device->GetDirectDraw());
    EXPECT_NE(nullptr, device->GetDirect3D());
    ASSERT_NE(nullptr, device->GetPrimary());
    ASSERT_NE(nullptr, device->GetAtlas());
    ASSERT_NE(nullptr, device->GetAtlas()->GetSurface());
    // Room for 8 by 4 atlas cells of 256 by 128 pixels.
    EXPECT_EQ(2048, device->GetAtlas()->GetSurface()->GetWidth());
    EXPECT_EQ(512, device->GetAtlas()->GetSurface()->GetHeight());
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "QVV_Dev3DWin", &windowClass));
    EXPECT_EQ(0, device->Release());
    // The class goes with the device that registered it.
    EXPECT_EQ(registeredBefore, bool(GetClassInfoA(GetModuleHandleA(nullptr), "QVV_Dev3DWin", &windowClass)));
}

TEST(QvvideoDll, ExportsOrdinalOneOnlyAndNoNames)
{
    PeExports exports = ReadPeExports(BesideProgram("qvvideo.dll").c_str());
    ASSERT_TRUE(exports.ok);
    // With no names in the table, a program can reach the function only by ordinal 1, so that
    // number has to stay.
    EXPECT_EQ(std::vector<WORD>{1}, exports.ordinals);
    EXPECT_TRUE(exports.names.empty());
}

TEST_F(VideoTest, CreateSurfaceFollowsTheCapsRulesAndCountsLiveSurfaces)
{
    // has and hasNot are caps bits that must all be set and all be clear. Texture wins over
    // render3D: with both asked for, neither DDSCAPS_3DDEVICE nor DDSCAPS_OFFSCREENPLAIN may
    // appear. A zero width or height makes nothing.
    struct {
        int width, height;
        bool texture, render3D, systemMemory;
        bool made;
        DWORD has, hasNot;
    } cases[] = {
        {0, 10, false, false, false, false, 0, 0},
        {10, 0, false, false, false, false, 0, 0},
        {16, 16, false, false, true, true, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, DDSCAPS_3DDEVICE},
        {16, 16, false, true, true, true, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, DDSCAPS_TEXTURE},
        {16, 16, true, true, true, true, DDSCAPS_TEXTURE, DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN},
        {16, 16, true, false, false, true, DDSCAPS_TEXTURE, DDSCAPS_OFFSCREENPLAIN},
    };
    for (const auto& c : cases) {
        // Read anew for each case, since the surface of the case before was released when s went
        // out of scope.
        int before = device->GetSurfaceCount();
        Ref<IVideoSurface> s(device->CreateSurface(c.width, c.height, c.texture, c.render3D, c.systemMemory));
        EXPECT_EQ(c.made, bool(s)) << c.width << "x" << c.height;
        EXPECT_EQ(before + (c.made ? 1 : 0), device->GetSurfaceCount());
        if (s) {
            EXPECT_EQ(c.has, CapsOf(s.Get()) & c.has);
            EXPECT_EQ(0u, CapsOf(s.Get()) & c.hasNot);
            EXPECT_EQ(c.width, s->GetWidth());
        }
    }
    IVideoSurface* s = nullptr;
    EXPECT_EQ(0, device->CreateRenderSurface(nullptr, &s, 8, 8, false));
    ASSERT_NE(nullptr, s);
    s->Release();
    EXPECT_EQ(-1, device->CreateRenderSurface(nullptr, &s, 0, 8, false));
    // s still held the address released above, so null here shows that a failed call clears the
    // pointer.
    EXPECT_EQ(nullptr, s);
}

TEST_F(VideoTest, RefusedVideoMemoryFallsBackToSystemMemory)
{
    device->refuseVideoMemory = true;
    device->requestedCaps.clear();
    Ref<IVideoSurface> s(device->CreateSurface(64, 32, false, false, false));
    ASSERT_TRUE(s);
    EXPECT_TRUE(CapsOf(s.Get()) & DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(2u, device->requestedCaps.size());
    // The log keeps requests in order: video memory comes first, system memory only after it was
    // refused.
    EXPECT_TRUE(device->requestedCaps[0] & DDSCAPS_VIDEOMEMORY);
    EXPECT_TRUE(device->requestedCaps[1] & DDSCAPS_SYSTEMMEMORY);

    device->requestedCaps.clear();
    device->plainBudget = 0;  // system memory refused too
    EXPECT_EQ(nullptr, device->CreateSurface(64, 32, false, false, false));
    // Two requests and no third: the fallback is tried once and then the call gives up.
    EXPECT_EQ(2u, device->requestedCaps.size());
}

TEST_F(VideoTest, RingsAreMadeWholeOrNotAtAll)
{
    ISurfaceRing* ring = reinterpret_cast<ISurfaceRing*>(0x1234);
    // Lets two surfaces through and refuses the third, so the ring fails halfway; -1 further down
    // lifts the limit.
    device->plainBudget = 2;
    EXPECT_EQ(-1, device->CreateRing(nullptr, &ring, 3, 32, 32, false));
    EXPECT_EQ(nullptr, ring);
    EXPECT_EQ(baseline, device->GetSurfaceCount());  // the first two were released
    device->plainBudget = -1;
    EXPECT_EQ(-1, device->CreateRing(nullptr, &ring, 0, 32, 32, false));
    EXPECT_EQ(0, device->CreateRing(nullptr, &ring, 3, 32, 32, false));
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(baseline + 3, device->GetSurfaceCount());
    ring->Release();

    IWindowPresenter* presenter = nullptr;
    IRenderContext3D* context = nullptr;
    EXPECT_EQ(-1, device->CreatePresenter(nullptr, 32, 32, &presenter, 0));
    EXPECT_EQ(-1, device->CreateContext3D(nullptr, 32, 32, &context, 0));
    EXPECT_EQ(nullptr, presenter);
    EXPECT_EQ(nullptr, context);
}

TEST_F(VideoTest, ScanLineIsAboveEveryLineWhenNoneCanBeRead)
{
    // A blank reads as kNoScanLine, which is larger than the screen height, so a wait for the beam
    // to reach some line also ends in the blank without a special case.
    ScriptedBeam beam({5, 700, ScriptedBeam::kBlank});
    device->SetScanLineSource(&beam);
    EXPECT_EQ(5, device->GetScanLine());
    EXPECT_EQ(700, device->GetScanLine());
    EXPECT_EQ(kNoScanLine, device->GetScanLine());
    EXPECT_GT(kNoScanLine, GetSystemMetrics(SM_CYSCREEN));
    device->SetScanLineSource(nullptr);
    int line = device->GetScanLine();  // DirectDraw's own (emulated by time here)
    EXPECT_TRUE(line == kNoScanLine || (line >= 0 && line < 100000));
    EXPECT_TRUE(SUCCEEDED(device->WaitForVerticalBlank()));
}

TEST(RestoreAll, RemakesALostPrimaryAndKeepsTheOldOneValidForOtherThreads)
{
    TestDevice* device = MakeTestDevice([](TestDevice& d) { d.standInPrimary = true; });
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(1u, device->standIns.size());
    IVideoSurface* old = device->GetPrimary();
    ASSERT_NE(nullptr, old);
    EXPECT_EQ(0, device->RestoreAll());
    EXPECT_EQ(old, device->GetPrimary());  // not lost: kept

    // standIns lists surfaces in the order they were made: 0 is the first primary, 1 its
    // replacement.
    device->standIns[0]->lost = true;
    EXPECT_EQ(0, device->RestoreAll());
    IVideoSurface* fresh = device->GetPrimary();
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(1, old->GetRefCount());  // still alive for whoever presents with it
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), old->GetWidth());

    device->refusePrimary = true;
    device->standIns[1]->lost = true;
    // The lost primary is given up even though no new one can be made, so GetPrimary returns null
    // until a later RestoreAll succeeds.
    EXPECT_EQ(-1, device->RestoreAll());
    EXPECT_EQ(nullptr, device->GetPrimary());
    device->refusePrimary = false;
    EXPECT_EQ(0, device->RestoreAll());
    EXPECT_NE(nullptr, device->GetPrimary());
    device->Drop();
}

// Display changes one after another: each replaces the primary and the atlas page, and only the surfaces in use
// and the ones replaced last stay alive (a thread may still be drawing with those).
TEST(RestoreAll, DisplayChangesKeepOnlyTheLatestReplacedSurfaces)
{
    struct Case {
        const char* name;
        bool primary;
    } cases[] = {{"primary", true}, {"atlas page", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice* device = MakeTestDevice([&](TestDevice& d) {
            // Just one of the two kinds is wrapped, so standIns holds only surfaces of the kind
            // under test and its last entry is the one in use.
            d.standInPrimary = c.primary;
            d.standInTextures = !c.primary;
        });
        ASSERT_NE(nullptr, device);
        for (int change = 0; change < 20; ++change) {
            device->standIns.back()->lost = true;
            ASSERT_EQ(0, device->RestoreAll());
        }
        // The first surface and one for each of the 20 changes.
        ASSERT_EQ(21u, device->standIns.size());
        int alive = 0;
        for (StandInSurface* s : device->standIns) {
            // The pair leaves the count as it was, and Release returns it: 1 means that nothing
            // but the list holds the surface.
            s->AddRef();
            alive += s->Release() > 1;  // held by more than the test device's own list
        }
        EXPECT_EQ(2, alive) << "the one in use and the one replaced last";
        device->Drop();
    }
}

TEST(RestoreAll, RemakesALostAtlasWithoutChangingItsOwners)
{
    TestDevice* device = MakeTestDevice([](TestDevice& d) { d.standInTextures = true; });
    ASSERT_NE(nullptr, device);
    ITextureAtlas* atlas = device->GetAtlas();
    ASSERT_NE(nullptr, atlas);
    IVideoSurface* oldPage = atlas->GetSurface();
    ASSERT_NE(nullptr, oldPage);
    {
        Ref<IVideoSurface> owner(device->CreateSurface(16, 16, false, false, true));
        ASSERT_EQ(0, owner->AttachToAtlas(nullptr));
        EXPECT_EQ(nullptr, atlas->Restore());  // nothing to do

        device->standIns[0]->lost = true;
        EXPECT_EQ(0, device->RestoreAll());
        EXPECT_NE(oldPage, atlas->GetSurface());
        EXPECT_EQ(1, oldPage->GetRefCount());
        EXPECT_EQ(0, owner->GetAtlasCell());
        Ref<IVideoSurface> other(device->CreateSurface(16, 16, false, false, true));
        EXPECT_EQ(1, other->AttachToAtlas(nullptr));  // cell 0 still belongs to the owner

        // A page that cannot be remade fails the restore; owners still give their cells back meanwhile.
        device->standIns[1]->lost = true;
        device->refuseTextures = true;
        EXPECT_EQ(-1, device->RestoreAll());
        EXPECT_EQ(nullptr, atlas->GetSurface());
        EXPECT_EQ(-1, other->AttachToAtlas(nullptr));
        // The last reference goes while the atlas has no page. The table of owners does not depend
        // on the page, so cell 0 still comes back.
        owner.Reset();
        device->refuseTextures = false;
        EXPECT_EQ(0, device->RestoreAll());
        ASSERT_NE(nullptr, atlas->GetSurface());
        Ref<IVideoSurface> third(device->CreateSurface(16, 16, false, false, true));
        EXPECT_EQ(0, third->AttachToAtlas(nullptr));  // the owner's cell came free while the page was missing
    }
    device->Drop();
}

TEST_F(VideoTest, ThreeDWindowsAreHiddenPopupsOrVisibleChildren)
{
    HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    struct {
        HWND parent;
        DWORD style;
    } cases[] = {{nullptr, WS_POPUP}, {parent, WS_CHILD | WS_VISIBLE}};
    for (const auto& c : cases) {
        HWND window = nullptr;
        IRenderContext3D* context = nullptr;
        ASSERT_EQ(0, device->CreateWindow3D(&window, GetModuleHandleA(nullptr), c.parent, "3D", 64, 64, &context, 1));
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, context);
        LONG style = GetWindowLongA(window, GWL_STYLE);
        // Only the bits that tell the two kinds apart are compared, since Windows may set others.
        EXPECT_EQ(c.style, static_cast<DWORD>(style) & (WS_POPUP | WS_CHILD | WS_VISIBLE));
        // The context travels with its window in this slot, as the same interface pointer that the
        // caller received.
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(context), GetWindowLongPtrA(window, GWLP_USERDATA));
        char name[32] = {};
        GetClassNameA(window, name, sizeof name);
        EXPECT_STREQ("QVV_Dev3DWin", name);
        UpdateWindow(window);  // a paint with the context copies its back buffer
        context->Release();
        DestroyWindow(window);
    }
    DestroyWindow(parent);
}
