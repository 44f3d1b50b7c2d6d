// The Strip's windows built from the program's own resource package: every control the Strip and the map's
// popup find by id is there with the kind they use it as.
#include <windows.h>

#include "strip/tests/StripTestSupport.h"

#include "common/tests/TempFolder.h"
#include "minimap/MapControl.h"
#include "minimap/MapPopup.h"
#include "resources/ResourceManager.h"
#include "strip/StripPanels.h"
#include "testsupport/PeExports.h"

using kindtest::Pump;

namespace {

constexpr int kSkin = 129;

// An id means something only within its own window: 225 is a label on the strip and an edit box in
// the save panel, so the kind is checked window by window.
struct ControlKindCase {
    int id;
    int kind;
};

// The window or a missing control ends this check early, while a wrong kind is noted and the rest
// are still looked at, so one run lists all wrong kinds up to the first missing control.
void ExpectControls(ISkinWindow* window, std::initializer_list<ControlKindCase> cases, const char* what)
{
    ASSERT_NE(nullptr, window) << what;
    for (const ControlKindCase& c : cases) {
        IGuiControl* control = window->FindControlById(c.id);
        ASSERT_NE(nullptr, control) << what << " control " << c.id;
        EXPECT_EQ(c.kind, control->GetKind()) << what << " control " << c.id;
    }
}

}  // namespace

// The fixture swaps the usual test resources for the real package before the strip starts, so a
// layout that lost or changed a control shows up here and not when the program runs.
class StripPackageTest : public StripTest {
protected:
    // The order matters: the package is loaded before a provider can be made from it, and the host
    // gets both before the strip asks for its first layout.
    void BeforeStart() override
    {
        resources_ = new ResourceManager();
        ASSERT_EQ(0, resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
        provider_ = resources_->CreateProvider(kSkin, 0x400000);
        ASSERT_NE(nullptr, provider_);
        resources_->SetGui(host_->GetGui());
        host_->UsePackage(resources_, provider_);
        ASSERT_EQ(0, host_->GetGui()->RegisterControlKind(ControlKind::MapControl, CreateMapControl));
    }
    void TearDown() override
    {
        StripTest::TearDown();  // the windows go before the package and its skin
        // Released only if the set-up got this far, and the provider before the manager that made
        // it.
        if (provider_) {
            provider_->Release();
        }
        if (resources_) {
            resources_->Release();
        }
    }

    // Declared before the temporary folder and so destroyed after it; COM stays available for as
    // long as the package's files are in use.
    ComInit com_;
    TempFolder temp_;
    ResourceManager* resources_ = nullptr;
    IResourceProvider* provider_ = nullptr;
};

TEST_F(StripPackageTest, TheStripAndItsPanelsHaveTheirControls)
{
    using namespace ControlKind;
    ExpectControls(strip_->GetStripWindow(),
                   {{223, ControlKind::MapControl}, {225, Label}, {226, PushButton}, {227, PushButton}, {228, PushButton},
                    {229, PushButton}, {230, PushButton}, {231, PushButton}, {232, PushButton}, {233, PushButton},
                    {234, PushButton}, {235, PushButton}, {236, EditBox}, {237, PushButton}},
                   "strip");
    // The environment was given the very control found in the layout, not another of the same
    // kind, so the map draws where the strip shows it.
    EXPECT_EQ(env_.mapControl, Find(223));
    ASSERT_EQ(0, Show());
    RECT r;
    strip_->GetStripWindow()->GetRect(&r);
    EXPECT_EQ(1024, r.right);

    // The three panels are opened one after another without closing any, so each check also relies
    // on the new panel having taken the old one's place.
    Press(strip_->GetStripWindow(), kOpenButtonId);
    ExpectControls(strip_->GetPanel()->window, {{240, ListBox}, {226, PushButton}, {234, PushButton}, {241, PushButton}},
                   "Open Veve");
    EXPECT_TRUE(strip_->GetPanel()->window->IsVisible());

    strip_->OnCommand(0, kMenuSaveAs);
    Pump();
    auto* save = dynamic_cast<SaveVevePanel*>(strip_->GetPanel());
    ASSERT_NE(nullptr, save);
    ExpectControls(save->window, {{243, PageHost}, {234, PushButton}, {241, PushButton}}, "Save Veve");
    // The two steps are windows of their own inside the page host, so their controls have to be
    // looked for in the step and not in the panel's window.
    ExpectControls(save->NameStep(),
                   {{240, ListBox}, {225, EditBox}, {245, CheckBox}, {227, PushButton}, {246, PushButton},
                    {247, PushButton}},
                   "Save Veve step 1");
    ExpectControls(save->PickStep(), {{249, PushButton}, {250, PushButton}, {251, PushButton}}, "Save Veve step 2");

    strip_->OnCommand(0, kMenuMail);
    Pump();
    ExpectControls(strip_->GetPanel()->window, {{324, PushButton}, {325, PushButton}, {234, PushButton}, {241, PushButton}},
                   "Mail Veve");
}

TEST_F(StripPackageTest, TheMapPopupHasItsTitleAndButtons)
{
    // The popup needs a map to refer to but not a working one. The interface's methods get fixed,
    // harmless answers, with -1 where an item's window is asked for, since there are no items.
    struct Stub final : IVeveMiniMap {
        int ShowCurrentVeve() override { return 0; }
        int ShowVeve(IVeveModel*) override { return 0; }
        int Refresh(int) override { return 0; }
        int UpdateThumbnail(HWND) override { return 0; }
        int GetMode() override { return 1; }
        int StartSelection(int) override { return 0; }
        IVeveModel* CreateVeveFromSelection() override { return nullptr; }
        int SelectAll() override { return 0; }
        int GetItemWindow(MapItem*, HWND*, IVeveWindow**) override { return -1; }
        int ApplySettings() override { return 0; }
        int OnMenuCommand(int) override { return 0; }
        bool IsVeveMode() override { return true; }
        bool IsCurrentMode() override { return true; }
        bool IsDragging() override { return false; }
        bool IsAutoScrolling() override { return false; }
        int OnPopupCommand(int, MapItem*) override { return 0; }
        bool IsDropBusy() override { return false; }
        int GetWindowCount() override { return 0; }
        int GetViewStamp() override { return 0; }
    } map;
    // Declared after the map so that it is destroyed first and never holds a pointer to a map that
    // has gone.
    MapPopup popup(host_, Find(223), &map);
    using namespace ControlKind;
    ExpectControls(popup.Window(),
                   {{kPopupTitleId, Label}, {kPopupCloseId, PushButton}, {kPopupMaximizeId, PushButton},
                    {kPopupMinimizeId, PushButton}, {kPopupPinId, PushButton}},
                   "map popup");
    EXPECT_FLOAT_EQ(0.7f, popup.Window()->GetOpacity());
}
