#pragma once
#include <windows.h>

// The Strip's query interface, called on the callers' threads. The slot order is the modules' contract.
struct IStrip {
    virtual bool IsShown() = 0;
    // The strip window is visible or sliding in.
    virtual bool IsVisibleOrShowing() = 0;
    // Opens the address in the web browser.
    virtual int OpenUrl(const char* url) = 0;
    // Combines the address with the base (null: none) and opens it; `ignored` is not read.
    virtual int OpenRelativeUrl(const char* base, const char* url, int ignored) = 0;
    // The combined address into `out`, a buffer of 2084 characters.
    virtual int CombineUrl(const char* base, const char* url, char* out) = 0;
    // The "Send to a Friend" window exists and is visible.
    virtual bool IsFriendWindowVisible() = 0;
};
