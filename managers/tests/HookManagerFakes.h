#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ManagersFakes.h"
#include "host/ThreadedDispatcher.h"
#include "testsupport/StandInWindowServices.h"
#include "managers/HookEnvironment.h"
#include "veve/IVeveModel.h"

// A host for components on their own threads: posts are recorded under a lock, the mode can change while the
// component runs, and the dispatchers are real (threaded ones too).
class ThreadSafeHost : public StandInHost {
public:
    ThreadSafeHost()
    {
        SetDefaultSettings(&settings);
        settingsBlock = &settings;
        shutdownEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        mode = HostModeNormal;
    }
    ~ThreadSafeHost() override { CloseHandle(shutdownEvent); }

    Settings settings;
    bool giveDispatcher = true;
    std::atomic<int> dispatchersMade{0};
    std::atomic<int> dispatchersDestroyed{0};

    std::vector<Posted> Posts()
    {
        std::lock_guard<std::mutex> lock(m_);
        return posts_;
    }
    std::vector<Posted> PostsOf(int cmd)
    {
        std::vector<Posted> found;
        for (const Posted& p : Posts()) {
            if (p.cmd == cmd) {
                found.push_back(p);
            }
        }
        return found;
    }
    void ClearPosts()
    {
        std::lock_guard<std::mutex> lock(m_);
        posts_.clear();
    }
    // Waits (bounded) until a post of cmd has been recorded; true when it came.
    bool WaitForPost(int cmd, DWORD limitMs = 5000)
    {
        const DWORD start = GetTickCount();
        while (PostsOf(cmd).empty()) {
            if (GetTickCount() - start >= limitMs) {
                return false;
            }
            Sleep(2);
        }
        return true;
    }

    int Execute(int cmd, intptr_t arg) override { return Post(cmd, arg); }
    int Post(int cmd, intptr_t arg) override
    {
        std::lock_guard<std::mutex> lock(m_);
        posts_.push_back({cmd, arg});
        return 0;
    }
    // Every thread is the main one: the hook manager's commands run where they are sent.
    DWORD GetMainThreadId() override { return GetCurrentThreadId(); }
    IDispatcher* CreateThreadedDispatcher() override
    {
        if (!giveDispatcher) {
            return nullptr;
        }
        ++dispatchersMade;
        return new ThreadedDispatcher(this);
    }
    int DestroyDispatcher(IDispatcher* dispatcher) override
    {
        if (!dispatcher) {
            return -1;
        }
        ++dispatchersDestroyed;
        delete static_cast<Dispatcher*>(dispatcher);
        return 0;
    }
    bool IsEnabled() override { return mode != 0; }
    bool IsInteractiveMode() override { return mode == HostModeNormal || mode == HostModeScrolling; }

private:
    std::mutex m_;
    std::vector<Posted> posts_;
};

// The desktop as a test sets it. Read on the hook manager's thread as well as the test's.
class FakeHookEnvironment : public Win32HookEnvironment {
public:
    explicit FakeHookEnvironment(IHost* host = nullptr) : Win32HookEnvironment(host) {}

    std::atomic<DWORD> now{100000};
    std::atomic<HWND> foreground{nullptr};
    std::atomic<HWND> fullScreen{nullptr};
    std::atomic<bool> desktopOpen{true};
    std::atomic<int> warnings{0};
    std::atomic<int> waits{0};
    std::atomic<DWORD> waitLimit{0};
    std::atomic<int> waitResult{0};
    std::vector<HWND> activated;  // SetForegroundWindow calls, from the test's thread only

    void AddVeveWindow(HWND window)
    {
        std::lock_guard<std::mutex> lock(m_);
        veveWindows_.insert(window);
    }

    DWORD Now() override { return now; }
    HWND ForegroundWindow() override { return foreground; }
    bool SetForegroundWindow(HWND window) override
    {
        activated.push_back(window);
        foreground = window;
        return true;
    }
    HWND FullScreenWindow() override { return fullScreen; }
    bool IsInputDesktopOpen() override { return desktopOpen; }
    void ShowWarning(const char* text, const char* caption) override
    {
        std::lock_guard<std::mutex> lock(m_);
        ++warnings;
        lastWarning_ = std::string(text) + "|" + caption;
    }
    std::string LastWarning()
    {
        std::lock_guard<std::mutex> lock(m_);
        return lastWarning_;
    }
    bool IsVeveWindow(HWND window) override
    {
        std::lock_guard<std::mutex> lock(m_);
        return veveWindows_.count(window) != 0;
    }
    int WaitVeveThreadEnd(DWORD limitMs) override
    {
        ++waits;
        waitLimit = limitMs;
        return waitResult;
    }

private:
    std::mutex m_;
    std::set<HWND> veveWindows_;
    std::string lastWarning_;
};

// Window services whose coverage and Veve copy the test sets; the rest is the real thing.
class FakeWindowServices : public StandInWindowServices {
public:
    explicit FakeWindowServices(IHost* host) : StandInWindowServices(host) {}

    std::map<HWND, float> coverage;
    IVeveModel* model = nullptr;  // handed out with a new reference, as the Veve's copy would be
    int queries = 0;

    float GetMonitorCoverage(HWND window) override
    {
        auto found = coverage.find(window);
        return found == coverage.end() ? 0.0f : found->second;
    }
    IVeveModel* QueryVeveModel(int) override
    {
        ++queries;
        if (model) {
            model->AddRef();
        }
        return model;
    }
};
