#pragma once
#include <windows.h>

#include "IWindow.h"

// The window class of every window the system creates (other programs look for it).
constexpr const char kWindowClassName[] = "QVWnd";

// A new empty Window with one reference (what CreateObject makes for type 0).
IWindow* NewWindow();
