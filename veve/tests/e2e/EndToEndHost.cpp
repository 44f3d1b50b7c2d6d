#include <windows.h>

#include "EndToEndHost.h"

#include <new>
#include <thread>
#include <vector>

#include "common/ObjectFactory.h"
#include "host/Commands.h"
#include "host/ThreadedDispatcher.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/StandInModules.h"

namespace {

// The Strip stand-in: a component on its own thread that serves the Strip's commands and does nothing, and a
// strip that is never shown.
struct StandInStripComponent final : IComponent, StandInStrip {
    explicit StandInStripComponent(IDispatcher* d) : dispatcher(d) {}
    int Init() override
    {
        for (int cmd : {CmdShowStrip, CmdHideStrip, CmdSettingsChanged, CmdVeveNameChanged, CmdDisplayChanged,
                        CmdRefreshMap, CmdOpenLinks, CmdOpenVeveFile, CmdToggleDial, CmdShowFriendWindow}) {
            dispatcher->RegisterCommand(cmd, CommandHandlerOf<StandInStripComponent, &StandInStripComponent::Ignore>);
        }
        return 0;
    }
    int OnTimer() override { return 0; }
    int ThreadInit() override { return 0; }
    int Run() override { return dispatcher->RunMessageVeve(); }
    int ThreadExit() override { return 0; }
    void OnThreadMessage(MSG*) override {}
    int Ignore(intptr_t) { return 0; }
    IDispatcher* dispatcher;
};

IHost* stripHost = nullptr;

int WINAPI CreateStandInStrip(IHost* host, IDispatcher** out, IStrip** out2)
{
    stripHost = host;
    *out = host->CreateThreadedDispatcher();
    if (!*out) {
        return -1;
    }
    auto* strip = new StandInStripComponent(*out);
    (*out)->SetOwner(strip);
    if (out2) {
        *out2 = strip;
    }
    return 0;
}

int WINAPI DestroyStandInStrip(IDispatcher* d)
{
    IComponent* owner = d->GetOwner();
    stripHost->DestroyDispatcher(d);
    delete static_cast<StandInStripComponent*>(owner);
    return 0;
}

template <class F>
bool Bind(HMODULE module, int ordinal, F& out)
{
    out = reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    return out != nullptr;
}

}  // namespace

EndToEndProgram::EndToEndProgram() = default;

EndToEndProgram::~EndToEndProgram()
{
    if (managers_) {
        FreeLibrary(managers_);
    }
    if (video_) {
        FreeLibrary(video_);
    }
    if (veve_) {
        FreeLibrary(veve_);
    }
    if (pellam_) {
        FreeLibrary(pellam_);
    }
}

bool EndToEndProgram::Bind(std::string* why)
{
    veve_ = LoadLibraryA("Veve.dll");
    managers_ = LoadLibraryA("Managers.dll");
    pellam_ = LoadLibraryA("Pellam.dll");
    video_ = LoadLibraryA("qvvideo.dll");
    if (!veve_ || !managers_ || !pellam_ || !video_) {
        *why = "Veve.dll, Managers.dll, Pellam.dll or qvvideo.dll cannot be loaded";
        return false;
    }
    HostLibraries& l = libraries_;
    bool ok = ::Bind(veve_, 1, l.CreateVeve) && ::Bind(veve_, 2, l.DestroyVeve) && ::Bind(veve_, 3, l.NewVeveModel) &&
              ::Bind(managers_, 1, l.SetManagersHost) && ::Bind(managers_, 2, l.CreateInputManager) &&
              ::Bind(managers_, 3, l.DestroyInputManager) && ::Bind(managers_, 4, l.CreateCaptureManager) &&
              ::Bind(managers_, 5, l.DestroyCaptureManager) && ::Bind(managers_, 6, l.CreateHookManager) &&
              ::Bind(managers_, 7, l.DestroyHookManager) && ::Bind(pellam_, 1, l.CreateVeveStore) &&
              ::Bind(pellam_, 2, l.DestroyVeveStore) && ::Bind(video_, 1, l.CreateVideoDevice);
    if (!ok) {
        *why = "an export is missing";
        return false;
    }
    l.CreateObject = CreateObject;
    l.CreateStrip = CreateStandInStrip;
    l.DestroyStrip = DestroyStandInStrip;
    return true;
}

int EndToEndProgram::Run()
{
    char program[] = "Marrowins.exe";
    char* argv[] = {program, nullptr};
    return RunProgram(1, argv, *this);
}

int EndToEndProgram::RunWithScript(const std::function<void(IHost&)>& script, bool* started)
{
    bool hostCame = false;
    std::thread thread([&] {
        IHost* host = nullptr;
        if (WaitUntil([&] { return (host = GetProgramHost()) != nullptr; }, 20000)) {
            hostCame = true;
            struct ExitAtEnd {
                IHost& host;
                ~ExitAtEnd() { host.Post(CmdExit, 0); }
            } exitAtEnd{*host};
            script(*host);
        }
    });
    const int code = Run();
    thread.join();
    if (started) {
        *started = hostCame;
    }
    return code;
}

void EndToEndProgram::Configure(System& system)
{
    system.SetLibraries(libraries_);
    environment_.SetSystem(&system);
    system.SetEnvironment(&environment_);
    system.SetRegistryLocation(HKEY_CURRENT_USER, key_.Path());
    // Not the very first run: that one plays the tutorial, which here (no Flash Player) stops at its question.
    key_.WriteDword("", "Runs", 1);
}

int EndToEndProgram::ShowMessage(const char* text, UINT)
{
    messages.push_back(text);
    return IDOK;
}
