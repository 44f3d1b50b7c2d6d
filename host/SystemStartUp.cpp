#include <windows.h>

#include "ProgramFolder.h"
#include "ProxyWindow.h"
#include "TrayMenu.h"
#include "WindowServices.h"
#include "WaitWindows.h"
#include "gui/IGuiManager.h"
#include "resources/IResourceManager.h"
#include "common/Raii.h"
#include "System.h"
#include "common/Text.h"
#include "loopfiles/IVeveStore.h"

#include <new>
#include <optional>

void System::ActivateProxy(bool active)
{
    if (proxy_) {
        proxy_->SetActive(active);
    }
    if (environment_) {
        environment_->SetProxyActive(active);
    }
}

int System::CreateStore()
{
    if (!libs_.CreateVeveStore) {
        return -1;
    }
    // A store export that reports success without a store (out of memory) is a failure too.
    if (libs_.CreateVeveStore(this, &store_) < 0 || !store_) {
        store_ = nullptr;
        return -1;
    }
    char program[MAX_PATH];
    char plugins[MAX_PATH];
    if (GetProgramFolder(program, sizeof program) == 0) {
        FormatText(plugins, sizeof plugins, "%s\\%s", program, "zpl");
        CreateDirectoryA(plugins, nullptr);
        store_->LoadPlugins(plugins);  // a system without plug-ins runs
    }
    return 0;
}

int System::GetTempFolder(char* buffer, int size)
{
    char temp[MAX_PATH] = "";
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) {
        temp[0] = '\0';
    }
    FormatText(buffer, size, "%sMarrowins", temp);
    return 0;
}

int System::WriteLoopsFolderDesktopIni()
{
    char folder[MAX_PATH], program[MAX_PATH], file[MAX_PATH], text[3 * MAX_PATH];
    if (!store_ || store_->GetMyLoopsFolder(folder, sizeof folder) != 0 ||
        GetProgramFolder(program, sizeof program) != 0) {
        return -1;
    }
    CreateDirectoryA(folder, nullptr);
    if (FormatText(file, sizeof file, "%s\\Desktop.ini", folder) >= static_cast<int>(sizeof file) - 1) {
        return -1;
    }
    SetFileAttributesA(file, FILE_ATTRIBUTE_NORMAL);  // a hidden, system or read-only one is replaced too
    DeleteFileA(file);
    UniqueHandle out(CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
        return -1;
    }
    int length = FormatText(text, sizeof text, "[.ShellClassInfo]\r\nIconFile=%s\\MWShellExt.dll\r\nIconIndex=0", program);
    DWORD written = 0;
    WriteFile(out.Get(), text, static_cast<DWORD>(length), &written, nullptr);
    out.Reset();
    DWORD fileAttributes = GetFileAttributesA(file);
    if (fileAttributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(file, fileAttributes | FILE_ATTRIBUTE_HIDDEN);
    }
    DWORD folderAttributes = GetFileAttributesA(folder);
    if (folderAttributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(folder, folderAttributes | FILE_ATTRIBUTE_SYSTEM);
    }
    return written == static_cast<DWORD>(length) ? 0 : -1;
}

int System::Failed(const char* step)
{
    startUpFailure_ = step;
    return -1;
}

int System::StartUp()
{
    if (started_) {
        return -1;
    }
    started_ = true;
    if (Init() != 0) {
        return Failed("host dispatcher");
    }
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    // Shown from the opening of the resource package to the end of the start-up; a failure destroys it with this
    // frame. A host given neither the GUI nor the resource library (tests of other steps) has no windows of its
    // own to show.
    std::optional<SplashWindow> splash;
    if (libs_.CreateGuiManager || libs_.CreateResourceManager) {
        if (StartGuiAndResources() != 0) {
            return -1;
        }
        splash.emplace(resources_, gui_, libs_.CreateObject, waitServices_);
        if (splash->Create(kSplashImage) != 0) {
            return Failed("splash window");
        }
        splash->Show();
        if (SetResourceProvider(kSkinResource) != 0) {
            return Failed("skin");
        }
        if (HBITMAP shadow = resources_->LoadImage(kShadowImage, kImageDibSection | kImagePremultiply)) {
            gui_->SetShadowPattern(shadow);
            DeleteObject(shadow);
        }
    } else {
        char temp[MAX_PATH];
        GetTempFolder(temp, sizeof temp);
        CreateDirectoryA(temp, nullptr);
        tempFolderMade_ = true;
    }
    if (libs_.CreateVideoDevice && (libs_.CreateVideoDevice(&video_) != 0 || !video_)) {
        video_ = nullptr;
        return Failed("video device");
    }
    if (BindSettings() != 0) {
        return Failed("settings");
    }
    LoadSettings();  // no key yet: the defaults stand
    if (CreateModules() != 0) {
        return Failed("modules");
    }
    if (CreateStore() != 0) {
        return Failed("loop store");
    }
    windowServices_.emplace(this);
    if (RegisterCommands() != 0) {
        return Failed("host commands");
    }
    if (StartThreads() != 0) {
        return Failed("component threads");
    }
    if (gui_) {
        loading_ = new (std::nothrow) LoadingWindow(resources_, gui_, libs_.CreateObject, waitServices_);
        if (!loading_ || loading_->Create() != 0) {
            return Failed("loading window");
        }
    }
    proxy_ = new (std::nothrow) ProxyWindow(this, libs_.CreateObject);
    if (!proxy_) {
        return Failed("proxy window");
    }
    proxy_->SetEnableDelay(proxyDelay_);
    // The component threads' exits bring back every window the Veve parked and end the pseudo-maximized state;
    // at the session's end they run before the notice is answered, within the threads' stop limit.
    proxy_->SetSessionEnd([this] { EndSession(); });
    if (proxy_->Create() != 0) {
        return Failed("proxy window");
    }
    WriteLoopsFolderDesktopIni();  // its result does not matter
    tray_ = new (std::nothrow) TrayMenu(this, GetModuleHandleA(nullptr));
    if (!tray_ || tray_->Create(0) != 0) {
        return Failed("tray");
    }
    if (splash) {
        splash->Hide();  // no earlier than its minimum time after it showed
        splash->Destroy();
    }
    return 0;
}

// The GUI and resource managers, the temporary folder and the resource package.
int System::StartGuiAndResources()
{
    if (!libs_.CreateGuiManager || libs_.CreateGuiManager(&gui_) != 0 || !gui_) {
        gui_ = nullptr;
        return Failed("GUI manager");
    }
    if (!libs_.CreateResourceManager || libs_.CreateResourceManager(&resources_) != 0 || !resources_) {
        resources_ = nullptr;
        return Failed("resource manager");
    }
    resources_->SetGui(gui_);
    char temp[MAX_PATH];
    GetTempFolder(temp, sizeof temp);
    CreateDirectoryA(temp, nullptr);  // an existing folder is fine
    tempFolderMade_ = true;
    if (resources_->Load(kResourcePackage, kResourceDescription, temp) != 0) {
        return Failed("resource package");
    }
    resources_->SetCacheLimit(kResourceCacheBytes);
    return 0;
}
