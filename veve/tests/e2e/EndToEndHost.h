#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "host/Entry.h"
#include "host/HostLibraries.h"
#include "host/ProgramEnvironment.h"
#include "host/System.h"
#include "testsupport/ProcessWindow.h"
#include "testsupport/TestRegistry.h"

// The program as a user runs it, started through its own entry and start-up: the real GUI, resource and video
// libraries, Strip, Veve, managers and hook library, the loop store and the program's own environment. Its
// settings live under a key of their own, and its message boxes are recorded instead of waiting for a click.
class EndToEndProgram final : public EntryParts {
public:
    EndToEndProgram();
    ~EndToEndProgram() override;

    // Binds qvgui.dll, qvres.dll, qvvideo.dll, Strip.dll, Veve.dll, Managers.dll and Pellam.dll by ordinal; false
    // with the reason when a library or export is missing.
    bool Bind(std::string* why);
    // RunProgram with the program's own command line; its exit code.
    int Run();
    // Run, with `script` on a thread of its own once the program's host exists; whatever the script asserts, the
    // program is then asked to exit. The program's exit code; `started` says whether the host came up for it.
    int RunWithScript(const std::function<void(IHost&)>& script, bool* started = nullptr);

    void Configure(System& system) override;
    int ShowMessage(const char* text, UINT type) override;
    std::vector<std::string> messages;

private:
    HMODULE veve_ = nullptr;
    HMODULE managers_ = nullptr;
    HMODULE pellam_ = nullptr;
    HMODULE strip_ = nullptr;
    HMODULE gui_ = nullptr;
    HMODULE resources_ = nullptr;
    HMODULE video_ = nullptr;
    HostLibraries libraries_ = {};
    ProgramEnvironment environment_;
    TestRegistryKey key_{"e2e"};
};
