/*
 * Checks a tray menu against a host that records commands: item texts, graying and the default
 * item must follow the look, and a chosen item or a double click must end as the right command.
 * The tests call the tray's handlers directly, without a mouse, and compare the whole recorded
 * list, so an extra command fails as well as a missing one. The help item sends no command; it
 * goes through a replaceable shell function, and here a recorder takes its place.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/StandInRoutingHost.h"
#include "host/Commands.h"
#include "host/TrayMenu.h"

namespace {

// Records every command the tray sends, and how (E for Execute, P for Post).
struct RecordingHost : StandInRoutingHost {
    struct Sent {
        char how;
        int cmd;
        intptr_t arg;
        // Lets whole vectors be compared, so the order and number of commands count too.
        bool operator==(const Sent& o) const { return how == o.how && cmd == o.cmd && arg == o.arg; }
    };
    int Execute(int cmd, intptr_t arg) override
    {
        sent.push_back({'E', cmd, arg});
        return 0;
    }
    int Post(int cmd, intptr_t arg) override
    {
        sent.push_back({'P', cmd, arg});
        return 0;
    }
    std::vector<Sent> sent;
};

std::string ItemText(HMENU menu, UINT id)
{
    char text[64] = {};
    // A missing item leaves the zeroed buffer as it is, which gives an empty string.
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

bool Grayed(HMENU menu, UINT id)
{
    // For a missing item GetMenuState gives -1, whose bits include MF_GRAYED, so it would read as
    // grayed.
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

}  // namespace

TEST(TrayMenu, LooksFollowTheSystemState)
{
    RecordingHost host;
    TrayMenu tray(&host, GetModuleHandleA(nullptr));
    ASSERT_EQ(0, tray.Create(0));
    EXPECT_EQ(-1, tray.Create(0));
    HMENU popup = tray.GetPopup();
    struct Look {
        int look;
        const char* item;
        bool grayed;
        UINT defaultItem;
    } looks[] = {{0, "Enable", true, IdEnableDisable}, {1, "Disable", false, IdShowDesktop},
                 {0, "Enable", true, IdEnableDisable}};
    // Off, on and off again on the same popup, so a trace of the enabled look left behind would
    // show in the third pass.
    for (const Look& l : looks) {
        tray.SetLook(l.look);
        EXPECT_EQ(l.item, ItemText(popup, IdEnableDisable));
        EXPECT_EQ(l.grayed, Grayed(popup, IdShowDesktop));
        EXPECT_EQ(l.grayed, Grayed(popup, IdArrangeWindows));
        EXPECT_FALSE(Grayed(popup, IdEnableDisable));
        EXPECT_EQ(l.defaultItem, GetMenuDefaultItem(popup, FALSE, 0));
    }
    EXPECT_EQ("Show Desktop", ItemText(popup, IdShowDesktop));
    EXPECT_EQ("About Marrowins", ItemText(popup, IdAbout));
}

TEST(TrayMenu, ItemsReachTheirCommands)
{
    using Sent = RecordingHost::Sent;
    struct Case {
        int look;
        int id;
        std::vector<Sent> expected;
    } cases[] = {
        {1, IdShowDesktop, {{'P', CmdShowDesktop, 0}}},
        {1, IdArrangeWindows, {{'P', CmdArrangeVeve, 0}}},
        {1, IdEnableDisable, {{'E', CmdDisable, EnableLevelUser}}},
        {0, IdEnableDisable, {{'E', CmdEnable, EnableLevelUser}}},
        {1, IdExit, {{'E', CmdExit, 0}}},
        {1, IdAbout, {}},
        {1, 12345, {}},
    };
    // A new host and tray for each case keep earlier commands out of the comparison. The empty
    // lists expect that About and an unknown id send nothing.
    for (const Case& c : cases) {
        RecordingHost host;
        TrayMenu tray(&host, GetModuleHandleA(nullptr));
        ASSERT_EQ(0, tray.Create(c.look));
        tray.OnCommand(c.id);
        EXPECT_EQ(c.expected, host.sent) << c.id;
    }
}

TEST(TrayMenu, DoubleClickRunsTheDefaultItem)
{
    using Sent = RecordingHost::Sent;
    // With look 1 the default item is Show Desktop, which is posted; with look 0 it is Enable,
    // which is executed.
    for (int look : {1, 0}) {
        RecordingHost host;
        TrayMenu tray(&host, GetModuleHandleA(nullptr));
        ASSERT_EQ(0, tray.Create(look));
        tray.OnLButtonDblClk();
        std::vector<Sent> expected = {look ? Sent{'P', CmdShowDesktop, 0} : Sent{'E', CmdEnable, EnableLevelUser}};
        EXPECT_EQ(expected, host.sent) << look;
    }
}

namespace {

struct ShellOpen {
    std::string verb, file;
    bool parameters, folder;
    INT show;
};
std::vector<ShellOpen> g_opened;

HINSTANCE WINAPI RecordShellOpen(HWND, const char* verb, const char* file, const char* parameters, const char* folder,
                                 INT show)
{
    // Null strings become empty, since a std::string cannot be built from null; of parameters and
    // folder it keeps just whether they were given.
    g_opened.push_back({verb ? verb : "", file ? file : "", parameters != nullptr, folder != nullptr, show});
    // The shell reports success by a value above 32, so this is the smallest one.
    return reinterpret_cast<HINSTANCE>(33);
}

}  // namespace

// "Marrowins Help" hands the help file beside the program to the shell, which starts the help viewer with it.
TEST(TrayMenu, HelpOpensTheHelpFileBesideTheProgram)
{
    char program[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, program, sizeof program));
    std::string expected = program;
    // C:\dir\test.exe is cut before its last backslash and becomes C:\dir\Marrowins.chm.
    expected = expected.substr(0, expected.rfind('\\')) + "\\Marrowins.chm";

    RecordingHost host;
    PageWindowServices pages;
    pages.shellOpen = RecordShellOpen;
    TrayMenu tray(&host, GetModuleHandleA(nullptr), pages);
    ASSERT_EQ(0, tray.Create(1));
    g_opened.clear();
    tray.OnCommand(IdHelp);
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ("open", g_opened[0].verb);
    EXPECT_EQ(expected, g_opened[0].file);
    EXPECT_FALSE(g_opened[0].parameters);
    EXPECT_EQ(SW_SHOWNORMAL, g_opened[0].show);
    EXPECT_TRUE(host.sent.empty());

    // The build puts the help file there, and the shell knows the viewer that opens it.
    const DWORD attributes = GetFileAttributesA(expected.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes) << expected << " is not beside the program";
    EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_DIRECTORY);
    char viewer[MAX_PATH] = "";
    EXPECT_GT(reinterpret_cast<INT_PTR>(FindExecutableA(expected.c_str(), nullptr, viewer)), 32) << expected;
    std::string name = viewer;
    // Keeps what follows the last separator; with none, npos + 1 is 0 and the whole text stays.
    name = name.substr(name.find_last_of("\\/") + 1);
    // Lowered in place because Windows file names ignore case, while EXPECT_EQ does not.
    CharLowerA(&name[0]);
    EXPECT_EQ("hh.exe", name) << viewer;
}
