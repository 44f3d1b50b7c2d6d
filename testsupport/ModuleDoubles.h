#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/RefCounted.h"
#include "gui/IGuiManager.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "testsupport/StandInWindowServices.h"
#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "resources/IResourceManager.h"
#include "strip/IStrip.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"

// Doubles of the system's own services for the tests of the modules the Strip hosts (the mini-map, the dial):
// a host that records what is executed and posted, window services with a chosen work area and loop, a skin and a
// resource manager whose pictures are drawn here, the hook manager, the strip, the Veve's live loop and the store.
// Link host_static (the window services' base) with them.
namespace doubles {

// A 32-bit top-down DIB section filled with one pixel value (0xAARRGGBB).
inline HBITMAP FilledDib(int width, int height, DWORD pixel, DWORD** bitsOut = nullptr)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        auto* pixels = static_cast<DWORD*>(bits);
        for (int i = 0; i < width * height; ++i) {
            pixels[i] = pixel;
        }
        if (bitsOut) {
            *bitsOut = pixels;
        }
    }
    return bitmap;
}

// A COLORREF as an opaque DIB pixel.
inline DWORD Opaque(COLORREF c)
{
    return 0xFF000000u | (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c);
}

// A memory DC over a 32-bit DIB: what is drawn into it is read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : width_(width), height_(height)
    {
        bitmap_ = FilledDib(width, height, Opaque(fill), &bits_);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        DWORD p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    int width_, height_;
    HBITMAP bitmap_ = nullptr;
    DWORD* bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

class SkinImage : public RefCounted<ISkinImage> {
public:
    SkinImage(int id, int width, int height, DWORD pixel) : id_(id), bitmap_(FilledDib(width, height, pixel)) {}
    ~SkinImage() override { DeleteObject(bitmap_); }
    HBITMAP GetBitmap() override { return bitmap_; }
    int GetId() override { return id_; }
    int GetSize(SIZE* out) override
    {
        BITMAP b = {};
        if (!out || !GetObjectA(bitmap_, sizeof b, &b)) {
            return -1;
        }
        *out = SIZE{b.bmWidth, b.bmHeight};
        return 0;
    }

private:
    int id_;
    HBITMAP bitmap_;
};

// A skin drawn here: every colour id has a colour of its own unless one is set; images made on request.
class Skin : public RefCounted<IResourceProvider> {
public:
    struct ImageSpec {
        int width, height;
        DWORD pixel;  // premultiplied 0xAARRGGBB
    };
    std::map<int, COLORREF> colors;
    std::map<int, ImageSpec> images;

    Skin() : font_(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), brush_(CreateSolidBrush(RGB(1, 1, 1))) {}
    ~Skin() override { DeleteObject(brush_); }
    static COLORREF Default(int id) { return RGB((id * 37) & 0xFF, (id * 11 + 64) & 0xFF, (id * 5 + 128) & 0xFF); }
    COLORREF GetColor(int id) override
    {
        auto it = colors.find(id);
        return it == colors.end() ? Default(id) : it->second;
    }
    HFONT GetFont(int id) override { return id == 0 || id == 1 ? font_ : nullptr; }
    ISkinImage* GetImage(int id) override
    {
        auto it = images.find(id);
        return it == images.end() ? nullptr : new SkinImage(id, it->second.width, it->second.height, it->second.pixel);
    }
    HBRUSH GetBrush(int which) override { return which == 0 ? brush_ : nullptr; }

private:
    HFONT font_;
    HBRUSH brush_;
};

// The resource manager as far as the modules use it: pictures by id drawn here, rescaling, surface scaling.
class Resources : public RefCounted<IResourceManager> {
public:
    struct Picture {
        int width, height;
        DWORD pixel;
    };
    std::map<int, Picture> pictures;  // LoadImage ids
    std::vector<int> loads;           // the ids asked for
    std::vector<std::string> scalings;  // "w x h q" of ScaleSurfaceToBitmap
    DWORD surfacePixel = 0xFF336699;
    bool refuseScaling = false;
    bool refuseRescale = false;

    int Load(const char*, const char*, const char*) override { return -1; }
    int Unload() override { return 0; }
    int SetGui(IGuiManager*) override { return 0; }
    IGuiManager* GetGui() override { return nullptr; }
    int SetCacheLimit(unsigned) override { return 0; }
    int SetTempFolder(const char*) override { return 0; }
    int GetTempFolder(char*, int) override { return -1; }
    IExtractedFile* GetFile(int, int, const char*, int) override { return nullptr; }
    int ExtractToFile(int, const char*) override { return -1; }
    int ExtractToStream(int, IByteStream*) override { return -1; }
    IResourceProvider* CreateProvider(int, unsigned) override { return nullptr; }
    ISkinWindow* BuildLayout(int, ISkinWindow*, IWindowListener*, IWindow*) override { return nullptr; }
    HBITMAP LoadImage(int id, int) override
    {
        loads.push_back(id);
        auto it = pictures.find(id);
        return it == pictures.end() ? nullptr : FilledDib(it->second.width, it->second.height, it->second.pixel);
    }
    int ShowInHtmlView(int, IGuiControl*) override { return -1; }
    HBITMAP LoadImageFromStream(IByteStream*, int) override { return nullptr; }
    int SaveBitmap(HBITMAP, IByteStream*, int, int) override { return -1; }
    HBITMAP ScaleSurfaceToBitmap(IVideoSurface* surface, int width, int height, float quality) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%dx%d %.2f", width, height, quality);
        scalings.push_back(text);
        return refuseScaling || !surface ? nullptr : FilledDib(width, height, surfacePixel);
    }
    // A plain stretch: the doubles' pictures are one colour, so any scaling gives the same pixels.
    int RescaleInto(HBITMAP source, HBITMAP destination) override
    {
        BITMAP s = {}, d = {};
        if (refuseRescale || !GetObjectA(source, sizeof s, &s) || !GetObjectA(destination, sizeof d, &d)) {
            return -1;
        }
        HDC from = CreateCompatibleDC(nullptr);
        HDC to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, destination);
        StretchBlt(to, 0, 0, d.bmWidth, d.bmHeight, from, 0, 0, s.bmWidth, s.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        return 0;
    }
};

// A video surface as the modules see it: only handed on, so only its count matters.
class Surface : public RefCounted<IObject> {
public:
    IVideoSurface* AsSurface() { return reinterpret_cast<IVideoSurface*>(static_cast<IObject*>(this)); }
};

struct Strip : IStrip {
    bool shown = true;
    bool friendVisible = false;
    bool IsShown() override { return shown; }
    bool IsVisibleOrShowing() override { return shown; }
    int OpenUrl(const char*) override { return -1; }
    int OpenRelativeUrl(const char*, const char*, int) override { return -1; }
    int CombineUrl(const char*, const char*, char*) override { return -1; }
    bool IsFriendWindowVisible() override { return friendVisible; }
};

struct HookManager : IHookManager {
    std::vector<HWND> activated;
    bool IsOleDragActive() override { return false; }
    bool IsWindowMoving() override { return false; }
    bool IsScrollTracking() override { return false; }
    int ActivateWindow(HWND window) override
    {
        activated.push_back(window);
        return 0;
    }
    HWND GetMovingWindow() override { return nullptr; }
    int SetKeySwallowing(bool) override { return 0; }
    int ReportWindowShown(HWND) override { return 0; }
    int ReportWindowGone(HWND) override { return 0; }
};

struct VeveInfo : IVeveInfo {
    IVeveModel* live = nullptr;  // borrowed
    bool IsVeveWindow(HWND) override { return false; }
    int WaitThreadEnd() override { return 0; }
    unsigned GetLastApplyTime() override { return 0; }
    IVeveModel* GetVeveModel() override { return live; }
    bool IsDesktopShown() override { return false; }
};

class Store : public IVeveStore {
public:
    std::set<HWND> served;
    std::set<HWND> withDocuments;
    int LoadPlugins(const char*) override { return 0; }
    int UnloadPlugins() override { return 0; }
    IVeveModel* ReadVeveFile(const char*) override { return nullptr; }
    int WriteVeveFile(IVeveModel*, const char*) override { return -1; }
    int LaunchVeveWindows(IVeveModel*, const char*) override { return -1; }
    int CaptureVeveWindows(IVeveModel*, int) override { return -1; }
    IAppHandler* FindAppHandler(const char*) override { return nullptr; }
    int GetMyLoopsFolder(char*, int) override { return -1; }
    int GetVeveFileInfo(const char*, VeveFileInfo*) override { return -1; }
    bool HasAppHandler(HWND window) override { return served.count(window) != 0; }
    bool AppHandlerHasDocuments(HWND window) override { return withDocuments.count(window) != 0; }
};

// Window services with a chosen work area and monitor coverage; QueryVeveModel hands out a copy of `loop`
// through `copier` (the tests bind the Veve's own copy). Window flags and moves are noted.
struct Services : StandInWindowServices {
    explicit Services(IHost* host) : StandInWindowServices(host) {}
    RECT workArea = {0, 0, 1024, 768};
    float coverage = 1.0f;
    std::function<IVeveModel*()> copier;
    int queries = 0;
    std::map<HWND, DWORD> flags;
    std::vector<std::string> moves;

    int GetWorkArea(RECT* out) override
    {
        if (!out) {
            return -1;
        }
        *out = workArea;
        return 0;
    }
    float GetMonitorCoverage(HWND) override { return coverage; }
    IVeveModel* QueryVeveModel(int) override
    {
        ++queries;
        return copier ? copier() : nullptr;
    }
    int SetWindowFlags(HWND window, DWORD value) override
    {
        flags[window] = value;
        return 0;
    }
    DWORD GetWindowFlags(HWND window) override { return flags.count(window) ? flags[window] : 0; }
    int RemoveWindowFlags(HWND window) override { return flags.erase(window) ? 0 : -1; }
    int MoveTopWindow(HWND window, int x, int y, int how) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "%p %d %d %d", static_cast<void*>(window), x, y, how);
        moves.push_back(text);
        return 0;
    }
};

// A host whose services are the doubles above; commands executed and posted are noted, and Execute answers
// what `answer` says (0 without one).
class Host : public IHost {
public:
    Host() : services(this) { SetDefaultSettings(&settings); }

    IGuiManager* gui = nullptr;
    Resources* resources = nullptr;
    Settings settings = {};
    Services services;
    Strip strip;
    HookManager hook;
    VeveInfo veveInfo;
    Store store;
    int mode = 1;
    std::function<IVeveModel*()> newModel;
    std::function<int(int, intptr_t)> answer;
    std::vector<std::pair<int, intptr_t>> executed;
    std::vector<std::pair<int, intptr_t>> posted;

    int Count(const std::vector<std::pair<int, intptr_t>>& log, int cmd) const
    {
        int n = 0;
        for (const auto& entry : log) {
            n += entry.first == cmd;
        }
        return n;
    }

    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return gui; }
    IResourceManager* GetResources() override { return resources; }
    IVideoDevice* GetVideo() override { return nullptr; }
    int Execute(int cmd, intptr_t arg) override
    {
        executed.push_back({cmd, arg});
        return answer ? answer(cmd, arg) : 0;
    }
    int Post(int cmd, intptr_t arg) override
    {
        posted.push_back({cmd, arg});
        return 0;
    }
    DWORD GetMainThreadId() override { return GetCurrentThreadId(); }
    IDispatcher* CreateDispatcher() override { return nullptr; }
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
    int DestroyDispatcher(IDispatcher*) override { return -1; }
    bool IsEnabled() override { return true; }
    Settings* GetSettings() override { return &settings; }
    IVeveModel* CreateVeveModel() override { return newModel ? newModel() : nullptr; }
    IVeveStore* GetLoadSave() override { return &store; }
    int GetMode() override { return mode; }
    IWindowServices* GetWindowServices() override { return &services; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return &strip; }
    IHookManager* GetHookManager() override { return &hook; }
    IVeveInfo* GetVeveInfo() override { return &veveInfo; }
    int GetRegistryPath(char*, int) override { return -1; }
    void* Alloc(int size) override { return size > 0 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr; }
    int Free(void* block) override { return block && HeapFree(GetProcessHeap(), 0, block) ? 0 : -1; }
    char* StrDup(const char* text) override
    {
        if (!text) {
            return nullptr;
        }
        size_t n = strlen(text) + 1;
        char* copy = static_cast<char*>(Alloc(static_cast<int>(n)));
        if (copy) {
            memcpy(copy, text, n);
        }
        return copy;
    }
    HANDLE GetShutdownEvent() override { return nullptr; }
    bool IsInteractiveMode() override { return true; }
};

// Runs the messages that are waiting (no waiting for more).
inline void Pump()
{
    MSG msg;
    for (int i = 0; i < 2000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace doubles
