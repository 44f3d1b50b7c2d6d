#pragma once
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/tests/KindTestSupport.h"
#include "strip/tests/StripTestSupport.h"
#include "testsupport/StandInWindowServices.h"
#include "testsupport/TestRegistry.h"

// Resources for the web pages of the Strip's tests: a temporary folder of the test's own and page fragments
// whose text names them ("[220]").
class PageResources : public StandInResources {
public:
    explicit PageResources(IGuiManager* gui = nullptr);
    ~PageResources();
    int GetTempFolder(char* buffer, int size) override;
    int ExtractToFile(int id, const char* path) override;
    int ExtractToStream(int id, IByteStream* stream) override;
    IExtractedFile* GetFile(int id, int, const char* name, int) override;
    // The forms of the search and settings panels; the Strip's own through the stand-in.
    ISkinWindow* BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent) override;
    int ShowInHtmlView(int id, IGuiControl*) override;

    const std::string& Folder() const { return folder_; }
    std::string PathOf(const char* name) const { return folder_ + "\\" + name; }
    int shown = 0;       // the last page shown in an HTML view
    int filesKept = 0;   // extracted files held
    int failStream = 0;  // a resource whose ExtractToStream fails

private:
    std::string folder_;
};

// A host for the Strip's web and settings tests: the real GUI manager with the test skin, the page resources,
// a settings block, a registry key of the test's own and a note of the commands posted and executed.
class WebTestHost final : public IHost {
public:
    WebTestHost();
    ~WebTestHost();
    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return gui_; }
    IResourceManager* GetResources() override { return resources_; }
    IVideoDevice* GetVideo() override { return nullptr; }
    int Execute(int cmd, intptr_t arg) override { return executed.push_back(cmd), 0; }
    int Post(int cmd, intptr_t arg) override;
    DWORD GetMainThreadId() override { return GetCurrentThreadId(); }
    IDispatcher* CreateDispatcher() override { return nullptr; }
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
    int DestroyDispatcher(IDispatcher*) override { return -1; }
    bool IsEnabled() override { return true; }
    Settings* GetSettings() override { return &settings; }
    IVeveModel* CreateVeveModel() override { return nullptr; }
    IVeveStore* GetLoadSave() override { return nullptr; }
    int GetMode() override { return mode; }
    IWindowServices* GetWindowServices() override { return &services_; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return nullptr; }
    IHookManager* GetHookManager() override { return &hooks; }
    IVeveInfo* GetVeveInfo() override { return nullptr; }
    int GetRegistryPath(char* buffer, int size) override;
    void* Alloc(int size) override;
    int Free(void* block) override;
    char* StrDup(const char* text) override;
    HANDLE GetShutdownEvent() override { return nullptr; }
    bool IsInteractiveMode() override { return true; }

    PageResources& Resources() { return *resources_; }
    const TestRegistryKey& Key() const { return key_; }
    long OpenBlocks() const { return blocks_; }
    Settings settings = {};
    int mode = 1;
    std::vector<int> executed;
    std::vector<std::pair<int, intptr_t>> posted;
    struct Hooks : IHookManager {
        bool IsOleDragActive() override { return false; }
        bool IsWindowMoving() override { return false; }
        bool IsScrollTracking() override { return false; }
        int ActivateWindow(HWND) override { return 0; }
        HWND GetMovingWindow() override { return nullptr; }
        int SetKeySwallowing(bool on) override { return swallowing.push_back(on), 0; }
        int ReportWindowShown(HWND) override { return 0; }
        int ReportWindowGone(HWND) override { return 0; }
        std::vector<bool> swallowing;
    } hooks;

    // The program file as the services report it.
    struct Services : StandInWindowServices {
        explicit Services(IHost* host) : StandInWindowServices(host) {}
        int GetModulePath(char* buffer, int size) override
        {
            return static_cast<int>(std::snprintf(buffer, size, "%s", modulePath.c_str()));
        }
        std::string modulePath = "C:\\Program Files\\Marrowins\\Marrowins.exe";
    };
    Services& ModuleServices() { return services_; }

private:
    kindtest::TestSkin* skin_;
    IGuiManager* gui_;
    PageResources* resources_;
    Services services_;
    TestRegistryKey key_;
    long blocks_ = 0;
};

// Runs the thread's messages until done() holds or the limit has passed; false at the limit.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 20000);

std::string ReadWholeFile(const std::string& path);
bool FileThere(const std::string& path);
