// Explorer folder windows through the shell's window list, and the PDF reader through its properties dialog.
#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>

#include "Automation.h"
#include "DocPack.h"
#include "ShellHandlers.h"
#include "common/Text.h"

namespace {

// A shell window list that never ends its items must not hold the caller for ever.
const long kMaxShellWindows = 1024;
// Sent to the reader as a menu command by the capture, which then expects the properties dialog to
// be open.
const int kReaderCommandProperties = 6014;

// The list covers all shell windows of the session. Null on failure; otherwise the caller owns the
// reference.
IShellWindows* NewShellWindows()
{
    IShellWindows* windows = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                    CLSCTX_REMOTE_SERVER,
                                IID_IShellWindows, reinterpret_cast<void**>(&windows)))) {
        return nullptr;
    }
    return windows;
}

// A window's automation object does not offer its browser directly; it has to be asked for as a
// service. Null when the item provides none.
IShellBrowser* BrowserOfItem(IDispatch* item)
{
    Ref<IServiceProvider> services;
    IShellBrowser* browser = nullptr;
    if (FAILED(item->QueryInterface(IID_IServiceProvider, OutVoid(services))) || !services ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(&browser)))) {
        return nullptr;
    }
    return browser;
}

// Visits the shell's windows in order until the visitor says it has found its window.
template <class Visit>
void ForEachShellWindow(IShellWindows* windows, Visit visit)
{
    for (long i = 0; i < kMaxShellWindows; ++i) {
        VARIANT index = VariantLong(i);
        Ref<IDispatch> item;
        HRESULT hr = windows->Item(index, item.Out());
        // S_FALSE is a success code, so FAILED alone would miss it. It and a null item both end
        // the walk like an error, since the list has no more to give.
        if (FAILED(hr) || hr == S_FALSE || !item) {
            return;
        }
        if (visit(item.Get())) {
            return;
        }
    }
}

// Null for an item that is not a browser window, so it can never match the non-null window a
// capture looks for.
HWND WindowOfItem(IDispatch* item)
{
    Ref<IWebBrowserApp> app;
    SHANDLE_PTR handle = 0;
    if (FAILED(item->QueryInterface(IID_IWebBrowserApp, OutVoid(app))) || !app || FAILED(app->get_HWND(&handle))) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(handle);
}

void PlaceOnTop(HWND window, const RECT* r)
{
    // The call wants a size, not a corner: the rectangle 100, 50, 900, 650 becomes 800 by 600 at
    // 100, 50. HWND_TOP raises the window without keeping it above others for good.
    SetWindowPos(window, HWND_TOP, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_SHOWWINDOW);
}

// Travels through the enumeration's LPARAM: process goes in, and found stays null unless a window
// matches.
struct ReaderDialogSearch {
    DWORD process;
    HWND found;
};

// Both the process and the exact title must match, so another program's dialog of the same title
// is passed over. FALSE ends the enumeration at the first match.
BOOL CALLBACK MatchReaderDialog(HWND window, LPARAM param)
{
    ReaderDialogSearch* search = reinterpret_cast<ReaderDialogSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[128] = "";
    if (process == search->process && GetWindowTextA(window, title, sizeof title) > 0 &&
        strcmp(title, "Document Properties") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Carries what was read from one child window to the next, as a value is recognised only by the
// label before it.
struct PropertyTexts {
    std::string previous;
    std::string name;
    std::string location;
    bool haveName = false;
};

// Static texts come in order as label and value: after "File:" the text "a.pdf" becomes the name,
// after "Location:" the text "C:\Docs\" the location. Children of other classes are skipped
// without touching previous, so they may stand between a label and its value.
BOOL CALLBACK ReadPropertyText(HWND child, LPARAM param)
{
    PropertyTexts* texts = reinterpret_cast<PropertyTexts*>(param);
    char name[32];
    if (GetClassNameA(child, name, sizeof name) <= 0 || strcmp(name, "Static") != 0) {
        return TRUE;
    }
    char text[260] = "";
    GetWindowTextA(child, text, sizeof text);
    if (texts->previous == "File:") {
        texts->name = text;
        texts->haveName = true;
    } else if (texts->previous == "Location:") {
        texts->location = text;
    }
    texts->previous = text;
    return TRUE;
}

struct ReaderWindowSearch {
    DWORD process;
    HWND found;
};

// Looks only at windows of the started process, so a reader the user already had is not taken
// while that process still runs.
BOOL CALLBACK MatchReaderWindow(HWND window, LPARAM param)
{
    ReaderWindowSearch* search = reinterpret_cast<ReaderWindowSearch*>(param);
    char name[32];
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && GetClassNameA(window, name, sizeof name) > 0 &&
        strcmp(name, "AdobeAcrobat") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The reader's window after its start: the started process's own, or, when that process handed the document
// to a reader already running and ended, that reader's. Null when none appears in time.
HWND WaitForReaderWindow(HANDLE process)
{
    const HandlerPlatform& platform = Platform();
    // Taken before the wait for idle, so both waits share one limit. The unsigned difference stays
    // right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 milliseconds.
    const DWORD start = GetTickCount();
    if (process) {
        WaitForInputIdle(process, platform.readerWindowMs);
    }
    const DWORD id = process ? GetProcessId(process) : 0;
    for (;;) {
        // Asked anew in each round, because the process may hand its document over and end at any
        // time during the wait. Without a process handle the search goes straight to any reader
        // window.
        bool ended = !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        HWND found = nullptr;
        if (ended) {
            found = FindWindowA("AdobeAcrobat", nullptr);
        } else {
            ReaderWindowSearch search = {id, nullptr};
            EnumWindows(MatchReaderWindow, reinterpret_cast<LPARAM>(&search));
            found = search.found;
        }
        // The time is tested after the search, so at least one search is made even when the wait
        // for idle has used up the limit.
        if (found || GetTickCount() - start >= platform.readerWindowMs) {
            return found;
        }
        Sleep(platform.pollMs);
    }
}

}  // namespace

// Goes from the browser to its view, the view's folder and that folder's item list, which is then
// turned into a path. The buffer must hold MAX_PATH characters and is left empty on every failure.
bool ShellWindowFolder(IShellBrowser* browser, char* path)
{
    path[0] = '\0';
    Ref<IShellView> view;
    Ref<IFolderView> folderView;
    Ref<IPersistFolder2> folder;
    LPITEMIDLIST items = nullptr;
    if (!browser || FAILED(browser->QueryActiveShellView(view.Out())) || !view ||
        FAILED(view->QueryInterface(IID_IFolderView, OutVoid(folderView))) || !folderView ||
        FAILED(folderView->GetFolder(IID_IPersistFolder2, OutVoid(folder))) || !folder ||
        FAILED(folder->GetCurFolder(&items)) || !items) {
        return false;
    }
    // Folders without a place in the file system, such as the Control Panel, have no path and give
    // false.
    bool ok = SHGetPathFromIDListA(items, path) && path[0];
    // The shell allocated the list for the caller, so it is freed here whether or not a path came
    // out.
    CoTaskMemFree(items);
    if (!ok) {
        path[0] = '\0';
    }
    return ok;
}

char* ExplorerHandler::CaptureWindow(HWND window, const char* dataFile)
{
    Ref<IShellWindows> windows(NewShellWindows());
    if (!window || !windows) {
        return nullptr;
    }
    Ref<IShellBrowser> browser;
    // Handles are compared first, so only the matching window is asked for its browser. The walk
    // ends there even if the browser cannot be had, and the capture then gives null.
    ForEachShellWindow(windows.Get(), [&](IDispatch* item) {
        if (WindowOfItem(item) != window) {
            return false;
        }
        browser.Reset(BrowserOfItem(item));
        return true;
    });
    char path[MAX_PATH];
    return browser && ShellWindowFolder(browser.Get(), path) ? DuplicateText(path) : nullptr;
}

// Opening a folder gives no window handle back, so the window is found by polling the shell's list
// for one that shows this folder.
int ExplorerHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    if (!stateText || !screenRect) {
        return -1;
    }
    DWORD attributes = GetFileAttributesA(stateText);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return -1;  // only a folder is opened: a file here could be a program
    }
    if (!ShellOpen(stateText, nullptr, SW_RESTORE, nullptr)) {
        return -1;
    }
    // The new window joins the shell's list a moment after the open.
    const HandlerPlatform& platform = Platform();
    const DWORD start = GetTickCount();
    HWND shown = nullptr;
    for (;;) {
        // Fetched again in each round, and skipped for that round when it cannot be had, so a
        // brief failure does not end the wait.
        Ref<IShellWindows> windows(NewShellWindows());
        if (windows) {
            ForEachShellWindow(windows.Get(), [&](IDispatch* item) {
                Ref<IShellBrowser> browser(BrowserOfItem(item));
                char path[MAX_PATH];
                // Compared without regard to case, as Windows paths are: "C:\Docs" also finds
                // "c:\docs".
                if (!browser || !ShellWindowFolder(browser.Get(), path) || lstrcmpiA(path, stateText) != 0) {
                    return false;
                }
                shown = WindowOfItem(item);
                // A matching item without a window handle does not end the walk; a later item may
                // still have one.
                return shown != nullptr;
            });
        }
        if (shown || GetTickCount() - start >= platform.explorerWindowMs) {
            break;
        }
        Sleep(platform.pollMs);
    }
    if (!shown) {
        return -1;
    }
    DWORD_PTR answer = 0;
    // WM_NULL does nothing by itself; its answer shows that the new window handles messages again,
    // so the placing comes after its own start-up. If no answer comes in time, the window is
    // placed all the same.
    SendMessageTimeoutA(shown, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, platform.explorerAnswerMs, &answer);
    PlaceOnTop(shown, screenRect);
    return 0;
}

char* AcrobatHandler::CaptureWindow(HWND window, const char* dataFile)
{
    if (!window) {
        return nullptr;
    }
    // Null is returned only without a window. When the dialog or its file name is not found, the
    // caller gets this empty text, to be freed with delete[].
    char* text = new char[MAX_PATH];
    text[0] = '\0';
    DWORD_PTR answer = 0;
    // A dialog that runs its own message loop would hold the send until it is closed; the time
    // limit lets the capture go on and look for it.
    SendMessageTimeoutA(window, WM_COMMAND, kReaderCommandProperties, 0, SMTO_ABORTIFHUNG,
                        Platform().readerCommandMs, &answer);
    ReaderDialogSearch search = {0, nullptr};
    GetWindowThreadProcessId(window, &search.process);
    EnumWindows(MatchReaderDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        return text;
    }
    PropertyTexts texts;
    EnumChildWindows(search.found, ReadPropertyText, reinterpret_cast<LPARAM>(&texts));
    // The capture opened the dialog: it closes it whatever the dialog showed.
    PostMessageA(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (!texts.haveName) {
        return text;
    }
    // Joined without a separator, so the location has to bring its own closing backslash:
    // "C:\Docs\" and "a.pdf" give "C:\Docs\a.pdf".
    FormatText(text, MAX_PATH, "%s%s", texts.location.c_str(), texts.name.c_str());
    if (text[0] && dataFile) {
        DocPack* pack = DocPackCreate(dataFile, 1);
        DocPackAddFile(pack, text);
        DocPackClose(pack);
    }
    return text;
}

int AcrobatHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    // A quote would end the argument early and let the rest of the text become options of its own.
    if (!stateText || !screenRect || strchr(stateText, '"')) {
        return -1;
    }
    std::string from = DocumentsFolder(folder);
    char path[MAX_PATH];
    if (!JoinDirAndName(stateText, folder ? from.c_str() : nullptr, path, sizeof path)) {
        return -1;
    }
    // Without the quotes a path with spaces would reach the reader as several arguments.
    std::string parameters = QuotedArgument(path);
    HANDLE process = nullptr;
    if (!ShellOpen("AcroRd32.exe", parameters.c_str(), SW_SHOWNORMAL, &process)) {
        return -1;
    }
    HWND reader = WaitForReaderWindow(process);
    // The handle is closed only after the wait, which uses it to see whether the process has
    // ended. It may be null even though the open succeeded.
    if (process) {
        CloseHandle(process);
    }
    if (!reader) {
        return -1;
    }
    PlaceOnTop(reader, screenRect);
    return 0;
}
