#pragma once
#include <windows.h>

#include <cstdint>

#include "../common/IObject.h"
#include "../common/RefCounted.h"

// What makes a control a button, an edit box, a list box, a map: it paints the content, handles the input and
// serves the kind's properties and commands. Reference counted; the control keeps one reference.
// Every kind implements every operation, most doing nothing and answering -1 where a result is asked.
// The slot order is shared with every module: never reorder.
struct IControlBehaviour : IObject {
    virtual void MouseEnter() = 0;
    virtual void MouseLeave() = 0;           // on each hover tick while the cursor is not over the control
    virtual void MouseMove(int x, int y) = 0;
    virtual void Wheel(int clicks) = 0;
    virtual void Timer(int id) = 0;          // a client timer (IGuiControl::SetTimer)
    virtual void Paint(HDC dc) = 0;          // clipped to the content area
    virtual void LButtonDown(int x, int y) = 0;
    virtual void LButtonUp(int x, int y) = 0;
    virtual void LButtonDblClk(int x, int y) = 0;
    virtual void RButtonDown(int x, int y) = 0;
    virtual void RButtonUp(int x, int y) = 0;
    virtual void PaintNative() = 0;          // paint of a control whose window is a subclassed system control
    virtual void Size(int width, int height) = 0;
    virtual void HighlightChanged() = 0;     // hover or focus amount changed
    virtual void FontChanged() = 0;
    virtual void SetFocus(HWND lost) = 0;
    virtual void KillFocus(HWND gets) = 0;
    virtual void Notify(int code, int id) = 0;  // WM_COMMAND reached the control's own window
    virtual void SetCursor() = 0;
    virtual int KeyDown(WPARAM key) = 0;     // any key but Tab
    virtual int KeyUp(WPARAM key) = 0;
    virtual int SysKeyDown(WPARAM key, LPARAM flags) = 0;
    virtual int Command(int cmd, intptr_t a, intptr_t b) = 0;
    virtual int SetText(const char* text) = 0;         // 0 = the behaviour keeps it, else the control does
    virtual int GetText(char* buffer, int size) = 0;   // 0 = filled by the behaviour
    virtual int SetProperty(int id, intptr_t value) = 0;
    virtual int GetProperty(int id, int* out) = 0;
    virtual int GetBorderBlend(float* out) = 0;        // 0 = out is valid
    virtual void OnScroll(int position) = 0;           // from a companion scroll bar
    virtual int Reserved(int a, int b, int c) = 0;     // never called; -1
};

// A behaviour that does nothing: kinds derive from it and override what they handle.
class ControlBehaviourBase : public RefCounted<IControlBehaviour> {
public:
    void MouseEnter() override {}
    void MouseLeave() override {}
    void MouseMove(int, int) override {}
    void Wheel(int) override {}
    void Timer(int) override {}
    void Paint(HDC) override {}
    void LButtonDown(int, int) override {}
    void LButtonUp(int, int) override {}
    void LButtonDblClk(int, int) override {}
    void RButtonDown(int, int) override {}
    void RButtonUp(int, int) override {}
    void PaintNative() override {}
    void Size(int, int) override {}
    void HighlightChanged() override {}
    void FontChanged() override {}
    void SetFocus(HWND) override {}
    void KillFocus(HWND) override {}
    void Notify(int, int) override {}
    void SetCursor() override {}
    int KeyDown(WPARAM) override { return -1; }
    int KeyUp(WPARAM) override { return -1; }
    int SysKeyDown(WPARAM, LPARAM) override { return -1; }
    int Command(int, intptr_t, intptr_t) override { return -1; }
    int SetText(const char*) override { return -1; }
    int GetText(char*, int) override { return -1; }
    int SetProperty(int, intptr_t) override { return -1; }
    int GetProperty(int, int*) override { return -1; }
    int GetBorderBlend(float*) override { return -1; }
    void OnScroll(int) override {}
    int Reserved(int, int, int) override { return -1; }
};
