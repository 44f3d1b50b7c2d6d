#pragma once
#include <windows.h>

#include <functional>
#include <string>

// What end-to-end tests use to act as the user on the test display and to record what it showed.

// Runs xdotool (the real mouse and keyboard of the X display) with the arguments; false when it cannot start.
bool Xdotool(const std::string& args);

// A screenshot of the whole screen into the build tree (build/screenshots/NAME.bmp).
void SaveScreenshot(const char* name);

// Polls `done` every 50 ms for at most limitMs; true once it holds.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs);
