#pragma once
#include <windows.h>

#include <atomic>

#include "common/Raii.h"
#include "common/RefCounted.h"
#include "video/ITextureAtlas.h"

class VideoDevice;

class TextureAtlas : public RefCounted<ITextureAtlas> {
public:
    TextureAtlas(VideoDevice* device, int rows, int columns, int cellWidth, int cellHeight);
    // The owner table and the page: false when the table cannot be had (a missing page is not fatal).
    bool Init();

    int Alloc(IVideoSurface* owner, HBITMAP bitmap) override;
    int GetCellUV(int cell, float* uLeft, float* vTop, float* uRight, float* vBottom) override;
    int Free(IVideoSurface* owner, int cell) override;
    IVideoSurface* GetSurface() override { return surface_; }
    IVideoSurface* Restore() override;

    // Guards the owner table, the copies into the page and every replacement of the page (and, taken by the
    // device, of the primary surface).
    CriticalSection& CellLock() { return lock_; }
    int CellCount() const { return rows_ * columns_; }

private:
    ~TextureAtlas() override;
    IVideoSurface* MakePage();

    VideoDevice* device_;
    std::atomic<IVideoSurface*> surface_{nullptr};
    const int rows_, columns_, cellWidth_, cellHeight_;
    IVideoSurface** owners_ = nullptr;
    CriticalSection lock_;
};
