/*
 * Exercises video surfaces through fills, GDI drawing, copies, colour keys and bitmaps, mainly by
 * reading single pixels back. Colours go in as COLORREF values and come out as pixels with red and
 * blue swapped, which Pixel converts. Many sample points sit on the last pixel inside an area or
 * the first one outside, because the right and bottom of a RECT are exclusive. The later tests
 * take away the DC or the surface itself and expect an error with nothing left behind.
 */
#include <windows.h>

#include "video/tests/VideoTestSupport.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
// Red and blue are equal here, so COLORREF and pixel are the same number, 0x00FF00FF; for a key
// colour where they differ the conversion matters.
const COLORREF kKey = RGB(255, 0, 255);

// COLORREF 0x00BBGGRR as a 32-bit pixel 0x00RRGGBB.
DWORD Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

UniqueBitmap SolidBitmap(int width, int height, COLORREF colour)
{
    // The screen DC yields a colour bitmap. A fresh memory DC would yield a monochrome one,
    // because that is what it has selected at first.
    WindowDc screen(nullptr);
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.Get(), width, height));
    MemoryDc dc(screen.Get());
    // Locals end in reverse order, so the selection ends before its DC, and the bitmap can be
    // selected elsewhere once the caller has it.
    SelectedObject selected(dc.Get(), bitmap.Get());
    UniqueBrush brush(CreateSolidBrush(colour));
    RECT r = {0, 0, width, height};
    ::FillRect(dc.Get(), &r, brush.Get());
    return bitmap;
}

// The bitmap must not be selected into another DC at the time, or it cannot be selected here.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    WindowDc screen(nullptr);
    MemoryDc dc(screen.Get());
    SelectedObject selected(dc.Get(), bitmap);
    return GetPixel(dc.Get(), x, y);
}

}  // namespace

TEST_F(VideoTest, ColorFillWritesRedInBits16To23)
{
    // The byte order turns round: RGB(1, 2, 3) is the COLORREF 0x00030201 and has to arrive as
    // 0x00010203.
    struct {
        COLORREF colour;
        DWORD pixel;
    } cases[] = {{kRed, 0x00FF0000}, {RGB(0, 255, 0), 0x0000FF00}, {kBlue, 0x000000FF}, {RGB(1, 2, 3), 0x00010203}};
    Ref<IVideoSurface> s(device->CreateSurface(8, 8, false, false, true));
    ASSERT_TRUE(s);
    EXPECT_EQ(32, s->GetBitsPerPixel());
    for (const auto& c : cases) {
        EXPECT_EQ(DD_OK, s->ColorFill(nullptr, c.colour));
        EXPECT_EQ(c.pixel, PixelAt(s.Get(), 3, 3)) << std::hex << c.colour;
    }
    RECT part = {0, 0, 2, 2};
    EXPECT_EQ(DD_OK, s->ColorFill(&part, kRed));
    EXPECT_EQ(0x00FF0000u, PixelAt(s.Get(), 1, 1));
    // Outside the part, the colour of the last case above is still there, so a case added at the
    // end changes this value.
    EXPECT_EQ(Pixel(RGB(1, 2, 3)), PixelAt(s.Get(), 2, 2));
}

TEST_F(VideoTest, GdiDrawingThroughTheSurfaceDcReachesThePixels)
{
    Ref<IVideoSurface> s = Filled(64, 32, kWhite);
    ASSERT_TRUE(s);
    UniqueBrush red(CreateSolidBrush(kRed)), blue(CreateSolidBrush(kBlue));
    // fill covers 4 to 19 in both directions. FrameRect draws a border one pixel thick, so 30, 4
    // lies on it and 35, 9 inside it.
    RECT fill = {4, 4, 20, 20}, frame = {30, 4, 40, 14};
    EXPECT_EQ(0, s->FillRect(&fill, red.Get()));
    EXPECT_EQ(0, s->FrameRect(&frame, blue.Get()));
    EXPECT_EQ(Pixel(kRed), PixelAt(s.Get(), 4, 4));
    EXPECT_EQ(Pixel(kRed), PixelAt(s.Get(), 19, 19));
    EXPECT_EQ(Pixel(kWhite), PixelAt(s.Get(), 20, 20));
    EXPECT_EQ(Pixel(kBlue), PixelAt(s.Get(), 30, 4));
    EXPECT_EQ(Pixel(kWhite), PixelAt(s.Get(), 35, 9));  // a frame, not a fill

    EXPECT_EQ(0, s->TextOut("WW", 44, 8));
    // Counts the changed pixels, since the font decides which ones the letters touch; a single one
    // is enough.
    int inked = 0;
    for (int y = 8; y < 24; ++y) {
        for (int x = 44; x < 64; ++x) {
            inked += PixelAt(s.Get(), x, y) != Pixel(kWhite);
        }
    }
    EXPECT_GT(inked, 0);

    // Read through the DC while it is held: DirectDraw keeps a surface locked between GetDC and
    // ReleaseDC, so the Lock below has to come after the release.
    HDC dc = s->GetDC();
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(Pixel(kRed), Pixel(GetPixel(dc, 10, 10)));
    EXPECT_EQ(0, s->ReleaseDC(dc));
    EXPECT_EQ(0, s->Lock());
    EXPECT_EQ(0, s->Unlock());
    EXPECT_TRUE(s->IsBltDone());
    EXPECT_FALSE(s->IsLost());
}

TEST_F(VideoTest, BltFastClipsTheSourceRectangleAndNeverTheDestination)
{
    Ref<IVideoSurface> source = Filled(20, 10, kRed);
    ASSERT_TRUE(source);
    // Clipping cuts the rectangle without moving the target: {-5, -5, 4, 3} becomes {0, 0, 4, 3}
    // and still lands at 0, 0, so the last red pixel is 3, 2. The third copy ends on the
    // destination's last pixel, so its left neighbour is sampled as outside. In the fourth, 30 +
    // 20 is past 40 and the whole copy fails.
    struct {
        RECT sourceRect;
        int x, y;
        bool copied;
        POINT lastRed;  // bottom-right pixel that must be red
        POINT outside;  // first pixel past the copy that must stay black
    } cases[] = {
        {{0, 0, 100, 100}, 5, 5, true, {24, 14}, {25, 15}},   // larger than the source: its whole 20 x 10
        {{-5, -5, 4, 3}, 0, 0, true, {3, 2}, {4, 3}},         // left and top clipped to 0
        {{10, 0, 20, 10}, 30, 30, true, {39, 39}, {29, 30}},  // exactly reaching the destination's edge
        {{0, 0, 20, 10}, 30, 35, false, {0, 0}, {30, 35}},    // would leave the destination: nothing
    };
    for (const auto& c : cases) {
        Ref<IVideoSurface> dest = Filled(40, 40, kBlack);
        HRESULT hr = dest->BltFast(source.Get(), c.x, c.y, &c.sourceRect);
        EXPECT_EQ(c.copied, SUCCEEDED(hr)) << c.x << "," << c.y;
        if (c.copied) {
            EXPECT_EQ(Pixel(kRed), PixelAt(dest.Get(), c.x, c.y));
            EXPECT_EQ(Pixel(kRed), PixelAt(dest.Get(), c.lastRed.x, c.lastRed.y));
        }
        EXPECT_EQ(0u, PixelAt(dest.Get(), c.outside.x, c.outside.y));
    }
    Ref<IVideoSurface> dest = Filled(40, 40, kBlack);
    EXPECT_EQ(DD_OK, dest->BltFastAll(source.Get(), 0, 0));
    EXPECT_EQ(Pixel(kRed), PixelAt(dest.Get(), 19, 9));
    EXPECT_EQ(0u, PixelAt(dest.Get(), 20, 9));
    EXPECT_EQ(DDERR_INVALIDPARAMS, dest->BltFast(nullptr, 0, 0, nullptr));
}

TEST_F(VideoTest, SourceColourKeySkipsKeyPixelsOnlyWhenSet)
{
    // left is the pixel at 2, 5 of the destination, under the half of the source that holds the
    // key colour: that colour if it was copied, the white background if it was skipped.
    struct {
        bool keyed;
        bool stretched;  // Blt ignores the key: only BltFast applies it
        DWORD left;
    } cases[] = {{false, false, Pixel(kKey)}, {true, false, Pixel(kWhite)}, {true, true, Pixel(kKey)}};
    for (const auto& c : cases) {
        Ref<IVideoSurface> source = Filled(20, 10, kBlue);
        RECT leftHalf = {0, 0, 10, 10};
        source->ColorFill(&leftHalf, kKey);
        DWORD key = 0;
        EXPECT_EQ(-1, source->GetColorKey(&key));
        if (c.keyed) {
            EXPECT_EQ(DD_OK, source->SetColorKey(Pixel(kKey)));
        }
        Ref<IVideoSurface> dest = Filled(20, 10, kWhite);
        HRESULT hr = c.stretched ? dest->Blt(source.Get(), nullptr, nullptr) : dest->BltFastAll(source.Get(), 0, 0);
        EXPECT_EQ(DD_OK, hr);
        EXPECT_EQ(c.left, PixelAt(dest.Get(), 2, 5)) << c.keyed << c.stretched;
        EXPECT_EQ(Pixel(kBlue), PixelAt(dest.Get(), 15, 5));
    }
}

TEST_F(VideoTest, ColourKeyRoundTripsAllThirtyTwoBits)
{
    Ref<IVideoSurface> s = Filled(4, 4, kBlack);
    DWORD key = 7;
    EXPECT_EQ(-1, s->GetColorKey(&key));
    // A failed read leaves the caller's value alone.
    EXPECT_EQ(7u, key);
    // Even all bits set is a key like any other, so no key value can stand for "none"; the return
    // value alone tells whether one is set.
    EXPECT_EQ(DD_OK, s->SetColorKey(0xFFFFFFFF));
    EXPECT_EQ(0, s->GetColorKey(&key));
    EXPECT_EQ(0xFFFFFFFFu, key);
    EXPECT_EQ(-1, s->GetColorKey(nullptr));
}

TEST_F(VideoTest, BltStretchesTheSourceOntoTheDestinationRectangle)
{
    Ref<IVideoSurface> source = Filled(2, 2, kRed);
    RECT right = {1, 0, 2, 2};
    source->ColorFill(&right, kBlue);
    Ref<IVideoSurface> dest = Filled(40, 20, kBlack);
    // Two columns stretched over 20 pixels: red fills x 10 to 19 and blue 20 to 29. The samples at
    // 12 and 28 keep away from the seam, where a stretch may blend.
    RECT into = {10, 0, 30, 20};
    EXPECT_EQ(DD_OK, dest->Blt(source.Get(), &into, nullptr));
    EXPECT_EQ(Pixel(kRed), PixelAt(dest.Get(), 12, 10));
    EXPECT_EQ(Pixel(kBlue), PixelAt(dest.Get(), 28, 10));
    EXPECT_EQ(0u, PixelAt(dest.Get(), 5, 10));
    // Without a destination rectangle the whole surface is written, and the source is cut to its
    // blue column, so even 0, 0 turns blue.
    EXPECT_EQ(DD_OK, dest->BltUnchecked(source.Get(), nullptr, &right));
    EXPECT_EQ(Pixel(kBlue), PixelAt(dest.Get(), 0, 0));
}

TEST_F(VideoTest, CopyToBitmapGivesOwnSizeOrTheScaledPicture)
{
    Ref<IVideoSurface> s = Filled(40, 30, kRed);
    // A width and height of -1 ask for the surface's own size.
    struct {
        bool dib;
        int width, height;
        int expectWidth, expectHeight;
    } cases[] = {{true, -1, -1, 40, 30}, {true, 100, 50, 100, 50}, {false, -1, -1, 40, 30}, {false, 20, 10, 20, 10}};
    for (const auto& c : cases) {
        UniqueBitmap bitmap(s->CopyToBitmap(c.dib, c.width, c.height));
        ASSERT_TRUE(bitmap) << c.dib << c.width;
        DIBSECTION info = {};
        // GetObject tells the kinds apart by the size it returns: a full DIBSECTION for a DIB
        // section, just a BITMAP for a device-dependent bitmap.
        int size = GetObjectA(bitmap.Get(), sizeof info, &info);
        EXPECT_EQ(c.dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP)), size);
        EXPECT_EQ(c.expectWidth, info.dsBm.bmWidth);
        EXPECT_EQ(c.expectHeight, info.dsBm.bmHeight);
        if (c.dib) {
            EXPECT_EQ(c.expectHeight, info.dsBmih.biHeight);  // positive: bottom-up rows
        }
        EXPECT_EQ(kRed, BitmapPixel(bitmap.Get(), c.expectWidth - 1, c.expectHeight - 1));
    }
}

TEST_F(VideoTest, BitmapsBecomeSurfacesAndStretchIntoThem)
{
    UniqueBitmap green = SolidBitmap(16, 8, RGB(0, 255, 0));
    Ref<IVideoSurface> s(device->CreateSurfaceFromBitmap(green.Get(), true));
    ASSERT_TRUE(s);
    EXPECT_EQ(16, s->GetWidth());
    EXPECT_EQ(8, s->GetHeight());
    EXPECT_EQ(0x0000FF00u, PixelAt(s.Get(), 15, 7));

    Ref<IVideoSurface> dest = Filled(32, 32, kBlack);
    RECT into = {8, 8, 24, 24};
    EXPECT_EQ(0, dest->StretchFromBitmap(green.Get(), &into, nullptr));
    EXPECT_EQ(0x0000FF00u, PixelAt(dest.Get(), 8, 8));
    EXPECT_EQ(0x0000FF00u, PixelAt(dest.Get(), 23, 23));
    EXPECT_EQ(0u, PixelAt(dest.Get(), 24, 24));
    EXPECT_EQ(0, dest->StretchFromBitmap(green.Get(), nullptr, nullptr));
    EXPECT_EQ(0x0000FF00u, PixelAt(dest.Get(), 0, 31));
}

TEST_F(VideoTest, FailuresOfGetObjectAndGetDcAreReportedAndLeaveNothingBehind)
{
    // A handle that was valid and is now deleted, so GetObject fails on it, as it does on null.
    HBITMAP gone = CreateBitmap(4, 4, 1, 32, nullptr);
    DeleteObject(gone);
    Ref<IVideoSurface> dest = Filled(8, 8, kBlack);
    EXPECT_EQ(-1, dest->StretchFromBitmap(gone, nullptr, nullptr));
    EXPECT_EQ(-1, dest->StretchFromBitmap(nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, device->CreateSurfaceFromBitmap(gone, true));

    // Plain surfaces made from here on refuse their DC.
    device->standInPlainWithoutDc = true;
    UniqueBitmap bitmap = SolidBitmap(4, 4, kRed);
    int before = device->GetSurfaceCount();
    // The surface can be made but not drawn into, so it has to be released again, which the
    // unchanged count below shows.
    EXPECT_EQ(nullptr, device->CreateSurfaceFromBitmap(bitmap.Get(), true));
    EXPECT_EQ(before, device->GetSurfaceCount());
    Ref<IVideoSurface> noDc(device->CreateSurface(8, 8, false, false, true));
    ASSERT_TRUE(noDc);
    UniqueBrush brush(CreateSolidBrush(kRed));
    RECT r = {0, 0, 4, 4};
    EXPECT_EQ(nullptr, noDc->GetDC());
    EXPECT_EQ(-1, noDc->StretchFromBitmap(bitmap.Get(), nullptr, nullptr));
    EXPECT_EQ(-1, noDc->FillRect(&r, brush.Get()));
    EXPECT_EQ(-1, noDc->TextOut("x", 0, 0));
    EXPECT_EQ(nullptr, noDc->CopyToBitmap(true, -1, -1));
}

TEST_F(VideoTest, LostSourcesAreRestoredOnceOrSkipped)
{
    struct {
        bool restoreWorks;
        bool staysLost;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        StandInSurface* standIn = nullptr;
        Ref<IVideoSurface> source(MakeStandInSurface(device, 8, 8, &standIn));
        ASSERT_TRUE(source);
        standIn->lost = true;
        standIn->restoreWorks = c.restoreWorks;
        // IsLost tries a restore before it answers, so a surface that can come back already
        // reports false here, after exactly one attempt.
        EXPECT_EQ(c.staysLost, source->IsLost());
        EXPECT_EQ(1, standIn->restores);
        EXPECT_EQ(c.restoreWorks ? 0 : -1, source->Restore());
        if (c.staysLost) {
            Ref<IVideoSurface> dest = Filled(8, 8, kWhite);
            EXPECT_EQ(DDERR_SURFACELOST, dest->Blt(source.Get(), nullptr, nullptr));
            EXPECT_EQ(DDERR_SURFACELOST, dest->BltFastAll(source.Get(), 0, 0));
            EXPECT_EQ(Pixel(kWhite), PixelAt(dest.Get(), 4, 4));
            // A lost surface counts as done, so that nobody goes on waiting for it.
            EXPECT_TRUE(source->IsBltDone());
            source->WaitBltDone();  // returns at once
        }
    }
}

TEST_F(VideoTest, KindsOfSurfaceReportWhetherTheyArePlain)
{
    Ref<IVideoSurface> plain(device->CreateSurface(8, 8, false, false, true));
    Ref<IVideoSurface> target(device->CreateSurface(8, 8, false, true, true));
    Ref<IVideoSurface> texture(device->CreateSurface(8, 8, true, false, true));
    ASSERT_TRUE(plain && target && texture);
    EXPECT_TRUE(plain->IsPlain());
    // A 3D target is still an off-screen plain surface; a texture and the primary are not.
    EXPECT_TRUE(target->IsPlain());
    EXPECT_FALSE(texture->IsPlain());
    ASSERT_NE(nullptr, device->GetPrimary());
    EXPECT_FALSE(device->GetPrimary()->IsPlain());
    EXPECT_EQ(-1, plain->GetAtlasCell());
}
