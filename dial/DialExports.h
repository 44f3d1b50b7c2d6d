#pragma once
#include <windows.h>

struct IHost;
struct IDial;

// Dial.dll's exports (by ordinal only, see Dial.def), also linked into the tests from the static library.
extern "C" int WINAPI CreateDial(IHost* host, IDial** out);
extern "C" int WINAPI DestroyDial(IDial* dial);

// The host that the last CreateDial was given.
IHost* DialHost();
