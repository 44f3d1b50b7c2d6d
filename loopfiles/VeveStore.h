#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "loopfiles/IAppHandler.h"
#include "loopfiles/IVeveStore.h"
#include "common/IWorkerThread.h"
#include "loopfiles/StoreEnvironment.h"

struct IHost;
struct IObjectList;

// The loop store behind IVeveStore: plug-ins and their handlers, loop files, capture and relaunch. Not
// reference counted and without a lock: the plug-in list is built once at start-up and only read afterwards.
class VeveStore final : public IVeveStore {
public:
    // The store takes the environment over; null gives the running system's.
    VeveStore(IHost* host, StoreEnvironment* env);
    ~VeveStore();
    VeveStore(const VeveStore&) = delete;
    VeveStore& operator=(const VeveStore&) = delete;

    int LoadPlugins(const char* folder) override;
    int UnloadPlugins() override;
    IVeveModel* ReadVeveFile(const char* path) override;
    int WriteVeveFile(IVeveModel* model, const char* path) override;
    int LaunchVeveWindows(IVeveModel* model, const char* documentsFolder) override;
    int CaptureVeveWindows(IVeveModel* model, int flags) override;
    IAppHandler* FindAppHandler(const char* windowClass) override;
    int GetMyLoopsFolder(char* buffer, int length) override;
    int GetVeveFileInfo(const char* path, VeveFileInfo* out) override;
    bool HasAppHandler(HWND window) override;
    bool AppHandlerHasDocuments(HWND window) override;

    StoreEnvironment* Environment() { return env_.get(); }
    // Relaunches and captures that ran past their limit and have not ended yet.
    int CountAbandonedLaunches();
    // The thread of the abandoned relaunch or capture at that index (borrowed; never closed while it runs).
    HANDLE AbandonedThread(size_t index) { return index < abandoned_.size() ? abandoned_[index]->GetHandle() : nullptr; }

private:
    IAppHandler* FindWindowHandler(HWND window);
    int ReadInfo(const char* path, VeveFileInfo* out);
    IVeveModel* ReadLoop(const char* path);
    int CaptureWindows(IVeveModel* model, int flags);
    int WriteLoop(IVeveModel* model, HANDLE file);
    // Waits (up to the relaunch limit) for abandoned relaunches and captures; false when one still runs.
    bool EndAbandonedLaunches();
    // The handler's capture of the window within the limit; false when it overran it (the thread is kept).
    bool CaptureInTime(IAppHandler* handler, HWND window, const char* dataFile, DWORD limit, char** state);
    void KeepAbandoned(IWorkerThread* running);
    void NoteSkipped(const char* why, const char* windowClass);

    IHost* host_;
    std::unique_ptr<StoreEnvironment> env_;
    IObjectList* plugins_ = nullptr;
    // Plug-in code may still run on these threads: while one runs, no plug-in is unloaded.
    std::vector<IWorkerThread*> abandoned_;
};
