// The dial with the program's own resource package: the six looks and the popup picture, as the real resource
// library serves them.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/Raii.h"
#include "common/tests/TempFolder.h"
#include "dial/DialExports.h"
#include "dial/DialWindow.h"
#include "gui/GuiManager.h"
#include "resources/ResourceManager.h"
#include "testsupport/ModuleDoubles.h"
#include "testsupport/PeExports.h"

namespace {

constexpr int kSkin = 129;

DWORD g_tick = 0;
HWND g_under = nullptr;
DWORD TestTick() { return g_tick; }
HWND TestUnder() { return g_under; }

class PackageLooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_ = new ResourceManager();
        ASSERT_EQ(resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()), 0);
        manager_ = GuiManager::Create();
        ASSERT_NE(manager_, nullptr);
        provider_ = resources_->CreateProvider(kSkin, 0x400000);
        ASSERT_NE(provider_, nullptr);
        manager_->SetResourceProvider(provider_);
        host_.gui = manager_;
        host_.realResources = resources_;
    }
    void TearDown() override
    {
        manager_->Release();
        if (provider_) {
            provider_->Release();
        }
        resources_->Release();
        doubles::Pump();
    }

    // The doubles' host with the real resource manager in place of the drawn pictures.
    struct PackageHost : doubles::Host {
        IResourceManager* realResources = nullptr;
        IResourceManager* GetResources() override { return realResources; }
    };

    ComInit com_;
    TempFolder temp_;
    ResourceManager* resources_ = nullptr;
    IResourceProvider* provider_ = nullptr;
    GuiManager* manager_ = nullptr;
    PackageHost host_;
};

// How many pixels of a printed dial are not black.
int LitPixels(HWND dial, int width, int height)
{
    doubles::Canvas canvas(width, height, RGB(255, 255, 255));
    SendMessageA(dial, WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    int lit = 0;
    for (int y = 0; y < height; y += 7) {
        for (int x = 0; x < width; x += 3) {
            lit += canvas.At(x, y) != RGB(0, 0, 0);
        }
    }
    return lit;
}

TEST_F(PackageLooks, EveryDialLookAndThePopupPictureComeFromThePackage)
{
    DialSystem saved = DialSystemCalls();
    DialSystemCalls() = DialSystem{TestTick, TestUnder};
    IDial* dial = nullptr;
    ASSERT_EQ(CreateDial(&host_, &dial), 0);
    auto* window = static_cast<DialWindow*>(dial);
    HBITMAP previous = nullptr;
    for (int look = 1; look <= 6; ++look) {
        host_.posted.clear();
        dial->SetType(look);
        ASSERT_NE(window->Image(), nullptr) << "look " << look;
        EXPECT_NE(window->Image(), previous) << "look " << look;
        previous = window->Image();
        EXPECT_EQ(host_.Count(host_.posted, 12), 1) << "look " << look;
        EXPECT_GT(LitPixels(window->Hwnd(), window->Width(), window->Height()), 0) << "look " << look;
    }
    ASSERT_EQ(dial->Show(), 0);
    g_under = window->Hwnd();
    g_tick = 1500;
    window->Tick();
    ASSERT_TRUE(window->Popup() && window->Popup()->IsVisible()) << "the popup opens with its picture";
    DestroyDial(dial);
    DialSystemCalls() = saved;
}

}  // namespace
