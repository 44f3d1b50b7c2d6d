// The baseline JPEG coder of loop-file thumbnails: integer colour conversion and DCT, the standard tables.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows of 24- or 32-bit pixels as they lie in memory; the channel offsets say where red, green and blue are
// within a pixel: green in the middle, red and blue either way round (a DIB or a surface of the usual layout
// stores blue first).
struct JpegPixels {
    const uint8_t* rows = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
    int red = 0, green = 1, blue = 2;
};

// A baseline JFIF file of the picture at the quality (1-100, the usual scaling of the standard quantisation
// tables; chroma halved both ways up to 90, full above) in out, replacing what it held. False, with out
// emptied, for a picture without pixels, a layout other than the ones above, a side over 65535, or when memory
// runs out.
bool EncodeJpeg(const JpegPixels& pixels, int quality, std::vector<uint8_t>* out);
