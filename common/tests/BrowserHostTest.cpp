#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/WebBrowserHost.h"
#include "common/Messages.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"

namespace {

// Every message the test window runs, so that a wait can be seen to have run some and left others.
std::vector<UINT> g_ran;
// A message that lets go of this host when the window runs it, as a page window closed by its user does.
const UINT kReleaseHost = WM_USER + 0x77;
// Holds a reference handed over by a test, not an extra one. Null means that kReleaseHost has
// nothing to let go of.
IWebBrowserHost* g_releasedByMessage = nullptr;

// kReleaseHost lies above WM_USER, so it is recorded as well as acted on. Messages below WM_USER
// go to the default procedure and leave no trace in g_ran.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kReleaseHost && g_releasedByMessage) {
        IWebBrowserHost* host = g_releasedByMessage;
        // Cleared before the release, so that a second message cannot release the same reference
        // again. The test also reads the null as proof that the message ran.
        g_releasedByMessage = nullptr;
        host->Release();
    }
    if (message >= WM_USER) {
        g_ran.push_back(message);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registering the class again in a later test fails, which does no harm: the first registration
// lasts for the process. A WS_POPUP window has no border or caption, so its client area is the
// full width and height asked for.
HWND MakeTestWindow(int width, int height)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BrowserHostTestWindow";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

// A clock that moves on by one second every time it is read: waits end after a few turns, not in real time.
DWORD g_now = 0;
// The count carries on from test to test, so only differences between readings mean anything. A
// wait of 5000 ms is used up after about five readings.
DWORD WINAPI SteppingClock()
{
    g_now += 1000;
    return g_now;
}

// Keeps the arguments of the last call and counts the calls. Tests place it on the stack, so its
// first reference belongs to the test and the host must give back exactly what it took;
// GetRefCount() is 1 when the host holds nothing.
class RecordingEvents : public RefCounted<IBrowserEvents> {
public:
    ~RecordingEvents() override = default;
    HRESULT OnEvent(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* exception, UINT* argError) override
    {
        ++calls;
        seenMember = member;
        // The address is kept, not the value, so that a test can tell the caller's own IID from an
        // equal copy.
        seenIid = &iid;
        seenLocale = locale;
        seenFlags = flags;
        seenParams = params;
        seenResult = result;
        seenException = exception;
        seenArgError = argError;
        return answer;
    }
    int calls = 0;
    DISPID seenMember = 0;
    const IID* seenIid = nullptr;
    LCID seenLocale = 0;
    WORD seenFlags = 0;
    DISPPARAMS* seenParams = nullptr;
    VARIANT* seenResult = nullptr;
    EXCEPINFO* seenException = nullptr;
    UINT* seenArgError = nullptr;
    // A value unlike the usual results, so that a host answering S_OK by itself would be noticed.
    HRESULT answer = 0x12345;
};

class BrowserHostTest : public ::testing::Test {
protected:
    // The host made here has no control yet; a test calls Create when its script is ready. A
    // failed ASSERT in SetUp skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(ole_.Result()));
        ASSERT_TRUE(classes_.ok());
        standin::ResetBrowser();
        g_ran.clear();
        parent_ = MakeTestWindow(320, 240);
        ASSERT_NE(nullptr, parent_);
        PageWaitSettings settings;
        settings.now = SteppingClock;
        // Caps even a wait that asks for more, which keeps the "no limit" cases short.
        settings.longestWaitMs = 8000;
        host_.Reset(NewWebBrowserHost(settings));
    }
    void TearDown() override
    {
        // The host goes first, so that the control is closed while its parent window still exists.
        // What is left in the thread's queue is then removed without being dispatched, or it would
        // turn up in the next test.
        host_.Reset();
        DestroyWindow(parent_);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A failed ASSERT returns from this helper only; the calling test goes on.
    void Create(const char* url = nullptr) { ASSERT_EQ(0, host_->Create(0, parent_, url, nullptr)); }

    // A borrowed pointer, as the control recorded it when the host gave it its site. There is
    // nothing to release.
    IOleClientSite* Site() { return reinterpret_cast<IOleClientSite*>(standin::BrowserSeen().site); }

    // Uses EXPECT because ASSERT is allowed only in functions that return void. The returned Ref
    // releases the interface when it goes out of scope.
    template <class T>
    Ref<T> SiteAs(REFIID iid)
    {
        Ref<T> part;
        EXPECT_EQ(S_OK, Site()->QueryInterface(iid, reinterpret_cast<void**>(part.Out())));
        return part;
    }

    // Members are destroyed in reverse order, so OLE stays initialised until the host and the
    // class registration are gone. Keep ole_ first.
    OleInit ole_;
    standin::ClassRegistration classes_;
    HWND parent_ = nullptr;
    Ref<IWebBrowserHost> host_;
};

TEST_F(BrowserHostTest, CreateEmbedsTheControlOverTheParentAndOnlyOnce)
{
    Create("http://example.test/start");
    const standin::BrowserRecord& seen = standin::BrowserSeen();
    EXPECT_EQ(1, seen.made);
    EXPECT_EQ(L"", seen.hostNames[0]);
    EXPECT_EQ(L"", seen.hostNames[1]);
    EXPECT_TRUE(seen.activated);
    EXPECT_TRUE(seen.frameGiven);
    EXPECT_EQ(parent_, seen.frameWindow);
    // The whole client area of the 320 by 240 parent, since SetRect has not been called.
    RECT expected = {0, 0, 320, 240};
    EXPECT_TRUE(EqualRect(&expected, &seen.windowRect));
    EXPECT_EQ(20u, seen.hostInfoSize);
    EXPECT_EQ(0x200004u, seen.hostInfoFlags);
    EXPECT_EQ(1, seen.navigations);
    EXPECT_EQ(L"http://example.test/start", seen.url);

    // A second Create is refused before it has any effect: the counts of controls made and
    // navigations stay at 1.
    EXPECT_EQ(-1, host_->Create(0, parent_, "http://example.test/again", nullptr));
    EXPECT_EQ(1, seen.made);
    EXPECT_EQ(1, seen.navigations);
}

TEST_F(BrowserHostTest, CreateWithoutUrlDoesNotNavigate)
{
    Create();
    EXPECT_EQ(0, standin::BrowserSeen().navigations);
}

// The first case fails while making the control, the second while activating one that already
// exists. In the second the host has to give the finished control back, which the check of alive
// covers.
TEST_F(BrowserHostTest, CreateFailuresLeaveAHostWithoutControl)
{
    struct Case {
        HRESULT createResult;
        HRESULT doVerbResult;
    } cases[] = {{E_OUTOFMEMORY, S_OK}, {S_OK, E_FAIL}};
    for (const Case& c : cases) {
        // Drops the script and the record of the previous case, so that its results do not leak
        // into this one.
        standin::ResetBrowser();
        standin::Browser().createResult = c.createResult;
        standin::Browser().doVerbResult = c.doVerbResult;
        Ref<IWebBrowserHost> host(NewWebBrowserHost());
        EXPECT_EQ(-1, host->Create(0, parent_, "http://example.test/", nullptr));
        EXPECT_FALSE(standin::BrowserSeen().alive);
        EXPECT_EQ(-1, host->Navigate("http://example.test/"));
        EXPECT_EQ(nullptr, host->GetWebBrowser2());
        // The host may try again once the control can be made.
        standin::Browser() = standin::BrowserScript();
        EXPECT_EQ(0, host->Create(0, parent_, nullptr, nullptr));
    }
}

// The buffer is filled beforehand to show that a failing call writes nothing to it, and the
// handler's count stays at 1 because a refused handler is not kept.
TEST_F(BrowserHostTest, EveryOperationFailsWithoutAControl)
{
    char buffer[32] = "untouched";
    MSG message = {};
    RECT rect = {0, 0, 10, 10};
    RecordingEvents events;
    EXPECT_EQ(-1, host_->SetEventHandler(&events));
    EXPECT_EQ(1, events.GetRefCount());
    EXPECT_EQ(-1, host_->Navigate("http://example.test/"));
    EXPECT_EQ(nullptr, host_->GetWebBrowser2());
    EXPECT_EQ(nullptr, host_->GetDocument());
    EXPECT_EQ(-1, host_->WaitComplete(1000));
    EXPECT_EQ(-1, host_->SetRect(&rect));
    EXPECT_EQ(-1, host_->GetHtml(buffer, sizeof buffer));
    EXPECT_EQ(-1, host_->GoBack());
    EXPECT_EQ(-1, host_->GoForward());
    EXPECT_EQ(-1, host_->GetLocationURL(buffer, sizeof buffer));
    EXPECT_EQ(-1, host_->TranslateAccelerator(&message));
    EXPECT_EQ(-1, host_->ExecScript("x=1"));
    EXPECT_STREQ("untouched", buffer);
}

TEST_F(BrowserHostTest, SiteObjectsAnswerTheControlAsAContainerWithoutUi)
{
    Create();
    IOleClientSite* site = Site();
    ASSERT_NE(nullptr, site);

    struct Query {
        const IID* iid;
        bool answered;
    } queries[] = {{&IID_IUnknown, true},           {&IID_IOleClientSite, true}, {&IID_IOleInPlaceSite, true},
                   {&IID_IDocHostUIHandler, true},  {&IID_IDispatch, true},      {&DIID_DWebBrowserEvents2, true},
                   {&IID_IOleInPlaceFrame, false},  {&IID_IStorage, false},      {&IID_IOleContainer, false}};
    // The interfaces obtained here are not released. The site parts do not count references, as
    // the AddRef and Release checks below show, so nothing leaks.
    for (const Query& q : queries) {
        // Starts as a non-null value, so that null after a refusal proves the host wrote it. COM
        // requires the out pointer to be cleared when QueryInterface fails.
        void* part = reinterpret_cast<void*>(1);
        EXPECT_EQ(q.answered ? S_OK : E_NOINTERFACE, site->QueryInterface(*q.iid, &part));
        EXPECT_EQ(q.answered, part != nullptr);
    }
    // The same identity from every site part, and no counting.
    Ref<IOleInPlaceSite> inPlace = SiteAs<IOleInPlaceSite>(IID_IOleInPlaceSite);
    void* unknown = nullptr;
    inPlace->QueryInterface(IID_IUnknown, &unknown);
    EXPECT_EQ(static_cast<void*>(site), unknown);
    // Both calls answer 1 whatever came before, so holding a site part gives no claim on its
    // lifetime.
    EXPECT_EQ(1u, site->AddRef());
    EXPECT_EQ(1u, site->Release());

    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    EXPECT_EQ(E_NOINTERFACE, site->GetContainer(&container));
    EXPECT_EQ(nullptr, container);
    EXPECT_EQ(S_OK, site->ShowObject());
    EXPECT_EQ(E_NOTIMPL, site->SaveObject());
    EXPECT_EQ(E_NOTIMPL, site->OnShowWindow(TRUE));

    HWND window = nullptr;
    // The control is placed directly in the parent window; the host puts no window of its own in
    // between.
    EXPECT_EQ(S_OK, inPlace->GetWindow(&window));
    EXPECT_EQ(parent_, window);
    EXPECT_EQ(S_OK, inPlace->CanInPlaceActivate());
    EXPECT_EQ(E_NOTIMPL, inPlace->Scroll(SIZE{1, 1}));
}

TEST_F(BrowserHostTest, UiHandlerShowsNoContextMenuAndLeavesKeysToTheControl)
{
    Create();
    Ref<IDocHostUIHandler> ui = SiteAs<IDocHostUIHandler>(IID_IDocHostUIHandler);
    POINT at = {5, 5};
    // S_OK: the host "showed" the menu, so the page shows none of its own.
    EXPECT_EQ(S_OK, ui->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr));
    MSG message = {};
    // S_FALSE says that the host did not handle the key, so the control goes on to process it.
    // S_OK would swallow it.
    EXPECT_EQ(S_FALSE, ui->TranslateAccelerator(&message, nullptr, 0));
    // The out pointers below start as junk for the same reason as in the query test: S_FALSE has
    // to come with a cleared pointer.
    IDispatch* external = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(S_FALSE, ui->GetExternal(&external));
    EXPECT_EQ(nullptr, external);
    LPWSTR translated = reinterpret_cast<LPWSTR>(1);
    wchar_t url[] = L"http://example.test/";
    EXPECT_EQ(S_FALSE, ui->TranslateUrl(0, url, &translated));
    EXPECT_EQ(nullptr, translated);
    IDataObject* filtered = reinterpret_cast<IDataObject*>(1);
    EXPECT_EQ(S_FALSE, ui->FilterDataObject(nullptr, &filtered));
    EXPECT_EQ(nullptr, filtered);
    // S_OK tells the control that the host has dealt with menus and toolbars, so it shows none of
    // its own.
    EXPECT_EQ(S_OK, ui->ShowUI(0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(BrowserHostTest, PositionChangesReachTheControlAsPositionAndClip)
{
    Create();
    Ref<IOleInPlaceSite> inPlace = SiteAs<IOleInPlaceSite>(IID_IOleInPlaceSite);
    // This change comes from the control's side through the site. The same rectangle goes back as
    // position and as clip, so nothing of the control is cut off.
    RECT moved = {3, 4, 103, 84};
    EXPECT_EQ(S_OK, inPlace->OnPosRectChange(&moved));
    EXPECT_TRUE(EqualRect(&moved, &standin::BrowserSeen().objectRect));
    EXPECT_TRUE(EqualRect(&moved, &standin::BrowserSeen().clipRect));

    // This one comes from the host's caller. The corners turn into position and size: width 110 -
    // 10 = 100, height 70 - 20 = 50.
    RECT area = {10, 20, 110, 70};
    EXPECT_EQ(0, host_->SetRect(&area));
    EXPECT_EQ(10, standin::BrowserSeen().left);
    EXPECT_EQ(20, standin::BrowserSeen().top);
    EXPECT_EQ(100, standin::BrowserSeen().width);
    EXPECT_EQ(50, standin::BrowserSeen().height);
    EXPECT_EQ(-1, host_->SetRect(nullptr));
}

TEST_F(BrowserHostTest, AmbientDispatchHandsInvokeToTheHandlerUnchanged)
{
    RecordingEvents first, second;
    ASSERT_EQ(0, host_->Create(0, parent_, nullptr, &first));
    // One reference is the test's, the other the host's, taken in Create.
    EXPECT_EQ(2, first.GetRefCount());
    Ref<IDispatch> ambient = SiteAs<IDispatch>(IID_IDispatch);
    UINT count = 7;
    EXPECT_EQ(S_OK, ambient->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);

    // The handler only stores these addresses and never reads through them, so result and
    // exception can stay uninitialised.
    DISPPARAMS params = {};
    VARIANT result;
    EXCEPINFO exception;
    UINT argError = 0;
    EXPECT_EQ(first.answer, ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 1033, DISPATCH_PROPERTYGET, &params,
                                            &result, &exception, &argError));
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(DISPID_AMBIENT_USERMODE, first.seenMember);
    EXPECT_EQ(&IID_NULL, first.seenIid);
    EXPECT_EQ(1033u, first.seenLocale);
    EXPECT_EQ(DISPATCH_PROPERTYGET, first.seenFlags);
    EXPECT_EQ(&params, first.seenParams);
    EXPECT_EQ(&result, first.seenResult);
    EXPECT_EQ(&exception, first.seenException);
    EXPECT_EQ(&argError, first.seenArgError);

    // Replacing the handler releases the old one and keeps the new one, so the counts swap from 2
    // and 1 to 1 and 2. Null then drops the handler altogether.
    EXPECT_EQ(0, host_->SetEventHandler(&second));
    EXPECT_EQ(1, first.GetRefCount());
    EXPECT_EQ(2, second.GetRefCount());
    EXPECT_EQ(0, host_->SetEventHandler(nullptr));
    EXPECT_EQ(1, second.GetRefCount());
    // With no handler left, the host answers S_OK itself.
    EXPECT_EQ(S_OK, ambient->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, second.calls);
}

TEST_F(BrowserHostTest, DestroyingTheHostClosesAndReleasesTheControlAndTheHandler)
{
    RecordingEvents events;
    ASSERT_EQ(0, host_->Create(0, parent_, nullptr, &events));
    // GetWebBrowser2 hands over a reference. It is given back before the host goes, or it would
    // keep the control alive and the check below would fail.
    Ref<IWebBrowser2> browser(host_->GetWebBrowser2());
    ASSERT_TRUE(browser);
    browser.Reset();
    EXPECT_TRUE(standin::BrowserSeen().alive);
    host_.Reset();
    EXPECT_TRUE(standin::BrowserSeen().closed);
    EXPECT_TRUE(standin::BrowserSeen().siteCleared);
    EXPECT_FALSE(standin::BrowserSeen().alive);
    EXPECT_EQ(1, events.GetRefCount());
}

TEST_F(BrowserHostTest, NavigationHistoryAndLocation)
{
    Create();
    EXPECT_EQ(-1, host_->Navigate(nullptr));
    // The byte E9 becomes U+00E9 on the way in and E9 again on the way out, which holds for a
    // conversion such as Windows-1252 but not for UTF-8. The hex escape ends at the dot, which is
    // no hex digit.
    EXPECT_EQ(0, host_->Navigate("file:///C:/pages/caf\xe9.html"));
    EXPECT_EQ(L"file:///C:/pages/caf\u00e9.html", standin::BrowserSeen().url);

    char location[64];
    EXPECT_EQ(0, host_->GetLocationURL(location, sizeof location));
    EXPECT_STREQ("file:///C:/pages/caf\xe9.html", location);
    // Room for seven characters and the terminator. A location that is too long is cut and still
    // counts as success.
    char small[8];
    EXPECT_EQ(0, host_->GetLocationURL(small, sizeof small));
    EXPECT_STREQ("file://", small);
    EXPECT_EQ(-1, host_->GetLocationURL(nullptr, 10));

    EXPECT_EQ(0, host_->GoBack());
    EXPECT_EQ(0, host_->GoForward());
    // The script is read at each call, so changing it affects the control already embedded.
    standin::Browser().historyResult = E_FAIL;
    standin::Browser().navigateResult = E_FAIL;
    EXPECT_EQ(-1, host_->GoBack());
    EXPECT_EQ(-1, host_->GoForward());
    EXPECT_EQ(-1, host_->Navigate("http://example.test/"));
}

TEST_F(BrowserHostTest, WaitCompleteEndsWhenCompleteOrAtItsLimit)
{
    struct Case {
        // Number of ready-state reads before the page counts as complete; 0 means from the start,
        // -1 means never.
        int readsUntilComplete;
        // Number of reads before reading the state itself fails, with -1 for never.
        int readsUntilFailure;
        unsigned ms;
        int expected;
    } cases[] = {
        {0, -1, 0, 0},            // already complete: even a wait of 0 succeeds
        {-1, -1, 0, -1},          // a wait of 0 on a loading page fails at once
        {3, -1, 5000, 0},         // completes within the limit
        {-1, -1, 5000, -1},       // never completes
        {-1, 0, 5000, -1},        // the ready state cannot be read
        {-1, 2, 5000, -1},        // nor, later, mid-wait
        {-1, -1, 0xFFFFFFFF, -1}, // "no limit" still ends at the host's longest wait
    };
    for (const Case& c : cases) {
        standin::ResetBrowser();
        standin::Browser().readsUntilComplete = c.readsUntilComplete;
        standin::Browser().readsUntilFailure = c.readsUntilFailure;
        PageWaitSettings settings;
        settings.now = SteppingClock;
        settings.longestWaitMs = 8000;
        Ref<IWebBrowserHost> host(NewWebBrowserHost(settings));
        ASSERT_EQ(0, host->Create(0, parent_, "http://example.test/", nullptr));
        EXPECT_EQ(c.expected, host->WaitComplete(c.ms)) << c.readsUntilComplete << " " << c.ms;
        // Each clock reading uses up a second, so the longest wait of 8000 ms is over after about
        // eight. Ten reads leave a little room, while a wait that took 0xFFFFFFFF at its word
        // would go far beyond.
        EXPECT_LE(standin::BrowserSeen().readyStateReads, 10) << c.ms;
    }
}

TEST_F(BrowserHostTest, WaitCompleteRunsOnlyTheControlsMessagesAndLeavesCommandsQueued)
{
    // The page never completes, so the wait lasts its full time and has every chance to take each
    // queued message.
    standin::Browser().readsUntilComplete = -1;
    Create("http://example.test/");
    // The cases probe both ends of what is run: WM_USER is in, WM_APP + 0x3FF is the last one in
    // and WM_APP + 0x400 the first one out. Input and timer messages below WM_USER stay queued, as
    // does WM_MW_COMMAND.
    struct Case {
        UINT message;
        bool run;
    } cases[] = {
        {WM_USER, true},         {WM_USER + 5, true},       {WM_MW_COMMAND, false},
        {WM_APP + 0x3FF, true},  {WM_APP + 0x400, false},   {WM_KEYDOWN, false},
        {WM_LBUTTONDOWN, false}, {WM_MOUSEMOVE, false},     {WM_TIMER, false},
    };
    for (const Case& c : cases) {
        PostMessageA(parent_, c.message, 0, 0);
    }
    // A thread message belongs to no window, so DispatchMessage would do nothing with it. If the
    // wait removed it, the command would be lost.
    PostThreadMessageA(GetCurrentThreadId(), WM_MW_COMMAND, 0, 0);
    EXPECT_EQ(-1, host_->WaitComplete(5000));
    for (const Case& c : cases) {
        MSG message;
        // The filter takes out this one message and no other. For messages below WM_USER this is
        // the check that counts, since the window procedure does not record them.
        bool queued = PeekMessageA(&message, parent_, c.message, c.message, PM_REMOVE) != FALSE;
        bool ran = std::find(g_ran.begin(), g_ran.end(), c.message) != g_ran.end();
        EXPECT_EQ(c.run, ran) << std::hex << c.message;
        EXPECT_EQ(!c.run, queued) << std::hex << c.message;
    }
    MSG command;
    // A window handle of -1 makes PeekMessage look at thread messages only, so the command posted
    // to the window cannot satisfy this check.
    EXPECT_TRUE(PeekMessageA(&command, reinterpret_cast<HWND>(-1), WM_MW_COMMAND, WM_MW_COMMAND, PM_REMOVE));
}

// A message run by the wait releases the caller's last reference: the wait ends without touching a freed host,
// and the host goes when the wait is over.
TEST_F(BrowserHostTest, WaitCompleteOutlivesAReleaseByAMessageItRuns)
{
    standin::Browser().readsUntilComplete = -1;
    PageWaitSettings settings;
    settings.now = SteppingClock;
    settings.longestWaitMs = 8000;
    // A plain pointer, not a Ref: the message gives up the only reference, and a Ref would release
    // it a second time.
    IWebBrowserHost* host = NewWebBrowserHost(settings);
    ASSERT_NE(nullptr, host);
    ASSERT_EQ(0, host->Create(0, parent_, "http://example.test/", nullptr));
    // Reads made during Create are left out of the count.
    const int readsBefore = standin::BrowserSeen().readyStateReads;
    g_releasedByMessage = host;
    PostMessageA(parent_, kReleaseHost, 0, 0);
    EXPECT_EQ(-1, host->WaitComplete(5000));
    EXPECT_EQ(nullptr, g_releasedByMessage) << "the message did not run";
    EXPECT_LE(standin::BrowserSeen().readyStateReads - readsBefore, 1) << "the wait went on for a host let go of";
    EXPECT_FALSE(standin::BrowserSeen().alive) << "the host outlived its last reference";
}

// The page completes through a message instead of after a number of reads. A wait that did not
// dispatch the control's messages would run to its limit and return -1.
TEST_F(BrowserHostTest, WaitCompleteLetsTheControlFinishThroughItsOwnMessages)
{
    standin::Browser().completeByMessage = true;
    Create("http://example.test/");
    EXPECT_EQ(0, host_->WaitComplete(5000));
}

// S_OK means that the control used the key and gives 1, S_FALSE means that it did not and gives 0,
// and a failure gives -1.
TEST_F(BrowserHostTest, TranslateAcceleratorReportsWhetherTheControlUsedTheKey)
{
    struct Case {
        HRESULT control;
        int expected;
    } cases[] = {{S_OK, 1}, {S_FALSE, 0}, {E_FAIL, -1}};
    Create();
    MSG key = {parent_, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    for (const Case& c : cases) {
        standin::Browser().translateResult = c.control;
        EXPECT_EQ(c.expected, host_->TranslateAccelerator(&key)) << std::hex << c.control;
    }
    EXPECT_EQ(-1, host_->TranslateAccelerator(nullptr));
    // One call for each of the three cases; the null message was turned away before it reached the
    // control.
    EXPECT_EQ(3, standin::BrowserSeen().translated);

    standin::ResetBrowser();
    // Set before Create, because this case needs a control that never becomes active in place.
    standin::Browser().inPlaceActive = false;
    Ref<IWebBrowserHost> host(NewWebBrowserHost());
    ASSERT_EQ(0, host->Create(0, parent_, nullptr, nullptr));
    EXPECT_EQ(-1, host->TranslateAccelerator(&key));
}

class BrowserPageTest : public BrowserHostTest {
protected:
    void SetUp() override
    {
        BrowserHostTest::SetUp();
        page_ = standin::NewHtmlDocument(L"<p id=\"p1\">Hello</p><!-- ADSAVAILABLE -->");
        standin::Browser().document = page_;
        Create("http://example.test/");
    }
    void TearDown() override
    {
        // The base goes first because it releases the host and, with it, the control. Only then
        // can the count be down to the test's own reference.
        BrowserHostTest::TearDown();
        // Every wrapper and the control have given their references back.
        EXPECT_EQ(1, standin::HtmlDocumentRefs(page_));
        page_->Release();
    }
    IUnknown* page_ = nullptr;
};

TEST_F(BrowserPageTest, DocumentOfTheLoadedPage)
{
    Ref<IHtmlDocument> document(host_->GetDocument());
    ASSERT_TRUE(document);
    Ref<IHtmlElement> root(document->GetRootElement());
    ASSERT_TRUE(root);
    // The caller owns the returned BSTR and has to free it.
    BSTR tag = root->GetTagName();
    EXPECT_STREQ(L"HTML", tag);
    SysFreeString(tag);

    // Two ways to have no usable document: the control has none at all, or it has one that is not
    // HTML. Both give null.
    standin::Browser().document = nullptr;
    EXPECT_EQ(nullptr, host_->GetDocument());
    standin::Browser().documentNotHtml = true;
    EXPECT_EQ(nullptr, host_->GetDocument());
}

TEST_F(BrowserPageTest, GetHtmlGivesTheRootsInnerHtmlCutToTheBuffer)
{
    char html[128];
    EXPECT_EQ(0, host_->GetHtml(html, sizeof html));
    // The markup comes back as the document writes it, not as it was passed in: tag names in
    // capitals, with HEAD and BODY added.
    EXPECT_STREQ("<HEAD></HEAD><BODY><P id=\"p1\">Hello</P><!-- ADSAVAILABLE --></BODY>", html);
    // Six characters and the terminator, just enough for the first tag; a cut result is still a
    // success.
    char small[7];
    EXPECT_EQ(0, host_->GetHtml(small, sizeof small));
    EXPECT_STREQ("<HEAD>", small);
    EXPECT_EQ(-1, host_->GetHtml(nullptr, 10));

    standin::Browser().document = nullptr;
    EXPECT_EQ(-1, host_->GetHtml(html, sizeof html));
    IUnknown* unwritten = standin::NewHtmlDocument();
    standin::Browser().document = unwritten;  // no body yet, so no root
    EXPECT_EQ(-1, host_->GetHtml(html, sizeof html));
    // Taken out of the script before the release, so that the control is not left with a pointer
    // to a freed document.
    standin::Browser().document = nullptr;
    unwritten->Release();
}

TEST_F(BrowserPageTest, ExecScriptRunsJavaScriptInThePagesWindow)
{
    EXPECT_EQ(0, host_->ExecScript("try{frm.submit();}catch(e){}"));
    EXPECT_EQ(L"try{frm.submit();}catch(e){}", standin::LastHtmlScript(page_));
    EXPECT_EQ(L"javascript", standin::LastHtmlScriptLanguage(page_));
    EXPECT_EQ(0, host_->ExecScript("throw 1"));  // the script's own failure is not reported
    EXPECT_EQ(-1, host_->ExecScript(nullptr));

    // The document is still there but has no window to run the script in. The next step removes
    // the document too, and both give -1.
    standin::SetHtmlWindowMissing(page_, true);
    EXPECT_EQ(-1, host_->ExecScript("x=1"));
    standin::Browser().document = nullptr;
    EXPECT_EQ(-1, host_->ExecScript("x=1"));
}

TEST(BrowserFactory, MakesTheHostAndTheDocumentsAndTheDropTarget)
{
    // This test has no fixture, so it sets up OLE and the class registration itself, in the same
    // order as the fixture's members.
    OleInit ole;
    standin::ClassRegistration classes;
    for (ObjectType type : {ObjectTypeWebBrowserHost, ObjectTypeHtmlDocument, ObjectTypeDropTargetAdapter}) {
        IObject* object = nullptr;
        ASSERT_EQ(0, CreateObject(type, &object)) << type;
        ASSERT_NE(nullptr, object);
        // A new object carries one reference, owned by the caller. Release returning 0 shows that
        // nothing else was holding it.
        EXPECT_EQ(1, object->GetRefCount());
        EXPECT_EQ(0, object->Release());
    }
}

}  // namespace
