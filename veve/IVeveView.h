#pragma once
#include <windows.h>

struct IVeveModel;

// What the scroller asks of the Veve View: the full-screen window that shows the Veve while it moves. Owned by
// the scroller and used on the Veve thread only.
struct IVeveView {
    virtual ~IVeveView() {}
    // Makes the view's (hidden) window; -1 when it cannot be made.
    virtual int CreateViewWindow() = 0;
    virtual int SetModel(IVeveModel* model) = 0;
    // Readies the drawing device for the screen; a failure leaves the view drawing nothing until a later show.
    virtual int PrepareDevice(HDC screen, const RECT* workArea) = 0;
    virtual int ShowViewWindow() = 0;
    virtual int HideViewWindow() = 0;
    // The pieces of the windows that are visible now, then one frame of them.
    virtual int ComputePieces() = 0;
    virtual int DrawView(int parts) = 0;
    // The view window's screen rectangle; -1 while it has none (before its device was first readied: nothing is
    // then visible through it).
    virtual int GetViewRect(RECT* out) = 0;
    // The desktop windows are collected again at the next show.
    virtual int RecollectDesktop() = 0;
};

// Parts of IVeveView::DrawView.
enum VeveViewParts {
    VeveViewThumbnails = 1,
    VeveViewScrollArrows = 2,
    VeveViewOverview = 4,
};
