// Explorer against a stand-in list of the shell's folder windows, and the PDF reader against a stand-in reader
// window and program.
#include <windows.h>
#include <exdisp.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <thread>

#include "HandlerTestKit.h"
#include "StandInShell.h"
#include "common/Raii.h"
#include "plugins/apps/DocPack.h"
#include "plugins/apps/ShellHandlers.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/StandInWindows.h"

using Strings = std::vector<std::string>;

namespace {

const RECT kPlace = {100, 50, 500, 350};

// If GetWindowRect fails, for instance on a null window, the result stays all zero, so a
// comparison with kPlace fails cleanly instead of reading garbage.
RECT RectOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// RECT has no equality operator. Comparing all four edges catches a window of the right size in
// the wrong place.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Members are destroyed in reverse order, so the class registration and the window thread go while
// com is still alive. Keep com first.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        standin::ClearShellWindows();
        // A fatal failure in SetUp makes googletest skip the test body, so no handler runs without
        // COM or the registration.
        ASSERT_TRUE(SUCCEEDED(com.Result()));
        ASSERT_TRUE(shell.ok());
    }
    void TearDown() override
    {
        standin::ClearShellWindows();
        // The restore test points this at ShellOpens::Open, which works only while a ShellOpens
        // object exists.
        Platform().shellOpen = nullptr;
    }

    ComInit com{COINIT_MULTITHREADED};
    ShortLimits limits;
    standin::WindowThread windows;
    // In-process only: Wine's explorer offers the session its own shell window list under the same class id,
    // and the stand-in must neither be offered to it nor wait on the session's class service.
    standin::ClassRegistration shell{CLSID_ShellWindows, [] { return standin::NewShellWindows(); },
                                     CLSCTX_INPROC_SERVER};
    ScratchFolder scratch{"shell"};
};

// What a registration of the stand-ins' offers: this process always, the other processes of the session only when
// asked for (a lookup for a local server finds what another process would be given).
TEST(StandInClassRegistration, OffersTheClassToOtherProcessesOnlyWhenAsked)
{
    ComInit com{COINIT_MULTITHREADED};
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    // An id used by this test alone, so a registration of the real shell class elsewhere in the
    // session cannot answer the local server lookup below.
    const CLSID kPrivate = {0x6b0d3f52, 0x91c4, 0x4e7a, {0xa8, 0x13, 0x5e, 0x27, 0xc0, 0x9d, 0x44, 0x6f}};
    const struct {
        const char* what;
        DWORD context;
        bool offered;
    } cases[] = {
        {"in-process", CLSCTX_INPROC_SERVER, false},
        {"in-process and local server", CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one turn of the loop, so the second case does not meet the registration of the
        // first.
        standin::ClassRegistration shell(kPrivate, [] { return standin::NewShellWindows(); }, c.context);
        ASSERT_TRUE(shell.ok());
        IShellWindows* own = nullptr;
        // The in-process lookup must succeed in both cases; the wider context adds to it and does
        // not replace it.
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(kPrivate, nullptr, CLSCTX_INPROC_SERVER, IID_IShellWindows,
                                               reinterpret_cast<void**>(&own))));
        own->Release();
        IClassFactory* offered = nullptr;
        HRESULT hr = CoGetClassObject(kPrivate, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(&offered));
        EXPECT_EQ(c.offered, SUCCEEDED(hr));
        if (SUCCEEDED(hr)) {
            offered->Release();
        }
    }
}

TEST_F(ShellTest, ExplorerCaptureGivesTheFolderOfTheWindow)
{
    std::string data = scratch / "Data";
    CreateDirectoryA(data.c_str(), nullptr);
    HWND other = windows.Create("CabinetWClass", nullptr, "Other");
    HWND mine = windows.Create("CabinetWClass", nullptr, "Data");
    HWND computer = windows.Create("CabinetWClass", nullptr, "My Computer");
    HWND unlisted = windows.Create("CabinetWClass", nullptr, "Unlisted");
    // The first entry shows the parent of the wanted folder, so a capture that took the first
    // window listed, and not the one whose handle matches, would return the wrong path.
    standin::AddShellWindow(other, scratch.Path());
    standin::AddShellWindow(mine, data);
    standin::AddShellWindow(computer, "");
    ExplorerHandler explorer;
    bool none = false;
    EXPECT_EQ(data, TextOf(&explorer, explorer.Capture(mine, nullptr), &none));
    EXPECT_EQ(nullptr, explorer.Capture(computer, nullptr));  // no file-system path: not saved
    EXPECT_EQ(nullptr, explorer.Capture(unlisted, nullptr));
}

// The shell's open of a folder, as a test sees it: the call is noted and, after a moment, a folder window
// showing it joins the shell's list.
struct ShellOpens {
    // Open is static and has no object of its own, so it reaches the running test's settings
    // through this pointer. It must be set before the handler can call Open, which uses it
    // unchecked.
    static ShellOpens*& Current()
    {
        static ShellOpens* current = nullptr;
        return current;
    }
    static bool Open(const char* file, const char* parameters, int show, HANDLE* process)
    {
        ShellOpens* self = Current();
        // Noted before succeed is looked at, so a refused open is counted too. Opening C:\Data
        // with no parameters and SW_RESTORE (9) gives "C:\Data|null|9".
        self->calls.push_back(std::string(file) + "|" + (parameters ? parameters : "null") + "|" +
                              std::to_string(show));
        if (!self->succeed) {
            return false;
        }
        if (self->shows) {
            HWND window = self->windows->Create("CabinetWClass", nullptr, file);
            std::string folder = self->shownFolder.empty() ? file : self->shownFolder;
            // The thread outlives this call, so it copies the window and folder. The entry appears
            // about 100 ms after the open, so a restore that looked just once would miss it.
            // Assigning to a std::thread that is still joinable ends the program, so one
            // ShellOpens can serve only one open that shows a window.
            self->late = std::thread([window, folder] {
                Sleep(100);
                standin::AddShellWindow(window, folder);
            });
            self->window = window;
        }
        return true;
    }
    ~ShellOpens()
    {
        if (late.joinable()) {
            // Destroying a joinable std::thread would end the program. Waiting also ensures that
            // the delayed entry is in the list before the next case clears it, so it cannot turn
            // up in a later case.
            late.join();
        }
        Current() = nullptr;
    }

    // Borrowed from the fixture and without a default, so it must be set before an open that shows
    // a window.
    standin::WindowThread* windows;
    bool succeed = true;
    bool shows = true;
    std::string shownFolder;  // empty: the folder opened
    std::vector<std::string> calls;
    HWND window = nullptr;
    std::thread late;
};

TEST_F(ShellTest, ExplorerRestoreOpensOnlyFoldersAndPlacesTheWindowThatShowsIt)
{
    std::string data = scratch / "Data";
    CreateDirectoryA(data.c_str(), nullptr);
    std::string file = scratch.Write("tool.exe", "MZ");
    const struct {
        const char* what;
        std::string state;
        bool succeed;
        bool shows;
        int result;
        // Whether the shell was called at all. A missing folder and a plain file are turned down
        // before that, while the last two cases fail only after the call.
        bool opened;
    } cases[] = {
        {"a folder, matched ignoring case", scratch / "DATA", true, true, 0, true},
        {"a deleted folder", scratch / "Gone", true, true, -1, false},
        {"a file instead of a folder", file, true, true, -1, false},
        {"the shell cannot open it", data, false, true, -1, true},
        {"no window shows it within the limit", data, true, false, -1, true},
    };
    ExplorerHandler explorer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a window showing the Data folder in the list. Were it kept, the
        // last case, which expects no such window, could find that one.
        standin::ClearShellWindows();
        ShellOpens opens;
        opens.windows = &windows;
        opens.succeed = c.succeed;
        opens.shows = c.shows;
        opens.shownFolder = data;  // the shell reports the folder's own spelling
        ShellOpens::Current() = &opens;
        Platform().shellOpen = &ShellOpens::Open;
        EXPECT_EQ(c.result, explorer.Restore(c.state.c_str(), &kPlace, nullptr));
        // Comparing the whole list also catches a second open, not just a missing one.
        EXPECT_EQ(c.opened ? Strings{c.state + "|null|" + std::to_string(SW_RESTORE)} : Strings{}, opens.calls);
        if (c.result == 0) {
            EXPECT_TRUE(SameRect(kPlace, RectOf(opens.window)));
            EXPECT_TRUE(IsWindowVisible(opens.window));
        }
    }
}

// ---- The PDF reader ----

HWND Reader(standin::WindowThread& windows, const Strings& properties, DWORD delayMs = 0)
{
    standin::WindowScript script;
    // Labels and values alternate, a label first. An empty list means that no properties dialog
    // appears.
    script.properties = properties;
    script.propertiesDelayMs = delayMs;
    // The title contains the file name as well, yet the "no file name" case expects an empty text:
    // the name has to come from the dialog, not from the title.
    return windows.Create("AdobeAcrobat", nullptr, "manual.pdf - Adobe Reader", script);
}

TEST_F(ShellTest, ReaderCaptureReadsTheDocumentFromItsPropertiesAndClosesThem)
{
    // Ends in a backslash, so the expected path is location and file name simply put together.
    std::string location = scratch.Path() + "\\";
    scratch.Write("manual.pdf", "%PDF-1.4 stand-in");
    const struct {
        const char* what;
        Strings properties;
        DWORD delayMs;
        std::string expected;
        bool opened;  // the dialog came in time: the capture closes it, whatever it showed
    } cases[] = {
        {"file and location", {"Title:", "A manual", "File:", "manual.pdf", "Location:", location}, 0,
         location + "manual.pdf", true},
        {"no location", {"File:", "manual.pdf"}, 0, "manual.pdf", true},
        {"no file name", {"Location:", location}, 0, "", true},
        {"no rows", {"Title:"}, 0, "", true},
        {"no dialog", {}, 0, "", false},
        {"a dialog that comes too late", {"File:", "manual.pdf"}, 1000, "", false},
    };
    AcrobatHandler reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND window = Reader(windows, c.properties, c.delayMs);
        // Starts as true, so the check for false below passes only if the call has written it.
        bool none = true;
        EXPECT_EQ(c.expected, TextOf(&reader, reader.Capture(window, nullptr), &none));
        EXPECT_FALSE(none);
        windows.Run([] {});  // the reader has handled what was posted to it
        // When the dialog is late the capture has already given up, so nothing is claimed about
        // windows that may still be open.
        if (c.opened) {
            EXPECT_EQ(0, standin::CountPropertiesWindows());
        }
        // Windows lets only the thread that created a window destroy it, so this runs on the
        // window thread.
        windows.Run([&] { DestroyWindow(window); });
    }
}

TEST_F(ShellTest, ReaderCaptureWithADataFilePacksTheDocumentAndKeepsTheFullPath)
{
    std::string location = scratch.Path() + "\\";
    scratch.Write("manual.pdf", "0123456789");
    HWND window = Reader(windows, {"File:", "manual.pdf", "Location:", location});
    std::string dataFile = scratch / "pack.tmp";
    AcrobatHandler reader;
    EXPECT_EQ(location + "manual.pdf", TextOf(&reader, reader.Capture(window, dataFile.c_str())));
    // The size depends on the ten bytes written above and on the pack's layout, so a longer text
    // needs a new number here.
    EXPECT_EQ(306u, ReadBytesFrom(dataFile).size());
}

class ReaderRestoreTest : public ShellTest {
protected:
    // Declared in the derived class, so it is built after the scratch folder it is given and
    // destroyed before it.
    StandInPrograms programs{"AdobeAcrobat", scratch};
};

TEST_F(ReaderRestoreTest, OpensTheDocumentOrItsUnpackedCopyInTheReaderAndPlacesIt)
{
    AcrobatHandler reader;
    ASSERT_EQ(0, reader.Restore("C:\\docs\\manual.pdf", &kPlace, nullptr));
    // Read with no wait in between: a successful Restore must not return until the window is
    // there.
    std::vector<HWND> shown = programs.Windows();
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(SameRect(kPlace, RectOf(shown[0])));
    // Removes the first window before the second restore. The recorded starts remain, which is why
    // the last check lists both.
    programs.CloseAll();

    // With a documents folder the unpacked copy opens, whatever folder the text names.
    std::string pack = scratch / "window7.tmp";
    DocPack* p = DocPackCreate(pack.c_str(), 1);
    // Packed from a "saved" subfolder but unpacked directly into the target folder: the pack
    // carries the file's name, not its path.
    DocPackAddFile(p, scratch.Write("saved\\manual.pdf", "pdf").c_str());
    DocPackClose(p);
    ScratchFolder unpacked("unpacked");
    ASSERT_EQ(0, reader.UnpackDocuments(pack.c_str(), unpacked.Path().c_str(), 0));
    ASSERT_EQ(0, reader.Restore("C:\\docs\\manual.pdf", &kPlace, unpacked.Path().c_str()));
    EXPECT_EQ("pdf", ReadTextFrom(unpacked / "manual.pdf"));
    // The / operator binds tighter than +, so the path is joined first and then quoted. Each
    // command line holds the document as one quoted argument, which keeps a path with spaces
    // together.
    EXPECT_EQ((Strings{"\"C:\\docs\\manual.pdf\"", "\"" + unpacked / "manual.pdf" + "\""}),
              programs.Starts());
}

TEST_F(ReaderRestoreTest, AQuoteIsRefusedAndAReaderThatShowsNoWindowFails)
{
    AcrobatHandler reader;
    // The quote inside the text would end the quoted argument early and turn /s into an argument
    // of its own. The next check shows that the refusal comes before any program starts.
    EXPECT_EQ(-1, reader.Restore("C:\\a.pdf\" /s", &kPlace, nullptr));
    EXPECT_TRUE(programs.Starts().empty());
    // A started program inherits the environment, so it runs but shows no window. The recorded
    // start proves that the -1 comes from the missing window and not from a failed launch.
    SetEnvironmentVariableA("MW_STANDIN_NO_WINDOW", "1");
    EXPECT_EQ(-1, reader.Restore("C:\\a.pdf", &kPlace, nullptr));
    EXPECT_EQ((Strings{"\"C:\\a.pdf\""}), programs.Starts());
}

// Uses the plain fixture, which sets up no StandInPrograms, so there is no reader for the handler
// to start.
TEST_F(ShellTest, ReaderRestoreWithoutTheReaderFails)
{
    AcrobatHandler reader;
    EXPECT_EQ(-1, reader.Restore("C:\\a.pdf", &kPlace, nullptr));
}

}  // namespace
