#pragma once
#include <windows.h>

#include "HostLibraries.h"

// The modules' exports as the program imports them, by ordinal; a library that is not part of the build yet
// leaves its entries null.
HostLibraries BindProgramLibraries();
