// The map control with the program's own resource package: the skin's edge images and badges, as the real
// resource library serves them.
#include <windows.h>

#include <gtest/gtest.h>

#include "minimap/MapControl.h"
#include "testsupport/ModulePackage.h"

namespace {

using PackageSkin = doubles::PackageTest;

// Registers the map control under kind 224, places one in a window and paints it into an in-memory
// canvas. The images are first requested by id from the provider, then looked for as pixels that
// differ from the flat colours around them. Kind registration must come before CreateControl, and
// the item's rectangle and flags must be set before Paint.
TEST_F(PackageSkin, TheMapDrawsTheSkinsEdgesAndBadges)
{
    ASSERT_EQ(manager_->RegisterControlKind(224, CreateMapControl), 0);
    RECT frame = {100, 100, 420, 230};
    ISkinWindow* window = manager_->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    window->Show();
    RECT rect = {0, 0, 300, 110};
    IGuiControl* control = window->CreateControl(224, "", 0, &rect, 223);
    ASSERT_NE(control, nullptr);
    // A missing image is reported by its id and the loop goes on, so one run names each gap. An
    // image that is found comes with a reference to give back.
    for (int id = 191; id <= 196; ++id) {
        ISkinImage* image = provider_->GetImage(id);
        EXPECT_NE(image, nullptr) << "skin image " << id;
        if (image) {
            image->Release();
        }
    }
    const COLORREF background = RGB(10, 200, 30);
    control->SetProperty(MapProperty::Background, background);
    control->SetProperty(MapProperty::LoopWidth, 1000);  // wider than the control: edges and arrows
    RECT view = {0, 0, 400, 200};
    control->Command(MapCommand::SetViewRect, reinterpret_cast<intptr_t>(&view), 0);
    auto* item = reinterpret_cast<MapItem*>(control->Command(MapCommand::AddItem, 1, 0));
    RECT loop = {300, 0, 500, 200};  // map 125..225
    control->Command(MapCommand::SetRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&loop));
    control->Command(MapCommand::SetFlags, reinterpret_cast<intptr_t>(item), MapItemFlag::Selected);

    doubles::Canvas canvas(300, 110);
    control->Paint(canvas.dc());
    int edge = 0, badge = 0;
    for (int y = 0; y < 110; ++y) {
        // The comparison adds 0 or 1 per row, so a single differing pixel in column 1 is enough.
        edge += canvas.At(1, y) != background;
    }
    // A 12 by 12 sample that starts 4 pixels right of the item's left side at 125.
    for (int y = 9; y < 21; ++y) {
        for (int x = 129; x < 141; ++x) {
            badge += canvas.At(x, y) != RGB(128, 128, 128);
        }
    }
    EXPECT_GT(edge, 0) << "the left edge image";
    EXPECT_GT(badge, 0) << "the selected badge on the gray item";
    manager_->DestroyWindow(window);
}

}  // namespace
