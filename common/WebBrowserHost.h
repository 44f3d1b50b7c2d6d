#pragma once
#include <windows.h>

#include "IWebBrowserHost.h"

// The longest any page wait lasts, whatever its caller asks: a page that never finishes (or a control that never
// reports it) must not hold the thread for ever.
const DWORD kLongestPageWaitMs = 60000;

struct PageWaitSettings {
    DWORD(WINAPI* now)() = GetTickCount;
    DWORD longestWaitMs = kLongestPageWaitMs;
};

IWebBrowserHost* NewWebBrowserHost(const PageWaitSettings& settings = PageWaitSettings());
IObject* MakeWebBrowserHost();
