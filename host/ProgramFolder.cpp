#include <windows.h>

#include "ProgramFolder.h"
#include "common/Text.h"

#include <cstring>

int GetProgramFolder(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        buffer[0] = '\0';
        return -1;
    }
    char* cut = strrchr(path, '\\');
    if (!cut) {
        cut = strrchr(path, '/');
    }
    if (!cut) {
        buffer[0] = '\0';
        return -1;
    }
    *cut = '\0';
    CopyText(buffer, size, path);
    return 0;
}
