#pragma once
#include <windows.h>

// Whether a file name from outside opens a DOS device instead of a file (CON, NUL, COM1 ..., CONIN$ ...): the
// system compares the part before the first dot without its trailing blanks, so "nul.txt" and "COM1 .txt" are
// the devices too. The one check for every name that comes from a file, a package, a pack or a server.
bool IsDeviceFileName(const char* name);
