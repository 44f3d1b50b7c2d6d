// The baseline JPEG coder of loop-file thumbnails. Every step runs in 32-bit integers: on the processors this
// program runs on, floating-point code pays for every conversion back to an integer, and a full-screen picture
// has over a million coefficients. No instruction beyond the original Pentium's is needed.
#include <windows.h>

#include "loopfiles/JpegCoder.h"

#include <cmath>
#include <cstring>

namespace {

// The zig-zag position of each coefficient in natural (row by row) order.
const uint8_t kZigZag[64] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                             3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                             10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                             21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

// The standard's example quantisation tables, natural order, scaled by the quality.
const uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The standard's typical Huffman tables: code counts per length 1-16, then the symbols.
const uint8_t kLumaDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kLumaDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kChromaDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kChromaDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kLumaAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kLumaAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kChromaAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kChromaAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Samples enter the DCT at four times their 8-bit value: the chroma of four pixels is their sum, and the
// luma keeps the same two bits of precision through both passes. The divisors take the factor back out.
const int kSampleScale = 4;

// The fixed-point constants of the fast DCT: 13 fraction bits keep every product of the second pass
// (inputs below 2^16) inside 32 bits.
const int kConstBits = 13;
constexpr int Fix(double c)
{
    return static_cast<int>(c * (1 << kConstBits) + 0.5);
}
inline int Mul(int x, int c)
{
    return (x * c + (1 << (kConstBits - 1))) >> kConstBits;
}

struct HuffmanCode {
    uint16_t code;
    uint8_t length;
};

struct HuffmanTable {
    HuffmanCode codes[256];
    void Build(const uint8_t bits[16], const uint8_t* values)
    {
        std::memset(codes, 0, sizeof codes);
        uint16_t code = 0;
        int k = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < bits[length - 1]; ++i) {
                codes[values[k++]] = {code++, static_cast<uint8_t>(length)};
            }
            code = static_cast<uint16_t>(code << 1);
        }
    }
};

// One component's quantisation: the table as the file stores it, and for each coefficient in natural order
// a 16-bit reciprocal of its divisor with the shift that goes with it, so that quantising is a multiply.
struct Quantiser {
    uint8_t zigzagTable[64];
    uint32_t reciprocal[64];
    uint8_t shift[64];
    // The smallest magnitude that does not quantise to 0: a low quality zeroes most coefficients, and those
    // then cost one comparison.
    uint32_t firstNonZero[64];

    void Build(const uint8_t base[64], int scale)
    {
        // The fast DCT leaves each coefficient scaled by the factors of its row and column (times 8 for the
        // two passes); they go into the divisor with the samples' own scale.
        static const double kAan[8] = {1.0,         1.387039845, 1.306562965, 1.175875602,
                                       1.0,         0.785694958, 0.541196100, 0.275899379};
        for (int i = 0; i < 64; ++i) {
            int q = (base[i] * scale + 50) / 100;
            q = q < 1 ? 1 : q > 255 ? 255 : q;
            zigzagTable[kZigZag[i]] = static_cast<uint8_t>(q);
            const double divisor = q * kAan[i / 8] * kAan[i % 8] * 8.0 * kSampleScale;
            int s = 0;
            while (std::ldexp(1.0, s) / divisor < 32768.0) {
                ++s;
            }
            reciprocal[i] = static_cast<uint32_t>(std::ldexp(1.0, s) / divisor + 0.5);
            shift[i] = static_cast<uint8_t>(s);
            const uint32_t half = 1u << (s - 1);
            firstNonZero[i] = (half + reciprocal[i] - 1) / reciprocal[i];
        }
    }

    // Rounded to the nearest, halves away from zero; bounded to what a baseline file can code (a DC
    // difference then stays within its largest size, 11 bits).
    int Quantise(int i, int value) const
    {
        if (static_cast<uint32_t>(value) + (firstNonZero[i] - 1) < 2 * firstNonZero[i] - 1) {
            return 0;
        }
        const int q = Magnitude(i, static_cast<uint32_t>(value < 0 ? -value : value));
        return value < 0 ? -q : q;
    }

    int Magnitude(int i, uint32_t magnitude) const
    {
        const int kLimit = 1023;
        const int q = static_cast<int>((magnitude * reciprocal[i] + (1u << (shift[i] - 1))) >> shift[i]);
        return q > kLimit ? kLimit : q;
    }
};

struct Tables {
    HuffmanTable lumaDc, lumaAc, chromaDc, chromaAc;
    Tables()
    {
        lumaDc.Build(kLumaDcBits, kLumaDcValues);
        lumaAc.Build(kLumaAcBits, kLumaAcValues);
        chromaDc.Build(kChromaDcBits, kChromaDcValues);
        chromaAc.Build(kChromaAcBits, kChromaAcValues);
    }
};

const Tables& HuffmanTables()
{
    static const Tables tables;
    return tables;
}

// One 8-point forward DCT after Arai, Agui and Nakajima: five multiplies, outputs scaled as Quantiser expects.
inline void Dct8(int* d, int step)
{
    constexpr int c4 = Fix(0.707106781), c6 = Fix(0.382683433), c2mc6 = Fix(0.541196100),
                  c2pc6 = Fix(1.306562965);
    const int tmp0 = d[0] + d[7 * step], tmp7 = d[0] - d[7 * step];
    const int tmp1 = d[step] + d[6 * step], tmp6 = d[step] - d[6 * step];
    const int tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
    const int tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];

    const int even10 = tmp0 + tmp3, even13 = tmp0 - tmp3;
    const int even11 = tmp1 + tmp2, even12 = tmp1 - tmp2;
    d[0] = even10 + even11;
    d[4 * step] = even10 - even11;
    const int z1 = Mul(even12 + even13, c4);
    d[2 * step] = even13 + z1;
    d[6 * step] = even13 - z1;

    const int odd10 = tmp4 + tmp5, odd11 = tmp5 + tmp6, odd12 = tmp6 + tmp7;
    const int z5 = Mul(odd10 - odd12, c6);
    const int z2 = Mul(odd10, c2mc6) + z5;
    const int z4 = Mul(odd12, c2pc6) + z5;
    const int z3 = Mul(odd11, c4);
    const int z11 = tmp7 + z3, z13 = tmp7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

inline int BitLength(unsigned value)
{
    return value ? 32 - __builtin_clz(value) : 0;
}

// The entropy-coded bytes with their 0xFF stuffing, into a buffer that grows ahead of each MCU.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>* out) : out_(out), at_(out->size()) {}

    // Room for one MCU at its worst: six blocks of 64 codes of at most 26 bits, every byte stuffed.
    bool Reserve()
    {
        const size_t kWorstMcu = 6 * 64 * 26 / 8 * 2 + 16;
        if (out_->size() - at_ >= kWorstMcu) {
            return true;
        }
        try {
            out_->resize(out_->size() * 2 + kWorstMcu);
        } catch (...) {
            return false;
        }
        return true;
    }

    void Put(uint32_t code, int length)
    {
        bits_ = (bits_ << length) | code;
        count_ += length;
        uint8_t* p = out_->data() + at_;
        while (count_ >= 8) {
            count_ -= 8;
            const uint8_t b = static_cast<uint8_t>(bits_ >> count_);
            *p++ = b;
            if (b == 0xFF) {
                *p++ = 0;
            }
        }
        at_ = static_cast<size_t>(p - out_->data());
    }

    // The last byte filled up with one-bits, and the buffer cut to what was written.
    void Finish()
    {
        if (count_ > 0) {
            Put((1u << (8 - count_)) - 1, 8 - count_);
        }
        out_->resize(at_);
    }

private:
    std::vector<uint8_t>* out_;
    size_t at_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// The DC term as a difference from the previous block's of the same component; gives the term.
int PutDc(BitWriter* w, int value, int previousDc, const HuffmanTable& dc)
{
    const int diff = value - previousDc;
    const int size = BitLength(static_cast<unsigned>(diff < 0 ? -diff : diff));
    w->Put(dc.codes[size].code, dc.codes[size].length);
    if (size) {
        w->Put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1), size);
    }
    return value;
}

// A block of one sample value (most of a window's background) has only its DC term, exactly as the transform
// would give it: 64 times the sample.
int CodeFlat(BitWriter* w, int sample, const Quantiser& quant, int previousDc, const HuffmanTable& dc,
             const HuffmanTable& ac)
{
    const int value = PutDc(w, quant.Quantise(0, 64 * sample), previousDc, dc);
    w->Put(ac.codes[0].code, ac.codes[0].length);
    return value;
}

// Transforms, quantises and codes one 8 x 8 block of samples (natural order, scaled); gives its DC term.
int CodeBlock(BitWriter* w, int* block, const Quantiser& quant, int previousDc, const HuffmanTable& dc,
              const HuffmanTable& ac)
{
    int flat = 1;
    while (flat < 64 && block[flat] == block[0]) {
        ++flat;
    }
    if (flat == 64) {
        return CodeFlat(w, block[0], quant, previousDc, dc, ac);
    }
    for (int row = 0; row < 64; row += 8) {
        Dct8(block + row, 1);
    }
    for (int column = 0; column < 8; ++column) {
        Dct8(block + column, 8);
    }
    int zz[64];
    for (int i = 0; i < 64; ++i) {
        zz[kZigZag[i]] = quant.Quantise(i, block[i]);
    }
    const int value = PutDc(w, zz[0], previousDc, dc);
    int last = 63;
    while (last > 0 && zz[last] == 0) {
        --last;
    }
    int run = 0;
    for (int i = 1; i <= last; ++i) {
        const int v = zz[i];
        if (v == 0) {
            ++run;
            continue;
        }
        while (run >= 16) {
            w->Put(ac.codes[0xF0].code, ac.codes[0xF0].length);
            run -= 16;
        }
        const int size = BitLength(static_cast<unsigned>(v < 0 ? -v : v));
        const HuffmanCode& c = ac.codes[(run << 4) + size];
        w->Put(c.code, c.length);
        w->Put(static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1), size);
        run = 0;
    }
    if (last < 63) {
        w->Put(ac.codes[0].code, ac.codes[0].length);
    }
    return value;
}

// Fixed-point colour conversion, 16 fraction bits; the luma weights add up to exactly one.
const int kYr = 19595, kYg = 38470, kYb = 7471;
const int kUr = -11059, kUg = -21709, kUb = 32768;
const int kVr = 32768, kVg = -27439, kVb = -5329;

inline int Luma4(int r, int g, int b)
{
    return ((kYr * r + kYg * g + kYb * b + (1 << 13)) >> 14) - 128 * kSampleScale;
}

void AppendHeaders(std::vector<uint8_t>* out, int width, int height, bool subsample, const Quantiser& luma,
                   const Quantiser& chroma)
{
    static const uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1,
                                     0,    0,    0xFF, 0xDB, 0, 0x84, 0};
    out->insert(out->end(), kStart, kStart + sizeof kStart);
    out->insert(out->end(), luma.zigzagTable, luma.zigzagTable + 64);
    out->push_back(1);
    out->insert(out->end(), chroma.zigzagTable, chroma.zigzagTable + 64);
    const uint8_t frame[] = {0xFF,
                             0xC0,
                             0,
                             0x11,
                             8,
                             static_cast<uint8_t>(height >> 8),
                             static_cast<uint8_t>(height),
                             static_cast<uint8_t>(width >> 8),
                             static_cast<uint8_t>(width),
                             3,
                             1,
                             static_cast<uint8_t>(subsample ? 0x22 : 0x11),
                             0,
                             2,
                             0x11,
                             1,
                             3,
                             0x11,
                             1,
                             0xFF,
                             0xC4,
                             0x01,
                             0xA2};
    out->insert(out->end(), frame, frame + sizeof frame);
    const struct {
        uint8_t id;
        const uint8_t* bits;
        const uint8_t* values;
        int count;
    } huffman[4] = {{0x00, kLumaDcBits, kLumaDcValues, 12},
                    {0x10, kLumaAcBits, kLumaAcValues, 162},
                    {0x01, kChromaDcBits, kChromaDcValues, 12},
                    {0x11, kChromaAcBits, kChromaAcValues, 162}};
    for (const auto& h : huffman) {
        out->push_back(h.id);
        out->insert(out->end(), h.bits, h.bits + 16);
        out->insert(out->end(), h.values, h.values + h.count);
    }
    static const uint8_t kScan[] = {0xFF, 0xDA, 0, 0x0C, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    out->insert(out->end(), kScan, kScan + sizeof kScan);
}

// Where the columns of one MCU start within a row: past the right edge the last column repeats.
void ColumnOffsets(const JpegPixels& p, int x0, int count, int* offsets)
{
    for (int c = 0; c < count; ++c) {
        const int x = x0 + c < p.width ? x0 + c : p.width - 1;
        offsets[c] = x * p.bytesPerPixel;
    }
}

const uint8_t* Row(const JpegPixels& p, int y)
{
    return p.rows + static_cast<ptrdiff_t>(y < p.height ? y : p.height - 1) * p.pitch;
}

// The pixel layout is a template argument: the conversion runs for every pixel.
template <int Bytes, int Red, int Blue>
struct Layout {
    static int R(const uint8_t* px) { return px[Red]; }
    static int G(const uint8_t* px) { return px[1]; }
    static int B(const uint8_t* px) { return px[Blue]; }
    static int Y(const uint8_t* px) { return Luma4(R(px), G(px), B(px)); }
    static bool Same(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
};

// Whether the MCU's pixels (after the edge repeats) all have one colour.
template <typename Pixel>
bool OneColour(const JpegPixels& p, int y0, int rows, const int* offsets, int columns)
{
    const uint8_t* first = Row(p, y0) + offsets[0];
    for (int r = 0; r < rows; ++r) {
        const uint8_t* line = Row(p, y0 + r);
        for (int c = 0; c < columns; ++c) {
            if (!Pixel::Same(line + offsets[c], first)) {
                return false;
            }
        }
    }
    return true;
}

template <typename Pixel>
bool CodeSubsampled(const JpegPixels& p, const Quantiser& luma, const Quantiser& chroma, BitWriter* w)
{
    const Tables& t = HuffmanTables();
    int dcY = 0, dcU = 0, dcV = 0;
    int offsets[16];
    int y[4][64], u[64], v[64];
    for (int y0 = 0; y0 < p.height; y0 += 16) {
        for (int x0 = 0; x0 < p.width; x0 += 16) {
            if (!w->Reserve()) {
                return false;
            }
            ColumnOffsets(p, x0, 16, offsets);
            if (OneColour<Pixel>(p, y0, 16, offsets, 16)) {
                const uint8_t* px = Row(p, y0) + offsets[0];
                const int r = Pixel::R(px), g = Pixel::G(px), b = Pixel::B(px), luma4 = Luma4(r, g, b);
                for (int k = 0; k < 4; ++k) {
                    dcY = CodeFlat(w, luma4, luma, dcY, t.lumaDc, t.lumaAc);
                }
                dcU = CodeFlat(w, (4 * (kUr * r + kUg * g + kUb * b) + (1 << 15)) >> 16, chroma, dcU, t.chromaDc,
                               t.chromaAc);
                dcV = CodeFlat(w, (4 * (kVr * r + kVg * g + kVb * b) + (1 << 15)) >> 16, chroma, dcV, t.chromaDc,
                               t.chromaAc);
                continue;
            }
            // Each 2 x 2 square of pixels gives four luma samples and, from the sums of its channels, one
            // sample of each chroma component.
            for (int pair = 0; pair < 8; ++pair) {
                const uint8_t* top = Row(p, y0 + 2 * pair);
                const uint8_t* bottom = Row(p, y0 + 2 * pair + 1);
                for (int half = 0; half < 2; ++half) {
                    int* lumaRows = y[(pair / 4) * 2 + half] + (pair % 4) * 16;
                    int* u1 = u + pair * 8 + half * 4;
                    int* v1 = v + pair * 8 + half * 4;
                    for (int k = 0; k < 4; ++k) {
                        const int* o = offsets + half * 8 + 2 * k;
                        const uint8_t *a = top + o[0], *b = top + o[1], *c = bottom + o[0], *d = bottom + o[1];
                        lumaRows[2 * k] = Pixel::Y(a);
                        lumaRows[2 * k + 1] = Pixel::Y(b);
                        lumaRows[8 + 2 * k] = Pixel::Y(c);
                        lumaRows[9 + 2 * k] = Pixel::Y(d);
                        const int sr = Pixel::R(a) + Pixel::R(b) + Pixel::R(c) + Pixel::R(d);
                        const int sg = Pixel::G(a) + Pixel::G(b) + Pixel::G(c) + Pixel::G(d);
                        const int sb = Pixel::B(a) + Pixel::B(b) + Pixel::B(c) + Pixel::B(d);
                        u1[k] = (kUr * sr + kUg * sg + kUb * sb + (1 << 15)) >> 16;
                        v1[k] = (kVr * sr + kVg * sg + kVb * sb + (1 << 15)) >> 16;
                    }
                }
            }
            for (int k = 0; k < 4; ++k) {
                dcY = CodeBlock(w, y[k], luma, dcY, t.lumaDc, t.lumaAc);
            }
            dcU = CodeBlock(w, u, chroma, dcU, t.chromaDc, t.chromaAc);
            dcV = CodeBlock(w, v, chroma, dcV, t.chromaDc, t.chromaAc);
        }
    }
    return true;
}

template <typename Pixel>
bool CodeFull(const JpegPixels& p, const Quantiser& luma, const Quantiser& chroma, BitWriter* w)
{
    const Tables& t = HuffmanTables();
    int dcY = 0, dcU = 0, dcV = 0;
    int offsets[8];
    int y[64], u[64], v[64];
    for (int y0 = 0; y0 < p.height; y0 += 8) {
        for (int x0 = 0; x0 < p.width; x0 += 8) {
            if (!w->Reserve()) {
                return false;
            }
            ColumnOffsets(p, x0, 8, offsets);
            for (int row = 0; row < 8; ++row) {
                const uint8_t* line = Row(p, y0 + row);
                for (int c = 0; c < 8; ++c) {
                    const uint8_t* px = line + offsets[c];
                    const int r = Pixel::R(px), g = Pixel::G(px), b = Pixel::B(px);
                    y[row * 8 + c] = Luma4(r, g, b);
                    u[row * 8 + c] = (kUr * r + kUg * g + kUb * b + (1 << 13)) >> 14;
                    v[row * 8 + c] = (kVr * r + kVg * g + kVb * b + (1 << 13)) >> 14;
                }
            }
            dcY = CodeBlock(w, y, luma, dcY, t.lumaDc, t.lumaAc);
            dcU = CodeBlock(w, u, chroma, dcU, t.chromaDc, t.chromaAc);
            dcV = CodeBlock(w, v, chroma, dcV, t.chromaDc, t.chromaAc);
        }
    }
    return true;
}

template <typename Pixel>
bool Code(const JpegPixels& p, bool subsample, const Quantiser& luma, const Quantiser& chroma, BitWriter* w)
{
    return subsample ? CodeSubsampled<Pixel>(p, luma, chroma, w) : CodeFull<Pixel>(p, luma, chroma, w);
}

bool Usable(const JpegPixels& p)
{
    if (!p.rows || p.width < 1 || p.height < 1 || p.width > 65535 || p.height > 65535) {
        return false;
    }
    if (p.bytesPerPixel != 3 && p.bytesPerPixel != 4) {
        return false;
    }
    return p.green == 1 && ((p.red == 0 && p.blue == 2) || (p.red == 2 && p.blue == 0));
}

}  // namespace

bool EncodeJpeg(const JpegPixels& pixels, int quality, std::vector<uint8_t>* out)
{
    out->clear();
    if (!Usable(pixels)) {
        return false;
    }
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    const bool subsample = quality <= 90;
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    Quantiser luma, chroma;
    luma.Build(kLumaQuant, scale);
    chroma.Build(kChromaQuant, scale);
    try {
        // A low-quality picture of a window codes to a few per cent of its pixels' bytes.
        out->reserve(static_cast<size_t>(pixels.width) * pixels.height / 8 + 4096);
        AppendHeaders(out, pixels.width, pixels.height, subsample, luma, chroma);
    } catch (...) {
        out->clear();
        return false;
    }
    BitWriter writer(out);
    bool coded = false;
    if (pixels.bytesPerPixel == 4) {
        coded = pixels.red == 0 ? Code<Layout<4, 0, 2>>(pixels, subsample, luma, chroma, &writer)
                                : Code<Layout<4, 2, 0>>(pixels, subsample, luma, chroma, &writer);
    } else {
        coded = pixels.red == 0 ? Code<Layout<3, 0, 2>>(pixels, subsample, luma, chroma, &writer)
                                : Code<Layout<3, 2, 0>>(pixels, subsample, luma, chroma, &writer);
    }
    if (!coded) {
        out->clear();
        out->shrink_to_fit();
        return false;
    }
    writer.Finish();
    try {
        out->push_back(0xFF);
        out->push_back(0xD9);
    } catch (...) {
        out->clear();
        return false;
    }
    return true;
}
