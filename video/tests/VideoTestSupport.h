#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "video/IRenderContext3D.h"
#include "video/ITextureAtlas.h"
#include "video/VideoDevice.h"
#include "video/VideoSurface.h"
#include "video/tests/StandInSurface.h"

// A device whose DirectDraw surface requests can be refused or handed stand-ins.
class TestDevice : public VideoDevice {
public:
    using VideoDevice::VideoDevice;

    bool refuseVideoMemory = false;
    bool refusePrimary = false;
    bool refuseTextures = false;
    bool standInPrimary = false;
    bool standInTextures = false;
    bool standInPlainWithoutDc = false;  // plain surfaces whose GetDC is refused
    int plainBudget = -1;                // plain and 3D surfaces still allowed; -1 unlimited
    std::vector<DWORD> requestedCaps;    // caps of every request, in order
    std::vector<StandInSurface*> standIns;  // each held once more by the device

    HRESULT NewDirectDrawSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface) override
    {
        DWORD caps = desc->ddsCaps.dwCaps;
        requestedCaps.push_back(caps);
        if ((refuseVideoMemory && (caps & DDSCAPS_VIDEOMEMORY)) || (refusePrimary && (caps & DDSCAPS_PRIMARYSURFACE)) ||
            (refuseTextures && (caps & DDSCAPS_TEXTURE))) {
            return DDERR_OUTOFVIDEOMEMORY;
        }
        bool plain = (caps & DDSCAPS_OFFSCREENPLAIN) != 0;
        if (plain && plainBudget == 0) {
            return DDERR_OUTOFMEMORY;
        }
        HRESULT hr = VideoDevice::NewDirectDrawSurface(desc, surface);
        if (FAILED(hr)) {
            return hr;
        }
        if (plain && plainBudget > 0) {
            --plainBudget;
        }
        if ((standInPrimary && (caps & DDSCAPS_PRIMARYSURFACE)) || (standInTextures && (caps & DDSCAPS_TEXTURE)) ||
            (standInPlainWithoutDc && plain)) {
            auto* standIn = new StandInSurface(*surface);
            standIn->refuseDc = standInPlainWithoutDc && plain;
            standIn->AddRef();
            standIns.push_back(standIn);
            *surface = standIn;
        }
        return hr;
    }

    // Releases the device's own references: the device ends with its last reference.
    void Drop()
    {
        for (StandInSurface* s : standIns) {
            s->Release();
        }
        standIns.clear();
        Release();
    }
};

// Made with DirectDraw as the library opens it; `setup` runs before the primary and the atlas are made.
template <class Setup>
TestDevice* MakeTestDevice(Setup setup)
{
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    if (OpenDirectDraw(&dd, &d3d) != 0) {
        return nullptr;
    }
    auto* device = new TestDevice(dd, d3d);
    setup(*device);
    device->Init();
    return device;
}
inline TestDevice* MakeTestDevice()
{
    return MakeTestDevice([](TestDevice&) {});
}

// Scan lines as scripted: each read takes the next answer; after the script, the vertical blank.
class ScriptedBeam : public IScanLineSource {
public:
    static const DWORD kBlank = 0xFFFFFFFF;
    explicit ScriptedBeam(std::vector<DWORD> lines) : lines_(std::move(lines)) {}
    HRESULT ReadScanLine(DWORD* line) override
    {
        ++reads;
        DWORD next = reads <= static_cast<int>(lines_.size()) ? lines_[reads - 1] : kBlank;
        if (next == kBlank) {
            return DDERR_VERTICALBLANKINPROGRESS;
        }
        *line = next;
        return DD_OK;
    }
    int reads = 0;

private:
    std::vector<DWORD> lines_;
};

// A plain system-memory surface over a stand-in, so that blits into it are recorded and its state scripted.
inline IVideoSurface* MakeStandInSurface(VideoDevice* device, int width, int height, StandInSurface** standIn)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* real = nullptr;
    if (FAILED(device->GetDirectDraw()->CreateSurface(&desc, &real, nullptr))) {
        return nullptr;
    }
    *standIn = new StandInSurface(real);
    return VideoSurface::Wrap(device, *standIn, true);
}

// The 32-bit pixel at x, y, read through a lock of the surface (the alpha byte masked off).
inline DWORD PixelAt(IVideoSurface* surface, int x, int y)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    IDirectDrawSurface7* s = surface->GetDirectDrawSurface();
    if (FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
        return 0xDEADBEEF;
    }
    DWORD value = 0xDEADBEEF;
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32) {
        auto* row = reinterpret_cast<const BYTE*>(desc.lpSurface) + y * desc.lPitch;
        value = reinterpret_cast<const DWORD*>(row)[x] & 0x00FFFFFF;
    }
    s->Unlock(nullptr);
    return value;
}

inline DWORD CapsOf(IVideoSurface* surface)
{
    DDSCAPS2 caps = {};
    surface->GetDirectDrawSurface()->GetCaps(&caps);
    return caps.dwCaps;
}

// One device for the plain tests: making a device costs about half a second under Wine. Tests that need one
// set up differently make their own with MakeTestDevice.
TestDevice* SharedDevice();

// Each test must release what it made: the live-surface counter is back where it started.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = SharedDevice();
        ASSERT_NE(nullptr, device);
        device->refuseVideoMemory = device->refusePrimary = device->refuseTextures = false;
        device->standInPlainWithoutDc = false;
        device->plainBudget = -1;
        device->requestedCaps.clear();
        baseline = device->GetSurfaceCount();
    }
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(baseline, device->GetSurfaceCount()) << "surfaces left alive";
            device->SetScanLineSource(nullptr);
        }
    }
    // A plain system-memory surface filled with one colour.
    Ref<IVideoSurface> Filled(int width, int height, COLORREF colour)
    {
        Ref<IVideoSurface> s(device->CreateSurface(width, height, false, false, true));
        if (s) {
            s->Clear(colour);
        }
        return s;
    }
    TestDevice* device = nullptr;
    int baseline = 0;  // the atlas page
};
