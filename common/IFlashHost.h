#pragma once
#include <windows.h>
#include <ole2.h>

#include "IObject.h"

struct IWindow;

// What a control site calls when its control asks for a part of itself to be drawn again (slot 3).
struct IInvalidateTarget : IObject {
    virtual int OnInvalidate(const RECT* rect, BOOL erase) = 0;
};

// A windowless OLE container for one ActiveX control living in a window of the caller (CreateObject type 16).
// Results are 0 or -1. Used on the thread that made it, which has initialised OLE. The slot order is the
// library's contract: never reorder.
struct IControlSite : IObject {
    // -1 when a control is held; otherwise creates the control with the site and an empty storage, marked
    // contained, with empty host names.
    virtual int Create(REFCLSID classId, DWORD renderOption, FORMATETC* format, HWND window) = 0;
    // Asks the control; -1 without a control or when it refuses.
    virtual int QueryInterface(REFIID iid, void** out) = 0;
    // Draws the control through its view object.
    virtual int Draw(DWORD aspect, HDC dc, const RECT* bounds) = 0;
    virtual int Show() = 0;
    virtual int Hide() = 0;
    // -1 when advised already, without a sink, or when the control has no connection point for the events.
    // A connection point that refuses the sink leaves nothing advised, and the call still answers 0.
    virtual int Advise(REFIID events, IUnknown* sink) = 0;
    virtual int Unadvise() = 0;
    // Kept under the usual rule; null keeps none.
    virtual int SetInvalidateTarget(IInvalidateTarget* target) = 0;
    virtual IInvalidateTarget* GetInvalidateTarget() = 0;  // borrowed
};

// The Shockwave Flash control on a control site (CreateObject type 17). Results are 0 or -1; a failure the
// control reports is -1 as well.
struct IFlashHost : IObject {
    // -1 when the control exists or cannot be made (no site is then kept).
    virtual int Create(HWND window) = 0;
    virtual IControlSite* GetSite() = 0;  // borrowed
    virtual int SetWMode(const wchar_t* mode) = 0;
    virtual int Show() = 0;
    virtual int Hide() = 0;
    // A path or a URL.
    virtual int SetMovie(const wchar_t* movie) = 0;
    virtual int Play() = 0;
    virtual int Stop() = 0;
    // The current frame, -1 on failure.
    virtual int GetFrameNum() = 0;
    virtual int GetTotalFrames() = 0;
    virtual bool IsPlaying() = 0;
};

// A Flash movie in a free-floating, per-pixel transparent, topmost tool window of its own (CreateObject type
// 18), repainted from the control's drawing whenever the control asks. It does not close on WM_CLOSE.
struct IFlashPopup : IObject {
    // reserved is not looked at. -1 when a window is held, or when the window or the control cannot be made
    // (nothing is then left).
    virtual int Create(int reserved, int left, int top, int right, int bottom) = 0;
    virtual IWindow* GetWindow() = 0;        // borrowed
    virtual IFlashHost* GetFlashHost() = 0;  // borrowed: the caller sets the movie and plays it through it
};

// The Shockwave Flash control's class, its scripting interface and its event interface.
constexpr CLSID kFlashClassId = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kFlashInterfaceId = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kFlashEventsId = {0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Pushes a 32-bit DIB section to a layered window with per-pixel alpha and a constant alpha (0..1, x 255
// truncated). The size is the bitmap's, the destination the window's top-left and the source (0, 0) unless
// given. -1 for a null window or bitmap, a bitmap that is not a 32-bit DIB section, or a refused update.
int UpdateLayeredFromDib(HWND window, HBITMAP bitmap, float alpha, const POINT* destination, const POINT* source,
                         const SIZE* size);
