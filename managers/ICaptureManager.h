#pragma once
#include <windows.h>

struct IVideoSurface;

// Bits of the flags of ICaptureManager::CaptureWindow.
enum CaptureFlags {
    CaptureToAtlas = 1,       // the picture also gets a cell of the device's texture atlas
    CaptureOutOfSight = 2,    // refuse the window holding the mouse capture; move the window away while copying
};

// Window pictures for the Veve: thumbnails, and the bare desktop behind the windows for the Veve View. Called
// from the Veve's thread (the capture thread calls CaptureWindow for its own passes). The slot order is the
// modules' contract.
struct ICaptureManager {
    // A new reference to the surface holding the window's picture (reuse itself, with a reference added, when
    // it has the window's size and is not lost), or null.
    virtual IVideoSurface* CaptureWindow(HWND window, IVideoSurface* reuse, int flags) = 0;
    // The visible windows over the work area, kept for the next three calls; -1 when there is no list.
    virtual int CollectDesktopWindows() = 0;
    virtual int RedrawCollected(UINT redrawFlags) = 0;
    // Moves the collected windows out of sight, and back to where they were collected.
    virtual int ParkCollected() = 0;
    virtual int RestoreCollected() = 0;
    // A screen-sized copy of the screen, taken only while no collected window covers the desktop.
    virtual int SnapshotDesktop() = 0;
    // Borrowed: no reference is added.
    virtual IVideoSurface* GetDesktopSnapshot() = 0;
};
