#include <windows.h>

#include <gtest/gtest.h>

#include "CaptureFakes.h"
#include "ManagerExports.h"
#include "host/Commands.h"
#include "managers/ICaptureManager.h"

namespace {

// The library's host pointer is global to the loaded module: the whole life of the exports in one test.
TEST(CaptureManagerExports, CreateAndDestroyByOrdinal)
{
    ManagerExports<ICaptureManager> exports(4);
    ASSERT_NE(nullptr, exports.lib);
    ASSERT_TRUE(exports.Bound());

    CaptureHost host;
    IDispatcher* dispatcher = reinterpret_cast<IDispatcher*>(0x1);
    ICaptureManager* capture = reinterpret_cast<ICaptureManager*>(0x1);
    EXPECT_EQ(-1, exports.create(&dispatcher, &capture)) << "no host yet";
    EXPECT_EQ(nullptr, dispatcher);
    EXPECT_EQ(nullptr, capture);
    ASSERT_EQ(0, exports.setHost(&host));
    EXPECT_EQ(-1, exports.create(nullptr, &capture));
    EXPECT_EQ(-1, exports.destroy(nullptr));

    host.giveThreadedDispatcher = false;
    capture = reinterpret_cast<ICaptureManager*>(0x1);
    EXPECT_EQ(-1, exports.create(&dispatcher, &capture)) << "the host gave no dispatcher";
    EXPECT_EQ(nullptr, dispatcher);
    EXPECT_EQ(nullptr, capture);
    EXPECT_EQ(0, host.dispatchersMade);
    host.giveThreadedDispatcher = true;

    ASSERT_EQ(0, exports.create(&dispatcher, &capture));
    ASSERT_NE(nullptr, dispatcher);
    ASSERT_NE(nullptr, capture);
    EXPECT_TRUE(dispatcher->IsThreaded());
    IComponent* component = dispatcher->GetOwner();
    ASSERT_NE(nullptr, component);
    ASSERT_EQ(0, component->Init());
    EXPECT_TRUE(dispatcher->HasCommand(CmdCaptureAllWindows));
    // Before its thread has started there is no list of windows and no snapshot.
    EXPECT_EQ(-1, capture->CollectDesktopWindows());
    EXPECT_EQ(nullptr, capture->GetDesktopSnapshot());

    // Started as the host starts it: the command runs on the thread, and with no window services of the
    // host the pass has no copy of the loop to work on and posts nothing.
    auto* threaded = static_cast<ThreadedDispatcher*>(dispatcher);
    ASSERT_EQ(0, threaded->GetWorker()->Start());
    EXPECT_TRUE(WaitUntil([&] { return dispatcher->Execute(CmdCaptureAllWindows, 0) == 0; }));
    EXPECT_TRUE(host.Posts().empty());
    EXPECT_EQ(0, capture->CollectDesktopWindows()) << "the thread made the list";
    threaded->GetWorker()->RequestStop();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(threaded->GetWorker()->GetHandle(), 5000));

    // Made without the query interface, and another component's dispatcher, which is refused untouched.
    IDispatcher* second = nullptr;
    ASSERT_EQ(0, exports.create(&second, nullptr));
    FakeDispatcher foreign;
    struct OtherComponent : MainThreadComponent {
        int Init() override { return 0; }
        int OnTimer() override { return 0; }
    } other;
    foreign.SetOwner(&other);
    EXPECT_EQ(-1, exports.destroy(&foreign));

    EXPECT_EQ(0, exports.destroy(dispatcher));
    EXPECT_EQ(0, exports.destroy(second));
    EXPECT_EQ(2, host.dispatchersMade);
    EXPECT_EQ(2, host.dispatchersDestroyed);
    FreeLibrary(exports.lib);
}

}  // namespace
