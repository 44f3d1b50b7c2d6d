// A skin held in memory for the drawing tests: colours and fonts as set, pictures of one pixel value made on
// request.
#pragma once
#include <windows.h>

#include <map>

#include "common/RefCounted.h"
#include "gui/IGuiManager.h"
#include "testsupport/TestCanvas.h"

// One picture of the memory skin: a DIB of one pixel value.
class SkinPicture : public RefCounted<ISkinImage> {
public:
    SkinPicture(int id, int width, int height, DWORD pixel) : id_(id), bitmap_(MakeDib(width, height, pixel)) {}
    ~SkinPicture() override { DeleteObject(bitmap_); }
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

// A skin held in memory: the colours and fonts set, pictures made on request (each a new one), and the background
// brush (which 0) of `BrushColor`, made at its first use. A colour that is not set is `UnsetColor`'s.
class MemorySkin : public RefCounted<IResourceProvider> {
public:
    struct ImageSpec {
        int width, height;
        DWORD pixel;  // 0xAARRGGBB, premultiplied
    };
    std::map<int, COLORREF> colors;
    std::map<int, HFONT> fonts;
    std::map<int, ImageSpec> images;
    int imagesHandedOut = 0;

    ~MemorySkin() override
    {
        if (brush_) {
            DeleteObject(brush_);
        }
    }
    COLORREF GetColor(int id) override
    {
        auto it = colors.find(id);
        return it == colors.end() ? UnsetColor(id) : it->second;
    }
    HFONT GetFont(int id) override
    {
        auto it = fonts.find(id);
        return it == fonts.end() ? nullptr : it->second;
    }
    ISkinImage* GetImage(int id) override
    {
        auto it = images.find(id);
        if (it == images.end()) {
            return nullptr;
        }
        ++imagesHandedOut;
        return new SkinPicture(id, it->second.width, it->second.height, it->second.pixel);
    }
    HBRUSH GetBrush(int which) override
    {
        if (which != 0) {
            return nullptr;
        }
        if (!brush_) {
            brush_ = CreateSolidBrush(BrushColor());
        }
        return brush_;
    }

protected:
    virtual COLORREF UnsetColor(int) { return 0; }
    virtual COLORREF BrushColor() { return GetColor(0); }

private:
    HBRUSH brush_ = nullptr;
};
