/*
 * Turns a dump of the X display in xwd format into 0x00RRGGBB pixels that tests can examine.
 * ReadDisplay takes the raw bytes from ReadDisplayFile, decodes the header and checks it before it
 * touches the output, so a failed read leaves the caller's picture as it was. CountBright then
 * works on the stored pixels alone.
 */
#include <windows.h>

#include "DisplayPicture.h"

#include <cstdio>
#include <cstring>

#include "DesktopDriver.h"
#include "PeExports.h"
#include "TestFiles.h"

namespace {

// The xwd file header: big-endian 32-bit fields, in this order.
enum XwdField {
    kHeaderSize, kFileVersion, kPixmapFormat, kPixmapDepth, kPixmapWidth, kPixmapHeight, kXOffset, kByteOrder,
    kBitmapUnit, kBitmapBitOrder, kBitmapPad, kBitsPerPixel, kBytesPerLine, kVisualClass, kRedMask, kGreenMask,
    kBlueMask, kBitsPerRgb, kColormapEntries, kColourCount, kFieldCount = 25
};
const size_t kColourEntryBytes = 12;
const DWORD kZPixmap = 2;

DWORD BigEndian(const BYTE* b)
{
    return (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
}

// The mask's channel as 8 bits.
DWORD Channel(DWORD pixel, DWORD mask)
{
    // A zero mask has no set bit, so the loop below would never find one to stop at.
    if (!mask) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    const DWORD top = mask >> shift;
    // Scaled so that a full channel becomes 255 whatever its width: mask 0xF800 gives shift 11 and
    // top 31, so a value of 16 becomes 16 * 255 / 31 = 131.
    return ((pixel & mask) >> shift) * 255 / top;
}

}  // namespace

int DisplayPicture::CountBright(const RECT& area, int least) const
{
    int count = 0;
    // Right and bottom are exclusive, as usual for a RECT; an area wholly outside the picture
    // counts 0.
    for (int y = area.top < 0 ? 0 : area.top; y < area.bottom && y < height; ++y) {
        for (int x = area.left < 0 ? 0 : area.left; x < area.right && x < width; ++x) {
            const DWORD p = At(x, y);
            count += int((p >> 16) & 0xFF) >= least && int((p >> 8) & 0xFF) >= least && int(p & 0xFF) >= least;
        }
    }
    return count;
}

bool ReadDisplay(DisplayPicture* out, const char* keepAs)
{
    std::vector<uint8_t> bytes;
    if (!ReadDisplayFile(&bytes)) {
        return false;
    }
    if (bytes.size() < kFieldCount * 4) {
        return false;
    }
    DWORD h[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) {
        h[i] = BigEndian(bytes.data() + 4 * i);
    }
    // The header size in the file also covers the window name after the fixed fields, so the
    // pixels start there plus 12 bytes per colour entry: 107 + 256 * 12 = 3179.
    const size_t start = size_t(h[kHeaderSize]) + size_t(h[kColourCount]) * kColourEntryBytes;
    const int width = static_cast<int>(h[kPixmapWidth]), height = static_cast<int>(h[kPixmapHeight]);
    // Pixels of 3 or 4 bytes (a display of depth 24 may pack them), lines as long as the header says.
    const int pixelBytes = static_cast<int>(h[kBitsPerPixel] / 8);
    if (h[kPixmapFormat] != kZPixmap || h[kPixmapDepth] != 24 || width <= 0 || height <= 0 ||
        (pixelBytes != 3 && pixelBytes != 4) || h[kBytesPerLine] < DWORD(width * pixelBytes) ||
        bytes.size() < start + size_t(h[kBytesPerLine]) * height) {
        return false;
    }
    if (keepAs) {
        CreateDirectoryA(BesideProgram("..\\screenshots").c_str(), nullptr);
        WriteBytesTo(BesideProgram(("..\\screenshots\\" + std::string(keepAs) + ".xwd").c_str()), bytes);
    }
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    const bool lsbFirst = h[kByteOrder] == 0;
    for (int y = 0; y < height; ++y) {
        // Steps by the header's line length, since lines may end in padding.
        const uint8_t* row = bytes.data() + start + size_t(h[kBytesPerLine]) * y;
        for (int x = 0; x < width; ++x) {
            const uint8_t* b = row + pixelBytes * x;
            DWORD raw = 0;
            for (int i = 0; i < pixelBytes; ++i) {
                // Bytes 99 66 33 with the least significant first, or 33 66 99 with the most
                // significant first, both give 0x336699.
                raw |= DWORD(b[lsbFirst ? i : pixelBytes - 1 - i]) << (8 * i);
            }
            out->pixels[size_t(y) * width + x] =
                (Channel(raw, h[kRedMask]) << 16) | (Channel(raw, h[kGreenMask]) << 8) | Channel(raw, h[kBlueMask]);
        }
    }
    return true;
}
