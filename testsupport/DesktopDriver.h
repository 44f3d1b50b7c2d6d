#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What end-to-end tests use to act as the user on the test display and to record what it showed.

// Runs a shell command of the machine (the display's own tools) and waits for it at most limitMs; false when it
// cannot start.
bool RunOnMachine(const std::string& command, DWORD limitMs = 10000);
// Runs xdotool (the real mouse and keyboard of the X display) with the arguments; false when it cannot start.
bool Xdotool(const std::string& args);

// A screenshot of the whole screen into the build tree (build/screenshots/NAME.bmp).
void SaveScreenshot(const char* name);

// The display's screen as an xwd file: the file in which the test display's X server keeps it
// ($MW_DISPLAY_SCREEN), else what xwd reads from the root. Only the server's own screen is what the user sees:
// xwd puts its picture together from the windows of each visual and colour map one by one, and shows black a
// window of a Wine process lying inside another of that process. False when nothing could be read.
bool ReadDisplayFile(std::vector<unsigned char>* bytes);

// What the X display itself shows (ReadDisplayFile), not what Wine believes it drew: layered windows are composed
// by Wine only in its own pictures. Pixels are 0x00RRGGBB, rows from the top.
struct XPicture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// False when the display could not be read.
bool ReadXDisplay(XPicture* out);
// The share of pixels of the rectangle (screen coordinates, cut to the picture) that are not black, and the number
// of distinct colours there.
double NonBlackShare(const XPicture& picture, const RECT& rect, int* colours = nullptr);

// Polls `done` every 50 ms for at most limitMs; true once it holds.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs);

// Where the window stands once it is in sight: a thumbnail copy moves a window far below the screen and back
// within milliseconds, and that moment says nothing of where the program put it. A window still out of sight
// after limitMs is taken where it stays. Empty when the window is gone. `read` replaces GetWindowRect in tests.
RECT WindowPlaceInSight(HWND window, DWORD limitMs = 2000,
                        const std::function<BOOL(HWND, RECT*)>& read = std::function<BOOL(HWND, RECT*)>());
