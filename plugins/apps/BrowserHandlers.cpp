// Internet Explorer and Firefox: the pages a window shows, and a new window opening them.
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <objbase.h>
#include <oleacc.h>
#include <servprov.h>

#include <cstring>
#include <string>
#include <vector>

#include "Automation.h"
#include "BrowserHandlers.h"
#include "common/Text.h"

// Turns a browser window into a text of page addresses, and such a text back into a placed window.
// Internet Explorer is reached through COM, from its server window to the document and on to the
// browser object. Firefox is read through accessibility objects, one per content window, and
// restored by a command line followed by a wait for the new window. Its addresses are joined with
// a bar, which capture writes and FirefoxParameters splits again. Capturing returns null when the
// expected windows are not found, and restoring returns 0 or -1.
const IID IID_ISimpleDOMDocument = {0x0D68D6D0, 0xD93D, 0x4D08, {0xA3, 0x0D, 0xF0, 0x0D, 0xD1, 0xF4, 0x5B, 0x24}};

namespace {

const int kMaxContentWindows = 128;
// Counted per content window but shared by the whole list: three windows give 6252 characters
// together.
const size_t kUrlRoom = 2084;

HWND DocumentView(HWND frame)
{
    HWND view = FindWindowExA(frame, nullptr, "Shell DocObject View", nullptr);
    if (!view) {
        // Browsers with tabs keep the view one level down.
        if (HWND tab = FindWindowExA(frame, nullptr, "TabWindowClass", nullptr)) {
            view = FindWindowExA(tab, nullptr, "Shell DocObject View", nullptr);
        }
    }
    return view;
}

struct ContentWindows {
    std::vector<HWND> found;
};

// Called for each descendant of the frame, and takes the first matching direct child of each.
// Returning FALSE at 128 entries ends the enumeration.
BOOL CALLBACK CollectContent(HWND descendant, LPARAM param)
{
    ContentWindows* content = reinterpret_cast<ContentWindows*>(param);
    if (HWND c = FindWindowExA(descendant, nullptr, "MozillaContentWindowClass", nullptr)) {
        content->found.push_back(c);
    }
    return content->found.size() < kMaxContentWindows;
}

// Each step needs the pointer filled by the one before, so the order of the conditions matters.
// The caller frees the result with delete[].
char* ContentUrl(HWND content)
{
    Ref<IAccessible> accessible;
    Ref<ISimpleDOMDocument> document;
    UniqueBstr url;
    if (FAILED(AccessibleObjectWithin(content, OBJID_CLIENT, IID_IAccessible, OutVoid(accessible))) ||
        !accessible || FAILED(accessible->QueryInterface(IID_ISimpleDOMDocument, OutVoid(document))) ||
        !document || FAILED(document->get_URL(url.Out())) || !url.Get()) {
        return nullptr;
    }
    return BstrToAnsi(url.Get());
}

// FindWindowA gives only the frontmost window of the class. If that one is hidden or disabled the
// result is null, and no window behind it is tried.
HWND UsableFirefoxWindow()
{
    HWND w = FindWindowA("MozillaUIWindowClass", nullptr);
    return w && IsWindowVisible(w) && IsWindowEnabled(w) ? w : nullptr;
}

}  // namespace

char* IeHandler::CaptureWindow(HWND window, const char* dataFile)
{
    // A null window must not get through, because FindWindowExA with a null parent searches the
    // desktop's children instead.
    HWND view = window ? DocumentView(window) : nullptr;
    HWND server = view ? FindWindowExA(view, nullptr, "Internet Explorer_Server", nullptr) : nullptr;
    if (!server) {
        return nullptr;
    }
    DWORD_PTR answer = 0;
    UINT message = RegisterWindowMessageA("WM_HTML_GETOBJECT");
    // The timeout keeps a browser that does not respond from blocking the capture.
    if (!message || !SendMessageTimeoutA(server, message, 0, 0, SMTO_ABORTIFHUNG, Platform().htmlObjectMs, &answer) ||
        !answer) {
        return nullptr;
    }
    Ref<IHTMLDocument2> document;
    Ref<IServiceProvider> services;
    Ref<IWebBrowser2> browser;
    UniqueBstr url;
    // The document only leads to the browser object that hosts it, whose location is the address
    // to save. The message's answer can be turned into an interface only once.
    if (FAILED(ObjectFromLresult(answer, IID_IHTMLDocument2, 0, OutVoid(document))) || !document ||
        FAILED(document->QueryInterface(IID_IServiceProvider, OutVoid(services))) || !services ||
        FAILED(services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, OutVoid(browser))) || !browser ||
        FAILED(browser->get_LocationURL(url.Out())) || !url.Get()) {
        return nullptr;
    }
    return BstrToAnsi(url.Get());
}

int IeHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    if (!stateText || !screenRect || !IsOpenableAddress(stateText, strlen(stateText))) {
        return -1;
    }
    Ref<IWebBrowser2> browser;
    if (FAILED(CoCreateInstance(CLSID_InternetExplorer, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, IID_IWebBrowser2,
                                OutVoid(browser))) ||
        !browser) {
        return -1;
    }
    UniqueBstr url(AnsiToBstr(stateText));
    // Empty variants stand for the optional flags, target frame, post data and headers. They own
    // nothing and need no clearing.
    VARIANT empty[4];
    for (VARIANT& v : empty) {
        VariantInit(&v);
    }
    if (!url.Get() || FAILED(browser->Navigate(url.Get(), &empty[0], &empty[1], &empty[2], &empty[3]))) {
        browser->Quit();  // the instance made for this page would otherwise stay behind, hidden
        return -1;
    }
    // A new instance starts hidden, so it is placed first and shown last. Width and height are
    // differences: left 100 and right 900 give 800.
    browser->put_Left(screenRect->left);
    browser->put_Top(screenRect->top);
    browser->put_Width(screenRect->right - screenRect->left);
    browser->put_Height(screenRect->bottom - screenRect->top);
    browser->put_Visible(VARIANT_TRUE);
    return 0;
}

char* FirefoxHandler::CaptureWindow(HWND window, const char* dataFile)
{
    HWND frame = window ? FindWindowExA(window, nullptr, "MozillaWindowClass", nullptr) : nullptr;
    if (!frame) {
        return nullptr;
    }
    ContentWindows content;
    EnumChildWindows(frame, CollectContent, reinterpret_cast<LPARAM>(&content));
    const size_t room = content.found.size() * kUrlRoom;
    std::string text;
    // Goes from the last window found to the first: A, B, C is saved as C|B|A.
    for (auto it = content.found.rbegin(); it != content.found.rend(); ++it) {
        char* url = ContentUrl(*it);
        // The 1 is for the bar. An address that does not fit is skipped, and a shorter one after
        // it may still be added.
        if (url && text.size() + strlen(url) + 1 < room) {
            text += url;
            text += '|';
        }
        delete[] url;
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return DuplicateText(text);
}

// Builds the command line from the addresses that may be opened, in their saved order. Null and
// empty text both give the prefix with an empty argument, which RestoreWindow uses to recognise
// that nothing was left.
std::string FirefoxParameters(const char* stateText)
{
    const std::string prefix = "-new-window ";
    std::string pages;
    const char* p = stateText;
    while (p && *p) {
        const char* bar = strchr(p, '|');
        size_t length = bar ? static_cast<size_t>(bar - p) : strlen(p);
        if (!IsOpenableAddress(p, length)) {
            p = bar ? bar + 1 : nullptr;  // an address that would run script stays out
            continue;
        }
        size_t more = length + (pages.empty() ? 0 : 1);
        // The 2 leaves room for the quotes. The prefix has 12 characters, so after a first address
        // of 20, one of 30 needs 12 + 20 + 31 + 2 = 65.
        if (prefix.size() + pages.size() + more + 2 > kMaxFirefoxParameters) {
            break;  // this address would not fit whole: it and the rest stay out
        }
        if (!pages.empty()) {
            pages += '|';
        }
        pages.append(p, length);
        p = bar ? bar + 1 : nullptr;
    }
    return prefix + QuotedArgument(pages);
}

int FirefoxHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    // A quote would end the argument early and let the rest of the text become options of its own.
    if (!stateText || !screenRect || strchr(stateText, '"')) {
        return -1;
    }
    std::string parameters = FirefoxParameters(stateText);
    // An empty saved text passes this check, and Firefox is started without an address.
    if (stateText[0] && parameters == FirefoxParameters("")) {
        return -1;  // pages were saved, none of them may be opened
    }
    // Must be taken before the launch, since the new window is recognised only by differing from
    // this one.
    HWND before = UsableFirefoxWindow();
    if (!ShellOpen("firefox.exe", parameters.c_str(), SW_SHOW, nullptr)) {
        return -1;
    }
    const HandlerPlatform& platform = Platform();
    const DWORD start = GetTickCount();
    HWND opened = nullptr;
    for (;;) {
        HWND now = UsableFirefoxWindow();
        if (now && now != before) {
            opened = now;
            break;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. The test follows the search, so even a limit of 0 looks once.
        if (GetTickCount() - start >= platform.firefoxWindowMs) {
            break;
        }
        Sleep(platform.pollMs);
    }
    // Firefox may have been started by now, but without a window to place the restore counts as
    // failed.
    if (!opened) {
        return -1;
    }
    SetWindowPos(opened, HWND_TOP, screenRect->left, screenRect->top, screenRect->right - screenRect->left,
                 screenRect->bottom - screenRect->top, SWP_SHOWWINDOW);
    return 0;
}
