#pragma once
#include <windows.h>

// The folder of the running program's file: its full path cut at the last backslash (at the last slash when it
// has none). 0, or -1 when the path has neither. The buffer holds MAX_PATH characters.
int GetProgramFolder(char* buffer, int size);

// The same cut applied to a given path, for the program's file and for tests.
int FolderOfPath(const char* path, char* buffer, int size);
