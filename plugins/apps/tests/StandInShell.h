#pragma once
// A stand-in for the shell's list of folder windows (the test machine's shell has none): each item a browser of
// a folder window, reached as the Explorer handler reaches the shell's own.
#include <windows.h>
#include <unknwn.h>

#include <string>

namespace standin {

// The folder windows the next lists hold (shared by all of them). An empty folder stands for one without a
// file-system path (My Computer).
void AddShellWindow(HWND window, const std::string& folder);
void ClearShellWindows();
// A new list (IShellWindows), one reference.
IUnknown* NewShellWindows();

}  // namespace standin
