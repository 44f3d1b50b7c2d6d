// The settings, search and web page panels opened from the strip's own buttons, built from the program's own
// resource package: every control they bind to is there with the kind they use it as. The views' browser is
// the stand-in and the search engine a port where nobody answers: nothing leaves the machine.
#include <windows.h>

#include "strip/tests/StripTestSupport.h"

#include <cstring>

#include "common/tests/TempFolder.h"
#include "minimap/MapControl.h"
#include "resources/ResourceManager.h"
#include "strip/SearchPageReader.h"
#include "strip/SettingsPanel.h"
#include "strip/StripSearch.h"
#include "strip/StripExtras.h"
#include "strip/StripWebPages.h"
#include "common/IObjectList.h"
#include "testsupport/PeExports.h"
#include "testsupport/StandInWebBrowser.h"

namespace {

constexpr int kSkin = 129;

// An id together with the kind the code expects there; a control of another kind under the right
// id counts as wrong.
struct ControlKindCase {
    int id;
    int kind;
};

// A fatal check inside this function only leaves the function, not the test. The caller goes on,
// so later lines of a test must not rely on the controls having been found.
void ExpectControls(ISkinWindow* window, std::initializer_list<ControlKindCase> cases, const char* what)
{
    ASSERT_NE(nullptr, window) << what;
    for (const ControlKindCase& c : cases) {
        IGuiControl* control = window->FindControlById(c.id);
        ASSERT_NE(nullptr, control) << what << " control " << c.id;
        EXPECT_EQ(c.kind, control->GetKind()) << what << " control " << c.id;
    }
}

// The strip is run with real resources but without a network. Whatever the set-up replaces in
// global state, the two endpoints and the browser's record, is put back at the end so that other
// tests do not inherit it.
class StripExtrasPackageTest : public StripTest {
protected:
    void BeforeStart() override
    {
        ASSERT_TRUE(classes_.ok());
        standin::ResetBrowser();
        savedEngine_ = SearchEngineEndpoint();
        savedServer_ = ProductServerEndpoint();
        // The endpoints are references to globals, saved just above. Port 1 on the local machine
        // makes a search fail there without any request going out.
        SearchEngineEndpoint() = WebEndpoint{"127.0.0.1", 1};
        ProductServerEndpoint() = WebEndpoint{"127.0.0.1", 1};
        resources_ = new ResourceManager();
        ASSERT_EQ(0, resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
        provider_ = resources_->CreateProvider(kSkin, 0x400000);
        ASSERT_NE(nullptr, provider_);
        resources_->SetGui(host_->GetGui());
        // The package must be in the host's hands before the strip builds its windows, because
        // their layouts are read from it.
        host_->UsePackage(resources_, provider_);
        // The strip's layout in the package holds a map control, so the kind has to be known
        // before that layout is built.
        ASSERT_EQ(0, host_->GetGui()->RegisterControlKind(ControlKind::MapControl, CreateMapControl));
    }
    void TearDown() override
    {
        // The base goes first, since its windows still use the package. Search workers are then
        // given up to 15 seconds to end, before the resources are released and the endpoints
        // change back.
        StripTest::TearDown();
        ReapSearchWorkers(15000);
        // The pointers are still null when the set-up stopped early, and this runs in that case
        // too.
        if (provider_) {
            provider_->Release();
        }
        if (resources_) {
            resources_->Release();
        }
        SearchEngineEndpoint() = savedEngine_;
        ProductServerEndpoint() = savedServer_;
        standin::ResetBrowser();
    }

    // Members are destroyed in reverse order, so COM is started before the browser classes are
    // registered and outlives them.
    ComInit com_;
    standin::ClassRegistration classes_;
    TempFolder temp_;
    ResourceManager* resources_ = nullptr;
    IResourceProvider* provider_ = nullptr;
    WebEndpoint savedEngine_ = {};
    WebEndpoint savedServer_ = {};
};

}  // namespace

TEST_F(StripExtrasPackageTest, TheSettingsPanelHasItsPagesAndOkOnThemUntouchedChangesNothing)
{
    using namespace ControlKind;
    ASSERT_EQ(0, Show());
    Press(strip_->GetStripWindow(), kSettingsButtonId);
    // The cast is also the check that this button opened this kind of panel: any other kind gives
    // null.
    auto* panel = dynamic_cast<SettingsPanel*>(strip_->GetPanel());
    ASSERT_NE(nullptr, panel);
    ExpectControls(panel->window,
                   {{306, ListBox}, {307, PageHost}, {308, ImageBox}, {304, PushButton}, {305, PushButton},
                    {241, PushButton}},
                   "settings");
    // The lists are indexed by the row of the tab, so their order has to follow the tab list.
    const std::initializer_list<ControlKindCase> pages[] = {
        {{296, CheckBox}, {297, Slider}, {298, CheckBox}, {299, Slider}, {300, CheckBox}, {301, CheckBox},
         {302, Slider}},
        {{279, CheckBox}, {280, CheckBox}, {281, CheckBox}, {282, Slider}, {283, Slider}, {284, CheckBox},
         {285, CheckBox}, {286, RadioButton}, {290, CheckBox}, {291, RadioButton}},
        {{269, Slider}, {270, Slider}, {271, CheckBox}, {272, Slider}, {273, Slider}, {274, CheckBox},
         {275, CheckBox}, {276, CheckBox}, {277, PushButton}},
        {{262, HotKeyBox}, {263, HotKeyBox}, {264, HotKeyBox}, {265, HotKeyBox}, {266, HotKeyBox},
         {267, HotKeyBox}},
        {{253, CheckBox}, {254, RadioButton}},
    };
    // The tab is pressed before its page is looked at, and a page that has no window then stops
    // the test instead of being read through null.
    for (int row = 0; row < 5; ++row) {
        Press(panel->window, kSettingsTabs, row);
        ASSERT_NE(nullptr, panel->Page(row)->Window()) << row;
        ExpectControls(panel->Page(row)->Window(), pages[row], panel->Page(row)->Name());
    }
    // The loaded radios stand for the values the settings hold.
    ISkinWindow* veve = panel->Page(1)->Window();
    EXPECT_EQ(286, veve->GetCheckedRadio(veve->FindControlById(286)->GetGroup()));
    EXPECT_EQ(292, veve->GetCheckedRadio(veve->FindControlById(291)->GetGroup()));  // 0.125

    Settings* settings = host_->GetSettings();
    // While the panel is in view the program's hot keys are off, so the hot-key boxes get every key.
    EXPECT_EQ(0, settings->HotKeysActive);
    // The copy is taken with the panel already open, so it holds 0 for the hot keys. That one
    // field is set to 1 before comparing, because closing the panel turns them on again.
    Settings before = *settings;
    Press(panel->window, kSettingsOk);
    EXPECT_EQ(1, settings->HotKeysActive);
    before.HotKeysActive = 1;
    // The settings are compared as a row of 32-bit slots, so a difference is reported by its slot
    // and a float has to match bit for bit: even a rounding on the way through a slider would
    // fail.
    const int32_t* a = reinterpret_cast<const int32_t*>(&before);
    const int32_t* b = reinterpret_cast<const int32_t*>(settings);
    for (int slot = 0; slot < SettingsCount; ++slot) {
        EXPECT_EQ(a[slot], b[slot]) << "slot " << slot;
    }
    // OK saves once even though nothing has changed.
    EXPECT_EQ(1u, host_->Sent(CmdSaveSettings).size());
}

// The search runs in a worker while the panel is already in view, so the checks on the panel come
// first and the outcome is waited for at the end.
TEST_F(StripExtrasPackageTest, TheStripsSearchBoxOpensTheSearchPanel)
{
    using namespace ControlKind;
    ASSERT_EQ(0, Show());
    // The text is set on the edit control's window itself, as typing would leave it, and the
    // button then reads it from there.
    SetWindowTextA(Find(kSearchBoxId)->GetQvWnd()->GetHwnd(), "first search");
    Press(strip_->GetStripWindow(), kSearchButtonId);
    auto* panel = dynamic_cast<SearchPanel*>(strip_->GetPanel());
    ASSERT_NE(nullptr, panel);
    ExpectControls(panel->window,
                   {{236, EditBox}, {237, PushButton}, {310, PushButton}, {311, PushButton}, {312, PushButton},
                    {313, PushButton}, {314, ControlKind::PageIndicator}, {317, HtmlView}, {319, HtmlView},
                    {320, Label}, {321, HtmlView}},
                   "search");
    // The sequence number counts the panel's searches. It is still 1 after the second press below,
    // which shows that the open panel did not start another.
    EXPECT_EQ(1, panel->Sequence());
    EXPECT_NE(nullptr, panel->window->FindControlById(316));
    EXPECT_NE(nullptr, panel->window->FindControlById(318));
    // The banner's stylesheet and picture are beside it in the temporary folder (the fetching page's stylesheet
    // is the same file).
    for (const char* beside : {"pages.css", "logo.png"}) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(temp_.Path(beside).c_str())) << beside;
    }
    // The results page of this search (when it is still on its way; else any of the panel's pages).
    const std::string page = panel->Worker() ? panel->Worker()->PagePath() : "\\Google_Search";
    const std::string pageName = page.substr(page.rfind('\\') + 1);
    // A second search from the strip's box only feeds the history: the open panel keeps its search.
    SetWindowTextA(Find(kSearchBoxId)->GetQvWnd()->GetHwnd(), "second search");
    Press(strip_->GetStripWindow(), kSearchButtonId);
    EXPECT_EQ(panel, strip_->GetPanel());
    EXPECT_EQ(1, panel->Sequence());
    // The engine does not answer: the page for no results is shown.
    const DWORD start = GetTickCount();
    // The loop pumps messages so that the worker's end can be delivered to this thread, and gives
    // up after 30 seconds. The unsigned difference stays right when the tick count wraps.
    while (panel->Worker() && GetTickCount() - start < 30000) {
        kindtest::Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_EQ(nullptr, panel->Worker());
    const std::wstring& shown = standin::BrowserSeen().url;
    // Only the file name is looked for, because the browser may write the path before it in
    // another form.
    EXPECT_NE(std::string::npos, std::string(shown.begin(), shown.end()).find(pageName));
}

// The panel is opened by a menu command, not a button. The address shows that it is built from the
// product server's endpoint, which the set-up pointed at the local machine.
TEST_F(StripExtrasPackageTest, TheFeedbackMenuOpensTheWebPagePanel)
{
    using namespace ControlKind;
    ASSERT_EQ(0, Show());
    strip_->OnCommand(0, kMenuFeedback);
    kindtest::Pump();
    ASSERT_NE(nullptr, dynamic_cast<WebPagePanel*>(strip_->GetPanel()));
    ExpectControls(strip_->GetPanel()->window,
                   {{327, HtmlView}, {328, PushButton}, {234, PushButton}, {241, PushButton}}, "web page");
    EXPECT_EQ(L"http://127.0.0.1:1/marrowins/feedback_questions.php?btn=1", standin::BrowserSeen().url);
    RECT r;
    strip_->GetPanel()->window->GetRect(&r);
    EXPECT_EQ(400, r.bottom - r.top);
}

TEST_F(StripExtrasPackageTest, ClearingTheSearchHistoryAsksFirst)
{
    ASSERT_EQ(0, Show());
    // The second search goes into the history although the first one's panel is still open, which
    // gives the two entries counted below.
    for (const char* text : {"one", "two"}) {
        SetWindowTextA(Find(kSearchBoxId)->GetQvWnd()->GetHwnd(), text);
        Press(strip_->GetStripWindow(), kSearchButtonId);
    }
    SearchHistory* history = StripSearchHistory();
    ASSERT_NE(nullptr, history);
    EXPECT_EQ(2, history->GetList()->Count());
    // The search panel is closed and its messages are run off before another panel is opened, so
    // that the next one is not mixed up with its ending.
    strip_->ClosePanel();
    kindtest::Pump();
    Press(strip_->GetStripWindow(), kSettingsButtonId);
    auto* panel = dynamic_cast<SettingsPanel*>(strip_->GetPanel());
    ASSERT_NE(nullptr, panel);
    Press(panel->window, kSettingsTabs, 2);
    ISkinWindow* page = panel->Page(2)->Window();
    ASSERT_NE(nullptr, page);
    // The answers are used in order: the first press gets No and must leave both entries, the
    // second gets Yes and empties the list.
    env_.answers = {IDNO, IDYES};
    Press(page, 277);
    EXPECT_EQ(2, history->GetList()->Count());
    Press(page, 277);
    EXPECT_EQ(0, history->GetList()->Count());
    ASSERT_EQ(2u, env_.asked.size());
    EXPECT_EQ("Are you sure you want to clear your search history?", env_.asked[1]);
    EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNO | MB_TOPMOST), env_.askedFlags[1]);
    // Using a control of a page allows Apply.
    EXPECT_TRUE(IsWindowEnabled(panel->window->FindControlById(kSettingsApply)->GetQvWnd()->GetHwnd()));
}
