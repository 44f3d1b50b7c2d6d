// The thumbnail codec of loop files: PNG and JPEG read through stb, JPEG written by our own coder, pixels
// through GDI bitmaps and video surfaces.
#include <windows.h>

#include <cstring>
#include <new>

#include "common/Raii.h"
#include "host/IHost.h"
#include "loopfiles/JpegCoder.h"
#include "loopfiles/StoreEnvironment.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The quality of the thumbnails written: small files matter more than sharp pictures.
const int kJpegQuality = 10;

bool IsPng(const uint8_t* b, size_t n)
{
    static const uint8_t mark[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= sizeof mark && std::memcmp(b, mark, sizeof mark) == 0;
}

bool IsJpeg(const uint8_t* b, size_t n)
{
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// A top-down 24-bit DIB section; the rows of bits are padded to four bytes.
HBITMAP MakeDib(int width, int height, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

class ImageCodec final : public ThumbnailCodec {
public:
    explicit ImageCodec(IHost* host) : host_(host) {}

    IVideoSurface* Decode(const uint8_t* bytes, size_t size) override
    {
        int width = 0, height = 0;
        IVideoDevice* video = host_ ? host_->GetVideo() : nullptr;
        if (!video || size > 0x7FFFFFFF || !CheckThumbnailImage(bytes, size, &width, &height)) {
            return nullptr;
        }
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 3);
        if (!pixels) {
            return nullptr;
        }
        defer { stbi_image_free(pixels); };
        void* bits = nullptr;
        UniqueBitmap bitmap(MakeDib(w, h, &bits));
        if (!bitmap || !bits) {
            return nullptr;
        }
        const int stride = (w * 3 + 3) & ~3;
        for (int y = 0; y < h; ++y) {
            const stbi_uc* from = pixels + static_cast<size_t>(y) * w * 3;
            auto* to = static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
        GdiFlush();
        return video->CreateSurfaceFromBitmap(bitmap.Get(), true);
    }

    bool Encode(IVideoSurface* surface, std::vector<uint8_t>* out, std::vector<uint8_t>* rows) override
    {
        out->clear();
        if (!surface) {
            return false;
        }
        const int w = surface->GetWidth(), h = surface->GetHeight();
        if (w < 1 || h < 1 || w > kMaxThumbnailSide || h > kMaxThumbnailSide) {
            return false;
        }
        // The surface's rows are copied as they are and coded from the copy: the lock is held no longer than a
        // copy takes, so the threads that draw thumbnails are not kept waiting while this one codes.
        JpegPixels pixels;
        if (!ReadSurface(surface, w, h, rows, &pixels)) {
            UniqueBitmap copy(surface->CopyToBitmap(true, 0, 0));
            if (!copy || !ReadPixels(copy.Get(), w, h, rows, &pixels)) {
                return false;
            }
        }
        // The output grows with what the coder produces: a fixed buffer would clip small thumbnails.
        if (!EncodeJpeg(pixels, kJpegQuality, out) || out->empty()) {
            out->clear();
            return false;
        }
        return true;
    }

private:
    // The rows of a surface of 24 or 32 bits with the usual 8-bit channels, and how they lie; false for any other
    // layout, or when the surface cannot be locked.
    static bool ReadSurface(IVideoSurface* surface, int w, int h, std::vector<uint8_t>* rows, JpegPixels* pixels)
    {
        IDirectDrawSurface7* s = surface->GetDirectDrawSurface();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (!s || FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
            return false;
        }
        defer { s->Unlock(nullptr); };
        const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
        const DWORD bytes = f.dwRGBBitCount / 8;
        if (!(f.dwFlags & DDPF_RGB) || (bytes != 3 && bytes != 4) || f.dwRBitMask != 0xFF0000 ||
            f.dwGBitMask != 0xFF00 || f.dwBBitMask != 0xFF || desc.dwWidth != DWORD(w) || desc.dwHeight != DWORD(h) ||
            !desc.lpSurface || desc.lPitch < static_cast<LONG>(w * bytes)) {
            return false;
        }
        const size_t line = static_cast<size_t>(w) * bytes;
        try {
            rows->resize(line * h);
        } catch (...) {
            return false;
        }
        const auto* from = static_cast<const uint8_t*>(desc.lpSurface);
        if (desc.lPitch == static_cast<LONG>(line)) {
            std::memcpy(rows->data(), from, line * h);
        } else {
            for (int y = 0; y < h; ++y) {
                std::memcpy(rows->data() + line * y, from + static_cast<ptrdiff_t>(y) * desc.lPitch, line);
            }
        }
        *pixels = Bgr(rows->data(), static_cast<ptrdiff_t>(line), w, h, static_cast<int>(bytes));
        return true;
    }

    // A bitmap's pixels as a top-down 24-bit DIB, blue first, rows padded to four bytes.
    static bool ReadPixels(HBITMAP bitmap, int w, int h, std::vector<uint8_t>* rows, JpegPixels* pixels)
    {
        const int stride = (w * 3 + 3) & ~3;
        try {
            rows->resize(static_cast<size_t>(stride) * h);
        } catch (...) {
            return false;
        }
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        WindowDc screen(nullptr);
        if (!screen || GetDIBits(screen.Get(), bitmap, 0, h, rows->data(), &info, DIB_RGB_COLORS) != h) {
            return false;
        }
        *pixels = Bgr(rows->data(), stride, w, h, 3);
        return true;
    }

    static JpegPixels Bgr(const uint8_t* rows, ptrdiff_t pitch, int w, int h, int bytesPerPixel)
    {
        JpegPixels p;
        p.rows = rows;
        p.pitch = pitch;
        p.width = w;
        p.height = h;
        p.bytesPerPixel = bytesPerPixel;
        p.red = 2;
        p.green = 1;
        p.blue = 0;
        return p;
    }

    IHost* host_;
};

}  // namespace

bool CheckThumbnailImage(const uint8_t* bytes, size_t size, int* width, int* height)
{
    *width = *height = 0;
    if (!bytes || size > 0x7FFFFFFF || !(IsPng(bytes, size) || IsJpeg(bytes, size))) {
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels)) {
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxThumbnailSide || h > kMaxThumbnailSide ||
        static_cast<int64_t>(w) * h > kMaxThumbnailPixels) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

ThumbnailCodec* NewImageCodec(IHost* host)
{
    return new (std::nothrow) ImageCodec(host);
}
