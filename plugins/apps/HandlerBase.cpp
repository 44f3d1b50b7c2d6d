// The handler base, the plug-in's waits and program starts, and the helpers the handlers share.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstring>
#include <new>

#include "DocPack.h"
#include "HandlerBase.h"
#include "common/Text.h"

namespace {

bool DefaultShellOpen(const char* file, const char* parameters, int show, HANDLE* process)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = "open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = show;
    if (process) {
        *process = nullptr;
    }
    if (!ShellExecuteExA(&info)) {
        return false;
    }
    if (process) {
        *process = info.hProcess;
    }
    return true;
}

struct ChildSearch {
    const char* windowClass;
    const char* title;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM param)
{
    ChildSearch* search = reinterpret_cast<ChildSearch*>(param);
    char name[32];
    if (GetClassNameA(child, name, sizeof name) <= 0 || strcmp(name, search->windowClass) != 0) {
        return TRUE;
    }
    if (search->title) {
        char text[64] = "";
        GetWindowTextA(child, text, sizeof text);
        if (strcmp(text, search->title) != 0) {
            return TRUE;
        }
    }
    search->found = child;
    return FALSE;
}

int ScreenPixelsPerInch(int index)
{
    HDC screen = GetDC(nullptr);
    int perInch = screen ? GetDeviceCaps(screen, index) : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return perInch > 0 ? perInch : 96;
}

// The name of a file without its folder and extension.
std::string BaseName(const char* path)
{
    char* name = GetFileNamePart(path);
    std::string base = name ? name : "";
    delete[] name;
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        base.resize(dot);
    }
    return base;
}

}  // namespace

HandlerPlatform& Platform()
{
    static HandlerPlatform platform;
    return platform;
}

bool ShellOpen(const char* file, const char* parameters, int show, HANDLE* process)
{
    bool (*open)(const char*, const char*, int, HANDLE*) = Platform().shellOpen;
    return (open ? open : DefaultShellOpen)(file, parameters, show, process);
}

int DocumentPackHandler::UnpackInto(const char* dataFile, const char* folder, int overwrite)
{
    unpackedFrom_.clear();
    unpackedInto_.clear();
    if (!dataFile || !folder) {
        return -1;
    }
    std::string base = BaseName(dataFile);
    if (!IsPlainFileName(base.c_str())) {
        base = "documents";
    }
    char into[MAX_PATH];
    if (!JoinDirAndName(base.c_str(), folder, into, sizeof into)) {
        return -1;
    }
    CreateDirectoryA(into, nullptr);  // an existing folder is fine
    int result = DocPackExtractAll(dataFile, into, overwrite != 0);
    unpackedFrom_ = folder;
    unpackedInto_ = into;
    return result;
}

std::string DocumentPackHandler::DocumentsFolder(const char* folder)
{
    std::string chosen = folder ? folder : "";
    if (folder && !unpackedFrom_.empty() && lstrcmpiA(folder, unpackedFrom_.c_str()) == 0) {
        chosen = unpackedInto_;
    }
    unpackedFrom_.clear();
    unpackedInto_.clear();
    return chosen;
}

int FindChildNativeObject(HWND parent, const char* windowClass, IDispatch** out, const char* title)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    if (!parent || !windowClass) {
        return -1;
    }
    ChildSearch search = {windowClass, title, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        return -1;
    }
    void* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(search.found, static_cast<DWORD>(OBJID_NATIVEOM), IID_IDispatch, &object)) ||
        !object) {
        return -1;
    }
    *out = static_cast<IDispatch*>(object);
    return 0;
}

int PixelsToPointsX(int pixels)
{
    return pixels * 72 / ScreenPixelsPerInch(LOGPIXELSX);
}

int PixelsToPointsY(int pixels)
{
    return pixels * 72 / ScreenPixelsPerInch(LOGPIXELSY);
}

bool IsPlainFileName(const char* name)
{
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        return false;
    }
    return strpbrk(name, "\\/:") == nullptr;
}

char* GetFileNamePart(const char* path)
{
    if (!path) {
        return nullptr;
    }
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            name = p + 1;
        }
    }
    return IsPlainFileName(name) ? DuplicateText(name) : nullptr;
}

bool JoinDirAndName(const char* name, const char* folder, char* out, int size)
{
    if (!out || size < 1) {
        return false;
    }
    out[0] = '\0';
    if (!name) {
        return false;
    }
    if (!folder) {
        return CopyText(out, size, name) == static_cast<int>(strlen(name));
    }
    char* plain = GetFileNamePart(name);
    if (!plain) {
        return false;
    }
    int wanted = static_cast<int>(strlen(folder) + 1 + strlen(plain));
    int written = FormatText(out, size, "%s\\%s", folder, plain);
    delete[] plain;
    return written == wanted;
}

std::string QuotedArgument(const std::string& text)
{
    size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    return "\"" + text + std::string(trailing, '\\') + "\"";
}

bool FileExists(const char* path)
{
    if (!path || !*path) {
        return false;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return (GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

char* DuplicateText(const char* text)
{
    if (!text) {
        return nullptr;
    }
    size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

char* DuplicateText(const std::string& text)
{
    return DuplicateText(text.c_str());
}
