// The Strip's web pages, the start of the user's browser and the shell helpers (mail and desktop shortcut).
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "strip/StripWebPages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/IWebBrowserHost.h"
#include "common/Text.h"
#include "gui/ControlKinds.h"
#include "gui/IGuiControl.h"
#include "gui/IGuiManager.h"
#include "gui/ISkinWindow.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "strip/SearchPageReader.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"
#include "strip/StripShell.h"

// One settings object for the whole process, handed out by reference: a change made through it
// holds for later launches. By default a launch waits up to 30 s in all, looks every 100 ms and
// gives one window up to 5 s to answer.
BrowserLaunchSettings& BrowserLaunch()
{
    static BrowserLaunchSettings settings = {"http", 30000, 100, 5000};
    return settings;
}

// ---- the browser's command line ----

namespace {

// The system takes command lines of up to 32767 characters with the NUL.
constexpr size_t kLongestCommandLine = 32766;

// Makes the URL fit for standing between double quotes: a quote (0x22) becomes %22 and a tab
// (0x09) becomes %09. A percent sign passes unchanged, so escapes already in the URL are not
// encoded twice. The bytes are read as unsigned, since a signed byte above 0x7f would compare as
// less than 0x20 and be encoded too.
std::string EncodeForArgument(const char* url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
        if (*p == '"' || *p < 0x20 || *p == 0x7f) {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// Backslashes right before the closing quote would escape it: doubled, they stay backslashes.
std::string BeforeClosingQuote(const std::string& argument)
{
    // An argument ending in two backslashes gets two more; one without a trailing backslash comes
    // back as it was.
    size_t trailing = 0;
    while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    return argument + std::string(trailing, '\\');
}

}  // namespace

int BuildBrowserCommand(const char* commandTemplate, const char* url, std::string* out)
{
    if (!out) {
        return -1;
    }
    out->clear();
    if (!commandTemplate || !url) {
        return -1;
    }
    const std::string argument = BeforeClosingQuote(EncodeForArgument(url));
    const std::string templ(commandTemplate);
    std::string command;
    size_t at = 0;
    bool replaced = false;
    // The search runs over the template and goes on behind each "%1", not over the command being
    // built, so a "%1" inside the URL is not replaced in its turn.
    for (size_t hit; (hit = templ.find("%1", at)) != std::string::npos; at = hit + 2) {
        command.append(templ, at, hit - at);
        // Quotes on both sides of "%1" already enclose the URL; adding a second pair would end the
        // argument early. The tests on hit keep both neighbours inside the string.
        const bool quoted = hit > 0 && templ[hit - 1] == '"' && hit + 2 < templ.size() && templ[hit + 2] == '"';
        command += quoted ? argument : "\"" + argument + "\"";
        replaced = true;
    }
    // The rest behind the last "%1", or the whole template when there was none, as at is then
    // still 0.
    command.append(templ, at, std::string::npos);
    if (!replaced) {
        command += " \"" + argument + "\"";
    }
    // out was emptied at the start and is filled only after this test, so the caller gets no cut
    // command.
    if (command.size() > kLongestCommandLine) {
        return -1;
    }
    *out = command;
    return 0;
}

namespace {

// What OpenInBrowser hands to CountBrowserWindow through the enumeration's LPARAM. The process
// handle is only borrowed here; OpenInBrowser closes it after its loop.
struct BrowserWindows {
    DWORD processId;
    HANDLE process;
    int counted;
};

// Called by EnumWindows for one top-level window after another: TRUE goes on to the next, FALSE
// ends the enumeration. It stops at the first visible window of the started process, so counted
// grows by one at most in a pass.
BOOL CALLBACK CountBrowserWindow(HWND window, LPARAM param)
{
    BrowserWindows* seen = reinterpret_cast<BrowserWindows*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A browser makes hidden helper windows before its first visible one: only a window the user sees counts.
    if (owner != seen->processId || !IsWindowVisible(window)) {
        return TRUE;
    }
    // Both waits have the same limit and their results are not looked at: a window that does not
    // answer in time still counts. WM_NULL does nothing in the receiver; its return only shows
    // that the window's thread handles messages again.
    const DWORD limit = BrowserLaunch().windowWaitMs;
    WaitForInputIdle(seen->process, limit);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, limit, &answer);
    ++seen->counted;
    return FALSE;
}

}  // namespace

// Looks up the command template of the browser class, builds the command line, starts it and then
// blocks the caller while it polls for a window. Once the process runs the result is 0, even if no
// window appears within the limit; -1 means that nothing was started.
int OpenInBrowser(const char* url)
{
    if (!url) {
        return -1;
    }
    const BrowserLaunchSettings& launch = BrowserLaunch();
    char keyName[128];
    FormatText(keyName, sizeof keyName, "%s\\shell\\open\\command", launch.browserClass);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return -1;
    }
    // The query may fill 260 bytes, which leaves one for the terminator set below. A longer value
    // makes the query fail, so no cut template is used.
    char commandTemplate[261] = {};
    DWORD size = sizeof commandTemplate - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(commandTemplate), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return -1;
    }
    // The value may come without its terminator.
    commandTemplate[size < sizeof commandTemplate ? size : sizeof commandTemplate - 1] = '\0';
    // An expandable template names its program through the environment ("%ProgramFiles%\..."). Only the
    // template is expanded, before the URL goes in: the URL's own text stays as it is.
    char expanded[2048];
    const char* usable = commandTemplate;
    if (type == REG_EXPAND_SZ) {
        // The count returned includes the NUL; one above the buffer's size is the room that would
        // have been needed, so the text is not usable.
        const DWORD n = ExpandEnvironmentStringsA(commandTemplate, expanded, sizeof expanded);
        if (n == 0 || n > sizeof expanded) {
            return -1;
        }
        usable = expanded;
    }
    std::string command;
    if (BuildBrowserCommand(usable, url, &command) != 0) {
        return -1;
    }
    // CreateProcessA takes a pointer to non-const text, hence the separate copy. Without an
    // application name the system takes the program from the start of this line.
    std::string writable = command;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    // The unsigned difference of two tick counts stays right when the counter wraps: from
    // 0xFFFFFFF0 to 0x10 it is 0x20, or 32 ms.
    const DWORD start = GetTickCount();
    BrowserWindows seen = {process.dwProcessId, process.hProcess, 0};
    for (;;) {
        DWORD exitCode = 0;
        // A started program may pass the URL to a browser that is already running and exit at
        // once. No window of this process will come then, so the wait ends, still with success.
        if (!GetExitCodeProcess(process.hProcess, &exitCode) || exitCode != STILL_ACTIVE) {
            break;
        }
        EnumWindows(CountBrowserWindow, reinterpret_cast<LPARAM>(&seen));
        // The limit is tested after a pass over the windows, so at least one pass is made, and the
        // waits inside a pass can carry the total beyond the limit.
        if (seen.counted > 0 || GetTickCount() - start >= launch.waitLimitMs) {
            break;
        }
        // Ends early when the browser exits.
        WaitForSingleObject(process.hProcess, launch.pollMs);
    }
    CloseHandle(process.hProcess);
    return 0;
}

int OpenRelativeUrl(const char* base, const char* url)
{
    char combined[kUrlBufferSize];
    if (CombineUrl(base, url, combined) != 0) {
        return -1;
    }
    // The result is left out on purpose of the return value: 0 tells only that the address could
    // be combined.
    OpenInBrowser(combined);
    return 0;
}

std::string ProductPageUrl(const char* path)
{
    const WebEndpoint& server = ProductServerEndpoint();
    char front[160];
    if (server.port == 80) {
        FormatText(front, sizeof front, "http://%s", server.host);
    } else {
        FormatText(front, sizeof front, "http://%s:%d", server.host, server.port);
    }
    return std::string(front) + (path ? path : "");
}

// ---- the web page panel ----

int WebPagePanel::OnCreate()
{
    // Only the bottom edge moves: a top of 100 with the default height gives a bottom of 500. Both
    // height and the URL have to be set before this runs, because SetUrl merely stores the text
    // and does not reach the view.
    RECT r;
    window->GetRect(&r);
    r.bottom = r.top + height;
    window->SetRect(&r);
    if (url_.Get() && *url_.Get()) {
        if (IGuiControl* view = Control(kWebPageView)) {
            view->SetProperty(5, reinterpret_cast<intptr_t>(url_.Get()));
        }
    }
    return 0;
}

void WebPagePanel::OnCommand(int id, int)
{
    switch (id) {
    case kWebPageSubmit:
        if (IGuiControl* view = Control(kWebPageView)) {
            IWebBrowserHost* browser = reinterpret_cast<IWebBrowserHost*>(view->Command(HtmlViewCommand::GetBrowser, 0, 0));
            if (browser) {
                // Runs inside the shown page, which must have a form named frm. The try block
                // keeps a page without one, or one not loaded yet, from raising a script error.
                browser->ExecScript("try{frm.submit();}catch(e){}");
            }
        }
        break;
    default:
        HideOnCloseButton(id);
        break;
    }
}

// ---- "Send to a Friend" ----

int FriendWindow::Create()
{
    // Builds the window, then the HTML view in it, then the marks and the timer. The object holds
    // one window at a time, so a second call fails until Destroy or OnDestroy has cleared window_.
    // Showing it is left to Show.
    if (window_) {
        return -1;
    }
    IHost* host = StripHost();
    IGuiManager* gui = host ? host->GetGui() : nullptr;
    if (!gui) {
        return -1;
    }
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    // Centred on the primary screen at 460 by 400: on 1024 x 768 the corners are (282, 184) and
    // (742, 584).
    const RECT rect = {w / 2 - 230, h / 2 - 200, w / 2 + 230, h / 2 + 200};
    window_ = gui->CreateWindow(1 | 4, &rect, nullptr, this, nullptr);
    if (!window_) {
        return -1;
    }
    window_->SetCursor(LoadCursor(nullptr, IDC_ARROW));
    window_->GetQvWnd()->SetText("Send to a Friend");
    window_->SetShowEffect(1);
    window_->SetOpacity(0.96f);
    // The preset size stands in if GetClientRect fails.
    RECT client = {0, 0, 460, 400};
    GetClientRect(window_->GetQvWnd()->GetHwnd(), &client);
    IGuiControl* view = window_->CreateControl(4, "", 2, &client, 1);
    if (view) {
        ShowWindow(view->GetQvWnd()->GetHwnd(), SW_SHOW);
        // page has to be a named string: the property receives a bare pointer to its text, which
        // must stay valid during the call and is gone at the end of this block.
        const std::string page = ProductPageUrl("/marrowins/mail.php");
        view->SetProperty(5, reinterpret_cast<intptr_t>(page.c_str()));
        browser_ = reinterpret_cast<IWebBrowserHost*>(view->Command(HtmlViewCommand::GetBrowser, 0, 0));
    }
    if (!view || !browser_) {
        // Without a browser the window is of no use, so it is taken down again. The members are
        // cleared before DestroyWindow, so that an OnDestroy arriving during that call finds
        // nothing to do and Create can be tried again.
        ISkinWindow* w0 = window_;
        window_ = nullptr;
        browser_ = nullptr;
        gui->DestroyWindow(w0);
        return -1;
    }
    HWND hwnd = window_->GetQvWnd()->GetHwnd();
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_DLGMODALFRAME);
    // The flags set for this handle are taken back in OnDestroy or Destroy, whichever comes first.
    if (IWindowServices* services = host->GetWindowServices()) {
        services->SetWindowFlags(hwnd, 2);
    }
    // Every 100 ms OnTimer compares the host's mode.
    window_->SetTimer(1, 100);
    return 0;
}

int FriendWindow::Show()
{
    if (!window_) {
        return -1;
    }
    // A visible window is only brought to the front.
    if (window_->IsVisible()) {
        SetForegroundWindow(window_->GetQvWnd()->GetHwnd());
        return 0;
    }
    return window_->Show();
}

bool FriendWindow::IsVisible()
{
    return window_ && IsWindowVisible(window_->GetQvWnd()->GetHwnd());
}

void FriendWindow::OnTimer(int id)
{
    // Outside the normal mode (scrolling, busy) the window goes; it is made again when asked for. Posted, so
    // that the window is not destroyed inside its own timer.
    if (id == 1 && window_ && StripHost() && StripHost()->GetMode() != 1) {
        // The timer stops first; otherwise further ticks could post more WM_CLOSE messages before
        // the first is handled.
        window_->KillTimer(1);
        PostMessageA(window_->GetQvWnd()->GetHwnd(), WM_CLOSE, 0, 0);
    }
}

void FriendWindow::OnDestroy()
{
    // Closed by the system (or by its own timer): the window's marks go with it.
    if (window_ && StripHost()) {
        if (IWindowServices* services = StripHost()->GetWindowServices()) {
            services->RemoveWindowFlags(window_->GetQvWnd()->GetHwnd());
        }
    }
    // The window is already going, so it is only forgotten here, not destroyed. Show then returns
    // -1 until Create has made a new one.
    window_ = nullptr;
    browser_ = nullptr;
}

// Also run by the destructor. With no window it returns 0, so calling it again, or after
// OnDestroy, does no harm.
int FriendWindow::Destroy()
{
    if (!window_) {
        return 0;
    }
    // The members are cleared first, so an OnDestroy during DestroyWindow does not repeat the
    // work. The flags go while the window's handle still exists.
    ISkinWindow* w = window_;
    window_ = nullptr;
    browser_ = nullptr;
    IHost* host = StripHost();
    if (host) {
        if (IWindowServices* services = host->GetWindowServices()) {
            services->RemoveWindowFlags(w->GetQvWnd()->GetHwnd());
        }
        host->GetGui()->DestroyWindow(w);
    }
    return 0;
}

// ---- shell objects ----

namespace {
// g_desktop and g_allocator each hold one reference, taken on first use. A null g_mailTargets
// means ShellMailTarget, and an empty g_shortcutFolder means the user's desktop directory.
IShellFolder* g_desktop = nullptr;
IMalloc* g_allocator = nullptr;
MailTargetFactory g_mailTargets = nullptr;
std::string g_shortcutFolder;

const CLSID kMailRecipient = {0x9E56BE60, 0xC50F, 0x11CF, {0x9A, 0x2C, 0x00, 0xA0, 0xC9, 0x0A, 0x90, 0xCE}};

// COM must be initialized on the calling thread. The caller owns the returned reference.
HRESULT ShellMailTarget(IDropTarget** out)
{
    return CoCreateInstance(kMailRecipient, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                            IID_IDropTarget, reinterpret_cast<void**>(out));
}

// The size in bytes of an id list's items without its terminator.
UINT ListSize(LPCITEMIDLIST list)
{
    // Each item starts with a two-byte cb that counts itself and the item's data, and a cb of 0
    // ends the list. Items of 20 and 30 bytes give 50.
    UINT size = 0;
    for (const BYTE* p = reinterpret_cast<const BYTE*>(list); reinterpret_cast<const SHITEMID*>(p)->cb;
         p += reinterpret_cast<const SHITEMID*>(p)->cb) {
        size += reinterpret_cast<const SHITEMID*>(p)->cb;
    }
    return size;
}

// Makes a list of its own from a run of whole items, with a zero cb behind it as terminator. A
// size of 0 gives an empty list. The caller frees the result with StripShellAllocator.
LPITEMIDLIST CopyBytes(const BYTE* from, UINT size)
{
    IMalloc* allocator = StripShellAllocator();
    if (!allocator) {
        return nullptr;
    }
    BYTE* copy = static_cast<BYTE*>(allocator->Alloc(size + sizeof(USHORT)));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, from, size);
    *reinterpret_cast<USHORT*>(copy + size) = 0;
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

}  // namespace

// The pointer is lent: the caller must not release it, nor use it after ReleaseShellObjects. The
// same holds for StripShellAllocator.
IShellFolder* StripDesktopFolder()
{
    if (!g_desktop) {
        SHGetDesktopFolder(&g_desktop);
    }
    return g_desktop;
}

IMalloc* StripShellAllocator()
{
    if (!g_allocator) {
        SHGetMalloc(&g_allocator);
    }
    return g_allocator;
}

void ReleaseShellObjects()
{
    if (g_desktop) {
        g_desktop->Release();
        // Cleared so that a later StripDesktopFolder takes a new reference instead of returning a
        // released one.
        g_desktop = nullptr;
    }
    if (g_allocator) {
        g_allocator->Release();
        g_allocator = nullptr;
    }
}

// Returns the factory set before, so that a caller can put it back; null brings back the shell's
// own target.
MailTargetFactory SetMailTargetFactory(MailTargetFactory factory)
{
    MailTargetFactory old = g_mailTargets;
    g_mailTargets = factory;
    return old;
}

void SetShortcutFolder(const char* folder)
{
    g_shortcutFolder = folder ? folder : "";
}

void ItemIdList::Free()
{
    if (list_ && StripShellAllocator()) {
        StripShellAllocator()->Free(list_);
    }
    list_ = nullptr;
}

bool ItemIdList::Parse(const char* path)
{
    // The old list goes before anything can fail, so after a false result the object is empty and
    // does not still name the former path.
    Free();
    IShellFolder* desktop = StripDesktopFolder();
    if (!path || !desktop) {
        return false;
    }
    wchar_t wide[MAX_PATH];
    // The length -1 includes the NUL. A path that does not fit MAX_PATH wide characters gives 0
    // and so fails.
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, MAX_PATH) == 0) {
        return false;
    }
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, &list_, nullptr))) {
        list_ = nullptr;
        return false;
    }
    return list_ != nullptr;
}

// Splits the list into the parent folder and its last item, since a folder hands out objects only
// for its direct children. It binds to the parent through desktop and asks that folder for the
// interface. On success the caller owns *out.
HRESULT ItemIdList::GetUIObjectOf(REFIID iid, void** out, HWND owner, IShellFolder* desktop)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!list_ || !desktop) {
        return E_FAIL;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(list_);
    const UINT total = ListSize(list_);
    if (total == 0) {
        return E_FAIL;
    }
    UINT lastAt = 0;
    // Leaves lastAt at the start of the last item: for items of 20, 30 and 40 bytes total is 90
    // and lastAt 50, so the parent takes 50 bytes and the child 40.
    for (UINT at = 0; at < total; at += reinterpret_cast<const SHITEMID*>(bytes + at)->cb) {
        lastAt = at;
    }
    LPITEMIDLIST parent = CopyBytes(bytes, lastAt);
    LPITEMIDLIST child = CopyBytes(bytes + lastAt, total - lastAt);
    // Stands as the result when one of the copies could not be made.
    HRESULT result = E_OUTOFMEMORY;
    if (parent && child) {
        IShellFolder* folder = desktop;
        bool bound = false;
        // A single item lies directly on the desktop, so desktop itself serves as the folder. It
        // is only borrowed and must not be released, which is what bound keeps apart.
        if (lastAt > 0) {
            result = desktop->BindToObject(parent, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
            bound = SUCCEEDED(result);
        }
        if (lastAt == 0 || bound) {
            LPCITEMIDLIST items[1] = {child};
            result = folder->GetUIObjectOf(owner, 1, items, iid, nullptr, out);
            if (bound) {
                folder->Release();
            }
        }
    }
    if (parent) {
        StripShellAllocator()->Free(parent);
    }
    if (child) {
        StripShellAllocator()->Free(child);
    }
    return result;
}

// ---- mail and shortcut ----

int SendByMail(const char* path)
{
    // Plays a drag of the file onto the mail target: gets the target, gets the file's data object
    // from the shell, then enters and drops. -1 means that one of the two could not be had; a
    // target that refuses the data still gives 0.
    IDropTarget* target = nullptr;
    const MailTargetFactory factory = g_mailTargets ? g_mailTargets : ShellMailTarget;
    if (FAILED(factory(&target)) || !target) {
        return -1;
    }
    ItemIdList item;
    IDataObject* data = nullptr;
    if (!item.Parse(path) ||
        FAILED(item.GetUIObjectOf(IID_IDataObject, reinterpret_cast<void**>(&data), nullptr, StripDesktopFolder())) ||
        !data) {
        target->Release();
        return -1;
    }
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    POINTL origin = {0, 0};
    if (SUCCEEDED(target->DragEnter(data, MK_LBUTTON, origin, &effect)) && effect != DROPEFFECT_NONE) {
        // effect goes in as what is allowed and comes back as what the target chose, so the full
        // set is restored before the drop.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        target->Drop(data, MK_LBUTTON, origin, &effect);
    } else {
        // A drag that was entered ends with either Drop or DragLeave, not both.
        target->DragLeave();
    }
    data->Release();
    target->Release();
    return 0;
}

// For C:\a\beat.lp the link is beat.lnk in the chosen folder, described as "Shortcut to
// 'beat.lp'". COM must be initialized on the calling thread.
int CreateDesktopShortcut(const char* path)
{
    if (!path) {
        return -1;
    }
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return -1;
    }
    char desktop[MAX_PATH] = {};
    bool haveFolder = false;
    if (!g_shortcutFolder.empty()) {
        haveFolder = CopyText(desktop, sizeof desktop, g_shortcutFolder.c_str()) > 0;
    } else {
        LPITEMIDLIST folder = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &folder)) && folder) {
            haveFolder = SHGetPathFromIDListA(folder, desktop) != FALSE;
            // The list from SHGetSpecialFolderLocation belongs to the caller, even if turning it
            // into a path failed.
            CoTaskMemFree(folder);
        }
    }
    const char* slash = std::strrchr(path, '\\');
    int result = -1;
    // The name is taken from behind the last backslash, so a bare "beat.lp" or a path ending in a
    // backslash gives -1.
    if (haveFolder && slash && slash[1]) {
        link->SetPath(path);
        const char* name = slash + 1;
        char description[128];
        FormatText(description, sizeof description, "Shortcut to '%s'", name);
        link->SetDescription(description);
        std::string stem(name);
        // Only the last extension goes: "a.b.lp" becomes "a.b".
        const size_t dot = stem.rfind('.');
        if (dot != std::string::npos) {
            stem.resize(dot);
        }
        char file[MAX_PATH];
        wchar_t wide[MAX_PATH];
        IPersistFile* persist = nullptr;
        // The length must stay below 259, so a name that fills the buffer is taken as cut and no
        // link is saved under it.
        if (FormatText(file, sizeof file, "%s\\%s.lnk", desktop, stem.c_str()) < static_cast<int>(sizeof file) - 1 &&
            MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH) > 0 &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            // Until this call the link exists only in memory; a successful Save is the one way to
            // a result of 0.
            result = SUCCEEDED(persist->Save(wide, TRUE)) ? 0 : -1;
            persist->Release();
        }
    }
    link->Release();
    return result;
}
