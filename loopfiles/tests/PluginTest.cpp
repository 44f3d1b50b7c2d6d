// Plug-ins: loading against the contract, handler lookups, the loops folder, capturing and relaunching.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "loopfiles/IAppHandler.h"

namespace {

// Ends the program's full path at its last backslash, so the result has no trailing one and
// callers add their own.
std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    *strrchr(path, '\\') = '\0';
    return path;
}

// Splits a file at its line feeds. A line feed at the very end adds no empty line, so the result
// can be compared with a plain list of calls. The loading test relies on a deleted log giving an
// empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives each test a fresh folder with an empty plug-in folder, a data folder and a call log, and a
// store that works on them. The tests install plug-ins, act on the store, and compare the log with
// the calls they expect.
class PluginTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTestFolder("plugins");
        plugins = folder + "\\zpl";
        temp = folder + "\\temp";
        CreateDirectoryA(plugins.c_str(), nullptr);
        CreateDirectoryA(temp.c_str(), nullptr);
        log = folder + "\\calls.log";
        // Set before a plug-in is loaded, so that even the calls made while loading reach this
        // test's log.
        SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", log.c_str());
        host.reset(new StoreTestHost(false));
        kit.reset(new TestStore(host.get(), temp));
    }
    void TearDown() override
    {
        // The store goes before the host whose plain pointer it was given. The folder goes last,
        // because Windows does not delete a library that is still loaded from it.
        kit.reset();
        host.reset();
        for (HWND w : windows) {
            DestroyWindow(w);
        }
        SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", nullptr);
        RemoveTree(folder);
    }

    // Copies a test plug-in from the program's testzpl folder, under another name if one is given.
    // A failed assertion here leaves only this helper and not the calling test.
    void Install(const char* plugin, const char* as = nullptr)
    {
        std::string from = ProgramFolder() + "\\testzpl\\" + plugin + ".zpl";
        std::string to = plugins + "\\" + (as ? as : plugin) + ".zpl";
        ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from;
    }
    // Gives the whole log since it was last cleared, so a test that calls this again sees the
    // earlier lines too.
    std::vector<std::string> Calls() { return ReadLines(log); }
    void ClearCalls() { DeleteFileA(log.c_str()); }

    // Makes a hidden top-level window on the test's own thread. That thread must also destroy it,
    // which TearDown does through the windows list.
    HWND MakeWindow(const char* cls, const char* title)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = cls;
        RegisterClassA(&wc);  // again for a class already registered: refused, and the class is there
        HWND w = CreateWindowExA(0, cls, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        windows.push_back(w);
        return w;
    }
    // Takes the getter as a member pointer, so one helper reads title, handler class and data
    // file. A getter that does not return 0 gives "(unset)", which keeps a value never set apart
    // from an empty one.
    std::string Text(IVeveWindow* w, int (IVeveWindow::*get)(char*, int))
    {
        char b[600] = "";
        return (w->*get)(b, sizeof b) == 0 ? b : "(unset)";
    }

    std::string folder, plugins, temp, log;
    // Declared before kit, so that it would also be destroyed after it, as the store refers to it.
    std::unique_ptr<StoreTestHost> host;
    std::unique_ptr<TestStore> kit;
    std::vector<HWND> windows;
};

// Runs each plug-in alone through load and unload. Whether it was kept is judged twice, by its
// handler being found and by its library still being in the process, and its calls are compared
// once it is unloaded.
TEST_F(PluginTest, LoadingFollowsTheContract)
{
    struct Case {
        const char* plugin;
        bool kept;
        std::vector<std::string> calls;  // while loading and unloading
    } cases[] = {
        {"zpl_good", true, {"zpl_good:Register", "zpl_good:Free"}},
        {"zpl_nofree", true, {"zpl_nofree:Register"}},
        {"zpl_oldversion", false, {}},
        {"zpl_refused", false, {"zpl_refused:Register"}},
        // These registered and then gave an unusable list: they still free what they made.
        {"zpl_nocount", false, {"zpl_nocount:Register", "zpl_nocount:Free"}},
        {"zpl_toomany", false, {"zpl_toomany:Register", "zpl_toomany:Free"}},
        {"zpl_noitems", false, {"zpl_noitems:Register", "zpl_noitems:Free"}},
    };
    for (const Case& c : cases) {
        RemoveTree(plugins);
        CreateDirectoryA(plugins.c_str(), nullptr);
        ClearCalls();
        Install(c.plugin);
        // Loading is expected to return 0 even when the one library found is turned down; what
        // became of it shows in the two checks below.
        EXPECT_EQ(0, kit->store.LoadPlugins(plugins.c_str())) << c.plugin;
        EXPECT_EQ(c.kept, kit->store.FindAppHandler("MwTestWindowA") != nullptr) << c.plugin;
        // Asks by full path, which adds no reference to the library and so does not keep it loaded
        // itself.
        EXPECT_EQ(c.kept, GetModuleHandleA((plugins + "\\" + c.plugin + ".zpl").c_str()) != nullptr) << c.plugin;
        EXPECT_EQ(0, kit->store.UnloadPlugins());
        EXPECT_EQ(nullptr, kit->store.FindAppHandler("MwTestWindowA")) << c.plugin;
        EXPECT_EQ(nullptr, GetModuleHandleA((plugins + "\\" + c.plugin + ".zpl").c_str())) << c.plugin;
        // Compared only after the unload, since a kept library is told to free its things at that
        // point. For one turned down, the same list must not have grown.
        EXPECT_EQ(c.calls, Calls()) << c.plugin;
    }
}

// Separates two outcomes: -1 when there is no plug-in file to try, and 0 when there was one, even
// if it could not be loaded.
TEST_F(PluginTest, FoldersWithoutPlugins)
{
    EXPECT_EQ(-1, kit->store.LoadPlugins(plugins.c_str())) << "no .zpl file";
    EXPECT_EQ(-1, kit->store.LoadPlugins((folder + "\\missing").c_str()));
    EXPECT_EQ(-1, kit->store.LoadPlugins(nullptr));
    WriteBytesTo(plugins + "\\broken.zpl", {'M', 'Z', 0, 0, 1, 2, 3});
    EXPECT_EQ(0, kit->store.LoadPlugins(plugins.c_str())) << "a file that does not load is skipped";
    EXPECT_EQ(nullptr, kit->store.FindAppHandler("MwTestWindowA"));
    HWND a = MakeWindow("MwTestWindowA", "alpha");
    EXPECT_FALSE(kit->store.HasAppHandler(a));
    Ref<IVeveModel> model(host->CreateVeveModel());
    model->AddWindow(a);
    // Still a success: a loop without handlers can be captured, its windows just get no handler
    // class.
    EXPECT_EQ(0, kit->store.CaptureVeveWindows(model.Get(), VeveCaptureDocuments));
    EXPECT_FALSE(model->First(nullptr)->HasHandlerClass()) << "nothing is captured without handlers";
}

TEST_F(PluginTest, LookupsAreExactAndTheFirstLoadedWins)
{
    Install("zpl_good");
    Install("zpl_second");
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    // The file system's order decides which library loads first.
    WIN32_FIND_DATAA found;
    // Searches with the plug-in pattern itself, so the first name found is taken as the one loaded
    // first. The expected name below follows from it, and the test holds in either order.
    HANDLE search = FindFirstFileA((plugins + "\\*.zpl").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    std::string first = found.cFileName;
    FindClose(search);
    IAppHandler* handler = kit->store.FindAppHandler("MwTestWindowA");
    ASSERT_NE(nullptr, handler);
    EXPECT_STREQ(first == "zpl_good.zpl" ? "Test App A" : "Second A", handler->GetAppName()) << first;
    // A different case and, below, a name one letter short must both miss: neither folding nor
    // prefixes count.
    EXPECT_EQ(nullptr, kit->store.FindAppHandler("mwtestwindowa"));
    EXPECT_EQ(nullptr, kit->store.FindAppHandler("MwTestWindow"));
    EXPECT_EQ(nullptr, kit->store.FindAppHandler(nullptr));
    ASSERT_NE(nullptr, kit->store.FindAppHandler("MwTestWindowB"));

    HWND b = MakeWindow("MwTestWindowB", "beta"), plain = MakeWindow("MwTestPlain", "plain");
    EXPECT_TRUE(kit->store.HasAppHandler(b));
    EXPECT_FALSE(kit->store.AppHandlerHasDocuments(b));
    EXPECT_FALSE(kit->store.HasAppHandler(plain));
    EXPECT_FALSE(kit->store.AppHandlerHasDocuments(plain));
    EXPECT_FALSE(kit->store.HasAppHandler(nullptr));
    // Only when zpl_good came first does its handler answer for this class, so only then is the
    // answer about documents known here.
    if (first == "zpl_good.zpl") {
        EXPECT_TRUE(kit->store.AppHandlerHasDocuments(MakeWindow("MwTestWindowA", "alpha")));
    }
}

// Tries the size limit with a path set by the test, then the real documents folder, where only the
// ending can be known.
TEST_F(PluginTest, MyLoopsFolder)
{
    char buffer[MAX_PATH];
    kit->env->documents = "C:\\Docs";
    EXPECT_EQ(0, kit->store.GetMyLoopsFolder(buffer, sizeof buffer));
    EXPECT_STREQ("C:\\Docs\\My Loops", buffer);
    // "C:\Docs" has 7 characters and "\My Loops" 9, so 16 and the terminating zero need 17 bytes.
    EXPECT_EQ(0, kit->store.GetMyLoopsFolder(buffer, 17)) << "exactly fits";
    EXPECT_EQ(-1, kit->store.GetMyLoopsFolder(buffer, 16)) << "a cut path would name another folder";
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(-1, kit->store.GetMyLoopsFolder(nullptr, 100));
    // With no folder set by the test, the store must ask the system.
    kit->env->documents.clear();
    ASSERT_EQ(0, kit->store.GetMyLoopsFolder(buffer, sizeof buffer)) << "the shell's documents folder";
    std::string path = buffer;
    // 9 is the length of "\My Loops": the name must be the end of the path and not just occur in
    // it.
    EXPECT_EQ(path.size() - 9, path.rfind("\\My Loops")) << path;
}

// Six windows cover the ways a capture can go: handled with and without documents, refused by the
// handler, no handler, no title, and marked missing. The same model is captured three times, so
// the later rounds also show what happens to earlier results.
TEST_F(PluginTest, CapturingAsksEachWindowsHandler)
{
    Install("zpl_good");
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    Ref<IVeveModel> model(host->CreateVeveModel());
    IVeveWindow* a = model->AddWindow(MakeWindow("MwTestWindowA", "alpha"));
    IVeveWindow* b = model->AddWindow(MakeWindow("MwTestWindowB", "beta"));
    IVeveWindow* refuse = model->AddWindow(MakeWindow("MwTestWindowB", "refuse"));
    IVeveWindow* plain = model->AddWindow(MakeWindow("MwTestPlain", "plain"));
    IVeveWindow* untitled = model->AddWindow(MakeWindow("MwTestWindowA", ""));
    IVeveWindow* gone = model->AddWindow(MakeWindow("MwTestWindowA", "gone"));
    gone->SetFlags(VeveWindowMissing);
    // Given a state beforehand, so that a refused capture can be seen to leave it alone.
    refuse->SetStateText("earlier state");
    refuse->SetHandlerClass("MwTestWindowB");

    ASSERT_EQ(0, kit->store.CaptureVeveWindows(model.Get(), 0));
    EXPECT_STREQ("state of alpha", a->GetStateText());
    EXPECT_EQ("MwTestWindowA", Text(a, &IVeveWindow::GetHandlerClass));
    EXPECT_EQ("(unset)", Text(a, &IVeveWindow::GetDataFile)) << "flags 0 make no data files";
    EXPECT_STREQ("state of beta", b->GetStateText());
    // The title is filled in although the handler refused, and so is that of the plain window
    // below: it does not depend on the handler.
    EXPECT_EQ("refuse", Text(refuse, &IVeveWindow::GetTitle));
    EXPECT_STREQ("earlier state", refuse->GetStateText()) << "a failed capture keeps the earlier state";
    EXPECT_EQ("plain", Text(plain, &IVeveWindow::GetTitle));
    EXPECT_FALSE(plain->HasHandlerClass());
    // Its class has a handler, yet a window without a title is expected to be left out altogether.
    EXPECT_EQ("(unset)", Text(untitled, &IVeveWindow::GetTitle));
    EXPECT_FALSE(untitled->HasHandlerClass());
    EXPECT_EQ("(unset)", Text(gone, &IVeveWindow::GetTitle));
    EXPECT_TRUE(ListFolder(temp).empty());

    ASSERT_EQ(0, kit->store.CaptureVeveWindows(model.Get(), VeveCaptureDocuments));
    std::string first = Text(a, &IVeveWindow::GetDataFile);
    // Position 0 means that the path begins with the store's data folder.
    EXPECT_EQ(0u, first.find(temp)) << first;
    std::vector<uint8_t> docs = ReadBytesFrom(first);
    EXPECT_EQ("documents of alpha", std::string(docs.begin(), docs.end()));
    EXPECT_EQ("(unset)", Text(b, &IVeveWindow::GetDataFile)) << "a handler without documents";
    ASSERT_EQ(0, kit->store.CaptureVeveWindows(model.Get(), VeveCaptureDocuments));
    std::string second = Text(a, &IVeveWindow::GetDataFile);
    EXPECT_NE(first, second);
    // The folder and its backslash are cut off to leave the file name. The list must hold this one
    // name, so the first file is gone.
    EXPECT_EQ(std::vector<std::string>{second.substr(temp.size() + 1)}, ListFolder(temp))
        << "the window captured again dropped its earlier documents file";
    // The test's reference goes, and with the model its data file must go too.
    model.Reset();
    EXPECT_TRUE(ListFolder(temp).empty());
}

// A window on a thread of its own that stops taking messages once it is made, as a hung application's; the
// thread lets it go when the test ends (or, as a guard, after 20 s).
class HungWindow {
public:
    // Returns once the thread has tried to make the window, or after 10 s, so a caller must check
    // Window() for null. The two strings are not copied and must outlive the object; the test
    // passes literals.
    HungWindow(const char* cls, const char* title) : cls_(cls), title_(title)
    {
        // Both events are manual-reset and start unset, so a signal stays on even if it comes
        // before the wait.
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Main, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    ~HungWindow()
    {
        // The thread still reads this object and waits on release_, so it must end before the
        // handles are closed and the members go.
        SetEvent(release_);
        WaitForSingleObject(thread_, 30000);
        for (HANDLE h : {thread_, ready_, release_}) {
            CloseHandle(h);
        }
    }
    HWND Window() const { return window_; }

private:
    // Static, because CreateThread takes a plain function; the object comes in through the
    // parameter.
    static DWORD WINAPI Main(LPVOID param)
    {
        auto* self = static_cast<HungWindow*>(param);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = self->cls_;
        RegisterClassA(&wc);
        self->window_ = CreateWindowExA(0, self->cls_, self->title_, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                        nullptr, wc.hInstance, nullptr);
        // Signalled only after window_ is stored, so the constructor's wait also makes the handle
        // ready to read.
        SetEvent(self->ready_);
        // This wait handles no messages, so a message sent from another thread gets no reply.
        WaitForSingleObject(self->release_, 20000);
        // Has to happen here, as a window can be destroyed only by the thread that made it.
        DestroyWindow(self->window_);
        return 0;
    }

    const char* cls_;
    const char* title_;
    HWND window_ = nullptr;
    HANDLE ready_, release_, thread_;
};

// Puts two bad windows between two good ones: one whose thread does not answer, and one whose
// handler blocks until the event is set. Both good ones must be captured, so a stall at either bad
// one would show in the last.
TEST_F(PluginTest, ASaveGoesOnPastWindowsThatDoNotAnswer)
{
    Install("zpl_good");
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "MwTestPluginRelease");
    ASSERT_NE(nullptr, release);
    // A short limit keeps the test quick, as the stuck handler is certain to run past it.
    kit->env->captureLimit = 200;
    HungWindow hung("MwTestWindowA", "hung");
    ASSERT_NE(nullptr, hung.Window());
    Ref<IVeveModel> model(host->CreateVeveModel());
    IVeveWindow* before = model->AddWindow(MakeWindow("MwTestWindowA", "before"));
    IVeveWindow* silent = model->AddWindow(hung.Window());
    IVeveWindow* stuck = model->AddWindow(MakeWindow("MwBlockWindow", "stuck"));
    IVeveWindow* after = model->AddWindow(MakeWindow("MwTestWindowA", "after"));

    ASSERT_EQ(0, kit->store.CaptureVeveWindows(model.Get(), VeveCaptureDocuments));
    EXPECT_STREQ("state of before", before->GetStateText());
    EXPECT_STREQ("state of after", after->GetStateText()) << "the save went on past both";
    // The titles tell the two failures apart. The silent window is given up before its title is
    // read, while the stuck one has its title by the time the handler blocks.
    struct Case {
        IVeveWindow* window;
        const char* title;
    } skipped[] = {{silent, "(unset)"}, {stuck, "stuck"}};
    for (const Case& c : skipped) {
        EXPECT_EQ(c.title, Text(c.window, &IVeveWindow::GetTitle));
        EXPECT_EQ(nullptr, c.window->GetStateText());
        EXPECT_FALSE(c.window->HasHandlerClass()) << c.title << ": saved without state";
        EXPECT_EQ("(unset)", Text(c.window, &IVeveWindow::GetDataFile)) << c.title;
    }
    // One note for each skipped window, in the order of the windows in the model.
    ASSERT_EQ(2u, kit->env->notes.size());
    EXPECT_NE(std::string::npos, kit->env->notes[0].find("MwTestWindowA does not answer")) << kit->env->notes[0];
    EXPECT_NE(std::string::npos, kit->env->notes[1].find("MwBlockWindow did not answer in time"))
        << kit->env->notes[1];
    EXPECT_EQ(1, kit->store.CountAbandonedLaunches()) << "the stuck capture's thread is left to end on its own";

    // The handler is let go first and the limit raised, so that the unload has something to wait
    // for and time to see it end. Were it still blocked, the library could not be unloaded under
    // it.
    SetEvent(release);
    kit->env->relaunchLimit = 20000;
    EXPECT_EQ(0, kit->store.UnloadPlugins()) << "waits for the capture to end before the code goes";
    EXPECT_EQ(0, kit->store.CountAbandonedLaunches());
    std::string kept = Text(before, &IVeveWindow::GetDataFile);
    std::string kept2 = Text(after, &IVeveWindow::GetDataFile);
    std::vector<std::string> files = ListFolder(temp);
    // The order in which a folder is listed need not be that of the windows, so both lists are
    // sorted before they are compared.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {kept.substr(temp.size() + 1), kept2.substr(temp.size() + 1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, files) << "the late capture removed its own data file";
    CloseHandle(release);
}

// A loop of windows with their handler classes, as a loop file gives them.
Ref<IVeveModel> LoopOf(IHost* host, const std::vector<const char*>& classes)
{
    Ref<IVeveModel> model(host->CreateVeveModel());
    int i = 0;
    for (const char* cls : classes) {
        // No live window stands behind it; all it has is what is set here.
        IVeveWindow* w = model->AddWindow(nullptr);
        // Each window starts a quarter further right, so the logged rectangles tell them apart:
        // the third, i = 2, spans 0.5 to 1.0 across.
        const double rect[4] = {0.25 * i, 0.1, 0.25 * i + 0.5, 0.6};
        w->SetRect(rect);
        if (cls) {
            w->SetHandlerClass(cls);
        }
        char state[32];
        // Counts i up here, after the rectangle has used it, so the first window gets "s0".
        FormatText(state, sizeof state, "s%d", i++);
        w->SetStateText(state);
    }
    return model;
}

// Builds the whole expected log by hand: register, unpack, a restore for each handled window in
// order, and after them an end call for each. Comparing complete lists also catches calls that are
// doubled, missing or out of order.
TEST_F(PluginTest, RelaunchRestoresEveryWindowThenEndsEachOnce)
{
    Install("zpl_good");
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    Ref<IVeveModel> model =
        LoopOf(host.get(), {"MwTestWindowA", "MwTestWindowB", nullptr, "Unknown", "MwTestWindowA", "MwTestWindowA"});
    std::string docs = temp + "\\packed.bin";
    WriteBytesTo(docs, {1, 2, 3});
    // Only the first window has a data file, so only one unpack call is expected, into a subfolder
    // named 1.
    model->First(nullptr)->SetDataFile(docs.c_str());
    std::string unpackTo = folder + "\\Work.lp's files";
    std::vector<std::string> expected = {"zpl_good:Register",
                                         "zpl_good:Unpack MwTestWindowA " + unpackTo + "\\1 0"};
    VeveCursor c;
    int i = 0;
    for (IVeveWindow* w = model->First(&c); w; w = model->Next(&c, false), ++i) {
        double rect[4];
        RECT screen;
        w->GetRect(rect);
        // The model's own conversion gives the expected pixels, so the test does not depend on the
        // size of the screen.
        model->VeveRectToScreen(rect, &screen);
        char line[400];
        const char* cls = i == 1 ? "MwTestWindowB" : "MwTestWindowA";
        // These two have no class or an unknown one, so no call is expected for them. The loop
        // still counts them, which keeps i in step with the state texts.
        if (i == 2 || i == 3) {
            continue;
        }
        FormatText(line, sizeof line, "zpl_good:Restore %s [s%d] %ld,%ld,%ld,%ld %s", cls, i, screen.left,
                   screen.top, screen.right, screen.bottom, i == 0 ? (unpackTo + "\\1").c_str() : "(null)");
        expected.push_back(line);
    }
    // One end call for each restored window and not for each handler: A comes three times. They
    // start only when the last restore is done.
    for (const char* end : {"A", "B", "A", "A"}) {
        expected.push_back(std::string("zpl_good:EndRestore MwTestWindow") + end);
    }
    EXPECT_EQ(0, kit->store.LaunchVeveWindows(model.Get(), unpackTo.c_str()));
    EXPECT_EQ(expected, Calls());
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(unpackTo.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    std::vector<std::string> busy = host->BusyTexts();
    // Four texts for six windows, as those without a handler show none.
    EXPECT_EQ(4u, busy.size());
    EXPECT_EQ("Test App A is Loading...", busy.front());
    EXPECT_EQ("Test App B is Loading...", busy[1]);

    // The second launch starts from an empty log, so an unpack line found in it can only be its
    // own.
    ClearCalls();
    EXPECT_EQ(0, kit->store.LaunchVeveWindows(model.Get(), nullptr));
    std::vector<std::string> again = Calls();
    EXPECT_EQ(0, std::count(again.begin(), again.end(), "zpl_good:Unpack MwTestWindowA " + unpackTo + "\\1 0"))
        << "without a folder nothing is unpacked";
    EXPECT_EQ(-1, kit->store.LaunchVeveWindows(nullptr, nullptr));
}

// A document pack of one file, as the application plug-in writes it.
std::vector<uint8_t> PackOfOne(const char* name, const std::string& content)
{
    LoopBytes pack;
    pack.U32(1).U32(1);
    // Zeroed and filled with at most 259 characters, so the fixed field ends in a zero even for a
    // longer name.
    char field[260] = {};
    strncpy(field, name, sizeof field - 1);
    pack.Raw(field, sizeof field).U32(static_cast<uint32_t>(content.size()));
    const uint8_t times[24] = {};
    pack.Raw(times, sizeof times).Raw(content.data(), content.size());
    return pack.Bytes();
}

// Uses the application plug-in itself instead of a test one. The loop is opened twice, and an edit
// made after the first opening must survive the second.
TEST_F(PluginTest, ALoopOpenedAgainUnpacksIntoTheSameFolderAndKeepsAnEditedDocument)
{
    std::string from = ProgramFolder() + "\\zpl\\Hollin.zpl";
    ASSERT_TRUE(CopyFileA(from.c_str(), (plugins + "\\Hollin.zpl").c_str(), FALSE)) << from;
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    const std::vector<uint8_t> pack = PackOfOne("report.txt", "as saved");
    LoopBytes b;
    b.Start(3, true).Header(3, 3072, 0, 2, 1024, 768);
    const int32_t rect[4] = {0, 0, 512, 384};
    // Two windows whose documents share a name; the application itself is not there (its restore fails).
    b.Record(3, rect, "Book", "XLMAIN", "1        10 report.txt", {}, &pack);
    b.Record(3, rect, "Other", "XLMAIN", "1        10 report.txt", {}, &pack);
    const std::string loop = folder + "\\Trip v1.2.lp";
    WriteBytesTo(loop, b.Bytes());
    // The folder's name comes from the loop's full file name, spaces and dots included, so both
    // openings use the same one.
    const std::string files = loop + "'s files";
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        Ref<IVeveModel> model(kit->store.ReadVeveFile(loop.c_str()));
        ASSERT_TRUE(model);
        EXPECT_EQ(0, kit->store.LaunchVeveWindows(model.Get(), files.c_str()));
        EXPECT_EQ((std::vector<std::string>{"1", "2"}), ListFolder(files)) << "one folder per window, every time";
        std::vector<uint8_t> first = ReadBytesFrom(files + "\\1\\report.txt");
        // The second opening unpacks the same pack again; reading "edited" shows that the existing
        // file was not overwritten.
        EXPECT_EQ(open == 1 ? "as saved" : "edited", std::string(first.begin(), first.end()));
        // The other window's file has the same name but its own folder, so the edit must not show
        // here.
        std::vector<uint8_t> second = ReadBytesFrom(files + "\\2\\report.txt");
        EXPECT_EQ("as saved", std::string(second.begin(), second.end()));
        // Done after the checks of this round, so it is the next opening that meets the changed
        // file.
        WriteBytesTo(files + "\\1\\report.txt", {'e', 'd', 'i', 't', 'e', 'd'});
    }
    kit->store.UnloadPlugins();
    EXPECT_TRUE(ListFolder(temp).empty()) << "the data files went with their models";
}

// The blocking window comes first and an ordinary one second. After the release the worker must
// stop before the second, so the log may gain nothing but the library's free call.
TEST_F(PluginTest, ARelaunchPastTheLimitIsAskedToStopAndNeverKilled)
{
    Install("zpl_good");
    ASSERT_EQ(0, kit->store.LoadPlugins(plugins.c_str()));
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "MwTestPluginRelease");
    ASSERT_NE(nullptr, release);
    kit->env->relaunchLimit = 200;
    Ref<IVeveModel> model = LoopOf(host.get(), {"MwBlockWindow", "MwTestWindowA"});
    EXPECT_EQ(-1, kit->store.LaunchVeveWindows(model.Get(), nullptr)) << "a relaunch that did not end failed";
    model.Reset();  // the relaunch keeps its own reference
    EXPECT_EQ(1, kit->store.CountAbandonedLaunches());
    // The worker may not have come to the blocking restore yet when the wait ended: it gets there.
    std::vector<std::string> calls = Calls();
    // The process's own handle is not signalled while it runs, so the wait is a plain pause of 50
    // ms. 200 tries allow about 10 s.
    for (int tries = 0; calls.size() < 2 && tries < 200; ++tries) {
        WaitForSingleObject(GetCurrentProcess(), 50);
        calls = Calls();
    }
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[1].find("zpl_good:Restore MwBlockWindow")) << calls[1];
    SetEvent(release);
    // Raised so that the unload outlasts the worker, which needs a moment to return from the
    // restore.
    kit->env->relaunchLimit = 20000;
    EXPECT_EQ(0, kit->store.UnloadPlugins()) << "waits for the relaunch to end before the code goes";
    EXPECT_EQ(0, kit->store.CountAbandonedLaunches());
    calls = Calls();
    ASSERT_EQ(3u, calls.size()) << "the stop was seen before the next window; no end of restore either";
    EXPECT_EQ("zpl_good:Free", calls[2]);
    CloseHandle(release);
}

// Destroys the store while a relaunch still blocks in a handler, spoils its memory, and only then
// lets the handler go on. The thread must finish with what it holds itself.
TEST_F(PluginTest, ARelaunchAbandonedAtTheLimitNeverTouchesTheStoreAfterItWent)
{
    Install("zpl_good");
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "MwTestPluginRelease");
    ASSERT_NE(nullptr, release);
    // A store of its own in memory the test owns, so that what is left of it once it went can be spoiled.
    alignas(VeveStore) static unsigned char room[sizeof(VeveStore)];
    auto* env = new TestEnvironment(host.get(), temp);
    env->relaunchLimit = 200;
    // Built in place, so the memory stays the test's own after the store is destroyed. Nothing
    // destroys it by itself: the explicit destructor call below is needed.
    VeveStore* store = new (room) VeveStore(host.get(), env);
    ASSERT_EQ(0, store->LoadPlugins(plugins.c_str()));
    // The blocking window is the last here, so no further window follows at which the stop would
    // cut the work short, and both end calls are expected.
    Ref<IVeveModel> model = LoopOf(host.get(), {"MwTestWindowA", "MwBlockWindow"});
    EXPECT_EQ(-1, store->LaunchVeveWindows(model.Get(), nullptr));
    HANDLE thread = nullptr;
    // A handle of the test's own, because the store's may not outlive the store. The right to wait
    // is all it needs.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), store->AbandonedThread(0), GetCurrentProcess(), &thread,
                                SYNCHRONIZE, FALSE, 0));
    std::vector<std::string> calls = Calls();
    for (int tries = 0; calls.size() < 3 && tries < 200; ++tries) {
        WaitForSingleObject(GetCurrentProcess(), 50);
        calls = Calls();
    }
    // Register and the two restores: from here on the thread is known to be inside the blocking
    // handler.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0u, calls[2].find("zpl_good:Restore MwBlockWindow")) << calls[2];

    store->~VeveStore();  // the host's teardown while the last restore still blocks
    // A pointer read from the store after this would be 0xCCCC..., so a late use is likely to
    // crash instead of passing unseen.
    std::memset(room, 0xCC, sizeof room);
    SetEvent(release);
    // The log is read only once the thread has ended, so no line can still be on its way.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    calls = Calls();
    // Drops the three lines already checked and leaves what was logged after the store went.
    std::vector<std::string> ends(calls.begin() + 3, calls.end());
    EXPECT_EQ((std::vector<std::string>{"zpl_good:EndRestore MwTestWindowA", "zpl_good:EndRestore MwBlockWindow"}),
              ends) << "the handlers taken at the start were told, the store was not asked";
    CloseHandle(thread);
    CloseHandle(release);
    // The store left the library loaded for the thread; it can go now that the thread ended.
    if (HMODULE left = GetModuleHandleA((plugins + "\\zpl_good.zpl").c_str())) {
        // The lookup above added no reference, so this gives back the one the store left.
        // Otherwise TearDown could not delete the file.
        FreeLibrary(left);
    }
}

TEST_F(PluginTest, PellamExportsMakeAStoreWithoutAHost)
{
    HMODULE pellam = LoadLibraryA("Pellam.dll");
    ASSERT_NE(nullptr, pellam);
    // The exports are fetched by number, 1 to make a store and 2 to destroy it, so their order in
    // the library is part of what callers rely on.
    auto create = reinterpret_cast<int(WINAPI*)(IHost*, IVeveStore**)>(GetProcAddress(pellam, MAKEINTRESOURCEA(1)));
    auto destroy = reinterpret_cast<int(WINAPI*)(IVeveStore*)>(GetProcAddress(pellam, MAKEINTRESOURCEA(2)));
    ASSERT_TRUE(create && destroy);
    EXPECT_EQ(-1, create(nullptr, nullptr));
    EXPECT_EQ(-1, destroy(nullptr));
    IVeveStore* store = nullptr;
    // Without a host a store is still made; it can describe a file but, as checked below, not
    // build a model from it.
    ASSERT_EQ(0, create(nullptr, &store));
    ASSERT_NE(nullptr, store);
    LoopBytes b;
    b.Start(3, true).Header(3, 3072, 0, 1, 1024, 768);
    const int32_t rect[4] = {0, 0, 10, 10};
    b.Record(3, rect, "t", "c", "s", {}, nullptr);
    std::string path = folder + "\\shell.lp";
    WriteBytesTo(path, b.Bytes());
    VeveFileInfo info = {};
    EXPECT_EQ(0, store->GetVeveFileInfo(path.c_str(), &info));
    // The 3072 written into the header comes back as a length of 3.0.
    EXPECT_DOUBLE_EQ(3.0, info.length);
    EXPECT_EQ(1, info.windowCount);
    EXPECT_EQ(-1, store->GetVeveFileInfo((folder + "\\none.lp").c_str(), &info));
    EXPECT_EQ(nullptr, store->ReadVeveFile(path.c_str())) << "reading needs the host's models";
    // Must come before the library is freed, since the store's code lies in it.
    EXPECT_EQ(0, destroy(store));
    FreeLibrary(pellam);
}

}  // namespace
