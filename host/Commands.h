#pragma once
#include <windows.h>

#include <cstdint>

struct IVeveModel;

// The commands, the system's only way of handing work to another component's thread. The ids are shared by
// every module: never renumber. One line each: X(id, name).
#define MW_COMMANDS(X)            \
    X(1, CmdExit)                 \
    X(2, CmdShowStrip)            \
    X(3, CmdHideStrip)            \
    X(4, CmdEnable)               \
    X(5, CmdDisable)              \
    X(6, CmdSetVeveName)          \
    X(7, CmdArrangeVeve)          \
    X(8, CmdShowDesktop)          \
    X(9, CmdStepFocus)            \
    X(10, CmdWheel)               \
    X(11, CmdSetMode)             \
    X(12, CmdCaptureWindow)       \
    X(13, CmdCloneVeve)           \
    X(14, CmdInvalidateThumbnail) \
    X(15, CmdApplyThumbnails)     \
    X(16, CmdSettingsChanged)     \
    X(17, CmdUserScrollBegin)     \
    X(18, CmdUserScrollEnd)       \
    X(19, CmdDragBegin)           \
    X(20, CmdDragEnd)             \
    X(21, CmdMoveToWindow)        \
    X(22, CmdVeveNameChanged)     \
    X(23, CmdCaptureCentreWindow) \
    X(24, CmdStart)               \
    X(25, CmdStop)                \
    X(26, CmdDisplayChanged)      \
    X(27, CmdSaveSettings)        \
    X(28, CmdLoadVeve)            \
    X(29, CmdSaveVeve)            \
    X(30, CmdRestoreAllWindows)   \
    X(31, CmdRefreshMap)          \
    X(32, CmdCloseVeve)           \
    X(33, CmdWindowAppeared)      \
    X(34, CmdWindowVanished)      \
    X(35, CmdOpenLinks)           \
    X(36, CmdCloseWindow)         \
    X(37, CmdMaximizeWindow)      \
    X(38, CmdMinimizeWindow)      \
    X(39, CmdTogglePinned)        \
    X(40, CmdOpenVeveFile)        \
    X(41, CmdRecollectDesktop)    \
    X(42, CmdGetCurrentWindow)    \
    X(43, CmdToggleDial)          \
    X(44, CmdCaptureAllWindows)   \
    X(45, CmdSetBusyText)         \
    X(46, CmdShowFriendWindow)

enum Command : int {
#define MW_COMMAND_ENUM(id, name) name = id,
    MW_COMMANDS(MW_COMMAND_ENUM)
#undef MW_COMMAND_ENUM
    CmdFirst = 1,
    CmdLast = 46,
};

// The name of a command id ("CmdExit"), or null outside 1..46.
const char* CommandName(int id);

// What command 11 sets and IHost::GetMode reports (0 while the system is disabled).
enum HostMode : int {
    HostModeNormal = 1,
    HostModeScrolling = 2,  // the Veve View is shown
    HostModeBusy = 3,       // the loading window is shown
};

// Who enables or disables the system (argument of commands 4 and 5).
enum EnableLevel : int {
    EnableLevelAutomatic = 1,
    EnableLevelUser = 2,
};

// Command 13. Lives in the caller's frame (always executed); `out` receives a new copy that the caller releases.
struct CloneVeveRequest {
    int32_t flags;  // CloneWithoutWindows: copy the loop without its windows
    IVeveModel* out;
};
enum { CloneWithoutWindows = 1 };

// Command 29. Lives in the caller's frame; a given model carries a reference that the Veve releases, null means
// a snapshot of the current loop.
struct SaveVeveRequest {
    const char* path;
    IVeveModel* model;
    int32_t flags;  // SaveWithDocuments: also capture the applications' documents into data files
};
enum { SaveWithDocuments = 1 };

// Command 35. The record, the base, the array and every URL come from IHost::Alloc / IHost::StrDup; the receiver
// frees every block with IHost::Free.
struct LinkList {
    int32_t count;
    char* base;
    char** urls;
};

// Command 45. The block and its string come from IHost::Alloc / IHost::StrDup; the receiver frees both.
struct BusyTextHolder {
    char* text;
};
