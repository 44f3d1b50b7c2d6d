#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/IHost.h"
#include "host/WindowServices.h"
#include "loopfiles/StoreEnvironment.h"
#include "loopfiles/VeveStore.h"
#include "veve/IVeveModel.h"
#include "video/IVideoDevice.h"

// A host with what the loop store asks of one: new loop models, window services whose busy texts are noted,
// and optionally the real video device (for thumbnails).
class StoreTestHost : public IHost {
public:
    explicit StoreTestHost(bool withVideo);
    ~StoreTestHost();

    std::vector<std::string> BusyTexts();

    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return nullptr; }
    IResourceManager* GetResources() override { return nullptr; }
    IVideoDevice* GetVideo() override { return video_; }
    int Execute(int, intptr_t) override { return -1; }
    int Post(int cmd, intptr_t arg) override;
    DWORD GetMainThreadId() override { return mainThread_; }
    IDispatcher* CreateDispatcher() override { return nullptr; }
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
    int DestroyDispatcher(IDispatcher*) override { return -1; }
    bool IsEnabled() override { return true; }
    Settings* GetSettings() override { return nullptr; }
    IVeveModel* CreateVeveModel() override;
    IVeveStore* GetLoadSave() override { return nullptr; }
    int GetMode() override { return 1; }
    WindowServices* GetWindowServices() override { return &services_; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return nullptr; }
    IHookManager* GetHookManager() override { return nullptr; }
    IVeveInfo* GetVeveInfo() override { return nullptr; }
    int GetRegistryPath(char*, int) override { return -1; }
    void* Alloc(int size) override { return malloc(size); }
    int Free(void* block) override
    {
        free(block);
        return 0;
    }
    char* StrDup(const char* text) override { return text ? _strdup(text) : nullptr; }
    HANDLE GetShutdownEvent() override { return nullptr; }
    bool IsInteractiveMode() override { return true; }

private:
    DWORD mainThread_;
    IVideoDevice* video_ = nullptr;
    WindowServices services_;
    CRITICAL_SECTION lock_;
    std::vector<std::string> busy_;
};

// The store's surroundings for a test: a chosen screen, a private temporary folder, a short relaunch limit and
// writes that can be made to fail after a number of bytes.
class TestEnvironment : public StoreEnvironment {
public:
    TestEnvironment(IHost* host, const std::string& tempFolder) : StoreEnvironment(host), temp_(tempFolder) {}

    bool GetScreenSize(int* width, int* height) override
    {
        *width = width_;
        *height = height_;
        return width_ > 0 && height_ > 0;
    }
    int GetTempFolder(char* buffer, int size) override;
    int GetDocumentsFolder(char* buffer, int size) override;
    DWORD GetRelaunchLimit() override { return relaunchLimit; }
    bool WriteBytes(HANDLE file, const void* bytes, DWORD size) override;

    int width_ = 1024;
    int height_ = 768;
    DWORD relaunchLimit = 10000;
    int64_t failAfterBytes = -1;  // -1: writes never fail
    std::string documents;        // empty: the shell's
    int64_t written = 0;

private:
    std::string temp_;
};

// A store over the test host and environment; the environment stays reachable.
struct TestStore {
    TestStore(IHost* host, const std::string& tempFolder)
        : env(new TestEnvironment(host, tempFolder)), store(host, env)
    {
    }
    TestEnvironment* env;
    VeveStore store;
};

// Little-endian bytes of a loop file, written field by field as each version lays them out.
class LoopBytes {
public:
    LoopBytes& Raw(const void* bytes, size_t size);
    LoopBytes& Text(const char* text) { return Raw(text, strlen(text)); }
    LoopBytes& U16(uint16_t v);
    LoopBytes& U32(uint32_t v);
    LoopBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    // "LP" and the version where it stands: at offset 2 (version 3 as written) or after two filler bytes.
    LoopBytes& Start(int version, bool atTwo);
    // The header of that version (fields the version lacks are not written).
    LoopBytes& Header(int version, uint32_t lengthPx, int32_t positionPx, uint32_t count, uint32_t savedWidth = 0,
                      uint32_t savedHeight = 0);
    // One record with NUL-terminated texts (lengths include the NUL; an empty text pointer stores length 0).
    LoopBytes& Record(int version, const int32_t rect[4], const char* title, const char* handlerClass,
                      const char* state, const std::vector<uint8_t>& image, const std::vector<uint8_t>* data);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

std::string MakeTestFolder(const char* name);
void RemoveFolderTree(const std::string& folder);
std::vector<std::string> ListFolder(const std::string& folder);
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytesOfFile(const std::string& path);
// A small picture of one colour, encoded.
std::vector<uint8_t> MakePng(int width, int height, uint8_t r, uint8_t g, uint8_t b);
std::vector<uint8_t> MakeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);
