// A loop with a browser page saved and opened the way the user does it: the host starts up and loads Hollin.zpl
// from its plug-in folder, the Veve's save command captures the stand-in Internet Explorer window, and its load
// command relaunches the page through the loop store, the plug-in and a stand-in browser, and places it.
// The host's main loop runs on the test's main thread; the script runs on a thread of its own.
#include <windows.h>
#include <exdisp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../HandlerTestKit.h"
#include "../StandInBrowsers.h"
#include "EndToEndHost.h"
#include "VeveScript.h"
#include "common/RefCounted.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "loopfiles/IVeveStore.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/TestRegistry.h"
#include "testsupport/StandInWindows.h"
#include "veve/IVeveModel.h"

namespace {

HWND ShowPage(standin::WindowThread& windows, const char* url, RECT rect)
{
    HWND frame = windows.Create("IEFrame", nullptr, "Loop page - Internet Explorer", standin::WindowScript(), rect,
                                true);
    HWND view = windows.Create("Shell DocObject View", frame, "");
    standin::WindowScript page;
    page.htmlDocument = standin::NewIeDocument(url);
    windows.Create("Internet Explorer_Server", view, "", page);
    page.htmlDocument->Release();
    return frame;
}

TEST(HostLoopWithBrowser, ASavedPageComesBackInPlaceWhenTheLoopIsOpened)
{
    ScratchFolder scratch("host-loop");
    const std::string loop = scratch / "Pages.lp";
    standin::WindowThread windows;  // an application of its own, in the multithreaded apartment
    std::unique_ptr<standin::ClassRegistration> browsers;
    std::vector<std::pair<std::string, HWND>> shown;
    standin::IeBrowser().onShown = [&](const std::string& url, const RECT& r) {
        HWND w = ShowPage(windows, url.c_str(), r);
        shown.push_back({url, w});
    };
    windows.Run([&] {
        browsers.reset(
            new standin::ClassRegistration(CLSID_InternetExplorer, [] { return standin::NewIeBrowser(); }));
    });
    ASSERT_TRUE(browsers->ok());

    // The program as the user starts it: it loads Hollin.zpl from its own plug-in folder.
    EndToEndProgram program;
    std::string why;
    ASSERT_TRUE(program.Bind(&why)) << why;

    auto script = [&](IHost& host) {
        VeveScript s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        IVeveStore* store = host.GetLoadSave();
        ASSERT_NE(nullptr, store);
        ASSERT_NE(nullptr, store->FindAppHandler("IEFrame")) << "the program loaded Hollin.zpl from its plug-in folder";
        HWND page = ShowPage(windows, "http://example.test/saved.html", RECT{150, 90, 650, 490});
        ASSERT_TRUE(WaitUntil([&] { return s.OnVeve(page); }, 10000)) << "the page's window did not join the Veve";
        EXPECT_TRUE(s.WaitSettled(20000)) << "the Veve did not settle";
        const RECT before = WindowPlaceInSight(page);

        SaveVeveRequest request = {loop.c_str(), nullptr, 0};
        EXPECT_EQ(0, host.Execute(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)));
        VeveFileInfo info = {};
        ASSERT_EQ(0, store->GetVeveFileInfo(loop.c_str(), &info));
        EXPECT_EQ(1, info.windowCount) << "the page's window is in the loop file";
        double saved[4] = {};
        {
            Ref<IVeveModel> file(store->ReadVeveFile(loop.c_str()));
            ASSERT_TRUE(file && file->GetCount() == 1);
            VeveCursor c;
            file->First(&c)->GetRect(saved);
        }

        // The user closes the browser, then opens the loop again.
        windows.Run([&] { DestroyWindow(page); });
        EXPECT_TRUE(WaitUntil([&] { return !s.OnVeve(page); }, 10000)) << "the closed window stayed present";
        EXPECT_TRUE(s.WaitSettled(20000)) << "the Veve did not settle after the window went";
        standin::Calls().Clear();
        EXPECT_EQ(0, host.Execute(CmdLoadVeve, reinterpret_cast<intptr_t>(host.StrDup(loop.c_str()))));
        ASSERT_EQ(1u, shown.size()) << "one browser was started";
        EXPECT_EQ("http://example.test/saved.html", shown[0].first);
        std::vector<std::string> calls = standin::Calls().Take();
        ASSERT_EQ(6u, calls.size());
        EXPECT_EQ("Browser.Navigate('http://example.test/saved.html', empty, empty, empty, empty)", calls[0]);
        // The browser is placed where the loop puts the page on the screen now (the Veve may stand elsewhere).
        EXPECT_EQ(0u, calls[1].find("Browser.Left="));
        EXPECT_EQ("Browser.Top=" + std::to_string(before.top), calls[2]);
        EXPECT_EQ("Browser.Width=" + std::to_string(before.right - before.left), calls[3]);
        EXPECT_EQ("Browser.Height=" + std::to_string(before.bottom - before.top), calls[4]);
        HWND again = shown[0].second;
        EXPECT_TRUE(WaitUntil([&] { return s.OnVeve(again); }, 10000)) << "the page's new window is not on the Veve";
        EXPECT_TRUE(WaitUntil([&] { return s.Misplaced(again).empty(); }, 10000)) << s.Misplaced(again);
        // In place: the page's window has the loop place it was saved with, and its size. The arrange that
        // follows the load packs the page with the windows already on the Veve that are no part of the loop (this
        // display's tray window, say), in the order of their places: the page's left edge is the packed place
        // that order gives it, at the start of the Veve or one padding after the window before it.
        Ref<IVeveModel> live = s.Model();
        VeveCursor c;
        IVeveWindow* entry = live ? live->FindByHwnd(again, &c) : nullptr;
        ASSERT_NE(nullptr, entry);
        double place[4];
        entry->GetRect(place);
        EXPECT_NEAR(saved[2] - saved[0], place[2] - place[0], 1e-3) << "the page's width on the Veve";
        EXPECT_NEAR(saved[1], place[1], 1e-3) << "the page's top on the Veve";
        EXPECT_NEAR(saved[3], place[3], 1e-3) << "the page's bottom on the Veve";
        const double padding = host.GetSettings()->OrderPadding;
        std::string packedAfter = std::abs(place[0] - saved[0]) < 1e-3 ? "the start" : "";
        VeveCursor other;
        for (IVeveWindow* e = live->First(&other); e && packedAfter.empty(); e = live->Next(&other, false)) {
            double r[4];
            if (e != entry && e->IsPresentUnpinned() && e->GetRect(r) == 0 &&
                std::abs(live->Normalize(place[0] - (r[2] + padding))) < 1e-3) {
                packedAfter = "a window";
            }
        }
        EXPECT_NE("", packedAfter) << "the page's left edge " << place[0] << " is no packed place";
        const RECT now = WindowPlaceInSight(again);
        EXPECT_EQ(before.top, now.top);
        EXPECT_EQ(before.right - before.left, now.right - now.left);
        EXPECT_EQ(before.bottom - before.top, now.bottom - now.top);
        SaveScreenshot("hollin-e2e-page-restored");
    };
    bool programStarted = false;
    EXPECT_EQ(0, program.RunWithScript(script, &programStarted));
    EXPECT_TRUE(programStarted) << "the program did not start";
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    windows.Run([&] { browsers.reset(); });
    standin::IeBrowser() = standin::IeBrowserScript();
    RemoveTree(loop + "'s files");
}

}  // namespace
