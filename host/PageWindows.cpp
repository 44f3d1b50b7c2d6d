// The tutorial and About windows: pages of the resource package in the embedded web browser.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "PageWindows.h"

#include "common/ObjectFactory.h"
#include "resources/IResourceManager.h"
#include "resources/ResourceIds.h"

namespace {

constexpr UINT_PTR kCloseSpotTimer = 1;
constexpr UINT kCloseSpotMs = 30;
constexpr int kAboutDialogId = 112;
constexpr int kAboutButtonBand = 45;  // the OK button's strip at the dialog's bottom
constexpr const char kFlashClassKey[] = "CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}";
constexpr const char kNoFlashQuestion[] =
    "Cannot find Macromedia Flash Player on your system.\n"
    "In order to watch Marrowins Tutorial it is necessary that you download and install the Player.\n"
    "Would you like to do it now?";

// Extracts the page with what it shows and navigates the browser to it; waits for it within the limit. The page
// is given a name of its own that ends in ".htm" (a generated name would not be read as HTML); what it shows
// lies beside it under the names the page uses.
int ShowPage(IResourceManager* resources, int id, const char* fileName, IWebBrowserHost* browser, unsigned waitMs)
{
    if (!resources || !browser) {
        return -1;
    }
    // The package's cache keeps the extracted files (they never expire) after this reference goes.
    Ref<IExtractedFile> page(resources->GetFile(id, -1, fileName, kFileWithDependencies));
    char path[MAX_PATH];
    if (!page || page->GetPath(path, sizeof path) != 0 || browser->Navigate(path) != 0) {
        return -1;
    }
    return browser->WaitComplete(waitMs);
}

bool KeyDown(const PageWindowServices& services, int key)
{
    return (services.keyState(key) & 0x8000) != 0;
}

}  // namespace

RECT TutorialCloseSpot(int screenWidth, int screenHeight)
{
    double f = static_cast<double>(screenWidth) / kTutorialPageWidth;
    if (kTutorialPageHeight * f > screenHeight) {
        f = static_cast<double>(screenHeight) / kTutorialPageHeight;
    }
    const double ox = (screenWidth - kTutorialPageWidth * f) / 2;
    const double oy = (screenHeight - kTutorialPageHeight * f) / 2;
    RECT spot;
    spot.left = static_cast<LONG>(ox + 942 * f);
    spot.top = static_cast<LONG>(oy + 741 * f);
    spot.right = static_cast<LONG>(ox + 1014 * f);
    spot.bottom = static_cast<LONG>(oy + 763 * f);
    return spot;
}

TutorialWindow::TutorialWindow(IResourceManager* resources, const PageWindowServices& services)
    : resources_(resources), services_(services)
{
}

bool TutorialWindow::FlashInstalled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(services_.classesRoot, kFlashClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

int TutorialWindow::Play()
{
    if (window_) {
        return -1;
    }
    if (!FlashInstalled()) {
        if (services_.ask(nullptr, kNoFlashQuestion, "Marrowins", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) {
            services_.shellOpen(nullptr, "open", "iexplore.exe", services_.downloadPage, nullptr, SW_SHOWNORMAL);
        }
        return -1;
    }
    window_ = NewObject<IWindow>(ObjectTypeWindow);
    if (!window_ || window_->Create("Marrowins Flash Tutorial", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 0,
                                    0, nullptr, nullptr, GetModuleHandleA(nullptr), this) != 0) {
        if (window_) {
            window_->Release();
            window_ = nullptr;
        }
        return -1;
    }
    browser_ = NewObject<IWebBrowserHost>(ObjectTypeWebBrowserHost);
    HWND hwnd = window_->GetHwnd();
    if (!browser_ || browser_->Create(0, hwnd, nullptr, nullptr) != 0) {
        return -1;
    }
    const SIZE screen = services_.screen();
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_NOACTIVATE);
    RECT client = {0, 0, screen.cx, screen.cy};
    GetClientRect(hwnd, &client);
    browser_->SetRect(&client);
    if (ShowPage(resources_, resource_ids::kTutorialPage, "tutorial.htm", browser_, services_.pageWaitMs) != 0) {
        return -1;
    }
    SetTimer(hwnd, kCloseSpotTimer, kCloseSpotMs, nullptr);
    window_->Show(SW_SHOW);
    return 0;
}

int TutorialWindow::Close()
{
    if (browser_) {
        browser_->Release();
        browser_ = nullptr;
    }
    if (window_) {
        if (HWND hwnd = window_->GetHwnd()) {
            KillTimer(hwnd, kCloseSpotTimer);
        }
        // Released from inside one of its own messages, the window lives until that message has been handled.
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
    }
    return 0;
}

int TutorialWindow::OnClose()
{
    Close();
    return 0;
}

int TutorialWindow::OnTimer(WPARAM id)
{
    if (id != kCloseSpotTimer || !window_) {
        return -1;
    }
    HWND hwnd = window_->GetHwnd();
    HWND front = services_.foreground();
    const bool ours = front && (front == hwnd || IsChild(hwnd, front));
    if (ours && KeyDown(services_, VK_ESCAPE)) {
        Close();
        return 0;
    }
    if (KeyDown(services_, VK_LBUTTON)) {
        const SIZE screen = services_.screen();
        const RECT spot = TutorialCloseSpot(screen.cx, screen.cy);
        POINT at = {};
        if (services_.cursor(&at) && PtInRect(&spot, at)) {
            Close();
        }
    }
    return 0;
}

bool RouteToModelessDialog(MSG* msg)
{
    if (!msg || !msg->hwnd) {
        return false;
    }
    HWND root = GetAncestor(msg->hwnd, GA_ROOT);
    char cls[8] = "";
    if (!root || GetWindowThreadProcessId(root, nullptr) != GetCurrentThreadId() ||
        !GetClassNameA(root, cls, sizeof cls) || strcmp(cls, "#32770") != 0) {
        return false;
    }
    return IsDialogMessageA(root, msg) != FALSE;
}

AboutDialog::AboutDialog(IResourceManager* resources, HINSTANCE instance, const PageWindowServices& services)
    : resources_(resources), instance_(instance), services_(services)
{
}

int AboutDialog::Open(HWND parent)
{
    if (dialog_) {
        return -1;
    }
    dialog_ = CreateDialogParamA(instance_, MAKEINTRESOURCEA(kAboutDialogId), parent, Procedure,
                                 reinterpret_cast<LPARAM>(this));
    if (!dialog_) {
        return -1;
    }
    browser_ = NewObject<IWebBrowserHost>(ObjectTypeWebBrowserHost);
    RECT page = {};
    GetClientRect(dialog_, &page);
    page.bottom = page.bottom > kAboutButtonBand ? page.bottom - kAboutButtonBand : 0;
    // The wait has a limit: a page that never completes would otherwise hold the main thread, and with it the
    // tray and every input, for good.
    if (!browser_ || browser_->Create(0, dialog_, nullptr, nullptr) != 0 || browser_->SetRect(&page) != 0 ||
        ShowPage(resources_, resource_ids::kAboutPage, "about.htm", browser_, services_.pageWaitMs) != 0 || !dialog_) {
        Close();
        return -1;
    }
    ShowWindow(dialog_, SW_SHOW);
    return 0;
}

void AboutDialog::Close()
{
    if (browser_) {
        browser_->Release();
        browser_ = nullptr;
    }
    if (dialog_) {
        HWND dialog = dialog_;
        dialog_ = nullptr;
        DestroyWindow(dialog);
    }
}

INT_PTR CALLBACK AboutDialog::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<AboutDialog*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    if (!self) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        // Esc comes as IDCANCEL: the dialog has no Cancel button, and Esc closes it as OK does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            SendMessageA(dialog, WM_CLOSE, 0, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
    case WM_QUIT:
        self->Close();
        return TRUE;
    case WM_DESTROY:
        // Destroyed from elsewhere (its owner went first): the object forgets the window and its page.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
        if (self->dialog_ == dialog) {
            self->dialog_ = nullptr;
            self->Close();
        }
        return FALSE;
    default:
        return FALSE;
    }
}
