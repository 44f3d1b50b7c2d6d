// Capturing the application state of a loop's windows through their handlers, and relaunching them.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <new>
#include <string>

#include "common/IWorkerThread.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "loopfiles/VeveStore.h"
#include "veve/IVeveModel.h"

namespace {

const char kCaptureFilePrefix[] = "lpc";
const int kHandlerClassSize = 512;
const DWORD kUnloadWaitMs = 10000;

// The body of one relaunch, on a worker thread of its own. It holds its own reference to the model, so that a
// relaunch that outlives its caller's wait still reads a live model.
class VeveLaunchTask final : public RefCounted<IRunnable> {
public:
    VeveLaunchTask(VeveStore* store, IHost* host, IVeveModel* model, const char* folder)
        : store_(store), host_(host), model_(Ref<IVeveModel>::AddRefOf(model)), hasFolder_(folder != nullptr),
          folder_(folder ? folder : "")
    {
    }

    void SetWorker(IWorkerThread* worker) { worker_ = worker; }
    int Init() override { return 0; }
    void Exit() override {}

    int Run() override
    {
        CoInitializeEx(nullptr, COINIT_SPEED_OVER_MEMORY);
        int result;
        try {
            result = RestoreAll();
        } catch (...) {
            result = -1;
        }
        CoUninitialize();
        return result;
    }

private:
    IAppHandler* HandlerOf(IVeveWindow* entry)
    {
        char name[kHandlerClassSize];
        if (entry->GetHandlerClass(name, sizeof name) != 0) {
            return nullptr;
        }
        return store_->FindAppHandler(name);
    }

    int RestoreAll()
    {
        IVeveModel* model = model_.Get();
        VeveCursor cursor;
        for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
            if (worker_ && worker_->IsStopRequested()) {
                return -1;
            }
            IAppHandler* handler = HandlerOf(entry);
            if (!handler) {
                continue;
            }
            char busy[128];
            const char* app = handler->GetAppName();
            FormatText(busy, sizeof busy, "%s is Loading...", app ? app : "");
            if (IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr) {
                services->SetBusyText(busy);
            }
            bool unpacked = false;
            char dataFile[MAX_PATH];
            if (hasFolder_ && entry->GetDataFile(dataFile, sizeof dataFile) == 0 && dataFile[0]) {
                CreateDirectoryA(folder_.c_str(), nullptr);  // an existing folder is fine
                handler->UnpackDocuments(dataFile, folder_.c_str(), 0);
                unpacked = true;
            }
            double rect[4] = {};
            RECT screen = {};
            entry->GetRect(rect);
            model->VeveRectToScreen(rect, &screen);
            handler->Restore(entry->GetStateText(), &screen, unpacked ? folder_.c_str() : nullptr);
        }
        for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
            if (IAppHandler* handler = HandlerOf(entry)) {
                handler->EndRestore();
            }
        }
        return 0;
    }

    VeveStore* store_;
    IHost* host_;
    Ref<IVeveModel> model_;
    bool hasFolder_;
    std::string folder_;
    IWorkerThread* worker_ = nullptr;  // outlives the thread: the caller or the store keeps it
};

}  // namespace

int VeveStore::CaptureVeveWindows(IVeveModel* model, int flags)
{
    try {
        return CaptureWindows(model, flags);
    } catch (...) {
        return 0;  // what was captured so far stays
    }
}

int VeveStore::CaptureWindows(IVeveModel* model, int flags)
{
    if (!model) {
        return 0;
    }
    char temp[MAX_PATH];
    const bool haveTemp = env_->GetTempFolder(temp, sizeof temp) == 0;
    VeveCursor cursor;
    for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
        if (!entry->IsPresent()) {
            continue;
        }
        HWND window = entry->GetHwnd();
        char name[256], text[512];
        if (GetClassNameA(window, name, sizeof name) <= 0 || GetWindowTextA(window, text, sizeof text) <= 0) {
            continue;
        }
        entry->SetTitle(text);
        IAppHandler* handler = FindAppHandler(name);
        if (!handler) {
            continue;
        }
        char dataFile[MAX_PATH] = "";
        if ((flags & VeveCaptureDocuments) && haveTemp && handler->HasDocuments()) {
            CreateDirectoryA(temp, nullptr);
            if (!GetTempFileNameA(temp, kCaptureFilePrefix, 0, dataFile)) {
                dataFile[0] = '\0';
            }
        }
        char* state = handler->Capture(window, dataFile[0] ? dataFile : nullptr);
        if (dataFile[0]) {
            char old[MAX_PATH];
            const bool hadOld = entry->GetDataFile(old, sizeof old) == 0 && old[0];
            if (state || !hadOld) {
                // A window captured again drops its earlier documents file, which nothing else would delete.
                if (hadOld && std::strcmp(old, dataFile) != 0) {
                    DeleteFileA(old);
                }
                entry->SetDataFile(dataFile);
            } else {
                DeleteFileA(dataFile);  // the capture failed: the earlier documents stay the window's
            }
        }
        if (state) {
            entry->SetStateText(state);
            handler->FreeText(state);
            entry->SetHandlerClass(handler->GetWindowClass());
        }
    }
    return 0;
}

int VeveStore::LaunchVeveWindows(IVeveModel* model, const char* documentsFolder)
{
    if (!model) {
        return -1;
    }
    Ref<IWorkerThread> worker(NewObject<IWorkerThread>(ObjectTypeWorkerThread));
    VeveLaunchTask* task = nullptr;
    try {
        task = new (std::nothrow) VeveLaunchTask(this, host_, model, documentsFolder);
    } catch (...) {
        task = nullptr;  // the folder's copy could not be made
    }
    if (!worker || !task) {
        if (task) {
            task->Release();
        }
        return -1;
    }
    task->SetWorker(worker.Get());
    worker->SetRunnable(task);
    task->Release();  // the worker holds it
    if (worker->Start() != 0) {
        return -1;
    }
    HANDLE thread = worker->GetHandle();
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    const DWORD limit = env_->GetRelaunchLimit();
    DWORD waited = services ? services->WaitWithMessages(1, &thread, FALSE, limit)
                            : WaitForSingleObject(thread, limit);
    if (waited != WAIT_OBJECT_0) {
        // The thread may be inside another application's automation call: it is asked to stop and left to end
        // on its own, never killed. Its worker stays with the store until then.
        worker->RequestStop();
        IWorkerThread* running = worker.Detach();  // never released while its thread runs
        try {
            abandoned_.push_back(running);
        } catch (...) {
        }
        return -1;
    }
    DWORD code = 0;
    if (!GetExitCodeThread(thread, &code)) {
        return -1;
    }
    return static_cast<int>(code) < 0 ? -1 : 0;
}

bool VeveStore::EndAbandonedLaunches()
{
    // At most the host's own budget for stopping threads: a relaunch stuck for good must not hold up the exit.
    const DWORD limit = env_->GetRelaunchLimit() < kUnloadWaitMs ? env_->GetRelaunchLimit() : kUnloadWaitMs;
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        IWorkerThread* worker = *it;
        HANDLE thread = worker->GetHandle();
        if (WaitForSingleObject(thread, limit) != WAIT_OBJECT_0) {
            return false;
        }
        worker->Release();
        it = abandoned_.erase(it);
    }
    return true;
}

int VeveStore::CountAbandonedLaunches()
{
    int running = 0;
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        if (WaitForSingleObject((*it)->GetHandle(), 0) == WAIT_OBJECT_0) {
            (*it)->Release();
            it = abandoned_.erase(it);
        } else {
            ++running;
            ++it;
        }
    }
    return running;
}
