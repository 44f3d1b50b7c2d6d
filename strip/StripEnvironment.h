#pragma once
#include <windows.h>

struct IHost;
struct IGuiControl;
struct IVeveMiniMap;
struct IDial;

// What the strip reads from the desktop at each auto-hide tick.
struct StripInput {
    POINT cursor;              // screen coordinates
    HWND focus;                // the keyboard focus of the strip thread
    bool leftButtonDown;
    DWORD foregroundThread;    // the thread of the foreground window, 0 when there is none
    bool foregroundMoveSize;   // a window of the foreground thread is in a move or size loop
};

// What the Strip takes from its surroundings: the clock, the screen, the input state, the answers to its
// questions, the mini-map and dial libraries and the web browser. The defaults are the running system's;
// tests replace single operations.
class StripEnvironment {
public:
    StripEnvironment() = default;
    virtual ~StripEnvironment() = default;
    StripEnvironment(const StripEnvironment&) = delete;
    StripEnvironment& operator=(const StripEnvironment&) = delete;

    virtual DWORD Now();
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual void ReadInput(StripInput* out);
    // How often an open file panel completes the next visible row of its list, in milliseconds.
    virtual int RowFillPeriod();
    // A message box without owner, captioned "Marrowins" and topmost; flags are the icon and buttons.
    virtual int Ask(const char* text, UINT flags);

    // The mini-map and dial libraries (the Strip's module binds them; without them nothing can be made).
    virtual int RegisterMapControl(IHost* host);
    virtual int CreateMiniMap(IHost* host, IVeveMiniMap** out, IGuiControl* mapControl);
    virtual int DestroyMiniMap(IVeveMiniMap* miniMap);
    virtual int CreateDial(IHost* host, IDial** out);
    virtual int DestroyDial(IDial* dial);

    // Starts the user's web browser on the address; -1 when it cannot be started.
    virtual int OpenInBrowser(const char* url);
};

// The environment every Strip class uses; never null. Replacing it hands the old one back to the caller.
StripEnvironment* GetStripEnvironment();
StripEnvironment* SetStripEnvironment(StripEnvironment* environment);

// The message boxes of the Strip.
int ShowError(const char* text);          // MB_ICONERROR | MB_OK
int AskQuestion(const char* text, UINT buttons);  // MB_ICONQUESTION with the buttons
