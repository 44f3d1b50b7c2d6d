#pragma once
// The base of every handler of the plug-in, the waits it allows itself, and the helpers the handlers share.
#include <windows.h>
#include <oaidl.h>

#include <string>

#include "loopfiles/IAppHandler.h"

// How long a handler waits on another application, and how it starts one. The defaults are the running
// system's; tests shorten the limits and replace the start of a program that the test machine lacks.
struct HandlerPlatform {
    DWORD htmlObjectMs = 1000;      // Internet Explorer's answer to WM_HTML_GETOBJECT
    DWORD accessibleMs = 1000;      // a window's answer to the request for its accessible or native object
    DWORD firefoxWindowMs = 6000;   // a new Firefox window after its start
    DWORD pollMs = 30;              // between two looks for a new window
    DWORD explorerWindowMs = 5000;  // a new folder window among the shell's windows after the open
    DWORD explorerAnswerMs = 5000;  // that window's answer before it is placed
    DWORD readerCommandMs = 1000;   // the PDF reader's answer to its properties command
    DWORD readerWindowMs = 10000;   // the PDF reader's window after its start
    DWORD outlookWakeMs = 5000;     // Outlook's answer to the request to register itself
    // Opens a file or starts a program as the shell does; the started process (or null) goes to *process when
    // it is asked for. False when the shell could not open it.
    bool (*shellOpen)(const char* file, const char* parameters, int show, HANDLE* process) = nullptr;
};
HandlerPlatform& Platform();
bool ShellOpen(const char* file, const char* parameters, int show, HANDLE* process);

// The defaults of the handler interface; each handler supplies its class, name, capture and restore.
// Nothing thrown inside a handler may reach the loop store, another module: each operation that can allocate
// runs its body through one of these.
template <class F>
char* GuardText(F body)
{
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}
template <class F>
int GuardStatus(F body)
{
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

// No virtual destructor: it would take table slots before the operations that a handler family adds after the
// nine of the interface. The plug-in deletes each handler as the class it made.
class AppHandlerBase : public IAppHandler {
public:
    bool HasDocuments() override { return false; }
    int UnpackDocuments(const char*, const char*, int) override { return -1; }
    int EndRestore() override { return 0; }
    int GetContentSize(HWND, int*, int*) override { return -1; }
    int FreeText(char* text) override
    {
        delete[] text;
        return 0;
    }

protected:
    ~AppHandlerBase() = default;
};

// Restore and Capture of a handler, each run through its guard. Handler supplies RestoreWindow and CaptureWindow,
// reached without table slots of their own, so the operations a handler family adds keep their places.
template <class Handler, class Base>
class GuardedHandler : public Base {
public:
    int Restore(const char* stateText, const RECT* screenRect, const char* folder) override
    {
        return GuardStatus([&] { return static_cast<Handler*>(this)->RestoreWindow(stateText, screenRect, folder); });
    }
    char* Capture(HWND window, const char* dataFile) override
    {
        return GuardText([&] { return static_cast<Handler*>(this)->CaptureWindow(window, dataFile); });
    }

protected:
    ~GuardedHandler() = default;
};

// A handler whose windows' documents travel in a document pack, unpacked into the folder the store gives the
// window (one of its own, so same-named documents of two windows do not meet); the restore that follows the
// unpacking of its window reads the documents from there.
class DocumentPackHandler : public AppHandlerBase {
public:
    bool HasDocuments() override { return true; }
    int UnpackDocuments(const char* dataFile, const char* folder, int overwrite) override
    {
        return GuardStatus([&] { return UnpackInto(dataFile, folder, overwrite); });
    }

protected:
    // The folder the restore of this window reads from: the one its documents were unpacked into, when the
    // store unpacked them right before, else the folder given.
    std::string DocumentsFolder(const char* folder);

protected:
    ~DocumentPackHandler() = default;

private:
    int UnpackInto(const char* dataFile, const char* folder, int overwrite);

    std::string unpackedFrom_;
    std::string unpackedInto_;
};

// The window's object of that id (WM_GETOBJECT), as AccessibleObjectFromWindow gives it, but waiting no longer
// than the platform's limit for the application to answer. S_OK with the object, else a failure.
HRESULT AccessibleObjectWithin(HWND window, LONG objectId, REFIID iid, void** out);

// Finds the first descendant of parent with exactly this class (and title, when given) and asks it for its
// application's native object model. -1 when none matches or none comes back.
int FindChildNativeObject(HWND parent, const char* windowClass, IDispatch** out, const char* title);

int PixelsToPointsX(int pixels);
int PixelsToPointsY(int pixels);

// The plain file name at the end of a path: the text after the last of '\', '/' and ':'. A new copy
// (delete[]), or null when nothing usable is left ("", "." or "..").
char* GetFileNamePart(const char* path);
// Whether the text can name a file inside a folder: no separator, no drive, not "." or "..".
bool IsPlainFileName(const char* name);

// Without a folder, the name itself. With a folder, the folder and the plain file name at the end of the name,
// so that a name from a loop file cannot lead out of the folder its documents were unpacked into. False when
// the name has no plain file name or the result does not fit.
bool JoinDirAndName(const char* name, const char* folder, char* out, int size);

// The text as one command-line argument in double quotes. Backslashes before the closing quote are doubled, so
// they stay backslashes instead of turning the quote into a character. The text must not hold a quote.
std::string QuotedArgument(const std::string& text);

bool FileExists(const char* path);

// Whether an address from a loop file may be opened: loop files travel between users by mail, so only the
// schemes of pages and files (http, https, ftp, file) are taken, never one that runs script (javascript:,
// vbscript:, data: and the like) in the browser that opens it.
bool IsOpenableAddress(const char* address, size_t length);
char* DuplicateText(const char* text);
char* DuplicateText(const std::string& text);
