#include <windows.h>

#include "EndToEndHost.h"

#include <cstdio>
#include <new>
#include <vector>

#include "common/ObjectFactory.h"
#include "host/Commands.h"
#include "host/ThreadedDispatcher.h"
#include "strip/IStrip.h"

namespace {

// The Strip stand-in: a component on its own thread that serves the Strip's commands and does nothing, and a
// strip that is never shown.
struct StandInStrip final : IComponent, IStrip {
    explicit StandInStrip(IDispatcher* d) : dispatcher(d) {}
    int Init() override
    {
        for (int cmd : {CmdShowStrip, CmdHideStrip, CmdSettingsChanged, CmdVeveNameChanged, CmdDisplayChanged,
                        CmdRefreshMap, CmdOpenLinks, CmdOpenVeveFile, CmdToggleDial, CmdShowFriendWindow}) {
            dispatcher->RegisterCommand(cmd, CommandHandlerOf<StandInStrip, &StandInStrip::Ignore>);
        }
        return 0;
    }
    int OnTimer() override { return 0; }
    int ThreadInit() override { return 0; }
    int Run() override { return dispatcher->RunMessageVeve(); }
    int ThreadExit() override { return 0; }
    void OnThreadMessage(MSG*) override {}
    bool IsShown() override { return false; }
    bool IsVisibleOrShowing() override { return false; }
    int OpenUrl(const char*) override { return -1; }
    int OpenRelativeUrl(const char*, const char*, int) override { return -1; }
    int CombineUrl(const char*, const char*, char*) override { return -1; }
    bool IsFriendWindowVisible() override { return false; }
    int Ignore(intptr_t) { return 0; }
    IDispatcher* dispatcher;
};

IHost* stripHost = nullptr;

int WINAPI CreateStandInStrip(IHost* host, IDispatcher** out, IStrip** out2)
{
    stripHost = host;
    *out = host->CreateThreadedDispatcher();
    if (!*out) {
        return -1;
    }
    auto* strip = new StandInStrip(*out);
    (*out)->SetOwner(strip);
    if (out2) {
        *out2 = strip;
    }
    return 0;
}

int WINAPI DestroyStandInStrip(IDispatcher* d)
{
    IComponent* owner = d->GetOwner();
    stripHost->DestroyDispatcher(d);
    delete static_cast<StandInStrip*>(owner);
    return 0;
}

template <class F>
bool Bind(HMODULE module, int ordinal, F& out)
{
    out = reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    return out != nullptr;
}

}  // namespace

EndToEndProgram::EndToEndProgram() = default;

EndToEndProgram::~EndToEndProgram()
{
    if (managers_) {
        FreeLibrary(managers_);
    }
    if (veve_) {
        FreeLibrary(veve_);
    }
    if (pellam_) {
        FreeLibrary(pellam_);
    }
}

bool EndToEndProgram::Bind(std::string* why)
{
    veve_ = LoadLibraryA("Veve.dll");
    managers_ = LoadLibraryA("Managers.dll");
    pellam_ = LoadLibraryA("Pellam.dll");
    if (!veve_ || !managers_ || !pellam_) {
        *why = "Veve.dll, Managers.dll or Pellam.dll cannot be loaded";
        return false;
    }
    HostLibraries& l = libraries_;
    bool ok = ::Bind(veve_, 1, l.CreateVeve) && ::Bind(veve_, 2, l.DestroyVeve) && ::Bind(veve_, 3, l.NewVeveModel) &&
              ::Bind(managers_, 1, l.SetManagersHost) && ::Bind(managers_, 2, l.CreateInputManager) &&
              ::Bind(managers_, 3, l.DestroyInputManager) && ::Bind(managers_, 4, l.CreateCaptureManager) &&
              ::Bind(managers_, 5, l.DestroyCaptureManager) && ::Bind(managers_, 6, l.CreateHookManager) &&
              ::Bind(managers_, 7, l.DestroyHookManager) && ::Bind(pellam_, 1, l.CreateVeveStore) &&
              ::Bind(pellam_, 2, l.DestroyVeveStore);
    if (!ok) {
        *why = "an export is missing";
        return false;
    }
    l.CreateObject = CreateObject;
    l.CreateStrip = CreateStandInStrip;
    l.DestroyStrip = DestroyStandInStrip;
    return true;
}

int EndToEndProgram::Run()
{
    char program[] = "Marrowins.exe";
    char* argv[] = {program, nullptr};
    return RunProgram(1, argv, *this);
}

void EndToEndProgram::Configure(System& system)
{
    system.SetLibraries(libraries_);
    environment_.SetSystem(&system);
    system.SetEnvironment(&environment_);
    system.SetRegistryLocation(HKEY_CURRENT_USER, key_.Path());
}

int EndToEndProgram::ShowMessage(const char* text, UINT)
{
    messages.push_back(text);
    return IDOK;
}

void SaveScreenshot(const char* name)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    const DWORD stride = ((w * 3 + 3) & ~3), size = stride * h;
    char folder[MAX_PATH], path[MAX_PATH];
    GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (char* slash = strrchr(folder, '\\')) {
        *slash = '\0';
    }
    snprintf(path, sizeof path, "%s\\..\\screenshots", folder);
    CreateDirectoryA(path, nullptr);
    snprintf(path, sizeof path, "%s\\..\\screenshots\\%s.bmp", folder, name);
    if (FILE* f = fopen(path, "wb")) {
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        fwrite(&fh, sizeof fh, 1, f);
        fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
        fwrite(bits, 1, size, f);
        fclose(f);
    }
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}
