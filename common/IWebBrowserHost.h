#pragma once
#include <windows.h>
#include <exdisp.h>
#include <oaidl.h>

#include "IHtmlDocument.h"
#include "IObject.h"

// An optional handler of the browser host's ambient dispatch: every Invoke the control makes on it is handed
// over with its eight arguments unchanged, and its result returned to the control.
struct IBrowserEvents : IObject {
    virtual HRESULT OnEvent(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError) = 0;
};

// The system's web-browser control embedded in place in a caller's window. Results are 0 or -1 unless said
// otherwise; every operation on a host without a control fails. Used on the thread that created it, which has
// initialised OLE.
struct IWebBrowserHost : IObject {
    // Embeds the control over the parent's whole client area and navigates to url when one is given. reserved is
    // not looked at. -1 when the host already holds a control or the control cannot be made.
    virtual int Create(int reserved, HWND parent, const char* url, IBrowserEvents* handler) = 0;
    // Keeps the handler (-1 before Create).
    virtual int SetEventHandler(IBrowserEvents* handler) = 0;
    virtual int Navigate(const char* url) = 0;
    // The control with a new reference, or null.
    virtual IWebBrowser2* GetWebBrowser2() = 0;
    // The loaded page's document (new reference), or null when there is none or it is not HTML.
    virtual IHtmlDocument* GetDocument() = 0;
    // Waits, pumping the control's own messages, until the page has loaded: 0, or -1 on timeout or error. The
    // wait never lasts longer than the host's longest page wait, whatever ms says.
    virtual int WaitComplete(unsigned ms) = 0;
    // Left, top, width and height of the control in the parent's client coordinates.
    virtual int SetRect(const RECT* rect) = 0;
    // The inner HTML of the page's root element, in ANSI, cut to the buffer and always terminated.
    virtual int GetHtml(char* buffer, int size) = 0;
    virtual int GoBack() = 0;
    virtual int GoForward() = 0;
    virtual int GetLocationURL(char* buffer, int size) = 0;
    // Lets the control translate a keyboard message: 1 when it used the key, 0 when it did not, -1 for a null
    // message, without an in-place active control, or on error.
    virtual int TranslateAccelerator(MSG* message) = 0;
    // Runs the code in the page's window as JavaScript; the script's own failure is not reported.
    virtual int ExecScript(const char* code) = 0;
};
