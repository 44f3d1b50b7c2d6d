#pragma once
#include <windows.h>
#include <unknwn.h>

#include <map>
#include <string>
#include <vector>

// A stand-in for the Shockwave Flash control (the test machine has no Flash Player): a windowless ActiveX
// control registered for this process under the player's class. It answers what the library's control site and
// Flash host call: creation through OLE, host names, the show and hide verbs (during which it activates itself
// windowless through the site and asks the site to redraw it, as the real control does), drawing through its
// view object, one connection point for the player's events, and the scripting members the host uses by name.
// One control at a time is recorded.
namespace standin {

struct FlashScript {
    HRESULT createResult = S_OK;
    HRESULT invokeResult = S_OK;    // every scripting call
    bool hasEvents = true;          // offers the events' connection point
    HRESULT adviseResult = S_OK;
    long frame = 7;
    long totalFrames = 40;
    DWORD pixel = 0x80402010;       // what Draw writes over the bounds (premultiplied ARGB)
};

struct FlashRecord {
    int made = 0;
    bool alive = false;
    std::wstring hostNames[2];
    std::vector<LONG> verbs;
    bool siteHasWindowless = false;           // the site offered the windowless in-place site
    std::map<std::string, HRESULT> answers;   // the site's answers to what the control asked during its show
    HWND siteWindow = nullptr;                // IOleWindow::GetWindow of the in-place site
    HWND frameWindow = nullptr;               // GetWindowContext's frame window and whether a frame came
    bool frameGiven = false;
    bool documentGiven = true;
    RECT position = {}, clip = {};
    DWORD hostInfoFlags = 0;
    int draws = 0;
    DWORD drawAspect = 0;
    RECT drawBounds = {};
    bool drawnIntoClearBitmap = false;        // every pixel of the DC's 32-bit bitmap was 0 when Draw began
    int advises = 0;
    int unadvises = 0;
    bool sinkAnswersEvents = false;           // the advised sink answered the events' interface
    HRESULT sinkService = S_OK;               // its answer to a service query
    std::wstring wmode, movie;
    bool playing = false;
    bool closed = false;
    bool siteCleared = false;
};

FlashScript& Flash();
FlashRecord& FlashSeen();
void ResetFlash();

// Asks the site of the live control to redraw it (the control's InvalidateRect). false without a control.
bool InvalidateFlash();

// Registers the stand-in under the player's class for this process, for the scope.
class FlashRegistration {
public:
    FlashRegistration();
    ~FlashRegistration();
    FlashRegistration(const FlashRegistration&) = delete;
    FlashRegistration& operator=(const FlashRegistration&) = delete;
    bool ok() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
};

}  // namespace standin
