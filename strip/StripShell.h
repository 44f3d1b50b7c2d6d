#pragma once
#include <windows.h>

// The Strip's small file-name and address helpers.

// The buffer every combined address is written into (the longest address the browser takes, with its NUL).
constexpr int kUrlBufferSize = 2084;

// ".lp" appended within size unless the path already ends with it (case-sensitive); always 0.
int AppendVeveExtension(char* path, int size);
// The file can be opened for reading.
bool FileExists(const char* path);
// A loop name the user may save under: not empty; only ASCII letters, digits and "_&+-()[];#. "; and not a
// name the system keeps for a device (CON, NUL, COM1, ...), with or without an extension.
bool IsValidVeveName(const char* name);
// The address from base and url into out (kUrlBufferSize): only one of them is copied; both are combined by
// the system's rules. -1 when neither is given or the combination fails.
int CombineUrl(const char* base, const char* url, char* out);
