/*
 * Tests the manager's registry of control kinds, its skin lookups and its drawing calls. The first
 * test loads the library and makes a manager through its export; the others use the manager and
 * provider that the fixture sets up. Drawing goes into a memory canvas, whose pixels are then
 * compared with computed colours or, for text, with what GDI itself draws for the same string.
 * Bitmaps made here stay the test's own and are deleted by it after the calls that use them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GuiTestSupport.h"

namespace {

// ---- the export and the registry of kinds ----

TEST(GuiExport, OrdinalOneMakesAManagerWithTheThirteenKinds)
{
    HMODULE library = LoadLibraryA("qvgui.dll");
    ASSERT_NE(library, nullptr);
    // The export is looked up by ordinal: MAKEINTRESOURCEA(1) passes the number 1 where a name
    // would otherwise stand.
    auto create = reinterpret_cast<int(WINAPI*)(IGuiManager**)>(GetProcAddress(library, MAKEINTRESOURCEA(1)));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(nullptr), -1);
    IGuiManager* manager = nullptr;
    ASSERT_EQ(create(&manager), 0);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetRefCount(), 1);
    for (int kind = 1; kind <= 13; ++kind) {
        // A refusal means the kind is taken, so this proves that 1 to 13 are registered without
        // making a control of any of them.
        EXPECT_EQ(manager->RegisterControlKind(kind, CreateTestControl), -1) << "kind " << kind;
    }
    // The last reference must go before FreeLibrary, because the manager's code lives in the
    // library. The returned 0 is the remaining count.
    EXPECT_EQ(manager->Release(), 0);
    FreeLibrary(library);
}

class ManagerTest : public GuiFixture {};

TEST_F(ManagerTest, KindsRegisterOnceAndAgainAfterUnregistering)
{
    // A creator that makes nothing, written without captures so that it converts to a plain
    // function pointer.
    auto other = [](IGuiManager*, ISkinWindow*) -> IGuiControl* { return nullptr; };
    struct Step {
        const char* what;
        int (*act)(IGuiManager*, ControlCreator);
        int expected;
    } steps[] = {
        {"a kind already taken", [](IGuiManager* m, ControlCreator c) { return m->RegisterControlKind(kTestKind, c); },
         -1},
        {"a null creator", [](IGuiManager* m, ControlCreator) { return m->RegisterControlKind(600, nullptr); }, -1},
        {"an unknown kind", [](IGuiManager* m, ControlCreator) { return m->UnregisterControlKind(600); }, -1},
        {"unregister", [](IGuiManager* m, ControlCreator) { return m->UnregisterControlKind(kTestKind); }, 0},
        {"twice", [](IGuiManager* m, ControlCreator) { return m->UnregisterControlKind(kTestKind); }, -1},
        {"again", [](IGuiManager* m, ControlCreator) { return m->RegisterControlKind(kTestKind, CreateTestControl); },
         0},
    };
    // The steps share one manager and depend on their order: the kind is taken at the start, the
    // second unregistering fails because the first succeeded, and the last step can register only
    // because the kind is free again.
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(manager, other), step.expected) << step.what;
    }
    // The first creator stayed: the window makes test controls of the kind.
    ISkinWindow* window = ShownWindow({0, 0, 50, 50});
    // Works only because the last step registered CreateTestControl again. Kind 600 has no
    // creator, as the null one was refused.
    EXPECT_NE(window->CreateControl(kTestKind, "", 0, nullptr, 1), nullptr);
    EXPECT_EQ(window->CreateControl(600, "", 0, nullptr, 2), nullptr);
}

TEST_F(ManagerTest, SkinRequestsAnswerNothingWithoutAProvider)
{
    EXPECT_EQ(manager->GetColor(1), RGB(200, 210, 220));
    EXPECT_NE(manager->GetBrush(0), nullptr);
    EXPECT_EQ(manager->GetBrush(1), nullptr);
    // Null is a legal provider: colours then come back as 0, which is black, and fonts, images and
    // brushes as null.
    manager->SetResourceProvider(nullptr);
    EXPECT_EQ(manager->GetResourceProvider(), nullptr);
    EXPECT_EQ(manager->GetColor(1), 0u);
    EXPECT_EQ(manager->GetFont(0), nullptr);
    EXPECT_EQ(manager->GetImage(3), nullptr);
    EXPECT_EQ(manager->GetBrush(0), nullptr);
    // A window still paints, plainly.
    ISkinWindow* window = ShownWindow({0, 0, 30, 30});
    Canvas canvas(30, 30, RGB(1, 1, 1));
    EXPECT_EQ(window->PaintBackground(canvas.dc(), 0, 0), 0);
}

TEST_F(ManagerTest, ProviderIsKeptWithOneReference)
{
    // One reference is held outside the manager and one by it.
    EXPECT_EQ(provider->GetRefCount(), 2);
    // Setting the same provider again must not add a reference, nor drop the one that is held.
    manager->SetResourceProvider(provider);
    EXPECT_EQ(provider->GetRefCount(), 2);
    manager->Release();
    // The released manager must not be used again, so the fixture is left with null instead of a
    // stale pointer.
    manager = nullptr;
    EXPECT_EQ(provider->GetRefCount(), 1);
}

TEST_F(ManagerTest, BlendColorsMixesEachChannelAndTruncates)
{
    // Colours are passed to BlendColors as skin ids, so the test puts its own into free slots of
    // the provider first.
    provider->colors[20] = RGB(0, 0, 0);
    provider->colors[21] = RGB(255, 255, 255);
    provider->colors[22] = RGB(10, 100, 200);
    // A channel is a + (b - a) * t with the fraction dropped: 0.5 * 255 = 127.5 gives 127, and 100
    // + 155 * 0.25 = 138.75 gives 138. Blending a colour with itself must return it unchanged, not
    // one lower through float rounding.
    struct Case {
        int a, b;
        float t;
        COLORREF expected;
    } cases[] = {
        {20, 21, 0.0f, RGB(0, 0, 0)},       {20, 21, 1.0f, RGB(255, 255, 255)},
        {20, 21, 0.5f, RGB(127, 127, 127)}, {22, 21, 0.25f, RGB(71, 138, 213)},
        {22, 22, 0.7f, RGB(10, 100, 200)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->BlendColors(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
    }
}

TEST_F(ManagerTest, DestroyWindowRefusesWhatItDidNotMake)
{
    EXPECT_EQ(manager->DestroyWindow(nullptr), -1);
    // A window belongs to the manager that made it. The foreign one is refused here and must still
    // be intact for its own manager to destroy.
    GuiManager* other = GuiManager::Create();
    RECT rect = {0, 0, 10, 10};
    ISkinWindow* foreign = other->CreateWindow(0, &rect, nullptr, nullptr, nullptr);
    EXPECT_EQ(manager->DestroyWindow(foreign), -1);
    EXPECT_EQ(other->DestroyWindow(foreign), 0);
    other->Release();
}

// ---- text ----

// What the system draws for `text` in the fixture's font 0, for comparison.
void Reference(Canvas& canvas, const char* text, RECT rect, COLORREF color, unsigned format)
{
    HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(ANSI_FIXED_FONT));
    // An opaque background would paint the cells behind the letters and cover the shadow drawn
    // before them.
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), color);
    DrawTextA(canvas.dc(), text, -1, &rect, format);
    SelectObject(canvas.dc(), old);
}

// Walks the size of the first canvas, so the second must be at least as large; the callers make
// both the same size.
bool SamePixels(const Canvas& a, const Canvas& b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// The font has a fixed pitch, so the width of one "M" holds for every character and n characters
// measure exactly n times as much.
int CharWidth()
{
    Canvas canvas(4, 4);
    SelectObject(canvas.dc(), GetStockObject(ANSI_FIXED_FONT));
    SIZE size = {};
    GetTextExtentPoint32A(canvas.dc(), "M", 1, &size);
    return size.cx;
}

TEST_F(ManagerTest, DrawTextCutsWithThreeDotsOnlyWhenTheTextIsTooWide)
{
    const int w = CharWidth();
    const std::string forty(40, 'W');
    // Ten cells hold seven letters and three dots. With room for only two characters the dots
    // themselves are cut to two, and with no room nothing is drawn. Text that fills the rectangle
    // exactly counts as fitting and gets no dots.
    struct Case {
        const char* what;
        std::string text;
        int fitting;  // rectangle width in characters
        std::string drawn;
    } cases[] = {
        {"too wide", forty, 10, "WWWWWWW..."},
        {"fits", "WWWWW", 10, "WWWWW"},
        {"exactly fits", std::string(10, 'W'), 10, std::string(10, 'W')},
        {"two fit", forty, 2, ".."},
        {"none fit", forty, 0, ""},
    };
    for (const Case& c : cases) {
        RECT rect = {0, 0, c.fitting * w, 20};
        Canvas drawn(200, 20);
        Canvas expected(200, 20);
        // DT_NOCLIP lets text that was not shortened run past the rectangle, where the comparison
        // sees it; clipping would hide the mistake.
        EXPECT_EQ(manager->DrawText(drawn.dc(), c.text.c_str(), -1, &rect, RGB(0, 0, 0), 0,
                                    DT_SINGLELINE | DT_NOCLIP | kDrawTextEllipsis),
                  0);
        Reference(expected, c.drawn.c_str(), rect, RGB(0, 0, 0), DT_SINGLELINE | DT_NOCLIP);
        EXPECT_TRUE(SamePixels(drawn, expected)) << c.what;
    }
}

TEST_F(ManagerTest, DrawTextShadowIsBlackTwoPixelsRightAndDown)
{
    RECT rect = {0, 0, 100, 20};
    Canvas drawn(100, 24, RGB(255, 255, 255));
    Canvas expected(100, 24, RGB(255, 255, 255));
    HGDIOBJ before = GetCurrentObject(drawn.dc(), OBJ_FONT);
    manager->DrawText(drawn.dc(), "Hi", 2, &rect, RGB(255, 0, 0), 0, DT_SINGLELINE | kDrawTextShadow);
    EXPECT_EQ(GetCurrentObject(drawn.dc(), OBJ_FONT), before) << "the font is deselected afterwards";
    EXPECT_EQ(rect.left, 0) << "the rectangle is moved back";
    RECT shadow = {2, 2, 102, 22};
    // The shadow comes first and the text over it. The other way round, black would cover red
    // where the two overlap.
    Reference(expected, "Hi", shadow, RGB(0, 0, 0), DT_SINGLELINE);
    Reference(expected, "Hi", rect, RGB(255, 0, 0), DT_SINGLELINE);
    EXPECT_TRUE(SamePixels(drawn, expected));
    // Two blank canvases would also be equal, so this makes sure that something was drawn.
    EXPECT_GT(drawn.CountNot({0, 0, 100, 24}, RGB(255, 255, 255)), 0);
}

TEST_F(ManagerTest, DrawTextRefusesNullText)
{
    Canvas canvas(10, 10);
    RECT rect = {0, 0, 10, 10};
    EXPECT_EQ(manager->DrawText(canvas.dc(), nullptr, -1, &rect, 0, 0, 0), -1);
    EXPECT_EQ(manager->DrawText(canvas.dc(), "x", -1, nullptr, 0, 0, 0), -1);
}

// ---- bitmaps, fills, gradients ----

TEST_F(ManagerTest, DrawBitmapOpaqueTranslucentAndPerPixel)
{
    // DIB pixels keep red in the third byte, 0x00FF0000, while a COLORREF keeps it in the lowest.
    HBITMAP red = MakeDib(10, 10, 0x00FF0000);
    // Alpha 0x80 is 128 of 255, so over white 255 * 127 / 255 = 127 remains in each channel.
    HBITMAP halfBlack = MakeDib(10, 10, 0x80000000);  // premultiplied 50% black
    // NaN has its own case because every ordered comparison with it is false: a test for below 0
    // or above 1 would let it through. Where the call is refused, the canvas must stay white.
    struct Case {
        const char* what;
        HBITMAP bitmap;
        float alpha;
        bool sourceAlpha;
        int result;
        COLORREF centre;
    } cases[] = {
        {"opaque", red, 1.0f, false, 0, RGB(255, 0, 0)},
        {"nothing at alpha 0", red, 0.0f, false, 0, RGB(255, 255, 255)},
        {"half", red, 0.5f, false, 0, RGB(255, 128, 128)},
        {"per-pixel", halfBlack, 1.0f, true, 0, RGB(127, 127, 127)},
        {"alpha above 1", red, 1.5f, false, -1, RGB(255, 255, 255)},
        {"negative alpha", red, -0.1f, false, -1, RGB(255, 255, 255)},
        {"NaN", red, std::nanf(""), false, -1, RGB(255, 255, 255)},
        {"not a bitmap", reinterpret_cast<HBITMAP>(0x1234), 1.0f, false, -1, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        EXPECT_EQ(manager->DrawBitmap(canvas.dc(), 0, 0, 20, 20, c.bitmap, 0, 0, -1, -1, c.alpha, c.sourceAlpha),
                  c.result)
            << c.what;
        COLORREF got = canvas.At(10, 10);
        // One step of tolerance, since half of 255 is 127.5 and may be rounded either way.
        EXPECT_NEAR(GetRValue(got), GetRValue(c.centre), 1) << c.what;
        EXPECT_NEAR(GetGValue(got), GetGValue(c.centre), 1) << c.what;
        EXPECT_NEAR(GetBValue(got), GetBValue(c.centre), 1) << c.what;
    }
    DeleteObject(red);
    DeleteObject(halfBlack);
}

TEST_F(ManagerTest, DrawBitmapIntoAClippedDcBlitsOnlyTheVisiblePartFromTheMatchingSource)
{
    DWORD* bits = nullptr;
    HBITMAP halves = MakeDib(10, 10, 0x000000FF, &bits);  // blue
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The halves are split left and right, so the picture is the same whether the rows are
            // stored from the top or from the bottom.
            bits[y * 10 + x] = 0x00FF0000;  // left half red
        }
    }
    Canvas canvas(40, 40);
    HRGN clip = CreateRectRgn(20, 10, 40, 30);
    SelectClipRgn(canvas.dc(), clip);
    // SelectClipRgn works with a copy of the region, so the handle can go at once.
    DeleteObject(clip);
    // Stretched twice: the visible right half of the destination shows the source's blue half only.
    EXPECT_EQ(manager->DrawBitmap(canvas.dc(), 0, 0, 40, 40, halves, 0, 0, 10, 10, 1.0f, false), 0);
    // Destination columns 20 to 39 come from source columns 5 to 9, the blue half. Red would
    // appear here if only the destination were cut to the clip and the source were not moved along
    // with it.
    EXPECT_EQ(canvas.CountNot({20, 10, 40, 30}, RGB(0, 0, 255)), 0);
    EXPECT_EQ(canvas.CountNot({0, 0, 20, 40}, RGB(255, 255, 255)), 0);
    EXPECT_EQ(canvas.CountNot({20, 0, 40, 10}, RGB(255, 255, 255)), 0);
    EXPECT_EQ(canvas.CountNot({20, 30, 40, 40}, RGB(255, 255, 255)), 0);
    // A destination of no width draws nothing.
    SelectClipRgn(canvas.dc(), nullptr);
    // The clip is lifted first, so it is the zero width alone that keeps the canvas white. It
    // counts as success, not as an error.
    EXPECT_EQ(manager->DrawBitmap(canvas.dc(), 0, 0, 0, 40, halves, 0, 0, -1, -1, 1.0f, false), 0);
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
    DeleteObject(halves);
}

TEST_F(ManagerTest, FillAlphaNothingSolidOrBlended)
{
    // Half blue over white lowers red and green to about 128 and leaves blue at 255. An alpha
    // above 1 is refused and paints nothing.
    struct Case {
        float alpha;
        int result;
        COLORREF inside;
    } cases[] = {
        {0.0f, 0, RGB(255, 255, 255)}, {1.0f, 0, RGB(0, 0, 255)}, {0.5f, 0, RGB(128, 128, 255)},
        {2.0f, -1, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 10);
        RECT rect = {2, 2, 8, 8};
        EXPECT_EQ(manager->FillAlpha(canvas.dc(), &rect, RGB(0, 0, 255), c.alpha), c.result) << c.alpha;
        COLORREF got = canvas.At(4, 4);
        EXPECT_NEAR(GetRValue(got), GetRValue(c.inside), 1) << c.alpha;
        EXPECT_NEAR(GetBValue(got), GetBValue(c.inside), 1) << c.alpha;
        EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255)) << "outside stays, alpha " << c.alpha;
        // The right and bottom edges are exclusive: the fill covers 2 to 7, so (8, 8) is already
        // outside.
        EXPECT_EQ(canvas.At(8, 8), RGB(255, 255, 255)) << "outside stays, alpha " << c.alpha;
    }
}

TEST_F(ManagerTest, GradientRectRunsFromTheFirstColourToTheSecond)
{
    for (int mode : {0, 1}) {
        Canvas canvas(64, 64);
        RECT rect = {0, 0, 64, 64};
        EXPECT_EQ(manager->GradientRect(canvas.dc(), &rect, RGB(255, 0, 0), RGB(0, 0, 255), mode), 0);
        // These two corners are the start and the end of the gradient in both directions, so one
        // check serves both modes.
        COLORREF first = canvas.At(0, 0);
        COLORREF last = canvas.At(63, 63);
        // The limit is 240 and not 255 because the pixels at the ends may already be a step into
        // the blend; one step in 64 is about 4.
        EXPECT_GT(GetRValue(first), 240) << mode;
        EXPECT_GT(GetBValue(last), 240) << mode;
        // Horizontal: the colour changes along x, not along y; vertical the other way round.
        COLORREF across = mode == 0 ? canvas.At(0, 63) : canvas.At(63, 0);
        EXPECT_EQ(across, first) << mode;
    }
}

// ---- shadow pattern and layered updates ----

TEST_F(ManagerTest, ShadowPatternIsCopiedInMemoryOrderAndRefusedFromOtherBitmaps)
{
    EXPECT_EQ(manager->GetShadowPattern(), nullptr);
    DWORD* bits = nullptr;
    HBITMAP dib = MakeDib(4, 2, 0, &bits, true);
    for (int i = 0; i < 8; ++i) {
        // Every pixel gets its own value, 0x03030303 for the fourth, so swapped rows or columns
        // would be noticed.
        bits[i] = 0x01010101u * static_cast<DWORD>(i);
    }
    ASSERT_EQ(manager->SetShadowPattern(dib), 0);
    ShadowPattern* pattern = manager->GetShadowPattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->width, 4);
    EXPECT_EQ(pattern->height, 2);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pattern->pixels[i], 0x01010101u * static_cast<DWORD>(i));
    }
    HDC screen = GetDC(nullptr);
    // A device-dependent bitmap has no pixel memory that can be read directly, unlike a DIB
    // section.
    HBITMAP device = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, 4, 4, 1, 24, BI_RGB};
    void* memory = nullptr;
    HBITMAP dib24 = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    EXPECT_EQ(manager->SetShadowPattern(device), -1);
    // A refused bitmap does not leave the earlier pattern in place: the call drops it before it
    // fails.
    EXPECT_EQ(manager->GetShadowPattern(), nullptr) << "the old pattern is gone too";
    EXPECT_EQ(manager->SetShadowPattern(dib24), -1);
    EXPECT_EQ(manager->SetShadowPattern(nullptr), -1);

    // Layered updates take 32-bit DIB sections only.
    ISkinWindow* window = ShownWindow({0, 0, 4, 2});
    EXPECT_EQ(manager->UpdateLayered(nullptr, dib, 1.0f, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(manager->UpdateLayered(Hwnd(window), device, 1.0f, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(manager->UpdateLayered(Hwnd(window), dib24, 1.0f, nullptr, nullptr, nullptr), -1);
    // The same bitmap served as the shadow pattern before and is still usable, so SetShadowPattern
    // did not take it over.
    EXPECT_EQ(manager->UpdateLayered(Hwnd(window), dib, 1.0f, nullptr, nullptr, nullptr), 0);
    DeleteObject(dib);
    DeleteObject(device);
    DeleteObject(dib24);
}

TEST_F(ManagerTest, FilterKeyMessageLooksOnlyAtKeyPresses)
{
    EXPECT_EQ(manager->FilterKeyMessage(nullptr), -1);
    // The zeroed message names no window and no key, so even the key press below finds nothing to
    // act on and gives 0; only the null pointer is an error.
    MSG msg = {};
    msg.message = WM_CHAR;
    EXPECT_EQ(manager->FilterKeyMessage(&msg), 0);
    msg.message = WM_KEYDOWN;
    EXPECT_EQ(manager->FilterKeyMessage(&msg), 0);
}

}  // namespace
