#pragma once
#include <windows.h>

#include "veve/VeveParts.h"

class VeveComponent;

// Keeping the live loop in step with the desktop: the window-list refresh, the current window, thumbnails on
// demand, moving every real window to its place, and bringing every window back onto the screen.
IVeveUpkeep* NewVeveUpkeep(VeveComponent* component);

// How long a window's thread may take to answer before the window is treated as hung and moved without waiting.
enum { kHungWindowLimitMs = 200 };
