#pragma once
#include <windows.h>

// The thumbnail of a window is a video surface (reference counted: its first three operations are those of
// IObject). The Veve only keeps and hands on references, so the surface's own header is not needed here.
struct IVideoSurface;

// Bits of IVeveWindow::GetFlags.
enum VeveWindowFlags {
    VeveWindowPinned = 1,            // stays where it is on the screen while the Veve scrolls; kept topmost
    VeveWindowMissing = 2,           // not found at the last refresh of the window list
    VeveWindowTopmostByItself = 4,   // was topmost before it was pinned, so unpinning leaves it topmost
    VeveWindowMakeRoomWhenSmall = 8, // the window asked for room even when it is small
};

// One window on the Veve: an entry owned by its loop model (not reference counted, no IObject operations).
// The slot order is the contract of every module that reads or fills entries.
struct IVeveWindow {
    virtual int GetId() = 0;
    virtual HWND GetHwnd() = 0;
    virtual int GetFlags() = 0;
    virtual int SetFlags(int flags) = 0;
    // x1, y1, x2, y2 in loop units; -1 for null.
    virtual int GetRect(double* out) = 0;
    // Stored as given, without wrapping; -1 for null.
    virtual int SetRect(const double* rect) = 0;
    // Borrowed: no reference is added.
    virtual IVideoSurface* GetThumbnail() = 0;
    // The entry keeps one reference; the surface already held changes nothing.
    virtual int SetThumbnail(IVideoSurface* surface) = 0;
    virtual unsigned GetThumbnailTime() = 0;
    // -1 (time unchanged) while the entry has no thumbnail.
    virtual int SetThumbnailTime(unsigned tick) = 0;
    // The copying getters return -1 when the text is unset or the buffer null; the copy is always terminated.
    virtual int GetHandlerClass(char* buffer, int size) = 0;
    virtual int SetHandlerClass(const char* text) = 0;
    virtual int GetDataFile(char* buffer, int size) = 0;
    // The file at this path is deleted with the entry.
    virtual int SetDataFile(const char* path) = 0;
    // The entry's own copy, valid until it changes.
    virtual const char* GetStateText() = 0;
    virtual int SetStateText(const char* text) = 0;
    virtual int GetTitle(char* buffer, int size) = 0;
    virtual int SetTitle(const char* text) = 0;
    virtual bool HasHandlerClass() = 0;
    virtual unsigned GetMissingSince() = 0;
    virtual int SetMissingSince(unsigned tick) = 0;
    // A real window that was found at the last refresh.
    virtual bool IsPresent() = 0;
    virtual bool IsPresentUnpinned() = 0;
    virtual bool IsUnpinned() = 0;
    // Reads the window's extended style at each call: a click-through window is not opaque.
    virtual bool IsPresentOpaque() = 0;
    // The window did not ask for room when small.
    virtual bool IsOrdinary() = 0;
    virtual double GetCenterX() = 0;
    virtual double GetWidth() = 0;
    virtual double GetHeight() = 0;
    virtual double GetLeft() = 0;
    virtual double GetRight() = 0;
};
