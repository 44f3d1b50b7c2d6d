#pragma once
#include <windows.h>

#include "Clock.h"
#include "IPackage.h"

// `ticks` is the clock of the cache of extracted files (their last use and their expiry).
IPackage* NewPackage(TickClock ticks = GetTickCount);
