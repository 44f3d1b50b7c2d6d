#pragma once
#include <windows.h>

struct IVeveModel;
struct IAppHandler;

// The summary of a loop file that its header gives (lengths in screen widths).
struct VeveFileInfo {
    double length;
    double position;
    int windowCount;
};

// Flags of IVeveStore::CaptureVeveWindows.
enum VeveCaptureFlags {
    VeveCaptureDocuments = 1,  // also pack each window's documents into a data file
};

// The load-and-save object of the loop files library: plug-ins, loop files, capture and relaunch of
// applications. Not reference counted: DestroyVeveStore deletes it. The slot order is the modules' contract.
struct IVeveStore {
    virtual int LoadPlugins(const char* folder) = 0;
    virtual int UnloadPlugins() = 0;
    virtual IVeveModel* ReadVeveFile(const char* path) = 0;
    virtual int WriteVeveFile(IVeveModel* model, const char* path) = 0;
    virtual int LaunchVeveWindows(IVeveModel* model, const char* documentsFolder) = 0;
    virtual int CaptureVeveWindows(IVeveModel* model, int flags) = 0;
    virtual IAppHandler* FindAppHandler(const char* windowClass) = 0;
    virtual int GetMyLoopsFolder(char* buffer, int length) = 0;
    virtual int GetVeveFileInfo(const char* path, VeveFileInfo* out) = 0;
    virtual bool HasAppHandler(HWND window) = 0;
    virtual bool AppHandlerHasDocuments(HWND window) = 0;
};
