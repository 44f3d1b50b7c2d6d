#pragma once
#include <windows.h>

// Drops the clipboard's data object into a window of the calling thread, at a point in its client coordinates
// (x in the low word, y in the high word, both unsigned): into the deepest child under the point that has an OLE
// drop target, or else as a file list to the deepest window there that accepts files.
void DropClipboardData(HWND window, LPARAM clientPoint);
