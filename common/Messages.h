#pragma once
#include <windows.h>

// Private messages of the system. Their numbers are shared with the hook library, which runs inside other
// processes: never renumber.
enum : UINT {
    WM_MW_HOOKEVENT = WM_USER + 1,   // 0x401, hook library -> hook manager's thread
    WM_MW_HOOKWHEEL = WM_USER + 2,   // 0x402, hook library -> hook manager's thread
    WM_MW_COMMAND = WM_USER + 100,   // 0x464, wake-up of a thread's command queue
};

// Private system commands, sent as WM_SYSCOMMAND to other processes' windows and handled there by the hook.
enum : UINT {
    SC_MW_ACTIVATE = 0xAAA0,
    SC_MW_DROP = 0xAAB0,
};
