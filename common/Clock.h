#pragma once
#include <windows.h>

// Time sources that classes with time rules take at construction, so tests can set the time instead of
// waiting for it. The defaults are the system's own functions.

// Milliseconds since system start, 32 bits, wrapping: compare only as unsigned differences (now - start).
typedef DWORD(WINAPI* TickClock)();

// The local date and time.
typedef void(WINAPI* LocalTimeClock)(SYSTEMTIME* out);
