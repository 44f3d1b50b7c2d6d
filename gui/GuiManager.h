#pragma once
#include <windows.h>

#include "../common/IObjectList.h"
#include "../common/RefCounted.h"
#include "IGuiManager.h"

class SkinWindow;

// The one GUI manager of a process (qvgui.dll export #1 makes it).
class GuiManager : public RefCounted<IGuiManager> {
public:
    // Null when memory or the two lists cannot be had.
    static GuiManager* Create();

    int SetResourceProvider(IResourceProvider* provider) override;
    IResourceProvider* GetResourceProvider() override { return provider_; }
    COLORREF GetColor(int colorId) override;
    COLORREF BlendColors(int colorIdA, int colorIdB, float t) override;
    ISkinImage* GetImage(int imageId) override;
    HFONT GetFont(int fontId) override;
    HBRUSH GetBrush(int which) override;
    ISkinWindow* CreateWindow(int flags, const RECT* rect, ISkinWindow* owner, IWindowListener* listener,
                              IWindow* parent) override;
    ISkinWindow* ShowPopupMenu(HMENU menu, ISkinWindow* owner, IGuiControl* ownerControl, int x, int y,
                               MenuStyle* style) override;
    int DestroyWindow(ISkinWindow* window) override;
    int DrawText(HDC dc, const char* text, int length, RECT* rect, COLORREF color, int fontId,
                 unsigned format) override;
    int DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                   int sourceWidth, int sourceHeight, float alpha, bool sourceAlpha) override;
    IGuiControl* CreateControl(IWindow* window, ISkinWindow* parent, IControlBehaviour* behaviour,
                               int kind) override;
    int RegisterControlKind(int kind, ControlCreator creator) override;
    int UnregisterControlKind(int kind) override;
    int GradientRect(HDC dc, const RECT* rect, COLORREF from, COLORREF to, int mode) override;
    int FillAlpha(HDC dc, const RECT* rect, COLORREF color, float alpha) override;
    int FilterKeyMessage(MSG* message) override;
    int SetShadowPattern(HBITMAP dibSection32) override;
    ShadowPattern* GetShadowPattern() override { return shadowPattern_; }
    int UpdateLayered(HWND window, HBITMAP dibSection32, float alpha, POINT* destination, POINT* source,
                      SIZE* size) override;

    // The creator registered for the kind, or null.
    ControlCreator FindCreator(int kind);
    // The manager's skinned window whose system window this is, or null.
    SkinWindow* FindWindowByHwnd(HWND hwnd);

private:
    GuiManager() = default;
    ~GuiManager() override;

    IResourceProvider* provider_ = nullptr;
    IObjectList* windows_ = nullptr;
    IObjectList* kinds_ = nullptr;
    ShadowPattern* shadowPattern_ = nullptr;
};

// A 32-bit DIB section's description, or false for any other bitmap.
bool GetDib32(HBITMAP bitmap, DIBSECTION* out);
