#pragma once
#include <windows.h>

#include "Clock.h"
#include "IObjectCache.h"

// `ticks` is the clock that Trim reads "now" from; it must be the clock the cached items touch themselves with.
IObjectCache* NewObjectCache(TickClock ticks = GetTickCount);
