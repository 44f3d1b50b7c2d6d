#pragma once
// Stand-in windows of other applications, owned by a thread of their own (so that calls into them cross threads
// as calls into another application do, and their time limits apply): the window classes the handlers look
// for, answering the object requests the applications answer.
#include <windows.h>
#include <unknwn.h>

#include <functional>
#include <string>
#include <vector>

namespace standin {

struct WindowScript {
    IUnknown* nativeObject = nullptr;  // WM_GETOBJECT for the native object model, given as IDispatch
    IUnknown* clientObject = nullptr;  // WM_GETOBJECT for the client area, given as IAccessible
    IUnknown* htmlDocument = nullptr;  // the registered "WM_HTML_GETOBJECT", given as IHTMLDocument2
    DWORD answerDelayMs = 0;           // how long the window hangs before it answers those
    // The PDF reader's properties command (WM_COMMAND 6014) opens a "Document Properties" window of this
    // process with these texts as Static children, after the delay; none: the command does nothing.
    std::vector<std::string> properties;
    DWORD propertiesDelayMs = 0;
    std::function<void()> onWake;      // what WM_USER + 18 does (Outlook registers itself)
};

class WindowThread {
public:
    WindowThread();
    ~WindowThread();  // destroys its windows and ends the thread
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // A window of that class (registered on first use) on the thread; a child when a parent is given.
    HWND Create(const char* windowClass, HWND parent, const char* title, const WindowScript& script = WindowScript(),
                RECT rect = RECT{0, 0, 200, 150}, bool visible = false);
    // Runs the function on the window thread and waits for it.
    void Run(const std::function<void()>& work);
    DWORD ThreadId() const { return threadId_; }

private:
    static DWORD WINAPI Main(LPVOID self);

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE ready_ = nullptr;
};

// Top-level windows of this process titled "Document Properties" that are still open.
int CountPropertiesWindows();

}  // namespace standin
