// Windows built from layouts through the real GUI manager, read back control by control; pages shown in an HTML
// view with a time limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "common/IWebBrowserHost.h"
#include "gui/ControlHelpers.h"
#include "gui/GuiManager.h"
#include "resources/LayoutText.h"

namespace {

// A control kind of the tests that keeps every property it is given and can stand in for an HTML view.
struct RecordingBehaviour final : ControlBehaviourBase {
    // Id and value pairs in the order of the calls, so a test can check the order as well as the
    // content.
    std::vector<std::pair<int, intptr_t>> properties;
    std::string address;
    // Borrowed: the test that sets it must keep the browser alive as long as the control may be
    // asked for it.
    IWebBrowserHost* browser = nullptr;
    // What SetProperty returns for an address. A test sets -1 to play a view that refuses the
    // page.
    int addressResult = 0;
    int SetProperty(int id, intptr_t value) override
    {
        properties.push_back({id, value});
        if (id == ControlProperty::Address) {
            // The value is a pointer to the caller's text, so the text itself is copied for the
            // test to read after the call.
            address = reinterpret_cast<const char*>(value);
            return addressResult;
        }
        return 0;
    }
    int Command(int cmd, intptr_t, intptr_t) override
    {
        // The browser pointer itself is the result, so 0 means that none was set. Other commands
        // get -1.
        return cmd == HtmlViewCommand::GetBrowser ? static_cast<int>(reinterpret_cast<intptr_t>(browser)) : -1;
    }
};

RecordingBehaviour* lastBehaviour = nullptr;
constexpr int kRecordingKind = 500;

IGuiControl* CreateRecording(IGuiManager* manager, ISkinWindow* parent)
{
    RecordingBehaviour* behaviour = new RecordingBehaviour();
    // WS_CHILD without WS_VISIBLE makes the control start hidden, which the check of control 12,
    // whose layout has no hidden child, depends on.
    IGuiControl* control = MakeControl(manager, parent, kRecordingKind, WS_CHILD, behaviour);
    lastBehaviour = behaviour;
    // Drops the reference from creation. From here the control keeps the behaviour alive, so
    // pointers to it are good only until its window is destroyed.
    behaviour->Release();
    return control;
}

// The same recorder under the kind number of the HTML view, so that code which accepts only that
// kind will talk to it.
IGuiControl* CreateRecordingView(IGuiManager* manager, ISkinWindow* parent)
{
    RecordingBehaviour* behaviour = new RecordingBehaviour();
    IGuiControl* control = MakeControl(manager, parent, ControlKind::HtmlView, WS_CHILD, behaviour);
    lastBehaviour = behaviour;
    behaviour->Release();
    return control;
}

// Records the wait it is asked for; the page never completes.
struct WaitingBrowser final : NotCounted<IWebBrowserHost> {
    unsigned waited = 0;
    int Create(int, HWND, const char*, IBrowserEvents*) override { return -1; }
    int SetEventHandler(IBrowserEvents*) override { return 0; }
    int Navigate(const char*) override { return 0; }
    IWebBrowser2* GetWebBrowser2() override { return nullptr; }
    IHtmlDocument* GetDocument() override { return nullptr; }
    // Stores the limit, then returns -1 through the comma operator, as a page does that is not
    // complete in time.
    int WaitComplete(unsigned ms) override { return waited = ms, -1; }
    int SetRect(const RECT*) override { return 0; }
    int GetHtml(char*, int) override { return -1; }
    int GoBack() override { return -1; }
    int GoForward() override { return -1; }
    int GetLocationURL(char*, int) override { return -1; }
    int TranslateAccelerator(MSG*) override { return -1; }
    int ExecScript(const char*) override { return -1; }
};

// The body goes in as it is, without escaping, so it must already be well-formed XML.
std::string Layout(int id, const std::string& body)
{
    return "<res><id>" + std::to_string(id) + "</id><data>" + body + "</data></res>";
}

// An empty location leaves the whole element out, which is how a control without a location is
// made. The text in rest follows as further child elements.
std::string Control(int cid, int id, const std::string& location, const std::string& rest = "")
{
    return "<c><cid>" + std::to_string(cid) + "</cid><id>" + std::to_string(id) + "</id>" +
           (location.empty() ? "" : "<location>" + location + "</location>") + rest + "</c>";
}

class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_.Reset(GuiManager::Create());
        ASSERT_TRUE(gui_);
        // The kind has to be known before a layout that uses it is built, or its controls would be
        // missing, as the one of kind 777 is.
        ASSERT_EQ(0, gui_->RegisterControlKind(kRecordingKind, CreateRecording));
        const std::string R = std::to_string(kRecordingKind);
        pkg_.Add("page.htm", "<html></html>");
        // Records 1 and 2 give windows, 3 and 4 have no usable location, 5 has eight sizing
        // numbers where record 2 has nine, and 6 is a page and not a layout. Record 2 mixes good
        // and bad controls to show that the bad ones do not stop the rest.
        pkg_.Description(
            Layout(1, "<location>{10, 20, 310, 220}</location>") +
            Layout(2, "<style>2</style><location>{0, 0, 200, 100}</location><opacity>128</opacity>"
                      "<sheffect>1</sheffect><colorkey>16711935</colorkey>"
                      "<sizing>{0, 1, 0, 0, 0, 0, 0, 1, 0}</sizing><minwidth>50</minwidth>"
                      "<controls>" +
                      Control(kRecordingKind, 10, "{5, 5, 55, 25}",
                              "<style>40</style><text>Hello</text><tooltip>Tip</tooltip><gid>3</gid><tag>t10</tag>"
                              "<hidden>2</hidden><owner>11</owner>"  // a later control: no buddy
                              "<properties><p><id>6</id><value>1</value></p><p><id>7</id></p>"
                              "<p><id>11</id><value>-4</value></p></properties>"
                              "<attachrightEdge>2</attachrightEdge><attachbottomEdge>1</attachbottomEdge>"
                              "<attachbottomWnd>12</attachbottomWnd>") +
                      Control(kRecordingKind, 99, "") +                       // no location: absent
                      Control(kRecordingKind, 98, "{1, 2, 3}") +              // malformed location: absent
                      Control(777, 97, "{0, 0, 5, 5}") +                      // a kind nobody registered
                      Control(kRecordingKind, 11, "{60, 5, 110, 25}",
                              "<hidden>1</hidden><owner>10</owner><attachleftEdge>5</attachleftEdge>"
                              "<attachtopEdge>1</attachtopEdge><attachtopWnd>404</attachtopWnd>") +
                      Control(kRecordingKind, 12, "{5, 60, 195, 95}",
                              "<attachleftEdge>0</attachleftEdge><attachleftWnd>-1</attachleftWnd>") +
                      "</controls>") +
            Layout(3, "<style>0</style>") +                                    // no location
            Layout(4, "<location>{0, 0, 10}</location>") +                     // three numbers
            Layout(5, "<location>{0, 0, 100, 100}</location><sizing>{1, 1, 1, 1, 1, 1, 1, 1}</sizing>") +
            FileResource(6, "page.htm"));
        manager_ = pkg_.Load();
        ASSERT_TRUE(manager_);
        manager_->SetGui(gui_.Get());
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT has ended SetUp early, so the manager may not exist
        // yet.
        if (manager_) {
            manager_->Unload();
        }
    }

    // Members are destroyed in reverse order: the resource manager's reference goes first, then
    // the GUI manager's, and the package last.
    ResourcePackage pkg_;
    Ref<GuiManager> gui_;
    Ref<ResourceManager> manager_;
};

TEST_F(LayoutTest, AWindowOfItsLocationWithTheDefaultLooks)
{
    ISkinWindow* window = manager_->BuildLayout(1, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    RECT r;
    window->GetRect(&r);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(20, r.top);
    // A location holds left, top, right and bottom, not a size: 310 - 10 is the width of 300 and
    // 220 - 20 the height of 200.
    EXPECT_EQ(300, r.right - r.left);
    EXPECT_EQ(200, r.bottom - r.top);
    EXPECT_EQ(1.0f, window->GetOpacity());
    EXPECT_EQ(ShowEffect::None, window->GetShowEffect());
    EXPECT_EQ(0, window->GetStyle());
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), window->GetCursor());
    // Building a window does not show it; that is left to the caller.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(0, gui_->DestroyWindow(window));
}

TEST_F(LayoutTest, LooksAndControlsAsTheLayoutSays)
{
    ISkinWindow* window = manager_->BuildLayout(2, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(SkinWindowStyle::DropShadow, window->GetStyle());
    // The layout gives opacity from 0 to 255 and the window holds it as a fraction, so 128 becomes
    // about 0.502.
    EXPECT_FLOAT_EQ(128 / 255.0f, window->GetOpacity());
    EXPECT_EQ(ShowEffect::Fade, window->GetShowEffect());
    // Each of these controls is dropped on its own: 99 has no location, 98 has three numbers and
    // 97 an unknown kind. Controls 11 and 12, which come after them, are still made.
    for (int absent : {99, 98, 97}) {
        EXPECT_EQ(nullptr, window->FindControlById(absent)) << absent;
    }
    IGuiControl* a = window->FindControlById(10);
    IGuiControl* b = window->FindControlById(11);
    IGuiControl* c = window->FindControlById(12);
    ASSERT_TRUE(a && b && c);
    RECT r;
    a->GetRect(&r);
    const RECT location = {5, 5, 55, 25};
    EXPECT_TRUE(EqualRect(&location, &r));
    EXPECT_EQ(kRecordingKind, a->GetKind());
    EXPECT_EQ(40, a->GetStyle());
    char text[64];
    a->GetText(text, sizeof text);
    EXPECT_STREQ("Hello", text);
    EXPECT_EQ(3, a->GetGroup());
    a->GetTag(text, sizeof text);
    EXPECT_STREQ("t10", text);
    // hidden 2 is shown, hidden 1 is hidden.
    EXPECT_TRUE(GetWindowLongA(a->GetQvWnd()->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
    // The style bit is read because IsWindowVisible also looks at the parents, and the window
    // itself is still hidden, so it would be false for each control.
    EXPECT_FALSE(GetWindowLongA(b->GetQvWnd()->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
    // Without a hidden child the control keeps what its kind made: the recording kind makes it hidden.
    EXPECT_FALSE(GetWindowLongA(c->GetQvWnd()->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
    // The buddy must come earlier in the layout.
    EXPECT_EQ(nullptr, a->GetBuddy());
    EXPECT_EQ(a, b->GetBuddy());
    // Anchors: to the window, to a later control, none for a bad edge or a missing target.
    IWindow* target = nullptr;
    int edge = -1;
    // Anchors are numbered 0 left, 1 top, 2 right and 3 bottom. Control 10 gives a right edge but
    // names no target for it, which means the window itself.
    ASSERT_EQ(0, a->GetAnchor(2, &target, &edge));
    EXPECT_EQ(window->GetQvWnd(), target);
    EXPECT_EQ(2, edge);
    // Control 12 is made after control 10, so anchors can be tied only once the controls exist. A
    // buddy, in contrast, is looked up among the earlier ones.
    ASSERT_EQ(0, a->GetAnchor(3, &target, &edge));
    EXPECT_EQ(c->GetQvWnd(), target);
    EXPECT_EQ(1, edge);
    for (int e : {0, 1}) {
        // Reset before each call because the result of GetAnchor is not checked here: a target
        // left over from the last call would look like an anchor.
        target = nullptr;
        a->GetAnchor(e, &target, &edge);
        EXPECT_EQ(nullptr, target) << "edge " << e;
    }
    // For control 11 the left edge number 5 is not an edge, and the top target 404 is not a
    // control of this layout. Either one leaves that side without an anchor and the control itself
    // in place.
    for (int e : {0, 1}) {
        target = nullptr;
        b->GetAnchor(e, &target, &edge);
        EXPECT_EQ(nullptr, target) << "control 11 edge " << e;
    }
    // A target of -1 stands for the window, just like a target that is left out.
    ASSERT_EQ(0, c->GetAnchor(0, &target, &edge));
    EXPECT_EQ(window->GetQvWnd(), target);
    // The right edge keeps its distance to the window's right edge as the window grows.
    RECT w;
    window->GetRect(&w);
    RECT bigger = {w.left, w.top, w.right + 40, w.bottom};
    window->SetRect(&bigger);
    a->GetRect(&r);
    // The right edge was at 55 in a window 200 wide, a distance of 145. At a width of 240 it moves
    // to 240 - 145 = 95.
    EXPECT_EQ(95, r.right);
    EXPECT_EQ(0, gui_->DestroyWindow(window));
}

TEST_F(LayoutTest, PropertiesAreSetInOrderWhenTheyHaveIdAndValue)
{
    ISkinWindow* window = manager_->BuildLayout(2, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // The cast holds because control 10 is of the recording kind, whose factory creates this very
    // type.
    RecordingBehaviour* behaviour =
        static_cast<RecordingBehaviour*>(window->FindControlById(10)->GetBehaviour());
    // Property 7 has no value and is skipped altogether, not set to 0. The value -4 keeps its
    // sign.
    std::vector<std::pair<int, intptr_t>> expected = {{6, 1}, {11, -4}};
    EXPECT_EQ(expected, behaviour->properties);
    gui_->DestroyWindow(window);
}

TEST_F(LayoutTest, WindowsThatCannotBeBuilt)
{
    // A bad location refuses the whole window here, while in a single control it costs only that
    // control.
    for (int id : {3, 4, 6, 404}) {  // no location, three numbers, a file, no record
        EXPECT_EQ(nullptr, manager_->BuildLayout(id, nullptr, nullptr, nullptr)) << id;
    }
    ISkinWindow* eight = manager_->BuildLayout(5, nullptr, nullptr, nullptr);  // a short sizing text is ignored
    EXPECT_TRUE(eight);
    gui_->DestroyWindow(eight);
    // Without a GUI manager nothing is built.
    manager_->SetGui(nullptr);
    EXPECT_EQ(nullptr, manager_->BuildLayout(1, nullptr, nullptr, nullptr));
}

// The result is how many numbers were read. Fewer than max is not an error, so "{1, 2, 3}" gives 3
// and the caller must compare the count. Too many numbers, a missing brace, an empty list, text
// after the brace or a number too large for an int all give -1; blanks around the braces are
// allowed.
TEST(LayoutText, NumberLists)
{
    struct Case {
        const char* text;
        int max;
        int count;
    } cases[] = {{"{10, 20, 310, 220}", 4, 4}, {" {1,2,3,4} ", 4, 4}, {"{-1, 0, 5, 6}", 4, 4},
                 {"{1, 2, 3}", 4, 3},          {"{1, 2, 3, 4, 5}", 4, -1}, {"1, 2, 3, 4", 4, -1},
                 {"{1, 2, 3, 4", 4, -1},       {"{1, x, 3, 4}", 4, -1},   {"{1, 2, 3, 4} junk", 4, -1},
                 {"{}", 4, -1},                {"{99999999999, 1, 1, 1}", 4, -1}};
    for (const Case& c : cases) {
        int out[9];
        EXPECT_EQ(c.count, layout::ParseNumbers(c.text, out, c.max)) << c.text;
    }
    // The table above checks counts only, so the values are checked here, with a negative one
    // first.
    int out[4];
    layout::ParseNumbers("{-1, 0, 5, 6}", out, 4);
    EXPECT_EQ(-1, out[0]);
    EXPECT_EQ(6, out[3]);
}

TEST_F(LayoutTest, PagesGoToTheViewAndTheWaitHasALimit)
{
    // The kind number is already taken by the built-in view, which has to go before the recorder
    // can be registered in its place.
    ASSERT_EQ(0, gui_->UnregisterControlKind(ControlKind::HtmlView));
    ASSERT_EQ(0, gui_->RegisterControlKind(ControlKind::HtmlView, CreateRecordingView));
    ISkinWindow* window = gui_->CreateWindow(0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    RECT r = {0, 0, 100, 100};
    IGuiControl* view = window->CreateControl(ControlKind::HtmlView, nullptr, 0, &r, 1);
    IGuiControl* other = window->CreateControl(kRecordingKind, nullptr, 0, &r, 2);
    ASSERT_TRUE(view && other);
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(view->GetBehaviour());
    WaitingBrowser browser;
    behaviour->browser = &browser;
    ResourceManagerSettings settings;
    // An unusual number, so that finding it in the browser later shows that the limit came from
    // these settings.
    settings.pageWaitMs = 1234;
    // This manager is given no GUI manager: showing a page needs only the control that is passed
    // in.
    Ref<ResourceManager> manager = pkg_.Load(settings);
    ASSERT_TRUE(manager);
    // The browser's wait fails, yet the result is 0: a page that is slow to complete still counts
    // as shown.
    EXPECT_EQ(0, manager->ShowInHtmlView(6, view));
    EXPECT_NE(std::string::npos, behaviour->address.find("\\"));  // a path in the temporary folder
    // The view gets the path of a file that holds the page, so the content is checked by reading
    // that file.
    EXPECT_EQ("<html></html>", ReadWholeFile(behaviour->address));
    EXPECT_EQ(1234u, browser.waited);
    // Not a view, no page, a view that refuses the address.
    EXPECT_EQ(-1, manager->ShowInHtmlView(6, other));
    EXPECT_EQ(-1, manager->ShowInHtmlView(404, view));
    EXPECT_EQ(-1, manager->ShowInHtmlView(6, nullptr));
    behaviour->addressResult = -1;
    browser.waited = 0;
    EXPECT_EQ(-1, manager->ShowInHtmlView(6, view));
    // The count was reset just before, so 0 shows that a refused address ends the call without
    // waiting for a page.
    EXPECT_EQ(0u, browser.waited);
    gui_->DestroyWindow(window);
}

}  // namespace
