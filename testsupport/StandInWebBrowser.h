#pragma once
#include <windows.h>
#include <unknwn.h>

#include <string>

// A stand-in for the WebBrowser control, which navigates here but never loads a page (no HTML engine). It
// answers only what the library's browser host calls: creation through OLE, host names, the show verb (during
// which it activates itself in place through the site, as the real control does), IWebBrowser2 navigation with
// a ready state that the test scripts, the document the test gives it, history, position, location and keyboard
// translation. One control at a time is recorded.
namespace standin {

// How the next controls behave. Reset with ResetBrowser.
struct BrowserScript {
    HRESULT createResult = S_OK;       // the class factory's answer
    HRESULT doVerbResult = S_OK;
    int readsUntilComplete = 0;        // get_ReadyState reads answered "loading" before "complete"; -1: never
    int readsUntilFailure = -1;        // reads after which get_ReadyState fails; -1: never
    bool inPlaceActive = true;         // whether the control offers IOleInPlaceActiveObject
    HRESULT translateResult = S_FALSE; // IOleInPlaceActiveObject::TranslateAccelerator
    HRESULT historyResult = S_OK;      // GoBack and GoForward
    HRESULT navigateResult = S_OK;
    IUnknown* document = nullptr;      // given (with a new reference) as the page's document; not owned
    bool documentNotHtml = false;      // gives an object that is not an HTML document instead
    bool completeByMessage = false;    // the page completes only once the control's own posted message is run
    std::wstring location;             // when set, the location reported instead of the last address navigated to
};

// What the last control saw.
struct BrowserRecord {
    int made = 0;                 // controls made
    bool alive = false;           // the last control still has references
    IUnknown* site = nullptr;     // its client site (borrowed; valid while the host lives)
    std::wstring hostNames[2];
    int navigations = 0;
    std::wstring url;
    int readyStateReads = 0;
    long left = -1, top = -1, width = -1, height = -1;
    int backs = 0, forwards = 0;
    bool activated = false;       // went through in-place activation during the show verb
    RECT windowRect = {};         // position rectangle given by GetWindowContext
    HWND frameWindow = nullptr;   // frame window given by GetWindowContext
    bool frameGiven = false;      // GetWindowContext gave an in-place frame
    ULONG hostInfoSize = 0;
    DWORD hostInfoFlags = 0;
    RECT objectRect = {};         // last SetObjectRects position
    RECT clipRect = {};
    int translated = 0;
    bool closed = false;
    bool siteCleared = false;
};

BrowserScript& Browser();
BrowserRecord& BrowserSeen();
void ResetBrowser();

// Registers the stand-in control and the stand-in MSHTML document class for this process, for the scope.
class ClassRegistration {
public:
    ClassRegistration();
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    bool ok() const { return browserCookie_ != 0 && documentCookie_ != 0; }

private:
    DWORD browserCookie_ = 0;
    DWORD documentCookie_ = 0;
};

}  // namespace standin
