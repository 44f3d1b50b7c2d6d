#pragma once
// The browser handlers: Internet Explorer and Firefox windows, described by the addresses of their pages.
#include <windows.h>
#include <unknwn.h>

#include "HandlerBase.h"

// Mozilla's accessibility interface of a document; only its first operation, the document's address, is used.
struct ISimpleDOMDocument : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_URL(BSTR* url) = 0;
};
extern const IID IID_ISimpleDOMDocument;

// The longest parameter text a started program is given (the command line of a process holds 32767
// characters).
const size_t kMaxFirefoxParameters = 32000;

// The parameters that open the pages of a Firefox state in a new window: whole addresses from the first on, as
// many as fit.
std::string FirefoxParameters(const char* stateText);

class IeHandler final : public GuardedHandler<IeHandler, AppHandlerBase> {
public:
    const char* GetWindowClass() override { return "IEFrame"; }
    const char* GetAppName() override { return "Internet Explorer"; }
    bool HasDocuments() override { return true; }

private:
    friend class GuardedHandler<IeHandler, AppHandlerBase>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};

class FirefoxHandler final : public GuardedHandler<FirefoxHandler, AppHandlerBase> {
public:
    const char* GetWindowClass() override { return "MozillaUIWindowClass"; }
    const char* GetAppName() override { return "Firefox"; }
    bool HasDocuments() override { return true; }

private:
    friend class GuardedHandler<FirefoxHandler, AppHandlerBase>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
};
