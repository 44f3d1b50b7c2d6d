/*
 * Gives the manager tests a host, a dispatcher and an input source that live in memory.
 * RecordingHost hands out heap-allocated FakeDispatchers, which hold the registered handlers and
 * run them against their owner inside the call. Whatever is sent to the host itself is only
 * recorded in posts, as pairs a test can compare. Settings, mode, clock, screen, cursor and held
 * keys are plain fields, so a test changes them between calls and the next query sees the new
 * value.
 */
#pragma once
#include <windows.h>

#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "host/Commands.h"
#include "host/IHost.h"
#include "testsupport/StandInHost.h"
#include "testsupport/StandInModules.h"
#include "host/Settings.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"
#include "managers/InputSource.h"

struct Posted {
    int cmd;
    intptr_t arg;
    bool operator==(const Posted& other) const { return cmd == other.cmd && arg == other.arg; }
};

// GoogleTest prints a value through this operator when a comparison fails; without it a Posted
// would show up as raw bytes.
inline std::ostream& operator<<(std::ostream& out, const Posted& posted)
{
    return out << "(" << posted.cmd << ", " << posted.arg << ")";
}

// A dispatcher that keeps its owner and handlers and runs commands at once on the calling thread.
class FakeDispatcher final : public IDispatcher {
public:
    explicit FakeDispatcher(bool acceptCommands = true) : accept_(acceptCommands) {}
    int SetName(const char*) override { return 0; }
    const char* GetName() override { return ""; }
    int SetOwner(IComponent* owner) override
    {
        owner_ = owner;
        return 0;
    }
    IComponent* GetOwner() override { return owner_; }
    int Execute(int cmd, intptr_t arg) override
    {
        auto found = handlers.find(cmd);
        // An unknown command and a missing owner both give -1, so SetOwner has to come before the
        // first Execute.
        return found == handlers.end() || !owner_ ? -1 : found->second(owner_, arg);
    }
    int Post(int cmd, intptr_t arg) override { return Execute(cmd, arg) < 0 ? -1 : 0; }
    bool HasCommand(int cmd) override { return handlers.count(cmd) != 0; }
    bool IsThreaded() override { return false; }
    int RegisterCommand(int cmd, CommandHandler handler) override
    {
        // The first handler of a command stays: a second registration is refused, not swapped in.
        // With accept_ false every registration fails, which lets a test drive a caller's failure
        // path.
        if (!accept_ || !handler || handlers.count(cmd)) {
            return -1;
        }
        handlers[cmd] = handler;
        return 0;
    }
    int ProcessMessage(MSG*) override { return -1; }
    int RunMessageVeve() override { return -1; }
    bool IsStopRequested() override { return false; }

    std::map<int, CommandHandler> handlers;

private:
    bool accept_;
    IComponent* owner_ = nullptr;
};

typedef StandInHookManager FakeHookManager;
typedef StandInStrip FakeStrip;

// A host that records every posted command and answers the queries the managers make from plain fields.
class RecordingHost : public StandInHost {
public:
    RecordingHost()
    {
        // settingsBlock points into this object, so a test's later change to settings is seen at
        // once, and the host must outlive its readers.
        SetDefaultSettings(&settings);
        settingsBlock = &settings;
        mainThreadId = GetCurrentThreadId();
        mode = HostModeNormal;  // 0 while disabled
    }

    std::vector<Posted> posts;
    Settings settings;
    bool giveDispatcher = true;
    int dispatchersMade = 0;
    int dispatchersDestroyed = 0;

    // Commands to the host are recorded and never run.
    int Execute(int cmd, intptr_t arg) override { return Post(cmd, arg); }
    int Post(int cmd, intptr_t arg) override
    {
        posts.push_back({cmd, arg});
        return 0;
    }
    IDispatcher* CreateDispatcher() override
    {
        if (!giveDispatcher) {
            return nullptr;
        }
        ++dispatchersMade;
        return new FakeDispatcher();
    }
    int DestroyDispatcher(IDispatcher* dispatcher) override
    {
        if (!dispatcher) {
            return -1;
        }
        ++dispatchersDestroyed;
        // Takes only what CreateDispatcher made: a dispatcher of another type or one on the stack
        // must not come here.
        delete static_cast<FakeDispatcher*>(dispatcher);
        return 0;
    }
    bool IsEnabled() override { return mode != 0; }
    bool IsInteractiveMode() override { return mode == HostModeNormal || mode == HostModeScrolling; }
};

// The machine as the tests set it: a clock, a 1280 x 1024 screen at 96 pixels per inch, the cursor and the
// keys held (as GetAsyncKeyState sees them).
struct FakeInput : InputSource {
    DWORD now = 0;
    Screen screen = {1280, 1024, 96, 96};
    POINT cursor = {640, 512};
    std::set<int> held;
    std::map<int, int> asked;  // how often each key's state was read

    DWORD Now() override { return now; }
    Screen ReadScreen() override { return screen; }
    bool ReadCursor(POINT* at) override
    {
        *at = cursor;
        return true;
    }
    SHORT AsyncKeyState(int vk) override
    {
        ++asked[vk];
        // GetAsyncKeyState reports a held key in the top bit, which makes the SHORT negative.
        return held.count(vk) ? static_cast<SHORT>(0x8000) : 0;
    }
};
