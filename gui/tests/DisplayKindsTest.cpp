#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/IWebBrowserHost.h"
#include "common/Raii.h"
#include "gui/tests/KindTestSupport.h"
#include "testsupport/StandInWebBrowser.h"

using namespace kindtest;

namespace {

class DisplayKindsTest : public KindTest {};

TEST_F(DisplayKindsTest, AnImageBoxLetsTheWindowShowThroughTheHolesOfA32BitImageOnly)
{
    // Columns 0 to 9 of image 40 are holes and columns 10 to 19 solid red; image 41 has no alpha
    // channel at all.
    skin_->AddImage(40, 20, 20, 32, RGB(220, 30, 30), true);
    skin_->AddImage(41, 20, 20, 24, RGB(30, 30, 220));
    IGuiControl* box = Make(ControlKind::ImageBox, 30, 30, 40, 40, 1, ControlStyle::ParentBackground);
    ASSERT_NE(nullptr, box);
    int id = 0;
    // With no image set yet the getter fails instead of reporting some default id.
    EXPECT_EQ(-1, box->GetProperty(ControlProperty::Image, &id));
    ASSERT_EQ(0, box->SetProperty(ControlProperty::Image, 40));
    EXPECT_EQ(0, box->GetProperty(ControlProperty::Image, &id));
    EXPECT_EQ(40, id);
    {
        Snapshot look(box);
        EXPECT_EQ(SkinColor(0), look.At(5, 20));  // the hole: the window's background
        // The image is 20 pixels wide and the box 40, so red at x = 35 also shows that the image
        // fills the whole box.
        EXPECT_EQ(RGB(220, 30, 30), look.At(35, 20));
    }
    ASSERT_EQ(0, box->SetProperty(ControlProperty::Image, 41));
    {
        Snapshot look(box);
        // The box still has the ParentBackground style, yet the 24-bit image covers both halves.
        EXPECT_EQ(RGB(30, 30, 220), look.At(5, 20));
        EXPECT_EQ(RGB(30, 30, 220), look.At(35, 20));
    }
    // An id the skin does not know keeps the image.
    EXPECT_EQ(-1, box->SetProperty(ControlProperty::Image, 999));
    box->GetProperty(ControlProperty::Image, &id);
    EXPECT_EQ(41, id);
    EXPECT_EQ(-1, box->SetProperty(ControlProperty::TextColor, 3));
}

TEST_F(DisplayKindsTest, ALabelTakesItsColourAndFormatAtTheNextPaint)
{
    IGuiControl* label = Make(ControlKind::Label, 20, 20, 200, 20, 2, 0, "Label text");
    ASSERT_NE(nullptr, label);
    int value = 0;
    label->GetProperty(ControlProperty::TextFormat, &value);
    EXPECT_EQ(DT_WORDBREAK, value);
    label->GetProperty(ControlProperty::TextColor, &value);
    // Text colours are ids that the skin resolves at paint time, not COLORREF values; hence the
    // look for SkinColor(1) below.
    EXPECT_EQ(1, value);
    {
        Snapshot look(label);
        EXPECT_TRUE(look.Contains(SkinColor(1)));
    }
    Pump();
    // Pumping and validating leave the label with an empty update region, so the GetUpdateRect
    // check below can only see what the two setters invalidate.
    ValidateRect(HwndOf(label), nullptr);
    EXPECT_EQ(0, label->SetProperty(ControlProperty::TextColor, 6));
    EXPECT_EQ(0, label->SetProperty(ControlProperty::TextFormat, DT_SINGLELINE | DT_RIGHT));
    EXPECT_FALSE(GetUpdateRect(HwndOf(label), nullptr, FALSE));  // no redraw of its own
    // Snapshot calls Paint directly, so the new values show up although nothing was invalidated.
    Snapshot look(label);
    EXPECT_FALSE(look.Contains(SkinColor(1)));
    const std::vector<int> columns = look.ColumnsWith(SkinColor(6), 0, 20);
    // Guards the call to front(), which is undefined on an empty vector.
    ASSERT_FALSE(columns.empty());
    EXPECT_GT(columns.front(), 100);  // right-aligned now
}

TEST_F(DisplayKindsTest, AClickOnALabelReachesTheWindowAsAClickOnTheWindowItself)
{
    IGuiControl* label = Make(ControlKind::Label, 40, 8, 200, 20, 3, 0, "Caption");
    ASSERT_NE(nullptr, label);
    ClickControl(label, 15, 6);
    ASSERT_EQ(1u, listener_.downs.size());
    ASSERT_EQ(1u, listener_.ups.size());
    // The listener gets window coordinates: the label sits at (40, 8) and the click at (15, 6)
    // inside it, which gives (55, 14).
    EXPECT_EQ(55, listener_.downs[0].x);
    EXPECT_EQ(14, listener_.downs[0].y);
    EXPECT_EQ(55, listener_.ups[0].x);
    EXPECT_EQ(14, listener_.ups[0].y);
    EXPECT_TRUE(listener_.commands.empty());

    // The same screen point on the window itself, beside the label, for comparison.
    listener_.downs.clear();
    // The label spans x 40 to 239 and y 8 to 27, so this point hits bare window.
    POINT onWindow = {300, 50};
    ClientToScreen(window_->GetQvWnd()->GetHwnd(), &onWindow);
    ClickAt(onWindow.x, onWindow.y);
    ASSERT_EQ(1u, listener_.downs.size());
    EXPECT_EQ(300, listener_.downs[0].x);
    EXPECT_EQ(50, listener_.downs[0].y);
}

// ole_ is declared before classes_, so OLE is up before the classes are registered and goes down
// only after their registration has gone.
class HtmlViewTest : public KindTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(ole_.Result()));
        ASSERT_TRUE(classes_.ok());
        // Clears results and counters that an earlier test left behind, such as a forced failure,
        // before anything can make a view.
        standin::ResetBrowser();
        KindTest::SetUp();
    }
    OleInit ole_;
    standin::ClassRegistration classes_;
};

TEST_F(HtmlViewTest, TheViewNavigatesReportsTheBrowsersLocationAndSizesTheBrowserWithItself)
{
    IGuiControl* view = Make(ControlKind::HtmlView, 10, 10, 200, 150, 4);
    ASSERT_NE(nullptr, view);
    // A reference, so later checks see the record change without fetching it again.
    const standin::BrowserRecord& seen = standin::BrowserSeen();
    EXPECT_EQ(1, seen.made);
    EXPECT_EQ(0, seen.navigations);
    IWebBrowserHost* browser =
        reinterpret_cast<IWebBrowserHost*>(static_cast<intptr_t>(view->Command(HtmlViewCommand::GetBrowser, 0, 0)));
    ASSERT_NE(nullptr, browser);
    EXPECT_EQ(-1, view->Command(15, 0, 0));

    // The property value carries a pointer to a narrow string; the browser receives it as wide
    // text.
    ASSERT_EQ(0, view->SetProperty(ControlProperty::Address, reinterpret_cast<intptr_t>("http://example.test/a")));
    EXPECT_EQ(1, seen.navigations);
    EXPECT_EQ(L"http://example.test/a", seen.url);
    // A null address is refused before it reaches the browser, so the navigation count stays at 1.
    EXPECT_EQ(-1, view->SetProperty(ControlProperty::Address, 0));
    EXPECT_EQ(1, seen.navigations);

    char location[kAddressBufferSize];
    // The out parameter doubles as a character buffer. No length goes with it, so the caller must
    // provide kAddressBufferSize bytes.
    ASSERT_EQ(0, view->GetProperty(ControlProperty::Address, reinterpret_cast<int*>(location)));
    EXPECT_STREQ("http://example.test/a", location);
    // After a redirect the browser is elsewhere than the address that was set.
    standin::Browser().location = L"http://example.test/moved";
    view->GetProperty(ControlProperty::Address, reinterpret_cast<int*>(location));
    EXPECT_STREQ("http://example.test/moved", location);

    standin::Browser().navigateResult = E_FAIL;
    EXPECT_EQ(-1, view->SetProperty(ControlProperty::Address, reinterpret_cast<intptr_t>("http://example.test/b")));

    RECT bigger = {10, 10, 330, 250};
    view->SetRect(&bigger);
    Pump();
    // The browser is placed relative to the view, so its corner is (0, 0) and its size 330 - 10 =
    // 320 by 250 - 10 = 240.
    EXPECT_EQ(0, seen.left);
    EXPECT_EQ(0, seen.top);
    EXPECT_EQ(320, seen.width);
    EXPECT_EQ(240, seen.height);

    window_->DestroyControl(view);
    // The browser must go together with the control, without waiting for messages to be pumped.
    EXPECT_FALSE(seen.alive);
}

TEST_F(HtmlViewTest, KeyPressesInTheViewReachTheBrowser)
{
    IGuiControl* view = Make(ControlKind::HtmlView, 10, 10, 200, 150, 4);
    ASSERT_NE(nullptr, view);
    SetForegroundWindow(window_->GetQvWnd()->GetHwnd());
    SetFocus(HwndOf(view));
    // The key is handed straight to the filter below, so the focus is checked first: the test
    // means a key pressed inside the view.
    ASSERT_EQ(HwndOf(view), GetFocus());
    MSG key = {};
    key.hwnd = HwndOf(view);
    key.message = WM_KEYDOWN;
    key.wParam = VK_TAB;
    EXPECT_EQ(0, manager_->FilterKeyMessage(&key));
    EXPECT_EQ(1, standin::BrowserSeen().translated);
}

TEST_F(HtmlViewTest, ALongLocationIsCutToTheAddressBuffer)
{
    IGuiControl* view = Make(ControlKind::HtmlView, 10, 10, 200, 150, 4);
    ASSERT_NE(nullptr, view);
    standin::Browser().location = L"http://example.test/" + std::wstring(3000, L'x');
    // The 64 bytes beyond the address size are a guard area; any '#' missing there afterwards
    // betrays an overrun.
    char buffer[kAddressBufferSize + 64];
    memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(0, view->GetProperty(ControlProperty::Address, reinterpret_cast<int*>(buffer)));
    // A cut address still ends in a null, which takes the last byte of the allowed size.
    EXPECT_EQ(static_cast<size_t>(kAddressBufferSize - 1), strlen(buffer));
    for (size_t i = kAddressBufferSize; i < sizeof buffer; ++i) {
        ASSERT_EQ('#', buffer[i]) << i;
    }
}

TEST_F(HtmlViewTest, AViewThatCannotMakeItsBrowserIsNotMade)
{
    standin::Browser().createResult = E_OUTOFMEMORY;
    EXPECT_EQ(nullptr, Make(ControlKind::HtmlView, 10, 10, 200, 150, 4));
    // The failure must leave no half-made control registered under the id.
    EXPECT_EQ(nullptr, window_->FindControlById(4));
}

// The view initialises OLE on its thread and gives that back when it goes: afterwards the thread can still
// join the multithreaded apartment, which an initialisation left standing would refuse.
DWORD WINAPI ViewOnFreshThread(LPVOID param)
{
    // Points to a local of the test, which waits for this thread before reading it. The early
    // return below leaves the caller's E_FAIL in place, so a missing manager fails the test.
    HRESULT* result = static_cast<HRESULT*>(param);
    IGuiManager* manager = GuiManager::Create();
    if (!manager) {
        return 1;
    }
    TestSkin* skin = new TestSkin();
    manager->SetResourceProvider(skin);
    RECT rect = {50, 50, 300, 300};
    ISkinWindow* window = manager->CreateWindow(0, &rect, nullptr, nullptr, nullptr);
    if (window) {
        RECT viewRect = {0, 0, 100, 100};
        IGuiControl* view = window->CreateControl(ControlKind::HtmlView, "", 0, &viewRect, 1);
        if (view) {
            window->DestroyControl(view);
        }
        manager->DestroyWindow(window);
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
    manager->Release();
    skin->Release();
    *result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A single-threaded apartment still standing gives RPC_E_CHANGED_MODE, and a failed call must
    // not be paired with CoUninitialize.
    if (SUCCEEDED(*result)) {
        CoUninitialize();
    }
    return 0;
}

TEST(HtmlViewOleTest, EveryOleInitialisationOfAViewIsBalanced)
{
    HRESULT result = E_FAIL;
    HANDLE thread = CreateThread(nullptr, 0, ViewOnFreshThread, &result, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);
    // S_OK exactly: S_FALSE would count as success but mean that COM was already initialised on
    // the thread.
    EXPECT_EQ(S_OK, result);
}

}  // namespace
