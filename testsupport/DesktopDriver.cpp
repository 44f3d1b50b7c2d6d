// The end-to-end tests' hands and eyes on the test display.
#include <windows.h>

#include "DesktopDriver.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "TestFiles.h"

bool RunOnMachine(const std::string& command, DWORD limitMs)
{
    std::string cmd = "start.exe /wait /unix /bin/sh -c \"" + command + "\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        return false;
    }
    // Wine's start.exe does not always notice that the Unix program ended: it is not left behind.
    if (WaitForSingleObject(pi.hProcess, limitMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Xdotool(const std::string& args)
{
    return RunOnMachine("xdotool " + args);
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

RECT WindowPlaceInSight(HWND window, DWORD limitMs, const std::function<BOOL(HWND, RECT*)>& read)
{
    // Below twice the screen's height the Veve no longer counts a window as its own: only a move for a copy (or
    // a park during a scroll, never at rest) puts one there.
    const LONG farBelow = 2 * GetSystemMetrics(SM_CYSCREEN);
    RECT r = {};
    WaitUntil(
        [&] {
            RECT now = {};
            if (!(read ? read(window, &now) : GetWindowRect(window, &now))) {
                r = RECT{};
                return true;
            }
            r = now;
            return now.top < farBelow;
        },
        limitMs);
    return r;
}

namespace {

DWORD BigEndian32(const unsigned char* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

// A Unix path as Wine's Z: drive names it.
std::string OnDriveZ(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

}  // namespace

bool ReadDisplayFile(std::vector<unsigned char>* bytes)
{
    bytes->clear();
    char screen[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA("MW_DISPLAY_SCREEN", screen, sizeof screen);
    if (length > 0 && length < sizeof screen) {
        *bytes = ReadBytesFrom(OnDriveZ(screen));
        return bytes->size() >= 100;
    }
    // A display that keeps no screen file: xwd, by the real root's id (given -root, xwd takes a virtual root that
    // a desktop announces instead, and Wine's desktop leaves one behind that no longer exists). start.exe may come
    // back before the Unix program has ended: the picture is written aside, renamed when whole, and waited for.
    const std::string unixPath = "/tmp/mw-xwd-" + std::to_string(GetCurrentProcessId()) + ".xwd";
    const std::string path = OnDriveZ(unixPath);
    const std::string script = path + ".sh";
    const std::string commands = "root=$(xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-fA-F]*\\).*/\\1/p')\n"
                                 "xwd -silent -id \"$root\" > " + unixPath + ".part && mv " + unixPath + ".part " +
                                 unixPath + "\n";
    DeleteFileA(path.c_str());
    const bool ran = WriteBytesTo(script, std::vector<uint8_t>(commands.begin(), commands.end())) &&
                     RunOnMachine("/bin/sh " + unixPath + ".sh", 20000) &&
                     WaitUntil([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000);
    DeleteFileA(script.c_str());
    if (ran) {
        *bytes = ReadBytesFrom(path);
    }
    DeleteFileA(path.c_str());
    return bytes->size() >= 100;
}

bool ReadXDisplay(XPicture* out)
{
    std::vector<unsigned char> data;
    if (!ReadDisplayFile(&data)) {
        return false;
    }
    // The XWD header: 25 big-endian 32-bit fields, then the window name, then the colour map, then the pixels.
    DWORD field[25];
    for (int i = 0; i < 25; ++i) {
        field[i] = BigEndian32(&data[i * 4]);
    }
    const DWORD headerSize = field[0], format = field[2], width = field[4], height = field[5];
    const DWORD byteOrder = field[7], bitsPerPixel = field[11], bytesPerLine = field[12];
    const DWORD colours = field[19];
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    const DWORD pixelBytes = bitsPerPixel / 8;
    if (format != 2 || (pixelBytes != 3 && pixelBytes != 4) || width == 0 || height == 0 ||
        bytesPerLine < width * pixelBytes || data.size() < start + static_cast<size_t>(bytesPerLine) * height) {
        return false;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (DWORD y = 0; y < height; ++y) {
        const unsigned char* row = &data[start + static_cast<size_t>(y) * bytesPerLine];
        for (DWORD x = 0; x < width; ++x) {
            const unsigned char* p = row + x * pixelBytes;
            const DWORD value = byteOrder ? (pixelBytes == 4 ? BigEndian32(p) : DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2])
                                          : (DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0]);
            out->pixels[static_cast<size_t>(y) * width + x] = value & 0xFFFFFF;
        }
    }
    return true;
}

double NonBlackShare(const XPicture& picture, const RECT& rect, int* colours)
{
    std::set<DWORD> seen;
    long total = 0, lit = 0;
    for (int y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < picture.height; ++y) {
        for (int x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < picture.width; ++x) {
            const DWORD p = picture.At(x, y);
            ++total;
            if (p != 0) {
                ++lit;
            }
            if (seen.size() < 1000) {
                seen.insert(p);
            }
        }
    }
    if (colours) {
        *colours = static_cast<int>(seen.size());
    }
    return total ? static_cast<double>(lit) / total : 0.0;
}
