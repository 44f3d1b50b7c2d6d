// Strip.dll. The Strip component itself comes in a later step; until then its exports give a placeholder
// component, so that the program runs: it has its own thread, serves the Strip's commands by doing nothing, and
// never shows a strip.
#include <windows.h>

#include <initializer_list>
#include <new>

#include "host/Commands.h"
#include "host/IComponent.h"
#include "host/IHost.h"
#include "strip/IStrip.h"

namespace {

class PlaceholderStrip final : public IComponent, public IStrip {
public:
    PlaceholderStrip(IHost* host, IDispatcher* dispatcher) : host_(host), dispatcher_(dispatcher) {}

    int Init() override
    {
        for (int cmd : {CmdShowStrip, CmdHideStrip, CmdSettingsChanged, CmdVeveNameChanged, CmdDisplayChanged,
                        CmdRefreshMap, CmdToggleDial, CmdShowFriendWindow}) {
            if (dispatcher_->RegisterCommand(cmd, CommandHandlerOf<PlaceholderStrip, &PlaceholderStrip::Ignore>) != 0) {
                return -1;
            }
        }
        if (dispatcher_->RegisterCommand(CmdOpenLinks, CommandHandlerOf<PlaceholderStrip, &PlaceholderStrip::DropLinks>) != 0 ||
            dispatcher_->RegisterCommand(CmdOpenVeveFile, CommandHandlerOf<PlaceholderStrip, &PlaceholderStrip::DropPath>) != 0) {
            return -1;
        }
        return 0;
    }
    int OnTimer() override { return 0; }
    int ThreadInit() override { return 0; }
    int Run() override { return dispatcher_->RunMessageVeve(); }
    int ThreadExit() override { return 0; }
    void OnThreadMessage(MSG*) override {}
    bool IsShown() override { return false; }
    bool IsVisibleOrShowing() override { return false; }
    int OpenUrl(const char*) override { return -1; }
    int OpenRelativeUrl(const char*, const char*, int) override { return -1; }
    int CombineUrl(const char*, const char*, char*) override { return -1; }
    bool IsFriendWindowVisible() override { return false; }

    int Ignore(intptr_t) { return 0; }
    // The records of these two belong to their receiver, which frees them.
    int DropPath(intptr_t path)
    {
        if (path) {
            host_->Free(reinterpret_cast<void*>(path));
        }
        return 0;
    }
    int DropLinks(intptr_t arg)
    {
        LinkList* links = reinterpret_cast<LinkList*>(arg);
        if (!links) {
            return -1;
        }
        for (int i = 0; links->urls && i < links->count; ++i) {
            if (links->urls[i]) {
                host_->Free(links->urls[i]);
            }
        }
        if (links->urls) {
            host_->Free(links->urls);
        }
        if (links->base) {
            host_->Free(links->base);
        }
        host_->Free(links);
        return 0;
    }
    IHost* Host() { return host_; }

private:
    IHost* host_;
    IDispatcher* dispatcher_;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI CreateStrip(IHost* host, IDispatcher** out, IStrip** out2)
{
    if (out) {
        *out = nullptr;
    }
    if (out2) {
        *out2 = nullptr;
    }
    if (!host || !out) {
        return -1;
    }
    IDispatcher* dispatcher = host->CreateThreadedDispatcher();
    if (!dispatcher) {
        return -1;
    }
    PlaceholderStrip* strip = new (std::nothrow) PlaceholderStrip(host, dispatcher);
    if (!strip) {
        host->DestroyDispatcher(dispatcher);
        return -1;
    }
    dispatcher->SetName("strip");
    dispatcher->SetOwner(strip);
    *out = dispatcher;
    if (out2) {
        *out2 = strip;
    }
    return 0;
}

extern "C" int WINAPI DestroyStrip(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    PlaceholderStrip* strip = static_cast<PlaceholderStrip*>(dispatcher->GetOwner());
    IHost* host = strip ? strip->Host() : nullptr;
    int result = host ? host->DestroyDispatcher(dispatcher) : -1;
    delete strip;
    return result;
}
