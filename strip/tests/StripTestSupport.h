#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "dial/IDial.h"
#include "gui/GuiManager.h"
#include "gui/tests/KindTestSupport.h"
#include "host/Commands.h"
#include "host/Dispatcher.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "testsupport/StandInModules.h"
#include "testsupport/StandInWindowServices.h"
#include "loopfiles/VeveStore.h"
#include "managers/IHookManager.h"
#include "minimap/IVeveMiniMap.h"
#include "resources/IResourceManager.h"
#include "strip/StripComponent.h"
#include "strip/StripEnvironment.h"
#include "veve/IVeveModel.h"

// What the Strip's tests share: a stand-in resource manager that builds the Strip's layouts through the real GUI
// manager, stand-ins of the mini-map and the dial, an environment with a set clock, cursor and answers, and a
// host over a real loop store in a temporary loops folder.

// Builds each layout of the Strip (strip bar, panels, steps, popup) as a window with the controls of the ids the
// Strip finds them by. The look is the test skin's.
class StandInResources : public StandInResourceManager {
public:
    explicit StandInResources(IGuiManager* gui) : gui_(gui) {}
    IGuiManager* GetGui() override { return gui_; }
    ISkinWindow* BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent) override;

    std::vector<int> built;  // layout ids in the order asked for
    int failLayout = 0;      // this layout cannot be built

private:
    IGuiManager* gui_;
};

// The mini-map as the Strip sees it: its state is set by the test, its calls are noted.
class FakeMiniMap final : public IVeveMiniMap {
public:
    int ShowCurrentVeve() override { return Note("current"), mode = MiniMapCurrent, ++stamp, 0; }
    int ShowVeve(IVeveModel* model) override
    {
        if (!model) {
            return -1;
        }
        Note("show"), mode = MiniMapOther, ++stamp;
        return 0;
    }
    int Refresh(int flags) override { return Note("refresh " + std::to_string(flags)), 0; }
    int UpdateThumbnail(HWND) override { return 0; }
    int GetMode() override { return mode; }
    int StartSelection(int filter) override
    {
        return Note("select " + std::to_string(filter)), mode = MiniMapSelection, ++stamp, 0;
    }
    IVeveModel* CreateVeveFromSelection() override;
    int SelectAll() override { return Note("select all"), 0; }
    int GetItemWindow(MapItem*, HWND*, IVeveWindow**) override { return -1; }
    int ApplySettings() override { return Note("settings"), 0; }
    int OnMenuCommand(int id) override { return Note("menu " + std::to_string(id)), 0; }
    bool IsVeveMode() override { return mode != MiniMapOther; }
    bool IsCurrentMode() override { return mode == MiniMapCurrent; }
    bool IsDragging() override { return false; }
    bool IsAutoScrolling() override { return false; }
    int OnPopupCommand(int, MapItem*) override { return 0; }
    bool IsDropBusy() override { return false; }
    int GetWindowCount() override { return windowCount; }
    int GetViewStamp() override { return stamp; }

    void Note(const std::string& call) { calls.push_back(call); }
    int Count(const std::string& call) const;

    int mode = MiniMapCurrent;
    int stamp = 1;
    int windowCount = 0;
    int selectionWindows = 1;  // windows of the model CreateVeveFromSelection makes; -1: none
    std::vector<std::string> calls;
};

class FakeDial final : public IDial {
public:
    int SetType(int look) override { return types.push_back(look), 0; }
    int Show() override { return visible = true, ++shows, 0; }
    int Hide() override { return visible = false, 0; }
    int IsVisible() override { return visible; }
    int Toggle() override { return ++toggles, 0; }
    std::vector<int> types;
    bool visible = false;
    int shows = 0;
    int toggles = 0;
};

// The clock, screen, input and answers of the tests, and the mini-map and dial stand-ins.
class TestStripEnvironment : public StripEnvironment {
public:
    DWORD Now() override { return now; }
    int ScreenWidth() override { return 1024; }
    int ScreenHeight() override { return 768; }
    void ReadInput(StripInput* out) override { *out = input; }
    // The tests complete the rows themselves, each when it means to: the panel's own timer waits longer than any
    // test runs, however slow the machine.
    int RowFillPeriod() override { return rowFillPeriod; }
    // The next queued answer (IDOK when none is left); the question is noted. `whileAsking` runs inside, as
    // the commands that a message box's loop runs while it is up.
    int Ask(const char* text, UINT flags) override;
    std::function<void()> whileAsking;
    int RegisterMapControl(IHost*) override { return registerResult; }
    int CreateMiniMap(IHost*, IVeveMiniMap** out, IGuiControl* control) override;
    int DestroyMiniMap(IVeveMiniMap* map) override;
    int CreateDial(IHost*, IDial** out) override;
    int DestroyDial(IDial* dial) override;
    int OpenInBrowser(const char* url) override { return opened.push_back(url), 0; }

    DWORD now = 100000;
    int rowFillPeriod = USER_TIMER_MAXIMUM;
    StripInput input = {};
    std::deque<int> answers;
    std::vector<std::string> asked;
    std::vector<UINT> askedFlags;
    std::vector<std::string> opened;
    int registerResult = 0;
    FakeMiniMap* map = nullptr;  // the one made, until destroyed
    FakeDial* dial = nullptr;
    IGuiControl* mapControl = nullptr;
    int mapsDestroyed = 0;
    int dialsDestroyed = 0;
    bool failDial = false;
};

// A store whose documents folder is the test's temporary folder.
class TempFolderEnvironment : public StoreEnvironment {
public:
    TempFolderEnvironment(IHost* host, const std::string& folder) : StoreEnvironment(host), folder_(folder) {}
    bool GetScreenSize(int* width, int* height) override { return *width = 1024, *height = 768, true; }
    int GetDocumentsFolder(char* buffer, int size) override;

private:
    std::string folder_;
};

class TestServices : public StandInWindowServices {
public:
    explicit TestServices(IHost* host) : StandInWindowServices(host) {}
    HWND GetFullScreenWindow() override { return fullScreen; }
    IVeveModel* QueryVeveModel(int flags) override;
    int SetBusyText(const char* text) override { return busyTexts.push_back(text), 0; }

    HWND fullScreen = nullptr;
    std::string loopName;  // the name of the current loop's copies
    bool noCopy = false;
    std::vector<std::string> busyTexts;
};

// Every report and request succeeds; the windows asked to activate are noted.
struct TestHooks : StandInHookManager {
    TestHooks()
    {
        activateResult = 0;
        reportResult = 0;
    }
};

// One command the Strip sent that no dispatcher of the test has.
struct SentCommand {
    int cmd;
    intptr_t arg;
    bool posted;
    std::string text;  // the path of commands 28, 29 and 40
    int windows;       // command 29: the windows of the model given, -1 for the current loop
    int flags;         // command 29: the request's flags
};

// The host of the Strip's tests: the real GUI manager with the test skin, the stand-in resources, a real loop
// store over a temporary loops folder, and a record of the commands sent elsewhere. The Strip's own commands
// run on the test thread through a main-thread dispatcher. Saving (29) writes through the store, loading (28)
// reads through it; both answer what the test sets.
class StripTestHost final : public IHost {
public:
    StripTestHost();
    ~StripTestHost();

    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return gui_; }
    IResourceManager* GetResources() override { return real_ ? real_ : resources_; }
    IVideoDevice* GetVideo() override { return nullptr; }
    int Execute(int cmd, intptr_t arg) override;
    int Post(int cmd, intptr_t arg) override;
    DWORD GetMainThreadId() override { return GetCurrentThreadId(); }
    IDispatcher* CreateDispatcher() override { return new Dispatcher(this); }
    IDispatcher* CreateThreadedDispatcher() override { return stripDispatcher_ = new Dispatcher(this); }
    int DestroyDispatcher(IDispatcher* dispatcher) override;
    bool IsEnabled() override { return true; }
    Settings* GetSettings() override { return &settings_; }
    IVeveModel* CreateVeveModel() override;
    IVeveStore* GetLoadSave() override { return store_; }
    int GetMode() override { return mode; }
    IWindowServices* GetWindowServices() override { return &services_; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return nullptr; }
    IHookManager* GetHookManager() override { return &hooks_; }
    IVeveInfo* GetVeveInfo() override { return nullptr; }
    int GetRegistryPath(char*, int) override { return -1; }
    void* Alloc(int size) override;
    int Free(void* block) override;
    char* StrDup(const char* text) override;
    HANDLE GetShutdownEvent() override { return nullptr; }
    bool IsInteractiveMode() override { return true; }

    const std::string& LoopsFolder() const { return loops_; }
    std::vector<SentCommand> Sent(int cmd) const;
    long OpenBlocks() const { return blocks_; }

    int mode = HostModeNormal;
    int saveResult = 0;     // -1: command 29 fails without writing
    int loadResult = 0;
    std::vector<SentCommand> sent;
    TestServices& Services() { return services_; }
    TestHooks& Hooks() { return hooks_; }
    StandInResources* Resources() { return resources_; }
    // The program's own package in place of the stand-in layouts: its resource manager and skin (borrowed).
    void UsePackage(IResourceManager* resources, IResourceProvider* skin)
    {
        real_ = resources;
        gui_->SetResourceProvider(skin);
    }

private:
    kindtest::TestSkin* skin_;
    IGuiManager* gui_;
    StandInResources* resources_;
    IResourceManager* real_ = nullptr;
    Settings settings_;
    TestServices services_;
    TestHooks hooks_;
    std::string root_;
    std::string loops_;
    VeveStore* store_;
    IDispatcher* stripDispatcher_ = nullptr;
    long blocks_ = 0;
};

// A strip on the test thread: made through CreateStrip's steps, with effects off (FX 0) and its thread started.
class StripTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after the host is made and before the strip's thread starts.
    virtual void BeforeStart() {}

    // Shows the strip (command 2 with the flags) and lets its messages run.
    int Show(int flags = 0);
    void Tick(DWORD ms);  // the clock moves on and the auto-hide timer ticks once
    void Press(ISkinWindow* window, int id, int code = 0);  // a control reports to its window
    IGuiControl* Find(int id) { return strip_->GetStripWindow()->FindControlById(id); }
    // Writes a loop file of n windows into the loops folder.
    void WriteLoop(const char* name, int windows);
    bool LoopExists(const char* name);
    // The cursor somewhere off the strip, nothing pressed, the strip thread's focus nowhere.
    void CursorAway();

    TestStripEnvironment env_;
    StripEnvironment* oldEnv_ = nullptr;
    StripTestHost* host_ = nullptr;
    StripComponent* strip_ = nullptr;
    IDispatcher* dispatcher_ = nullptr;
};
