#pragma once
#include <windows.h>

struct IHost;
struct IGuiControl;
struct IVeveMiniMap;

// Quintar.dll's exports (by ordinal only, see Quintar.def), also linked into the tests from the static library.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
extern "C" int WINAPI RegisterMapControl(IHost* host);
extern "C" int WINAPI CreateMiniMap(IHost* host, IVeveMiniMap** out, IGuiControl* mapControl);
extern "C" int WINAPI DestroyMiniMap(IVeveMiniMap* miniMap);

// The host that the last RegisterMapControl or CreateMiniMap was given.
IHost* QuintarHost();
// Loads the three map cursors from the module's resources (the open and closed hands) and the system.
void LoadMapCursors(HINSTANCE module);
