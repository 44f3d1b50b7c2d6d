// A plug-in for the end-to-end test of loops: one handler for Wine's notepad. Its state text is a fixed word
// that selects the program; nothing of it reaches a command line. Every call is appended to the file named by
// MW_TEST_PLUGIN_LOG.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "loopfiles/IAppHandler.h"

namespace {

// Capture hands out a copy of this word and Restore accepts nothing else, so both must keep using
// the same constant.
const char kState[] = "notepad";

void Log(const char* format, ...)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", path, sizeof path);
    // The call returns 0 for an unset variable and the needed size when the buffer is too small;
    // either way there is no usable path and nothing is logged.
    if (n == 0 || n >= sizeof path) {
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (FILE* f = fopen(path, "ab")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindNotepad(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    char name[32] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, name, sizeof name);
    // The process may own other top-level windows, so its id alone does not decide; returning
    // FALSE ends the enumeration at the first match.
    if (pid == s->pid && IsWindowVisible(w) && std::strcmp(name, "Notepad") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

class NotepadHandler final : public IAppHandler {
public:
    const char* GetWindowClass() override { return "Notepad"; }
    const char* GetAppName() override { return "Notepad"; }
    bool HasDocuments() override { return false; }
    int UnpackDocuments(const char*, const char*, int) override { return -1; }
    int Restore(const char* state, const RECT* r, const char*) override
    {
        if (!state || std::strcmp(state, kState) != 0) {
            Log("refused");
            return -1;
        }
        char line[] = "notepad.exe";
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            return -1;
        }
        WaitForInputIdle(pi.hProcess, 10000);
        Search s = {pi.dwProcessId, nullptr};
        // The main window may appear after the process first goes idle, so it is polled for up to
        // 15 s. The unsigned subtraction survives a wrap of the tick count: from 0xFFFFFF00 to
        // 0x100 gives 512 ms.
        for (DWORD start = GetTickCount(); !s.found && GetTickCount() - start < 15000;) {
            EnumWindows(FindNotepad, reinterpret_cast<LPARAM>(&s));
            if (!s.found) {
                WaitForSingleObject(pi.hProcess, 50);
            }
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (!s.found) {
            return -1;
        }
        SetWindowPos(s.found, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Written only once the window has been placed. The end-to-end test reads the id after the
        // word, to find the window and to end the process.
        Log("Restore %lu %ld,%ld,%ld,%ld", pi.dwProcessId, r->left, r->top, r->right, r->bottom);
        return 0;
    }
    int EndRestore() override
    {
        Log("EndRestore");
        return 0;
    }
    char* Capture(HWND, const char*) override
    {
        // sizeof counts the terminator: 8 bytes for the seven letters.
        char* text = new (std::nothrow) char[sizeof kState];
        if (text) {
            std::memcpy(text, kState, sizeof kState);
        }
        Log("Capture");
        return text;
    }
    int GetContentSize(HWND, int*, int*) override { return -1; }
    // Capture's text comes from this module's new[], so it has to come back here for the matching
    // delete[].
    int FreeText(char* text) override
    {
        delete[] text;
        return 0;
    }
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI zpl_GetVersion()
{
    return kAppPluginVersion;
}

extern "C" int WINAPI zpl_Register(AppHandlerList* list)
{
    list->items = new (std::nothrow) IAppHandler*[1];
    if (!list->items) {
        return -1;
    }
    list->items[0] = new (std::nothrow) NotepadHandler();
    list->count = 1;
    return 0;
}

extern "C" int WINAPI zpl_Free(AppHandlerList* list)
{
    if (!list || !list->items) {
        return -1;
    }
    // Deletes the one handler zpl_Register made, as its concrete type; clearing items afterwards
    // makes a second call return -1.
    delete static_cast<NotepadHandler*>(list->items[0]);
    delete[] list->items;
    list->items = nullptr;
    return 0;
}
