#include <windows.h>

#include "ProgramFolder.h"
#include "ProxyWindow.h"
#include "System.h"
#include "common/Text.h"
#include "loopfiles/IVeveStore.h"

#include <new>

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

int System::StartUp()
{
    if (started_) {
        return -1;
    }
    started_ = true;
    if (Init() != 0) {
        return -1;
    }
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    if (BindSettings() != 0) {
        return -1;
    }
    LoadSettings();  // no key yet: the defaults stand
    if (CreateModules() != 0 || CreateStore() != 0) {
        return -1;
    }
    // Posts to the main thread must find its queue.
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (RegisterCommands() != 0 || StartThreads() != 0) {
        return -1;
    }
    proxy_ = new (std::nothrow) ProxyWindow(this, libs_.CreateObject);
    if (!proxy_) {
        return -1;
    }
    proxy_->SetEnableDelay(proxyDelay_);
    return proxy_->Create();
}
