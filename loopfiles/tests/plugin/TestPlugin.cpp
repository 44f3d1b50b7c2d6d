// A plug-in for the loop store's tests. Its variants (compile definitions) break the plug-in contract one way
// each; every call is appended as a line to the file named by MW_TEST_PLUGIN_LOG, so the test reads what
// happened even after the store unloaded the library.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "loopfiles/IAppHandler.h"

#ifndef PLUGIN_TAG
#define PLUGIN_TAG "good"
#endif
#ifndef PLUGIN_VERSION
#define PLUGIN_VERSION 0x2000
#endif
#ifndef PLUGIN_REGISTER_RESULT
#define PLUGIN_REGISTER_RESULT 0
#endif

namespace {

// The tag in front tells the variants apart when several write to one file: the default build logs
// "good:Register". Closing the file after each line leaves it complete for a reader even while a
// handler is blocked.
void Log(const char* format, ...)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (FILE* f = fopen(path, "ab")) {
        fprintf(f, "%s:%s\n", PLUGIN_TAG, line);
        fclose(f);
    }
}

// Keeps the pointers it is given and copies no text; zpl_Register passes string literals, which
// last as long as the library is loaded.
class TestHandler : public IAppHandler {
public:
    TestHandler(const char* windowClass, const char* app, bool documents)
        : class_(windowClass), app_(app), documents_(documents)
    {
    }
    virtual ~TestHandler() = default;

    const char* GetWindowClass() override { return class_; }
    const char* GetAppName() override { return app_; }
    bool HasDocuments() override { return documents_; }
    int UnpackDocuments(const char* dataFile, const char* folder, int overwrite) override
    {
        // Logged before the result is chosen, so a call on a handler without documents leaves a
        // line too, although it returns -1.
        Log("Unpack %s %s %d", class_, folder, overwrite);
        return documents_ ? 0 : -1;
    }
    int Restore(const char* state, const RECT* r, const char* folder) override
    {
        Log("Restore %s [%s] %ld,%ld,%ld,%ld %s", class_, state ? state : "(null)", r->left, r->top, r->right,
            r->bottom, folder ? folder : "(null)");
        if (std::strcmp(class_, "MwBlockWindow") == 0) {
            // Blocks like an application that does not answer, until the test lets it go.
            HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "MwTestPluginRelease");
            // OpenEventA does not create the event: unless the test made it beforehand, the handle
            // is null and the call goes on at once. The 30 s limit keeps a forgotten release from
            // hanging the run.
            if (release) {
                WaitForSingleObject(release, 30000);
                CloseHandle(release);
            }
        }
        return 0;
    }
    int EndRestore() override
    {
        Log("EndRestore %s", class_);
        return 0;
    }
    char* Capture(HWND window, const char* dataFile) override
    {
        char text[256] = "";
        GetWindowTextA(window, text, sizeof text);
        // Written before the wait below, so the test can see that a capture has begun while it is
        // still stuck.
        Log("Capture %s %s %s", class_, text, dataFile ? "file" : "nofile");
        if (std::strcmp(class_, "MwBlockWindow") == 0) {
            // Stuck inside the application, as a capture into one that stopped answering midway.
            HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "MwTestPluginRelease");
            if (release) {
                WaitForSingleObject(release, 30000);
                CloseHandle(release);
            }
        }
        // A window titled "refuse" makes the capture fail, before a data file is written.
        if (std::strcmp(text, "refuse") == 0) {
            return nullptr;
        }
        if (dataFile) {
            if (FILE* f = fopen(dataFile, "wb")) {
                fprintf(f, "documents of %s", text);
                fclose(f);
            }
        }
        // 300 bytes hold the longest case: 9 for "state of ", at most 255 of the title and the
        // terminator make 265.
        char* state = new (std::nothrow) char[300];
        if (state) {
            snprintf(state, 300, "state of %s", text);
        }
        return state;
    }
    int GetContentSize(HWND, int*, int*) override { return -1; }
    int FreeText(char* text) override
    {
        delete[] text;
        return 0;
    }

private:
    const char* class_;
    const char* app_;
    bool documents_;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI zpl_GetVersion()
{
    return PLUGIN_VERSION;
}

extern "C" int WINAPI zpl_Register(AppHandlerList* list)
{
    // Comes first, so a registration that then reports failure is on record as well.
    Log("Register");
#if defined(PLUGIN_SECOND)
    const unsigned count = 2;
    IAppHandler** items = new IAppHandler*[count];
    items[0] = nullptr;  // a null slot is allowed and skipped
    // Claims the same window class as the default variant's first handler under another
    // application name, so loading both gives two handlers for one class.
    items[1] = new TestHandler("MwTestWindowA", "Second A", false);
#else
    const unsigned count = 3;
    IAppHandler** items = new IAppHandler*[count];
    items[0] = new TestHandler("MwTestWindowA", "Test App A", true);
    items[1] = new TestHandler("MwTestWindowB", "Test App B", false);
    items[2] = new TestHandler("MwBlockWindow", "Blocking App", true);
#endif
    list->count = count;
    list->items = items;
#if defined(PLUGIN_COUNT)
    // Only the announced number changes; the array keeps its real size, which the local count
    // still holds.
    list->count = PLUGIN_COUNT;
#endif
#if defined(PLUGIN_NULL_ITEMS)
    list->items = nullptr;
    // With items null, zpl_Free returns early and could not reach the handlers, so they are
    // deleted here through the local pointer.
    for (unsigned i = 0; i < count; ++i) {
        delete static_cast<TestHandler*>(items[i]);
    }
    delete[] items;
#endif
    return PLUGIN_REGISTER_RESULT;
}

extern "C" int WINAPI zpl_Free(AppHandlerList* list)
{
    Log("Free");
    if (!list || !list->items) {
        return -1;
    }
#if defined(PLUGIN_SECOND)
    const unsigned count = 2;
#else
    const unsigned count = 3;
#endif
    // The count is this variant's own and not list->count, which PLUGIN_COUNT may have set to a
    // number the array does not have. Deleting the null slot does nothing.
    for (unsigned i = 0; i < count; ++i) {
        delete static_cast<TestHandler*>(list->items[i]);
        list->items[i] = nullptr;
    }
    delete[] list->items;
    list->items = nullptr;
    return 0;
}
