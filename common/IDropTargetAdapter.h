#pragma once
#include <windows.h>
#include <ole2.h>

#include "IObject.h"

// What the owner of a drop target implements: the four OLE drop-target calls with the point split into screen
// x and y. Each result goes back to OLE unchanged; the effect is read and written as OLE defines it.
struct IDropHandler : IObject {
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, LONG x, LONG y, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD* effect) = 0;
};

// Lets windows accept OLE drag and drop through one IDropHandler. One adapter may serve several windows, all
// reaching the same handler. Used on the thread that registered the windows (which has initialised OLE).
struct IDropTargetAdapter : IObject {
    // Keeps the handler (reference swap); 0.
    virtual int SetHandler(IDropHandler* handler) = 0;
    // The handler, borrowed.
    virtual IDropHandler* GetHandler() = 0;
    // 0, or -1 when OLE refuses. A window still registered when the adapter dies is revoked then.
    virtual int Register(HWND window) = 0;
    virtual int Revoke(HWND window) = 0;
    // Whether the data object can give the format as content in global memory.
    virtual bool HasFormat(IDataObject* data, CLIPFORMAT format) = 0;
    // The data in global memory; 0 or -1. The caller releases the medium.
    virtual int GetData(IDataObject* data, CLIPFORMAT format, STGMEDIUM* out) = 0;
};
