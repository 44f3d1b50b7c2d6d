#pragma once
#include <windows.h>

// Everything the input manager reads from the machine on a tick, behind one small interface so that tests can
// drive it step by step. The default is the real Win32 calls.
struct InputSource {
    struct Screen {
        int width;   // SM_CXSCREEN
        int height;  // SM_CYSCREEN
        int ppiX;    // LOGPIXELSX of the screen DC
        int ppiY;    // LOGPIXELSY of the screen DC
    };

    virtual DWORD Now() = 0;  // GetTickCount milliseconds; compare only as unsigned differences
    virtual Screen ReadScreen() = 0;
    // False when the position cannot be read (the caller keeps the last one).
    virtual bool ReadCursor(POINT* at) = 0;
    virtual SHORT AsyncKeyState(int vk) = 0;  // GetAsyncKeyState

protected:
    ~InputSource() = default;
};

// The real machine: one shared instance serves every input manager, any thread.
InputSource* Win32Input();
