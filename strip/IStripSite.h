#pragma once
#include <windows.h>

struct ISkinWindow;
struct IVeveMiniMap;
class StripPanel;

// Flags of commands 2 and 3.
enum StripShowFlags {
    StripNoEffect = 1,        // show or hide at once
    StripClosePanelAfter = 2, // close the open panel once the strip has hidden
};

// The layouts and controls the strip meets its resource package at.
enum StripIds : int {
    kStripLayout = 222,
    kMapControlId = 223,
    kLoopNameId = 225,
    kOpenButtonId = 226,
    kSaveButtonId = 227,
    kCloseButtonId = 228,
    kSettingsButtonId = 229,
    kQuickSaveButtonId = 230,
    kMailButtonId = 231,
    kArrangeButtonId = 232,
    kArrangeMaximizeButtonId = 233,
    kExitButtonId = 234,
    kHistoryButtonId = 235,
    kSearchBoxId = 236,
    kSearchButtonId = 237,
    kOpenVeveForm = 238,
    kSaveVeveForm = 242,
    kSettingsForm = 303,
    kMailVeveForm = 323,
};

// The strip as the panels below it, its search and its web pages see it: no more than they use, so that they
// never reach back into the strip component itself. Called on the strip thread only.
struct IStripSite {
    // The strip bar's window; null before the strip thread has made it.
    virtual ISkinWindow* GetStripWindow() = 0;
    // Opens the panel on the form below the strip; key -1 means the form id. 0 once the strip owns the panel.
    virtual int OpenPanel(int formId, StripPanel* panel, int x, int y, int key) = 0;
    virtual void OnPanelShown(StripPanel* panel) = 0;
    virtual void OnPanelHidden(StripPanel* panel) = 0;
    virtual IVeveMiniMap* GetMiniMap() = 0;
    // The current loop's name into the buffer, always terminated; -1 for a null buffer.
    virtual int GetVeveName(char* buffer, int size) = 0;
    // The loop file the current loop was read from or last saved to, when the strip saw it; null otherwise.
    virtual const char* GetLoopFile() = 0;
    virtual void SetLoopFile(const char* path) = 0;
};
