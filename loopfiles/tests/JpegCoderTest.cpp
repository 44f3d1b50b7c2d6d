// The thumbnail JPEG coder: files another decoder reads back near their source, with the layout, tables and
// quality of the reference coder, whatever the pixels' layout in memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "loopfiles/JpegCoder.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// The kinds differ in where their detail lies: OneColour has none, Noise changes from pixel to
// pixel, and Frames and Dots put theirs on the last column, row or pixel of a block.
enum class Kind { Window, Frames, Dots, Gradient, Noise, OneColour };

// Rows follow each other without padding, so pixel (x, y) starts at (y * width + x) * 3 and rgb
// holds exactly width * height * 3 bytes. Decoded relies on that size.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgb;  // packed, red first
};

// A window's picture: a caption band, then lines of one-pixel strokes on white, as text shows; and the harder
// cases a coder meets less often.
Picture Make(Kind kind, int width, int height)
{
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    // Set anew for each picture, so Noise of a given size is the same in each call.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            switch (kind) {
            case Kind::Window: {
                const bool caption = y < 22;
                // Strokes start at row 41, fill the first 10 of every 16 rows and stay in the left
                // two thirds. At x = 0, y = 41 the sum is 123 and 123 % 11 = 2, which is ink; at x
                // = 1 it is 130, which leaves 9 and stays white.
                const bool ink = y > 40 && y % 16 < 10 && (x * 7 + y * 3) % 11 < 3 && x < width * 2 / 3;
                px[0] = caption ? 10 : ink ? 0 : 255;
                px[1] = caption ? 36 : ink ? 0 : 255;
                px[2] = caption ? 106 : ink ? 0 : 255;
                break;
            }
            case Kind::Frames: {
                // One-pixel borders on white: above the middle on the last column of every 16 x 16 square,
                // below it on the last row.
                const uint8_t v = (y < height / 2 ? x % 16 == 15 : y % 16 == 15) ? 90 : 255;
                px[0] = px[1] = px[2] = v;
                break;
            }
            case Kind::Dots: {
                // Single yellow pixels on white, each the last of its 8 x 8 block: they differ in blue alone.
                const bool dot = x % 8 == 7 && y % 8 == 7;
                px[0] = px[1] = 255;
                px[2] = dot ? 0 : 255;
                break;
            }
            case Kind::Gradient:
                // Red runs from 0 to 255 across and green the same way down; a side of one pixel
                // divides by 1 instead of 0. At width 640, x = 320 gives 81600 / 639 = 127. Blue
                // wraps from 255 to 0 along diagonals, which adds hard edges to the smooth
                // picture.
                px[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
                px[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
                px[2] = static_cast<uint8_t>((x + y) & 255);
                break;
            case Kind::Noise:
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1103515245u + 12345u;
                    // Takes bits 16 to 23, because the lowest bits of such a generator repeat
                    // after a few steps. The unsigned product wraps by rule.
                    px[c] = static_cast<uint8_t>(seed >> 16);
                }
                break;
            case Kind::OneColour:
                px[0] = 200;
                px[1] = 120;
                px[2] = 30;
                break;
            }
        }
    }
    return p;
}

// The picture laid out as the coder may meet it: packed RGB, a DIB's padded BGR rows, or a surface's BGRX.
struct Layout {
    const char* name;
    int bytesPerPixel;
    bool blueFirst;
    // Bytes added after each row, a fixed number and not a rounding: a DIB row of 333 pixels takes
    // 333 * 3 + 3 = 1002 bytes.
    int padding;
};
const Layout kLayouts[] = {{"RGB", 3, false, 0}, {"DIB BGR", 3, true, 3}, {"surface BGRX", 4, true, 8}};

// Copies the picture into the layout and points pixels at the copy. The returned vector owns those
// rows, so the caller must keep it for as long as pixels is used.
std::vector<uint8_t> Lay(const Picture& p, const Layout& l, JpegPixels* pixels)
{
    const int pitch = p.width * l.bytesPerPixel + l.padding;
    // The filler stays in the padding and in the fourth byte of BGRX pixels. A coder that took it
    // for colour would make a file unlike that of the packed layout.
    std::vector<uint8_t> rows(static_cast<size_t>(pitch) * p.height, 0xAB);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* from = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            uint8_t* to = &rows[static_cast<size_t>(y) * pitch + x * l.bytesPerPixel];
            to[0] = l.blueFirst ? from[2] : from[0];
            to[1] = from[1];
            to[2] = l.blueFirst ? from[0] : from[2];
        }
    }
    pixels->rows = rows.data();
    pixels->pitch = pitch;
    pixels->width = p.width;
    pixels->height = p.height;
    pixels->bytesPerPixel = l.bytesPerPixel;
    // Offsets of the colours within one pixel: 2, 1, 0 when blue comes first, otherwise 0, 1, 2.
    pixels->red = l.blueFirst ? 2 : 0;
    pixels->green = 1;
    pixels->blue = l.blueFirst ? 0 : 2;
    return rows;
}

// The writer's callback: it is handed the file in pieces, so each one goes behind the last in the
// vector that context points to.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Reference(const Picture& p, int quality)
{
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, p.width, p.height, 3, p.rgb.data(), quality);
    return out;
}

// The file as another decoder reads it, at the source's size (empty when it does not decode to that size).
std::vector<uint8_t> Decoded(const Picture& p, const std::vector<uint8_t>& jpeg)
{
    int w = 0, h = 0, channels = 0;
    stbi_uc* back = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &channels, 3);
    std::vector<uint8_t> rgb;
    // The size is compared before the copy, because the decoder's buffer holds w * h * 3 bytes and
    // the copy reads as many as the source has.
    if (back && w == p.width && h == p.height) {
        rgb.assign(back, back + p.rgb.size());
    }
    stbi_image_free(back);
    return rgb;
}

// Peak signal to noise of one picture against another of the same size; -1 when the sizes differ.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty()) {
        // Two empty pictures give -1 as well, which keeps the division below from a size of 0. -1
        // fails the limits the tests set.
        return -1;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = double(a[i]) - b[i];
        sum += e * e;
    }
    const double mse = sum / a.size();
    // Equal pictures would divide by zero and get 99 instead. A mean squared error of 65.025 gives
    // 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Everything before the entropy-coded data: markers, quantisation and Huffman tables, frame and scan headers.
std::vector<uint8_t> Headers(const std::vector<uint8_t>& jpeg)
{
    // Starts behind the two bytes of the start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        // The length is stored high byte first and counts its own two bytes but not the marker's
        // two: 00 43 is 67, so the next marker is 69 bytes on.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker == 0xDA) {
            break;
        }
    }
    // A length that points past the end is cut to the file's size, so a short or broken file is
    // returned whole.
    return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + (at < jpeg.size() ? at : jpeg.size()));
}

struct Case {
    Kind kind;
    const char* name;
    int width, height;
    int quality;
};

// Sizes such as 333x251, 17x9 and 1x1 are no multiple of 8, so the last blocks of a row and column
// are only partly covered by the picture.
const Case kCases[] = {
    {Kind::Window, "window 1024x768", 1024, 768, 10},
    {Kind::Window, "window 333x251", 333, 251, 10},
    {Kind::Frames, "frames 96x64", 96, 64, 10},
    {Kind::Dots, "dots 64x32 at 50", 64, 32, 50},
    {Kind::Dots, "dots 40x24 at 95", 40, 24, 95},
    {Kind::Gradient, "gradient 640x480", 640, 480, 10},
    {Kind::Gradient, "gradient 17x9", 17, 9, 10},
    {Kind::Noise, "noise 64x48", 64, 48, 10},
    {Kind::OneColour, "one colour 40x30", 40, 30, 10},
    {Kind::Window, "window 1x1", 1, 1, 10},
    {Kind::Window, "window 320x240 at 50", 320, 240, 50},
    {Kind::Gradient, "gradient 200x100 at 95, full chroma", 200, 100, 95},
    {Kind::Noise, "noise 31x17 at 95", 31, 17, 95},
};

// Codes each case in all three layouts and holds the result against the reference coder's file in
// four ways: equal headers, nearness to the source, nearness to the reference picture, and size.
TEST(JpegCoder, ReadsBackAsNearItsSourceAsTheReferenceCoderWithItsTables)
{
    for (const Case& c : kCases) {
        const Picture picture = Make(c.kind, c.width, c.height);
        const std::vector<uint8_t> reference = Reference(picture, c.quality);
        std::vector<uint8_t> first;
        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout.name);
            JpegPixels pixels;
            const std::vector<uint8_t> rows = Lay(picture, layout, &pixels);
            // Starts with bytes in it, so a coder that appended instead of replacing would fail
            // the check of the first marker.
            std::vector<uint8_t> jpeg = {1, 2, 3};
            ASSERT_TRUE(EncodeJpeg(pixels, c.quality, &jpeg));
            ASSERT_GE(jpeg.size(), 4u);
            EXPECT_EQ(0xFF, jpeg[0]);
            EXPECT_EQ(0xD8, jpeg[1]);
            EXPECT_EQ(0xFF, jpeg[jpeg.size() - 2]);
            EXPECT_EQ(0xD9, jpeg[jpeg.size() - 1]);
            EXPECT_EQ(Headers(reference), Headers(jpeg)) << "the same quantisation, tables and sampling";
            const std::vector<uint8_t> back = Decoded(picture, jpeg), referenceBack = Decoded(picture, reference);
            ASSERT_FALSE(back.empty()) << "decodes to its own size";
            const double ours = Psnr(picture.rgb, back), theirs = Psnr(picture.rgb, referenceBack);
            // Up to 0.3 dB worse than the reference passes, and better by any amount.
            EXPECT_GE(ours, theirs - 0.3) << "PSNR " << ours << " dB against " << theirs << " dB";
            // Both coders make the same picture but for the rounding of a few coefficients.
            EXPECT_GE(Psnr(back, referenceBack), 30.0) << "against the reference coder's picture";
            const double size = double(jpeg.size()), referenceSize = double(reference.size());
            // The bound is a share plus a fixed part, as a few bytes weigh much in a tiny file:
            // against 1000 bytes the difference must stay below 66.
            EXPECT_LT(std::fabs(size - referenceSize), 0.05 * referenceSize + 16) << size << " bytes";
            if (first.empty()) {
                // The packed RGB layout comes first, and the other two are compared with its file
                // byte for byte.
                first = jpeg;
            } else {
                EXPECT_EQ(first, jpeg) << "the layout in memory changes nothing in the file";
            }
        }
    }
}

TEST(JpegCoder, RefusesWhatItCannotCode)
{
    const Picture picture = Make(Kind::Gradient, 16, 16);
    JpegPixels good;
    const std::vector<uint8_t> rows = Lay(picture, kLayouts[0], &good);
    // Each entry spoils one field of a fresh copy of good, so a refusal can be laid to that field
    // alone.
    struct Refusal {
        const char* name;
        void (*spoil)(JpegPixels*);
    };
    const Refusal refusals[] = {
        {"no rows", [](JpegPixels* p) { p->rows = nullptr; }},
        {"no width", [](JpegPixels* p) { p->width = 0; }},
        {"negative height", [](JpegPixels* p) { p->height = -4; }},
        {"too wide for the frame header", [](JpegPixels* p) { p->width = 65536; }},
        {"16-bit pixels", [](JpegPixels* p) { p->bytesPerPixel = 2; }},
        {"green first", [](JpegPixels* p) { p->green = 0, p->red = 1; }},
        {"red and blue on one byte", [](JpegPixels* p) { p->blue = 0; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        JpegPixels pixels = good;
        r.spoil(&pixels);
        std::vector<uint8_t> out = {1, 2, 3};
        // The size must be refused before a pixel is read: the rows hold 16 columns, not the 65536
        // one entry claims. The bytes put into out beforehand show that a refusal empties it.
        EXPECT_FALSE(EncodeJpeg(pixels, 10, &out));
        EXPECT_TRUE(out.empty());
    }
    std::vector<uint8_t> out;
    // The unspoilt pixels still code, so the refusals above did not come from the picture itself.
    EXPECT_TRUE(EncodeJpeg(good, 10, &out));
}

TEST(JpegCoder, QualityOutsideItsRangeIsTakenAtTheNearestEnd)
{
    const Picture picture = Make(Kind::Gradient, 24, 24);
    JpegPixels pixels;
    const std::vector<uint8_t> rows = Lay(picture, kLayouts[0], &pixels);
    const struct {
        int asked, taken;
    } cases[] = {{0, 1}, {-5, 1}, {101, 100}, {1000, 100}};
    for (const auto& c : cases) {
        std::vector<uint8_t> asked, taken;
        ASSERT_TRUE(EncodeJpeg(pixels, c.asked, &asked));
        ASSERT_TRUE(EncodeJpeg(pixels, c.taken, &taken));
        // Equal bytes show that the quality was moved to the end of the range: -5 must give the
        // file of 1, and 1000 that of 100.
        EXPECT_EQ(taken, asked) << c.asked;
    }
}

}  // namespace
