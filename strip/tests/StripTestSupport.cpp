// The Strip's test stand-ins and fixture.
#include <windows.h>

#include "strip/tests/StripTestSupport.h"

#include <cstdio>
#include <cstring>

#include "common/Text.h"
#include "gui/ControlKinds.h"
#include "veve/IVeveWindow.h"

namespace {

// Gives the strip a controlled world to run in: layouts built from tables, a scripted environment,
// and a host that records outgoing commands. The fixture installs the environment and host first,
// then makes the dispatcher and component and starts them. A command goes to the strip's
// dispatcher if that has it; otherwise the host notes it in a list the tests read. Saves and loads
// also pass through a real store in a temporary folder. Teardown stops the strip before the host
// it uses is deleted.
struct LayoutControl {
    int layout;
    int kind;
    int id;
    RECT rect;
};

// The windows of the Strip's layouts: size, then the controls the Strip finds by id.
const struct {
    int layout;
    int width;
    int height;
} kLayouts[] = {
    {222, 1024, 120}, {238, 590, 300}, {242, 590, 300}, {244, 590, 260}, {248, 590, 260}, {323, 590, 200},
};

// Ids repeat between layouts, 234 for one being in 222, 238, 242 and 323, so a row is matched by
// its layout. A new layout needs a row in kLayouts too, or BuildLayout returns null.
const LayoutControl kControls[] = {
    {222, ControlKind::Label, 223, {10, 10, 610, 110}},   // the map control's place
    {222, ControlKind::Label, 225, {620, 10, 820, 30}},
    {222, ControlKind::PushButton, 226, {620, 40, 650, 60}},
    {222, ControlKind::PushButton, 227, {650, 40, 680, 60}},
    {222, ControlKind::PushButton, 228, {680, 40, 710, 60}},
    {222, ControlKind::PushButton, 229, {710, 40, 740, 60}},
    {222, ControlKind::PushButton, 230, {740, 40, 770, 60}},
    {222, ControlKind::PushButton, 231, {770, 40, 800, 60}},
    {222, ControlKind::PushButton, 232, {800, 40, 830, 60}},
    {222, ControlKind::PushButton, 233, {830, 40, 860, 60}},
    {222, ControlKind::PushButton, 234, {860, 40, 890, 60}},
    {222, ControlKind::PushButton, 235, {900, 70, 920, 90}},
    {222, ControlKind::EditBox, 236, {620, 70, 900, 90}},
    {222, ControlKind::PushButton, 237, {920, 70, 950, 90}},
    {238, ControlKind::ListBox, 240, {10, 10, 580, 250}},
    {238, ControlKind::PushButton, 226, {10, 260, 100, 290}},
    {238, ControlKind::PushButton, 234, {560, 260, 580, 280}},
    {238, ControlKind::PushButton, 241, {500, 260, 550, 290}},
    {242, ControlKind::PageHost, 243, {0, 0, 590, 260}},
    {242, ControlKind::PushButton, 234, {560, 265, 580, 285}},
    {242, ControlKind::PushButton, 241, {500, 265, 550, 295}},
    {244, ControlKind::ListBox, 240, {10, 10, 580, 180}},
    {244, ControlKind::EditBox, 225, {10, 190, 400, 210}},
    {244, ControlKind::CheckBox, 245, {10, 220, 200, 240}},
    {244, ControlKind::PushButton, 227, {410, 190, 470, 210}},
    {244, ControlKind::PushButton, 246, {480, 190, 530, 210}},
    {244, ControlKind::PushButton, 247, {530, 190, 580, 210}},
    {248, ControlKind::PushButton, 249, {10, 10, 100, 40}},
    {248, ControlKind::PushButton, 250, {110, 10, 200, 40}},
    {248, ControlKind::PushButton, 251, {210, 10, 300, 40}},
    {323, ControlKind::PushButton, 324, {10, 10, 100, 40}},
    {323, ControlKind::PushButton, 325, {110, 10, 200, 40}},
    {323, ControlKind::PushButton, 234, {560, 160, 580, 180}},
    {323, ControlKind::PushButton, 241, {500, 160, 550, 190}},
};

}  // namespace

ISkinWindow* StandInResources::BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent)
{
    // Noted before the failure check, so refused requests show in the list as well.
    built.push_back(id);
    if (id == failLayout) {
        return nullptr;
    }
    for (const auto& layout : kLayouts) {
        if (layout.layout != id) {
            continue;
        }
        RECT rect = {0, 0, layout.width, layout.height};
        ISkinWindow* window = gui_->CreateWindow(0, &rect, owner, listener, parent);
        if (!window) {
            return nullptr;
        }
        for (const LayoutControl& c : kControls) {
            if (c.layout == id && !window->CreateControl(c.kind, "", 0, &c.rect, c.id)) {
                // One failed control discards the whole window, so the caller gets a complete
                // layout or null.
                gui_->DestroyWindow(window);
                return nullptr;
            }
        }
        return window;
    }
    return nullptr;
}

IVeveModel* FakeMiniMap::CreateVeveFromSelection()
{
    Note("take selection");
    // A negative count means no model at all, whereas 0 gives a model without windows. The caller
    // receives the new model's reference.
    if (selectionWindows < 0) {
        return nullptr;
    }
    IVeveModel* model = nullptr;
    if (NewVeveModel(&model) != 0) {
        return nullptr;
    }
    for (int i = 0; i < selectionWindows; ++i) {
        if (IVeveWindow* w = model->AddWindow(nullptr)) {
            const double rect[4] = {0.1 * i, 0.1, 0.1 * i + 0.3, 0.5};
            w->SetRect(rect);
            w->SetTitle("Picked");
        }
    }
    return model;
}

int FakeMiniMap::Count(const std::string& call) const
{
    int n = 0;
    for (const std::string& c : calls) {
        // The whole text must match, argument included: "refresh 1" is not counted as "refresh".
        n += c == call;
    }
    return n;
}

int TestStripEnvironment::Ask(const char* text, UINT flags)
{
    asked.push_back(text);
    askedFlags.push_back(flags);
    if (whileAsking) {
        // The callback is moved out and cleared before it runs, so a question asked from inside it
        // does not start it again. Such a nested question also takes the front answer, because
        // this call reads the queue only afterwards.
        std::function<void()> inside = std::move(whileAsking);
        whileAsking = nullptr;
        inside();
    }
    if (answers.empty()) {
        return IDOK;
    }
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

int TestStripEnvironment::CreateMiniMap(IHost*, IVeveMiniMap** out, IGuiControl* control)
{
    mapControl = control;
    if (!control) {
        return -1;
    }
    map = new FakeMiniMap();
    *out = map;
    return 0;
}

int TestStripEnvironment::DestroyMiniMap(IVeveMiniMap* m)
{
    delete static_cast<FakeMiniMap*>(m);
    map = nullptr;
    // The call list goes with the map, so this counter is what remains for a test to check after
    // destruction.
    ++mapsDestroyed;
    return 0;
}

int TestStripEnvironment::CreateDial(IHost*, IDial** out)
{
    if (failDial) {
        return -1;
    }
    dial = new FakeDial();
    *out = dial;
    return 0;
}

int TestStripEnvironment::DestroyDial(IDial* d)
{
    delete static_cast<FakeDial*>(d);
    dial = nullptr;
    ++dialsDestroyed;
    return 0;
}

int TempFolderEnvironment::GetDocumentsFolder(char* buffer, int size)
{
    // Success needs CopyText to report the folder's full length; a path cut to fit the buffer
    // gives -1.
    return CopyText(buffer, size, folder_.c_str()) == static_cast<int>(folder_.size()) ? 0 : -1;
}

IVeveModel* TestServices::QueryVeveModel(int)
{
    IVeveModel* model = nullptr;
    if (noCopy || NewVeveModel(&model) != 0) {
        return nullptr;
    }
    // An empty loopName is passed as null, not as an empty string.
    model->SetName(loopName.empty() ? nullptr : loopName.c_str());
    return model;
}

static void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following these two entries would recurse into the same folder again or climb into
            // its parent.
            if (name == "." || name == "..") {
                continue;
            }
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Windows removes only empty folders, so the contents go first and the search handle is
    // closed. For a folder that does not exist both calls just fail, which lets the constructor
    // clear the path before creating it.
    RemoveDirectoryA(folder.c_str());
}

StripTestHost::StripTestHost() : services_(this)
{
    SetDefaultSettings(&settings_);
    settings_.FX = 0;
    skin_ = new kindtest::TestSkin();
    gui_ = GuiManager::Create();
    gui_->SetResourceProvider(skin_);
    resources_ = new StandInResources(gui_);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char unique[MAX_PATH];
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, hence the removal before it is created. GetTempPathA ends its result with a
    // backslash, so the format adds none.
    FormatText(unique, sizeof unique, "%sstrip-test-%lu", temp, GetCurrentProcessId());
    root_ = unique;
    RemoveTree(root_);
    CreateDirectoryA(root_.c_str(), nullptr);
    loops_ = root_ + "\\My Loops";
    CreateDirectoryA(loops_.c_str(), nullptr);
    store_ = new VeveStore(this, new TempFolderEnvironment(this, root_));
}

StripTestHost::~StripTestHost()
{
    // Users are let go before what they use: the store ahead of the folder it writes to, and the
    // resources, which hold a plain pointer to the GUI manager, ahead of that manager.
    delete store_;
    resources_->Release();
    gui_->Release();
    skin_->Release();
    RemoveTree(root_);
}

int StripTestHost::Execute(int cmd, intptr_t arg)
{
    // Commands the strip handles itself are run here and do not appear in `sent`.
    if (stripDispatcher_ && stripDispatcher_->HasCommand(cmd)) {
        return stripDispatcher_->Execute(cmd, arg);
    }
    SentCommand s = {cmd, arg, false, "", -1, 0};
    int result = 0;
    if (cmd == CmdSaveVeve) {
        auto* request = reinterpret_cast<SaveVeveRequest*>(arg);
        s.text = request->path;
        s.flags = request->flags;
        IVeveModel* model = request->model;
        s.windows = model ? model->GetCount() : -1;
        // A save of the current loop comes without a model, so an empty one is written in its
        // place and a file still appears. The window count was taken above and stays -1.
        if (!model && NewVeveModel(&model) != 0) {
            model = nullptr;
        }
        // saveResult is tested first, so a forced failure leaves the disk untouched.
        result = saveResult < 0 || !model ? -1 : store_->WriteVeveFile(model, request->path);
        // The model is released on failure too: whoever sends a save hands over its reference.
        if (model) {
            model->Release();
        }
    } else if (cmd == CmdLoadVeve) {
        char* path = reinterpret_cast<char*>(arg);
        s.text = path;
        IVeveModel* model = store_->ReadVeveFile(path);
        // The file is read even when loadResult forces a failure; only the answer changes.
        result = loadResult < 0 || !model ? -1 : 0;
        if (model) {
            model->Release();
        }
        // The command owns its path, which must therefore come from this host's Alloc or StrDup.
        // The text was copied into the record above, so it outlives the block.
        Free(path);
    }
    sent.push_back(s);
    return result;
}

int StripTestHost::Post(int cmd, intptr_t arg)
{
    if (stripDispatcher_ && stripDispatcher_->HasCommand(cmd)) {
        // A posted strip command runs at once, before Post returns, and its own result is passed
        // back instead of being queued.
        return stripDispatcher_->Execute(cmd, arg);
    }
    sent.push_back({cmd, arg, true, "", -1, 0});
    return 0;
}

int StripTestHost::DestroyDispatcher(IDispatcher* dispatcher)
{
    if (dispatcher == stripDispatcher_) {
        // Forgotten before deletion, so commands sent later are recorded rather than given to a
        // dead dispatcher.
        stripDispatcher_ = nullptr;
    }
    delete static_cast<Dispatcher*>(dispatcher);
    return 0;
}

IVeveModel* StripTestHost::CreateVeveModel()
{
    IVeveModel* model = nullptr;
    return NewVeveModel(&model) == 0 ? model : nullptr;
}

void* StripTestHost::Alloc(int size)
{
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    // Only successful allocations count, and Free takes one off for each non-null block, so
    // OpenBlocks returns to its earlier value when everything was freed.
    blocks_ += block != nullptr;
    return block;
}

int StripTestHost::Free(void* block)
{
    if (!block) {
        return -1;
    }
    --blocks_;
    HeapFree(GetProcessHeap(), 0, block);
    return 0;
}

char* StripTestHost::StrDup(const char* text)
{
    if (!text) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Alloc(static_cast<int>(length + 1)));
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

std::vector<SentCommand> StripTestHost::Sent(int cmd) const
{
    std::vector<SentCommand> matching;
    for (const SentCommand& s : sent) {
        if (s.cmd == cmd) {
            matching.push_back(s);
        }
    }
    return matching;
}

// ---- the fixture ----

void StripTest::SetUp()
{
    // The environment and host are in place before the component exists, so its constructor and
    // start-up can already use them.
    oldEnv_ = SetStripEnvironment(&env_);
    host_ = new StripTestHost();
    SetStripHost(host_);
    dispatcher_ = host_->CreateThreadedDispatcher();
    strip_ = new StripComponent(dispatcher_);
    dispatcher_->SetOwner(strip_);
    // The last point at which a test can change the host or environment, such as setting
    // failLayout, before Init and ThreadInit run.
    BeforeStart();
    ASSERT_EQ(0, strip_->Init());
    ASSERT_EQ(0, strip_->ThreadInit());
    CursorAway();
    kindtest::Pump();
}

void StripTest::TearDown()
{
    if (strip_) {
        strip_->ThreadExit();
        kindtest::Pump();
        // The dispatcher has the strip as its owner, so it goes first, after the pump has
        // delivered what ThreadExit left in the queue.
        host_->DestroyDispatcher(dispatcher_);
        delete strip_;
    }
    delete host_;
    SetStripHost(nullptr);
    // If the earlier environment was this fixture's own, putting it back would leave a pointer to
    // an object about to be destroyed; null is set instead.
    SetStripEnvironment(oldEnv_ == &env_ ? nullptr : oldEnv_);
}

int StripTest::Show(int flags)
{
    int result = host_->Execute(CmdShowStrip, flags);
    kindtest::Pump();
    return result;
}

void StripTest::Tick(DWORD ms)
{
    // The clock moves before the timer call, so the handler sees the new time. Tick(5000) is one
    // tick after five seconds, not a series.
    env_.now += ms;
    strip_->OnTimer(1);
    kindtest::Pump();
}

void StripTest::Press(ISkinWindow* window, int id, int code)
{
    // SendMessageA returns after the window has handled the command; the pump then delivers
    // whatever the handler posted. The id is the low word and the code the high word.
    SendMessageA(window->GetQvWnd()->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    kindtest::Pump();
}

void StripTest::CursorAway()
{
    env_.input = StripInput();
    env_.input.cursor = {500, 700};
    env_.input.foregroundThread = GetCurrentThreadId();
}

void StripTest::WriteLoop(const char* name, int windows)
{
    IVeveModel* model = nullptr;
    ASSERT_EQ(0, NewVeveModel(&model));
    for (int i = 0; i < windows; ++i) {
        IVeveWindow* w = model->AddWindow(nullptr);
        // Windows stand side by side with a gap: the second spans 0.2 to 0.35, the fifth ends at
        // 0.95, and a sixth would start at 1.0.
        const double rect[4] = {0.2 * i, 0.1, 0.2 * i + 0.15, 0.6};
        w->SetRect(rect);
        w->SetTitle("Saved window");
    }
    std::string path = host_->LoopsFolder() + "\\" + name;
    // A failed ASSERT here leaves only this helper, and the calling test carries on.
    ASSERT_EQ(0, host_->GetLoadSave()->WriteVeveFile(model, path.c_str()));
    model->Release();
}

bool StripTest::LoopExists(const char* name)
{
    // A folder of that name counts as existing too.
    return GetFileAttributesA((host_->LoopsFolder() + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}
