#include <windows.h>

#include <gtest/gtest.h>

#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/WebBrowserHost.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"

TEST(Smoke, Create)
{
    OleInit ole;
    standin::ResetBrowser();
    standin::ClassRegistration classes;
    ASSERT_TRUE(classes.ok());
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    Ref<IWebBrowserHost> host(NewWebBrowserHost());
    EXPECT_EQ(0, host->Create(0, parent, "about:blank", nullptr));
    printf("made=%d closed=%d activated=%d\n", standin::BrowserSeen().made, standin::BrowserSeen().closed, standin::BrowserSeen().activated);
    DestroyWindow(parent);
}
