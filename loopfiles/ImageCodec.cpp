// The thumbnail codec of loop files: JPEG and PNG through stb, pixels through GDI bitmaps and video surfaces.
#include <windows.h>

#include <cstring>
#include <new>

#include "common/Raii.h"
#include "host/IHost.h"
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
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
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

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    try {
        out->insert(out->end(), p, p + size);
    } catch (...) {
        out->clear();
        out->shrink_to_fit();
    }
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

    bool Encode(IVideoSurface* surface, std::vector<uint8_t>* out) override
    {
        out->clear();
        if (!surface) {
            return false;
        }
        const int w = surface->GetWidth(), h = surface->GetHeight();
        if (w < 1 || h < 1 || w > kMaxThumbnailSide || h > kMaxThumbnailSide) {
            return false;
        }
        // The surface's own pixels, read in place: going through a bitmap of the screen's depth and a second
        // one of 24 bits would copy every picture twice before a single byte is encoded.
        std::vector<uint8_t> rgb;
        if (!ReadSurface(surface, w, h, &rgb)) {
            UniqueBitmap copy(surface->CopyToBitmap(true, 0, 0));
            if (!copy || !ReadPixels(copy.Get(), w, h, &rgb)) {
                return false;
            }
        }
        // The output grows with what the encoder produces: a fixed buffer would clip small thumbnails.
        if (!stbi_write_jpg_to_func(AppendBytes, out, w, h, 3, rgb.data(), kJpegQuality) || out->empty()) {
            out->clear();
            return false;
        }
        return true;
    }

private:
    // RGB rows straight from a surface of 24 or 32 bits with the usual 8-bit channels; false for any other
    // layout, or when the surface cannot be locked.
    static bool ReadSurface(IVideoSurface* surface, int w, int h, std::vector<uint8_t>* rgb)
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
            !desc.lpSurface) {
            return false;
        }
        try {
            rgb->resize(static_cast<size_t>(w) * h * 3);
        } catch (...) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
            uint8_t* to = rgb->data() + static_cast<size_t>(y) * w * 3;
            for (int x = 0; x < w; ++x, from += bytes, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        return true;
    }

    static bool ReadPixels(HBITMAP bitmap, int w, int h, std::vector<uint8_t>* rgb)
    {
        const int stride = (w * 3 + 3) & ~3;
        std::vector<uint8_t> rows;
        try {
            rows.resize(static_cast<size_t>(stride) * h);
            rgb->resize(static_cast<size_t>(w) * h * 3);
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
        if (!screen || GetDIBits(screen.Get(), bitmap, 0, h, rows.data(), &info, DIB_RGB_COLORS) != h) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = rows.data() + static_cast<size_t>(y) * stride;
            uint8_t* to = rgb->data() + static_cast<size_t>(y) * w * 3;
            for (int x = 0; x < w; ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
        return true;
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
