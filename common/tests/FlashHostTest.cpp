// The control site, the Flash host and the Flash popup against the stand-in Flash control (the test machine has
// no Flash Player), and without it.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/FlashHost.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/Window.h"
#include "testsupport/StandInFlashControl.h"

namespace {

// Counts the invalidations it hears. It is reference counted so that a test can see when the site
// takes and drops it.
class CountingTarget : public RefCounted<IInvalidateTarget> {
public:
    int OnInvalidate(const RECT*, BOOL) override { return ++calls; }
    int calls = 0;
};

// A plain sink that the site may advise.
class Sink : public IUnknown {
public:
    // Answers only to IUnknown, so this sink offers no event interface of its own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Constant counts, because the sink is a local of the test and must outlive the advice instead
    // of being kept alive by it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Creates an object through the factory and takes over the reference it returns, adding none. The
// cast is unchecked, so T must be the interface that belongs to the given type. A failed creation
// is reported but does not stop the test.
template <class T>
Ref<T> Make(ObjectType type)
{
    IObject* object = nullptr;
    EXPECT_EQ(0, CreateObject(type, &object));
    return Ref<T>(static_cast<T*>(object));
}

// Returning TRUE keeps the enumeration going, so the count covers all windows it visits.
BOOL CALLBACK CountWindow(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Counts the top-level windows of this thread, hidden ones included. Comparing the number before
// and after a failed creation reveals a window left behind.
int ThreadWindows()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

class FlashHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        standin::ResetFlash();
        window_.Reset(NewWindow());
        // A popup without a border has a client area as large as the window, which is why the
        // control is later expected at exactly 160 by 90.
        ASSERT_EQ(0, window_->Create("flash test", WS_POPUP, 0, 0, 0, 160, 90, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr));
    }
    HWND Hwnd() { return window_->GetHwnd(); }

    OleInit ole_;
    Ref<IWindow> window_;
};

TEST_F(FlashHostTest, WithoutThePlayerNothingIsMadeAndNoWindowLeft)
{
    Ref<IFlashHost> host = Make<IFlashHost>(ObjectTypeFlashHost);
    EXPECT_EQ(-1, host->Create(Hwnd()));
    EXPECT_EQ(nullptr, host->GetSite());
    EXPECT_EQ(-1, host->Play());
    EXPECT_EQ(-1, host->GetTotalFrames());
    EXPECT_FALSE(host->IsPlaying());

    // Taken after the fixture's window exists, so only a window left by the popup's failed
    // creation could change the number.
    const int before = ThreadWindows();
    Ref<IFlashPopup> popup = Make<IFlashPopup>(ObjectTypeFlashPopup);
    EXPECT_EQ(-1, popup->Create(0, 10, 10, 110, 110));
    EXPECT_EQ(nullptr, popup->GetWindow());
    EXPECT_EQ(before, ThreadWindows());
}

// Follows one site through its life: calls before creation, the callbacks the control makes on
// being shown, invalidation, event advice and release.
TEST_F(FlashHostTest, SiteAnswersTheControlAndRelaysItsInvalidations)
{
    // Declared before the site, so the class stays registered until the site and its control are
    // gone, even if an assertion ends the test early.
    standin::FlashRegistration flash;
    ASSERT_TRUE(flash.ok());
    Ref<IControlSite> site = Make<IControlSite>(ObjectTypeOleControlSite);
    // Points at itself only to be non-null, which makes the clearing on failure visible.
    void* out = &out;
    EXPECT_EQ(-1, site->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    // Showing and drawing are refused while there is no control.
    EXPECT_EQ(-1, site->Show());
    HDC screen = GetDC(nullptr);
    RECT r = {0, 0, 1, 1};
    EXPECT_EQ(-1, site->Draw(DVASPECT_CONTENT, screen, &r));
    ReleaseDC(nullptr, screen);

    ASSERT_EQ(0, site->Create(kFlashClassId, OLERENDER_DRAW, nullptr, Hwnd()));
    // A site takes one control for its whole life, so the second creation is refused and the first
    // control stays in use.
    EXPECT_EQ(-1, site->Create(kFlashClassId, OLERENDER_DRAW, nullptr, Hwnd()));
    // A reference to the live record, not a copy: later checks see what happened since, even after
    // the control is gone.
    const standin::FlashRecord& seen = standin::FlashSeen();
    EXPECT_EQ(L"", seen.hostNames[0]);
    EXPECT_EQ(L"", seen.hostNames[1]);
    ASSERT_EQ(0, site->Show());
    EXPECT_TRUE(seen.siteHasWindowless);
    const std::map<std::string, HRESULT> expected = {
        {"ShowObject", S_OK},           {"GetContainer", E_NOINTERFACE}, {"GetContainer gives null", S_OK},
        {"CanInPlaceActivate", S_OK},   {"CanWindowlessActivate", S_OK}, {"OnInPlaceActivateEx", S_OK},
        {"OnInPlaceActivateEx redraws", S_OK}, {"GetWindowContext", S_OK}, {"frame info not MDI", S_OK},
        {"Frame SetActiveObject", S_OK}, {"Frame SetMenu", S_OK},      {"Frame SetStatusText", S_OK},
        {"Frame EnableModeless", S_OK}, {"OnUIActivate", S_OK},          {"RequestUIActivate", S_FALSE},
        {"GetCapture", S_FALSE},        {"SetCapture", S_FALSE},         {"GetFocus", S_OK},
        {"SetFocus", S_OK},             {"GetDC", S_FALSE},              {"ReleaseDC", S_FALSE},
        {"AdjustRect", S_FALSE},        {"OnDefWindowMessage", S_FALSE}, {"InvalidateRgn", S_OK},
        {"OnPosRectChange", S_OK},      {"OnControlInfoChanged", E_FAIL}, {"TransformCoords", E_FAIL},
        {"OnFocus", S_OK},              {"Storage SetClass", S_OK},      {"GetHostInfo", S_OK},
        {"ShowContextMenu", S_OK},
    };
    for (const auto& e : expected) {
        auto found = seen.answers.find(e.first);
        // A callback that was never made has no entry and stops the test here, so it cannot pass
        // as a success.
        ASSERT_NE(seen.answers.end(), found) << e.first;
        EXPECT_EQ(e.second, found->second) << e.first;
    }
    EXPECT_EQ(Hwnd(), seen.siteWindow);
    EXPECT_EQ(Hwnd(), seen.frameWindow);
    // A frame without a document window tells the control that the two are the same, which fits a
    // host that has only one window.
    EXPECT_TRUE(seen.frameGiven);
    EXPECT_FALSE(seen.documentGiven);
    const RECT client = {0, 0, 160, 90};
    EXPECT_TRUE(EqualRect(&client, &seen.position));
    EXPECT_TRUE(EqualRect(&client, &seen.clip));
    EXPECT_EQ(0x200004u, seen.hostInfoFlags);
    ASSERT_EQ(0, site->Hide());
    // The verbs are compared as a sequence, so an extra activation or a wrong order would fail.
    EXPECT_EQ((std::vector<LONG>{OLEIVERB_SHOW, OLEIVERB_HIDE}), seen.verbs);
    EXPECT_EQ(S_FALSE, seen.answers.at("OnInPlaceDeactivateEx"));

    // The invalidation target is kept under the usual rule and hears every invalidation.
    Ref<CountingTarget> target(new CountingTarget());
    EXPECT_EQ(0, site->SetInvalidateTarget(target.Get()));
    EXPECT_EQ(2, target->GetRefCount());
    // The getter lends the pointer: after the target is removed below, the count is back at 1
    // without a release for this call.
    EXPECT_EQ(target.Get(), site->GetInvalidateTarget());
    EXPECT_TRUE(standin::InvalidateFlash());
    EXPECT_TRUE(standin::InvalidateFlash());
    EXPECT_EQ(2, target->calls);
    EXPECT_EQ(0, site->SetInvalidateTarget(nullptr));
    EXPECT_EQ(1, target->GetRefCount());
    // Without a target the invalidation still succeeds, and the counter stays at 2.
    EXPECT_TRUE(standin::InvalidateFlash());
    EXPECT_EQ(2, target->calls);

    // One advice at a time, only with a sink and a connection point; a refused advice leaves none.
    Sink sink;
    EXPECT_EQ(-1, site->Unadvise());
    EXPECT_EQ(-1, site->Advise(kFlashEventsId, nullptr));
    EXPECT_EQ(-1, site->Advise(IID_IDispatch, &sink));
    EXPECT_EQ(0, site->Advise(kFlashEventsId, &sink));
    EXPECT_EQ(-1, site->Advise(kFlashEventsId, &sink));
    EXPECT_EQ(0, site->Unadvise());
    EXPECT_EQ(1, seen.unadvises);
    // Makes the control itself refuse the connection. Advise still answers 0, and only the
    // Unadvise after it shows that nothing was connected.
    standin::Flash().adviseResult = E_FAIL;
    EXPECT_EQ(0, site->Advise(kFlashEventsId, &sink));
    EXPECT_EQ(-1, site->Unadvise());

    // Releasing the site must close the control, take the site away from it and drop the last
    // reference to it, as the record shows.
    site.Reset();
    EXPECT_TRUE(seen.closed);
    EXPECT_TRUE(seen.siteCleared);
    EXPECT_FALSE(seen.alive);
    EXPECT_EQ(1, target->GetRefCount());
}

// Checks that host calls reach the control as properties and methods, then makes those calls fail
// and looks for -1 from the same host.
TEST_F(FlashHostTest, HostDrivesThePlayerAndReportsItsFailures)
{
    standin::FlashRegistration flash;
    Ref<IFlashHost> host = Make<IFlashHost>(ObjectTypeFlashHost);
    ASSERT_EQ(0, host->Create(Hwnd()));
    EXPECT_EQ(-1, host->Create(Hwnd()));
    // The refused second creation made no second control.
    EXPECT_EQ(1, standin::FlashSeen().made);
    ASSERT_TRUE(host->GetSite());
    const standin::FlashRecord& seen = standin::FlashSeen();
    EXPECT_EQ(1, seen.advises);
    EXPECT_TRUE(seen.sinkAnswersEvents);
    EXPECT_EQ(E_NOINTERFACE, seen.sinkService);

    EXPECT_EQ(0, host->SetWMode(L"Transparent"));
    EXPECT_EQ(0, host->SetMovie(L"C:\\movies\\intro.swf"));
    EXPECT_EQ(L"Transparent", seen.wmode);
    EXPECT_EQ(L"C:\\movies\\intro.swf", seen.movie);
    EXPECT_EQ(0, host->Show());
    // Showing the control does not start the movie; the playing state changes only with Play and
    // Stop.
    EXPECT_FALSE(host->IsPlaying());
    EXPECT_EQ(0, host->Play());
    EXPECT_TRUE(host->IsPlaying());
    EXPECT_EQ(7, host->GetFrameNum());
    EXPECT_EQ(40, host->GetTotalFrames());
    EXPECT_EQ(0, host->Stop());
    EXPECT_FALSE(host->IsPlaying());
    EXPECT_EQ(0, host->Hide());
    EXPECT_EQ((std::vector<LONG>{OLEIVERB_SHOW, OLEIVERB_HIDE}), seen.verbs);

    // From here on the control refuses each call made through automation. IsPlaying has no error
    // value and answers false instead.
    standin::Flash().invokeResult = E_FAIL;
    EXPECT_EQ(-1, host->SetWMode(L"Opaque"));
    EXPECT_EQ(-1, host->SetMovie(L"x.swf"));
    EXPECT_EQ(-1, host->Play());
    EXPECT_EQ(-1, host->Stop());
    EXPECT_EQ(-1, host->GetFrameNum());
    EXPECT_EQ(-1, host->GetTotalFrames());
    EXPECT_FALSE(host->IsPlaying());
    EXPECT_EQ(-1, host->SetMovie(nullptr));

    // The host has to disconnect its event sink as well as close the control, otherwise the
    // control could keep a reference to the sink.
    host.Reset();
    EXPECT_EQ(1, seen.unadvises);
    EXPECT_TRUE(seen.closed);
    EXPECT_FALSE(seen.alive);
}

// Follows the drawing path: an invalidation by the control makes the popup clear its bitmap and
// have the control draw into it again.
TEST_F(FlashHostTest, PopupRepaintsFromTheControlsDrawingAndStaysOpen)
{
    standin::FlashRegistration flash;
    Ref<IFlashPopup> popup = Make<IFlashPopup>(ObjectTypeFlashPopup);
    // The four numbers are edges, not a position and a size: 20 to 220 and 30 to 130 give a window
    // of 200 by 100.
    ASSERT_EQ(0, popup->Create(0, 20, 30, 220, 130));
    EXPECT_EQ(-1, popup->Create(0, 20, 30, 220, 130));
    ASSERT_TRUE(popup->GetWindow());
    ASSERT_TRUE(popup->GetFlashHost());
    // Kept as a plain handle so that it can still be tested after the popup object is gone.
    HWND w = popup->GetWindow()->GetHwnd();
    // Only the masked bits are compared, because the system may add style bits of its own.
    EXPECT_EQ(0x80000000u, static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & 0x80000000u);
    EXPECT_EQ(0x80088u, static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)) & 0x80088u);
    RECT r;
    GetWindowRect(w, &r);
    const RECT placed = {20, 30, 220, 130};
    EXPECT_TRUE(EqualRect(&placed, &r));

    const standin::FlashRecord& seen = standin::FlashSeen();
    EXPECT_EQ(L"Transparent", seen.wmode);
    EXPECT_EQ(std::vector<LONG>{OLEIVERB_SHOW}, seen.verbs);
    // The show asked for a drawing: the whole bitmap was cleared, then drawn with the transparent aspect.
    ASSERT_GE(seen.draws, 1);
    EXPECT_EQ(32u, seen.drawAspect);
    const RECT client = {0, 0, 200, 100};
    EXPECT_TRUE(EqualRect(&client, &seen.drawBounds));
    EXPECT_TRUE(seen.drawnIntoClearBitmap);
    // One invalidation must give exactly one more drawing, and it must be finished when the call
    // returns, with no message loop running in between.
    const int draws = seen.draws;
    ASSERT_TRUE(standin::InvalidateFlash());
    EXPECT_EQ(draws + 1, seen.draws);
    EXPECT_TRUE(seen.drawnIntoClearBitmap) << "the last drawing was not cleared away";

    // A new size gets a bitmap of its own.
    SetWindowPos(w, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The resize alone is not checked; the next invalidation has to draw with the new bounds of
    // 300 by 150 instead of the old 200 by 100.
    ASSERT_TRUE(standin::InvalidateFlash());
    const RECT bigger = {0, 0, 300, 150};
    EXPECT_TRUE(EqualRect(&bigger, &seen.drawBounds));
    EXPECT_TRUE(seen.drawnIntoClearBitmap);

    // A sent message has been handled when the call returns, so the window check that follows is
    // conclusive.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w)) << "the popup closed on WM_CLOSE";
    // Releasing the popup is what ends it: the window and the control must both be gone
    // afterwards.
    popup.Reset();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(seen.alive);
}

TEST_F(FlashHostTest, UpdateLayeredFromDibTakesOnly32BitDibSections)
{
    Ref<IWindow> layered(NewWindow());
    // The layered style is required, since Windows refuses layered updates for other windows. It
    // starts at 40 by 20, the size of the bitmaps below.
    ASSERT_EQ(0, layered->Create("layered", WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW, 0, 0, 40, 20, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr));
    // Makes a 40 by 20 DIB section with the given depth. No device context is needed because the
    // colours are plain RGB and not palette indexes.
    auto dib = [](int bits) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 40;
        info.bmiHeader.biHeight = 20;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits);
        void* data = nullptr;
        return UniqueBitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0));
    };
    UniqueBitmap dib32 = dib(32), dib24 = dib(24);
    HDC screen = GetDC(nullptr);
    // A device bitmap has no DIB section behind it, so it must be refused even on a screen with 32
    // bits per pixel.
    UniqueBitmap ddb(CreateCompatibleBitmap(screen, 40, 20));
    ReleaseDC(nullptr, screen);
    HWND w = layered->GetHwnd();
    const POINT to = {5, 6}, from = {0, 0};
    const SIZE part = {20, 10};
    struct Case {
        const char* what;
        HWND window;
        HBITMAP bitmap;
        const POINT* to;
        const POINT* from;
        const SIZE* size;
        int result;
    } cases[] = {
        {"null window", nullptr, dib32.Get(), nullptr, nullptr, nullptr, -1},
        {"null bitmap", w, nullptr, nullptr, nullptr, nullptr, -1},
        {"24-bit DIB", w, dib24.Get(), nullptr, nullptr, nullptr, -1},
        {"device bitmap", w, ddb.Get(), nullptr, nullptr, nullptr, -1},
        {"32-bit DIB", w, dib32.Get(), nullptr, nullptr, nullptr, 0},
        {"32-bit DIB, placed", w, dib32.Get(), &to, &from, &part, 0},
    };
    // The order matters: the placed row comes last, and the position checked after the loop is the
    // one it set.
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, UpdateLayeredFromDib(c.window, c.bitmap, 0.5f, c.to, c.from, c.size)) << c.what;
    }
    // The placed update moved the window's left edge to 5 and shrank its width from 40 to 20, so
    // an update with a position and a size changes the window too, not only its picture.
    RECT placed;
    GetWindowRect(w, &placed);
    EXPECT_EQ(5, placed.left);
    EXPECT_EQ(20, placed.right - placed.left);
}

}  // namespace
