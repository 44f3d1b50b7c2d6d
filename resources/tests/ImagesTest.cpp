// Pictures: decoding into the two kinds of bitmaps, premultiplying, refusing bad input, saving, scaling.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "common/Raii.h"
#include "common/tests/PackageTestSupport.h"
#include "resources/Images.h"
#include "resources/ResourceManager.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace {

// The write callback for stb. One picture may arrive in several pieces, so each is appended to the
// string that context points to.
void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

// A PNG of w x h with `channels` channels from RGBA values (0xAABBGGRR as stb lays them out).
std::string Png(int w, int h, int channels, const std::vector<uint32_t>& rgba)
{
    std::vector<uint8_t> bytes;
    for (uint32_t p : rgba) {
        for (int c = 0; c < channels; ++c) {
            // The lowest byte goes first, which gives R, G, B, A. With fewer channels the high
            // bytes are dropped: 0xFF0000FF becomes FF 00 00 with three channels and only FF with
            // one.
            bytes.push_back(static_cast<uint8_t>(p >> (8 * c)));
        }
    }
    std::string out;
    stbi_write_png_to_func(Append, &out, w, h, channels, bytes.data(), w * channels);
    return out;
}

// The source is a local object, so the loader must be done with the stream when it returns. The
// caller owns the bitmap, which is null when the bytes are refused.
HBITMAP Load(const std::string& bytes, int flags)
{
    StringSource source(bytes);
    return images::LoadFromStream(&source, flags, images::kOutsideLimits);
}

TEST(ImageLoading, ThirtyTwoBitPictureAsPremultipliedSectionOrPlainBitmap)
{
    // 0xAABBGGRR: half-transparent red, opaque green, transparent white, 25% blue
    std::string png = Png(2, 2, 4, {0x800000FF, 0xFF00FF00, 0x00FFFFFF, 0x40FF0000});
    UniqueBitmap section(Load(png, kImageDibSection | kImagePremultiply));
    ASSERT_TRUE(section);
    EXPECT_TRUE(IsDibSection(section.Get()));
    EXPECT_EQ(32, BitsPerPixel(section.Get()));
    // 0xAARRGGBB, colours times alpha / 255, truncated
    std::vector<uint32_t> expected = {0x80800000, 0xFF00FF00, 0x00000000, 0x40000040};
    // Half-transparent red has 255 * 0x80 / 255 = 0x80 left in its red channel. White with alpha 0
    // loses its colour entirely, and blue with alpha 0x40 keeps 0x40.
    EXPECT_EQ(expected, PixelsOf(section.Get()));
    // The rule of premultiplied pixels, which AlphaBlend expects of its source: no colour channel
    // is larger than the pixel's alpha.
    for (uint32_t p : PixelsOf(section.Get())) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE((p >> (8 * c)) & 0xFF, p >> 24);
        }
    }
    // Flag 1 alone premultiplies a 32-bit section too; flag 2 alone gives a plain bitmap.
    UniqueBitmap one(Load(png, kImageDibSection));
    EXPECT_EQ(expected, PixelsOf(one.Get()));
    for (int flags : {0, int(kImagePremultiply)}) {
        UniqueBitmap plain(Load(png, flags));
        ASSERT_TRUE(plain) << flags;
        EXPECT_FALSE(IsDibSection(plain.Get())) << flags;
        std::vector<uint32_t> rgb;
        for (uint32_t p : PixelsOf(plain.Get())) {
            // The top byte is masked off, so nothing is claimed about alpha in a plain bitmap. The
            // colours must be unmultiplied: the fully transparent white pixel still reads
            // 0xFFFFFF.
            rgb.push_back(p & 0xFFFFFF);
        }
        EXPECT_EQ((std::vector<uint32_t>{0xFF0000, 0x00FF00, 0xFFFFFF, 0x0000FF}), rgb) << flags;
    }
}

TEST(ImageLoading, OwnBitDepthWithPaddedRows)
{
    // 3 pixels of 24 bits are 9 bytes: each row of the section is padded to 12.
    std::vector<uint32_t> rgb = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF010203, 0xFF040506, 0xFF070809};
    UniqueBitmap section(Load(Png(3, 2, 3, rgb), kImageDibSection));
    ASSERT_TRUE(section);
    DIBSECTION info;
    ASSERT_EQ(sizeof info, static_cast<size_t>(GetObject(section.Get(), sizeof info, &info)));
    EXPECT_EQ(24, info.dsBm.bmBitsPixel);
    EXPECT_EQ(12, info.dsBm.bmWidthBytes);
    // Bottom-up: the first row in memory is the picture's bottom row, BGR.
    const uint8_t* bits = static_cast<const uint8_t*>(info.dsBm.bmBits);
    // The input is 0xAABBGGRR, so 0xFF010203 is red 3, green 2, blue 1 and lies in memory as 01 02
    // 03 in BGR order.
    const uint8_t bottom[9] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const uint8_t top[9] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(bits, bottom, 9));
    // The second row starts at byte 12, not 9, because of the padding. Only 9 bytes are compared,
    // as the 3 padding bytes are not part of the picture.
    EXPECT_EQ(0, memcmp(bits + 12, top, 9));
    // A grey picture keeps 8 bits with a grey palette.
    UniqueBitmap grey(Load(Png(2, 1, 1, {0x10, 0xF0}), kImageDibSection));
    ASSERT_TRUE(grey);
    EXPECT_EQ(8, BitsPerPixel(grey.Get()));
    // With one channel only the low bytes 0x10 and 0xF0 are stored. Reading back through the grey
    // palette spreads each over three equal channels, with the top byte 0.
    EXPECT_EQ((std::vector<uint32_t>{0x101010, 0xF0F0F0}), PixelsOf(grey.Get()));
}

TEST(ImageLoading, BadOrOversizedInputIsRefusedBeforeDecoding)
{
    std::string png = Png(4, 4, 3, std::vector<uint32_t>(16, 0xFF336699));
    std::string huge = png;  // the header claims 5000 x 5000 pixels: more than a thumbnail may be
    const uint8_t dims[8] = {0, 0, 0x13, 0x88, 0, 0, 0x13, 0x88};
    // In a PNG, 8 bytes of signature and 8 bytes of chunk length and type come first, so the width
    // is at offset 16 and the height at 20, both big-endian: 0x1388 is 5000. The chunk's checksum
    // is not recomputed, and stb_image does not verify it.
    huge.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
    std::string wide = png;  // 100000 x 1
    // 0x0186A0 is 100000. The area is small and one side extreme, the reverse of the 5000 x 5000
    // case.
    const uint8_t wideDims[8] = {0, 0x01, 0x86, 0xA0, 0, 0, 0, 1};
    wide.replace(16, 8, reinterpret_cast<const char*>(wideDims), 8);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "this is not a picture at all, just words"},
        {"empty", ""},
        {"a PNG cut short", png.substr(0, png.size() / 2)},
        {"a PNG signature alone", png.substr(0, 8)},
        {"a JPEG head alone", std::string("\xFF\xD8\xFF\xE0", 4)},
        {"a GIF (not a format of the system)", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13)},
        {"a picture of 25 million pixels", huge},
        {"a picture 100000 pixels wide", wide},
    };
    for (const Case& c : cases) {
        // Flags 0 ask for a plain bitmap and 3 for a premultiplied section, so both ways of
        // building the result are tried with each bad input.
        for (int flags : {0, 3}) {
            UniqueBitmap bitmap(Load(c.bytes, flags));
            EXPECT_FALSE(bitmap) << c.what << " flags " << flags;
        }
    }
    EXPECT_EQ(nullptr, images::LoadFromStream(nullptr, 0, images::kOutsideLimits));
    // A stream longer than the byte limit is refused as well.
    images::DecodeLimits small = {64, 4096, 1 << 20};
    // The 100 added zeros alone exceed the limit of 64, however small the PNG itself is.
    StringSource source(png + std::string(100, '\0'));
    EXPECT_EQ(nullptr, images::LoadFromStream(&source, 0, small));
    // The same PNG unaltered does load, which shows that the refusals above come from the changes
    // made to it and not from the picture.
    UniqueBitmap fine(Load(png, 0));
    EXPECT_TRUE(fine);
}

TEST(ImageSaving, RoundTripsThroughEachFormat)
{
    // Red grows with x and green with y, so mirrored rows or swapped channels would show: pixel
    // (4, 2) is 0x80A06430. Its red is larger than its alpha, so the source is not premultiplied,
    // and the colours must be saved as they stand.
    auto pattern = [](int x, int y) { return 0x80000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x30; };
    UniqueBitmap source(MakeSection32(5, 3, pattern));
    struct Case {
        int format;
        int flags;
        // The largest difference allowed per channel. JPEG loses detail even at its best quality,
        // while PNG and BMP must come back exactly.
        int tolerance;
    } cases[] = {{images::kFormatPng, 0, 0}, {images::kFormatBmp, 0, 0}, {images::kFormatJpeg, images::kJpegSuperb, 12}};
    for (const Case& c : cases) {
        StringSink sink;
        ASSERT_EQ(0, images::Save(source.Get(), &sink, c.format, c.flags)) << c.format;
        int w = 0, h = 0, comp = 0;
        ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(sink.bytes.data()),
                                          static_cast<int>(sink.bytes.size()), &w, &h, &comp))
            << c.format;
        EXPECT_EQ(5, w);
        EXPECT_EQ(3, h);
        EXPECT_EQ(3, comp) << "alpha is never saved, format " << c.format;
        UniqueBitmap back(Load(sink.bytes, kImageDibSection));
        ASSERT_TRUE(back) << c.format;
        EXPECT_EQ(24, BitsPerPixel(back.Get()));
        std::vector<uint32_t> pixels = PixelsOf(back.Get());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                uint32_t want = pattern(x, y), got = pixels[y * 5 + x];
                for (int ch = 0; ch < 3; ++ch) {
                    // Only the three colour bytes are compared, since the pattern's alpha of 0x80
                    // is dropped by saving.
                    int a = (want >> (8 * ch)) & 0xFF, b = (got >> (8 * ch)) & 0xFF;
                    EXPECT_NEAR(a, b, c.tolerance) << "format " << c.format << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ImageSaving, RefusalsAndShortWrites)
{
    UniqueBitmap source(MakeSection32(8, 8, [](int, int) { return 0xFF808080u; }));
    StringSink sink;
    EXPECT_EQ(-1, images::Save(source.Get(), &sink, 1, 0));  // not a format of the system
    EXPECT_EQ(-1, images::Save(nullptr, &sink, images::kFormatPng, 0));
    // A stock brush is a valid GDI handle but not a bitmap, so refusing it takes more than a null
    // check.
    EXPECT_EQ(-1, images::Save(reinterpret_cast<HBITMAP>(GetStockObject(WHITE_BRUSH)), &sink, images::kFormatPng, 0));
    EXPECT_EQ(-1, images::Save(source.Get(), nullptr, images::kFormatPng, 0));
    for (int format : {int(images::kFormatPng), int(images::kFormatBmp), int(images::kFormatJpeg)}) {
        StringSink full(20);
        // A write that the sink does not take in full must come back as -1 from each encoder, or a
        // cut-off picture would pass as saved.
        EXPECT_EQ(-1, images::Save(source.Get(), &full, format, 0)) << format;
    }
    // A device-dependent bitmap saves as well.
    HDC screen = GetDC(nullptr);
    // Such a bitmap has no pixel pointer to read from, unlike a section. Its content is not set
    // here, so only the result of saving is checked.
    UniqueBitmap ddb(CreateCompatibleBitmap(screen, 4, 4));
    ReleaseDC(nullptr, screen);
    StringSink out;
    EXPECT_EQ(0, images::Save(ddb.Get(), &out, images::kFormatJpeg, images::kJpegBad));
}

// The flags can hold a plain number as the quality, and it wins over a named level: kJpegBad alone
// gives 10, but kJpegBad | 60 gives 60. With no flags, or with 101, which is above 100, the
// quality is 75.
TEST(ImageSaving, JpegQualityOfTheSaveFlags)
{
    struct Case {
        int flags;
        int quality;
    } cases[] = {{0, 75},      {images::kJpegSuperb, 100}, {images::kJpegGood, 75}, {images::kJpegNormal, 50},
                 {images::kJpegAverage, 25}, {images::kJpegBad, 10},   {40, 40},          {100, 100},
                 {101, 75},    {images::kJpegBad | 60, 60}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.quality, images::JpegQuality(c.flags)) << c.flags;
    }
}

TEST(ImageScaling, SurfaceThroughAnIntermediateOfTheQualitysSize)
{
    // The intermediate size runs in a straight line from the target size at quality 0 to the
    // source size at 1. At 0.5 it is 40 + (400 - 40) * 0.5 = 220 by 30 + (300 - 30) * 0.5 = 165. A
    // quality outside 0 to 1 is refused.
    struct Case {
        float quality;
        bool ok;
        LONG cx, cy;
    } cases[] = {{0.0f, true, 40, 30},  {1.0f, true, 400, 300}, {0.5f, true, 220, 165},
                 {1.5f, false, 0, 0},   {-0.1f, false, 0, 0}};
    for (const Case& c : cases) {
        SIZE mid = {0, 0};
        EXPECT_EQ(c.ok, images::IntermediateSize(40, 30, 400, 300, c.quality, &mid)) << c.quality;
        if (c.ok) {
            EXPECT_EQ(c.cx, mid.cx) << c.quality;
            EXPECT_EQ(c.cy, mid.cy) << c.quality;
        }
    }
    PictureSurface surface(400, 300, 0x00336699);
    EXPECT_EQ(nullptr, images::ScaleSurface(&surface, 40, 30, 1.5f));
    EXPECT_EQ(nullptr, images::ScaleSurface(&surface, 0, 30, 0.5f));
    UniqueBitmap scaled(images::ScaleSurface(&surface, 40, 30, 0.0f));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(40, surface.asked.cx);  // quality 0: the video library's stretch alone
    EXPECT_EQ(30, surface.asked.cy);
    // PictureSurface hands out a section, so a plain bitmap here means that the scaler made its
    // own result and did not pass the surface's copy on.
    EXPECT_FALSE(IsDibSection(scaled.Get()));
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = PixelsOf(scaled.Get(), &w, &h);
    EXPECT_EQ(40, w);
    EXPECT_EQ(30, h);
    // The surface has a single colour, so scaling must leave it unchanged. This looks at row 15,
    // column 20, the middle of the picture.
    EXPECT_EQ(0x336699u, pixels[15 * 40 + 20] & 0xFFFFFF);
    // At quality 1 the copy is asked for at the surface's full width, and the whole reduction to
    // 40 x 30 comes after it.
    UniqueBitmap best(images::ScaleSurface(&surface, 40, 30, 1.0f));
    EXPECT_EQ(400, surface.asked.cx);
    EXPECT_EQ(0x336699u, PixelsOf(best.Get())[0] & 0xFFFFFF);
}

TEST(ImageScaling, RescaleIntoASectionOnly)
{
    // Left half opaque red, right half half-transparent blue (premultiplied).
    UniqueBitmap source(MakeSection32(4, 2, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0x8000007Fu; }));
    UniqueBitmap target(MakeSection32(8, 4, [](int, int) { return 0u; }));
    ASSERT_EQ(0, images::RescaleInto(source.Get(), target.Get()));
    std::vector<uint32_t> pixels = PixelsOf(target.Get());
    // The pixels checked lie at the left and right ends, away from the middle, where the filter
    // may mix the two halves. The exact match also shows that premultiplied colours are not
    // multiplied again: that would turn blue 0x7F into 0x3F.
    EXPECT_EQ(0xFFFF0000u, pixels[0]);
    EXPECT_EQ(0x8000007Fu, pixels[7]);
    EXPECT_EQ(0xFFFF0000u, pixels[3 * 8]);
    HDC screen = GetDC(nullptr);
    UniqueBitmap ddb(CreateCompatibleBitmap(screen, 8, 4));
    ReleaseDC(nullptr, screen);
    // The size is the right 8 x 4, so it is the kind of bitmap that gets this target refused.
    EXPECT_EQ(-1, images::RescaleInto(source.Get(), ddb.Get()));
    EXPECT_EQ(-1, images::RescaleInto(nullptr, target.Get()));
    EXPECT_EQ(-1, images::RescaleInto(source.Get(), nullptr));
}

}  // namespace
