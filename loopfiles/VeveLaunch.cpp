// Capturing the application state of a loop's windows through their handlers, and relaunching them.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/IWorkerThread.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "loopfiles/VeveFile.h"
#include "loopfiles/VeveStore.h"
#include "veve/IVeveModel.h"

namespace {

const char kCaptureFilePrefix[] = "lpc";
const int kHandlerClassSize = 512;
const DWORD kUnloadWaitMs = 10000;

// The body of one relaunch, on a worker thread of its own. It holds its own reference to the model, so that a
// relaunch that outlives its caller's wait still reads a live model, and it takes the handlers of the windows
// before it starts: a relaunch abandoned at the limit may outlive the store, which it then never touches (the
// store keeps the plug-in libraries loaded while the thread runs).
class VeveLaunchTask final : public RefCounted<IRunnable> {
public:
    VeveLaunchTask(IHost* host, IVeveModel* model, const char* folder)
        : host_(host), model_(Ref<IVeveModel>::AddRefOf(model)), hasFolder_(folder != nullptr),
          folder_(folder ? folder : "")
    {
    }

    // The handler of every window of the model, in list order (null where none serves it).
    void TakeHandlers(VeveStore* store)
    {
        VeveCursor cursor;
        IVeveModel* model = model_.Get();
        for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
            char name[kHandlerClassSize];
            handlers_.push_back(entry->GetHandlerClass(name, sizeof name) == 0 ? store->FindAppHandler(name)
                                                                               : nullptr);
        }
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
    bool StopRequested() { return worker_ && worker_->IsStopRequested(); }

    int RestoreAll()
    {
        IVeveModel* model = model_.Get();
        VeveCursor cursor;
        size_t index = 0;
        for (IVeveWindow* entry = model->First(&cursor); entry && index < handlers_.size();
             entry = model->Next(&cursor, false), ++index) {
            if (StopRequested()) {
                return -1;
            }
            IAppHandler* handler = handlers_[index];
            if (!handler) {
                continue;
            }
            char busy[128];
            const char* app = handler->GetAppName();
            FormatText(busy, sizeof busy, "%s is Loading...", app ? app : "");
            if (IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr) {
                services->SetBusyText(busy);
            }
            // Each window's documents go to a folder named after its place in the loop: the same at every open, so
            // that a document edited there is what the next open shows (existing files are kept), and apart from
            // the other windows' documents of the same names.
            char dataFile[MAX_PATH], windowFolder[MAX_PATH];
            bool unpacked = false;
            if (hasFolder_ && entry->GetDataFile(dataFile, sizeof dataFile) == 0 && dataFile[0] &&
                FormatText(windowFolder, sizeof windowFolder, "%s\\%u", folder_.c_str(),
                           static_cast<unsigned>(index + 1)) < static_cast<int>(sizeof windowFolder) - 1) {
                CreateDirectoryA(folder_.c_str(), nullptr);  // existing folders are fine
                CreateDirectoryA(windowFolder, nullptr);
                handler->UnpackDocuments(dataFile, windowFolder, 0);
                unpacked = true;
            }
            double rect[4] = {};
            RECT screen = {};
            entry->GetRect(rect);
            model->VeveRectToScreen(rect, &screen);
            handler->Restore(entry->GetStateText(), &screen, unpacked ? windowFolder : nullptr);
        }
        // Every handler that restored is told the relaunch is over, even one abandoned at the limit: held
        // automation objects are dropped. The handlers were taken before the start, so this asks nothing of the
        // store.
        for (IAppHandler* handler : handlers_) {
            if (handler) {
                handler->EndRestore();
            }
        }
        return 0;
    }

    IHost* host_;
    Ref<IVeveModel> model_;
    bool hasFolder_;
    std::string folder_;
    std::vector<IAppHandler*> handlers_;
    IWorkerThread* worker_ = nullptr;  // outlives the thread: the caller or the store keeps it
};

// One window's capture, on a thread of its own so that an application that stops answering in the middle of it
// holds up the save no longer than the limit. The phase decides, once, who owns the result: the caller when the
// capture ended in time, else the thread itself, which then frees the text and removes the data file.
class CaptureTask final : public RefCounted<IRunnable> {
public:
    CaptureTask(IAppHandler* handler, HWND window, const char* dataFile)
        : handler_(handler), window_(window), dataFile_(dataFile ? dataFile : "")
    {
    }
    int Init() override { return 0; }
    void Exit() override {}

    int Run() override
    {
        CoInitializeEx(nullptr, COINIT_SPEED_OVER_MEMORY);
        char* state = nullptr;
        try {
            state = handler_->Capture(window_, dataFile_.empty() ? nullptr : dataFile_.c_str());
        } catch (...) {
            state = nullptr;
        }
        state_ = state;
        if (InterlockedCompareExchange(&phase_, kEnded, kRunning) == kAbandoned) {
            if (state) {
                handler_->FreeText(state);
            }
            if (!dataFile_.empty()) {
                DeleteFileA(dataFile_.c_str());
            }
        }
        CoUninitialize();
        return 0;
    }

    // After the wait: true when the capture ended in time (its text, possibly null, goes to the caller); false
    // when it is left to the thread.
    bool TakeResult(bool ended, char** state)
    {
        *state = nullptr;
        if (!ended && InterlockedCompareExchange(&phase_, kAbandoned, kRunning) == kRunning) {
            return false;
        }
        *state = state_;
        return true;
    }

private:
    static const LONG kRunning = 0, kEnded = 1, kAbandoned = 2;

    IAppHandler* handler_;
    HWND window_;
    std::string dataFile_;
    char* state_ = nullptr;
    volatile LONG phase_ = kRunning;
};

// Waits for the thread's end, at most the limit. Messages sent to this thread's windows meanwhile (a capture
// reading a window of this process asks its thread) are answered; nothing posted is dispatched, so nothing of
// this thread's own work runs in the middle of the capture.
bool WaitTakingSentMessages(HANDLE thread, DWORD limit)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= limit) {
            return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        }
        const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, limit - spent, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) {
            return true;
        }
        if (woke != WAIT_OBJECT_0 + 1) {
            return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        }
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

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
    const DWORD limit = env_->GetCaptureLimit();
    VeveCursor cursor;
    for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
        if (!entry->IsPresent()) {
            continue;
        }
        HWND window = entry->GetHwnd();
        char name[256], text[512];
        if (GetClassNameA(window, name, sizeof name) <= 0) {
            continue;
        }
        // A window that does not answer would hold the save up in every call made to it, the title's first.
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, limit, &answer)) {
            NoteSkipped("does not answer", name);
            continue;
        }
        if (GetWindowTextA(window, text, sizeof text) <= 0) {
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
            HANDLE file = CreateUniqueFile(temp, kCaptureFilePrefix, dataFile, sizeof dataFile);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);  // the handler writes it by its name
            }
        }
        char* state = nullptr;
        if (!CaptureInTime(handler, window, dataFile[0] ? dataFile : nullptr, limit, &state)) {
            // The capture goes on without the save; the thread removes the data file when it ends.
            NoteSkipped("did not answer in time", name);
            continue;
        }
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

void VeveStore::NoteSkipped(const char* why, const char* windowClass)
{
    char line[400];
    FormatText(line, sizeof line, "Loop save: a window of class %s %s; saved without its state", windowClass, why);
    env_->Note(line);
}

bool VeveStore::CaptureInTime(IAppHandler* handler, HWND window, const char* dataFile, DWORD limit, char** state)
{
    *state = nullptr;
    Ref<IWorkerThread> worker(NewObject<IWorkerThread>(ObjectTypeWorkerThread));
    Ref<CaptureTask> task(new (std::nothrow) CaptureTask(handler, window, dataFile));
    if (worker && task) {
        worker->SetRunnable(task.Get());
    }
    if (!worker || !task || worker->Start() != 0) {
        if (dataFile) {
            DeleteFileA(dataFile);  // no capture ever ran: nothing else would remove it
        }
        return false;
    }
    const bool ended = WaitTakingSentMessages(worker->GetHandle(), limit);
    const bool taken = task->TakeResult(ended, state);
    if (!ended) {
        // Plug-in code may still run on the thread (or it is just ending): its worker stays with the store, which
        // keeps the libraries meanwhile, and is never released while the thread runs.
        worker->RequestStop();
        KeepAbandoned(worker.Detach());
    }
    return taken;
}

void VeveStore::KeepAbandoned(IWorkerThread* running)
{
    try {
        abandoned_.push_back(running);
    } catch (...) {
        // Never released while its thread runs: without room in the list it stays for the process's life.
    }
}

int VeveStore::LaunchVeveWindows(IVeveModel* model, const char* documentsFolder)
{
    if (!model) {
        return -1;
    }
    Ref<IWorkerThread> worker(NewObject<IWorkerThread>(ObjectTypeWorkerThread));
    VeveLaunchTask* task = nullptr;
    try {
        task = new (std::nothrow) VeveLaunchTask(host_, model, documentsFolder);
        if (task) {
            task->TakeHandlers(this);
        }
    } catch (...) {
        if (task) {
            task->Release();
        }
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
        KeepAbandoned(worker.Detach());  // never released while its thread runs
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
    // At most the host's own budget for stopping threads, for all of them together: a relaunch or a capture stuck
    // for good must not hold up the exit.
    const DWORD limit = env_->GetRelaunchLimit() < kUnloadWaitMs ? env_->GetRelaunchLimit() : kUnloadWaitMs;
    const DWORD start = GetTickCount();
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        IWorkerThread* worker = *it;
        const DWORD spent = GetTickCount() - start;
        if (WaitForSingleObject(worker->GetHandle(), spent < limit ? limit - spent : 0) != WAIT_OBJECT_0) {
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
