#pragma once
#include <windows.h>

// The info tip's text of a loop file: "Veve size: %.1f screens\nWindows: %d\nSize: %s", cut to len characters.
// The loop store of Pellam.dll (beside this module) reads only the file's header. -1 when the store cannot be
// made or the file is no loop file it accepts.
int BuildVeveInfoText(const char* path, char* buf, int len);

// "1023 bytes", "1 KB" (truncated), "1.0 MB", "1.00 GB"; always 0.
int FormatFileSize(unsigned size, char* buf, int len);
// The same for sizes beyond 4 GiB, which the 32-bit form cannot hold.
int FormatFileSize64(unsigned long long size, char* buf, int len);
