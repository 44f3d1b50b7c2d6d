#pragma once
#include <windows.h>

// One handler of an application-integration plug-in: it describes the state of one top-level window class as
// text and brings such a window back from that text. Owned by its plug-in (not reference counted). The slot
// order is the contract with every plug-in library.
struct IAppHandler {
    // The window class served, compared byte for byte; stored with each captured window.
    virtual const char* GetWindowClass() = 0;
    // Shown as "<name> is Loading..." while a window of this handler is restored.
    virtual const char* GetAppName() = 0;
    virtual bool HasDocuments() = 0;
    // The store always passes overwrite 0: files already in the folder are kept.
    virtual int UnpackDocuments(const char* dataFile, const char* folder, int overwrite) = 0;
    virtual int Restore(const char* stateText, const RECT* screenRect, const char* folder) = 0;
    // Once for every window of a relaunched loop that this handler serves, after all restores.
    virtual int EndRestore() = 0;
    // The state text (freed with FreeText) or null; with a data file path the documents go there too.
    virtual char* Capture(HWND window, const char* dataFile) = 0;
    virtual int GetContentSize(HWND window, int* width, int* height) = 0;
    virtual int FreeText(char* text) = 0;
};

// What zpl_Register fills: count handler slots (1 to 1024); a null slot is skipped.
struct AppHandlerList {
    unsigned count;
    IAppHandler** items;
};

// The plug-in interface version that zpl_GetVersion must return.
const int kAppPluginVersion = 0x2000;

// The three exports of a plug-in library, found by name.
typedef int(WINAPI* ZplGetVersionFn)();
typedef int(WINAPI* ZplRegisterFn)(AppHandlerList* list);
typedef int(WINAPI* ZplFreeFn)(AppHandlerList* list);
