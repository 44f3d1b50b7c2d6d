#pragma once
// Stand-ins for the browsers' objects (neither browser is on the test machine): Internet Explorer's page
// document with its browser, a new Internet Explorer instance, and Firefox's accessible content windows.
#include <windows.h>
#include <unknwn.h>

#include <functional>
#include <string>

namespace standin {

// A page document (IHTMLDocument2, IServiceProvider) whose browser's LocationURL is the address. One reference.
IUnknown* NewIeDocument(const char* url);

// How the next new Internet Explorer instances behave; their calls go to Calls() as "Browser.Navigate('...',
// empty, empty, empty, empty)", "Browser.Left=100", ..., "Browser.Visible=true".
struct IeBrowserScript {
    HRESULT navigateResult = S_OK;
    // Called when an instance is made visible, with its address and rectangle (for a window to appear).
    std::function<void(const std::string& url, const RECT& rect)> onShown;
};
IeBrowserScript& IeBrowser();
// A new instance (IWebBrowser2), one reference.
IUnknown* NewIeBrowser();

// A content window's accessible object (IAccessible with the document interface) giving the address; null:
// reading the address fails. One reference.
IUnknown* NewFirefoxContent(const char* url);

}  // namespace standin
