// Pictures to and from GDI bitmaps through the stb codecs; bilinear scaling of bitmaps and video surfaces.
#include <windows.h>

#include "Images.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "../common/Raii.h"
#include "../video/IVideoSurface.h"
#include "IResourceManager.h"
#include "stb_image.h"
#include "stb_image_resize.h"
#include "stb_image_write.h"

namespace images {
namespace {

using Bytes = std::unique_ptr<uint8_t[]>;

// Answers null instead of throwing when memory is short. A size of 0 still allocates one byte, so
// null has no other meaning. The bytes are not cleared.
Bytes NewBytes(size_t n)
{
    return Bytes(new (std::nothrow) uint8_t[n ? n : 1]);
}

// stb allocates the pixels itself, so they go back through its own free function and not through
// delete[].
struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

// A BITMAPINFO with room for a full palette.
struct BitmapInfo {
    // The palette must follow the header directly: the code casts this struct to BITMAPINFO, which
    // declares room for one colour only.
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// A positive height describes bottom-up rows, a negative one top-down rows; callers choose by the
// sign. Fields left at zero take the GDI defaults for uncompressed pictures.
BitmapInfo MakeInfo(int width, int height, int bpp)
{
    BitmapInfo info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bpp);
    info.header.biCompression = BI_RGB;
    return info;
}

// GDI rows end on a four-byte boundary. A 24-bit row of 5 pixels has 120 bits: (120 + 31) / 32 = 4
// words, so 16 bytes for 15 bytes of colour. The cast comes first so that the product is not
// computed as int.
size_t RowBytes(int width, int bpp)
{
    return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
}

enum class Signature { None, Png, Jpeg, Bmp };

// Decides by the leading bytes alone. stb also reads other formats, so this test is what limits
// LoadFromStream to three. Each length is checked before the bytes, so a short input is not read
// past its end.
Signature Sniff(const uint8_t* bytes, size_t n)
{
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && memcmp(bytes, png, 8) == 0) {
        return Signature::Png;
    }
    if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return Signature::Jpeg;
    }
    if (n >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return Signature::Bmp;
    }
    return Signature::None;
}

// The rest of the stream, or null when it holds more than `limit` bytes or memory is short.
Bytes ReadAll(IByteStream* stream, unsigned limit, size_t* size)
{
    size_t capacity = 64 * 1024;
    Bytes buffer = NewBytes(capacity);
    size_t used = 0;
    while (buffer) {
        if (used == capacity) {
            // A full buffer larger than the limit is already too much. One exactly at the limit
            // grows once more to see whether anything follows: with a 16 MB limit, one byte beyond
            // 16 MB lands in the 32 MB buffer and the test after the loop refuses it.
            if (capacity > limit) {
                return nullptr;
            }
            Bytes bigger = NewBytes(capacity * 2);
            if (!bigger) {
                return nullptr;
            }
            memcpy(bigger.get(), buffer.get(), used);
            buffer = std::move(bigger);
            capacity *= 2;
        }
        // A short read is not taken as the end; only a read of 0 bytes is.
        unsigned got = stream->Read(buffer.get() + used, 1, static_cast<unsigned>(capacity - used));
        if (got == 0) {
            break;
        }
        used += got;
    }
    if (!buffer || used > limit) {
        return nullptr;
    }
    *size = used;
    return buffer;
}

// Changes the pixels in place and rounds down: colour 200 with alpha 128 becomes 25600 / 255 =
// 100. Alpha 255 leaves a colour as it was, alpha 0 makes it black. Running it twice would darken
// the picture.
void Premultiply(uint8_t* bits, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, bits += 4) {
        unsigned a = bits[3];
        bits[0] = static_cast<uint8_t>(bits[0] * a / 255);
        bits[1] = static_cast<uint8_t>(bits[1] * a / 255);
        bits[2] = static_cast<uint8_t>(bits[2] * a / 255);
    }
}

// Top-down RGB(A) rows of stb into bottom-up BGR(A) rows of `bpp` (8 grey, 24 or 32), padded to four bytes.
void ToDibRows(const stbi_uc* src, int width, int height, int channels, int bpp, uint8_t* dst)
{
    size_t stride = RowBytes(width, bpp);
    for (int y = 0; y < height; ++y) {
        const stbi_uc* in = src + static_cast<size_t>(y) * width * channels;
        // The first source row goes to the last place in the buffer, which turns top-down into
        // bottom-up.
        uint8_t* out = dst + static_cast<size_t>(height - 1 - y) * stride;
        // Clears the padding too, which the pixel loop does not write.
        memset(out, 0, stride);
        for (int x = 0; x < width; ++x, in += channels) {
            if (bpp == 8) {
                // The grey value is stored as a palette index, which works because LoadFromStream
                // sets up a palette where entry i is grey i.
                out[x] = in[0];
            } else if (channels == 2) {  // grey with alpha, as 32 bits
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[0];
                out[4 * x + 3] = in[1];
            } else {
                // 3 bytes per pixel for 24 bits, 4 for 32. The fourth byte is read from the source
                // as well, so 32 bits need a source of four channels here.
                int step = bpp / 8;
                out[step * x] = in[2];
                out[step * x + 1] = in[1];
                out[step * x + 2] = in[0];
                if (step == 4) {
                    out[step * x + 3] = in[3];
                }
            }
        }
    }
}

// The bitmap's pixels as top-down 32-bit BGRA rows (alpha as the bitmap holds it, 0 for bitmaps without).
Bytes ReadPixels32(HBITMAP bitmap, int* width, int* height)
{
    BITMAP bm;
    if (!bitmap || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight == 0) {
        return nullptr;
    }
    int w = bm.bmWidth;
    int h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    Bytes pixels = NewBytes(static_cast<size_t>(w) * h * 4);
    if (!pixels) {
        return nullptr;
    }
    // The negative height makes GetDIBits deliver the top row first, whatever order the bitmap
    // itself uses. At 32 bits a row needs no padding, so the buffer is exactly w * h * 4 bytes.
    BitmapInfo info = MakeInfo(w, -h, 32);
    WindowDc screen(nullptr);
    // GetDIBits returns the number of rows copied; fewer than all counts as failure, and the out
    // sizes are then left unset.
    if (!screen || GetDIBits(screen.Get(), bitmap, 0, h, pixels.get(), reinterpret_cast<BITMAPINFO*>(&info),
                             DIB_RGB_COLORS) != h) {
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

// Draws top-down 32-bit rows into the bitmap (SRCCOPY, one pixel to one pixel).
bool DrawPixels32(HBITMAP target, const uint8_t* pixels, int width, int height)
{
    WindowDc screen(nullptr);
    MemoryDc dc(screen.Get());
    if (!dc) {
        return false;
    }
    // A bitmap can be selected into one device context at a time, so this fails while the target
    // is selected elsewhere.
    HGDIOBJ old = SelectObject(dc.Get(), target);
    if (!old) {
        return false;
    }
    BitmapInfo info = MakeInfo(width, -height, 32);
    int lines = StretchDIBits(dc.Get(), 0, 0, width, height, 0, 0, width, height, pixels,
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    // The target must be out of the context again before the context goes, or the caller could not
    // select or delete it.
    SelectObject(dc.Get(), old);
    return lines > 0;
}

// The triangle filter gives the bilinear result. All four channels are scaled alike: alpha does
// not weigh the colours, and values are taken as linear, without gamma conversion. The caller
// makes sure that the sizes are positive.
Bytes Resize32(const uint8_t* pixels, int width, int height, int toWidth, int toHeight)
{
    Bytes out = NewBytes(static_cast<size_t>(toWidth) * toHeight * 4);
    if (!out ||
        !stbir_resize_uint8_generic(pixels, width, height, width * 4, out.get(), toWidth, toHeight, toWidth * 4, 4,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                    STBIR_COLORSPACE_LINEAR, nullptr)) {
        return nullptr;
    }
    return out;
}

struct WriteTarget {
    IByteStream* stream;
    // Set once and never cleared, so a later full write cannot hide an earlier short one.
    bool failed;
};

// The encoders report success whatever the callback did, so a short write is remembered here.
void WriteToStream(void* context, void* data, int size)
{
    WriteTarget* target = static_cast<WriteTarget*>(context);
    if (size > 0 && target->stream->Write(data, 1, static_cast<unsigned>(size)) != static_cast<unsigned>(size)) {
        target->failed = true;
    }
}

}  // namespace

HBITMAP LoadFromStream(IByteStream* stream, int flags, const DecodeLimits& limits)
{
    if (!stream) {
        return nullptr;
    }
    size_t size = 0;
    Bytes bytes = ReadAll(stream, limits.maxBytes, &size);
    // stb takes the length as an int, hence the upper bound.
    if (!bytes || Sniff(bytes.get(), size) == Signature::None || size > 0x7FFFFFFF) {
        return nullptr;
    }
    int width = 0, height = 0, comp = 0;
    int n = static_cast<int>(size);
    // Only the picture's header is read here, so an oversized picture is refused before its pixels
    // take memory. Both limits count: under kOutsideLimits 4096 x 4096 passes the side limit, but
    // its 16777216 pixels exceed 8847360. The product is made in 64 bits so it cannot wrap.
    if (!stbi_info_from_memory(bytes.get(), n, &width, &height, &comp) || width <= 0 || height <= 0 ||
        width > limits.maxDimension || height > limits.maxDimension ||
        static_cast<uint64_t>(width) * height > limits.maxPixels) {
        return nullptr;
    }
    bool dib = (flags & kImageDibSection) != 0;
    int channels = !dib ? 3 : (comp == 2 ? 2 : comp);
    // A DIB section follows the picture: one channel gives 8 bits, three give 24, two or four give
    // 32 because of the alpha. Without the flag the result is 24 bits and alpha is dropped.
    int bpp = !dib ? 24 : (comp == 1 ? 8 : (comp == 3 ? 24 : 32));
    int w = 0, h = 0, got = 0;
    StbPixels decoded(stbi_load_from_memory(bytes.get(), n, &w, &h, &got, channels));
    // The encoded bytes are no longer needed and are freed before the bitmap is allocated.
    bytes.reset();
    // The header and bitmap below are sized from the first reading, so a decode with other
    // dimensions is refused.
    if (!decoded || w != width || h != height) {
        return nullptr;
    }
    BitmapInfo info = MakeInfo(width, height, bpp);
    if (bpp == 8) {
        info.header.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            info.colours[i].rgbBlue = info.colours[i].rgbGreen = info.colours[i].rgbRed = static_cast<BYTE>(i);
        }
    }
    WindowDc screen(nullptr);
    if (!screen) {
        return nullptr;
    }
    size_t stride = RowBytes(width, bpp);
    if (dib) {
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                           nullptr, 0);
        if (!section || !bits) {
            if (section) {
                DeleteObject(section);
            }
            return nullptr;
        }
        ToDibRows(decoded.get(), width, height, channels, bpp, static_cast<uint8_t*>(bits));
        if ((flags & (kImageDibSection | kImagePremultiply)) && bpp == 32) {
            Premultiply(static_cast<uint8_t*>(bits), static_cast<size_t>(width) * height);
        }
        GdiFlush();
        return section;
    }
    // CreateDIBitmap copies the rows into a bitmap of the screen's format, so this buffer may go
    // on return.
    Bytes rows = NewBytes(stride * height);
    if (!rows) {
        return nullptr;
    }
    ToDibRows(decoded.get(), width, height, channels, 24, rows.get());
    return CreateDIBitmap(screen.Get(), &info.header, CBM_INIT, rows.get(), reinterpret_cast<BITMAPINFO*>(&info),
                          DIB_RGB_COLORS);
}

// A direct number wins over the words: 0x155 is 0x100 plus 85 and gives 85, not 75. The values 101
// to 127 do not count as a quality and fall through to the words. With several words set, the
// highest quality wins, as it is tested first.
int JpegQuality(int formatFlags)
{
    int direct = formatFlags & 0x7F;
    if (direct > 0 && direct <= 100) {
        return direct;
    }
    if (formatFlags & kJpegSuperb) {
        return 100;
    }
    if (formatFlags & kJpegGood) {
        return 75;
    }
    if (formatFlags & kJpegNormal) {
        return 50;
    }
    if (formatFlags & kJpegAverage) {
        return 25;
    }
    if (formatFlags & kJpegBad) {
        return 10;
    }
    return 75;
}

int Save(HBITMAP bitmap, IByteStream* stream, int format, int formatFlags)
{
    // Checked before any pixel is read; afterwards the default branch of the switch can only mean
    // BMP.
    if (!stream || (format != kFormatBmp && format != kFormatJpeg && format != kFormatPng)) {
        return -1;
    }
    int width = 0, height = 0;
    Bytes pixels = ReadPixels32(bitmap, &width, &height);
    if (!pixels) {
        return -1;
    }
    // Alpha is never saved: the picture is written as 24-bit RGB, top row first.
    size_t count = static_cast<size_t>(width) * height;
    Bytes rgb = NewBytes(count * 3);
    if (!rgb) {
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        // GDI keeps blue first, the encoders want red first, so bytes 0 and 2 change places.
        rgb[3 * i] = pixels[4 * i + 2];
        rgb[3 * i + 1] = pixels[4 * i + 1];
        rgb[3 * i + 2] = pixels[4 * i];
    }
    pixels.reset();
    WriteTarget target = {stream, false};
    int ok = 0;
    switch (format) {
    case kFormatPng:
        ok = stbi_write_png_to_func(WriteToStream, &target, width, height, 3, rgb.get(), width * 3);
        break;
    case kFormatJpeg:
        ok = stbi_write_jpg_to_func(WriteToStream, &target, width, height, 3, rgb.get(), JpegQuality(formatFlags));
        break;
    default:
        ok = stbi_write_bmp_to_func(WriteToStream, &target, width, height, 3, rgb.get());
        break;
    }
    return ok && !target.failed ? 0 : -1;
}

bool IntermediateSize(int width, int height, int surfaceWidth, int surfaceHeight, float quality, SIZE* out)
{
    if (!(quality >= 0.0f && quality <= 1.0f)) {  // NaN too
        // Written as a negated range test because each comparison with NaN is false.
        return false;
    }
    // Quality 0 gives the target size, 1 the surface size. For a target 160 x 90, a surface 640 x
    // 480 and quality 0.5 the result is 400 x 285; fractions are cut off.
    out->cx = static_cast<LONG>((1.0f - quality) * width + quality * surfaceWidth);
    out->cy = static_cast<LONG>((1.0f - quality) * height + quality * surfaceHeight);
    return true;
}

HBITMAP ScaleSurface(IVideoSurface* surface, int width, int height, float quality)
{
    SIZE mid;
    if (!surface || width <= 0 || height <= 0 ||
        !IntermediateSize(width, height, surface->GetWidth(), surface->GetHeight(), quality, &mid) || mid.cx <= 0 ||
        mid.cy <= 0) {
        return nullptr;
    }
    int iw = 0, ih = 0;
    Bytes pixels;
    {
        // The block deletes the copy as soon as its pixels are read, before the scaled buffers are
        // allocated.
        UniqueBitmap copy(surface->CopyToBitmap(true, mid.cx, mid.cy));
        pixels = ReadPixels32(copy.Get(), &iw, &ih);
    }
    if (!pixels) {
        return nullptr;
    }
    // Uses the size the copy really has, not the size asked for.
    Bytes scaled = Resize32(pixels.get(), iw, ih, width, height);
    if (!scaled) {
        return nullptr;
    }
    WindowDc screen(nullptr);
    UniqueBitmap result(screen ? CreateCompatibleBitmap(screen.Get(), width, height) : nullptr);
    if (!result || !DrawPixels32(result.Get(), scaled.get(), width, height)) {
        return nullptr;
    }
    return result.Release();
}

int RescaleInto(HBITMAP source, HBITMAP destination)
{
    DIBSECTION section;
    // GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
    // smaller size, and they are refused.
    if (!destination || GetObject(destination, sizeof section, &section) != sizeof section ||
        section.dsBm.bmWidth <= 0 || section.dsBm.bmHeight == 0) {
        return -1;
    }
    int toWidth = section.dsBm.bmWidth;
    int toHeight = section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight;
    int width = 0, height = 0;
    Bytes pixels = ReadPixels32(source, &width, &height);
    if (!pixels) {
        return -1;
    }
    Bytes scaled = Resize32(pixels.get(), width, height, toWidth, toHeight);
    // The destination keeps its own size, so the proportions of the source may change.
    return scaled && DrawPixels32(destination, scaled.get(), toWidth, toHeight) ? 0 : -1;
}

}  // namespace images
