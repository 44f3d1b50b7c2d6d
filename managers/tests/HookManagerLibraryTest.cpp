/*
 * Drives the manager library through its exported functions: creates that must fail, one that
 * succeeds, then destroys that are refused or accepted. The host has to be set first, because the
 * export draws its dispatcher from it. The host's count of destroyed dispatchers and the check for
 * the loaded hook library together show whether the component really went away.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "HookManagerFakes.h"
#include "ManagerExports.h"
#include "managers/IHookManager.h"

namespace {

struct OtherComponent : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
};

TEST(ManagersLibrary, HookManagerExportsByOrdinal)
{
    ManagerExports<IHookManager> exports(6);
    ASSERT_NE(nullptr, exports.lib);
    ASSERT_TRUE(exports.Bound());

    ThreadSafeHost host;
    ASSERT_EQ(0, exports.setHost(&host));
    // Both outputs start as non-null junk, so the null checks after a failed create prove that the
    // export clears them.
    IDispatcher* dispatcher = reinterpret_cast<IDispatcher*>(0x1);
    IHookManager* query = reinterpret_cast<IHookManager*>(0x1);
    EXPECT_EQ(-1, exports.create(nullptr, &query));
    EXPECT_EQ(nullptr, query);

    host.giveDispatcher = false;
    EXPECT_EQ(-1, exports.create(&dispatcher, &query)) << "the host gave no dispatcher";
    EXPECT_EQ(nullptr, dispatcher);
    EXPECT_EQ(nullptr, query);
    host.giveDispatcher = true;

    ASSERT_EQ(0, exports.create(&dispatcher, &query));
    ASSERT_NE(nullptr, dispatcher);
    ASSERT_NE(nullptr, query);
    EXPECT_TRUE(dispatcher->IsThreaded());
    IComponent* component = dispatcher->GetOwner();
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(0, component->Init());
    for (int cmd : {CmdStepFocus, CmdSettingsChanged, CmdStart, CmdStop}) {
        EXPECT_TRUE(dispatcher->HasCommand(cmd)) << CommandName(cmd);
    }
    EXPECT_EQ(nullptr, query->GetMovingWindow());
    EXPECT_EQ(-1, query->ReportWindowShown(GetDesktopWindow())) << "its thread does not run";
    EXPECT_NE(nullptr, GetModuleHandleA("MWHook.DLL")) << "the component holds the hook library";

    // A dispatcher that another export made is not this export's to destroy.
    ThreadedDispatcher* foreign = static_cast<ThreadedDispatcher*>(host.CreateThreadedDispatcher());
    OtherComponent other;
    foreign->SetOwner(&other);
    EXPECT_EQ(-1, exports.destroy(foreign));
    EXPECT_EQ(0, host.dispatchersDestroyed.load());
    host.DestroyDispatcher(foreign);

    EXPECT_EQ(-1, exports.destroy(nullptr));
    EXPECT_EQ(0, exports.destroy(dispatcher));
    // Two are the foreign dispatcher, which the host destroyed directly, and the component's own;
    // the refused calls added none.
    EXPECT_EQ(2, host.dispatchersDestroyed.load());
    EXPECT_EQ(nullptr, GetModuleHandleA("MWHook.DLL")) << "freed with the component";
    FreeLibrary(exports.lib);
}

}  // namespace
