#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "common/RefCounted.h"
#include "host/IHost.h"
#include "veve/IVeveModel.h"

// The end-to-end script's view of the Veve: copies of the live model, taken on the Veve's own thread through the
// host's window services, and the host's mode and last placing of windows.
class VeveScript {
public:
    explicit VeveScript(IHost& host) : host_(host) {}

    Ref<IVeveModel> Model();
    // The window has an entry on the Veve and is present (not marked missing).
    bool OnVeve(HWND w);
    bool WaitOnVeve(HWND w, bool on, DWORD limitMs);
    // The entry itself is gone (not only marked missing).
    bool WaitRemoved(HWND w, DWORD limitMs);
    double Position();
    // The two windows' places on the Veve overlap.
    bool Overlap(HWND a, HWND b);
    bool Pinned(HWND w);
    // Empty when no two present windows overlap on the Veve, as after packing.
    std::string Overlaps();
    // Where the model puts every present window on the screen now, from the top of the z-order down.
    std::vector<std::pair<HWND, RECT>> ScreenRects();
    // The time of the window's thumbnail; 0 without one.
    unsigned ThumbnailTime(HWND w);

    unsigned LastApply();
    bool Resting();
    // Waits until the Veve has placed its windows after `since` and has rested since.
    bool WaitForRest(unsigned since, DWORD limitMs);
    // Normal mode, and no placing of windows for a while: no animation is under way.
    bool WaitSettled(DWORD limitMs);

    // Every present, unpinned window stands where the model puts it (to the pixel, within the frame rounding);
    // empty when they all do.
    std::string Misplaced();
    // Where the model puts the window, against where it is; empty when they agree.
    std::string Misplaced(HWND w);

    // The window after (step 1) or before (step -1) the given one along the Veve, as stepping the focus finds it.
    HWND Neighbour(HWND from, int step);
    // The Veve rests with every window where the model puts it.
    bool Rests();
    // ... and shows the window: at least as much of it lies on the screen as stops the Veve from following a
    // window that takes the focus (90 % of it).
    bool RestsShowing(HWND w);

private:
    IHost& host_;
};
