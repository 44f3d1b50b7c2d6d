#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "gui/GuiManager.h"
#include "testsupport/MemorySkin.h"
#include "testsupport/TestCanvas.h"

// Test doubles and fixtures of the GUI library's tests: the fake skin, a recording listener and behaviour, and a
// manager with both (the pixel canvases and the memory skin are the drawing tests' shared ones).

// The GUI tests' skin: a few colours and stock fonts set.
class FakeProvider : public MemorySkin {
public:
    FakeProvider()
    {
        colors = {{0, RGB(10, 20, 30)}, {1, RGB(200, 210, 220)}, {2, RGB(0, 0, 255)}, {4, RGB(255, 0, 0)},
                  {9, RGB(240, 240, 240)}, {10, RGB(1, 2, 3)}, {11, RGB(0, 128, 0)}};
        fonts = {{0, static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT))},
                 {1, static_cast<HFONT>(GetStockObject(SYSTEM_FONT))}};
    }
};

// What a recording double has seen, in order, as text; `react` (when set) runs on each call as it is noted.
class CallRecord {
public:
    std::vector<std::string> calls;
    std::function<void(const std::string&)> react;

    // The calls that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

protected:
    void Note(const std::string& call)
    {
        calls.push_back(call);
        if (react) {
            react(call);
        }
    }
};

// Every listener notification, in order, as text ("OnCommand 3 0").
class RecordingListener : public DefaultWindowListener, public CallRecord {
public:
    int paintAnswer = -1;

    void OnDestroy() override { Note("OnDestroy"); }
    void OnCommand(int id, int code) override { Note("OnCommand " + std::to_string(id) + " " + std::to_string(code)); }
    void OnShown() override { Note("OnShown"); }
    void OnHidden() override { Note("OnHidden"); }
    void OnOwnedShown(ISkinWindow*) override { Note("OnOwnedShown"); }
    void OnOwnedHidden(ISkinWindow*) override { Note("OnOwnedHidden"); }
    void OnSize(int w, int h) override { Note("OnSize " + std::to_string(w) + " " + std::to_string(h)); }
    void OnTimer(int id) override { Note("OnTimer " + std::to_string(id)); }
    void OnEnterSizeMove() override { Note("OnEnterSizeMove"); }
    void OnExitSizeMove() override { Note("OnExitSizeMove"); }
    int PaintBackground(HDC, int dx, int dy) override
    {
        Note("PaintBackground " + std::to_string(dx) + " " + std::to_string(dy));
        return paintAnswer;
    }
    void OnLButtonDown(int x, int y) override { Note("OnLButtonDown " + std::to_string(x) + " " + std::to_string(y)); }
    void OnLButtonUp(int x, int y) override { Note("OnLButtonUp " + std::to_string(x) + " " + std::to_string(y)); }
};

// A behaviour that records what reaches it and serves properties 1 and 2 and command 7 of a test kind.
class RecordingBehaviour : public ControlBehaviourBase, public CallRecord {
public:
    std::map<int, intptr_t> properties;
    bool keepsText = false;
    std::string text;
    float borderBlend = -1.0f;  // negative: none

    void MouseEnter() override { Note("MouseEnter"); }
    void MouseLeave() override { Note("MouseLeave"); }
    void Timer(int id) override { Note("Timer " + std::to_string(id)); }
    void Paint(HDC) override { Note("Paint"); }
    void LButtonDown(int x, int y) override { Note("LButtonDown " + std::to_string(x) + " " + std::to_string(y)); }
    void LButtonUp(int x, int y) override { Note("LButtonUp " + std::to_string(x) + " " + std::to_string(y)); }
    void Size(int w, int h) override { Note("Size " + std::to_string(w) + " " + std::to_string(h)); }
    void HighlightChanged() override { Note("HighlightChanged"); }
    void FontChanged() override { Note("FontChanged"); }
    void SetFocus(HWND) override { Note("SetFocus"); }
    void KillFocus(HWND) override { Note("KillFocus"); }
    void Notify(int code, int id) override { Note("Notify " + std::to_string(code) + " " + std::to_string(id)); }
    int KeyDown(WPARAM key) override
    {
        Note("KeyDown " + std::to_string(key));
        return 0;
    }
    void OnScroll(int position) override { Note("OnScroll " + std::to_string(position)); }
    int Command(int cmd, intptr_t a, intptr_t b) override
    {
        Note("Command " + std::to_string(cmd));
        return cmd == 7 ? static_cast<int>(a + b) : -1;
    }
    int SetText(const char* t) override
    {
        if (!keepsText) {
            return -1;
        }
        text = t;
        return 0;
    }
    int GetText(char* buffer, int size) override
    {
        if (!keepsText) {
            return -1;
        }
        lstrcpynA(buffer, text.c_str(), size);
        return 0;
    }
    int SetProperty(int id, intptr_t value) override
    {
        if (id < 1 || (id > 2 && id != 14 && id != 15 && id != 16)) {
            return -1;
        }
        properties[id] = value;
        Note("SetProperty " + std::to_string(id) + " " + std::to_string(value));
        return 0;
    }
    int GetProperty(int id, int* out) override
    {
        auto it = properties.find(id);
        if (it == properties.end()) {
            return -1;
        }
        *out = static_cast<int>(it->second);
        return 0;
    }
    int GetBorderBlend(float* out) override
    {
        if (borderBlend < 0.0f) {
            return -1;
        }
        *out = borderBlend;
        return 0;
    }
};

// The kind that tests register from outside, and the behaviour its last control got.
constexpr int kTestKind = 500;
RecordingBehaviour*& LastTestBehaviour();
IGuiControl* MakeTestControl(IGuiManager* manager, ISkinWindow* parent, int kind);
IGuiControl* CreateTestControl(IGuiManager* manager, ISkinWindow* parent);
// A recording control registered in place of a built-in kind.
template <int Kind>
IGuiControl* CreateTestControlOf(IGuiManager* manager, ISkinWindow* parent)
{
    return MakeTestControl(manager, parent, Kind);
}

// A manager with the fake skin and the test kind.
class GuiFixture : public testing::Test {
protected:
    void SetUp() override
    {
        manager = GuiManager::Create();
        ASSERT_NE(manager, nullptr);
        provider = new FakeProvider();
        manager->SetResourceProvider(provider);
        ASSERT_EQ(manager->RegisterControlKind(kTestKind, CreateTestControl), 0);
    }
    void TearDown() override
    {
        // The reactions of a test refer to its own locals, which are gone by now.
        for (auto& listener : listeners) {
            listener->react = nullptr;
        }
        if (manager) {
            manager->Release();
        }
        if (provider) {
            provider->Release();
        }
        PumpQueued();
    }
    // A top-level skinned window at the rectangle, shown at once (no effect).
    ISkinWindow* ShownWindow(RECT rect, IWindowListener* listener = nullptr, int flags = 0)
    {
        ISkinWindow* w = manager->CreateWindow(flags, &rect, nullptr, listener, nullptr);
        EXPECT_NE(w, nullptr);
        if (w) {
            w->Show();
        }
        return w;
    }
    HWND Hwnd(ISkinWindow* w) { return w->GetQvWnd()->GetHwnd(); }
    // A listener that lives until the manager and its windows have gone.
    template <class T = RecordingListener>
    T& Listener()
    {
        listeners.push_back(std::make_unique<T>());
        return static_cast<T&>(*listeners.back());
    }
    HWND Hwnd(IGuiControl* c) { return c->GetQvWnd()->GetHwnd(); }

    std::vector<std::unique_ptr<RecordingListener>> listeners;
    GuiManager* manager = nullptr;
    FakeProvider* provider = nullptr;
};
