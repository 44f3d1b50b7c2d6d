#pragma once
#include <windows.h>

#include <atomic>

// GetTickCount64 for systems without it (XP, Server 2003): the 32-bit count `now` widened to 64 bits against the
// last value handed out, which `last` keeps. Correct as long as it is read at least once every 24.8 days.
ULONGLONG ExtendTickCount(DWORD now, std::atomic<ULONGLONG>& last);
