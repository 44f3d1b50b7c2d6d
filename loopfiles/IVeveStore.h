#pragma once
#include <windows.h>

struct IVeveModel;
struct IAppHandler;
struct VeveFileInfo;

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
