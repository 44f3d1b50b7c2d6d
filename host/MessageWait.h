#pragma once
#include <windows.h>

// The one wait of threads that own windows or receive commands: waits for the handles and, as soon as a message
// is sent or posted to the thread, removes, translates and dispatches the queued messages 0 to 0x400 (WM_USER
// included). Command wake-ups (WM_MW_COMMAND) stay queued, and one that a modal loop started from a pumped message
// dispatches runs nothing, so a thread waiting here runs no command. A quit message the pump takes is posted again
// when the wait ends. ms INFINITE waits without a limit. Returns the wait's result (WAIT_OBJECT_0 + index, or a failure code) or WAIT_TIMEOUT.
DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// True while the calling thread is inside WaitWithMessages: what must not run inside a wait looks here.
bool IsInsideWait();
