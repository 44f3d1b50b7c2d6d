/*
 * Loads the built Managers.dll and checks it from outside, through its export table and its
 * ordinals alone. The second test walks one input manager through its life in a fixed order:
 * create without a host, set the host, create, use, destroy. RecordingHost counts the dispatchers
 * made and destroyed, which shows that each one goes back to the host exactly once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "ManagerExports.h"
#include "ManagersFakes.h"
#include "host/Commands.h"
#include "managers/IInputManager.h"
#include "testsupport/PeExports.h"

namespace {

TEST(ManagersLibrary, ExportsSevenOrdinalsWithoutNames)
{
    PeExports exports = ReadPeExports(BesideProgram("Managers.dll").c_str());
    ASSERT_TRUE(exports.ok);
    EXPECT_EQ((std::vector<WORD>{1, 2, 3, 4, 5, 6, 7}), exports.ordinals);
    EXPECT_TRUE(exports.names.empty());
}

// The whole life of the library in one process: its host pointer is global to the loaded module.
TEST(ManagersLibrary, InputManagerExportsByOrdinal)
{
    ManagerExports<void> exports(2);
    ASSERT_NE(nullptr, exports.lib);
    ASSERT_TRUE(exports.Bound());

    RecordingHost host;
    // Both outputs start as a non-null dummy, so the null checks after the failed create prove
    // that the library cleared them.
    IDispatcher* dispatcher = reinterpret_cast<IDispatcher*>(0x1);
    void* query = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(-1, exports.create(&dispatcher, &query)) << "no host yet";
    EXPECT_EQ(nullptr, dispatcher);
    EXPECT_EQ(nullptr, query);
    EXPECT_EQ(-1, exports.setHost(nullptr));
    EXPECT_EQ(0, exports.setHost(&host));
    EXPECT_EQ(-1, exports.create(nullptr, &query));

    host.giveDispatcher = false;
    EXPECT_EQ(-1, exports.create(&dispatcher, &query)) << "the host gave no dispatcher";
    EXPECT_EQ(nullptr, dispatcher);
    host.giveDispatcher = true;

    ASSERT_EQ(0, exports.create(&dispatcher, &query));
    ASSERT_NE(nullptr, dispatcher);
    ASSERT_NE(nullptr, query);
    IComponent* component = dispatcher->GetOwner();
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(0, component->Init());
    EXPECT_TRUE(dispatcher->HasCommand(CmdWheel));
    // The query comes out as void*, so this cast is right only if the library stored an
    // IInputManager* there.
    auto* input = static_cast<IInputManager*>(query);
    EXPECT_EQ(0.0f, input->GetScrollVelocity());
    EXPECT_FALSE(input->IsEdgeScrolling());
    EXPECT_EQ(0, component->OnTimer());

    // The second create has no out2: the query interface is optional.
    IDispatcher* second = nullptr;
    ASSERT_EQ(0, exports.create(&second, nullptr));
    EXPECT_EQ(2, host.dispatchersMade);

    EXPECT_EQ(-1, exports.destroy(nullptr));
    EXPECT_EQ(0, exports.destroy(dispatcher));
    EXPECT_EQ(0, exports.destroy(second));
    EXPECT_EQ(2, host.dispatchersDestroyed);

    // A dispatcher whose owner is not an input manager is refused and left alone.
    struct OtherComponent : MainThreadComponent {
        int Init() override { return 0; }
        int OnTimer() override { return 0; }
    } other;
    // This dispatcher lies on the stack: if destroy passed it on to the host, the host would
    // delete it, and the count below would rise to 3.
    FakeDispatcher foreign;
    foreign.SetOwner(&other);
    EXPECT_EQ(-1, exports.destroy(&foreign));
    EXPECT_EQ(2, host.dispatchersDestroyed);
    FreeLibrary(exports.lib);
}

}  // namespace
