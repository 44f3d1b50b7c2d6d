// The input manager's and the hook manager's timer work at rest (cursor in the middle of the screen, nothing
// pressed, no full-screen window), with the real system calls, while another process holds 5 and then 40
// visible top-level windows, against the same questions asked the plainest way in the same run: the cursor,
// the screen, the keys the hot keys name, the foreground's root owner, the window at the screen's corner and
// whether it covers the screen, whether the input desktop opens. Batches of both take turns; best and median
// per tick. Then what each of those system calls costs alone, the profile of the tick.
//   wine build/bin/bench_idle_tick.exe
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "hook/PseudoMaximize.h"
#include "host/WindowServices.h"
#include "managers/HookManager.h"
#include "managers/InputManager.h"
#include "managers/InputSource.h"
#include "testsupport/StandInHost.h"

namespace {

const int kBatches = 7;
const int kTicksPerBatch = 200;
const int kCallsPerBatch = 200;

// The real machine, with the keys asked about on a tick noted once.
class NotingInput final : public InputSource {
public:
    DWORD Now() override { return Win32Input()->Now(); }
    Screen ReadScreen() override { return Win32Input()->ReadScreen(); }
    bool ReadCursor(POINT* at) override { return Win32Input()->ReadCursor(at); }
    SHORT AsyncKeyState(int vk) override
    {
        if (noting) {
            keys.push_back(vk);
        }
        return Win32Input()->AsyncKeyState(vk);
    }
    bool noting = false;
    std::vector<int> keys;
};

// The windows of another process, as the applications on the Veve are: "hold N" makes N visible top-level
// windows spread over the screen, some over its corner, then sets the event named after it and runs until
// it is ended.
int HoldWindows(int count, const char* readyName)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "IdleTickBenchWindow";
    RegisterClassA(&wc);
    for (int i = 0; i < count; ++i) {
        CreateWindowExA(0, wc.lpszClassName, "Untitled - Notepad", WS_OVERLAPPEDWINDOW | WS_VISIBLE, (i * 23) % 600,
                        (i * 17) % 400, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    }
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
    if (ready) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    return 0;
}

struct Holder {
    PROCESS_INFORMATION process = {};
    bool Start(int count)
    {
        char name[64];
        snprintf(name, sizeof name, "IdleTickBenchReady-%lu-%d", GetCurrentProcessId(), count);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, name);
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        char command[MAX_PATH * 2];
        snprintf(command, sizeof command, "\"%s\" hold %d %s", self, count, name);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        const bool started =
            CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process) != FALSE;
        const bool up = started && WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
        CloseHandle(ready);
        return up;
    }
    ~Holder()
    {
        if (process.hProcess) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
};

// The plainest form of the same questions, asked straight of the system.
struct PlainTick {
    std::vector<int> keys;
    int screenWidth = 0, screenHeight = 0;
    volatile LONG_PTR sink = 0;

    void operator()()
    {
        // Input: the screen (its work area, as the input manager keys its kept size on it), cursor, keys.
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        POINT at;
        GetCursorPos(&at);
        SHORT down = 0;
        for (int vk : keys) {
            down |= GetAsyncKeyState(vk);
        }
        // Hook: the foreground's root owner, the window over the corner covering the screen, the input desktop.
        GetTickCount();
        HWND foreground = GetForegroundWindow();
        HWND root = foreground ? GetAncestor(foreground, GA_ROOTOWNER) : nullptr;
        const POINT corner = {0, 0};
        HWND atCorner = WindowFromPoint(corner);
        HWND cornerRoot = atCorner ? GetAncestor(atCorner, GA_ROOT) : nullptr;
        bool full = false;
        RECT r;
        if (cornerRoot && cornerRoot != GetDesktopWindow() && GetWindowRect(cornerRoot, &r) && r.left <= 0 &&
            r.top <= 0 && r.right >= screenWidth && r.bottom >= screenHeight) {
            char className[16] = "";
            GetClassNameA(cornerRoot, className, sizeof className);
            const LONG style = GetWindowLongA(cornerRoot, GWL_STYLE);
            full = lstrcmpA(className, "Progman") != 0 && !(style & WS_DISABLED) &&
                   !((style & WS_CAPTION) == WS_CAPTION &&
                     (IsZoomed(cornerRoot) || GetPropA(cornerRoot, MW_PROP_PSEUDO_MAXIMIZED)));
        }
        bool inputOpen = true;
        if (!full) {
            HDESK desktop = OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED);
            inputOpen = desktop != nullptr;
            if (desktop) {
                CloseDesktop(desktop);
            }
        }
        sink = reinterpret_cast<LONG_PTR>(root) + down + work.right + at.x + (full ? 1 : 0) + (inputOpen ? 1 : 0);
    }
};

double PerCallUs(const std::function<void()>& call)
{
    call();
    std::vector<double> runs;
    for (int batch = 0; batch < kBatches; ++batch) {
        const double start = NowSeconds();
        for (int i = 0; i < kCallsPerBatch; ++i) {
            call();
        }
        runs.push_back((NowSeconds() - start) / kCallsPerBatch * 1e6);
    }
    return Median(runs);
}

void ProfileCalls(int screenWidth, int screenHeight)
{
    const POINT corner = {0, 0};
    HWND atCorner = WindowFromPoint(corner);
    HWND root = atCorner ? GetAncestor(atCorner, GA_ROOT) : nullptr;
    HWND foreground = GetForegroundWindow();
    volatile LONG_PTR sink = 0;
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"GetTickCount", [&] { sink = GetTickCount(); }},
        {"GetCursorPos", [&] { POINT p; GetCursorPos(&p); sink = p.x; }},
        {"SystemParametersInfo(SPI_GETWORKAREA)", [&] { RECT r; SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0); sink = r.right; }},
        {"GetSystemMetrics(SM_CXSCREEN)", [&] { sink = GetSystemMetrics(SM_CXSCREEN); }},
        {"GetAsyncKeyState(VK_MBUTTON)", [&] { sink = GetAsyncKeyState(VK_MBUTTON); }},
        {"GetForegroundWindow", [&] { sink = reinterpret_cast<LONG_PTR>(GetForegroundWindow()); }},
        {"GetAncestor(foreground, GA_ROOTOWNER)", [&] { sink = reinterpret_cast<LONG_PTR>(GetAncestor(foreground, GA_ROOTOWNER)); }},
        {"WindowFromPoint(0, 0)", [&] { sink = reinterpret_cast<LONG_PTR>(WindowFromPoint(corner)); }},
        {"GetAncestor(corner, GA_ROOT)", [&] { sink = reinterpret_cast<LONG_PTR>(GetAncestor(atCorner, GA_ROOT)); }},
        {"GetClassNameA(corner root)", [&] { char c[16]; sink = GetClassNameA(root, c, sizeof c); }},
        {"GetWindowLongA(corner root, GWL_STYLE)", [&] { sink = GetWindowLongA(root, GWL_STYLE); }},
        {"IsWindowEnabled(corner root)", [&] { sink = IsWindowEnabled(root); }},
        {"IsZoomed(corner root)", [&] { sink = IsZoomed(root); }},
        {"GetPropA(corner root)", [&] { sink = reinterpret_cast<LONG_PTR>(GetPropA(root, MW_PROP_PSEUDO_MAXIMIZED)); }},
        {"GetWindowRect(corner root)", [&] { RECT r; sink = GetWindowRect(root, &r); }},
        {"OpenInputDesktop + CloseDesktop", [&] { HDESK d = OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED); if (d) CloseDesktop(d); sink = d != nullptr; }},
        {"GetLastInputInfo", [&] { LASTINPUTINFO l = {sizeof l, 0}; sink = GetLastInputInfo(&l); }},
    };
    printf("  each call alone, median of %d batches (screen %dx%d):\n", kBatches, screenWidth, screenHeight);
    for (const auto& c : calls) {
        printf("    %-40s %9.2f us\n", c.name, PerCallUs(c.call));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && strcmp(argv[1], "hold") == 0) {
        return HoldWindows(atoi(argv[2]), argv[3]);
    }
    Settings settings;
    SetDefaultSettings(&settings);
    StandInHost host;
    host.settingsBlock = &settings;
    host.interactive = true;
    host.enabled = true;
    host.mode = HostModeNormal;
    WindowServices services(&host);
    host.windowServices = &services;
    NotingInput input;
    InputManager inputManager(&host, nullptr, &input);
    HookManager hookManager(&host, nullptr);
    host.inputManager = &inputManager;
    host.hookManager = &hookManager;

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    SetCursorPos(screenWidth / 2, screenHeight / 2);
    PlainTick plain;
    plain.screenWidth = screenWidth;
    plain.screenHeight = screenHeight;
    input.noting = true;
    inputManager.OnTimer();
    input.noting = false;
    plain.keys = input.keys;

    printf("Input and hook managers' timer work at rest against the same questions asked plainly (%d batches of %d "
           "ticks; %u keys asked per tick)\n",
           kBatches, kTicksPerBatch, static_cast<unsigned>(plain.keys.size()));
    for (int windows : {5, 40}) {
        Holder holder;
        if (!holder.Start(windows)) {
            printf("bench_idle_tick: the window holder did not start\n");
            return 1;
        }
        SetCursorPos(screenWidth / 2, screenHeight / 2);
        auto managers = [&] {
            const double start = NowSeconds();
            for (int i = 0; i < kTicksPerBatch; ++i) {
                inputManager.OnTimer();
                hookManager.OnTimer();
            }
            return (NowSeconds() - start) / kTicksPerBatch;
        };
        auto plainTicks = [&] {
            const double start = NowSeconds();
            for (int i = 0; i < kTicksPerBatch; ++i) {
                plain();
            }
            return (NowSeconds() - start) / kTicksPerBatch;
        };
        managers();
        plainTicks();
        std::vector<double> ours, base;
        for (int batch = 0; batch < kBatches; ++batch) {
            if (batch % 2 == 0) {
                ours.push_back(managers());
                base.push_back(plainTicks());
            } else {
                base.push_back(plainTicks());
                ours.push_back(managers());
            }
        }
        printf("%d windows of another process:\n", windows);
        printf("  managers' ticks: best %8.2f us, median %8.2f us\n", Best(ours) * 1e6, Median(ours) * 1e6);
        printf("  plain questions: best %8.2f us, median %8.2f us\n", Best(base) * 1e6, Median(base) * 1e6);
        printf("  managers / plain: best %.2f, median %.2f; at 100 ticks a second the managers take %.2f %% of a "
               "core\n",
               Best(ours) / Best(base), Median(ours) / Median(base), Median(ours) * 100 * 100);
        ProfileCalls(screenWidth, screenHeight);
    }
    return 0;
}
