// The end-to-end tests' hands and eyes on the test display.
#include <windows.h>

#include "DesktopDriver.h"

#include <cstdio>
#include <cstring>
#include <vector>

bool Xdotool(const std::string& args)
{
    std::string cmd = "start.exe /wait /unix /bin/sh -c \"xdotool " + args + "\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        return false;
    }
    // Wine's start.exe does not always notice that the Unix program ended: it is not left behind.
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

void SaveScreenshot(const char* name)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        const DWORD stride = ((w * 3 + 3) & ~3), size = stride * h;
        char folder[MAX_PATH], path[MAX_PATH];
        GetModuleFileNameA(nullptr, folder, MAX_PATH);
        if (char* slash = strrchr(folder, '\\')) {
            *slash = '\0';
        }
        snprintf(path, sizeof path, "%s\\..\\screenshots", folder);
        CreateDirectoryA(path, nullptr);
        snprintf(path, sizeof path, "%s\\..\\screenshots\\%s.bmp", folder, name);
        if (FILE* f = fopen(path, "wb")) {
            BITMAPFILEHEADER fh = {};
            fh.bfType = 0x4D42;
            fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
            fh.bfSize = fh.bfOffBits + size;
            fwrite(&fh, sizeof fh, 1, f);
            fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
            fwrite(bits, 1, size, f);
            fclose(f);
        }
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) {
            return false;
        }
        Sleep(50);
    }
    return true;
}
