// The panels below the strip over a real loop store in a temporary loops folder.
#include <windows.h>

#include "strip/tests/StripTestSupport.h"

#include <functional>
#include <string>

#include "strip/StripPanels.h"

using kindtest::Pump;

namespace {

// The index is first turned into an id, since the list hands out data by id. The plus sign makes
// completion visible in a plain comparison: Alpha.lp becomes Alpha.lp+ once its details are shown.
// A row without data gives an empty string.
std::string RowText(IGuiControl* list, int index)
{
    // The list's own text is not exposed; the row's record names the file and tells whether details are shown.
    int id = list->Command(ListBoxCommand::GetItemId, index, 0);
    auto* row = reinterpret_cast<VeveFileRow*>(list->Command(ListBoxCommand::GetItemData, id, 0));
    return row ? std::string(row->name) + (row->detailsShown ? "+" : "") : "";
}

// Names are compared without regard to case, as the file system does, so ALPHA.lp also finds a row
// still called Alpha.lp. A test that cares about the case must read the row's text.
int RowId(IGuiControl* list, const char* name)
{
    const int n = list->Command(ListBoxCommand::GetCount, 0, 0);
    for (int i = 0; i < n; ++i) {
        int id = list->Command(ListBoxCommand::GetItemId, i, 0);
        auto* row = reinterpret_cast<VeveFileRow*>(list->Command(ListBoxCommand::GetItemData, id, 0));
        if (row && lstrcmpiA(row->name, name) == 0) {
            return id;
        }
    }
    return -1;
}

}  // namespace

// Every test starts with the strip in view and two loop files, Alpha with two windows and Beta
// with one, in a folder of its own.
class StripPanelTest : public StripTest {
protected:
    void SetUp() override
    {
        StripTest::SetUp();
        // The files are written before any panel is opened, because a panel lists the folder when
        // it is made.
        WriteLoop("Alpha.lp", 2);
        WriteLoop("Beta.lp", 1);
        ASSERT_EQ(0, Show());
    }
    StripPanel* Panel() { return strip_->GetPanel(); }
    ISkinWindow* PanelWindow() { return Panel() ? Panel()->window : nullptr; }
    // Selects the row of the file in the list, which reports it to its window as a click does.
    void SelectRow(ISkinWindow*, IGuiControl* list, const char* name)
    {
        int id = RowId(list, name);
        ASSERT_NE(-1, id) << name;
        list->Command(ListBoxCommand::Select, id, 0);
        Pump();
    }
    // Null when no panel is open or when it is of another kind, so tests check it before going on.
    SaveVevePanel* SavePanel() { return dynamic_cast<SaveVevePanel*>(Panel()); }
    void OpenSaveAs()
    {
        strip_->OnCommand(0, kMenuSaveAs);
        Pump();
        ASSERT_NE(nullptr, SavePanel());
    }
    // The save panel must already be open with its name step; nothing is checked here.
    void TypeName(const char* name) { SavePanel()->NameStep()->FindControlById(kNameBoxId)->SetText(name); }
};

// Opening must stay quick however many loops there are, so the rows start with the names alone and
// their details are read later, one row per step.
TEST_F(StripPanelTest, OpenPanelListsTheLoopFilesAndCompletesVisibleRowsOneATime)
{
    Press(strip_->GetStripWindow(), kOpenButtonId);
    auto* panel = dynamic_cast<OpenVevePanel*>(Panel());
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(PanelWindow()->IsVisible());
    EXPECT_EQ(kOpenButtonId, strip_->GetLatchedButton());
    RECT s, p;
    strip_->GetStripWindow()->GetRect(&s);
    PanelWindow()->GetRect(&p);
    // On a screen 1024 wide the panel starts at 434, and its top meets the strip's lower edge.
    EXPECT_EQ(s.right - 590, p.left);
    EXPECT_EQ(s.bottom, p.top);

    IGuiControl* list = PanelWindow()->FindControlById(kFileListId);
    ASSERT_EQ(2, list->Command(ListBoxCommand::GetCount, 0, 0));
    EXPECT_EQ("Alpha.lp", RowText(list, 0));  // no loop file was read to open the panel
    EXPECT_EQ("Beta.lp", RowText(list, 1));
    EXPECT_EQ(0, panel->Files()->FillNextRow());
    EXPECT_EQ("Alpha.lp+", RowText(list, 0));
    EXPECT_EQ("Beta.lp", RowText(list, 1));
    EXPECT_EQ(0, panel->Files()->FillNextRow());
    // Two rows need two steps, each returning 0. The third finds nothing left and returns -1,
    // which is how the filling knows that it can stop.
    EXPECT_EQ(-1, panel->Files()->FillNextRow());

    // The same button again changes nothing.
    Press(strip_->GetStripWindow(), kOpenButtonId);
    EXPECT_EQ(panel, Panel());
    EXPECT_EQ(0, strip_->RetiredPanelCount());
}

// The panel's own timer completes the rows, at the pace the environment gives, both panels alike.
TEST_F(StripPanelTest, EachPanelCompletesItsRowsOnItsOwnTimer)
{
    // The shortest period Windows allows, so that the test waits for the real timer without taking
    // long.
    env_.rowFillPeriod = USER_TIMER_MINIMUM;
    // Each entry opens one panel and returns the window that holds its list: the panel's own for
    // opening, the name step for saving.
    const std::function<ISkinWindow*()> opens[] = {
        [&] {
            Press(strip_->GetStripWindow(), kOpenButtonId);
            return PanelWindow();
        },
        [&] {
            strip_->OnCommand(0, kMenuSaveAs);
            Pump();
            return SavePanel() ? SavePanel()->NameStep() : nullptr;
        },
    };
    for (const auto& open : opens) {
        ISkinWindow* window = open();
        ASSERT_NE(nullptr, window);
        IGuiControl* list = window->FindControlById(kFileListId);
        ASSERT_EQ(2, list->Command(ListBoxCommand::GetCount, 0, 0));
        const DWORD start = GetTickCount();
        // The wait ends as soon as both rows are complete, or after ten seconds; the checks behind
        // it then tell which row was missed.
        while ((RowText(list, 0) != "Alpha.lp+" || RowText(list, 1) != "Beta.lp+") && GetTickCount() - start < 10000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            Pump();
        }
        EXPECT_EQ("Alpha.lp+", RowText(list, 0));
        EXPECT_EQ("Beta.lp+", RowText(list, 1));
    }
}

// The panel is ended from the handler of its own button, so it cannot be deleted on the spot. It
// is set aside as retired and goes once the handler has returned, which the count of zero
// confirms.
TEST_F(StripPanelTest, OpeningFromThePanelClosesItAndLoadsTheFile)
{
    Press(strip_->GetStripWindow(), kOpenButtonId);
    ISkinWindow* window = PanelWindow();
    IGuiControl* list = window->FindControlById(kFileListId);
    SelectRow(window, list, "Beta.lp");
    EXPECT_EQ(1, env_.map->Count("show"));  // the preview
    // Taken after the preview, so the rise by one below belongs to the return to the current loop
    // alone.
    const int stamp = env_.map->stamp;

    Press(window, kOpenId);
    EXPECT_EQ(nullptr, Panel());
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    EXPECT_EQ(-1, strip_->GetLatchedButton());
    ASSERT_EQ(1u, host_->Sent(CmdLoadVeve).size());
    EXPECT_EQ(host_->LoopsFolder() + "\\Beta.lp", host_->Sent(CmdLoadVeve)[0].text);
    EXPECT_TRUE(env_.asked.empty());
    // Leaving the preview brought the current loop back; the panel object went once its handler had returned.
    EXPECT_EQ(stamp + 1, env_.map->stamp);
    EXPECT_EQ(MiniMapCurrent, env_.map->mode);
    EXPECT_EQ(0, strip_->RetiredPanelCount());
    EXPECT_EQ(0, host_->OpenBlocks());

    // A loop that cannot be loaded is reported.
    ASSERT_EQ(0, Show());
    Press(strip_->GetStripWindow(), kOpenButtonId);
    // Set only after the first load has succeeded, so the single message recorded is about this
    // one.
    host_->loadResult = -1;
    SelectRow(PanelWindow(), PanelWindow()->FindControlById(kFileListId), "Alpha.lp");
    Press(PanelWindow(), kOpenId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Unable to open Veve", env_.asked[0]);
}

// Both closing buttons act alike: the panel goes and its button comes up, but the strip stays.
TEST_F(StripPanelTest, ClosingButtonsHideAndCloseThePanelFromItsOwnHandler)
{
    for (int button : {kPanelCloseA, kPanelCloseB}) {
        Press(strip_->GetStripWindow(), kOpenButtonId);
        ASSERT_NE(nullptr, Panel());
        Press(PanelWindow(), button);
        EXPECT_EQ(nullptr, Panel());
        EXPECT_EQ(0, strip_->RetiredPanelCount());
        EXPECT_EQ(-1, strip_->GetLatchedButton());
        EXPECT_TRUE(strip_->GetStripWindow()->IsVisible());
    }
    // A closed panel buys the strip HideTime beyond the usual wait.
    Tick(1500);
    EXPECT_TRUE(strip_->IsShown());
    // 1500 ms is already past the usual 1000 and the strip was still there. With 600 more it is
    // 2100, past both waits together, and it hides.
    Tick(600);
    EXPECT_FALSE(strip_->IsShown());
}

// A row is selected first, so the old panel is showing a preview when it is replaced; ending it
// has to cope with that too.
TEST_F(StripPanelTest, AnotherPanelReplacesTheOpenOneWhole)
{
    Press(strip_->GetStripWindow(), kOpenButtonId);
    SelectRow(PanelWindow(), PanelWindow()->FindControlById(kFileListId), "Alpha.lp");
    OpenSaveAs();
    EXPECT_EQ(kSaveButtonId, strip_->GetLatchedButton());
    EXPECT_FALSE(Find(kOpenButtonId) == nullptr);
    // Started at 1 so that a call which fills in nothing cannot pass as a button that came up.
    int latched = 1;
    Find(kOpenButtonId)->GetProperty(ControlProperty::Latched, &latched);
    EXPECT_EQ(0, latched);
    Pump();
    EXPECT_EQ(0, strip_->RetiredPanelCount());  // the Open panel was ended and deleted
}

namespace {

// A panel whose making fails after its first step window: what it made must go, and nothing else changes.
class FailingPanel final : public StripPanel {
public:
    // The step window exists when this returns -1. The handle is kept apart from the pointer,
    // because the pointer is cleared on the way out and the test still has to ask Windows about
    // the window.
    int OnCreate() override
    {
        RECT r = {0, 0, 50, 50};
        step = StripHost()->GetGui()->CreateWindow(0, &r, nullptr, this, nullptr);
        stepHwnd = step ? step->GetQvWnd()->GetHwnd() : nullptr;
        return -1;
    }
    // This may run more than once, so the pointer is cleared after use and a second call finds
    // nothing to destroy.
    void OnDestroy() override
    {
        ++destroyed;
        if (step) {
            StripHost()->GetGui()->DestroyWindow(step);
            step = nullptr;
        }
    }
    ISkinWindow* step = nullptr;
    HWND stepHwnd = nullptr;
    int destroyed = 0;
};

}  // namespace

// A failed opening must not cost the user the panel already there: it stays the current one, and
// its button stays down.
TEST_F(StripPanelTest, APanelWhoseMakingFailsIsTornDownAndTheOpenPanelKeepsItsButton)
{
    Press(strip_->GetStripWindow(), kOpenButtonId);
    StripPanel* open = Panel();
    ASSERT_NE(nullptr, open);
    ASSERT_EQ(kOpenButtonId, strip_->GetLatchedButton());
    auto* failing = new FailingPanel;
    EXPECT_EQ(-1, strip_->OpenPanel(kSaveVeveForm, failing, 0, 0, -1));
    ASSERT_NE(nullptr, failing->stepHwnd);
    // At least once, not exactly once: the rule is that the clean-up runs, and it bears being
    // repeated.
    EXPECT_GE(failing->destroyed, 1);
    EXPECT_FALSE(IsWindow(failing->stepHwnd)) << "its step window was left behind";
    // The strip does not delete a panel it failed to open, so the caller still owns it.
    delete failing;
    EXPECT_EQ(open, Panel());
    EXPECT_EQ(kOpenButtonId, strip_->GetLatchedButton());
    int latched = 0;
    Find(kOpenButtonId)->GetProperty(ControlProperty::Latched, &latched);
    EXPECT_EQ(1, latched) << "the open panel's button";
}

// A plain hide keeps the panel object and only takes its window out of view, so the next show
// brings back the same panel in its old state. With the closing flag it is ended, and the next
// show has none.
TEST_F(StripPanelTest, HidingTheStripHidesThePanelAndBringsItBack)
{
    Press(strip_->GetStripWindow(), kOpenButtonId);
    StripPanel* panel = Panel();
    ASSERT_EQ(0, host_->Execute(CmdHideStrip, 0));
    Pump();
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    EXPECT_FALSE(panel->window->IsVisible());
    EXPECT_EQ(panel, Panel());
    ASSERT_EQ(0, Show());
    EXPECT_TRUE(panel->window->IsVisible());
    // The show is complete only when the panel is back as well; until then the strip counts as
    // still showing.
    EXPECT_FALSE(strip_->IsShowing());

    ASSERT_EQ(0, host_->Execute(CmdHideStrip, StripClosePanelAfter));
    Pump();
    EXPECT_EQ(nullptr, Panel());
    ASSERT_EQ(0, Show());
    EXPECT_EQ(nullptr, Panel());
}

TEST_F(StripPanelTest, SaveAsChecksTheNameAsksBeforeOverwritingAndSaves)
{
    OpenSaveAs();
    SaveVevePanel* panel = SavePanel();
    ISkinWindow* window = PanelWindow();
    // The refused names are an empty one, one with a path separator and two device names. com1.lp
    // shows that an extension does not turn a device name into a usable file name.
    const struct {
        const char* name;
    } refused[] = {{""}, {"a/b"}, {"NUL"}, {"com1.lp"}};
    for (const auto& c : refused) {
        env_.asked.clear();
        TypeName(c.name);
        Press(panel->NameStep(), kNextId);
        ASSERT_EQ(1u, env_.asked.size()) << c.name;
        EXPECT_EQ("Invalid file name", env_.asked[0]);
        EXPECT_FALSE(panel->IsPicking());
    }

    env_.asked.clear();
    // The extension is added before the check, so Alpha meets the existing Alpha.lp. Declining
    // keeps the panel on its name step.
    TypeName("Alpha");
    env_.answers = {IDNO};
    Press(panel->NameStep(), kNextId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("The file 'Alpha.lp' already exists. Would you like to overwrite it?", env_.asked[0]);
    EXPECT_FALSE(panel->IsPicking());

    TypeName("My Loop (2)");
    Press(panel->NameStep(), kNextId);
    EXPECT_TRUE(panel->IsPicking());
    // Moving on to the second step puts the map into selection, where the windows to be saved are
    // picked.
    EXPECT_EQ(1, env_.map->Count("select 1"));
    Press(panel->PickStep(), kSelectAllId);
    EXPECT_EQ(1, env_.map->Count("select all"));

    // Nothing picked: the panel stays on its step.
    env_.asked.clear();
    // An empty selection is found only when saving, and it costs the user nothing: the message is
    // shown and the panel stays where it is.
    env_.map->selectionWindows = 0;
    Press(panel->PickStep(), kSaveId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Cannot save an empty Veve", env_.asked[0]);
    EXPECT_EQ(panel, Panel());

    env_.map->selectionWindows = 2;
    Press(panel->PickStep(), kSaveId);
    EXPECT_TRUE(LoopExists("My Loop (2).lp"));
    EXPECT_EQ(nullptr, Panel());
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    (void)window;
    ASSERT_EQ(1u, host_->Sent(CmdSaveVeve).size());
    // The saved loop carries the selection's two windows and no flags, unlike mailing, which asks
    // for the documents as well.
    EXPECT_EQ(2, host_->Sent(CmdSaveVeve)[0].windows);
    EXPECT_EQ(0, host_->Sent(CmdSaveVeve)[0].flags);
}

// The result is spoiled after the name was accepted, so the failure can only come from the save
// itself.
TEST_F(StripPanelTest, AFailedSaveIsReported)
{
    OpenSaveAs();
    TypeName("Gamma");
    Press(SavePanel()->NameStep(), kNextId);
    host_->saveResult = -1;
    Press(SavePanel()->PickStep(), kSaveId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Unable to save Veve", env_.asked[0]);
    EXPECT_FALSE(LoopExists("Gamma.lp"));
}

// A name the strip already knows makes the first step needless. Without one the same menu entry
// has to begin at the name step.
TEST_F(StripPanelTest, SaveOfANamedLoopGoesStraightToPicking)
{
    host_->Services().loopName = "Work";
    host_->Execute(CmdVeveNameChanged, 0);
    strip_->OnCommand(0, kMenuSave);
    Pump();
    ASSERT_NE(nullptr, SavePanel());
    EXPECT_TRUE(SavePanel()->IsPicking());
    Press(SavePanel()->PickStep(), kSaveId);
    EXPECT_TRUE(LoopExists("Work.lp"));

    // An untitled loop's Save is Save As.
    ASSERT_EQ(0, Show());
    host_->Services().loopName = "";
    host_->Execute(CmdVeveNameChanged, 0);
    strip_->OnCommand(0, kMenuSave);
    Pump();
    ASSERT_NE(nullptr, SavePanel());
    EXPECT_FALSE(SavePanel()->IsPicking());
}

// The strip has to remember the path a loop was opened from. Working it out again from the name
// would lose the folder and could cut the name, and in each case the wrong result is a file that
// exists.
TEST_F(StripPanelTest, SaveOfANamedLoopWritesTheFileItCameFrom)
{
    // Beside each loop lies the file a name cut at its first dot or at 127 characters would have named.
    // A loop opened from another folder is saved there too, not into the loops folder.
    const std::string longName(150, 'L');
    const struct {
        const char* what;
        std::string file;
        std::string neighbour;
        const char* subfolder;  // null: the loops folder
    } cases[] = {
        {"a dot in the name", "Trip v1.2.lp", "Trip v1.lp", nullptr},
        {"a long name", longName + ".lp", longName.substr(0, 127) + ".lp", nullptr},
        {"another folder", "Trip v1.2.lp", "Trip v1.lp", "Elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = c.subfolder ? std::string(c.subfolder) + "\\" : "";
        if (c.subfolder) {
            CreateDirectoryA((host_->LoopsFolder() + "\\" + c.subfolder).c_str(), nullptr);
        }
        WriteLoop((in + c.file).c_str(), 2);
        WriteLoop((in + c.neighbour).c_str(), 1);
        const std::string path = host_->LoopsFolder() + "\\" + in + c.file;
        // The record is not cleared between the cases, so each one counts from where the last
        // ended.
        const size_t before = host_->Sent(CmdSaveVeve).size();
        ASSERT_EQ(0, host_->Execute(CmdOpenVeveFile, reinterpret_cast<intptr_t>(host_->StrDup(path.c_str()))));
        // Takes off exactly the three characters of .lp, so Trip v1.2.lp becomes Trip v1.2 and
        // keeps its inner dot.
        host_->Services().loopName = c.file.substr(0, c.file.size() - 3);  // the name the Veve gives it
        host_->Execute(CmdVeveNameChanged, 0);
        strip_->OnCommand(0, kMenuSave);
        Pump();
        ASSERT_NE(nullptr, SavePanel());
        ASSERT_TRUE(SavePanel()->IsPicking());
        Press(SavePanel()->PickStep(), kSaveId);
        ASSERT_EQ(before + 1, host_->Sent(CmdSaveVeve).size());
        EXPECT_EQ(path, host_->Sent(CmdSaveVeve).back().text);
        EXPECT_TRUE(env_.asked.empty()) << "its own file is replaced without a question";
        // Saving hid the strip, so it is brought back for the next round.
        ASSERT_EQ(0, Show());
    }

    // A loop renamed after it was opened no longer stands for its file: a direct Save onto another existing
    // file asks first, and No leaves that file alone.
    host_->Services().loopName = "Alpha";
    host_->Execute(CmdVeveNameChanged, 0);
    const size_t before = host_->Sent(CmdSaveVeve).size();
    // No comes first and sends nothing, so the count taken before the loop is still right when Yes
    // adds its one.
    for (int answer : {IDNO, IDYES}) {
        env_.asked.clear();
        env_.answers = {answer};
        strip_->OnCommand(0, kMenuSave);
        Pump();
        ASSERT_NE(nullptr, SavePanel());
        Press(SavePanel()->PickStep(), kSaveId);
        ASSERT_EQ(1u, env_.asked.size());
        EXPECT_EQ("The file 'Alpha.lp' already exists. Would you like to overwrite it?", env_.asked[0]);
        ASSERT_EQ(before + (answer == IDYES ? 1 : 0), host_->Sent(CmdSaveVeve).size());
        if (answer == IDNO) {
            ASSERT_NE(nullptr, SavePanel()) << "the panel stays for another choice";
            // The panel left open by No is closed so that the second round starts from the menu
            // like the first.
            strip_->ClosePanel();
            Pump();
        } else {
            ASSERT_EQ(0, Show());
        }
    }
    EXPECT_EQ(host_->LoopsFolder() + "\\Alpha.lp", host_->Sent(CmdSaveVeve).back().text);
}

// The row must name the file that is really there after every attempt. It changes only once the
// move has succeeded and keeps its old name when the move fails.
TEST_F(StripPanelTest, RenameMovesTheFileAndKeepsTheRowTrue)
{
    OpenSaveAs();
    SaveVevePanel* panel = SavePanel();
    IGuiControl* list = panel->NameStep()->FindControlById(kFileListId);
    SelectRow(panel->NameStep(), list, "Alpha.lp");
    char text[64];
    panel->NameStep()->FindControlById(kNameBoxId)->GetText(text, sizeof text);
    EXPECT_STREQ("Alpha.lp", text);  // the chosen file's name goes into the box

    // Its own name: nothing happens, nothing is said.
    Press(panel->NameStep(), kRenameId);
    EXPECT_TRUE(env_.asked.empty());

    TypeName("Beta");
    Press(panel->NameStep(), kRenameId);
    ASSERT_EQ(1u, env_.asked.size());
    // Renaming never overwrites: an existing name is reported without a choice, unlike saving,
    // which asks.
    EXPECT_EQ("The file 'Beta.lp' already exists", env_.asked[0]);
    EXPECT_TRUE(LoopExists("Alpha.lp"));

    // Only the letter case changes: the same file, renamed.
    TypeName("ALPHA");
    Press(panel->NameStep(), kRenameId);
    EXPECT_EQ(1u, env_.asked.size());
    EXPECT_NE(-1, RowId(list, "ALPHA.lp"));
    // A plain check for existence ignores case and would pass under either spelling. Searching for
    // the file returns the name as the disk holds it.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((host_->LoopsFolder() + "\\alpha.lp").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    EXPECT_STREQ("ALPHA.lp", found.cFileName);

    TypeName("Delta");
    Press(panel->NameStep(), kRenameId);
    EXPECT_TRUE(LoopExists("Delta.lp"));
    EXPECT_FALSE(LoopExists("ALPHA.lp"));
    // The helper that reads a row wants an index, so the id found by name is turned into one; if
    // the row is missing, the first row is read and the comparison fails.
    EXPECT_EQ("Delta.lp", RowText(list, RowId(list, "Delta.lp") >= 0 ? list->Command(ListBoxCommand::GetItemIndex,
                                                                                      RowId(list, "Delta.lp"), 0)
                                                                      : 0));
    // The file went away under the panel: the move fails and the row keeps the name that is there.
    DeleteFileA((host_->LoopsFolder() + "\\Delta.lp").c_str());
    TypeName("Epsilon");
    Press(panel->NameStep(), kRenameId);
    EXPECT_NE(-1, RowId(list, "Delta.lp"));
    EXPECT_EQ(-1, RowId(list, "Epsilon.lp"));
}

// Cancel counts as No. After a deletion the filling must go by the new number of rows, since a
// position kept from the longer list could point past the end.
TEST_F(StripPanelTest, DeleteAsksAndRemovesTheRow)
{
    OpenSaveAs();
    SaveVevePanel* panel = SavePanel();
    IGuiControl* list = panel->NameStep()->FindControlById(kFileListId);
    SelectRow(panel->NameStep(), list, "Beta.lp");
    for (int answer : {IDNO, IDCANCEL}) {
        env_.answers = {answer};
        Press(panel->NameStep(), kDeleteId);
        EXPECT_TRUE(LoopExists("Beta.lp"));
    }
    EXPECT_EQ("Are you sure you want to delete 'Beta.lp'?", env_.asked.at(0));
    env_.answers = {IDYES};
    Press(panel->NameStep(), kDeleteId);
    EXPECT_FALSE(LoopExists("Beta.lp"));
    EXPECT_EQ(1, list->Command(ListBoxCommand::GetCount, 0, 0));
    // The rows left are completed without running past the shortened list.
    while (panel->Files()->FillNextRow() == 0) {
    }
    EXPECT_EQ("Alpha.lp+", RowText(list, 0));
}

// Mailing saves a copy into a Mail folder below the loops folder, so an untitled loop can be sent
// without ever being given a file of its own.
TEST_F(StripPanelTest, MailingAnUntitledLoopWritesItIntoTheMailFolder)
{
    strip_->OnCommand(0, kMenuMail);
    Pump();
    ASSERT_NE(nullptr, Panel());
    // Mailing picks windows in selection mode 2, where saving uses 1.
    EXPECT_EQ(1, env_.map->Count("select 2"));
    // The panel comes from the menu, so no button of the strip is held down for it.
    EXPECT_EQ(-1, strip_->GetLatchedButton());
    Press(PanelWindow(), kSendId);
    ASSERT_EQ(1u, host_->Sent(CmdSaveVeve).size());
    EXPECT_EQ(host_->LoopsFolder() + "\\Mail\\Untitled Veve.lp", host_->Sent(CmdSaveVeve)[0].text);
    EXPECT_TRUE(LoopExists("Mail\\Untitled Veve.lp"));
    // This flag is what sets a mailed loop apart from a saved one.
    EXPECT_EQ(SaveWithDocuments, host_->Sent(CmdSaveVeve)[0].flags);
    EXPECT_EQ(nullptr, Panel());

    ASSERT_EQ(0, Show());
    strip_->OnCommand(0, kMenuMail);
    Pump();
    env_.map->selectionWindows = 0;
    Press(PanelWindow(), kSendId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Cannot send an empty Veve", env_.asked[0]);
}

// Runs messages until the condition holds or a generous bound passes (the fades run on window timers).
static bool PumpUntil(const std::function<bool()>& done)
{
    // Two hundred rounds of 10 ms give about two seconds or a little more. The condition is tried
    // before each round, so one that already holds costs no wait.
    for (int i = 0; i < 200 && !done(); ++i) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
    // Tried once more, because the last round's messages may have made it true.
    return done();
}

// Here the changes take time, so the test waits for each stage and does not expect it at once. For
// a while two panels exist, and the strip has to know which one is current.
TEST_F(StripPanelTest, WithFadesTheNewPanelShowsBeforeTheOldOneFadesOutAndGoes)
{
    host_->GetSettings()->FX = 2;  // panels fade, the strip does not slide
    Press(strip_->GetStripWindow(), kOpenButtonId);
    StripPanel* open = Panel();
    // The strip must also have finished showing, or the change of panel would begin in the middle
    // of that.
    ASSERT_TRUE(PumpUntil([&] { return open->window && open->window->IsVisible() && !strip_->IsShowing(); }));
    strip_->OnCommand(0, kMenuSaveAs);
    StripPanel* save = Panel();
    ASSERT_NE(open, save);
    // The new panel holds on to the old one until it is in view itself, so the space below the
    // strip is never empty; then it lets go and the old one fades.
    EXPECT_EQ(open, save->previous);
    ASSERT_TRUE(PumpUntil([&] { return save->window->IsVisible() && !save->previous; }));
    // The old panel is hiding or gone; it ends whole once it has faded out.
    ASSERT_TRUE(PumpUntil([&] { return strip_->RetiredPanelCount() == 0 && env_.map->mode == MiniMapCurrent; }));
    EXPECT_EQ(save, Panel());
    EXPECT_EQ(kSaveButtonId, strip_->GetLatchedButton());

    // Hiding the strip with a faded panel: the panel first, then the strip; with bit 1 the panel closes.
    ASSERT_EQ(0, host_->Execute(CmdHideStrip, StripClosePanelAfter));
    ASSERT_TRUE(PumpUntil([&] { return !strip_->GetStripWindow()->IsVisible(); }));
    ASSERT_TRUE(PumpUntil([&] { return strip_->RetiredPanelCount() == 0; }));
    EXPECT_EQ(nullptr, Panel());
    EXPECT_FALSE(strip_->IsHiding());
}
