#pragma once
#include <windows.h>

#include "../common/IByteStream.h"

struct IVideoSurface;

// Pictures to and from GDI bitmaps: decoding and encoding PNG, JPEG and BMP, bilinear scaling. Bitmaps returned
// belong to the caller.
namespace images {

// Format numbers of SaveBitmap, as the loop files store them.
enum ImageFormat {
    kFormatBmp = 0,
    kFormatJpeg = 2,
    kFormatPng = 13,
};

// JPEG save flags: a quality of 1 to 100 in the low seven bits, else one of these words (default 75).
enum JpegFlags {
    kJpegSuperb = 0x80,
    kJpegGood = 0x100,
    kJpegNormal = 0x200,
    kJpegAverage = 0x400,
    kJpegBad = 0x800,
};

// What a picture may cost before it is decoded at all.
struct DecodeLimits {
    unsigned maxBytes;      // of the encoded picture
    int maxDimension;       // width and height each
    unsigned maxPixels;     // width x height
};
// The program's own package.
constexpr DecodeLimits kPackageLimits = {64u << 20, 8192, 16u << 20};
// Any other stream (loop files carry thumbnails made elsewhere): a thumbnail is never larger than a screen.
constexpr DecodeLimits kOutsideLimits = {16u << 20, 4096, 4096u * 2160u};

// Flags as IResourceManager::LoadImage takes them. Null for a stream that is not a PNG, JPEG or BMP picture
// within the limits, or that does not decode.
HBITMAP LoadFromStream(IByteStream* stream, int flags, const DecodeLimits& limits);

// Writes the bitmap as a 24-bit picture; -1 for an unknown format, an unreadable bitmap or a stream that does
// not take every byte.
int Save(HBITMAP bitmap, IByteStream* stream, int format, int formatFlags);

// The JPEG quality (1 to 100) that save flags ask for.
int JpegQuality(int formatFlags);

HBITMAP ScaleSurface(IVideoSurface* surface, int width, int height, float quality);
int RescaleInto(HBITMAP source, HBITMAP destination);

// The size of the intermediate picture of ScaleSurface; false for a quality outside 0..1.
bool IntermediateSize(int width, int height, int surfaceWidth, int surfaceHeight, float quality, SIZE* out);

}  // namespace images
