#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "../common/IObjectList.h"
#include "ITextItem.h"
#include "KindSupport.h"

// The two kinds that wrap a native control, whose window is the control's window (subclassed, so that the
// control sees every message first): the edit box (kind 3, "Edit" with a suggestion popup fed from a list of
// ITextItem) and the hot-key box (kind 13, "msctls_hotkey32").

class EditBox : public KindBehaviour {
public:
    explicit EditBox(IGuiManager* manager) : KindBehaviour(manager) {}
    ~EditBox() override;

    void Paint(HDC dc) override;
    void PaintNative() override;
    void HighlightChanged() override;
    void LButtonDblClk(int x, int y) override;
    void KillFocus(HWND gets) override;
    void Notify(int code, int id) override;
    int KeyDown(WPARAM key) override;
    int KeyUp(WPARAM key) override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    int SetText(const char* text) override;
    int GetText(char* buffer, int size) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

    // The suggestion popup while one is shown, and the texts it was built with, in their order.
    ISkinWindow* Popup() const { return popup_; }
    const std::vector<std::string>& Offered() const { return offered_; }

    static constexpr int kMaxSuggestions = 10;
    static constexpr int kTextBytes = 1024;

private:
    int ShowSuggestions(const char* text);
    int Suggest(const char* text);
    void ShowCurrentSuggestions();
    void DropPopup();

    IObjectList* list_ = nullptr;
    ISkinWindow* popup_ = nullptr;
    bool hasLastText_ = false;
    std::string lastText_;
    std::vector<std::string> offered_;
};

class HotKeyBox : public KindBehaviour {
public:
    explicit HotKeyBox(IGuiManager* manager) : KindBehaviour(manager) {}

    void PaintNative() override;
    int KeyDown(WPARAM key) override;
    int SysKeyDown(WPARAM key, LPARAM flags) override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;
};

IGuiControl* CreateEditBox(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateHotKeyBox(IGuiManager* manager, ISkinWindow* parent);
