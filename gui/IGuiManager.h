#pragma once
#include <windows.h>

#include "../common/IObject.h"
#include "../common/IWindow.h"
#include "../resources/IResourceProvider.h"
#include "../resources/ISkinImage.h"
#include "ControlKinds.h"
#include "IControlBehaviour.h"
#include "IGuiControl.h"
#include "ISkinWindow.h"
#include "IWindowListener.h"
#include "MenuStyle.h"

// IGuiManager::CreateWindow keeps its name: the system's CreateWindow is a macro that takes eleven arguments
// (code that includes this header calls CreateWindowExA instead).
#ifdef CreateWindow
#undef CreateWindow
#endif

struct IGuiManager;

// The creator registered per control kind: makes the control's child window in the parent, the control
// (IGuiManager::CreateControl), its behaviour, and sets the control as the window's handler; null on any failure.
typedef IGuiControl* (*ControlCreator)(IGuiManager* manager, ISkinWindow* parent);

// The manager's copy of the drop-shadow pattern: width x height premultiplied pixels (blue, green, red, alpha from
// the low byte up) in the memory order of the bottom-up DIB section it was copied from.
struct ShadowPattern {
    int width;
    int height;
    DWORD* pixels;
};

// The GUI library's one object (qvgui.dll export #1): it makes skinned windows, controls and popup menus, reaches
// the skin, draws with a few GDI services and keeps the registry of control kinds and the shadow pattern.
// Reference counted; used on the thread that owns its windows. Results are 0 for success and -1 for failure
// unless said otherwise. The slot order is shared with every module: never reorder.
struct IGuiManager : IObject {
    virtual int SetResourceProvider(IResourceProvider* provider) = 0;
    virtual IResourceProvider* GetResourceProvider() = 0;  // borrowed
    virtual COLORREF GetColor(int colorId) = 0;            // 0 without a provider
    // Each channel (1 - t) x a + t x b, truncated.
    virtual COLORREF BlendColors(int colorIdA, int colorIdB, float t) = 0;
    virtual ISkinImage* GetImage(int imageId) = 0;         // a reference for the caller, or null
    virtual HFONT GetFont(int fontId) = 0;                 // owned by the provider
    virtual HBRUSH GetBrush(int which) = 0;                // 0: the background brush
    // flags: SkinWindowStyle. Without a parent the window is a layered top-level popup, owned by the owner's
    // system window; with a parent a plain child window. Not shown. Null when the system window fails.
    virtual ISkinWindow* CreateWindow(int flags, const RECT* rect, ISkinWindow* owner, IWindowListener* listener,
                                      IWindow* parent) = 0;
    // The popup window, or null (the menu then stays the caller's; a shown menu is destroyed with its popup).
    virtual ISkinWindow* ShowPopupMenu(HMENU menu, ISkinWindow* owner, IGuiControl* ownerControl, int x, int y,
                                       MenuStyle* style) = 0;
    virtual int DestroyWindow(ISkinWindow* window) = 0;    // -1 for null or a window not made here
    // format: the system's DT_ flags plus kDrawTextEllipsis and kDrawTextShadow.
    virtual int DrawText(HDC dc, const char* text, int length, RECT* rect, COLORREF color, int fontId,
                         unsigned format) = 0;
    // A negative source width or height means the bitmap's own; alpha 0..1 (-1 outside).
    virtual int DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight, float alpha, bool sourceAlpha) = 0;
    // Only for ControlCreator functions; the control is in no list yet. Null when memory is exhausted.
    virtual IGuiControl* CreateControl(IWindow* window, ISkinWindow* parent, IControlBehaviour* behaviour,
                                       int kind) = 0;
    virtual int RegisterControlKind(int kind, ControlCreator creator) = 0;  // -1 for null or a kind taken
    virtual int UnregisterControlKind(int kind) = 0;
    // mode 0 horizontal, 1 vertical.
    virtual int GradientRect(HDC dc, const RECT* rect, COLORREF from, COLORREF to, int mode) = 0;
    virtual int FillAlpha(HDC dc, const RECT* rect, COLORREF color, float alpha) = 0;
    virtual int FilterKeyMessage(MSG* message) = 0;        // lets an embedded browser see key presses
    virtual int SetShadowPattern(HBITMAP dibSection32) = 0;
    virtual ShadowPattern* GetShadowPattern() = 0;         // borrowed, or null
    // ULW_ALPHA with per-pixel alpha; null points and size mean the window's position, 0,0 and the bitmap's size.
    virtual int UpdateLayered(HWND window, HBITMAP dibSection32, float alpha, POINT* destination, POINT* source,
                              SIZE* size) = 0;
};

// qvgui.dll export #1.
extern "C" int WINAPI CreateGuiManager(IGuiManager** out);
