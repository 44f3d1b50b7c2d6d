/*
 * Stands in for the real GUI manager in tests. Drawing calls for text, bitmaps, gradients and
 * layered windows append their arguments to public vectors in call order, and a test reads those
 * afterwards. Creation and lookup calls return null or -1, so code under test gets no window,
 * control, font or image from it. Nothing clears the vectors between calls, so entries pile up for
 * the life of the object.
 */
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "gui/IGuiManager.h"

// A GUI manager that draws nothing and records what the host asks of it.
class FakeGui final : public RefCounted<IGuiManager> {
public:
    struct Layered {
        HWND window;
        float alpha;
    };
    struct Gradient {
        RECT rect;
        COLORREF from, to;
        int mode;
    };
    struct Bitmap {
        int x, y, w, h;
        // Only the handle value is kept, so the bitmap may already be deleted when a test looks at
        // the entry.
        HBITMAP bitmap;
        float alpha;
        bool sourceAlpha;
    };
    struct Text {
        std::string text;
        RECT rect;
        COLORREF colour;
        int font;
        unsigned format;
    };
    std::vector<Layered> layered;
    std::vector<Gradient> gradients;
    std::vector<Bitmap> bitmaps;
    std::vector<Text> texts;
    IResourceProvider* provider = nullptr;
    int shadowPatterns = 0;

    ~FakeGui() override
    {
        // The provider stays null until one is set; otherwise this gives up the reference held
        // through the member.
        if (provider) {
            provider->Release();
        }
    }
    // Distinct ids give distinct values, so a recorded colour shows which id was asked for: id 5
    // gives 0x105. Being static, it lets a test work out the expected value without an instance.
    static COLORREF Colour(int id) { return 0x100 + id; }

    int SetResourceProvider(IResourceProvider* p) override
    {
        KeepObject(provider, p);
        return 0;
    }
    IResourceProvider* GetResourceProvider() override { return provider; }
    COLORREF GetColor(int id) override { return Colour(id); }
    COLORREF BlendColors(int, int, float) override { return 0; }
    ISkinImage* GetImage(int) override { return nullptr; }
    HFONT GetFont(int) override { return nullptr; }
    HBRUSH GetBrush(int) override { return nullptr; }
    ISkinWindow* CreateWindow(int, const RECT*, ISkinWindow*, IWindowListener*, IWindow*) override { return nullptr; }
    ISkinWindow* ShowPopupMenu(HMENU, ISkinWindow*, IGuiControl*, int, int, MenuStyle*) override { return nullptr; }
    int DestroyWindow(ISkinWindow*) override { return -1; }
    int DrawText(HDC, const char* text, int length, RECT* rect, COLORREF colour, int font, unsigned format) override
    {
        // The text and rectangle are copied, so the entry outlives the caller's buffers. The
        // length must be a real character count, as -1 would become a huge size and make the
        // string constructor throw.
        texts.push_back({std::string(text, length), *rect, colour, font, format});
        return 0;
    }
    int DrawBitmap(HDC, int x, int y, int w, int h, HBITMAP bitmap, int, int, int, int, float alpha,
                   bool sourceAlpha) override
    {
        bitmaps.push_back({x, y, w, h, bitmap, alpha, sourceAlpha});
        return 0;
    }
    IGuiControl* CreateControl(IWindow*, ISkinWindow*, IControlBehaviour*, int) override { return nullptr; }
    int RegisterControlKind(int, ControlCreator) override { return -1; }
    int UnregisterControlKind(int) override { return -1; }
    int GradientRect(HDC, const RECT* rect, COLORREF from, COLORREF to, int mode) override
    {
        gradients.push_back({*rect, from, to, mode});
        return 0;
    }
    int FillAlpha(HDC, const RECT*, COLORREF, float) override { return 0; }
    int FilterKeyMessage(MSG*) override { return 0; }
    int SetShadowPattern(HBITMAP) override
    {
        ++shadowPatterns;
        return 0;
    }
    ShadowPattern* GetShadowPattern() override { return nullptr; }
    int UpdateLayered(HWND window, HBITMAP, float alpha, POINT*, POINT*, SIZE*) override
    {
        // The position and size pointers are never read, so null is fine for them here.
        layered.push_back({window, alpha});
        return 0;
    }
};
