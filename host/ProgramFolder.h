#pragma once
#include <windows.h>

// The full path of the running program's file cut at its last backslash (or slash); always terminated.
// -1 when the path has neither.
int GetProgramFolder(char* buffer, int size);
