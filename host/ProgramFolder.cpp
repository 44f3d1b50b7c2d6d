/*
 * Cuts a path at its last separator; GetProgramFolder feeds the running program's path through
 * FolderOfPath.
 */
#include <windows.h>

#include "ProgramFolder.h"

#include "common/Text.h"

#include <cstring>

int FolderOfPath(const char* path, char* buffer, int size)
{
    if (!path || !buffer || size < 1) {
        return -1;
    }
    const char* cut = strrchr(path, '\\');
    if (!cut) {
        cut = strrchr(path, '/');
    }
    if (!cut) {
        return -1;
    }
    const int length = static_cast<int>(cut - path);
    // The terminator needs a byte too: "C:\App\a.exe" has length 6, so size must be at least 7.
    if (length >= size) {
        return -1;
    }
    memcpy(buffer, path, length);
    buffer[length] = '\0';
    return 0;
}

int GetProgramFolder(char* buffer, int size)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result that fills the buffer means a truncated path.
    if (length == 0 || length >= sizeof path) {
        return -1;
    }
    return FolderOfPath(path, buffer, size);
}
