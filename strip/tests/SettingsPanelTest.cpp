// The settings panel: the conversions of every kind of binding, the pages over their forms, OK on untouched
// pages, Cancel after the live preview, the Run value and the few settings with rules of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "common/Raii.h"
#include "gui/ControlKinds.h"
#include "gui/IGuiControl.h"
#include "gui/ISkinWindow.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "strip/SettingsPanel.h"
#include "strip/StripComponent.h"
#include "strip/tests/WebTestSupport.h"

namespace {

TEST(SettingConversions, SlidersBothWays)
{
    // A position is (value - min) / (max - min) * steps, rounded to the nearest whole number and
    // held within the slider. For 0.96 in 0.7..1.0 that is 0.26 / 0.3 * 100 = 86.67, so 87, which
    // saves 0.7 + 0.3 * 0.87 = 0.961. A value off the grid thus changes when it is written back
    // from its position.
    const struct {
        int type;
        float min, max;
        int steps;
        double value;     // loaded
        int position;     // the slider position it loads as
        double back;      // the value that position saves
    } cases[] = {
        {SettingInteger, 200, 2000, 0, 1298, 61, 1298},  // the default MoveToWindowTime 902, through v
        {SettingInteger, 200, 2000, 0, 200, 0, 200},
        {SettingInteger, 200, 2000, 0, 2000, 100, 2000},
        {SettingInteger, 0, 1000, 0, 300, 30, 300},
        {SettingInteger, 0, 1000, 0, 305, 31, 310},       // off the grid: the nearest position
        {SettingInteger, 0, 2000, 0, 600, 30, 600},
        {SettingInteger, 0, 3000, 0, 1000, 33, 990},
        {SettingInteger, 0, 1000, 0, 5000, 100, 1000},    // outside the range: the end
        {SettingInteger, 0, 1000, 0, -5, 0, 0},
        {SettingFloat, 0.7f, 1.0f, 100, 0.96, 87, 0.961},
        {SettingFloat, 3, 60, 100, 12, 16, 12.12},
        {SettingFloat, 0, 0.3f, 100, 0.05, 17, 0.051},
        {SettingFloat, 10, 80, 0, 20, 14, 19.8},          // steps 0 counts as 100
        {SettingFloat, 0, 0.5f, 50, 0.2, 20, 0.2},
    };
    for (const auto& c : cases) {
        // Both forms are prepared, and the binding points at the one that matches its type, since
        // it reaches the setting through an untyped pointer.
        int32_t i = static_cast<int32_t>(c.value);
        float f = static_cast<float>(c.value);
        SettingBinding b = {1, c.type == SettingFloat ? static_cast<void*>(&f) : static_cast<void*>(&i),
                            c.min, c.max, c.type, c.steps};
        EXPECT_EQ(c.position, SliderPositionOf(b)) << c.min << ".." << c.max << " " << c.value;
        SetFromSliderPosition(b, c.position);
        if (c.type == SettingFloat) {
            EXPECT_NEAR(c.back, f, 1e-4) << c.value;
        } else {
            EXPECT_EQ(static_cast<int32_t>(c.back), i) << c.value;
        }
    }
}

// The panel over its forms, on a host of the test's own.
class SettingsPanelTest : public ::testing::Test {
protected:
    // The order matters: the host is in place before the panel exists, the Run path leads to a key
    // of the test's own so that the user's startup entries stay untouched, and the window is set
    // before OnCreate uses it.
    void SetUp() override
    {
        oldHost_ = StripHost();
        SetStripHost(&host_);
        runKey_ = host_.Key().Sub("Run");
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, runKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegCloseKey(key);
        SetRunKeyPath(runKey_.c_str());
        panel_ = new SettingsPanel;
        panel_->window = host_.Resources().BuildLayout(kSettingsForm, nullptr, panel_, nullptr);
        ASSERT_NE(nullptr, panel_->window);
        ASSERT_EQ(0, panel_->OnCreate());
    }
    // Undoes SetUp in reverse. The form was built with the panel as its handler, so the window
    // goes before the panel is deleted, and the test's host is replaced last because the panel may
    // still need it until then.
    void TearDown() override
    {
        panel_->OnDestroy();
        host_.GetGui()->DestroyWindow(panel_->window);
        delete panel_;
        SetRunKeyPath(nullptr);
        SetStripHost(oldHost_);
    }
    // Selects the tab first, because a page gets its window only when its tab is chosen. Returns
    // null when there is no page or no such control.
    IGuiControl* On(int row, int id)
    {
        panel_->OnCommand(kSettingsTabs, row);
        ISkinWindow* page = panel_->Page(row)->Window();
        EXPECT_NE(nullptr, page) << "page " << row;
        return page ? page->FindControlById(id) : nullptr;
    }
    // A control of a page used as the user does: its value changed and its command sent to the page.
    void Use(int row, int id, int property, intptr_t value)
    {
        IGuiControl* control = On(row, id);
        ASSERT_NE(nullptr, control) << id;
        control->SetProperty(property, value);
        panel_->Page(row)->OnCommand(id, 0);
    }
    bool ApplyEnabled()
    {
        return IsWindowEnabled(panel_->window->FindControlById(kSettingsApply)->GetQvWnd()->GetHwnd()) != FALSE;
    }
    // "(no key)" and "(none)" keep a missing key apart from a missing value.
    std::string RunValue()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, runKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return "(no key)";
        }
        char text[MAX_PATH + 4] = {};
        // One byte is held back so that the zeroed array still ends the text: a registry string
        // need not be stored with a terminator.
        DWORD size = sizeof text - 1;
        const LONG rc = RegQueryValueExA(key, "Marrowins", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::string(text) : "(none)";
    }

    WebTestHost host_;
    IHost* oldHost_ = nullptr;
    std::string runKey_;
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    SettingsPanel* panel_ = nullptr;
};

TEST_F(SettingsPanelTest, OkOnUntouchedPagesSavesExactlyWhatWasLoaded)
{
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ((std::vector<int>{303, 295}), host_.Resources().built);  // only General at first
    for (int row = 0; row < 5; ++row) {
        // One control from each page, just to have every page built and loaded before saving.
        ASSERT_NE(nullptr, On(row, row == 2 ? 269 : row == 3 ? 262 : row == 4 ? 253 : row == 1 ? 279 : 296));
    }
    const Settings before = host_.settings;
    // Repeated, because a small rounding error could add up from one save to the next. A value
    // such as 1000 in 0..3000 would already come back as 990 if an untouched slider were written
    // from its position.
    for (int round = 0; round < 3; ++round) {
        panel_->OnCommand(kSettingsApply, 0);
    }
    EXPECT_EQ(0, std::memcmp(&before, &host_.settings, sizeof before));
    EXPECT_EQ(3, static_cast<int>(std::count(host_.executed.begin(), host_.executed.end(), CmdSaveSettings)));
    panel_->OnCommand(kSettingsOk, 0);
    EXPECT_EQ(0, std::memcmp(&before, &host_.settings, sizeof before));
    EXPECT_EQ(4, static_cast<int>(std::count(host_.executed.begin(), host_.executed.end(), CmdSaveSettings)));
}

TEST_F(SettingsPanelTest, MovedControlsAreSavedWithTheirRules)
{
    // This slider runs against its setting: position p stands for v = 200 + 18 * p, and 2200 - v
    // is stored. Position 0 gives 2000 and position 100 gives 200.
    Use(0, 297, ControlProperty::SliderValue, 0);  // slowest moves
    EXPECT_TRUE(ApplyEnabled());
    Use(2, 276, ControlProperty::Checked, 0);       // effects off
    Use(1, 290, ControlProperty::Checked, 0);       // no area kept free
    Use(1, 287, ControlProperty::RadioChecked, 1);  // ExpDir 1
    // The low byte 0x58 is the key X; the high byte 6 is Ctrl (2) plus Alt (4), as in the Windows
    // hot key control.
    Use(3, 266, ControlProperty::HotKey, 0x658);    // Ctrl+Alt+X as the Exit key
    Use(4, 258, ControlProperty::RadioChecked, 1);  // dial type 5
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_FALSE(ApplyEnabled());
    const Settings& s = host_.settings;
    EXPECT_EQ(2000, s.MoveToWindowTime);
    EXPECT_FLOAT_EQ(3.0f, s.CreateDestroySpeed);
    EXPECT_EQ(0, s.FX);
    // There is no separate switch for the area: a cleared check box is stored as size 0.
    EXPECT_EQ(0.0f, s.NoAddToVeveArea);
    EXPECT_EQ(1, s.ExpDir);
    EXPECT_EQ(0x658, s.Exit);
    EXPECT_EQ(5, s.DialColor);

    Use(0, 297, ControlProperty::SliderValue, 100);
    Use(2, 276, ControlProperty::Checked, 1);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(200, s.MoveToWindowTime);
    EXPECT_FLOAT_EQ(25.0f, s.CreateDestroySpeed);
    // The check box stores 7 for on, not 1.
    EXPECT_EQ(7, s.FX);
    // The area check box on again selects nothing until a radio is chosen.
    Use(1, 290, ControlProperty::Checked, 1);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(0.0f, s.NoAddToVeveArea);
    Use(1, 292, ControlProperty::RadioChecked, 1);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(0.25f, s.NoAddToVeveArea);
}

TEST_F(SettingsPanelTest, TheOpacityIsPreviewedLiveAndCancelPutsItBack)
{
    const float before = host_.settings.Opacity;
    // Position 10 of 0.7..1.0 is 0.7 + 0.3 * 0.1 = 0.73, and it reaches the settings without
    // Apply.
    Use(2, 270, ControlProperty::SliderValue, 10);
    EXPECT_NEAR(0.73f, host_.settings.Opacity, 1e-5);
    ASSERT_FALSE(host_.posted.empty());
    EXPECT_EQ(CmdSettingsChanged, host_.posted.back().first);
    // Emptied so that the count below covers only what Cancel posts.
    host_.posted.clear();
    panel_->OnCommand(kSettingsCancel, 0);
    // Compared exactly: the old value itself must return, not one worked out again from a slider
    // position.
    EXPECT_EQ(before, host_.settings.Opacity);
    // The strip in view learns it too.
    ASSERT_EQ(1u, host_.posted.size());
    EXPECT_EQ(CmdSettingsChanged, host_.posted[0].first);
    EXPECT_TRUE(std::find(host_.executed.begin(), host_.executed.end(), CmdSaveSettings) == host_.executed.end());
}

TEST_F(SettingsPanelTest, CancelAfterApplyKeepsWhatApplyStored)
{
    Use(2, 270, ControlProperty::SliderValue, 50);
    Use(2, 273, ControlProperty::SliderValue, 50);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(1500, host_.settings.HideTime);
    // Unlike the opacity this slider has no preview, so its move stays on the page and Cancel has
    // nothing to put back.
    Use(2, 273, ControlProperty::SliderValue, 0);
    panel_->OnCommand(kSettingsCancel, 0);
    EXPECT_EQ(1500, host_.settings.HideTime);
    EXPECT_NEAR(0.85f, host_.settings.Opacity, 1e-5);  // the opacity last loaded
}

TEST_F(SettingsPanelTest, TheRunValueIsTheQuotedProgramPath)
{
    // A path with blanks starts only the program, never "C:\Program.exe".
    host_.ModuleServices().modulePath = "C:\\Program Files\\Marrowins\\Marrowins.exe";
    Use(0, 298, ControlProperty::Checked, 1);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(1, host_.settings.RunOnStartup);
    // The quotes are part of the stored value.
    EXPECT_EQ("\"C:\\Program Files\\Marrowins\\Marrowins.exe\"", RunValue());
    Use(0, 298, ControlProperty::Checked, 0);
    panel_->OnCommand(kSettingsApply, 0);
    // Switching it off deletes the value but leaves the key, otherwise the answer would be "(no
    // key)".
    EXPECT_EQ("(none)", RunValue());
}

TEST_F(SettingsPanelTest, HotKeysAreOffWhileThePanelIsVisible)
{
    panel_->OnShown();
    EXPECT_EQ(0, host_.settings.HotKeysActive);
    panel_->OnHidden();
    EXPECT_EQ(1, host_.settings.HotKeysActive);
    // The keyboard hook follows the setting: it stops swallowing keys when the panel appears and
    // starts again when it is hidden.
    EXPECT_EQ((std::vector<bool>{false, true}), host_.hooks.swallowing);
}

TEST_F(SettingsPanelTest, ATabSelectedBuildsItsPageOnceAndShowsItsHeader)
{
    // The first selection of row 3 builds form 261 and the second finds it there. Row 0 adds
    // nothing, as its form 295 was built with the panel.
    On(3, 262);
    On(0, 296);
    On(3, 262);
    EXPECT_EQ((std::vector<int>{303, 295, 261}), host_.Resources().built);
    // Edits on a page survive a switch of tabs until Apply.
    Use(3, 262, ControlProperty::HotKey, 0x241);
    // Another page is in front when Apply comes, so Apply has to collect from the hidden pages
    // too.
    On(1, 279);
    panel_->OnCommand(kSettingsApply, 0);
    EXPECT_EQ(0x241, host_.settings.ArrangeVeve);
}

}  // namespace
