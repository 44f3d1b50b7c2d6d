#pragma once
#include <windows.h>

#include "../common/IObject.h"

struct ISkinWindow;

// The one client of a skinned window hears its events here. The GUI library never calls the IObject operations
// and keeps no reference: the client keeps the listener alive as long as its window.
// The slot order is shared with every module: never reorder.
struct IWindowListener : IObject {
    virtual void OnDestroy() = 0;                   // the system window is being destroyed
    // A control reported (code << 16 | id in WM_COMMAND), or a menu item was chosen (id 0, code = item id).
    virtual void OnCommand(int id, int code) = 0;
    virtual void OnShown() = 0;                     // a show finished
    virtual void OnHidden() = 0;                    // a hide finished
    virtual void OnOwnedShown(ISkinWindow* owned) = 0;   // a window this one owns finished showing
    virtual void OnOwnedHidden(ISkinWindow* owned) = 0;  // one finished hiding
    virtual void OnSize(int width, int height) = 0; // after the window was resized and relaid
    virtual void OnTimer(int id) = 0;               // a client timer of the window (ISkinWindow::SetTimer)
    virtual void OnEnterSizeMove() = 0;
    virtual void OnExitSizeMove() = 0;
    // A system control inside asks for its colours (control id, or -1); the three proposals may be changed.
    virtual void OnCtlColor(HDC dc, int controlId, COLORREF* back, COLORREF* text, HBRUSH* brush) = 0;
    // Before the skin background is painted: 0 = the listener painted it, any other value = paint the skin.
    virtual int PaintBackground(HDC dc, int dx, int dy) = 0;
    virtual void OnLButtonDown(int x, int y) = 0;   // on the window itself, client coordinates
    virtual void OnLButtonUp(int x, int y) = 0;
};

// A listener that hears nothing; clients derive from it and override what they need. Not counted.
class DefaultWindowListener : public IWindowListener {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
    void OnDestroy() override {}
    void OnCommand(int, int) override {}
    void OnShown() override {}
    void OnHidden() override {}
    void OnOwnedShown(ISkinWindow*) override {}
    void OnOwnedHidden(ISkinWindow*) override {}
    void OnSize(int, int) override {}
    void OnTimer(int) override {}
    void OnEnterSizeMove() override {}
    void OnExitSizeMove() override {}
    void OnCtlColor(HDC, int, COLORREF*, COLORREF*, HBRUSH*) override {}
    int PaintBackground(HDC, int, int) override { return -1; }
    void OnLButtonDown(int, int) override {}
    void OnLButtonUp(int, int) override {}
};
