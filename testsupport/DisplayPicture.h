#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The X display as its user sees it (the X server's own screen, see ReadDisplayFile): composed by the X server,
// not by Wine, so that a window whose pixels never reach the display shows as it really does.
struct DisplayPicture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;  // 0x00RRGGBB, rows top down

    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels inside the rectangle (clipped to the picture) whose three channels are all at least `least`.
    int CountBright(const RECT& area, int least) const;
};

// Reads the whole display; false when it could not be read or is a picture of a kind not read here. With a name, the
// picture is also kept as build/screenshots/NAME.xwd.
bool ReadDisplay(DisplayPicture* out, const char* keepAs = nullptr);
