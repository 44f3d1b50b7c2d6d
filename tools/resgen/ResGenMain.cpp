// resgen <folder>: draws the program's pictures (splash, busy icon, arrows, shadow pattern, the dial's looks,
// skin images, page pictures) and writes them into the folder as PNG files, for the resource package.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

// Channels run from 0 to 1, not 0 to 255. Nothing clamps them while drawing; Canvas::Write does
// that once, when it makes the bytes.
struct Colour {
    float r, g, b, a;
};

// Takes r, g and b as bytes but alpha already as a fraction, so Rgb(255, 160, 40) becomes about 1,
// 0.63, 0.16 with alpha 1.
Colour Rgb(int r, int g, int b, float a = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Straight line from x (t = 0) to y (t = 1), alpha included. t is not clamped, so gradient callers
// scale their coordinate to stay within 0 to 1.
Colour Mix(Colour x, Colour y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

const Colour kBackground = Rgb(32, 34, 40);
const Colour kPanel = Rgb(52, 56, 66);
const Colour kBorder = Rgb(78, 84, 96);
const Colour kAccent = Rgb(255, 160, 40);
const Colour kText = Rgb(235, 238, 242);

// A picture with straight (not premultiplied) alpha, drawn by coverage: shapes are sampled 4 x 4 per pixel.
class Canvas {
public:
    // Pixels lie row by row, so (x, y) is at y * w + x. The default fill is fully transparent,
    // which leaves whatever no shape covers see-through in the PNG.
    Canvas(int w, int h, Colour fill = {0, 0, 0, 0}) : w_(w), h_(h), px_(size_t(w) * h, fill) {}

    int Width() const { return w_; }
    int Height() const { return h_; }

    // Paints `colour(x, y)` over every pixel by the share of its area inside `inside(x, y)`.
    void Shape(const std::function<bool(float, float)>& inside, const std::function<Colour(float, float)>& colour)
    {
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions,
                        // never on its border. A shape edge through the middle of a pixel gives 8
                        // hits of 16, a cover of 0.5.
                        hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                    }
                }
                // The colour is asked for once, at the pixel's centre, and only for pixels the
                // shape touches. That centre may itself lie just outside the shape, so a colour
                // function must cope with such points.
                if (hits) {
                    Over(x, y, colour(x + 0.5f, y + 0.5f), hits / 16.0f);
                }
            }
        }
    }
    void Fill(const std::function<bool(float, float)>& inside, Colour c)
    {
        Shape(inside, [c](float, float) { return c; });
    }

    // Text drawn by the system's font engine, used as coverage.
    void Text(const char* text, int x, int y, int height, int weight, Colour c)
    {
        // The text goes in white onto a scratch bitmap of the canvas's size, and the brightness of
        // each pixel then serves as the cover for painting `c`. This keeps the canvas's alpha
        // right, which GDI's own text output would not.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w_;
        // A negative height makes the bitmap top-down, so its pixel i is the canvas pixel (i % w_,
        // i / w_). With a positive height the text would come out upside down.
        info.bmiHeader.biHeight = -h_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Without a bitmap the text is left out and the picture is still written.
        if (!bitmap) {
            DeleteDC(dc);
            return;
        }
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        // The negative height asks for the character height rather than the cell height. Plain
        // antialiasing keeps the three colour channels equal; subpixel smoothing would make them
        // differ, and one channel could not stand for the cover.
        HFONT font = CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, x, y, text, static_cast<int>(strlen(text)));
        // GDI may batch its drawing, so it must be flushed before the bitmap's memory is read
        // directly.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < w_ * h_; ++i) {
            // Takes the green byte of the 32-bit pixel; with grey antialiasing red and blue hold
            // the same value.
            float cover = ((p[i] >> 8) & 0xFF) / 255.0f;
            if (cover > 0) {
                Over(i % w_, i / w_, c, cover);
            }
        }
        // The old objects go back first, because GDI does not properly delete a font or bitmap
        // that is still selected into a device context.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    // Text width in pixels, for centring.
    static int TextWidth(const char* text, int height, int weight)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        // These font settings must stay the same as in Text, or centred lines drift off the
        // middle.
        HFONT font = CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return size.cx;
    }

    bool Write(const std::string& path, bool alpha) const
    {
        // With alpha the colours are written as they are, in four channels. Without it they are
        // blended onto white and three channels remain.
        int channels = alpha ? 4 : 3;
        std::vector<uint8_t> bytes;
        bytes.reserve(px_.size() * channels);
        for (const Colour& c : px_) {
            float a = alpha ? c.a : 1.0f;
            // Without alpha the picture stands on white, the key colour of the pictures that use one.
            auto channel = [&](float v) {
                // At cover 0.25 over nothing, kAccent (255, 160, 40) comes out as 255, 231, 201: a
                // quarter of the colour and three quarters of white.
                float out = alpha ? v : v * c.a + (1 - c.a);
                // Clamping before the cast matters: a value slightly above 1 would otherwise wrap
                // round to a dark byte.
                return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, out)) * 255));
            };
            bytes.push_back(channel(c.r));
            bytes.push_back(channel(c.g));
            bytes.push_back(channel(c.b));
            if (alpha) {
                bytes.push_back(static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, a)) * 255)));
            }
        }
        std::string png;
        // The encoder is built without its file functions, so it hands the PNG to this callback,
        // which appends in case it comes in several parts. Rows are packed without padding, hence
        // the stride w_ * channels.
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
            },
            &png, w_, h_, channels, bytes.data(), w_ * channels);
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) {
            return false;
        }
        bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
        // fclose stands first so that the file is closed even after a short write, and because
        // buffered data may fail only then. An empty string means that the encoder produced
        // nothing.
        return fclose(f) == 0 && ok && !png.empty();
    }

    // Replaces the pixel, alpha included, instead of blending. The caller keeps x and y inside the
    // canvas.
    void Set(int x, int y, Colour c) { px_[size_t(y) * w_ + x] = c; }

private:
    // Source-over blending for straight alpha: colours are weighted by their alpha, summed, then
    // divided by the resulting alpha. Half-covered kAccent on a transparent pixel therefore keeps
    // its full colour with alpha 0.5, and edges get no dark fringe.
    void Over(int x, int y, Colour c, float cover)
    {
        Colour& d = px_[size_t(y) * w_ + x];
        float a = c.a * cover;
        float outA = a + d.a * (1 - a);
        // Both layers are fully transparent here, and the divisions below would be by zero.
        if (outA <= 0) {
            return;
        }
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }

    int w_, h_;
    std::vector<Colour> px_;
};

// The returned function holds copies of the bounds, so it may outlive this call. The radius must
// be at most half the shorter side; exactly half gives round ends, as on the 56 wide dial with
// radius 28.
std::function<bool(float, float)> RoundRect(float l, float t, float r, float b, float radius)
{
    return [=](float x, float y) {
        if (x < l || x > r || y < t || y > b) {
            return false;
        }
        // Moves the point to the nearest spot of the rectangle inset by the radius and measures
        // the distance to it. Away from the corners that distance never exceeds the radius. With
        // radius 18 and a corner at (0, 0), point (1, 1) is measured from (18, 18): 578 is more
        // than 324, so it is outside.
        float cx = std::min(std::max(x, l + radius), r - radius);
        float cy = std::min(std::max(y, t + radius), b - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

std::function<bool(float, float)> Circle(float cx, float cy, float radius)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

std::function<bool(float, float)> Ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) {
        float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

// A triangle pointing left (dir -1) or right (dir 1) inside the box.
std::function<bool(float, float)> Arrow(float l, float t, float r, float b, int dir)
{
    return [=](float x, float y) {
        if (x < l || x > r || y < t || y > b) {
            return false;
        }
        // u runs from 0 at the base to 1 at the tip, and the half height shrinks with it. For the
        // box 6, 6, 34, 58 pointing right, x = 20 gives u = 0.5 and a half height of 13 round 32,
        // so y from 19 to 45 is inside.
        float u = (x - l) / (r - l);
        if (dir < 0) {
            u = 1 - u;
        }
        float half = (b - t) / 2 * (1 - u);
        float mid = (t + b) / 2;
        return y >= mid - half && y <= mid + half;
    };
}

// Three screens side by side on a band: the Veve, as the pictures show it.
void VeveMotif(Canvas& c, float l, float t, float w, float h, Colour frame, Colour fill)
{
    // Three screens and two gaps fill w exactly: a width of 300 gives gaps of 12.5 and screens of
    // about 91.7.
    float gap = w / 24;
    float sw = (w - 2 * gap) / 3;
    for (int i = 0; i < 3; ++i) {
        float x = l + i * (sw + gap);
        c.Fill(RoundRect(x, t, x + sw, t + h, h / 10), frame);
        // Painted over the frame and inset by 2 pixels, so that a 2-pixel border stays visible;
        // the height must therefore be well above 4. The middle screen is the highlighted one.
        c.Fill(RoundRect(x + 2, t + 2, x + sw - 2, t + h - 2, h / 12), i == 1 ? kAccent : fill);
    }
}

bool Splash(const std::string& folder)
{
    Canvas c(420, 240);
    c.Shape(RoundRect(0, 0, 420, 240, 18), [](float, float y) { return Mix(Rgb(50, 54, 64), kBackground, y / 240); });
    c.Fill(RoundRect(1, 1, 419, 3, 1), Rgb(255, 255, 255, 0.12f));
    VeveMotif(c, 60, 40, 300, 70, kBorder, kPanel);
    const char* title = "Marrowins";
    // 210 is half the canvas width; subtracting half the text width centres the line.
    c.Text(title, 210 - Canvas::TextWidth(title, 34, FW_BOLD) / 2, 128, 34, FW_BOLD, kText);
    const char* line = "Starting...";
    c.Text(line, 210 - Canvas::TextWidth(line, 13, FW_NORMAL) / 2, 186, 13, FW_NORMAL, Rgb(154, 160, 172));
    return c.Write(folder + "\\splash.png", true);
}

bool BusyIcon(const std::string& folder)
{
    Canvas c(32, 32);
    c.Fill(Ring(16, 16, 15, 10), kAccent);
    c.Fill(Circle(16, 16, 5), kText);
    return c.Write(folder + "\\busy.png", true);
}

bool Arrows(const std::string& folder)
{
    bool ok = true;
    for (int dir : {-1, 1}) {
        Canvas c(40, 64);
        c.Fill(Arrow(6, 6, 34, 58, dir), kAccent);
        // Written without alpha, so the soft edges blend into white. The &= lets the second arrow
        // be tried even if the first cannot be written.
        ok &= c.Write(folder + (dir < 0 ? "\\arrow_left.png" : "\\arrow_right.png"), false);
    }
    return ok;
}

// Black with an alpha that grows toward the centre, so that the strongest shadow wins where stamps overlap.
bool ShadowPattern(const std::string& folder)
{
    Canvas c(12, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Distance from the centre as a share of the radius 6. The four middle pixels get
            // about 0.12 and so an alpha near 0.40; a corner gets about 1.3, which the max below
            // turns into alpha 0.
            float d = std::hypot(x + 0.5f - 6, y + 0.5f - 6) / 6;
            c.Set(x, y, {0, 0, 0, std::max(0.0f, 1 - d) * 0.45f});
        }
    }
    return c.Write(folder + "\\shadow.png", true);
}

bool DialLooks(const std::string& folder)
{
    const Colour looks[6] = {kAccent, Rgb(80, 160, 255), Rgb(110, 200, 120), Rgb(230, 90, 90), Rgb(180, 120, 230),
                             Rgb(200, 204, 212)};
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        Canvas c(64, 400);
        Colour look = looks[i];
        // Across the body, x from 4 to 60 gives a share of the background from 0.27 to 0.55, so
        // the look darkens to the right.
        c.Shape(RoundRect(4, 4, 60, 396, 28), [look](float x, float) { return Mix(look, kBackground, 0.25f + x / 200); });
        c.Fill(RoundRect(12, 12, 52, 388, 20), Rgb(32, 34, 40, 0.55f));
        for (int k = 0; k < 9; ++k) {
            // Nine dots from y = 44 to 356. The fifth falls on 200, the middle of the picture, and
            // is the larger one in the look's own colour.
            float y = 44 + k * 39.0f;
            c.Fill(Circle(32, y, k == 4 ? 9 : 5), k == 4 ? look : Rgb(235, 238, 242, 0.7f));
        }
        char name[32];
        // These files count from 1, unlike the headers in SkinImages, which count from 0.
        snprintf(name, sizeof name, "\\dial%d.png", i + 1);
        ok &= c.Write(folder + name, true);
    }
    Canvas popup(198, 253);
    popup.Fill(RoundRect(0, 0, 198, 253, 14), Rgb(40, 43, 50, 0.94f));
    popup.Fill(RoundRect(10, 10, 188, 40, 6), kPanel);
    popup.Text("Marrowins", 20, 16, 14, FW_BOLD, kText);
    VeveMotif(popup, 20, 60, 158, 40, kBorder, kPanel);
    popup.Text("Tell a friend", 20, 120, 13, FW_NORMAL, kAccent);
    ok &= popup.Write(folder + "\\dial_popup.png", true);
    return ok;
}

bool SkinImages(const std::string& folder)
{
    bool ok = true;
    // The order matters: the loop derives shape and state from the index alone. Index 4, for
    // example, is a radio button (4 >= 3) that is on (4 % 3 == 1), matching "radio_on".
    const char* names[6] = {"check_off", "check_on", "check_hover", "radio_off", "radio_on", "radio_hover"};
    for (int i = 0; i < 6; ++i) {
        Canvas c(13, 13);
        bool radio = i >= 3, on = i % 3 == 1, hover = i % 3 == 2;
        auto outer = radio ? Circle(6.5f, 6.5f, 6.5f) : RoundRect(0, 0, 13, 13, 2);
        auto inner = radio ? Circle(6.5f, 6.5f, 5.5f) : RoundRect(1, 1, 12, 12, 1.5f);
        c.Fill(outer, hover ? kAccent : kBorder);
        // The panel colour covers all but the outermost pixel of the shape below, which remains as
        // the rim.
        c.Fill(inner, kPanel);
        if (on) {
            c.Fill(radio ? Circle(6.5f, 6.5f, 3) : RoundRect(3.5f, 3.5f, 9.5f, 9.5f, 1), kAccent);
        }
        ok &= c.Write(folder + "\\" + names[i] + ".png", true);
    }
    const char* headers[5] = {"General", "Veve", "Strip", "Key Bindings", "Dial"};
    for (int i = 0; i < 5; ++i) {
        Canvas c(398, 48);
        c.Shape(RoundRect(0, 0, 398, 48, 6), [](float x, float) { return Mix(kPanel, kBackground, x / 398); });
        c.Fill(RoundRect(0, 44, 398, 48, 1), kAccent);
        c.Text(headers[i], 14, 12, 20, FW_BOLD, kText);
        char name[32];
        snprintf(name, sizeof name, "\\header%d.png", i);
        ok &= c.Write(folder + name, true);
    }
    // The map's edges fade the content out; its arrows and selection badges.
    for (int side = 0; side < 2; ++side) {
        Canvas c(16, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Strongest at the outer edge and zero at the inner one. On the left side x = 0
                // gives 1, x = 3 gives 0.8 (alpha 0.72) and x = 15 gives 0; the right side mirrors
                // this.
                float t = (side == 0 ? 15 - x : x) / 15.0f;
                c.Set(x, y, {24 / 255.0f, 26 / 255.0f, 30 / 255.0f, t * 0.9f});
            }
        }
        ok &= c.Write(folder + (side == 0 ? "\\map_left.png" : "\\map_right.png"), true);
        Canvas arrow(16, 24);
        arrow.Fill(Arrow(2, 2, 14, 22, side == 0 ? -1 : 1), Rgb(235, 238, 242, 0.85f));
        ok &= arrow.Write(folder + (side == 0 ? "\\map_arrow_left.png" : "\\map_arrow_right.png"), true);
    }
    Canvas selected(12, 12);
    selected.Fill(Circle(6, 6, 6), kAccent);
    selected.Fill(Circle(6, 6, 2.5f), kText);
    ok &= selected.Write(folder + "\\map_selected.png", true);
    Canvas deselected(12, 12);
    deselected.Fill(Ring(6, 6, 6, 4.5f), Rgb(235, 238, 242, 0.8f));
    ok &= deselected.Write(folder + "\\map_deselected.png", true);
    return ok;
}

bool PagePictures(const std::string& folder)
{
    Canvas logo(220, 48);
    VeveMotif(logo, 0, 8, 60, 32, kBorder, kPanel);
    logo.Text("Marrowins", 70, 8, 26, FW_BOLD, kText);
    bool ok = logo.Write(folder + "\\logo.png", true);
    // The opaque fill leaves no transparent pixel here, although the file has an alpha channel.
    Canvas tutorial(420, 180, kBackground);
    tutorial.Fill(RoundRect(10, 20, 410, 30, 4), kBorder);
    VeveMotif(tutorial, 30, 50, 360, 90, kBorder, kPanel);
    tutorial.Fill(Arrow(10, 80, 26, 110, -1), kAccent);
    tutorial.Fill(Arrow(394, 80, 410, 110, 1), kAccent);
    ok &= tutorial.Write(folder + "\\tutorial.png", true);
    Canvas icon(12, 12);
    icon.Fill(Ring(5, 5, 4.5f, 2.8f), Rgb(26, 13, 171));
    // The handle is a diagonal band starting at (7, 7). That point is about 2.83 from the ring's
    // centre, just beyond its inner radius of 2.8, so the handle meets the ring without showing in
    // its opening.
    icon.Fill([](float x, float y) { return x > 7 && y > 7 && std::fabs((x - 7) - (y - 7)) < 1.4f && x < 11.5f; },
              Rgb(26, 13, 171));
    ok &= icon.Write(folder + "\\search_icon.png", true);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: resgen <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    // The result is not looked at, since the folder may already exist; if it cannot be made, the
    // first Write fails instead. Only the last part of the path is created.
    CreateDirectoryA(folder.c_str(), nullptr);
    // Stops at the first group that fails, and pictures written before that stay in the folder.
    bool ok = Splash(folder) && BusyIcon(folder) && Arrows(folder) && ShadowPattern(folder) && DialLooks(folder) &&
              SkinImages(folder) && PagePictures(folder);
    if (!ok) {
        fprintf(stderr, "resgen: cannot write the pictures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
