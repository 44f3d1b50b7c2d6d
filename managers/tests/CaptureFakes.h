#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ManagersFakes.h"
#include "common/RefCounted.h"
#include "host/ThreadedDispatcher.h"
#include "managers/CaptureSource.h"
#include "testsupport/StandInModules.h"
#include "testsupport/TestCanvas.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"
#include "video/IVideoSurface.h"

// One real video device for the whole test program: making one costs about half a second under Wine.
IVideoDevice* TestVideo();

// The 32-bit pixel at x, y of a surface (0x00RRGGBB), read through a lock; 0xDEADBEEF when it cannot be read.
DWORD SurfacePixel(IVideoSurface* surface, int x, int y);

// Colours closer than the tolerance in every channel; both as COLORREF or both as pixel values.
bool NearColour(DWORD a, DWORD b, int tolerance = 8);

// A COLORREF as the pixel value of a 32-bit surface.
inline DWORD AsPixel(COLORREF c) { return Dib(c); }

struct FakeVeveInfo : StandInVeveInfo {
    unsigned lastApply = 0;
    int WaitThreadEnd() override { return 0; }
    unsigned GetLastApplyTime() override { return lastApply; }
};

// The recording host with the real video device, the Veve's apply time, threaded dispatchers of the host
// library, and CmdApplyThumbnails taken as the Veve takes it (the model's reference is kept, then released).
class CaptureHost : public RecordingHost {
public:
    CaptureHost() { InitializeCriticalSection(&lock_); }
    ~CaptureHost() { DeleteCriticalSection(&lock_); }

    IVideoDevice* video = TestVideo();
    FakeVeveInfo veveInfo;
    bool giveVeveInfo = true;
    bool acceptPosts = true;
    bool giveThreadedDispatcher = true;
    std::vector<Ref<IVeveModel>> applied;  // each CmdApplyThumbnails accepted, with its reference

    IVideoDevice* GetVideo() override { return video; }
    IVeveInfo* GetVeveInfo() override { return giveVeveInfo ? &veveInfo : nullptr; }
    int Post(int cmd, intptr_t arg) override
    {
        Lock lock(lock_);
        posts.push_back({cmd, arg});
        if (!acceptPosts) {
            return -1;
        }
        if (cmd == CmdApplyThumbnails) {
            applied.emplace_back(reinterpret_cast<IVeveModel*>(arg));
        }
        return 0;
    }
    IDispatcher* CreateThreadedDispatcher() override
    {
        if (!giveThreadedDispatcher) {
            return nullptr;
        }
        auto* made = new ThreadedDispatcher(this);
        threaded_.insert(made);
        ++dispatchersMade;
        return made;
    }
    int DestroyDispatcher(IDispatcher* dispatcher) override
    {
        auto found = threaded_.find(static_cast<ThreadedDispatcher*>(dispatcher));
        if (found == threaded_.end()) {
            return RecordingHost::DestroyDispatcher(dispatcher);
        }
        threaded_.erase(found);
        ++dispatchersDestroyed;
        delete static_cast<ThreadedDispatcher*>(dispatcher);
        return 0;
    }
    std::vector<Posted> Posts()
    {
        Lock lock(lock_);
        return posts;
    }

private:
    struct Lock {
        explicit Lock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
        ~Lock() { LeaveCriticalSection(&cs_); }
        CRITICAL_SECTION& cs_;
    };
    CRITICAL_SECTION lock_;
    std::set<ThreadedDispatcher*> threaded_;
};

// The clock, the user's input and the window services as a test sets them. The clock moves on by `step` at
// every reading; `onRead` runs at every reading of the last input (after the clock moved), so that a test can
// let the user act in the middle of a pass.
struct FakeCaptureSource : CaptureSource {
    DWORD now = 0x10000000;
    DWORD step = 0;
    bool inputKnown = true;
    DWORD lastInput = 0;
    std::function<void(FakeCaptureSource&)> onRead;
    IVeveModel* model = nullptr;  // borrowed: each query hands out a reference to it
    std::map<HWND, DWORD> flags;
    std::map<HWND, float> coverage;  // windows not named here lie off every monitor
    bool workAreaKnown = true;
    RECT workArea = {0, 0, 0, 0};
    int queries = 0;
    int inputReads = 0;
    DWORD queryThread = 0;
    int queryPriority = THREAD_PRIORITY_ERROR_RETURN;

    DWORD Now() override { return now += step; }
    bool ReadLastInput(DWORD* tick) override
    {
        ++inputReads;
        if (onRead) {
            onRead(*this);
        }
        *tick = lastInput;
        return inputKnown;
    }
    IVeveModel* QueryVeveModel() override
    {
        ++queries;
        queryThread = GetCurrentThreadId();
        queryPriority = GetThreadPriority(GetCurrentThread());
        if (model) {
            model->AddRef();
        }
        return model;
    }
    DWORD GetWindowFlags(HWND window) override
    {
        auto found = flags.find(window);
        return found == flags.end() ? 0 : found->second;
    }
    float GetMonitorCoverage(HWND window) override
    {
        auto found = coverage.find(window);
        return found == coverage.end() ? 0.0f : found->second;
    }
    int GetWorkArea(RECT* out) override
    {
        *out = workArea;
        return workAreaKnown ? 0 : -1;
    }
};

// A popup window (window rectangle = client rectangle) that paints its left half in one colour and its right
// half in another, through WM_PAINT and WM_PRINTCLIENT alike. With ownPrint it answers WM_PRINT itself the way
// a window with a see-through background does: filled with the key colour, the DC left TRANSPARENT with that
// background colour.
class TestWindow {
public:
    struct Look {
        COLORREF left = RGB(200, 30, 40);
        COLORREF right = RGB(20, 160, 220);
        bool ownPrint = false;
        COLORREF printKey = RGB(10, 20, 200);
        DWORD printDelayMs = 0;  // a slow painter: WM_PRINT is handled only after this long
    };
    TestWindow(int x, int y, int width, int height, DWORD exStyle = 0, const char* className = nullptr);
    TestWindow(int x, int y, int width, int height, const Look& look, DWORD exStyle = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Get() const { return hwnd_; }
    RECT Rect() const;
    int Paints() const { return state_.paints; }
    const Look& GetLook() const { return state_.look; }

    struct State {
        Look look;
        int paints = 0;
    };

private:
    void Make(int x, int y, int width, int height, DWORD exStyle, const char* className);
    State state_;
    HWND hwnd_ = nullptr;
};

// Runs the dispatcher's thread messages and sent messages of this thread for a moment, so that windows paint.
void PumpMessages();

// Waits until done() or the time limit (polling); the result of the last done().
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = 5000);
