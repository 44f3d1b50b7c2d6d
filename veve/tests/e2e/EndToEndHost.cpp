/*
 * Runs the whole program inside a test process, with its real libraries but with settings,
 * messages and crash reports redirected to the test. Bind loads the libraries and collects their
 * exports, and it has to succeed before Run or RunWithScript, because Configure hands that table
 * to the program. RunWithScript keeps the program on the calling thread and drives it from a
 * second one. The libraries stay loaded until the object is destroyed, so nothing obtained from
 * them may be used later.
 */
#include <windows.h>

#include "EndToEndHost.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "common/ObjectFactory.h"
#include "testsupport/DesktopDriver.h"

namespace {

// Looks the export up by number instead of name and takes the function type from the variable to
// fill. The cast checks nothing, so number and type must match what the library exports.
template <class F>
bool Bind(HMODULE module, int ordinal, F& out)
{
    out = reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    return out != nullptr;
}

// The program's crash box would wait for a click that never comes, until the test program's watchdog ends it
// without a word: the crash is told on the test's output instead, and the crash path then ends the process
// (without destructors: the test keys go here).
int WINAPI TellCrash(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    fprintf(stderr, "\nthe program crashed: its box \"%s\" says \"%s\"\n", caption ? caption : "", text ? text : "");
    // Flushed by hand, since the process is about to end without the usual cleanup.
    fflush(stderr);
    RemoveThisProcessTestKeys();
    return IDOK;
}

}  // namespace

EndToEndProgram::EndToEndProgram() { crashMessage = TellCrash; }

EndToEndProgram::~EndToEndProgram()
{
    // Each handle is checked because Bind may have loaded only some of the libraries before it
    // gave up. The destructor is the one place that frees them, also after a failure.
    if (managers_) {
        FreeLibrary(managers_);
    }
    if (video_) {
        FreeLibrary(video_);
    }
    if (strip_) {
        FreeLibrary(strip_);
    }
    if (veve_) {
        FreeLibrary(veve_);
    }
    if (pellam_) {
        FreeLibrary(pellam_);
    }
    if (resources_) {
        FreeLibrary(resources_);
    }
    if (gui_) {
        FreeLibrary(gui_);
    }
}

bool EndToEndProgram::Bind(std::string* why)
{
    veve_ = LoadLibraryA("Veve.dll");
    managers_ = LoadLibraryA("Managers.dll");
    pellam_ = LoadLibraryA("Pellam.dll");
    strip_ = LoadLibraryA("Strip.dll");
    gui_ = LoadLibraryA("qvgui.dll");
    resources_ = LoadLibraryA("qvres.dll");
    video_ = LoadLibraryA("qvvideo.dll");
    if (!veve_ || !managers_ || !pellam_ || !strip_ || !gui_ || !resources_ || !video_) {
        *why = "Veve.dll, Managers.dll, Pellam.dll, Strip.dll, qvgui.dll, qvres.dll or qvvideo.dll cannot be loaded";
        return false;
    }
    HostLibraries& l = libraries_;
    // The leading :: picks the helper above, which the member of the same name would otherwise
    // hide. The chain stops at the first export not found, leaving the later entries unfilled, so
    // the table is usable only after a true result.
    bool ok = ::Bind(veve_, 1, l.CreateVeve) && ::Bind(veve_, 2, l.DestroyVeve) && ::Bind(veve_, 3, l.NewVeveModel) &&
              ::Bind(managers_, 1, l.SetManagersHost) && ::Bind(managers_, 2, l.CreateInputManager) &&
              ::Bind(managers_, 3, l.DestroyInputManager) && ::Bind(managers_, 4, l.CreateCaptureManager) &&
              ::Bind(managers_, 5, l.DestroyCaptureManager) && ::Bind(managers_, 6, l.CreateHookManager) &&
              ::Bind(managers_, 7, l.DestroyHookManager) && ::Bind(pellam_, 1, l.CreateVeveStore) &&
              ::Bind(pellam_, 2, l.DestroyVeveStore) && ::Bind(strip_, 1, l.CreateStrip) &&
              ::Bind(strip_, 2, l.DestroyStrip) && ::Bind(gui_, 1, l.CreateGuiManager) &&
              ::Bind(resources_, 1, l.CreateResourceManager) && ::Bind(video_, 1, l.CreateVideoDevice);
    if (!ok) {
        *why = "an export is missing";
        return false;
    }
    // This one comes from the code linked into the test program and not from a loaded library.
    l.CreateObject = CreateObject;
    return true;
}

int EndToEndProgram::Run()
{
    char program[] = "Marrowins.exe";
    // Ends with a null pointer, as the arguments of main do, while the count passed on is 1.
    char* argv[] = {program, nullptr};
    return RunProgram(1, argv, *this);
}

int EndToEndProgram::RunWithScript(const std::function<void(IHost&)>& script, bool* started)
{
    bool hostCame = false;
    std::thread thread([&] {
        IHost* host = nullptr;
        // The host appears only once the program has started on the other thread, so it is polled
        // for. If the limit passes first, the script is skipped and hostCame stays false.
        if (WaitUntil([&] { return (host = GetProgramHost()) != nullptr; }, 20000)) {
            hostCame = true;
            // Posts the exit command when the script returns, even early. Without it Run would go
            // on with its message loop and the join below would never be reached.
            struct ExitAtEnd {
                IHost& host;
                ~ExitAtEnd() { host.Post(CmdExit, 0); }
            } exitAtEnd{*host};
            script(*host);
        }
    });
    const int code = Run();
    // Joined before hostCame is read: the other thread writes it without a lock, and the join
    // makes that write visible here. It also keeps the captured locals alive for as long as the
    // thread uses them.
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
    // Sends the program's settings to the test's own key, so a run neither reads nor changes those
    // of an installed copy.
    system.SetRegistryLocation(HKEY_CURRENT_USER, key_.Path());
    // Not the very first run: that one plays the tutorial, which here (no Flash Player) stops at its question.
    key_.WriteDword("", "Runs", 1);
}

int EndToEndProgram::ShowMessage(const char* text, UINT)
{
    // Keeps the text for the test and answers OK at once, so no box waits for a click.
    messages.push_back(text);
    return IDOK;
}
