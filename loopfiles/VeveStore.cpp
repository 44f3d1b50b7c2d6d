// The loop store: plug-in loading and handler lookups, reading and writing loop files, the loops folder and
// the file summary for the shell.
#include <windows.h>

#include "loopfiles/VeveStore.h"

#include <cstring>
#include <new>

#include "common/IObjectList.h"
#include "common/IWorkerThread.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "host/IHost.h"
#include "loopfiles/VeveFile.h"
#include "veve/IVeveModel.h"

namespace {

const unsigned kMaxHandlers = 1024;
const int kClassNameSize = 512;
// GetTempFileName's prefix of a loop being saved, beside its target.
const char kSavePrefix[] = "lpw";

// One loaded plug-in library with the handler list it filled. The last reference frees the handlers and
// unloads the library.
class AppPluginModule final : public RefCounted<IListItem> {
public:
    AppPluginModule(HMODULE module, const AppHandlerList& list, ZplFreeFn free)
        : module_(module), list_(list), free_(free)
    {
    }
    ~AppPluginModule() override { FreeAndUnload(module_, &list_, free_); }

    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }
    const AppHandlerList& Handlers() const { return list_; }

    static void FreeAndUnload(HMODULE module, AppHandlerList* list, ZplFreeFn free)
    {
        if (free) {
            free(list);
        }
        FreeLibrary(module);
    }

private:
    HMODULE module_;
    AppHandlerList list_;
    ZplFreeFn free_;
};

// The folder part of a path ("." for a bare file name).
void FolderOf(const char* path, char* folder, int size)
{
    const char* slash = std::strrchr(path, '\\');
    const char* other = std::strrchr(path, '/');
    if (!slash || (other && other > slash)) {
        slash = other;
    }
    if (!slash) {
        CopyText(folder, size, ".");
        return;
    }
    int n = static_cast<int>(slash - path);
    if (n == 0 || (n == 2 && path[1] == ':')) {
        ++n;  // the root keeps its backslash
    }
    CopyText(folder, n + 1 < size ? n + 1 : size, path);
}

}  // namespace

VeveStore::VeveStore(IHost* host, StoreEnvironment* env)
    : host_(host), env_(env ? env : new StoreEnvironment(host))
{
    plugins_ = NewObject<IObjectList>(ObjectTypeObjectList);
}

VeveStore::~VeveStore()
{
    UnloadPlugins();
    // While a relaunch thread still runs, its worker and the plug-in libraries stay (UnloadPlugins kept
    // them): the thread ends on its own, and the libraries go with the process.
    if (plugins_ && abandoned_.empty()) {
        plugins_->Release();
    }
}

int VeveStore::LoadPlugins(const char* folder)
{
    char pattern[MAX_PATH];
    if (!folder || !plugins_ || FormatText(pattern, sizeof pattern, "%s\\*.zpl", folder) !=
                                    static_cast<int>(std::strlen(folder) + 6)) {
        return -1;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return -1;
    }
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        char path[MAX_PATH];
        int n = FormatText(path, sizeof path, "%s\\%s", folder, found.cFileName);
        if (n != static_cast<int>(std::strlen(folder) + 1 + std::strlen(found.cFileName))) {
            continue;  // a cut path would load another file
        }
        HMODULE module = LoadLibraryA(path);
        if (!module) {
            continue;
        }
        auto version = reinterpret_cast<ZplGetVersionFn>(GetProcAddress(module, "zpl_GetVersion"));
        auto reg = reinterpret_cast<ZplRegisterFn>(GetProcAddress(module, "zpl_Register"));
        auto free = reinterpret_cast<ZplFreeFn>(GetProcAddress(module, "zpl_Free"));
        if (!version || version() != kAppPluginVersion || !reg) {
            FreeLibrary(module);
            continue;
        }
        AppHandlerList list = {0, nullptr};
        if (reg(&list) < 0) {
            FreeLibrary(module);
            continue;
        }
        if (list.count < 1 || list.count > kMaxHandlers || !list.items) {
            // It registered: whatever it made is its own to free before its code goes.
            AppPluginModule::FreeAndUnload(module, &list, free);
            continue;
        }
        auto* record = new (std::nothrow) AppPluginModule(module, list, free);
        if (!record) {
            AppPluginModule::FreeAndUnload(module, &list, free);
            continue;
        }
        plugins_->Insert(record, false);
        record->Release();  // the list holds it
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return 0;
}

int VeveStore::UnloadPlugins()
{
    if (!plugins_) {
        return 0;
    }
    if (!EndAbandonedLaunches()) {
        // A relaunch thread still runs handler code: unloading its library would pull the code from under it.
        // The modules stay loaded until the process ends.
        return 0;
    }
    plugins_->RemoveAll();
    return 0;
}

IAppHandler* VeveStore::FindAppHandler(const char* windowClass)
{
    if (!windowClass || !plugins_) {
        return nullptr;
    }
    for (IListNode* node = plugins_->First(); node; node = node->Next()) {
        const AppHandlerList& list = static_cast<AppPluginModule*>(node->GetItem())->Handlers();
        for (unsigned i = 0; i < list.count; ++i) {
            IAppHandler* handler = list.items[i];
            if (!handler) {
                continue;
            }
            const char* served = handler->GetWindowClass();
            if (served && std::strcmp(served, windowClass) == 0) {
                return handler;
            }
        }
    }
    return nullptr;
}

IAppHandler* VeveStore::FindWindowHandler(HWND window)
{
    char name[kClassNameSize];
    if (!window || GetClassNameA(window, name, sizeof name) <= 0) {
        return nullptr;
    }
    return FindAppHandler(name);
}

bool VeveStore::HasAppHandler(HWND window)
{
    return FindWindowHandler(window) != nullptr;
}

bool VeveStore::AppHandlerHasDocuments(HWND window)
{
    IAppHandler* handler = FindWindowHandler(window);
    return handler && handler->HasDocuments();
}

int VeveStore::GetMyLoopsFolder(char* buffer, int length)
{
    static const char kLoops[] = "\\My Loops";
    char documents[MAX_PATH];
    if (!buffer || length < 1) {
        return -1;
    }
    buffer[0] = '\0';
    if (env_->GetDocumentsFolder(documents, sizeof documents) != 0) {
        return -1;
    }
    // A cut path would name another folder, which the callers would then make and fill.
    if (std::strlen(documents) + sizeof kLoops > static_cast<size_t>(length)) {
        return -1;
    }
    FormatText(buffer, length, "%s%s", documents, kLoops);
    return 0;
}

// What crosses into the callers' modules is a result, never an exception (a 32-bit process can run out of
// memory for a large record).
int VeveStore::GetVeveFileInfo(const char* path, VeveFileInfo* out)
{
    try {
        return ReadInfo(path, out);
    } catch (...) {
        return -1;
    }
}

int VeveStore::ReadInfo(const char* path, VeveFileInfo* out)
{
    int width = 0, height = 0;
    LoopFileIn in;
    if (!env_->GetScreenSize(&width, &height) || !in.Open(path)) {
        return -1;
    }
    std::unique_ptr<VeveFile> file = OpenVeveFile(&in, width, height);
    VeveFileHeader header;
    if (!file || file->ReadHeader(&in, &header) != 0) {
        return -1;
    }
    if (out) {
        out->windowCount = static_cast<int>(header.windowCount);
        out->length = double(header.lengthPx) / file->ScreenWidth();
        out->position = double(header.positionPx) / file->ScreenWidth();
    }
    return 0;
}

IVeveModel* VeveStore::ReadVeveFile(const char* path)
{
    try {
        return ReadLoop(path);
    } catch (...) {
        return nullptr;  // the model held while reading went with the unwinding
    }
}

IVeveModel* VeveStore::ReadLoop(const char* path)
{
    int width = 0, height = 0;
    LoopFileIn in;
    if (!host_ || !env_->GetScreenSize(&width, &height) || !in.Open(path)) {
        return nullptr;
    }
    std::unique_ptr<VeveFile> file = OpenVeveFile(&in, width, height);
    VeveFileHeader header;
    if (!file || file->ReadHeader(&in, &header) != 0) {
        return nullptr;
    }
    Ref<IVeveModel> model(host_->CreateVeveModel());
    if (!model) {
        return nullptr;
    }
    char name[MAX_PATH];
    VeveNameFromPath(path, name, sizeof name);
    model->SetName(name);
    model->SetLength(double(header.lengthPx) / file->ScreenWidth());
    model->SetPosition(double(header.positionPx) / file->ScreenWidth());
    for (uint32_t i = 0; i < header.windowCount; ++i) {
        IVeveWindow* entry = model->AddWindow(nullptr);
        if (!entry) {
            return nullptr;
        }
        if (file->ReadWindow(&in, entry, env_.get()) != 0) {
            // Releasing the model deletes every entry read so far with its data file.
            return nullptr;
        }
    }
    return model.Detach();
}

int VeveStore::WriteVeveFile(IVeveModel* model, const char* path)
{
    // Nothing is touched before the model and the path are known to be usable.
    if (!model || !path || !path[0]) {
        return -1;
    }
    char folder[MAX_PATH], temp[MAX_PATH];
    FolderOf(path, folder, sizeof folder);
    if (!GetTempFileNameA(folder, kSavePrefix, 0, temp)) {
        return -1;
    }
    // The loop goes to a file of its own beside the target, which replaces the target only when complete: a
    // failure on the way leaves the previous loop as it was.
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return -1;
    }
    int result;
    try {
        result = WriteLoop(model, file);
    } catch (...) {
        result = -1;
    }
    if (!FlushFileBuffers(file)) {
        result = -1;
    }
    if (!CloseHandle(file)) {
        result = -1;
    }
    if (result == 0 && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = -1;
    }
    if (result != 0) {
        DeleteFileA(temp);
        return -1;
    }
    char name[MAX_PATH];
    VeveNameFromPath(path, name, sizeof name);
    model->SetName(name);
    return 0;
}

int VeveStore::WriteLoop(IVeveModel* model, HANDLE handle)
{
    int width = 0, height = 0;
    if (!env_->GetScreenSize(&width, &height)) {
        return -1;
    }
    VeveFileV3 file(width, height);
    LoopFileOut out(handle, env_.get());
    // The count comes first in the file, so every window that cannot be stored is left out before it.
    std::vector<IVeveWindow*> written;
    VeveCursor cursor;
    for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
        if (IsWritableWindow(entry)) {
            written.push_back(entry);
        }
    }
    if (file.WriteHeader(&out, model, static_cast<uint32_t>(written.size())) != 0) {
        return -1;
    }
    for (IVeveWindow* entry : written) {
        if (file.WriteWindow(&out, entry, env_.get()) != 0) {
            return -1;
        }
    }
    return 0;
}
