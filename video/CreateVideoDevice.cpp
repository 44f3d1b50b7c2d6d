/*
 * Opens the DirectDraw and Direct3D interfaces, wraps them in one device object and initialises it
 * before the caller sees it; a failed open, a failed allocation or an exception comes back as -1.
 */
#include <windows.h>

#include <new>

#include "video/VideoDevice.h"

extern "C" int WINAPI CreateVideoDevice(IVideoDevice** device)
{
    if (!device) {
        return -1;
    }
    *device = nullptr;
    try {
        IDirectDraw7* directDraw = nullptr;
        IDirect3D7* direct3D = nullptr;
        if (OpenDirectDraw(&directDraw, &direct3D) != 0) {
            return -1;
        }
        VideoDevice* made = new (std::nothrow) VideoDevice(directDraw, direct3D);
        // No device object took the interfaces over, so they are released here.
        if (!made) {
            direct3D->Release();
            directDraw->Release();
            return -1;
        }
        made->Init();
        *device = made;
        return 0;
    } catch (...) {
        return -1;
    }
}
