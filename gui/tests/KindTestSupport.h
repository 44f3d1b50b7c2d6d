#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/RefCounted.h"
#include "gui/GuiManager.h"
#include "gui/IGuiManager.h"
#include "gui/IWindowListener.h"
#include "testsupport/TestCanvas.h"

// What the tests of the built-in control kinds share: a small skin, a recording listener, a shown skinned window
// with a manager, real input and painting into a DIB.
namespace kindtest {

// Every skin colour has its own value, so a pixel tells which colour painted it.
COLORREF SkinColor(int id);

// A picture of the test skin: a DIB section of 24 or 32 bits filled with one colour; a 32-bit one may carry a
// transparent hole (alpha 0) in its left half.
class TestImage : public RefCounted<ISkinImage> {
public:
    TestImage(int id, int width, int height, int bits, COLORREF color, bool holeInLeftHalf);
    ~TestImage() override;
    HBITMAP GetBitmap() override { return bitmap_; }
    int GetId() override { return id_; }
    int GetSize(SIZE* out) override;

private:
    int id_;
    HBITMAP bitmap_ = nullptr;
    int width_;
    int height_;
};

class TestSkin : public RefCounted<IResourceProvider> {
public:
    TestSkin();
    ~TestSkin() override;
    COLORREF GetColor(int id) override { return SkinColor(id); }
    HFONT GetFont(int id) override { return id == 0 || id == 1 ? font_ : nullptr; }
    ISkinImage* GetImage(int id) override;
    HBRUSH GetBrush(int which) override { return which == 0 ? background_ : nullptr; }

    // Adds or replaces the image of an id (the skin keeps one reference).
    void AddImage(int id, int width, int height, int bits, COLORREF color, bool hole = false);

private:
    HFONT font_;
    HBRUSH background_;
    std::map<int, TestImage*> images_;
};

// The commands and the clicks on the window itself that reach its listener.
class RecordingListener : public DefaultWindowListener {
public:
    void OnCommand(int id, int code) override { commands.push_back({id, code}); }
    void OnLButtonDown(int x, int y) override { downs.push_back({x, y}); }
    void OnLButtonUp(int x, int y) override { ups.push_back({x, y}); }

    std::vector<std::pair<int, int>> commands;  // (id, code)
    std::vector<POINT> downs;
    std::vector<POINT> ups;
};

// Runs every message that is waiting, then once more after a short pause so that posted follow-ups run too.
void Pump();
// Mouse input through the system, as a user gives it.
void MoveCursorTo(int screenX, int screenY);
void PressLeft();
void ReleaseLeft();
void ClickAt(int screenX, int screenY);
void Key(WORD vk, bool up);
void TapKey(WORD vk);

// A pixel picture of a control: its client area painted by IGuiControl::Paint into a 32-bit DIB that starts
// black. A pixel outside it reads as CLR_INVALID.
class Snapshot : public Canvas {
public:
    explicit Snapshot(IGuiControl* control);
    COLORREF At(int x, int y) const;  // as a COLORREF (red in the low byte)
    bool Contains(COLORREF color) const { return !ColumnsWith(color, 0, height()).empty(); }
};

// A manager with the test skin and one shown top-level skinned window at (100, 100), 400 x 300, whose listener
// records what the controls report.
class KindTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IGuiControl* Make(int kind, int x, int y, int width, int height, int id, int style = 0, const char* text = "");
    HWND HwndOf(IGuiControl* control) { return control->GetQvWnd()->GetHwnd(); }
    POINT ScreenPointOf(IGuiControl* control, int x, int y);
    void ClickControl(IGuiControl* control, int x, int y);

    TestSkin* skin_ = nullptr;
    IGuiManager* manager_ = nullptr;
    ISkinWindow* window_ = nullptr;
    RecordingListener listener_;
};

}  // namespace kindtest
