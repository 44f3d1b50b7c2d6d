#pragma once
#include <windows.h>

#include "../common/IWebBrowserHost.h"
#include "KindSupport.h"

// The kinds that only show something: the image box (kind 2), the label (kind 8) and the HTML view (kind 4).

class ImageBox : public KindBehaviour {
public:
    explicit ImageBox(IGuiManager* manager) : KindBehaviour(manager) {}
    ~ImageBox() override;
    void Paint(HDC dc) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

private:
    ISkinImage* image_ = nullptr;
};

class Label : public KindBehaviour {
public:
    explicit Label(IGuiManager* manager);
    void Paint(HDC dc) override;
    void LButtonDown(int x, int y) override;
    void LButtonUp(int x, int y) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

private:
    POINT ToParent(int x, int y) const;

    unsigned format_ = DT_WORDBREAK;
    int colorId_ = 1;
    COLORREF color_ = 0;
};

class HtmlView : public KindBehaviour {
public:
    // Takes over the browser's reference; oleInitialized says whether the creator's OleInitialize succeeded,
    // so that the view balances it when it goes.
    HtmlView(IGuiManager* manager, IWebBrowserHost* browser, bool oleInitialized);
    ~HtmlView() override;
    void Size(int width, int height) override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

private:
    IWebBrowserHost* browser_;
    bool oleInitialized_;
};

IGuiControl* CreateImageBox(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateLabel(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateHtmlView(IGuiManager* manager, ISkinWindow* parent);
