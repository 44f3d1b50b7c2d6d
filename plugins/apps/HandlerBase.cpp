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

// Gives the handlers their common tools: starting programs, unpacking documents, fetching another
// window's objects, and checking names, paths and addresses. ShellOpen runs this default unless
// Platform() holds a replacement, and the same shared settings limit the wait in
// AccessibleObjectWithin, which FindChildNativeObject uses once it has found its window.
// UnpackInto notes the folder that the next DocumentsFolder call consumes, so the two belong
// together in that order. JoinDirAndName relies on GetFileNamePart, which relies on
// IsPlainFileName, to reduce a name to its last part.
bool DefaultShellOpen(const char* file, const char* parameters, int show, HANDLE* process)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The process handle is requested only when the caller passes somewhere to put it, because the
    // caller then has to close it. It can be null even after success, when the shell started no
    // new process.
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

// Returning TRUE continues the enumeration and FALSE ends it, so found keeps the first match. The
// buffers hold 31 characters of class and 63 of title; longer texts arrive cut.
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
    // The fallback of 96 also keeps the divisions in the point conversions away from zero.
    return perInch > 0 ? perInch : 96;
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
    // Cleared before the arguments are checked, so a refused call cannot leave the folder of an
    // earlier window behind.
    unpackedFrom_.clear();
    unpackedInto_.clear();
    if (!dataFile || !folder) {
        return -1;
    }
    // The store gives every window a folder of its own, named the same at every open: the documents go there
    // directly, so a copy edited there is kept (overwrite 0) and is what the window opens next time.
    CreateDirectoryA(folder, nullptr);  // an existing folder is fine
    int result = DocPackExtractAll(dataFile, folder, overwrite != 0);
    unpackedFrom_ = folder;
    unpackedInto_ = folder;
    return result;
}

// The remembered folder serves one call: it is cleared whether or not it matched, so it cannot
// reach a later window's restore. The comparison ignores case.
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

HRESULT AccessibleObjectWithin(HWND window, LONG objectId, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    DWORD_PTR answer = 0;
    if (!window || !SendMessageTimeoutA(window, WM_GETOBJECT, 0, static_cast<LPARAM>(objectId), SMTO_ABORTIFHUNG,
                                        Platform().accessibleMs, &answer)) {
        return E_FAIL;
    }
    // A positive answer is a reference to an object, which ObjectFromLresult turns into an
    // interface pointer; it may be converted only once. Zero means the window offers nothing, and
    // a negative value is an error.
    if (static_cast<LRESULT>(answer) > 0) {
        return ObjectFromLresult(static_cast<LRESULT>(answer), iid, 0, out);
    }
    // A window that serves no object of its own gets the system's standard one, except for the native object
    // model, which only the application has.
    if (answer != 0 || objectId == OBJID_NATIVEOM) {
        return E_FAIL;
    }
    return CreateStdAccessibleObject(window, objectId, iid, out);
}

// On success the caller owns the object's reference and must release it. The search covers all
// levels below parent, not just its direct children.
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
    if (FAILED(AccessibleObjectWithin(search.found, OBJID_NATIVEOM, IID_IDispatch, &object)) || !object) {
        return -1;
    }
    *out = static_cast<IDispatch*>(object);
    return 0;
}

// A point is 1/72 inch: at 120 pixels per inch, 100 pixels give 7200 / 120 = 60 points. The
// integer division drops fractions.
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

// "C:\docs\a.doc" and "C:a.doc" both give "a.doc", while "C:\docs\" leaves an empty name and gives
// null.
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
    // Emptied first, so out holds a terminated string even when the name is refused.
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
    // The full length is worked out beforehand so that a cut path is noticed: folder "D:\tmp" and
    // name "x\a.doc" need 6 + 1 + 5 = 12 characters.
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

bool IsOpenableAddress(const char* address, size_t length)
{
    static const char* const kSchemes[] = {"http", "https", "ftp", "file"};
    if (!address) {
        return false;
    }
    size_t colon = 0;
    while (colon < length && address[colon] && address[colon] != ':') {
        ++colon;
    }
    if (colon == length || !address[colon]) {
        return false;  // no scheme: nothing says what would open it
    }
    for (const char* scheme : kSchemes) {
        if (strlen(scheme) == colon && _strnicmp(address, scheme, colon) == 0) {
            return true;
        }
    }
    return false;
}

// Opens the file for reading, so one that exists but cannot be opened counts as absent.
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
    // If the attributes cannot be read, the result has all bits set, the directory bit included,
    // and the answer is false.
    return (GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The copy is released with delete[], as FreeText does. Null comes back for null input and when
// memory runs out.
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
